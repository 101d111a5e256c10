/*
 * Drives the toolbar's preset commands from end to end: stepping, loading, saving, renaming,
 * deleting and the initial preset. A test puts presets in bank 0, sets the core's preset source
 * and dirty flag, queues dialog answers in `alerts`, and runs a command. It then compares the
 * recorded dialogs, the bank contents, the core and the state files on disk. Answers must be
 * queued before the command that asks, and `alerts.take()` is called between steps so that each
 * check sees only its own dialogs. Tests that end the editor's life do so with `panel.reset()`.
 */
#include "tests/common/ScopedFileSizeLimit.h"
#include "tests/editor/family/MultiBankEditor.h"
#include "tests/editor/family/ToolbarFixture.h"

#include "framework/core/PluginResources.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/Editor.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    /** "id:text" for every item, "-" for separators, "[x]" for ticked and "(off)" for disabled. */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Separators are reduced to a bare dash, so their id and state never appear in an
            // expected list.
            if (item.isSeparator)
            {
                items.add ("-");
                continue;
            }
            // The suffixes follow in a fixed order, tick before "(off)", so expected strings must
            // use it too. A disabled item with id 5 becomes "5:Initial Preset (off)".
            auto text = juce::String (item.itemID) + ":" + item.text;
            if (item.isTicked)
                text << " [x]";
            if (! item.isEnabled)
                text << " (off)";
            items.add (text);
        }
        return items;
    }

    class ToolbarCommands : public rxb2test::ToolbarFixture
    {
    protected:
        // An ASSERT leaves only the function it stands in and needs a void return type, which this
        // hook has.
        void beforeEditor() override
        {
            // Bank 0 starts empty so each test sees only its own presets.
            if (presets().getNumBanks() > 0)
            {
                ASSERT_TRUE (presets().emptyBank (0, true));
            }
        }

        /** Stores the current state under `name` in a new slot at the end of bank 0. */
        int addPreset (const juce::String& name)
        {
            // The count is also the first free index, so storing there appends. In an emptied bank
            // the first call returns 0 and the second returns 1. The checks are EXPECT because
            // ASSERT cannot be used in a function that returns a value.
            const auto slot = presets().getNumPresets (0);
            EXPECT_TRUE (presets().storeEmptyPreset (0, slot));
            EXPECT_TRUE (qx::savePresetFromCore (presets(), core, 0, slot, name));
            return slot;
        }

        // The loader returns an error text, and an empty one means success. A failed ASSERT leaves
        // only this helper, so the test body carries on and its later checks run against the old
        // state.
        void load (int slot) { ASSERT_EQ (qx::loadPresetIntoCore (core, presets(), 0, slot), juce::String()); }

        // Both getters ask the core on each call, so a check after a command sees the source that
        // command left behind.
        juce::String currentName() { return core.currentSetup()->getSourcePresetName(); }
        juce::String currentId() { return core.currentSetup()->getSourcePresetId(); }

        // Only the flag is set and no parameter is touched, which is enough for the commands that
        // look at `isDirty()`.
        void makeDirty() { core.setDirty (true, true); }
    };
}

TEST_F (ToolbarCommands, SteppingWrapsBothWaysOverNamesInMixedCase)
{
    // The lower-case "beta" is what matters here. Ordered by character code it would come after
    // "Gamma", and a step forward from it would wrap to "Alpha". Ignoring case, the order is
    // Alpha, beta, Gamma.
    const auto alpha = addPreset ("Alpha");
    const auto beta = addPreset ("beta");
    addPreset ("Gamma");
    load (beta);

    struct Step
    {
        bool forward;
        const char* expected;
    };
    // Starting at beta, index 1, the steps visit 2, 0, 2, 1, 0. The second step wraps past the end
    // and the third wraps past the beginning.
    const Step steps[] = { { true, "Gamma" }, { true, "Alpha" }, { false, "Gamma" }, { false, "beta" }, { false, "Alpha" } };
    for (const auto& step : steps)
    {
        commands().stepPreset (step.forward);
        EXPECT_EQ (currentName(), step.expected);
    }
    // A step must move the id along with the name, since the id is what ties the state to a stored
    // preset. The last step ended on Alpha.
    EXPECT_EQ (currentId(), juce::String (presets().getPresetId (0, alpha)));
    EXPECT_TRUE (alerts.take().isEmpty());
}

