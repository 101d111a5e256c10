// The preset manager panel: its rows and list state under every manager change, its bank and
// preset operations, menus and the faults it must not have (lost banks, lost presets, half files).

#include "tests/presets/browser/BrowserTestSupport.h"

#include "gui/editor/PluginEditorContent.h"
#include "presets/database/PresetCoreFunctions.h"

using namespace browsertest;

namespace
{
    // Banks of any size: inserting or deleting a preset shifts the ones after it.
    class AnySizePanel : public BrowserFixture
    {
    };

    // Banks of four slots: presets keep their index, and a deleted one leaves an empty slot
    // behind.
    class FixedSizePanel : public BrowserFixture
    {
    protected:
        FixedSizePanel() : BrowserFixture (4) {}
    };

    const qx::ParameterKey gainKey (0, coretest::names::gain);
}

//==============================================================================
TEST_F (AnySizePanel, EveryManagerChangeKeepsTheShownBankAndTheHighlightedPreset)
{
    // Three banks of three presets leave a neighbour on both sides of the shown bank, so changes
    // before and after it can be told apart.
    addBanks (*user, { 3, 3, 3 });
    makePanel();
    auto& banks = panel->getBankList();
    auto& presets = panel->getPresetList();
    banks.selectRow (1);
    presets.selectRow (2);
    ASSERT_EQ (panel->shownBank(), 1);

    // A preset inserted in the shown bank is highlighted.
    ASSERT_TRUE (user->storePreset (true, 1, 0, presetData ("new", "n"), true));
    // The highlight was on row 2 and jumps to the inserted row 0, and the remembered preset of the
    // bank goes with it.
    EXPECT_EQ (presets.getSelectedRow(), 0);
    EXPECT_EQ (panel->getRememberedPreset (1), 0);

    // A change in another bank leaves the shown one alone.
    ASSERT_TRUE (user->storePreset (true, 0, 0, presetData ("other", "o"), true));
    EXPECT_EQ (panel->shownBank(), 1);
    EXPECT_EQ (presets.getSelectedRow(), 0);

    // A moved preset keeps its highlight.
    ASSERT_TRUE (user->movePreset (1, 0, 3));
    // The insertion made it four presets, so 3 is the last index and the move carries the
    // highlight from one end to the other.
    EXPECT_EQ (presets.getSelectedRow(), 3);

    // Deleting the last preset while it is highlighted clamps the highlight to the new last row.
    ASSERT_TRUE (user->clearPresetWithNotification (1, 3));
    // Rows 0 to 3 shrink to 0 to 2, so index 3 no longer exists and both the remembered preset and
    // the selected row fall back to 2.
    EXPECT_EQ (panel->getRememberedPreset (1), 2);
    EXPECT_EQ (presets.getSelectedRow(), 2);
    EXPECT_EQ (presets.getModel()->getNumRows(), 3);

    // A renamed preset: rows stay.
    ASSERT_TRUE (user->renamePreset (1, 2, "renamed"));
    EXPECT_EQ (presets.getSelectedRow(), 2);

    // A bank inserted is selected and shown.
    ASSERT_TRUE (user->insertBank (0, "inserted", {}));
    EXPECT_EQ (panel->shownBank(), 0);
    EXPECT_EQ (banks.getSelectedRow(), 0);

    // Showing the old bank again (now at 2) highlights its remembered preset.
    banks.selectRow (2);
    EXPECT_EQ (presets.getSelectedRow(), 2);

    // The shown bank moved: the list follows it.
    ASSERT_TRUE (user->moveBank (2, 3));
    // The banks now read inserted, bank0, bank2, bank1; the panel follows the bank itself and does
    // not stay at index 2.
    EXPECT_EQ (panel->shownBank(), 3);
    EXPECT_EQ (banks.getSelectedRow(), 3);
    EXPECT_EQ (presets.getSelectedRow(), 2);

    // The shown bank renamed: rows rebuilt, still shown.
    ASSERT_TRUE (user->renameBank (3, "bank one"));
    EXPECT_EQ (panel->shownBank(), 3);
    EXPECT_EQ (presets.getSelectedRow(), 2);

    // Deleting the shown last bank leaves no bank shown and no preset rows.
    ASSERT_TRUE (user->deleteBank (3));
    // No bank moves into index 3 when the last one goes, so there is nothing to show in its place,
    // unlike the deletion in the middle further down.
    EXPECT_EQ (panel->shownBank(), -1);
    EXPECT_EQ (presets.getModel()->getNumRows(), 0);

    // Deleting a shown bank in the middle shows the one that takes its index.
    banks.selectRow (1);
    ASSERT_TRUE (user->deleteBank (1));
    EXPECT_EQ (panel->shownBank(), 1);
    // Left were inserted, bank0 and bank2; with bank0 gone, bank2 slides from index 2 to 1.
    EXPECT_EQ (user->getBankName (1), "bank2");

    // Closed: no rows; opened again: the same place.
    banks.selectRow (1);
    // Picks a place other than the first row, so that returning to it after the reopening cannot
    // be mistaken for a default.
    presets.selectRow (1);
    user->close (true);
    EXPECT_EQ (banks.getModel()->getNumRows(), 0);
    ASSERT_TRUE (user->open (true));
    EXPECT_EQ (panel->shownBank(), 1);
    EXPECT_EQ (presets.getSelectedRow(), 1);
}

