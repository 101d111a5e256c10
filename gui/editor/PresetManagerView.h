#pragma once

#include <juce_core/juce_core.h>

namespace qx
{
    /** What an editor content keeps up to date in a preset manager panel it shows: the mark of
        unsaved changes and the preset the current state came from. The content sees the panel
        only through this, so the editor framework needs nothing from the preset library; the
        preset manager panel implements it. A content holds it by weak reference: a panel that
        goes is no longer told. Message thread only. */
    class PresetManagerView
    {
    public:
        virtual ~PresetManagerView() = default;

        /** Shows or hides the mark of unsaved changes. */
        virtual void setCornerButtonVisible (bool visible) = 0;
        /** Highlights the preset with that id (an empty text or an unknown id: nothing). */
        virtual void selectPresetById (const juce::String& idText) = 0;
        /** The name shown as the last loaded preset. */
        virtual void setLoadedPresetText (const juce::String& text) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManagerView)
    };
}
