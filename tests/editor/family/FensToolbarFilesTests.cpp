/*
 * Checks how presets travel between the banks and ".twp" files: exporting the current state,
 * exporting all presets, and importing. `ScriptedFiles` stands in for the file choosers and either
 * answers at once or keeps the callback for later, while `alerts` answers the questions. A test
 * sets the files to return, runs a command of `presetFiles()`, and then compares the recorded
 * requests, the dialogs, the folder on disk and the bank. The remembered import and export folder
 * is shared by the three commands, so one command decides where the next chooser starts.
 */
#include "tests/common/ScopedFileSizeLimit.h"
#include "tests/editor/family/ToolbarFixture.h"

#include "framework/core/PluginResources.h"
#include "presets/browser/FileDialogRunner.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/Editor.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    /** Answers the file choosers with the files it was given, or keeps the callback (`keep`) to
        be called later. Requests are recorded as "title|patterns|start". */
    struct ScriptedFiles : public qx::FileDialogRunner
    {
        // With nothing set in `toOpen` the callback gets an empty array, which is how these tests
        // cancel the chooser.
        void chooseFilesToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns, bool multiple,
                                std::function<void (const juce::Array<juce::File>&)> onChosen) override
        {
            requests.add (title + "|" + patterns + "|" + folder.getFullPathName() + (multiple ? "|multiple" : ""));
            if (keep)
                keptOpen = onChosen;
            else
                onChosen (toOpen);
        }

        void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& patterns,
                               std::function<void (const juce::File&)> onChosen) override
        {
            // The start recorded here is the full path of the proposed file and not just a folder,
            // so tests can check the suggested name as well.
            requests.add (title + "|" + patterns + "|" + proposed.getFullPathName());
            if (keep)
                keptFile = onChosen;
            else
                onChosen (toSave);
        }

        void chooseFolder (const juce::String& title, const juce::File& folder, std::function<void (const juce::File&)> onChosen) override
        {
            // A folder chooser has no patterns, so its record has an empty middle part and reads
            // "title||folder".
            requests.add (title + "||" + folder.getFullPathName());
            if (keep)
                keptFile = onChosen;
            else
                onChosen (toFolder);
        }

        // Hands over the requests so far and forgets them, so the next call returns only newer
        // ones.
        juce::StringArray take()
        {
            auto r = requests;
            requests.clear();
            return r;
        }

        juce::Array<juce::File> toOpen;
        // A default `juce::File` is an empty path, which the commands take as a cancelled chooser.
        juce::File toSave, toFolder;
        juce::StringArray requests;
        // While this is set no callback runs by itself; the test has to call the kept one.
        bool keep = false;
        std::function<void (const juce::Array<juce::File>&)> keptOpen;
        // Shared by the save and folder choosers, so it holds whichever of the two was opened
        // last.
        std::function<void (const juce::File&)> keptFile;
    };

    class ToolbarFiles : public rxb2test::ToolbarFixture
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first, since the manager and `alerts` used below belong to it.
            // Dialogs recorded during set-up are then dropped, so that tests can compare complete
            // lists.
            ToolbarFixture::SetUp();
            ASSERT_GE (user().getNumBanks(), 1);
            alerts.take();
        }

        qx::PresetManager& user() { return presets(); }
        juce::String rememberedFolder() { return preferences().getValue (qx::PreferenceIds::importExportDirectory).toString(); }

        // Builds a preset whose content is plain text, so tests can compare it as a string. The
        // product name has to be this product's, because an import skips presets of another one.
        qx::PresetManager::PresetData preset (const juce::String& name, const juce::String& content)
        {
            qx::PresetManager::PresetData data;
            data.name = name;
            data.content.append (content.toRawUTF8(), content.getNumBytesAsUTF8());
            data.productName = user().getProductName();
            return data;
        }

        /** Appends a preset to the bank; its slot index. */
        int append (int bank, const juce::String& name, const juce::String& content)
        {
            // The slot -1 together with the leading `true` adds the preset at the end, so its
            // index is the new count minus one.
            EXPECT_TRUE (user().storePreset (true, bank, -1, preset (name, content), true));
            return user().getNumPresets (bank) - 1;
        }

        juce::String contentOf (int bank, int slot)
        {
            juce::MemoryBlock block;
            user().getPresetContent (bank, slot, block);
            return block.toString();
        }

        juce::File presetFile (const juce::String& fileName, const juce::String& name, const juce::String& content)
        {
            // The file name may contain a subfolder, as in "import/New One.twp". It is independent
            // of the preset name stored inside.
            const auto file = temp / fileName;
            EXPECT_TRUE (file.replaceWithText (preset (name, content).toXml (false)->toString()));
            return file;
        }

        /** Content of the preset a ".twp" file holds, read back through the manager. */
        juce::String contentOfFile (const juce::File& file)
        {
            juce::String error;
            auto data = user().presetDataFromXml (qx::PresetManager::loadTransferFile (file, error), {});
            return data.has_value() ? data->content.toString() : juce::String ("<none>");
        }

        juce::StringArray presetNames (int bank)
        {
            juce::StringArray names;
            // Empty slots are listed as "-", so a change in their number or place shows up as well
            // as a change of a name.
            for (int p = 0; p < user().getNumPresets (bank); ++p)
                names.add (user().isPresetEmpty (bank, p) ? "-" : user().getPresetName (bank, p));
            return names;
        }

        int secondBank()
        {
            // The set-up has made sure of at least one bank, so when there are fewer than two the
            // added bank gets index 1.
            if (user().getNumBanks() < 2)
            {
                EXPECT_TRUE (user().insertBank (-1, "Second", {}));
            }
            return 1;
        }

        rxb2test::TempFolder temp;
        // Declared before `fileScope`, which refers to it. Members are destroyed in reverse order,
        // so the scope ends while the runner still exists.
        ScriptedFiles files;
        qx::ScopedFileDialogRunner fileScope { files };
    };
}