// The fixture's preferences and databases outlive the panel, so the second panel can pick up what
// the first one left.
TEST_F (AnySizePanel, AReopenedPanelShowsTheSamePlaceAndFollowsPresetsByTheirIds)
{
    addBanks (*user, { 3, 2, 4 });
    makePanel();
    panel->getBankList().selectRow (2);
    panel->getPresetList().selectRow (3);
    // Leaves bank 0 as the last one shown while bank 2 still remembers its preset 3, which tests
    // the two memories separately.
    panel->getBankList().selectRow (0);
    panel.reset();

    // Meanwhile the remembered preset of bank 2 moved.
    ASSERT_TRUE (user->movePreset (2, 3, 0));

    makePanel();
    EXPECT_EQ (panel->shownBank(), 0);
    panel->getBankList().selectRow (2);
    // The preset b2p3 went from index 3 to 0 while no panel was there to see it. A memory by index
    // would highlight row 3, which now holds another preset; the preset's id leads to row 0.
    EXPECT_EQ (panel->getPresetList().getSelectedRow(), 0);
    EXPECT_EQ (user->getPresetName (2, 0), "b2p3");
}

TEST_F (AnySizePanel, AGenericEditorContentKeepsThePanelUpToDateWithTheCore)
{
    struct Content : public juce::Component,
                     public qx::PluginEditorContent
    {
        // Registering the view is what connects the panel to the core here: the test calls the
        // core alone and expects the panel to follow.
        Content (qx::PluginCore& c, qx::PresetManagerView& view) : qx::PluginEditorContent (c) { setPresetManagerComponent (&view); }
        void updateParameterWidgets (const qx::ParameterKey&) override {}
    };

    addBanks (*user, { 2, 3 });
    makePanel();
    // A local built after the panel, so it is gone before TearDown destroys the view it points to.
    Content content (*core, *panel);
    auto* dirtyMark = panel->findComponent ("presetDirtyIndicator");
    ASSERT_NE (dirtyMark, nullptr);

    core->setDirty (true, true);
    EXPECT_TRUE (dirtyMark->isVisible());
    core->setDirty (false, true);
    EXPECT_FALSE (dirtyMark->isVisible());

    // The id, passed as text, identifies the preset in the user database, so the panel can switch
    // to bank 1, highlight row 2 and show the name in its label.
    core->setPresetSource ("bank1", "b1p2", juce::String (user->getPresetId (1, 2)));
    EXPECT_EQ (panel->shownBank(), 1);
    EXPECT_EQ (panel->getPresetList().getSelectedRow(), 2);
    EXPECT_EQ (panel->findLabel ("loadedPresetLabel")->getText(), "b1p2");
}

