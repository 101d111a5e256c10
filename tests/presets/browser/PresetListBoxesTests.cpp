// The bank and preset lists of the preset browser: dropped files, dragged rows and the marker.

#include "tests/presets/browser/BrowserTestSupport.h"

using namespace browsertest;

namespace
{
    using Source = juce::DragAndDropTarget::SourceDetails;

    // Built with the fixture's default size, so these banks grow: a dropped preset is inserted and
    // the rows after it move down.
    class AnySizeLists : public BrowserFixture
    {
    };

    // The 4 passed to the fixture gives each bank exactly four slots. Banks cannot grow here, so a
    // preset file dropped on the preset list replaces a slot instead of being inserted.
    class FixedSizeLists : public BrowserFixture
    {
    protected:
        FixedSizeLists() : BrowserFixture (4) {}
    };

    /** The y of the middle of a row's lower half, and of its upper half. */
    int lowerHalf (juce::ListBox& list, int row) { return list.getRowPosition (row, true).getY() + list.getRowHeight() * 3 / 4; }
    // With rows of 20 pixels this adds 5 to the top of the row, while lowerHalf adds 20 * 3 / 4 =
    // 15. Both stay clear of the middle, where the insertion index changes from row to row + 1.
    int upperHalf (juce::ListBox& list, int row) { return list.getRowPosition (row, true).getY() + list.getRowHeight() / 4; }
}

// The bank list accepts bank files or preset files, but one drag has to hold a single kind. The
// extension decides, whatever its case.
TEST_F (AnySizeLists, TheBankListTakesOnlyDropsOfOneKindOfTransferFile)
{
    addBanks (*user, { 1 });
    makePanel();
    auto& list = panel->getBankList();

    struct Case
    {
        const char* name;
        juce::StringArray files;
        bool interested;
    };

    // The mixed case appears in both orders, so a check that looks at the first file alone would
    // fail one of them. "/a/twb" has the letters of the extension but no dot, so it counts as
    // having none.
    const Case cases[] = {
        { "banks", { "/a/x.twb", "/a/y.twb" }, true },
        { "presets", { "/a/x.twp" }, true },
        { "capitals", { "/a/X.TWB", "/a/y.twb" }, true },
        { "mixed", { "/a/x.twb", "/a/y.twp" }, false },
        { "mixed, preset first", { "/a/x.twp", "/a/y.twb" }, false },
        { "foreign", { "/a/x.xml" }, false },
        { "no extension", { "/a/twb" }, false },
        { "none", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (list.isInterestedInFileDrag (c.files), c.interested);
    }

    // A mixed drop that arrives anyway changes nothing.
    const auto b = bankFile ("b.twb", "dropped", { "p" });
    const auto p = presetFile ("p.twp", "p");
    list.filesDropped ({ b.getFullPathName(), p.getFullPathName() }, 5, 5);
    // The one bank from addBanks is still alone: neither the bank file nor a new bank for the
    // preset file was stored.
    EXPECT_EQ (user->getNumBanks(), 1);
    // An index of -1 means that no marker is shown, also after a drop that was turned down.
    EXPECT_EQ (list.getMarkerIndex(), -1);
}

// Several bank files go in as one block at the drop position, and a file that cannot be read does
// not stop the ones after it.
TEST_F (AnySizeLists, DroppedBankFilesKeepTheirOrderAndAnInvalidOneIsSkipped)
{
    addBanks (*user, { 1, 1, 1, 1 });
    makePanel();
    auto& list = panel->getBankList();
    const auto first = bankFile ("first.twb", "first", { "f0", "f1" });
    // The text breaks off inside a tag, so the XML parser itself fails. The next file is
    // well-formed and can only be refused for its product name.
    const auto broken = writeFile ("broken.twb", "<bank name=\"x\"><preset");
    const auto foreign = writeFile ("foreign.twb", "<bank name=\"f\" productName=\"Other Product\"/>");
    const auto third = bankFile ("third.twb", "third", { "t0" });

    // Above row 2: the upper half of row 2 inserts before bank 2.
    list.filesDropped ({ first.getFullPathName(), broken.getFullPathName(), foreign.getFullPathName(), third.getFullPathName() },
                       5, upperHalf (list, 2));

    // The first file takes index 2 and the third takes index 3. The two refused files between them
    // use up no index, otherwise a gap or a wrong order would show here.
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank1", "first", "third", "bank2", "bank3" }));
    EXPECT_EQ (presetNames (2), juce::StringArray ({ "f0", "f1" }));
    ASSERT_EQ (dialogs.messages.size(), 2);
    EXPECT_EQ (dialogs.messages[0], "Invalid bank|broken.twb does not contain a valid bank for this product");
    EXPECT_EQ (dialogs.messages[1], "Invalid bank|foreign.twb does not contain a valid bank for this product");
    EXPECT_EQ (list.getMarkerIndex(), -1);
}

// Preset files have no bank of their own when they land on the bank list, so a single bank is made
// for the whole drop, not one for each file.
TEST_F (AnySizeLists, PresetFilesDroppedOnTheBankListBecomeOneNewBank)
{
    addBanks (*user, { 1, 1 });
    makePanel();
    auto& list = panel->getBankList();
    // The capitals in the extension show that reading the file, and not just the drag check,
    // ignores case.
    const auto a = presetFile ("Alpha.TWP", "alpha");
    const auto b = presetFile ("Beta.twp", "beta");

    // Two pixels above the bottom edge is below both rows, so the insertion index is 2, the end of
    // the list.
    list.filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 5, list.getHeight() - 2);

    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank1", "New bank" }));
    EXPECT_EQ (presetNames (2), juce::StringArray ({ "alpha", "beta" }));
    // The panel switches to the bank that the drop created.
    EXPECT_EQ (panel->shownBank(), 2);
    EXPECT_TRUE (dialogs.questions.isEmpty());
}