TEST_F (ToolbarFiles, CurrentStateProposesTheNameOfThePresetAndWhetherItChanged)
{
    struct Case
    {
        const char* presetName;
        bool dirty;
        const char* proposed;
    };
    // The last case shows characters that a file name cannot hold being dropped and not replaced:
    // "Slap: 1/8" with a quoted "dry" becomes "Slap 18 dry". An empty preset name is proposed as
    // "Untitled".
    const Case cases[] = {
        { "Lead", true, "Lead (modified).twp" },
        { "Lead", false, "Lead.twp" },
        { "", false, "Untitled.twp" },
        { "", true, "Untitled (modified).twp" },
        { "Slap: 1/8 \"dry\"", false, "Slap 18 dry.twp" },
    };

    // The proposed path begins with this folder, so it has to be known before the first request is
    // compared.
    ASSERT_TRUE (preferences().setValue (qx::PreferenceIds::importExportDirectory, temp.get().getFullPathName(), false, false));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proposed);
        core.setPresetSource ({}, c.presetName, {});
        core.setDirty (c.dirty, false);

        presetFiles().exportCurrentPreset(); // cancelled: the runner gives no file
        EXPECT_EQ (files.take(), juce::StringArray ("Choose destination file|*.twp|" + (temp / c.proposed).getFullPathName()));
    }

    // Each chooser was cancelled, so not even a temporary file may have been made.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_EQ (rememberedFolder(), temp.get().getFullPathName());
}