TEST_F (AnySizePanel, WithoutALastBankThePanelOpensOnTheCurrentPreset)
{
    addBanks (*user, { 2, 3 });
    // Saving from the core makes this slot the core's current preset. No panel has existed yet in
    // this test, so no last bank is stored and the panel has to go by the core.
    ASSERT_TRUE (qx::savePresetFromCore (*user, *core, 1, 2, "current"));
    makePanel();

    EXPECT_EQ (panel->shownBank(), 1);
    EXPECT_EQ (panel->getPresetList().getSelectedRow(), 2);
    EXPECT_EQ (panel->findLabel ("loadedPresetLabel")->getText(), "current");
}

//==============================================================================
TEST_F (AnySizePanel, SavingOntoTheLoadedPresetsSlotNeverAsks)
{
    addBanks (*user, { 3 });
    makePanel();
    // Makes slot 1 of bank 0 the loaded preset, so the save below writes back to where the sound
    // came from.
    ASSERT_TRUE (qx::savePresetFromCore (*user, *core, 0, 1, "mine"));
    core->setParameterPlainValue (gainKey, 0.3f, true);

    panel->savePreset (0, 1);
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_EQ (user->getPresetName (0, 1), "mine");
    // A save brings core and database into line again, so the dirty state ends with it.
    EXPECT_FALSE (core->isDirty());

    // Another occupied slot asks while "confirmOverwritingPreset" is on, and "No" keeps it.
    dialogs.answers = { false };
    // Compares the stored bytes, since an unchanged name would not show that the content had been
    // overwritten.
    juce::MemoryBlock before;
    user->getPresetContent (0, 2, before);
    panel->savePreset (0, 2);
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Overwriting preset|You are overwriting this preset, its previous content will be lost. Continue?|Yes|No" }));
    juce::MemoryBlock after;
    user->getPresetContent (0, 2, after);
    EXPECT_EQ (before, after);

    // With the preference off it does not ask.
    preferences.setValue (qx::PreferenceIds::confirmOverwritingPreset, false, false, false);
    // Starts at -1 so that a reported index of 0 differs from a callback that did not run.
    int savedBank = -1, savedPreset = -1;
    panel->onPresetSaved = [&] (int b, int p)
    { savedBank = b; savedPreset = p; };
    panel->savePreset (0, 0);
    // takeQuestions emptied the list above, so an empty list here means that this save asked
    // nothing.
    EXPECT_TRUE (dialogs.questions.isEmpty());
    // Overwriting keeps the name of the slot; the loaded preset's name "mine" is not carried over.
    EXPECT_EQ (user->getPresetName (0, 0), "b0p0");
    EXPECT_EQ (savedBank, 0);
    EXPECT_EQ (savedPreset, 0);
}

// The offered number counts from one, so slot index 3 gives "New preset 4". The typed name loses
// its surrounding blanks before it is stored, both in the database and as the core's source name.
TEST_F (FixedSizePanel, SavingIntoAnEmptySlotOffersANumberedName)
{
    addBanks (*user, { 2 });
    makePanel();
    dialogs.names = { "  Lead  " };

    panel->savePreset (0, 3);

    EXPECT_EQ (dialogs.prompts, juce::StringArray ({ "New preset|New preset 4" }));
    EXPECT_EQ (user->getPresetName (0, 3), "Lead");
    EXPECT_EQ (core->currentSetup()->getSourcePresetName(), "Lead");

    // Cancel stores nothing.
    panel->savePreset (0, 2);
    EXPECT_TRUE (user->isPresetEmpty (0, 2));
}

TEST_F (AnySizePanel, LoadingWithUnsavedChangesAsksAndTheCallbackRunsAfterALoad)
{
    addBanks (*user, { 2 });
    ASSERT_TRUE (qx::savePresetFromCore (*user, *core, 0, 1, "saved"));
    makePanel();
    int loaded = -1;
    // Records the preset index after a load; the -1 it starts from survives a refused one.
    panel->onPresetLoaded = [&] (int, int p)
    { loaded = p; };
    core->setParameterPlainValue (gainKey, 0.3f, true);
    core->setDirty (true, true);

    dialogs.answers = { false };
    panel->loadPreset (0, 1);
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Unsaved changes|Loading a new preset will discard unsaved changes. Continue?|Yes|No" }));
    EXPECT_EQ (loaded, -1);
    EXPECT_TRUE (core->isDirty());

    // No answer is queued any more, so the default "Yes" lets the same load through, and the
    // loaded state is clean.
    panel->loadPreset (0, 1);
    EXPECT_EQ (loaded, 1);
    EXPECT_FALSE (core->isDirty());
    EXPECT_TRUE (dialogs.messages.isEmpty()) << dialogs.messages.joinIntoString ("\n");
}