// When no file of the drop can be used, the user must not find an empty "New bank" in the list.
TEST_F (AnySizeLists, RefusedPresetFilesDroppedOnTheBankListLeaveNoBankBehind)
{
    addBanks (*user, { 1 });
    makePanel();
    auto& list = panel->getBankList();

    // Refused by the safe loader (an entity declaration), by its size and by its product.
    const auto entity = writeFile ("entity.twp", "<!DOCTYPE p [<!ENTITY e \"x\">]><preset name=\"&e;\"/>");
    auto huge = temp / "huge.twp";
    {
        // The inner block closes the stream, which flushes it, before the drop reads the file.
        juce::FileOutputStream out (huge);
        // Sixteen bytes over the limit is enough for the size check to refuse the file.
        out.writeRepeatedByte (' ', (size_t) qx::PresetManager::maxTransferTextBytes + 16);
    }
    auto other = presetData ("other", "other");
    // Everything but the product name is valid, so the product check alone can refuse this file.
    other.productName = "Other Product";
    const auto foreign = writeFile ("foreign.twp", other.toXml (false)->toString());

    list.filesDropped ({ entity.getFullPathName(), huge.getFullPathName(), foreign.getFullPathName() }, 5, 5);

    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0" }));
    // One question for each refused file: the loop went on after every refusal, because nothing
    // was scripted to abort it.
    EXPECT_EQ (dialogs.questions.size(), 3);
    EXPECT_TRUE (dialogs.questions[0].startsWith ("Invalid preset|\"" + entity.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped|Continue with next file|Abort"));

    // "Abort" ends the loop: the later valid file is not stored either.
    const auto good = presetFile ("good.twp", "good");
    // False stands for the second button, "Abort".
    dialogs.answers = { false };
    list.filesDropped ({ entity.getFullPathName(), good.getFullPathName() }, 5, 5);
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0" }));
}

// Five files meet a bank of four slots: "a" to "d" fill it in order and "e" is not stored.
TEST_F (FixedSizeLists, PresetFilesOnTheBankListFillTheFirstSlotsOfANewBank)
{
    addBanks (*user, { 1 });
    makePanel();
    juce::StringArray paths;

    for (auto name : { "a", "b", "c", "d", "e" })
        paths.add (presetFile (juce::String (name) + ".twp", name).getFullPathName());

    // A y of 1 lies in the upper half of row 0, so the new bank goes before bank0.
    panel->getBankList().filesDropped (paths, 5, 1);

    EXPECT_EQ (bankNames(), juce::StringArray ({ "New bank", "bank0" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "a", "b", "c", "d" }));
}

TEST_F (AnySizeLists, PresetFilesDroppedOnThePresetListAreInsertedWhereTheMarkerShows)
{
    // The second bank stays empty until the last step, which drops a file into it.
    addBanks (*user, { 3, 0 });
    makePanel();
    auto& list = panel->getPresetList();
    EXPECT_TRUE (list.isInterestedInFileDrag ({ "/x/a.twp", "/x/b.TWP" }));
    EXPECT_FALSE (list.isInterestedInFileDrag ({ "/x/a.twp", "/x/b.twb" }));

    const auto a = presetFile ("a.twp", "a");
    const auto bad = writeFile ("bad.twp", "not xml");
    const auto b = presetFile ("b.twp", "b");

    // Below the last row: appended, the refused file reported and skipped.
    list.fileDragMove ({ a.getFullPathName() }, 5, list.getHeight() - 2);
    // With three rows the index 3 means after the last one, so a marker index can equal the number
    // of rows.
    EXPECT_EQ (list.getMarkerIndex(), 3);
    list.filesDropped ({ a.getFullPathName(), bad.getFullPathName(), b.getFullPathName() }, 5, list.getHeight() - 2);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "b0p2", "a", "b" }));
    // On this list a refused file gives a plain message; the bank list asks whether to continue or
    // abort.
    EXPECT_EQ (dialogs.messages, juce::StringArray ({ "Invalid preset|bad.twp does not contain a valid preset for this product" }));
    EXPECT_EQ (list.getMarkerIndex(), -1);

    // On the lower half of row 0: inserted before row 1.
    list.filesDropped ({ a.getFullPathName() }, 5, lowerHalf (list, 0));
    // The same file went in twice, so two presets of one name may share a bank.
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "a", "b0p1", "b0p2", "a", "b" }));

    // An empty bank: the file becomes its first preset.
    panel->getBankList().selectRow (1);
    list.filesDropped ({ b.getFullPathName() }, 5, 5);
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "b" }));
}