TEST_F (ToolbarFiles, ExportedStateImportsBackWithTheSameContentBytes)
{
    core.setPresetSource ({}, "Lead", {});
    // The file name differs from the current preset name "Lead" on purpose, to show which of the
    // two ends up in the file.
    files.toSave = temp / "Round Trip.twp";
    presetFiles().exportCurrentPreset();
    EXPECT_EQ (rememberedFolder(), temp.get().getFullPathName());

    // The file is the preset element with its content as text, and nothing is left beside it.
    ASSERT_TRUE (files.toSave.existsAsFile());
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    const auto element = juce::parseXML (files.toSave);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "preset");
    // The exported preset is named after the chosen file, not after the current preset.
    EXPECT_EQ (element->getStringAttribute ("name"), "Round Trip");
    // The fallback of -1 tells a missing attribute from one that is really 0.
    EXPECT_EQ (element->getIntAttribute ("flag", -1), 0);
    EXPECT_EQ (element->getStringAttribute ("product_name"), user().getProductName());
    EXPECT_TRUE (element->hasAttribute ("content"));

    juce::MemoryBlock state;
    // The core is not changed between the export and this call, so these are the bytes the file
    // should carry.
    core.getStateData (state, 1);
    ASSERT_GT (state.getSize(), 0u);

    const auto before = user().getNumPresets (0);
    // Drops the request of the export, leaving only that of the import to compare.
    files.take();
    files.toOpen = { files.toSave };
    presetFiles().importPresets();

    EXPECT_EQ (files.take(), juce::StringArray ("Choose preset files to import|*.twp|" + temp.get().getFullPathName() + "|multiple"));
    // This has to hold before the slot at `before` is read, because that index exists only if a
    // preset was added.
    ASSERT_EQ (user().getNumPresets (0), before + 1);
    EXPECT_EQ (user().getPresetName (0, before), "Round Trip");
    juce::MemoryBlock imported;
    user().getPresetContent (0, before, imported);
    EXPECT_EQ (imported, state);
    EXPECT_EQ (commands().findPresetIndex ("round trip"), before);
    EXPECT_TRUE (alerts.take().isEmpty());
}

TEST_F (ToolbarFiles, EveryCommandRemembersItsFolderAndTheNextChooserStartsThere)
{
    const auto exportFolder = temp / "export", allFolder = temp / "all", importFolder = temp / "import";
    for (const auto& f : { exportFolder, allFolder, importFolder })
        ASSERT_TRUE (f.createDirectory());

    files.toSave = exportFolder.getChildFile ("One.twp");
    presetFiles().exportCurrentPreset();
    files.toFolder = allFolder;
    // A dirty state could bring up the question about pending changes before the folder is chosen,
    // so the flag is cleared.
    core.setDirty (false, false);
    presetFiles().exportAllPresets();
    files.toOpen = { presetFile ("import/New One.twp", "New One", "n") };
    presetFiles().importPresets();
    // An empty choice cancels the last import. It is run only to see where its chooser starts.
    files.toOpen = {};
    presetFiles().importPresets();

    const auto requests = files.take();
    // Each request shows the folder of the command before it: the second starts in "export", the
    // third in "all" and the fourth in "import". The first has no earlier command to follow, so
    // its start is not checked.
    ASSERT_EQ (requests.size(), 4);
    EXPECT_TRUE (requests[1].endsWith ("|" + exportFolder.getFullPathName())) << requests[1];
    EXPECT_TRUE (requests[2].endsWith ("|" + allFolder.getFullPathName() + "|multiple")) << requests[2];
    EXPECT_TRUE (requests[3].endsWith ("|" + importFolder.getFullPathName() + "|multiple")) << requests[3];
    // The cancelled import at the end has not changed the remembered folder.
    EXPECT_EQ (rememberedFolder(), importFolder.getFullPathName());
}

TEST_F (ToolbarFiles, TheCommandsFolderIsThePreferenceOnlyWhenItIsAnExistingFolder)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto aFile = temp / "file.txt";
    ASSERT_TRUE (aFile.replaceWithText ("x"));

    struct Case
    {
        const char* name;
        juce::var value;
        juce::File expected;
    };
    // Only the first value names an existing folder by its full path. A relative path would depend
    // on the working directory, so it falls back to the documents folder like the others.
    const Case cases[] = {
        { "existing folder", temp.get().getFullPathName(), temp.get() },
        { "missing folder", (temp / "gone").getFullPathName(), documents },
        { "a file", aFile.getFullPathName(), documents },
        { "relative path", "some/folder", documents },
        { "empty", "", documents },
        { "not text", 42, documents },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        preferences().setValue (qx::PreferenceIds::importExportDirectory, c.value, false, false);
        EXPECT_EQ (presetFiles().getImportExportFolder(), c.expected);
    }
}

