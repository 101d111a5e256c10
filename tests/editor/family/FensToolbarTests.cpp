/*
 * Builds the product's panel on a core and checks its toolbar from outside: where the widgets sit,
 * the bank made in an empty user database, the preset name index, the A/B buttons and the power
 * switch. Each test makes its own Editor over the fixture's core, and most then look widgets up by
 * component name or ask the toolbar's preset commands. Changes go in through the core, the preset
 * manager or a button, and the test then reads the other side. The user presets are reached
 * through a singleton, not through the panel.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "product/editor/Editor.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    class Toolbar : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            rxb2test::installNonFatalXErrorHandler();
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no panel is built
            // when the graphics do not check out.
            ASSERT_TRUE (Editor::checkGraphicResources());
        }

        qx::PresetManager& userPresets() { return *qx::PluginResources::getInstance()->getUserPresetManager(); }

        // Searches the direct children by component name. A missing name is recorded as a failure
        // and the toolbar itself is returned, so the caller still gets a valid reference.
        juce::Component& child (FensToolbar& toolbar, const juce::String& name)
        {
            for (auto* c : toolbar.getChildren())
                if (c->getName() == name)
                    return *c;
            ADD_FAILURE() << "no " << name;
            return toolbar;
        }

        // Writes a named preset with one byte of content to a slot of bank 0. The tests that use
        // it look at names, so the content has no meaning.
        bool store (int preset, const juce::String& name)
        {
            qx::PresetManager::PresetData data;
            data.name = name;
            data.content.append ("x", 1);
            return userPresets().storePreset (false, 0, preset, data, true);
        }

        // Declared before the core, so the core is destroyed first and the installation is there
        // for its whole life.
        rxb2test::InstalledProduct product;
        Core core;
    };
}

TEST_F (Toolbar, EveryWidgetSitsAtItsXRange)
{
    Editor panel (core);
    auto& toolbar = panel.getToolbar();
    ASSERT_EQ (toolbar.getHeight(), 40);

    struct Case
    {
        const char* name;
        int x, right, y, height;
    };
    // Right edges are exclusive: the previous button covers 40 to 69 and the next one starts at
    // 71, a gap of one pixel. The two save buttons share a column and stack to 15 + 15 = 30
    // pixels. The two copy buttons have the same bounds because one of them shows at a time. The
    // last row is measured from the right edge, so it follows the panel's width.
    const Case cases[] = {
        { "powerSwitch", 5, 35, 5, 30 },
        { "loadPreviousPresetButton", 40, 70, 5, 30 },
        { "loadNextPresetButton", 71, 101, 5, 30 },
        { "openMenuButton", 102, 422, 5, 30 },
        { "saveButton", 423, 498, 5, 15 },
        { "saveAsButton", 423, 498, 20, 15 },
        { "presetDirtyIndicator", 107, 117, 5, 30 },
        { "presetName", 122, 392, 5, 30 },
        { "aButton", 503, 533, 5, 30 },
        { "abCopyButton", 534, 564, 5, 30 },
        { "baCopyButton", 534, 564, 5, 30 },
        { "bButton", 565, 595, 5, 30 },
        { "undoButton", 600, 630, 5, 30 },
        { "redoButton", 631, 661, 5, 30 },
        { "burger menu", toolbar.getWidth() - 35, toolbar.getWidth() - 5, 5, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bounds = child (toolbar, c.name).getBounds();
        EXPECT_EQ (bounds.getX(), c.x);
        EXPECT_EQ (bounds.getRight(), c.right);
        EXPECT_EQ (bounds.getY(), c.y);
        EXPECT_EQ (bounds.getHeight(), c.height);
    }

    EXPECT_TRUE (toolbar.isOpaque());
    // Both flags start true, so the test passes only if the call writes false to each. The name
    // lies inside the menu button (122 to 392 within 102 to 422), and clicks on it have to fall
    // through.
    bool self = true, children = true;
    child (toolbar, "presetName").getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (Toolbar, AFreshUserDatabaseGetsOneBankNamedPresets)
{
    ASSERT_NE (qx::PluginResources::getInstance()->getUserPresetManager(), nullptr);
    // Counted before a panel exists, since making one may add the bank. If the database already
    // had banks, the exact count and name are not checked.
    const auto banksBefore = userPresets().getNumBanks();
    {
        Editor panel (core);
        ASSERT_GE (userPresets().getNumBanks(), 1);
        if (banksBefore == 0)
        {
            EXPECT_EQ (userPresets().getNumBanks(), 1);
            EXPECT_EQ (userPresets().getBankName (0), "Presets");
        }
    }
    // A second toolbar leaves the bank list alone.
    const auto banks = userPresets().getNumBanks();
    Editor again (core);
    EXPECT_EQ (userPresets().getNumBanks(), banks);
}

TEST_F (Toolbar, ThePresetNameIndexIgnoresCaseAndTheHigherIndexWins)
{
    Editor panel (core);
    auto& toolbar = panel.getToolbar();
    // Slots up to index 3 are written below, so the bank needs at least four.
    ASSERT_GE (userPresets().getNumPresets (0), 4);

    ASSERT_TRUE (store (0, "Warm Room"));
    // Differs from slot 0 in letter case alone, so both compete for one index entry and 3 beats 0.
    ASSERT_TRUE (store (3, "WARM room"));
    ASSERT_TRUE (store (2, "Slapback"));

    // Storing rebuilt the index through the manager's notifications.
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("warm ROOM"), 3);
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("slapback"), 2);
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("Nowhere"), -1);
    int warm = 0;
    for (const auto& entry : toolbar.getPresetCommands().getPresetNameIndex())
        warm += entry.first.equalsIgnoreCase ("warm room") ? 1 : 0;
    // One entry stands for both slots; the index does not keep a second spelling.
    EXPECT_EQ (warm, 1);

    // Clearing a slot rebuilds it too.
    ASSERT_TRUE (userPresets().clearPresetWithNotification (0, 3));
    // With slot 3 empty, the name falls back to the lower slot that still has it.
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("Warm Room"), 0);
    ASSERT_TRUE (userPresets().renamePreset (0, 0, "Cold Room"));
    // Slot 0 was the last holder of the old name, so the rename must remove that entry as well as
    // add the new one.
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("warm room"), -1);
    EXPECT_EQ (toolbar.getPresetCommands().findPresetIndex ("cold room"), 0);
}

TEST_F (Toolbar, AAndBShowTheLiveSlotWithExactlyOneCopyButton)
{
    Editor panel (core);
    auto& toolbar = panel.getToolbar();
    auto& a = dynamic_cast<juce::Button&> (child (toolbar, "aButton"));
    auto& b = dynamic_cast<juce::Button&> (child (toolbar, "bButton"));
    auto& ab = child (toolbar, "abCopyButton");
    auto& ba = child (toolbar, "baCopyButton");

    // The sequence covers a change in each direction, 1 to 0 and 0 to 1.
    for (const juce::uint8 slot : { 1, 0, 1 })
    {
        core.selectAbSlot (slot);
        EXPECT_EQ (a.getToggleState(), slot == 1);
        EXPECT_EQ (b.getToggleState(), slot == 0);
        // Unequal visibility means exactly one of the two is showing; the next check says which.
        EXPECT_NE (ab.isVisible(), ba.isVisible());
        EXPECT_EQ (ab.isVisible(), slot == 1);
    }
}

TEST_F (Toolbar, ThePowerSwitchFollowsThePowerParameter)
{
    Editor panel (core);
    auto& power = dynamic_cast<juce::Button&> (child (panel.getToolbar(), "powerSwitch"));
    const qx::ParameterKey key (0, "power");
    // Off comes first because the parameter's default is on, so the button has to change to pass.
    core.setParameterBoolValue (key, false, true);
    EXPECT_FALSE (power.getToggleState());
    core.setParameterBoolValue (key, true, true);
    EXPECT_TRUE (power.getToggleState());

    // The synchronous notification runs the button's listeners before the call returns, so the
    // setup can be read on the next line.
    power.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (core.currentSetup()->getParameterBoolValue (key));
}