TEST_F (FixedSizeLists, APresetFileReplacesTheSlotUnderThePointerAfterAsking)
{
    addBanks (*user, { 2 });
    makePanel();
    auto& list = panel->getPresetList();
    const auto a = presetFile ("a.twp", "a");
    const auto b = presetFile ("b.twp", "b");

    // A single slot is under the pointer, so in a fixed-size bank two files have no clear target.
    EXPECT_FALSE (list.isInterestedInFileDrag ({ a.getFullPathName(), b.getFullPathName() }));
    // The steps below make sense only in replace mode, so the test stops here without it.
    ASSERT_TRUE (list.isInReplaceMode());
    list.fileDragMove ({ a.getFullPathName() }, 5, upperHalf (list, 1));
    // In this mode the index names the slot that will be replaced, not a gap between rows.
    EXPECT_EQ (list.getMarkerIndex(), 1);

    // An empty slot is written without a question.
    list.filesDropped ({ a.getFullPathName() }, 5, upperHalf (list, 2));
    // Slots 0 and 1 were filled by addBanks, and "-" stands for an empty slot. Nothing moved: slot
    // 2 was written in place.
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "a", "-" }));
    EXPECT_TRUE (dialogs.questions.isEmpty());

    // An occupied one asks; "No" keeps it.
    dialogs.answers = { false, true };
    // The two scripted answers are used in order: this drop gets "No" and keeps b0p0, the next
    // gets "Yes" and writes b.
    list.filesDropped ({ b.getFullPathName() }, 5, upperHalf (list, 0));
    EXPECT_EQ (presetNames (0)[0], "b0p0");
    list.filesDropped ({ b.getFullPathName() }, 5, upperHalf (list, 0));
    EXPECT_EQ (presetNames (0)[0], "b");
    // Taking the questions also empties the record, which the isEmpty check below relies on.
    EXPECT_EQ (dialogs.takeQuestions(), juce::StringArray ({ "Overwrite preset|The preset will be overwritten. Continue?|Yes|No",
                                                             "Overwrite preset|The preset will be overwritten. Continue?|Yes|No" }));

    // A refused file is reported before anything is asked, and the slot stays.
    const auto bad = writeFile ("bad.twp", "<preset/>");
    list.filesDropped ({ bad.getFullPathName() }, 5, upperHalf (list, 0));
    EXPECT_TRUE (dialogs.questions.isEmpty());
    EXPECT_EQ (presetNames (0)[0], "b");
    EXPECT_EQ (dialogs.messages[dialogs.messages.size() - 1], "Invalid preset|bad.twp does not contain a valid preset for this product");
}