TEST_F (AnySizePanel, InsertingAndRemovingPresetsInABankOfAnySize)
{
    addBanks (*user, { 2 });
    makePanel();

    dialogs.names = { "added" };
    panel->findButton ("presetAddButton")->triggerClick();
    // triggerClick posts its click to the message queue, so the button's handler has not run until
    // the messages are drained.
    rxb2test::drainMessages();
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "added" }));
    EXPECT_EQ (panel->getPresetList().getSelectedRow(), 2);

    dialogs.answers = { true };
    panel->removePreset (0, 0);
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Delete preset|Do you really want to delete this preset? This operation cannot be undone|Yes|No" }));
    // The bank closes the gap: b0p1 moves from index 1 to 0.
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p1", "added" }));
}

// The fixture's manager opened the file in SetUp, before the other one changed it. presetNames
// reads through that first manager, so the test also shows that building a panel brings its view
// of the file up to date.
TEST_F (AnySizePanel, APanelOpenedAfterAnotherInstanceChangedTheFileListsTheFilesPresets)
{
    addBanks (*user, { 2 });

    // A second manager on the same file stands for another instance of the plug-in.
    qx::PresetManager other (product, 0, userFile);
    ASSERT_TRUE (other.open (true));
    ASSERT_TRUE (other.renamePreset (0, 0, "renamed there"));
    ASSERT_TRUE (other.storePreset (true, 0, -1, presetData ("stored there", "s"), true));

    makePanel();
    EXPECT_EQ (panel->getPresetList().getModel()->getNumRows(), 3);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "renamed there", "b0p1", "stored there" }));
}

// A fixed bank has no button for adding presets, and removing one leaves its slot in place: b0p1
// stays at index 1 and the bank still lists four slots.
TEST_F (FixedSizePanel, RemovingAPresetClearsItsSlot)
{
    addBanks (*user, { 2 });
    makePanel();
    EXPECT_EQ (panel->findButton ("presetAddButton"), nullptr);

    panel->removePreset (0, 0);
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Clear preset|Do you really want to clear this preset? This operation cannot be undone|Yes|No" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "-", "b0p1", "-", "-" }));
}

//==============================================================================
TEST_F (AnySizePanel, CopyingAnEmptySlotEmptiesTheClipboardAndDisablesPaste)
{
    addBanks (*user, { 2 });
    // Appends an empty slot as row 2, behind the two presets.
    ASSERT_TRUE (user->storeEmptyPreset (0, -1));
    makePanel();
    panel->clipboard = "something";

    // The first argument tells cut (true) from copy (false).
    panel->copyPreset (false, 0, 2);

    EXPECT_EQ (panel->clipboard, "");
    // "~" marks a disabled item. With an empty clipboard Paste is off in each of these menus; the
    // empty row 2 also loses Rename, Load, Copy, Cut and Export, which need a preset, but can
    // still be saved to, deleted or imported into. The last argument of the row menus switches the
    // export item to inline XML.
    EXPECT_EQ (menuItems (panel->createPresetRowMenu (0, 0, false)),
               juce::StringArray ({ "Rename", "-", "Load", "Save", "Insert", "Delete", "-", "Copy", "Cut", "~Paste", "-", "Import from file", "Export to file" }));
    EXPECT_EQ (menuItems (panel->createPresetRowMenu (0, 2, true)),
               juce::StringArray ({ "~Rename", "-", "~Load", "Save", "Insert", "Delete", "-", "~Copy", "~Cut", "~Paste", "-", "Import from file", "~Export to file (inline XML)" }));
    EXPECT_EQ (menuItems (panel->createPresetBackgroundMenu()), juce::StringArray ({ "Import from file", "-", "~Paste" }));
    EXPECT_EQ (menuItems (panel->createBankBackgroundMenu()), juce::StringArray ({ "Create new", "Import from file", "-", "~Paste" }));
}