TEST_F (ToolbarCommands, AnUnknownOrMissingNameStepsToTheFirstOrTheLast)
{
    addPreset ("Alpha");
    addPreset ("beta");
    addPreset ("Gamma");

    // The first name is in no slot and the second is empty. Neither gives a position to step from,
    // so forward means the first preset and backward the last.
    for (const auto* name : { "Nowhere", "" })
    {
        SCOPED_TRACE (name);
        core.setPresetSource ({}, name, {});
        commands().stepPreset (true);
        EXPECT_EQ (currentName(), "Alpha");
        // The source is set again because the step above made Alpha current. Stepping back from
        // Alpha also wraps to Gamma, so without this line the check would pass without testing the
        // unknown name.
        core.setPresetSource ({}, name, {});
        commands().stepPreset (false);
        EXPECT_EQ (currentName(), "Gamma");
    }

    // An empty bank steps nowhere.
    ASSERT_TRUE (presets().emptyBank (0, true));
    // The name refers to a preset that has just been removed, so a step has neither a start nor a
    // target.
    core.setPresetSource ({}, "Alpha", {});
    commands().stepPreset (true);
    EXPECT_EQ (currentName(), "Alpha");
}

TEST_F (ToolbarCommands, LoadingAsksBeforeDiscardingChangesAndReportsAFailedLoad)
{
    const auto alpha = addPreset ("Alpha");
    const auto beta = addPreset ("Beta");
    load (alpha);
    makeDirty();

    // "No" keeps the state.
    alerts.buttons = { 1 };
    // Queued buttons are indices into the labels of the question, counted from zero, so in
    // "Yes/No" the 1 means "No".
    commands().loadPreset (0, beta);
    EXPECT_EQ (alerts.take(), juce::StringArray ("Unsaved changes|Loading a new preset will discard unsaved changes. Continue?|Yes/No"));
    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_TRUE (core.isDirty());

    // Without the preference the question never comes.
    preferences().setValue (qx::PreferenceIds::confirmLosingChanges, false, false, true);
    // The state is still dirty from the refused load, so it is the preference alone that silences
    // the question. The load that follows clears the flag.
    commands().loadPreset (0, beta);
    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_EQ (currentName(), "Beta");
    EXPECT_FALSE (core.isDirty());

    // A damaged preset is reported and changes nothing.
    qx::PresetManager::PresetData damaged;
    damaged.name = "Damaged";
    // Eleven is the length of the text without its terminating zero.
    damaged.content.append ("not a state", 11);
    // The damaged data replaces Alpha while Beta is the loaded preset, so a failed load that still
    // changed the source would show up in the name.
    ASSERT_TRUE (presets().storePreset (false, 0, alpha, damaged, true));
    // A successful load clears the flag, so finding it still set afterwards shows that the failed
    // load left the state alone.
    makeDirty();
    commands().loadPreset (0, alpha);
    const auto asked = alerts.take();
    // The question was switched off above, which leaves the error as the single dialog.
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].startsWith ("Load error|")) << asked[0];
    EXPECT_EQ (currentName(), "Beta");
    EXPECT_TRUE (core.isDirty());
}

TEST_F (ToolbarCommands, SaveAsRefusesTheReservedNameInAnyCaseAndAsksAgain)
{
    // Each prompt takes the next text: a reserved name with other capitals and outer spaces, then
    // only spaces, then a usable name with outer spaces.
    alerts.texts = { "  initial PRESET ", "   ", " Fresh Start " };
    commands().savePresetAs();

    const auto asked = alerts.take();
    // Three prompts and one notice make four. The blank name brings the prompt back without a
    // message of its own.
    ASSERT_EQ (asked.size(), 4);
    EXPECT_EQ (asked[0], "New preset|Enter the name for the new preset|OK/Cancel");
    // The notice quotes the trimmed name, whereas the next prompt gets the untrimmed text back.
    EXPECT_EQ (asked[1], "Reserved name|\"initial PRESET\" is a reserved name and it cannot be used for a regular preset|OK");
    EXPECT_EQ (asked[2], asked[0]);
    EXPECT_EQ (asked[3], asked[0]);
    // Asked again with the text as the user left it.
    EXPECT_EQ (alerts.fieldTexts[1], "  initial PRESET ");
    // `fieldTexts` has one entry per prompt and not per dialog, so index 2 here belongs to
    // `asked[3]`.
    EXPECT_EQ (alerts.fieldTexts[2], "   ");

    EXPECT_EQ (currentName(), "Fresh Start");
    // The lookup ignores case. The bank was empty, so the saved preset landed in slot 0.
    EXPECT_EQ (commands().findPresetIndex ("fresh start"), 0);
    EXPECT_FALSE (core.isDirty());
}

