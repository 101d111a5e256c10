/*
 * Carries presets between the user database or the core and files outside, as XML. The current
 * state is exported straight from the core, while the export of all presets reads the database,
 * which is why it may ask for a save first. Both list commands are loops that can pause: next()
 * handles items until one needs a question, returns, and is called again by the answer. The name
 * index of the preset commands tells an import which names are taken, and the folder used last is
 * kept in the preferences for the next chooser.
 */
#include "product/editor/family/FensPresetFiles.h"

#include "framework/core/PluginResources.h"
#include "framework/util/FileUtilities.h"
#include "presets/browser/FileDialogRunner.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

#include <memory>
#include <optional>
#include <vector>

// Preset files: export of the current state or of every user preset as ".twp" files, and import
// of such files into bank 0. The choosers and the questions answer asynchronously, so the
// commands that walk a list keep their place in a shared object and take the next step from
// each answer; nothing runs once the file commands have gone.

namespace
{
    using Self = juce::WeakReference<FensPresetFiles>;

    // The pattern filters the choosers and the extension below is appended to exported names; the
    // two have to agree, or exported files would not show up for import.
    const char* const presetFilePattern = "*.twp";
    const char* const presetFileExtension = ".twp";

    /** Writes a preset file, never over a folder and never into a missing one (the chooser may
        hand either). Empty on success, else the reason. */
    juce::String writeXmlFile (const juce::XmlElement& element, const juce::File& target)
    {
        if (! target.getParentDirectory().isDirectory())
            return "The folder " + inQuotes (target.getParentDirectory().getFullPathName()) + " does not exist";

        if (target.isDirectory())
            return "A folder of that name is in the way";

        return qx::writeXmlReplacingFile (element, target);
    }

    juce::String describeWriteError (const juce::File& file, const juce::String& reason)
    {
        return "The preset could not be written to " + inQuotes (file.getFullPathName()) + ".\n" + reason;
    }

    //==============================================================================
    /** "All presets": the presets as they were when the folder was chosen, written one by one;
        a file that exists already waits for the answer to its question. Write errors are
        collected and reported once at the end. */
    struct AllPresetsExport : public std::enable_shared_from_this<AllPresetsExport>
    {
        struct Item
        {
            juce::String fileName;
            std::unique_ptr<juce::XmlElement> element;
        };

        // Weak, because an open question can keep the walk alive longer than the file commands. It
        // is tested before the dialogs are used.
        Self owner;
        juce::File folder;
        // Filled completely before the first next() and not resized afterwards: an open question
        // holds a pointer to one element, which a reallocation would leave dangling.
        std::vector<Item> items;
        size_t nextItem = 0;
        juce::StringArray failures;
        juce::String firstReason;

        void next()
        {
            while (owner != nullptr && nextItem < items.size())
            {
                // The position moves on before the item is handled, so the call made from an
                // answer continues with the following item and does not ask about the same one
                // again.
                auto& item = items[nextItem++];
                const auto file = folder.getChildFile (item.fileName);

                // exists() is also true for a folder of that name. The question is then asked as
                // usual, and after a "Yes" writeXmlFile refuses and the item is counted as a
                // failure.
                if (! file.exists())
                {
                    write (item, file);
                    continue;
                }

                // The caller's pointer to the walk ends when the caller returns; from then on the
                // copy in this callback keeps it alive. shared_from_this() needs the walk to have
                // been created as a shared object.
                auto self = shared_from_this();
                auto* itemToWrite = &item;
                owner->getDialogs().confirm ("Export preset", "File " + inQuotes (file.getFileName()) + " exists.\nOverwrite?", "Yes", "No",
                                  [self, itemToWrite, file] (bool overwrite)
                                  {
                                      // A "No" skips the file and does not count as a failure; the
                                      // walk goes on either way.
                                      if (overwrite)
                                          self->write (*itemToWrite, file);
                                      self->next();
                                  });
                // Leaves the loop without reporting. Only the call that runs out of items gets to
                // the report below.
                return;
            }

            if (owner != nullptr)
                reportFailures();
        }

        void reportFailures()
        {
            if (failures.isEmpty())
                return;

            // Keeps the box to a readable length: with 13 failures it names the first 10 and adds
            // "and 3 more".
            constexpr int listed = 10;
            auto message = juce::String (failures.size() == 1 ? "A preset file" : juce::String (failures.size()) + " preset files")
                           + " could not be written:\n";

            for (int i = 0; i < juce::jmin (listed, failures.size()); ++i)
                message << failures[i] << "\n";

            if (failures.size() > listed)
                message << "and " << (failures.size() - listed) << " more\n";

            failures.clear();
            owner->getDialogs().showMessageBox ("Export error", message + firstReason, "OK");
        }