TEST_F (AnySizePanel, CutAndPasteMoveAPresetThroughTheClipboard)
{
    addBanks (*user, { 3 });
    makePanel();

    panel->copyPreset (true, 0, 0);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p1", "b0p2" }));

    // Pasting on a row inserts before it, so b0p0 lands between the other two.
    panel->pastePreset (0, 1);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p1", "b0p0", "b0p2" }));
    // Result 1 is Paste in the background menu and appends. The clipboard keeps its text after a
    // paste, so the same preset goes in a second time.
    panel->handlePresetBackgroundMenuResult (1);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p1", "b0p0", "b0p2", "b0p0" }));

    // Well-formed XML but no preset of this product: it is reported and the bank keeps its four
    // presets.
    panel->clipboard = "<preset name=\"x\"/>";
    panel->pastePreset (0, 0);
    EXPECT_EQ (dialogs.messages, juce::StringArray ({ "Invalid preset|The clipboard content is not a valid preset for this product" }));
    EXPECT_EQ (user->getNumPresets (0), 4);
}

// Writing to the clipboard returns no result, so a lost copy shows up just by reading the
// clipboard back. Cutting has to make that check before it deletes, or the preset would be gone
// from both places.
TEST_F (AnySizePanel, ACutPresetStaysWhenItsCopyDidNotReachTheClipboard)
{
    addBanks (*user, { 2 });
    makePanel();
    panel->clipboard = "older text";
    panel->clipboardBroken = true;

    panel->copyPreset (true, 0, 0);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1" }));
    EXPECT_EQ (dialogs.messages.size(), 1);

    // The same rule for a whole bank: the cut must not delete what the clipboard did not receive.
    panel->copyBankToClipboard (true, 0);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0" }));
}

// In a bank of fixed size a paste replaces the slot instead of inserting a row, so an occupied one
// needs a confirmation.
TEST_F (FixedSizePanel, PastingOverAnOccupiedSlotAsks)
{
    addBanks (*user, { 2 });
    makePanel();
    panel->copyPreset (false, 0, 1);

    dialogs.answers = { false };
    panel->pastePreset (0, 0);
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Replacing preset|You are replacing this preset, its previous content will be lost. Continue?|Yes|No" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "-", "-" }));

    // Slot 3 is empty, so nothing would be lost and no question comes up.
    panel->pastePreset (0, 3);
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "-", "b0p1" }));
}

TEST_F (AnySizePanel, TheStarFlagTogglesOnAClickOnTheStar)
{
    addBanks (*user, { 2 });
    makePanel();
    auto& list = panel->getPresetList();
    const auto w = list.getVisibleRowWidth();
    const auto h = list.getRowHeight();
    // The star sits at the right edge of the row: 10 pixels in from the edge hits it, 20 pixels
    // misses.
    EXPECT_TRUE (panel->isOnFlagIcon (w - 10, h / 2, w, h));
    EXPECT_FALSE (panel->isOnFlagIcon (w - 20, h / 2, w, h));

    auto* row = &list;
    // A single left click built by hand at the point tested above, so the handler can be called
    // directly without a real mouse.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { (float) (w - 10), (float) (h / 2) }, juce::ModifierKeys::leftButtonModifier,
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, row, row, juce::Time::getCurrentTime(), { (float) (w - 10), (float) (h / 2) },
                                  juce::Time::getCurrentTime(), 1, false);
    // Row 1 starts unflagged; the first click sets its flag to 1 and the same click again puts it
    // back to 0.
    panel->listBoxItemClicked (panel->getPresetModel(), 1, click);
    EXPECT_EQ (user->getPresetFlag (0, 1), 1);
    panel->listBoxItemClicked (panel->getPresetModel(), 1, click);
    EXPECT_EQ (user->getPresetFlag (0, 1), 0);

    // Without star icons (the family panel), the click does nothing.
    panel->refreshBanks();
    panel->listBoxItemClicked (panel->getPresetModel(), 1, click);
    EXPECT_EQ (user->getPresetFlag (0, 1), 0);
}

