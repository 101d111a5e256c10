/*
 * Gives toolbar tests a ready panel, short accessors to the toolbar's parts and scripted answers
 * to its dialogs. SetUp makes the panel on the core last, and the accessors that go through the
 * toolbar work from then until TearDown.
 */
#pragma once

#include "tests/editor/family/ScriptedAlerts.h"
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "presets/preferences/PreferencesSet.h"
#include "product/editor/Editor.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <memory>

namespace rxb2test
{
    /** The product's panel over an installed product, with the family's dialogs answered by a
        scripted runner. beforeEditor() runs before the panel is made. */
    class ToolbarFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            installNonFatalXErrorHandler();
            ASSERT_TRUE (Editor::checkGraphicResources());
            beforeEditor();
            panel = std::make_unique<Editor> (core);
        }

        /* Runs before any destructor, so the panel is gone before the members of a derived fixture
           are. */
        void TearDown() override { panel.reset(); }

        /* The core and the scripted runner exist here but the panel is still null, so toolbar()
           and the accessors built on it must not be called. */
        virtual void beforeEditor() {}

        FensToolbar& toolbar() { return panel->getToolbar(); }
        FensPresetCommands& commands() { return toolbar().getPresetCommands(); }
        FensPresetFiles& presetFiles() { return toolbar().getPresetFiles(); }
        FensBurgerMenu& burgerMenu() { return toolbar().getBurgerMenu(); }
        FensAlertDialogs& dialogs() { return toolbar().getDialogs(); }
        qx::PresetManager& presets() { return *qx::PluginResources::getInstance()->getUserPresetManager(); }
        qx::PreferencesSet& preferences() { return *qx::PluginResources::getInstance()->getPreferences(); }

        InstalledProduct product;
        Core core;
        ScriptedAlerts alerts;
        /* Declared after the alerts it refers to, so it is destroyed before them. */
        qx::ScopedDialogRunner runner { alerts };
        std::unique_ptr<Editor> panel;
    };
}