TEST_F (AnySizeLists, DraggingABankRowMovesTheBankAndTheListFollows)
{
    addBanks (*user, { 1, 1, 1, 1 });
    makePanel();
    auto& list = panel->getBankList();
    list.selectRow (0);
    ASSERT_EQ (panel->shownBank(), 0);

    // A drag from another component is not taken.
    juce::Component stranger;
    // The component a drag started from decides, not its description, which is 0 in both calls.
    EXPECT_FALSE (list.isInterestedInDragSource (Source (0, &stranger, {})));
    EXPECT_TRUE (list.isInterestedInDragSource (Source (0, &list, {})));

    // Row 0 dropped below row 2: insertion index 3, minus 1.
    const Source drag (0, &list, { 5, lowerHalf (list, 2) });
    list.itemDragMove (drag);
    EXPECT_EQ (list.getMarkerIndex(), 3);
    list.itemDropped (drag);

    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank1", "bank2", "bank0", "bank3" }));
    // The selection belongs to the bank and not to the row number: bank0 was shown at 0 and is
    // still shown at 2.
    EXPECT_EQ (panel->shownBank(), 2);
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_EQ (list.getMarkerIndex(), -1);
}

TEST_F (AnySizeLists, DraggingAPresetRowMovesThePresetAndItStaysHighlighted)
{
    addBanks (*user, { 4 });
    makePanel();
    auto& list = panel->getPresetList();
    list.selectRow (3);

    // An upward move needs no correction: the dragged row lies behind the insertion index 1, so
    // taking it out does not shift the target.
    const Source drag (3, &list, { 5, upperHalf (list, 1) });
    list.itemDropped (drag);

    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p3", "b0p1", "b0p2" }));
    EXPECT_EQ (list.getSelectedRow(), 1);
    // The preset remembered for the bank moves along with the row.
    EXPECT_EQ (panel->getRememberedPreset (0), 1);

    // To the end: below the last row.
    list.itemDropped (Source (0, &list, { 5, list.getHeight() - 2 }));
    // Below the last row the insertion index is 4. Taking out row 0 first shifts it to 3, the last
    // position.
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p3", "b0p1", "b0p2", "b0p0" }));
}

TEST_F (AnySizeLists, TheMarkerIsABarBetweenRowsInTheListsColour)
{
    addBanks (*user, { 1, 1, 1 });
    makePanel();
    // The colour is set on the panel while the list does the painting, so the list has to pick it
    // up from there.
    panel->setColour (qx::PluginPresetManagerComponent::dropMarkerColourId, juce::Colours::red);
    auto& list = panel->getBankList();
    list.fileDragMove ({ "/x/a.twb" }, 5, lowerHalf (list, 0));
    ASSERT_EQ (list.getMarkerIndex(), 1);

    const auto image = list.createComponentSnapshot (list.getLocalBounds());
    const auto y = list.getRowPosition (1, true).getY();
    // The bar lies on the border between rows 0 and 1. Four pixels further down the row itself
    // must show, which keeps the bar thin.
    EXPECT_EQ (image.getPixelAt (list.getWidth() / 2, y).getARGB(), juce::Colours::red.getARGB());
    EXPECT_NE (image.getPixelAt (list.getWidth() / 2, y + 4).getARGB(), juce::Colours::red.getARGB());

    // Leaving the list without a drop has to remove the marker too.
    list.fileDragExit ({});
    EXPECT_EQ (list.getMarkerIndex(), -1);
}

TEST_F (AnySizeLists, ADroppedFileLoopWaitsForAnAnswerThatComesLater)
{
    addBanks (*user, { 1 });
    makePanel();

    // Keeps the callback instead of answering at once, so ask returns while the question is still
    // open, as with a dialog that does not block.
    struct LaterDialogs : public ScriptedDialogs
    {
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override { pending.push_back (std::move (onAnswer)); }
        std::vector<std::function<void (bool)>> pending;
    } later;
    qx::ScopedDialogRunner scope (later);

    const auto a = presetFile ("a.twp", "a");
    const auto bad = writeFile ("bad.twp", "<preset/>");
    const auto b = presetFile ("b.twp", "b");
    panel->getBankList().filesDropped ({ a.getFullPathName(), bad.getFullPathName(), b.getFullPathName() }, 5, 200);

    // The loop stopped at the refused file. The file before it is already stored, and the one
    // after it waits.
    ASSERT_EQ (later.pending.size(), 1u);
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "a" }));

    // The callback is moved out and the list emptied before it runs, because a resumed loop may
    // ask again and append to this same vector.
    auto answer = std::move (later.pending.front());
    later.pending.clear();
    answer (true);
    // After the answer the loop still knows its bank and position, so "b" follows "a" in the same
    // new bank.
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (later.pending.empty());
}