        void write (const Item& item, const juce::File& file)
        {
            // The element is not null here, because writeAllPresetsToFolder adds an item only when
            // its XML could be made.
            const auto reason = writeXmlFile (*item.element, file);

            if (reason.isEmpty())
                return;

            // The message names the files but gives one cause, that of the first failure.
            if (failures.isEmpty())
                firstReason = reason;

            failures.add (file.getFullPathName());
        }
    };

    //==============================================================================
    /** "Import preset(s)": the chosen files in order; a name that bank 0 has already waits for
        the answer to its question. */
    struct PresetImport : public std::enable_shared_from_this<PresetImport>
    {
        Self owner;
        // Not owned. Set after a null test in importPresetFiles and used only while the owner
        // still exists.
        qx::PresetManager* manager = nullptr;
        juce::Array<juce::File> files;
        int nextFile = 0;

        void next()
        {
            while (owner != nullptr && nextFile < files.size())
            {
                // Advances before reading, so a file that yields no preset is passed over and the
                // walk goes on with the next one.
                auto data = read (files[nextFile++]);

                if (! data.has_value())
                    continue;

                // Looked up for each file in its turn, not once in advance, so it sees the index
                // as it is at that moment. Case is ignored: a file named "bass" asks before
                // replacing "Bass".
                if (owner->getCommands().findPresetIndex (data->name) < 0)
                {
                    // An insertion with -1 as its position adds a new preset, while replace()
                    // passes false with the slot to write over.
                    manager->storePreset (true, 0, -1, *data, true);
                    continue;
                }

                auto self = shared_from_this();
                // The data must outlive this pass of the loop. Holding them in a shared object
                // lets copies of the callback refer to the same preset instead of each carrying
                // its content.
                auto imported = std::make_shared<qx::PresetManager::PresetData> (std::move (*data));
                owner->getDialogs().confirm ("Import preset", "Replace existing preset " + inQuotes (imported->name), "Yes", "No",
                                  [self, imported] (bool replace)
                                  {
                                      if (replace)
                                          self->replace (*imported);
                                      self->next();
                                  });
                return;
            }
        }

        /** The preset a file holds; nothing for a file that cannot be read, is not XML (read
            through the safe loader, with its size limit) or is not a preset of this product. */
        std::optional<qx::PresetManager::PresetData> read (const juce::File& file) const
        {
            juce::String error;
            auto element = qx::PresetManager::loadTransferFile (file, error);

            if (element == nullptr)
                return std::nullopt;

            return manager->presetDataFromXml (std::move (element), file.getFileNameWithoutExtension());
        }

        void replace (const qx::PresetManager::PresetData& data)
        {
            if (owner == nullptr)
                return;

            // Looked up again: the bank may have changed while the question was open.
            const auto index = owner->getCommands().findPresetIndex (data.name);

            // If the preset of that name has gone in the meantime, the imported one is added as
            // new, so the "Yes" is still honoured.
            if (index >= 0)
                manager->storePreset (false, 0, index, data, true);
            else
                manager->storePreset (true, 0, -1, data, true);
        }
    };
}

//==============================================================================
FensPresetFiles::FensPresetFiles (FensPresetCommands& c, FensDialogHost& d)
    : commands (c), dialogs (d)
{
}

void FensPresetFiles::exportCurrentPreset()
{
    auto& core = getCore();
    const auto* setup = core.currentSetup();
    auto name = setup != nullptr ? setup->getSourcePresetName() : juce::String();

    if (name.isEmpty())
        name = "Untitled";

    // Marks a file whose content differs from the stored preset: a changed "Bass" is offered as
    // "Bass (modified).twp".
    if (core.isDirty())
        name << " (modified)";

    // Preset names may contain characters that file names may not, so the name is cleaned before
    // the extension is added.
    const auto proposed = getImportExportFolder().getChildFile (juce::File::createLegalFileName (name) + presetFileExtension);
    Self self (this);

    qx::FileDialogRunner::get().chooseFileToSave ("Choose destination file", proposed, presetFilePattern, [self] (const juce::File& chosen)
                                                  {
        if (self != nullptr)
            self->writeExportedPreset (chosen); });
}

void FensPresetFiles::writeExportedPreset (const juce::File& chosen)
{
    // An empty file from the chooser means that nothing was chosen.
    if (chosen == juce::File())
        return;

    // Remembered before writing, so the next chooser starts there even if this write fails.
    rememberImportExportFolder (chosen.getParentDirectory());

    qx::PresetManager::PresetData data;
    // The preset takes its name from the file as chosen, not from the source preset: saving "Bass"
    // as "Lead.twp" stores the name "Lead" inside.
    data.name = chosen.getFileNameWithoutExtension();
    data.flag = 0;
    // Read from the core and not from the database, so unsaved changes are part of the file.
    getCore().getStateData (data.content, 1);
    data.productName = commands.getUserPresets() != nullptr ? commands.getUserPresets()->getProductName() : juce::String();

    const auto reason = writeXmlFile (*data.toXml (false), chosen);

    if (reason.isNotEmpty())
        dialogs.showMessageBox ("Export error", describeWriteError (chosen, reason), "OK");
}

