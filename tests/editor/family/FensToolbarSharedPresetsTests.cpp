// The toolbar's preset commands while another instance of the plug-in (a second manager on the
// user database) changes the same file, and when the database does not take a save.

#include "tests/editor/family/ToolbarFixture.h"

#include "presets/database/PresetCoreFunctions.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Two managers share one database file: presets() belongs to the toolbar's side, other plays
    // the second instance. Tests start with Alpha, Beta and Gamma in slots 0 to 2 of bank 0 and
    // Beta loaded in the core.
    class SharedToolbarPresets : public rxb2test::ToolbarFixture
    {
    protected:
        void beforeEditor() override
        {
            // Empties bank 0 so that the presets added in SetUp get slots 0 to 2, whatever the
            // database held.
            if (presets().getNumBanks() > 0)
            {
                ASSERT_TRUE (presets().emptyBank (0, true));
            }
        }

        void SetUp() override
        {
            ToolbarFixture::SetUp();
            for (const auto* name : { "Alpha", "Beta", "Gamma" })
                ASSERT_TRUE (qx::insertPresetFromCore (presets(), core, 0, -1, name));
            // An empty string means that loading succeeded. Slot 1 is Beta, as the inserts with -1
            // append in order.
            ASSERT_EQ (qx::loadPresetIntoCore (core, presets(), 0, 1), juce::String());
            // Opened after the inserts, so this manager knows all three presets from the start.
            other = std::make_unique<qx::PresetManager> (presets().getProductName(), 0, presets().getDatabaseFile());
            ASSERT_TRUE (other->open (true));
        }

        void TearDown() override
        {
            // Closes the second manager while the fixture and its database are still there.
            other.reset();
            ToolbarFixture::TearDown();
        }

        /** The other instance stores a new preset at the end of bank 0. */
        void otherStores (const juce::String& name)
        {
            juce::MemoryBlock content;
            core.getStateData (content, 1);
            ASSERT_TRUE (other->insertPreset (0, -1, name, 0, &content, true));
        }

        int otherSlotOf (const juce::String& name)
        {
            // Slots shift when presets are deleted, so tests look them up by name. This reads the
            // second manager's own view, which may need a reload() first.
            for (int p = 0; p < other->getNumPresets (0); ++p)
                if (other->getPresetName (0, p) == name)
                    return p;
            return -1;
        }

        juce::String currentName() { return core.currentSetup()->getSourcePresetName(); }

        std::unique_ptr<qx::PresetManager> other; // another instance's manager on the same file
    };
}

TEST_F (SharedToolbarPresets, TheFirstSaveAfterTheOtherInstanceChangedTheFileLandsOnTheCurrentPreset)
{
    // Beta moves from slot 1 to slot 0 in the file; slot 1 then holds Gamma.
    ASSERT_TRUE (other->deletePreset (0, otherSlotOf ("Alpha"), true, true));
    // Bank 0 in the file is now Beta, Gamma, Delta. Saving to the old slot 1 would overwrite
    // Gamma.
    otherStores ("Delta");
    core.setDirty (true, true);
    juce::MemoryBlock state;
    core.getStateData (state, 1);

    commands().savePreset();

    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_FALSE (core.isDirty());
    // The second manager has to read the file again to see what the toolbar saved.
    ASSERT_TRUE (other->reload());
    juce::MemoryBlock saved;
    ASSERT_TRUE (other->getPresetContent (0, otherSlotOf ("Beta"), saved));
    EXPECT_EQ (saved, state);
    EXPECT_EQ (presets().getNumPresets (0), 3);
    // The toolbar's manager has taken over the other instance's changes: Alpha is gone and Delta
    // sits in slot 2.
    EXPECT_EQ (commands().findPresetIndex ("Delta"), 2);
}

TEST_F (SharedToolbarPresets, SteppingSeesTheOtherInstancesPresets)
{
    otherStores ("Bravo");

    // Stepping follows the names, not the slots: Bravo is stored last, in slot 3, yet comes right
    // after Beta and before Gamma.
    commands().stepPreset (true);
    EXPECT_EQ (currentName(), "Bravo");

    ASSERT_TRUE (other->reload());
    // By name the order is now Alpha, Beta, Bravo, Charlie, so the step from Bravo must reach the
    // renamed preset.
    ASSERT_TRUE (other->renamePreset (0, otherSlotOf ("Gamma"), "Charlie"));
    commands().stepPreset (true);
    EXPECT_EQ (currentName(), "Charlie");
    EXPECT_TRUE (alerts.take().isEmpty());
}

TEST_F (SharedToolbarPresets, ASaveTheDatabaseDoesNotTakeIsReportedAndLeavesNoEmptySlot)
{
    // The trigger aborts inserts into presetcontents only; a preset entry written without its
    // content would remain as an empty slot.
    ASSERT_TRUE (presettest::RawDb (presets().getDatabaseFile()).exec ("CREATE TRIGGER fail BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    ASSERT_TRUE (presets().reload());
    core.setDirty (true, true);

    // Both commands take a completion callback, so one signature fits. A null typedName means that
    // no name is asked for; asked lists the expected alerts in order.
    struct Case
    {
        const char* what;
        std::function<void (FensPresetCommands&, std::function<void()>)> command;
        const char* typedName;
        juce::StringArray asked;
    };
    const juce::String newPrompt = "New preset|Enter the name for the new preset|OK/Cancel";
    const Case cases[] = {
        { "SAVE", [] (FensPresetCommands& c, std::function<void()> done)
          { c.savePreset (done); },
          nullptr,
          { "Save error|Unable to save the preset \"Beta\" in the preset database|OK" } },
        { "SAVE AS a new name", [] (FensPresetCommands& c, std::function<void()> done)
          { c.savePresetAs (done); },
          "Omega",
          { newPrompt, "Save error|Unable to save the preset \"Omega\" in the preset database|OK" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.typedName != nullptr)
            alerts.texts = { c.typedName };

        // The callback must run after a failed save too. It holds a reference to this local and is
        // checked at once, so the command has to finish within the call.
        bool finished = false;
        c.command (commands(), [&finished]
                   { finished = true; });

        EXPECT_EQ (alerts.take(), c.asked);
        EXPECT_TRUE (finished);
        EXPECT_TRUE (core.isDirty());
        // The failed save under a new name must not rename the current setup. The second case also
        // relies on the first leaving Beta, the dirty flag and the three presets untouched.
        EXPECT_EQ (currentName(), "Beta");
        EXPECT_EQ (presets().getNumPresets (0), 3);
    }
}