TEST_F (ToolbarCommands, SaveAsOffersTheCurrentNameOrTheTimeAndCancelSavesNothing)
{
    struct Case
    {
        const char* current;
        bool offersCurrent;
    };
    // The reserved name is not offered although it is the current one, because the prompt would
    // refuse it again. An empty name leaves nothing to offer either.
    for (const auto& c : { Case { "Lead", true }, Case { "Initial Preset", false }, Case { "", false } })
    {
        SCOPED_TRACE (c.current);
        core.setPresetSource ({}, c.current, {});
        commands().savePresetAs(); // nothing queued: cancelled
        ASSERT_EQ (alerts.fieldTexts.size(), 1);
        const auto offered = alerts.fieldTexts[0];
        if (c.offersCurrent)
            EXPECT_EQ (offered, c.current);
        else
            EXPECT_TRUE (offered.matchesWildcard ("* ??? 20?? *:??:???m", true)) << offered;
        // Both records are emptied, so the size check and index 0 in the next round refer to that
        // round's own prompt.
        alerts.fieldTexts.clear();
        alerts.take();
    }
    EXPECT_TRUE (commands().getPresetNameIndex().empty());
}

TEST_F (ToolbarCommands, SaveAsWithAnExistingNameInOtherCapitalsOverwritesAfterTheQuestion)
{
    const auto alpha = addPreset ("Alpha");
    addPreset ("Beta");
    // The count is kept to tell an overwrite, which leaves it as it is, from a new preset, which
    // would raise it.
    const auto slots = presets().getNumPresets (0);
    makeDirty();

    // "No": nothing saved.
    alerts.texts = { "ALPHA" };
    // Two dialogs follow each other, so two answers are queued: 0 is "OK" for the name prompt and
    // 1 is "No" for the overwrite question.
    alerts.buttons = { 0, 1 };
    commands().savePresetAs();
    EXPECT_EQ (alerts.take()[1], "Overwriting preset|You are overwriting \"ALPHA\", its previous content will be lost. Continue?|Yes/No");
    EXPECT_TRUE (core.isDirty());
    EXPECT_EQ (presets().getPresetName (0, alpha), "Alpha");

    // "Yes": the same slot under the new spelling.
    alerts.texts = { "ALPHA" };
    // No buttons are queued this time, so both dialogs take their first button, "OK" and then
    // "Yes".
    commands().savePresetAs();
    EXPECT_EQ (alerts.take().size(), 2);
    EXPECT_EQ (presets().getNumPresets (0), slots);
    EXPECT_EQ (presets().getPresetName (0, alpha), "ALPHA");
    EXPECT_EQ (currentName(), "ALPHA");
    EXPECT_FALSE (core.isDirty());

    // Without the preference there is no question.
    preferences().setValue (qx::PreferenceIds::confirmOverwritingPreset, false, false, true);
    makeDirty();
    alerts.texts = { "beta" };
    commands().savePresetAs();
    // The only dialog left is the name prompt. "beta" still matches "Beta" regardless of case,
    // which the unchanged slot count below confirms.
    EXPECT_EQ (alerts.take().size(), 1);
    EXPECT_EQ (presets().getNumPresets (0), slots);
    EXPECT_FALSE (core.isDirty());
}