void FensPresetFiles::exportAllPresets()
{
    Self self (this);
    // Used both as a direct call and as the callback of savePreset, which may run it after the
    // objects have gone; that is why it tests its own weak reference.
    auto chooseFolder = [self]
    {
        if (self == nullptr)
            return;

        qx::FileDialogRunner::get().chooseFolder ("Choose destination directory", self->getImportExportFolder(), [self] (const juce::File& folder)
                                                  {
            if (self != nullptr)
                self->writeAllPresetsToFolder (folder); });
    };

    auto& core = getCore();
    const auto* setup = core.currentSetup();
    const auto presetId = setup != nullptr ? setup->getSourcePresetId() : juce::String();

    // Only a changed state that belongs to a stored preset needs the save, since the database then
    // holds an older version of it. A state without an id is not among the presets to be exported.
    if (presetId.isEmpty() || ! core.isDirty())
    {
        chooseFolder();
        return;
    }

    dialogs.confirm ("Export all presets", "Pending changes must be saved. Proceed?", "Yes, save then export", "Cancel",
             [self, chooseFolder] (bool proceed)
             {
                 // Cancel ends the export. After a "Yes", savePreset calls back whether or not it
                 // stored anything, so the folder is asked for in both cases.
                 if (! proceed || self == nullptr)
                     return;

                 // The folder is asked for once the save is over (it may ask for a name first).
                 self->commands.savePreset (chooseFolder);
             });
}

void FensPresetFiles::writeAllPresetsToFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    rememberImportExportFolder (folder);

    auto* manager = commands.getUserPresets();

    if (manager == nullptr)
        return;

    auto walk = std::make_shared<AllPresetsExport>();
    walk->owner = this;
    walk->folder = folder;

    // Goes through all banks, whereas an import puts its presets into bank 0 only.
    for (int bank = 0; bank < manager->getNumBanks(); ++bank)
    {
        for (int slot = 0; slot < manager->getNumPresets (bank); ++slot)
        {
            if (manager->isPresetEmpty (bank, slot))
                continue;

            // The XML is made now, so later changes in the database do not reach the files.
            // Different presets can end up with one file name: "A/B" and "AB" both become
            // "AB.twp", and the second then meets the first one's file and asks.
            if (auto element = manager->createPresetXml (bank, slot, false))
                walk->items.push_back ({ juce::File::createLegalFileName (manager->copyPresetName (bank, slot) + presetFileExtension),
                                         std::move (element) });
        }
    }

    walk->next();
}

void FensPresetFiles::importPresets()
{
    Self self (this);

    qx::FileDialogRunner::get().chooseFilesToOpen ("Choose preset files to import", getImportExportFolder(), presetFilePattern, true,
                                                   [self] (const juce::Array<juce::File>& files)
                                                   {
                                                       if (self != nullptr)
                                                           self->importPresetFiles (files);
                                                   });
}

void FensPresetFiles::importPresetFiles (const juce::Array<juce::File>& files)
{
    // A first entry that is empty is treated like an empty list.
    if (files.isEmpty() || files.getFirst() == juce::File())
        return;

    // The first file stands for the whole selection.
    rememberImportExportFolder (files.getFirst().getParentDirectory());

    if (commands.getUserPresets() == nullptr)
        return;

    auto walk = std::make_shared<PresetImport>();
    walk->owner = this;
    walk->manager = commands.getUserPresets();
    walk->files = files;
    walk->next();
}

juce::File FensPresetFiles::getImportExportFolder() const
{
    if (auto* preferences = qx::PluginResources::findPreferences())
    {
        // The preferences file is outside input: only an absolute path to an existing folder counts.
        const auto path = preferences->getValue (qx::PreferenceIds::importExportDirectory).toString();

        // Tested before a File is built, because a relative path would be resolved against the
        // working directory. An unset preference is not an absolute path either and falls through
        // to the documents folder.
        if (juce::File::isAbsolutePath (path))
            if (const juce::File folder (path); folder.isDirectory())
                return folder;
    }

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void FensPresetFiles::rememberImportExportFolder (const juce::File& folder)
{
    // Without preferences nothing is remembered, and the choosers keep starting in the documents
    // folder.
    if (auto* preferences = qx::PluginResources::findPreferences())
        preferences->setValue (qx::PreferenceIds::importExportDirectory, folder.getFullPathName(), true, true);
}