//==============================================================================
TEST_F (AnySizePanel, ImportingAPresetFileFromTheBackgroundMenuSelectsTheNewLastPreset)
{
    addBanks (*user, { 2, 2 });
    makePanel();
    panel->getBankList().selectRow (1);
    files.toOpen = { presetFile ("Imported.twp", "imported").withFileExtension ("") };
    (temp / "Imported.twp").moveFileTo (temp / "Imported"); // chosen without an extension
    files.toOpen = { temp / "Imported" };
    (temp / "Imported").moveFileTo (temp / "Imported.twp");

    // The chosen path "Imported" names no file by now, since just "Imported.twp" exists, so the
    // import has to supply the extension. Result 2 is the import item of this menu.
    panel->handlePresetBackgroundMenuResult (2);

    EXPECT_EQ (presetNames (1), juce::StringArray ({ "b1p0", "b1p1", "imported" }));
    EXPECT_EQ (panel->getPresetList().getSelectedRow(), 2);
    EXPECT_TRUE (files.requests[0].startsWith ("Choose file|*.twp|"));
    // The folder of the chosen file is kept as the starting place of the next file dialog.
    EXPECT_EQ (preferences.getValue (qx::PreferenceIds::lastDialogDirectory).toString(), temp.get().getFullPathName());
}

TEST_F (AnySizePanel, ExportWritesTheWholeFileOrReportsAndLeavesTheOldOne)
{
    addBanks (*user, { 2 });
    makePanel();
    // Fixes the folder the dialog starts in, so the proposed path can be compared in full.
    preferences.setValue (qx::PreferenceIds::lastDialogDirectory, temp.get().getFullPathName(), false, false);

    // A good export replaces an older file with the whole element.
    const auto target = writeFile ("out.twp", "old");
    // Chosen without an extension: the export has to add ".twp" to reach the older file "out.twp".
    files.toSave = temp / "out";
    panel->exportPresetToFile (0, 1, false);
    // The proposed name is built from the preset's own name, here b0p1 from row 1.
    EXPECT_EQ (files.requests[0], "Choose destination file|*.twp|" + (temp / "b0p1.twp").getFullPathName());
    juce::String error;
    // Reads the file back as an import would, so a truncated or mixed file would fail here.
    auto back = qx::PresetManager::loadTransferFile (target, error);
    ASSERT_NE (back, nullptr) << error;
    EXPECT_EQ (back->getStringAttribute ("name"), "b0p1");
    EXPECT_TRUE (dialogs.messages.isEmpty());

    // A target that cannot be written is reported, and what was there stays.
    const auto folder = temp / "taken.twp";
    // A folder that holds a file occupies the target name, so no file can be written there. The
    // file inside shows whether the failed export removed anything.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("keep").replaceWithText ("kept"));
    files.toSave = folder;
    panel->exportPresetToFile (0, 0, false);
    EXPECT_EQ (dialogs.messages, juce::StringArray ({ "Export failed|Unable to write to \"" + folder.getFullPathName() + "\"" }));
    EXPECT_EQ (folder.getChildFile ("keep").loadFileAsString(), "kept");

    // The parent folder does not exist, and the export must report that without creating it.
    files.toSave = (temp / "missing-folder").getChildFile ("bank.twb");
    panel->exportBankToFile (0, true);
    EXPECT_EQ (dialogs.messages.size(), 2);
    EXPECT_FALSE ((temp / "missing-folder").exists());

    // Nothing but the exported file is left beside it.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*.twp"), 1);
}

