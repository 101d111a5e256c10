// Two instances of the plug-in on one user database: two managers on one file stand for two
// processes. Each must see the other's presets as the file holds them, and neither may load,
// save or label a preset by a position the other has changed meanwhile.

#include "tests/presets/PresetTestSupport.h"
#include "presets/database/PresetCoreFunctions.h"
#include "tests/framework/CoreTestSupport.h"

#include <functional>

using namespace presettest;
using qx::PresetManager;

namespace
{
    const qx::ParameterKey gainKey (0, coretest::names::gain);

    /** One database with bank 0 holding Lead (gain 0.2), Pad (0.3) and Bass (0.1), stored in
        that order, so Bass holds the highest preset and content ids. `stale` read the file
        before `other` changed it; `core` stands for the stale instance's plug-in. */
    struct SharedFile
    {
        SharedFile()
        {
            EXPECT_TRUE (PresetManager::createDatabaseFile (file));
            EXPECT_TRUE (stale.open (true));
            EXPECT_TRUE (stale.insertBank (-1, "Presets", {}));

            for (const auto& [name, gain] : { std::pair { "Lead", 0.2f }, { "Pad", 0.3f }, { "Bass", 0.1f } })
                EXPECT_TRUE (store (stale, name, gain));

            EXPECT_TRUE (other.open (true));
            edit (0.5f); // unsaved changes of the stale instance
        }

        ~SharedFile()
        {
            stale.close (false);
            other.close (false);
            EXPECT_EQ (checkInvariants (file).joinIntoString (", "), juce::String());
        }

        /** Appends a preset holding the core's state with `gain`, as SAVE AS of that manager's instance does. */
        bool store (PresetManager& m, const juce::String& name, float gain)
        {
            edit (gain);
            juce::MemoryBlock content;
            core.getStateData (content, 1);
            return m.insertPreset (0, -1, name, 0, &content, true);
        }

        void edit (float gain)
        {
            core.setParameterPlainValue (gainKey, gain, true);
            core.pushUndoSnapshot ("Gain", true);
        }

        float gain() const { return core.currentSetup()->getParameterPlainValue (gainKey); }
        juce::String sourceName() const { return core.currentSetup()->getSourcePresetName(); }

        static int slotOf (const PresetManager& m, const juce::String& name)
        {
            for (int p = 0; p < m.getNumPresets (0); ++p)
                if (m.getPresetName (0, p) == name)
                    return p;
            return -1;
        }

        static juce::StringArray names (const PresetManager& m)
        {
            juce::StringArray list;
            for (int p = 0; p < m.getNumPresets (0); ++p)
                list.add (m.getPresetName (0, p));
            return list;
        }

        /** Every preset's name and content as the other instance reads them from the file now. */
        juce::StringArray contents()
        {
            EXPECT_TRUE (other.reload());
            juce::StringArray list;
            for (int p = 0; p < other.getNumPresets (0); ++p)
            {
                juce::MemoryBlock content;
                other.getPresetContent (0, p, content);
                list.add (other.getPresetName (0, p) + "=" + juce::String::toHexString (content.getData(), (int) content.getSize(), 0));
            }
            return list;
        }

        rxb2test::TempFolder folder;
        juce::File file = folder / "presets.db";
        PresetManager stale { product, 0, file }, other { product, 0, file };
        coretest::TestCore core;
    };

    using OtherInstance = std::function<void (SharedFile&)>;
}