TEST_F (ToolbarFiles, AllPresetsAsksBeforeOverwritingAndOnlyThatPresetIsSkipped)
{
    const auto bank = secondBank();
    // Both banks hold this name and so lead to the same file. Bank 0 is exported first, so the
    // question comes when bank 1 gets there.
    append (0, "Twin Echo", "from bank 0");
    append (bank, "Twin Echo", "from bank 1");
    append (bank, "Only Here", "single");
    core.setDirty (false, false);

    struct Case
    {
        int answer; // 0 = "Yes"
        const char* expected;
    };
    for (const auto& c : { Case { 1, "from bank 0" }, Case { 0, "from bank 1" } })
    {
        SCOPED_TRACE (c.expected);
        // Each case has its own new folder, so a question about "Twin Echo" can come only from the
        // clash within this export and not from files of the round before.
        rxb2test::TempFolder out;
        files.toFolder = out.get();
        int twinQuestions = 0;
        // This is a default and not a queued answer, because other presets in the banks may share
        // a name too and the number of questions is not fixed.
        alerts.defaultButton = c.answer; // every question takes the case's answer
        presetFiles().exportAllPresets();
        for (const auto& asked : alerts.take())
            if (asked.contains ("Twin Echo"))
            {
                ++twinQuestions;
                EXPECT_EQ (asked, "Export preset|File \"Twin Echo.twp\" exists.\nOverwrite?|Yes/No");
            }

        // The first of the twins finds no file and asks nothing; only the second one does.
        EXPECT_EQ (twinQuestions, 1);
        // With "No" the file from bank 0 stays, and with "Yes" the one from bank 1 replaces it.
        // "Only Here" must be written in both cases, so a refusal does not end the export.
        EXPECT_EQ (contentOfFile (out / "Twin Echo.twp"), c.expected);
        EXPECT_EQ (contentOfFile (out / "Only Here.twp"), "single");
        EXPECT_EQ (rememberedFolder(), out.get().getFullPathName());

        // One file per preset name, nothing else (no temporary files left behind).
        juce::StringArray expectedFiles;
        // Presets that share a name count once here, just as they share one file.
        for (int b = 0; b < user().getNumBanks(); ++b)
            for (int p = 0; p < user().getNumPresets (b); ++p)
                if (! user().isPresetEmpty (b, p))
                    expectedFiles.addIfNotAlreadyThere (juce::File::createLegalFileName (user().getPresetName (b, p) + ".twp"));
        EXPECT_EQ (out.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), expectedFiles.size());
    }
}

TEST_F (ToolbarFiles, AllPresetsAsksToSavePendingChangesOfAStoredPresetFirst)
{
    struct Case
    {
        const char* name;
        const char* presetName;
        const char* presetId;
        bool dirty;
        int answer; // 0 = "Yes, save then export"
        // These say whether the pending changes are asked about, whether a name prompt follows,
        // and whether the folder chooser opens in the end.
        bool asks, asksForName, chooses;
    };
    // The id decides whether the question comes. "Lead" is in no slot in either of its cases, yet
    // with the id "17" it asks and with an empty id it goes straight to the folder.
    const Case cases[] = {
        { "dirty stored preset, save", "Stored", "17", true, 0, true, false, true },
        { "dirty preset whose name is gone, save as", "Lead", "17", true, 0, true, true, true },
        { "dirty stored preset, cancel", "Stored", "17", true, 1, true, false, false },
        { "clean stored preset", "Stored", "17", false, 1, false, false, true },
        { "dirty state of no stored preset", "Lead", "", true, 1, false, false, true },
    };
    append (0, "Stored", "content");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        core.setPresetSource ({}, c.presetName, c.presetId);
        core.setDirty (c.dirty, false);
        // Only the first question gets a queued answer. The name prompt of the second case takes
        // the default button, with the text set below.
        alerts.buttons = { c.answer };
        if (c.asksForName)
            alerts.texts = { "Lead Saved" };

        presetFiles().exportAllPresets(); // the folder chooser is cancelled

        juce::StringArray expected;
        if (c.asks)
            expected.add ("Export all presets|Pending changes must be saved. Proceed?|Yes, save then export/Cancel");
        if (c.asksForName)
            expected.add ("New preset|Enter the name for the new preset|OK/Cancel");
        EXPECT_EQ (alerts.take(), expected);
        // Choosing to save has to leave a clean state. The cancelled and unasked cases save
        // nothing, so their flag is not checked here.
        if (c.asks && c.answer == 0)
        {
            EXPECT_FALSE (core.isDirty());
        }
        // The folder is asked for only once the save is over.
        const auto requests = files.take();
        EXPECT_EQ (requests.size(), c.chooses ? 1 : 0);
        if (c.chooses)
        {
            EXPECT_TRUE (requests[0].startsWith ("Choose destination directory||")) << requests[0];
        }
        // The last two cases ask nothing and leave their answer unused, so the queue is emptied to
        // keep one round from answering the next.
        alerts.buttons = {};
    }
    EXPECT_GE (commands().findPresetIndex ("Lead Saved"), 0);
}