TEST_F (ToolbarCommands, SaveWritesTheCurrentPresetAndActsAsSaveAsWhenItsNameIsGone)
{
    const auto alpha = addPreset ("Alpha");
    load (alpha);
    makeDirty();
    // A preset that is still stored under its name is written in place. Unlike Save As with an
    // existing name, this asks nothing.
    commands().savePreset();
    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_FALSE (core.isDirty());

    // The preset was renamed elsewhere: SAVE asks for a name, offering the current one.
    ASSERT_TRUE (presets().renamePreset (0, alpha, "Renamed"));
    // The rename went straight to the manager, so the core still holds "Alpha" as its source name
    // and no slot matches it any more.
    makeDirty();
    alerts.texts = { "Alpha" };
    commands().savePreset();
    EXPECT_EQ (alerts.take(), juce::StringArray ("New preset|Enter the name for the new preset|OK/Cancel"));
    EXPECT_EQ (alerts.fieldTexts[0], "Alpha");
    // The bank was empty, so `alpha` is 0. The renamed preset keeps slot 0, the new one takes slot
    // 1, and the count is 2.
    EXPECT_EQ (presets().getNumPresets (0), alpha + 2);
    EXPECT_EQ (commands().findPresetIndex ("Alpha"), alpha + 1);
    EXPECT_FALSE (core.isDirty());
}

TEST_F (ToolbarCommands, ThePresetMenuListsTheIndexAndTheRestoreItemOnlyWithAlt)
{
    const auto alpha = addPreset ("alpha");
    addPreset ("Beta");
    load (alpha);
    auto& fens = core;
    // The restore item depends on this file, so the Alt case below would prove nothing without it.
    ASSERT_TRUE (fens.getDefaultStateFile().existsAsFile());
    // Without an initial state file the menu has nothing to load, which is why item 5 is expected
    // to be off.
    fens.getInitialStateFile().deleteFile();

    const auto a = commands().getCurrentPresetIndex();
    EXPECT_EQ (a, alpha);
    // Preset items are numbered from 6 by index, so alpha at 0 is item 6 and Beta at 1 is item 7.
    // Id 4 stays unused when Alt is not held, and the other ids do not move up.
    const juce::StringArray withoutAlt { "1:Rename", "2:Delete", "3:Save as Initial Preset", "-", "5:Initial Preset (off)", "-",
                                         "6:alpha [x]", "7:Beta" };
    EXPECT_EQ (describe (commands().createPresetMenu (false, a)), withoutAlt);

    auto withAlt = withoutAlt;
    // The item goes in at position 2, right after Delete and ahead of item 3, so the ids in the
    // menu do not run in order.
    withAlt.insert (2, "4:Restore Initial Preset to default settings");
    EXPECT_EQ (describe (commands().createPresetMenu (true, a)), withAlt);

    // No current preset: rename and delete are off; without default.bin no restore item.
    fens.getDefaultStateFile().deleteFile();
    const juce::StringArray none { "1:Rename (off)", "2:Delete (off)", "3:Save as Initial Preset", "-", "5:Initial Preset (off)", "-",
                                   "6:alpha", "7:Beta" };
    // Alt is held here as well, so the absent item 4 is due to the deleted default file. With -1
    // as the index no preset is ticked.
    EXPECT_EQ (describe (commands().createPresetMenu (true, -1)), none);
}

TEST_F (ToolbarCommands, MenuRenameAndDeleteFollowTheCurrentPreset)
{
    const auto alpha = addPreset ("Alpha");
    load (alpha);
    // The id is kept to show that a rename changes only the name and the state stays tied to the
    // same preset.
    const auto id = currentId();

    alerts.texts = { " Lead " };
    // Result 1 is the rename item. The entered " Lead " is trimmed before it is stored.
    commands().handlePresetMenuResult (1, alpha);
    EXPECT_EQ (alerts.take(), juce::StringArray ("Rename preset|Enter a new name for the preset|OK/Cancel"));
    EXPECT_EQ (alerts.fieldTexts[0], "Alpha");
    EXPECT_EQ (presets().getPresetName (0, alpha), "Lead");
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_EQ (currentId(), id);

    // "No" deletes nothing.
    alerts.buttons = { 1 };
    commands().handlePresetMenuResult (2, alpha);
    EXPECT_EQ (alerts.take(), juce::StringArray ("Delete preset|You are deleting \"Lead\", its content will be lost. Continue?|Yes/No"));
    EXPECT_FALSE (presets().isPresetEmpty (0, alpha));
    // The refused delete must not mark the state dirty either, unlike the accepted one below.
    EXPECT_FALSE (core.isDirty());

    // Deleting the loaded preset keeps the name, drops the id, marks the state dirty and the tick goes.
    commands().handlePresetMenuResult (2, alpha);
    EXPECT_TRUE (presets().isPresetEmpty (0, alpha));
    EXPECT_EQ (currentName(), "Lead");
    EXPECT_EQ (currentId(), juce::String());
    EXPECT_TRUE (core.isDirty());
    EXPECT_EQ (commands().getCurrentPresetIndex(), -1);
    EXPECT_FALSE (describe (commands().createPresetMenu (false, commands().getCurrentPresetIndex())).joinIntoString ("\n").contains ("[x]"));

    // A menu choice of a preset loads it.
    const auto beta = addPreset ("Beta");
    // The delete left the state dirty. Clearing the flag keeps the unsaved-changes question out of
    // the load that follows.
    core.setDirty (false, true);
    // A menu result of 6 or more stands for the preset at that number minus 6. The index of the
    // current preset is not needed for a load, so -1 will do.
    commands().handlePresetMenuResult (beta + 6, -1);
    EXPECT_EQ (currentName(), "Beta");
}