//==============================================================================
TEST (SharedDatabase, AStaleLoadGivesThePresetAsTheFileHoldsItOrAReasonNeverAnotherPresetsContent)
{
    struct Case
    {
        const char* what;
        const char* loaded; // the preset the stale instance's list shows and the musician picks
        OtherInstance otherDoes;
        float expectedGain; // 0: the load fails with a reason
    };

    const Case cases[] = {
        // The ids of a deleted row go to the next row stored: the stale list still points at them.
        { "deleted, and a new preset stored after it", "Bass", [] (SharedFile& s)
          {
              ASSERT_TRUE (s.other.deletePreset (0, SharedFile::slotOf (s.other, "Bass"), true, true));
              ASSERT_TRUE (s.store (s.other, "Keys", 0.9f));
          },
          0.0f },
        { "overwritten", "Lead", [] (SharedFile& s)
          {
              s.edit (0.7f);
              ASSERT_TRUE (qx::savePresetFromCore (s.other, s.core, 0, SharedFile::slotOf (s.other, "Lead"), "Lead"));
          },
          0.7f },
        { "renamed", "Pad", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.renamePreset (0, SharedFile::slotOf (s.other, "Pad"), "Pad 2")); },
          0.0f },
        { "moved up by a deletion before it", "Pad", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.deletePreset (0, SharedFile::slotOf (s.other, "Lead"), true, true)); },
          0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedFile s;
        const auto slot = SharedFile::slotOf (s.stale, c.loaded);
        const auto staleId = s.stale.getPresetId (0, slot);
        const auto staleContentId = RawDb (s.file).value ("SELECT contentid FROM presets WHERE presetid = " + juce::String (staleId));

        c.otherDoes (s);
        s.edit (0.5f);

        if (juce::String (c.what).startsWith ("deleted"))
        {
            // The case is only worth its name when the new preset took both ids over.
            ASSERT_EQ (s.other.getPresetId (0, SharedFile::slotOf (s.other, "Keys")), staleId);
            ASSERT_EQ (RawDb (s.file).value ("SELECT contentid FROM presets WHERE name = 'Keys'"), staleContentId);
        }

        Recorder r (s.stale);
        const auto error = qx::loadPresetIntoCore (s.core, s.stale, 0, slot);

        if (c.expectedGain > 0.0f)
        {
            EXPECT_EQ (error, "");
            EXPECT_FLOAT_EQ (s.gain(), c.expectedGain);
            EXPECT_EQ (s.sourceName(), c.loaded);
            EXPECT_FALSE (s.core.isDirty());
        }
        else
        {
            EXPECT_EQ (error, "The preset \"" + juce::String (c.loaded) + "\" was deleted or renamed by another instance of the plug-in");
            EXPECT_FLOAT_EQ (s.gain(), 0.5f);
            EXPECT_NE (s.sourceName(), c.loaded);
            EXPECT_TRUE (s.core.isDirty());
        }

        // Whatever the load gave, the stale list now shows the file, and its listeners heard so.
        EXPECT_EQ (SharedFile::names (s.stale), SharedFile::names (s.other));
        EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));
    }
}

TEST (SharedDatabase, TheFirstSaveAfterTheOtherInstancesChangeLandsOnTheSamePresetOrIsRefused)
{
    struct Case
    {
        const char* what;
        OtherInstance otherDoes;
        bool lands; // else refused, with every preset in the file as the other left it
    };

    const Case cases[] = {
        { "another preset renamed", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.renamePreset (0, SharedFile::slotOf (s.other, "Bass"), "Bass 2")); },
          true },
        { "a preset before it deleted, so that its slot now holds another", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.deletePreset (0, SharedFile::slotOf (s.other, "Lead"), true, true)); },
          true },
        { "the preset itself overwritten", [] (SharedFile& s)
          { ASSERT_TRUE (qx::savePresetFromCore (s.other, s.core, 0, SharedFile::slotOf (s.other, "Pad"), "Pad")); },
          true },
        { "the preset deleted", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.deletePreset (0, SharedFile::slotOf (s.other, "Pad"), true, true)); },
          false },
        { "the preset renamed", [] (SharedFile& s)
          { ASSERT_TRUE (s.other.renamePreset (0, SharedFile::slotOf (s.other, "Pad"), "Pad 2")); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedFile s;
        const auto slot = SharedFile::slotOf (s.stale, "Pad");
        const auto padId = s.stale.getPresetId (0, slot);

        c.otherDoes (s);
        s.edit (0.6f);
        juce::MemoryBlock state;
        s.core.getStateData (state, 1);
        auto expected = s.contents();
        const auto padInFile = SharedFile::slotOf (s.other, "Pad");

        Recorder r (s.stale);
        EXPECT_EQ (qx::savePresetFromCore (s.stale, s.core, 0, slot, "Pad"), c.lands);
        EXPECT_EQ (r.takeCalls()[0], "opened");

        if (c.lands)
        {
            // The preset the musician saved, wherever it is now, holds the state; nothing else changed.
            expected.set (padInFile, "Pad=" + juce::String::toHexString (state.getData(), (int) state.getSize(), 0));
            EXPECT_FALSE (s.core.isDirty());
            EXPECT_EQ (s.core.currentSetup()->getSourcePresetId(), juce::String (padId));
        }
        else
        {
            EXPECT_TRUE (s.core.isDirty());
        }

        EXPECT_EQ (s.contents(), expected);
    }
}