//==============================================================================
TEST_F (AnySizePanel, BankOperationsThroughButtonsAndPrompts)
{
    addBanks (*user, { 1, 1 });
    makePanel();

    dialogs.names = { "made" };
    panel->findButton ("bankAddButton")->triggerClick();
    rxb2test::drainMessages();
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank1", "made" }));
    EXPECT_EQ (panel->shownBank(), 2);

    // A second click renames: cancelling keeps the name, blanks give an empty name.
    panel->listBoxItemSecondClicked (panel->getBankModel(), 0);
    // The name queue is empty, so this prompt is cancelled, but it was recorded with the bank's
    // current name as its offer.
    EXPECT_EQ (dialogs.prompts[dialogs.prompts.size() - 1], "Rename bank|bank0");
    EXPECT_EQ (user->getBankName (0), "bank0");
    dialogs.names = { "   " };
    panel->listBoxItemSecondClicked (panel->getBankModel(), 0);
    EXPECT_EQ (user->getBankName (0), "");

    // Copy a bank, paste it on another row: inserted before that row; on the background: appended.
    panel->copyBankToClipboard (false, 1);
    // Before this the banks are "", bank1 and made. Pasting on row 0 gives bank1, "", bank1, made,
    // and the background paste then adds another bank1 at the end.
    panel->pasteBankFromClipboard (0);
    panel->handleBankBackgroundMenuResult (1);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank1", "", "bank1", "made", "bank1" }));

    dialogs.answers = { true };
    // Row 3 is the bank "made"; the remove button works on the selected row.
    panel->getBankList().selectRow (3);
    panel->findButton ("bankRemoveButton")->triggerClick();
    rxb2test::drainMessages();
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Delete bank|Do you really want to delete this bank? This operation cannot be undone|Yes|No" }));
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank1", "", "bank1", "bank1" }));
}

TEST_F (AnySizePanel, TheBankMenuOffersFactoryBanksOnlyWhenThereAreSome)
{
    addBanks (*user, { 1 });
    makePanel();
    // Empties the clipboard so that Paste is disabled in both menus.
    panel->clipboard = "";
    EXPECT_EQ (menuItems (panel->createBankRowMenu (0, false)),
               juce::StringArray ({ "Rename", "-", "Create new", "Delete", "-", "Copy", "Cut", "~Paste", "-", "Import from file", "Export to file" }));

    // One factory bank is enough to turn "Create new" into a submenu and to add the restore
    // submenu, each listing the factory banks by name.
    addBanks (*factory, { 2 });
    EXPECT_EQ (menuItems (panel->createBankRowMenu (0, true)),
               juce::StringArray ({ "Rename", "-", "Create new...>Empty bank,-,From factory bank: bank0", "Delete",
                                    "Restore from factory bank...>bank0", "-", "Copy", "Cut", "~Paste", "-", "Import from file",
                                    "Export to file (inline XML)" }));

    // Result 4 stands for the first factory bank: a copy of it with both presets is appended to
    // the user's banks.
    panel->handleBankBackgroundMenuResult (4);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank0" }));
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "b0p0", "b0p1" }));
}

TEST_F (AnySizePanel, RestoringAFactoryBankReplacesTheBankOrLeavesItAsItWas)
{
    addBanks (*user, { 3, 1 });
    addBanks (*factory, { 2 });
    ASSERT_TRUE (factory->renameBank (0, "Factory"));
    makePanel();

    // A factory bank the user database refuses: the user's bank stays whole.
    ASSERT_TRUE (presettest::RawDb (userFile).exec ("CREATE TRIGGER fail BEFORE INSERT ON presets WHEN NEW.name = 'b0p1' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The trigger was added through another connection, so the manager reloads the file before the
    // test goes on.
    ASSERT_TRUE (user->reload());
    panel->restoreFactoryBank (0, 0);
    // No answer is queued, so the default "Yes" confirms and the restore is really attempted; the
    // failure then shows as one message.
    EXPECT_EQ (dialogs.takeQuestions().size(), 1);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank1" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "b0p2" }));
    EXPECT_EQ (dialogs.messages.size(), 1);
    ASSERT_TRUE (presettest::RawDb (userFile).exec ("DROP TRIGGER fail"));
    ASSERT_TRUE (user->reload());

    dialogs.answers = { false };
    // Answered "No": the bank keeps its three presets.
    panel->restoreFactoryBank (0, 0);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "b0p2" }));

    panel->getBankList().selectRow (0);
    // Confirmed by default and with the trigger gone: the factory bank takes over index 0 with its
    // name and its two presets, so b0p2 disappears, while bank1 is untouched.
    panel->restoreFactoryBank (0, 0);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "Factory", "bank1" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1" }));
    EXPECT_EQ (panel->shownBank(), 0);
}

