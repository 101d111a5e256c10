/*
 * Gives tests a small editor of the family with its own toolbar, for cases that need the
 * multi-bank option. The options are built by a static function because the base class needs them
 * before this object exists.
 */
#pragma once

#include "product/editor/SkinRegistry.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensToolbar.h"

namespace rxb2test
{
    /** A family editor with the multi-bank option on and a toolbar across its top. */
    class MultiBankEditor : public FensEditor
    {
    public:
        static Options multiBankOptions()
        {
            Options o;
            o.multiBank = true;
            return o;
        }

        explicit MultiBankEditor (FensCore& c) : FensEditor (c, multiBankOptions()), toolbar (*this)
        {
            addAndMakeVisible (toolbar);
            /* Triggers resized(), which gives the toolbar its 800 by 40 pixels. */
            setSize (800, 600);
        }

        void resized() override { toolbar.setBounds (0, 0, getWidth(), 40); }
        qx::box::BoxArchive& getScribbleArchive() override { return skin::scribble::getArchive(); }

        FensToolbar toolbar;
    };
}