TEST (SharedDatabase, ListenersHearTheOtherInstancesChangeAtTheNextLoad)
{
    SharedFile s;
    Recorder r (s.stale);

    ASSERT_TRUE (s.other.renamePreset (0, SharedFile::slotOf (s.other, "Lead"), "Lead 2"));
    ASSERT_TRUE (s.store (s.other, "Keys", 0.9f));
    EXPECT_EQ (r.takeCalls(), juce::StringArray());

    EXPECT_EQ (qx::loadPresetIntoCore (s.core, s.stale, 0, SharedFile::slotOf (s.stale, "Pad")), "");
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_do"));
    EXPECT_EQ (SharedFile::names (s.stale), juce::StringArray ({ "Lead 2", "Pad", "Bass", "Keys" }));

    // Nothing changed since: the next load reads no listing and tells nobody.
    EXPECT_EQ (qx::loadPresetIntoCore (s.core, s.stale, 0, SharedFile::slotOf (s.stale, "Keys")), "");
    EXPECT_FLOAT_EQ (s.gain(), 0.9f);
    EXPECT_EQ (r.takeCalls(), juce::StringArray());
}

TEST (SharedDatabase, ARefreshReadsTheListingOnlyWhenAnotherConnectionChangedTheFile)
{
    SharedFile s;
    Recorder r (s.stale);

    // Opening writes the file too (the write check), so the other's opening is a change.
    EXPECT_TRUE (s.stale.refreshFromFile());
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));

    // The manager's own changes are not another connection's.
    ASSERT_TRUE (s.stale.renamePreset (0, 0, "Lead 1"));
    r.takeCalls();
    EXPECT_FALSE (s.stale.refreshFromFile());
    EXPECT_EQ (r.takeCalls(), juce::StringArray());

    ASSERT_TRUE (s.other.reload());
    ASSERT_TRUE (s.other.renamePreset (0, 2, "Bass 2"));
    EXPECT_TRUE (s.stale.refreshFromFile());
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));
    EXPECT_EQ (SharedFile::names (s.stale), juce::StringArray ({ "Lead 1", "Pad", "Bass 2" }));

    EXPECT_FALSE (s.stale.refreshFromFile());
    EXPECT_EQ (r.takeCalls(), juce::StringArray());
}

TEST (SharedDatabase, ANewPresetIsStoredWholeAtTheEndOfTheFreshListingOrNotAtAll)
{
    struct Case
    {
        const char* what;
        OtherInstance otherDoes;
        bool lands;
    };

    const Case cases[] = {
        { "the other stored a preset", [] (SharedFile& s)
          { ASSERT_TRUE (s.store (s.other, "Keys", 0.9f)); },
          true },
        { "the other took the name meanwhile", [] (SharedFile& s)
          { ASSERT_TRUE (s.store (s.other, "strings", 0.9f)); },
          false },
        // A slot, its content and its name are one row change: a failed content leaves no slot.
        { "the file refuses new content", [] (SharedFile& s)
          { ASSERT_TRUE (RawDb (s.file).exec ("CREATE TRIGGER fail BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'disk full'); END")); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedFile s;
        c.otherDoes (s);
        s.edit (0.6f);
        const auto before = s.contents();

        EXPECT_EQ (qx::insertPresetFromCore (s.stale, s.core, 0, -1, "Strings"), c.lands);
        ASSERT_TRUE (s.other.reload());
        EXPECT_EQ (SharedFile::names (s.stale), SharedFile::names (s.other));

        if (c.lands)
        {
            EXPECT_EQ (SharedFile::names (s.other), juce::StringArray ({ "Lead", "Pad", "Bass", "Keys", "Strings" }));
            EXPECT_FALSE (s.core.isDirty());
            EXPECT_EQ (s.sourceName(), "Strings");
            EXPECT_EQ (s.core.currentSetup()->getSourcePresetId(), juce::String (s.other.getPresetId (0, 4)));
        }
        else
        {
            EXPECT_EQ (s.contents(), before);
            EXPECT_TRUE (s.core.isDirty());
        }

        RawDb (s.file).exec ("DROP TRIGGER IF EXISTS fail");
    }
}

TEST (SharedDatabase, ANewPresetInABankTheOtherMovedIsLabelledWithItsOwnId)
{
    SharedFile s;
    ASSERT_TRUE (s.other.insertBank (0, "Other", {})); // the stale instance's bank 0 is now bank 1
    s.edit (0.6f);

    ASSERT_TRUE (qx::insertPresetFromCore (s.stale, s.core, 0, -1, "Strings"));
    ASSERT_TRUE (s.other.reload());

    int bank = -1, preset = -1;
    ASSERT_TRUE (s.other.findPresetById (s.core.currentSetup()->getSourcePresetId().getLargeIntValue(), bank, preset));
    EXPECT_EQ (s.other.copyBankName (bank), "Presets");
    EXPECT_EQ (s.other.copyPresetName (bank, preset), "Strings");
    EXPECT_EQ (s.core.currentSetup()->getSourceBankName(), "Presets");
}