TEST_F (ToolbarCommands, TheInitialPresetIsSavedLoadedAndRestoredWithoutLosingTheOldFile)
{
    const auto& initial = core.getInitialStateFile();
    const auto& defaults = core.getDefaultStateFile();
    ASSERT_TRUE (defaults.existsAsFile());

    // Save as initial, then load it.
    addPreset ("Alpha");
    // Result 3 saves the current state as the initial preset, result 5 loads it and result 4
    // restores it from the default file.
    commands().handlePresetMenuResult (3, -1);
    EXPECT_EQ (alerts.take(), juce::StringArray ("Overwriting Initial Preset|You are overwriting the Initial Preset, its previous content will be lost. Continue?|Yes/No"));
    ASSERT_TRUE (initial.existsAsFile());
    juce::MemoryBlock saved;
    // These bytes are the reference for both failing restores below.
    ASSERT_TRUE (initial.loadFileAsData (saved));

    makeDirty();
    commands().handlePresetMenuResult (5, -1);
    EXPECT_EQ (alerts.take().size(), 1); // the unsaved-changes question
    EXPECT_EQ (currentName(), "Initial Preset");
    EXPECT_FALSE (core.isDirty());

    // The copy fails (the default is a folder now): reported, the old file untouched.
    const auto defaultsBackup = defaults.getSiblingFile ("default.keep");
    ASSERT_TRUE (defaults.moveFileTo (defaultsBackup));
    // The path still exists but can no longer be read as a file, so the restore gets past a plain
    // existence check and fails while copying.
    ASSERT_TRUE (defaults.createDirectory());
    commands().handlePresetMenuResult (4, -1);
    EXPECT_EQ (alerts.take(), juce::StringArray ({ "Restore Initial Preset|You are restoring the Initial Preset to its default state, its previous content will be lost. Continue?|Yes/No",
                                                   "Restore error|Unable to restore default content for initial preset|OK" }));
    juce::MemoryBlock after;
    ASSERT_TRUE (initial.loadFileAsData (after));
    EXPECT_EQ (after, saved);
    // `loadFileAsData` appends to what the block already holds, so it must be emptied before the
    // next read or the comparison would fail.
    after.reset();

    // No default at all: the same.
    ASSERT_TRUE (defaults.deleteRecursively());
    commands().restoreInitialPreset();
    EXPECT_TRUE (alerts.take()[1].startsWith ("Restore error|"));
    ASSERT_TRUE (initial.loadFileAsData (after));
    EXPECT_EQ (after, saved);
    after.reset();

    // With the default back the initial preset becomes it, byte for byte.
    ASSERT_TRUE (defaultsBackup.moveFileTo (defaults));
    commands().restoreInitialPreset();
    // One dialog means the question was asked and no error came after it.
    EXPECT_EQ (alerts.take().size(), 1);
    juce::MemoryBlock expected;
    ASSERT_TRUE (defaults.loadFileAsData (expected));
    ASSERT_TRUE (initial.loadFileAsData (after));
    EXPECT_EQ (after, expected);
    // No temporary copy is left behind.
    EXPECT_TRUE (initial.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").isEmpty());
}

TEST_F (ToolbarCommands, LoadingAMissingInitialPresetIsReported)
{
    core.getInitialStateFile().deleteFile();
    // The name serves as a marker: a load that went ahead would replace it.
    core.setPresetSource ({}, "Kept", {});
    commands().loadInitialPreset();
    const auto asked = alerts.take();
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].startsWith ("Load error|")) << asked[0];
    EXPECT_EQ (currentName(), "Kept");
}