TEST_F (AnySizePanel, ImportingPresetFilesIntoANewBankStoresThemInOrder)
{
    addBanks (*user, { 1 });
    makePanel();
    // The file in the middle holds XML that is no preset, so the import meets a failure with a
    // good file still to come.
    files.toOpen = { presetFile ("one.twp", "one"), writeFile ("bad.twp", "<x/>"), presetFile ("two.twp", "two") };
    dialogs.names = { "Imported" };

    panel->importPresetsIntoNewBank (-1);

    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "Imported" }));
    // The one question is answered "Yes" by default and the import goes on; "two" follows "one"
    // directly, with no gap for the bad file.
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "one", "two" }));
    EXPECT_EQ (dialogs.questions.size(), 1);
    EXPECT_EQ (panel->shownBank(), 1);
}

TEST_F (AnySizePanel, AnAnswerThatArrivesAfterThePanelWentIsDropped)
{
    addBanks (*user, { 2 });
    makePanel();

    // A runner that answers later, as the real alert windows do.
    struct LaterDialogs : public ScriptedDialogs
    {
        // Keeps the callback and returns, so the panel operation ends while its question is still
        // open.
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override { pending.push_back (std::move (onAnswer)); }
        std::vector<std::function<void (bool)>> pending;
    } later;
    // Takes over from the fixture's dialogs until the end of the test. It is declared after its
    // runner and so ends before it.
    qx::ScopedDialogRunner scope (later);

    panel->removePreset (0, 0);
    panel->deleteBank (0);
    ASSERT_EQ (later.pending.size(), 2u);
    // Destroys the panel while both questions are still waiting.
    panel.reset();

    // Each answer is "Yes" to a deletion. A callback that still used its panel would reach a
    // destroyed object, so it has to notice that the panel is gone and do nothing.
    for (auto& answer : later.pending)
        answer (true);

    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1" }));
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0" }));
}

TEST_F (AnySizePanel, TheHighlightedPresetIsScrolledIntoViewAndNoneScrollsToTheTop)
{
    addBanks (*user, { 60, 1 });
    makePanel();
    auto& presets = panel->getPresetList();
    // Sixty rows do not fit into the panel's height of 600, so row 50 lies below the first screen.
    presets.selectRow (50);
    const auto scrolled = presets.getViewport()->getViewPositionY();
    EXPECT_GT (scrolled, 0);

    // A preset appended to the shown bank becomes the highlighted one and is scrolled into view.
    ASSERT_TRUE (user->renamePreset (0, 0, "renamed"));
    ASSERT_TRUE (user->storePreset (true, 0, -1, presetData ("appended", "x"), true));
    // The bank held rows 0 to 59, so the appended preset is row 60.
    EXPECT_EQ (presets.getSelectedRow(), 60);
    // Both rectangles are in the coordinates of the scrolled content; x is set to 0 so that a
    // sideways offset of the row does not matter.
    EXPECT_TRUE (presets.getViewport()->getViewArea().contains (presets.getRowPosition (60, false).withX (0)));

    // A bank without a highlighted preset shows its first rows.
    panel->getBankList().selectRow (1);
    // Nothing was selected in bank 1, so it has no remembered preset, and the scroll position left
    // by the long bank must not carry over.
    EXPECT_EQ (presets.getSelectedRow(), -1);
    EXPECT_EQ (presets.getViewport()->getViewPositionY(), 0);

    // Back on bank 0: its highlighted preset is in view again.
    panel->getBankList().selectRow (0);
    EXPECT_EQ (presets.getSelectedRow(), 60);
    EXPECT_GT (presets.getViewport()->getViewPositionY(), 0);
}