TEST_F (ToolbarFiles, ImportAsksBeforeReplacingANameBankZeroHasInOtherCapitals)
{
    struct Case
    {
        const char* name;
        int answer; // 0 = "Yes"
        const char* leadName;
        const char* leadContent;
    };
    const Case cases[] = {
        { "no keeps the old preset", 1, "Lead", "old lead" },
        { "yes replaces it in its slot", 0, "LEAD", "new lead" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Stored anew in each round, because the end of the loop clears both slots.
        const auto lead = append (0, "Lead", "old lead");
        const auto count = user().getNumPresets (0);

        alerts.buttons = { c.answer };
        // The first file clashes with "Lead" only when case is ignored. The second clashes with
        // nothing and shows that the import goes on after either answer.
        files.toOpen = { presetFile ("a.twp", "LEAD", "new lead"), presetFile ("b.twp", "Fresh Echo", "fresh") };
        presetFiles().importPresets();

        EXPECT_EQ (alerts.take(), juce::StringArray ("Import preset|Replace existing preset \"LEAD\"|Yes/No"));
        // Replacing takes over the spelling of the file as well, so after "Yes" the same slot is
        // called "LEAD".
        EXPECT_EQ (user().getPresetName (0, lead), c.leadName);
        EXPECT_EQ (contentOf (0, lead), c.leadContent);
        // The next file was imported either way, at the end of the bank.
        ASSERT_EQ (user().getNumPresets (0), count + 1);
        EXPECT_EQ (user().getPresetName (0, count), "Fresh Echo");
        EXPECT_EQ (contentOf (0, count), "fresh");

        // Without this the second round would find "Fresh Echo" already there and ask about it
        // too. The higher slot is cleared first, so `lead` is still the right index whatever
        // clearing does to the slots behind it.
        ASSERT_TRUE (user().clearPresetWithNotification (0, count));
        ASSERT_TRUE (user().clearPresetWithNotification (0, lead));
        alerts.buttons = {};
    }
}

TEST_F (ToolbarFiles, ALaterFileFindsThePresetImportedJustBefore)
{
    const auto count = user().getNumPresets (0);
    alerts.buttons = { 0 };
    // The two names differ only in case, and neither is expected in the bank before. The second
    // file can therefore clash only with the preset the first one has just added.
    files.toOpen = { presetFile ("one.twp", "Dub Siren", "first"), presetFile ("two.twp", "dub siren", "second") };
    presetFiles().importPresets();

    EXPECT_EQ (alerts.take(), juce::StringArray ("Import preset|Replace existing preset \"dub siren\"|Yes/No"));
    // Two files have added one slot: the first was appended and the second replaced it.
    ASSERT_EQ (user().getNumPresets (0), count + 1);
    EXPECT_EQ (user().getPresetName (0, count), "dub siren");
    EXPECT_EQ (contentOf (0, count), "second");
}

TEST_F (ToolbarFiles, FilesThatAreNotPresetsOfThisProductChangeNothingAndShowNothing)
{
    auto write = [this] (const juce::String& name, const juce::String& text)
    {
        const auto file = temp / name;
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };
    // This one is complete and well formed, so nothing but its product name keeps it out.
    auto otherProduct = preset ("Foreign", "x");
    otherProduct.productName = "Another Product";
    juce::MemoryBlock binary;
    // Appends one byte of the counter per round, so the file has 256 bytes and includes zeros and
    // bytes that are not valid text.
    for (int i = 0; i < 256; ++i)
        binary.append (&i, 1);
    const auto binaryFile = temp / "binary.twp";
    ASSERT_TRUE (binaryFile.replaceWithData (binary.getData(), binary.getSize()));

    // The files fail at different points: no XML at all, XML cut off before its end, a document
    // type with an external entity, another root element, another product, and a path that was
    // never written. The entity and bank files carry the right product name, so that check alone
    // would not turn them away.
    const juce::Array<juce::File> chosen = {
        write ("text.twp", "just some words"),
        binaryFile,
        write ("empty.twp", ""),
        write ("cut.twp", preset ("Cut", "x").toXml (false)->toString().dropLastCharacters (20)),
        write ("entity.twp", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY e SYSTEM \"/etc/passwd\">]>"
                             "<preset name=\"&e;\" flag=\"0\" product_name=\""
                                 + user().getProductName() + "\"/>"),
        write ("bank.twp", "<bank manager_format_version=\"1\" name=\"B\" product_name=\"" + user().getProductName() + "\"/>"),
        write ("foreign.twp", otherProduct.toXml (false)->toString()),
        temp / "missing.twp",
    };
    const auto before = presetNames (0);

    files.toOpen = chosen;
    presetFiles().importPresets();

    // Comparing the whole list also catches a preset that was replaced or an empty slot that was
    // added, which a count of names could miss.
    EXPECT_EQ (presetNames (0), before);
    EXPECT_TRUE (alerts.take().isEmpty());
}

TEST_F (ToolbarFiles, AnExportThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    // The target's parent is a plain file, so nothing can be created below it, whichever user runs
    // the test.
    const auto notAFolder = temp / "plain file";
    ASSERT_TRUE (notAFolder.replaceWithText ("keep"));
    files.toSave = notAFolder.getChildFile ("Lead.twp");

    presetFiles().exportCurrentPreset();

    const auto asked = alerts.take();
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].startsWith ("Export error|")) << asked[0];
    EXPECT_TRUE (asked[0].contains (files.toSave.getFullPathName())) << asked[0];
    EXPECT_TRUE (asked[0].endsWith ("|OK")) << asked[0];
    EXPECT_EQ (notAFolder.loadFileAsString(), "keep");
    // The one entry is the plain file itself, so no temporary file was left next to it.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (ToolbarFiles, AFailedExportKeepsTheFileItWouldHaveReplaced)
{
    // Two ways a write fails: a read-only folder (root writes there all the same, so that case
    // runs for other users only) and a full disk, which a file-size limit makes for root too.
    for (const auto readOnly : { true, false })
    {
        SCOPED_TRACE (readOnly ? "a read-only folder" : "a full disk");
        if (readOnly && geteuid() == 0)
            continue;

        // The two cases use separate folders, so the files of one cannot affect the count in the
        // other.
        const auto folder = temp / (readOnly ? "read only" : "full");
        ASSERT_TRUE (folder.createDirectory());
        const auto existing = folder.getChildFile ("Lead.twp");
        // These are 14 bytes, which fits the limit of 16 used below. The exported preset is longer
        // and runs into it.
        ASSERT_TRUE (existing.replaceWithText ("the old export"));
        files.toSave = existing;

        if (readOnly)
        {
            ASSERT_TRUE (folder.setReadOnly (true, false));
            presetFiles().exportCurrentPreset();
            // Write access is given back before the checks, so that the folder can be removed
            // afterwards.
            folder.setReadOnly (false, false);
        }
        else
        {
            const rxb2test::ScopedFileSizeLimit full (16);
            presetFiles().exportCurrentPreset();
        }

        const auto asked = alerts.take();
        ASSERT_EQ (asked.size(), 1);
        EXPECT_TRUE (asked[0].startsWith ("Export error|")) << asked[0];
        EXPECT_EQ (existing.loadFileAsString(), "the old export");
        // Only the old export may be there; a half-written temporary file would make it two.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (ToolbarFiles, AllPresetsReportsTheFilesItCouldNotWriteOnceAndWritesTheOthers)
{
    append (0, "Blocked", "b");
    append (0, "Written", "w");
    core.setDirty (false, false);

    rxb2test::TempFolder out;
    // A folder with the name of the preset's file stands in its place, so this one export fails
    // while the rest of the directory can be written.
    const auto inTheWay = out / "Blocked.twp";
    ASSERT_TRUE (inTheWay.createDirectory());
    // The folder is given content so that the checks below would notice if it had been removed to
    // make room.
    ASSERT_TRUE (inTheWay.getChildFile ("inside").replaceWithText ("kept"));
    files.toFolder = out.get();
    alerts.defaultButton = 0; // overwrite whatever exists

    presetFiles().exportAllPresets();

    juce::StringArray errors;
    // The answers to overwrite questions are recorded too, so the list is narrowed down to the
    // errors.
    for (const auto& asked : alerts.take())
        if (asked.startsWith ("Export error|"))
            errors.add (asked);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains (inTheWay.getFullPathName())) << errors[0];
    EXPECT_TRUE (inTheWay.isDirectory());
    EXPECT_EQ (inTheWay.getChildFile ("inside").loadFileAsString(), "kept");
    // "Written" was stored after "Blocked", so its file shows that the export went on past the
    // failure.
    EXPECT_EQ (contentOfFile (out / "Written.twp"), "w");
}

TEST_F (ToolbarFiles, AChooserAnsweredAfterTheEditorClosedDoesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (FensPresetFiles&)> start;
        // Tells which kept callback the command uses: the one for a list of files when true, the
        // one for a single file or folder when false.
        bool opens;
    };
    const Case cases[] = {
        { "current state", [] (FensPresetFiles& t)
          { t.exportCurrentPreset(); },
          false },
        { "all presets", [] (FensPresetFiles& t)
          { t.exportAllPresets(); },
          false },
        { "import", [] (FensPresetFiles& t)
          { t.importPresets(); },
          true },
    };
    const auto importFile = presetFile ("late.twp", "Too Late", "late");
    files.keep = true;
    // With a clean state the export of all presets opens its chooser at once, without a question
    // before it.
    core.setDirty (false, false);
    const auto folderBefore = rememberedFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each round needs a new editor, because the one before was destroyed within the loop.
        panel = std::make_unique<Editor> (core);
        // Both callbacks are cleared, so a non-null one further down must come from the chooser of
        // this round.
        files.keptOpen = {};
        files.keptFile = {};
        c.start (presetFiles());
        // The editor is destroyed while its chooser is still open. The kept callback outlives the
        // object that started it and must do nothing when it is called.
        panel.reset();

        const auto count = user().getNumPresets (0);
        if (c.opens)
        {
            ASSERT_TRUE (files.keptOpen != nullptr);
            files.keptOpen ({ importFile });
        }
        else
        {
            ASSERT_TRUE (files.keptFile != nullptr);
            // The answer is a usable one in each case, a folder for all presets and a new file for
            // the current state, so a callback that still worked would leave something on disk.
            files.keptFile (juce::String (c.name) == "all presets" ? temp.get() : temp / "late export.twp");
        }

        EXPECT_EQ (user().getNumPresets (0), count);
        EXPECT_FALSE ((temp / "late export.twp").exists());
        EXPECT_FALSE ((temp / "Too Late.twp").exists());
        // The folder is normally remembered once a choice is made, so an unchanged value shows
        // that the late answer was dropped before that step too.
        EXPECT_EQ (rememberedFolder(), folderBefore);
    }
    EXPECT_TRUE (alerts.take().isEmpty());
}