TEST_F (ToolbarCommands, AnOpenDialogIsSafeWhenTheEditorGoes)
{
    // A runner that keeps the window open, like a user who has not answered yet.
    struct Holding : public qx::DialogRunner
    {
        // The two overrides without a body show nothing and never answer. This test needs only the
        // modal window.
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)>) override {}
        void showMessage (Icon, const juce::String&, const juce::String&, const juce::String&, std::function<void()>) override {}
        // The callback is kept instead of being called, so `savePresetAs()` returns while its
        // dialog still counts as open.
        void runModal (juce::Component&, std::function<void (int)> onClosed) override { pending = std::move (onClosed); }
        std::function<void (int)> pending;
    } holding;
    // Declared after `holding`, so it is destroyed first and the runner outlives its use.
    qx::ScopedDialogRunner hold (holding);

    // The dialog offers a name no preset has yet: an answer that still reached the save would
    // add a preset under it.
    addPreset ("Alpha");
    core.setPresetSource ({}, "Not stored yet", {});
    const auto count = presets().getNumPresets (0);
    commands().savePresetAs();
    ASSERT_NE (holding.pending, nullptr);
    // The editor goes while the callback is still held here. Whatever the callback refers to must
    // therefore cope with its owner being gone.
    panel.reset();

    // The user answers OK after the editor went: nothing is stored, the name stays.
    holding.pending (1);
    EXPECT_EQ (presets().getNumPresets (0), count);
    // The last slot still holds Alpha, so the late answer did not overwrite an existing preset
    // either.
    EXPECT_EQ (presets().copyPresetName (0, count - 1), "Alpha");
    EXPECT_EQ (currentName(), "Not stored yet");
}

TEST_F (ToolbarCommands, WithSeveralBanksSteppingFollowsThePresetIdAcrossBanksAndWraps)
{
    // The fixture's editor goes first, so that it does not watch its banks being deleted. The
    // toolbar under test belongs to `multi`.
    panel.reset();
    auto& manager = presets();
    while (manager.getNumBanks() > 0)
        ASSERT_TRUE (manager.deleteBank (0));

    rxb2test::MultiBankEditor multi (core);
    auto& bar = multi.toolbar;
    for (int b = 0; b < 3; ++b)
        ASSERT_TRUE (manager.insertBank (b, "Bank " + juce::String (b), {}));

    auto store = [&] (int bank, const juce::String& name)
    {
        const auto slot = manager.getNumPresets (bank);
        EXPECT_TRUE (manager.storeEmptyPreset (bank, slot));
        // Without a name the slot stays empty, which gives the stepping a gap to pass over.
        if (name.isNotEmpty())
        {
            EXPECT_TRUE (qx::savePresetFromCore (manager, core, bank, slot, name));
        }
    };
    store (0, "A");
    store (0, {}); // an empty slot is skipped
    store (0, "B");
    store (2, "C"); // bank 1 has no presets at all

    struct Step
    {
        bool forward;
        const char* expected;
    };
    ASSERT_EQ (qx::loadPresetIntoCore (core, manager, 0, 0), juce::String());
    // From A in bank 0, slot 0, forward passes the empty slot 1 to B in slot 2, passes the empty
    // bank 1 to C in bank 2, and wraps to A. The three steps back take the same path in reverse.
    const Step steps[] = { { true, "B" }, { true, "C" }, { true, "A" }, { false, "C" }, { false, "B" }, { false, "A" } };
    for (const auto& step : steps)
    {
        bar.getPresetCommands().stepPreset (step.forward);
        EXPECT_EQ (currentName(), step.expected);
    }

    // Alone in the database, the preset steps to itself; without an id nothing happens.
    ASSERT_TRUE (manager.clearPresetWithNotification (0, 2));
    ASSERT_TRUE (manager.clearPresetWithNotification (2, 0));
    bar.getPresetCommands().stepPreset (true);
    EXPECT_EQ (currentName(), "A");
    // The empty third argument is the id. Here the position is found by id, so a name alone gives
    // no place to step from, unlike with the single-bank toolbar above.
    core.setPresetSource ({}, "Loose", {});
    bar.getPresetCommands().stepPreset (false);
    EXPECT_EQ (currentName(), "Loose");

    // SAVE without a stored preset appends to bank 0; with one it writes in place.
    const auto slots = manager.getNumPresets (0);
    alerts.texts = { "Loose" };
    bar.getPresetCommands().savePreset();
    EXPECT_EQ (alerts.take(), juce::StringArray ("New preset|Enter the name for the new preset|OK/Cancel"));
    ASSERT_EQ (manager.getNumPresets (0), slots + 1);
    EXPECT_EQ (manager.getPresetName (0, slots), "Loose");
    // The save above tied the state to its new slot, so this second save has a preset to write to
    // and the count stays the same.
    core.setDirty (true, true);
    bar.getPresetCommands().savePreset();
    EXPECT_EQ (manager.getNumPresets (0), slots + 1);
    EXPECT_FALSE (core.isDirty());
}

TEST_F (ToolbarCommands, TheRealDialogsRunWithoutAModalLoopInTheFamilyLook)
{
    // Replaces the scripted answers with the dialogs a user sees, for the rest of this test.
    qx::ScopedDialogRunner real (qx::DialogRunner::getDefault());
    // Finds the alert window among the components on the desktop, or gives null when none is open.
    // It is used to check both that a window appeared and that it went.
    auto openWindow = []() -> FensAlertWindow*
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<FensAlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                return w;
        return nullptr;
    };

    // The calls are counted, so an answer delivered twice would be noticed, which a flag alone
    // could not show.
    int answers = 0;
    bool answer = false;
    dialogs().confirm ("Title", "Message", "Yes", "No", [&] (bool yes)
                       {
        ++answers;
        answer = yes; });
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (&window->getLookAndFeel(), &FensAlertWindowLookAndFeel::getInstance());
    // `confirm()` has returned while the window is still open, so its caller must not expect an
    // answer by then.
    EXPECT_EQ (answers, 0);

    // Return presses the first button; the answer comes from the message loop.
    EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    rxb2test::pumpUntil ("answers > 0", [&]
                         { return answers > 0; });
    EXPECT_EQ (answers, 1);
    EXPECT_TRUE (answer);
    // The window may go only after its answer was delivered, so the pending messages are run
    // before looking for it.
    rxb2test::drainMessages();
    EXPECT_EQ (openWindow(), nullptr);

    // A window still open when the editor goes is closed with it and answers nothing.
    dialogs().showMessageBox ("Title", "Message", "OK", [&]
                              { ++answers; });
    ASSERT_NE (openWindow(), nullptr);
    panel.reset();
    rxb2test::drainMessages();
    EXPECT_EQ (openWindow(), nullptr);
    // The count is still the one from the first dialog; the callback of the closed message box
    // would have raised it to 2.
    EXPECT_EQ (answers, 1);
}

TEST_F (ToolbarCommands, AFullDiskLosesNeitherTheInitialPresetNorTheDefault)
{
    const auto& initial = core.getInitialStateFile();
    const auto& defaults = core.getDefaultStateFile();
    ASSERT_TRUE (initial.replaceWithText ("the user's initial preset"));
    // The default must be larger than the limit below, or copying it would succeed and the test
    // would show nothing.
    ASSERT_GT (defaults.getSize(), 100);

    // Writes past 100 bytes fail as on a full disk (as root too).
    {
        // The limit holds only inside this block, so the checks afterwards run without it.
        const rxb2test::ScopedFileSizeLimit full (100);
        commands().restoreInitialPreset();
        commands().overwriteInitialPreset();
    }

    const auto asked = alerts.take();
    // Each command asks its question and then reports its error, so the questions are at 0 and 2
    // and the errors at 1 and 3.
    ASSERT_EQ (asked.size(), 4);
    EXPECT_EQ (asked[1], "Restore error|Unable to restore default content for initial preset|OK");
    EXPECT_TRUE (asked[3].startsWith ("Save error|")) << asked[3];
    EXPECT_EQ (initial.loadFileAsString(), "the user's initial preset");
    EXPECT_GT (defaults.getSize(), 100);
    EXPECT_TRUE (initial.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*").isEmpty());
}
