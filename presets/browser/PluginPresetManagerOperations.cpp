// The bank and preset operations of the preset manager panel, and its menus.

#include "presets/browser/FileDialogRunner.h"
#include "presets/browser/PluginPresetManagerComponent.h"

#include "framework/core/PluginCore.h"
#include "framework/ui/DialogRunner.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

namespace qx
{

    namespace
    {
        using Self = juce::Component::SafePointer<PluginPresetManagerComponent>;

        // A name without an extension gets the given one, and a name that has one keeps it, even a
        // different one: "lead" becomes "lead.twp" while "lead.xml" stays "lead.xml".
        juce::File withDefaultExtension (const juce::File& file, const char* extension)
        {
            return file.getFileExtension().isEmpty() ? file.withFileExtension (extension) : file;
        }

        /** Whether the element is a preset the manager would take (the element is not consumed). */
        bool isValidPreset (const PresetManager& manager, const juce::XmlElement* element, const juce::String& description)
        {
            // The manager takes ownership of the element it is given, so it gets a deep copy and
            // the caller can still store the original afterwards. The null test comes first
            // because the copy dereferences the pointer.
            return element != nullptr && manager.presetDataFromXml (std::make_unique<juce::XmlElement> (*element), description).has_value();
        }
    }

    //==============================================================================
    // Bank operations.
    void PluginPresetManagerComponent::createNewBank (int position)
    {
        // The safe pointer turns null when the panel is deleted, so an answer that arrives after
        // that does nothing.
        Self self (this);
        askName ("New bank", NameMode::create, NameKind::bank, [self, position] (const juce::String& name)
                 {
            // The position is handed on unchanged: the row menu passes the index of its bank, the
            // background menu passes -1.
            if (self != nullptr)
                self->user->insertBank (position, name, {}); });
    }

    // The current name is offered for editing. The bank is remembered by its index, so the rename
    // applies to the bank at that index when the answer arrives.
    void PluginPresetManagerComponent::renameBank (int bank)
    {
        Self self (this);
        askName (user->copyBankName (bank), NameMode::rename, NameKind::bank, [self, bank] (const juce::String& name)
                 {
            if (self != nullptr)
                self->user->renameBank (bank, name); });
    }

    // Asks before it deletes. Cutting a bank does not come through here: it deletes without a
    // question, because the content is then on the clipboard.
    void PluginPresetManagerComponent::deleteBank (int bank)
    {
        Self self (this);
        confirm ("Delete bank", "Do you really want to delete this bank? This operation cannot be undone", [self, bank]
                 { self->user->deleteBank (bank); });
    }

    // The delete runs only for a cut whose text was read back from the clipboard; a plain copy
    // gets false from placeOnClipboard. The exported element is a temporary that lives until that
    // call has returned.
    void PluginPresetManagerComponent::copyBankToClipboard (bool cut, int bank)
    {
        if (placeOnClipboard (user->exportBankXml (bank, false).get(), cut, "bank"))
            user->deleteBank (bank);
    }

    // The result says whether the caller must now remove the original, not whether the copy
    // worked. It is false for a null element, for every plain copy and for a cut that could not be
    // confirmed.
    bool PluginPresetManagerComponent::placeOnClipboard (const juce::XmlElement* element, bool cut, const juce::String& what)
    {
        if (element == nullptr)
            return false;

        // Kept in a variable because a cut compares it with what the clipboard gives back.
        const auto text = element->toString();
        writeClipboardText (text);

        if (! cut)
            return false;

        // The original goes only once its copy is safely on the clipboard.
        if (readClipboardText() != text)
        {
            // The caller's word completes both texts: "bank" gives the title "Cut bank" and a
            // message that starts with "The bank could not be placed".
            showMessage ("Cut " + what, "The " + what + " could not be placed on the clipboard and was not removed");
            return false;
        }

        return true;
    }

    void PluginPresetManagerComponent::pasteBankFromClipboard (int position)
    {
        juce::String error;
        auto element = PresetManager::parseTransferText (readClipboardText(), error);

        // Text that does not parse and a bank that the manager refuses lead to the same message.
        // The null test runs first, so the element is moved only when there is one.
        if (element == nullptr || ! user->importBankXml (position, std::move (element), {}, true))
            showMessage ("Invalid bank", "The clipboard content is not a valid bank for this product");
    }

    // The bank goes to the given position; -1 comes from the background menu, where no row was
    // clicked.
    void PluginPresetManagerComponent::importBankFromFile (int position)
    {
        auto patterns = juce::String ("*.twb");
        Self self (this);

        FileDialogRunner::get().chooseFilesToOpen ("Choose file", getDialogDirectory(), patterns, false, [self, position] (const juce::Array<juce::File>& files)
                                                   {
            // An empty list or an empty file means that nothing was chosen, which ends the
            // operation without a message.
            if (self == nullptr || files.isEmpty() || files[0] == juce::File())
                return;

            const auto file = withDefaultExtension (files[0], "twb");
            // Remembered before the file is read, so the next dialog starts in this folder even if
            // the file turns out to be invalid.
            self->rememberDialogDirectory (file.getParentDirectory());
            juce::String error;
            auto element = PresetManager::loadTransferFile (file, error);

            if (element == nullptr || ! self->user->importBankXml (position, std::move (element), {}, true))
                self->showMessage ("Invalid bank", "The file does not contain a valid bank for this product");

            // A position of -1 names no row, so the last bank is shown instead: with five banks
            // that is index 4.
            self->selectBankRowShowing (position >= 0 ? position : self->user->getNumBanks() - 1); });
    }

    // The file is chosen first and the bank is exported afterwards, so the file holds the bank as
    // it is when the dialog is answered. The inlineXml flag is passed through to the export.
    void PluginPresetManagerComponent::exportBankToFile (int bank, bool inlineXml)
    {
        auto name = user->copyBankName (bank);

        // A bank without a name would otherwise give a proposed file name that consists of the
        // extension alone.
        if (name.isEmpty())
            name = "Untitled";

        // Bank names may hold characters that file names must not, and these are dropped: "A/B" is
        // proposed as "AB.twb".
        const auto proposed = getDialogDirectory().getChildFile (juce::File::createLegalFileName (name) + ".twb");
        Self self (this);

        FileDialogRunner::get().chooseFileToSave ("Choose destination file", proposed, "*.twb", [self, bank, inlineXml] (const juce::File& chosen)
                                                  {
            if (self == nullptr || chosen == juce::File())
                return;

            const auto file = withDefaultExtension (chosen, "twb");
            self->rememberDialogDirectory (file.getParentDirectory());
            const auto element = self->user->exportBankXml (bank, inlineXml);

            // A bank that cannot be exported and a file that cannot be written are reported alike.
            // The short circuit keeps the null element from being dereferenced.
            if (element == nullptr || ! writeXmlSafely (*element, file))
                self->showMessage ("Export failed", "Unable to write to \"" + file.getFullPathName() + "\""); });
    }

    // The factory bank is carried over as XML, so it goes through the same import as a pasted bank
    // or one read from a file.
    void PluginPresetManagerComponent::fillBankFromFactoryBank (int position, int factoryBank)
    {
        user->importBankXml (position, factory->exportBankXml (factoryBank, false), {}, true);
    }

    // Replaces an existing bank, unlike fillBankFromFactoryBank, which imports at a position. The
    // question is asked only when the bank has content to lose.
    void PluginPresetManagerComponent::restoreFactoryBank (int bank, int factoryBank)
    {
        Self self (this);
        // One closure serves both paths below, so restoring into an empty bank and restoring after
        // a confirmation do exactly the same.
        auto restore = [self, bank, factoryBank]
        {
            // The factory bank is read first and replaces the user's bank in one change, so a
            // factory bank that cannot be read or stored leaves the user's bank as it was.
            auto element = self->factory->exportBankXml (factoryBank, false);

            if (element == nullptr || ! self->user->replaceBankXml (bank, std::move (element), {}, true))
                self->showMessage ("Restore bank", "The factory bank could not be restored; the bank was left as it was");
        };

        if (user->isBankEmpty (bank))
            restore();
        else
            confirm ("Restore bank", "The current content of this bank will be entirely replaced with factory presets. Continue?", restore);
    }

    // Imports the files in list order, each with its own message if it is refused; a refused file
    // does not stop the ones after it.
    void PluginPresetManagerComponent::importBankFiles (const juce::Array<juce::File>& files, int position)
    {
        for (const auto& file : files)
        {
            juce::String error;
            auto element = PresetManager::loadTransferFile (file, error);

            // The position advances only after a successful import, so accepted banks follow one
            // another without gaps. Starting at 2 with three files of which the second is refused,
            // the first goes to 2 and the third to 3.
            if (element != nullptr && user->importBankXml (position, std::move (element), {}, true))
                ++position;
            else
                showMessage ("Invalid bank", file.getFileName() + " does not contain a valid bank for this product");
        }
    }

    //==============================================================================
    // Storing preset files into a new bank, one file after another; a refused file asks first.
    namespace
    {
        // A loop that can pause for a question. Its progress lives in the fields instead of in
        // local variables, so run() can return while the question is open and be called again to
        // go on. It must be owned by a shared_ptr, since run() calls shared_from_this().
        struct PresetFileJob : public std::enable_shared_from_this<PresetFileJob>
        {
            // Tested on each round, so the job ends quietly once the panel has been deleted.
            Self panel;
            juce::Array<juce::File> files;
            juce::String bankName;
            // Where the new bank is wanted; a negative value means after the last bank.
            int position = -1;
            // Index of the next file to read. It moves on before the file is checked, so a refused
            // file is not tried again when the job resumes.
            int next = 0;
            // Number of presets stored so far, which is also the slot for the next one. With a
            // valid, an invalid and another valid file, the first goes to slot 0 and the third to
            // slot 1.
            int stored = 0;
            // Index of the new bank, or -1 as long as no valid file has been found.
            int bank = -1;

            // Works through the files until the list ends, the panel disappears, the bank cannot
            // be made or a file is refused. In the last case the answer to the question decides
            // whether it is called again.
            void run()
            {
                while (panel != nullptr && next < files.size())
                {
                    auto& manager = panel->getUserManager();
                    const auto file = files[next++];
                    const auto description = file.getFileNameWithoutExtension();
                    juce::String error;
                    auto element = PresetManager::loadTransferFile (file, error);
                    // Checked on a copy before a bank exists, so the element itself is still there
                    // to be stored below.
                    auto ok = isValidPreset (manager, element.get(), description);

                    // The wanted position is limited to the current number of banks: with four
                    // banks, both -1 and 9 give index 4, directly after the last one.
                    if (ok && bank < 0)
                    {
                        // The bank is made for the first valid file only: refused files leave nothing.
                        const auto at = position < 0 ? manager.getNumBanks() : juce::jmin (position, manager.getNumBanks());

                        if (! manager.insertBank (at, bankName, {}))
                            return; // a refused change is silent

                        // Set only after the insertion succeeded; from here on, later files go
                        // into this same bank, also after a pause.
                        bank = at;
                    }

                    // The manager can still refuse a preset that passed the check, and that leads
                    // to the same question. The element is moved only if the earlier check
                    // succeeded.
                    ok = ok && manager.storePresetXml (! panel->hasFixedSizeBanks(), bank, stored, std::move (element), description, true);

                    if (ok)
                    {
                        ++stored;
                        continue;
                    }

                    // The question's callback keeps the job alive until it is answered.
                    auto self = shared_from_this();
                    // The loop is left here and resumes from the callback. Choosing to abort keeps
                    // the presets stored so far. If the refused file was the last one, going on
                    // starts run() once more, which skips the loop and shows the bank.
                    DialogRunner::get().ask (DialogRunner::Icon::none, "Invalid preset",
                                             "\"" + file.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped",
                                             "Continue with next file", "Abort", [self] (bool goOn)
                                             {
                    if (goOn)
                        self->run(); });
                    return;
                }

                // The bank index is still -1 if no file was valid, and then there is no new bank
                // to show.
                if (panel != nullptr && bank >= 0)
                    panel->selectBankRowShowing (bank);
            }
        };
    }

    // Starts the job that fills a new bank with the given files. The bank's name is settled
    // beforehand; the preset names come from the file names.
    void PluginPresetManagerComponent::storePresetFilesInNewBank (const juce::Array<juce::File>& files, int position, const juce::String& bankName)
    {
        auto job = std::make_shared<PresetFileJob>();
        job->panel = this;
        job->files = files;
        job->bankName = bankName;
        job->position = position;

        // A fixed-size bank has no room for more presets than this, so surplus files are dropped
        // before any is read. With 16 slots and 20 files the last four are left out, even if an
        // earlier file is refused later.
        if (hasFixedSizeBanks() && job->files.size() > user->getPresetsPerBank())
            job->files.resize (user->getPresetsPerBank());

        // If run() stops at a question, the local pointer goes away on return and the question's
        // callback is what keeps the job alive.
        job->run();
    }

    //==============================================================================
    // Preset operations.
    juce::String PluginPresetManagerComponent::offeredPresetName (int position) const
    {
        // Offers the name of the preset the current setup came from. Without a setup or a name it
        // falls back to a number counted from one, so position 4 gives "New preset 5".
        const auto name = core.currentSetup() != nullptr ? core.currentSetup()->getSourcePresetName() : juce::String();
        return name.isNotEmpty() ? name : "New preset " + juce::String (position + 1);
    }

    void PluginPresetManagerComponent::loadPreset (int bank, int preset)
    {
        // An empty preset is ignored without a message, unless the panel was set to allow loading
        // it.
        if (user->isPresetEmpty (bank, preset) && ! emptyPresetsLoadable)
            return;

        Self self (this);
        auto load = [self, bank, preset]
        {
            // The returned text is shown as a warning and does not stop the sequence: the listener
            // below is told in either case.
            const auto error = loadPresetIntoCore (self->core, *self->user, bank, preset);

            if (error.isNotEmpty())
                self->showMessage ("Warning", error);

            if (self->onPresetLoaded != nullptr)
                self->onPresetLoaded (bank, preset);
        };

        // The question needs both conditions: there are unsaved changes, and the core wants their
        // loss confirmed. Otherwise the preset loads at once.
        if (core.isDirty() && core.shouldConfirmLosingChanges())
            confirm ("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?", load);
        else
            load();
    }

    // An empty slot asks for a name and saves under it. A filled slot is overwritten without
    // asking for a name, possibly after a confirmation.
    void PluginPresetManagerComponent::savePreset (int bank, int preset)
    {
        Self self (this);
        const auto offered = offeredPresetName (preset);

        if (user->isPresetEmpty (bank, preset))
        {
            askName (offered, NameMode::create, NameKind::preset, [self, bank, preset] (const juce::String& name)
                     {
                if (self == nullptr)
                    return;

                savePresetFromCore (*self->user, self->core, bank, preset, name);

                if (self->onPresetSaved != nullptr)
                    self->onPresetSaved (bank, preset); });
            // The naming callback finishes the save; going on would also run the overwrite on the
            // slot that is still empty.
            return;
        }

        auto overwrite = [self, bank, preset]
        {
            self->core.overwritePreset (*self->user, bank, preset);

            if (self->onPresetSaved != nullptr)
                self->onPresetSaved (bank, preset);
        };

        // Without a preferences object the confirmation is on.
        const auto confirmOverwrite = preferences == nullptr || preferences->getBoolValue (PreferenceIds::confirmOverwritingPreset);
        // Empty when there is no current setup.
        const auto sourceId = core.currentSetup() != nullptr ? core.currentSetup()->getSourcePresetId() : juce::String();

        // Saving back onto the preset that the current setup came from asks nothing. After loading
        // preset A and changing it, saving to A overwrites directly, while saving to preset B asks
        // first.
        if (confirmOverwrite && juce::String (user->getPresetId (bank, preset)) != sourceId)
            confirm ("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?", overwrite);
        else
            overwrite();
    }

    // Adds a new slot at the position instead of filling an existing one. The row menu offers this
    // only for banks without a fixed size.
    void PluginPresetManagerComponent::insertPreset (int bank, int position)
    {
        Self self (this);
        askName (offeredPresetName (position), NameMode::create, NameKind::preset, [self, bank, position] (const juce::String& name)
                 {
            // The slot, its content and its name go in one change: a failure leaves no empty slot.
            if (self == nullptr || ! insertPresetFromCore (*self->user, self->core, bank, position, name))
                return;

            // Reached only when the insertion succeeded, so the listener is not told about a
            // preset that was not stored.
            if (self->onPresetSaved != nullptr)
                self->onPresetSaved (bank, position); });
    }

    void PluginPresetManagerComponent::renamePreset (int bank, int preset)
    {
        Self self (this);
        askName (user->copyPresetName (bank, preset), NameMode::rename, NameKind::preset, [self, bank, preset] (const juce::String& name)
                 {
            if (self != nullptr)
                self->user->renamePreset (bank, preset, name); });
    }

    // In a fixed-size bank the slot has to stay, so only its content is emptied. In other banks a
    // different manager call handles the deletion. copyPreset makes the same choice when it cuts.
    void PluginPresetManagerComponent::removePreset (int bank, int preset)
    {
        Self self (this);

        if (hasFixedSizeBanks())
            confirm ("Clear preset", "Do you really want to clear this preset? This operation cannot be undone", [self, bank, preset]
                     { self->user->emptyPreset (bank, preset); });
        else
            confirm ("Delete preset", "Do you really want to delete this preset? This operation cannot be undone", [self, bank, preset]
                     { self->user->clearPresetWithNotification (bank, preset); });
    }

    // Cutting asks no question, since the preset is removed only after its text has been read back
    // from the clipboard.
    void PluginPresetManagerComponent::copyPreset (bool cut, int bank, int preset)
    {
        if (user->isPresetEmpty (bank, preset))
        {
            // Copying an empty preset empties the clipboard, so that an older text is not pasted
            // by mistake; the Paste items are disabled when a menu is next built.
            writeClipboardText ({});
            return;
        }

        // A plain copy ends here as well, because placeOnClipboard returns true only for a
        // confirmed cut.
        if (! placeOnClipboard (user->createPresetXml (bank, preset, false).get(), cut, "preset"))
            return;

        if (hasFixedSizeBanks())
            user->emptyPreset (bank, preset);
        else
            user->clearPresetWithNotification (bank, preset);
    }

    // Stores the clipboard's preset in the given slot; the background menu passes -1 because no
    // preset was clicked.
    void PluginPresetManagerComponent::pastePreset (int bank, int preset)
    {
        juce::String error;
        auto element = PresetManager::parseTransferText (readClipboardText(), error);

        // The text is checked before anything is asked or replaced.
        if (! isValidPreset (*user, element.get(), {}))
        {
            showMessage ("Invalid preset", "The clipboard content is not a valid preset for this product");
            return;
        }

        Self self (this);
        // The closure is handed to confirm by copy, and a closure that held a unique_ptr could not
        // be copied. Shared ownership also keeps the element alive until the question is answered.
        std::shared_ptr<juce::XmlElement> shared (element.release());
        auto store = [self, shared, bank, preset]
        {
            // Storing consumes its element, so it gets a copy of the shared one. The manager's
            // answer is checked again, since it can refuse at this point too.
            if (! self->user->storePresetXml (! self->hasFixedSizeBanks(), bank, preset, std::make_unique<juce::XmlElement> (*shared), {}, true))
                self->showMessage ("Invalid preset", "The clipboard content is not a valid preset for this product");
        };

        // Only a filled slot in a fixed-size bank asks before it is replaced. In all other cases
        // the preset is stored directly.
        if (hasFixedSizeBanks() && ! user->isPresetEmpty (bank, preset))
            confirm ("Replacing preset", "You are replacing this preset, its previous content will be lost. Continue?", store);
        else
            store();
    }

    // Follows the same steps as pastePreset, with a file as the source, and selects the stored
    // preset at the end.
    void PluginPresetManagerComponent::importPresetFromFile (int bank, int preset)
    {
        Self self (this);

        FileDialogRunner::get().chooseFilesToOpen ("Choose file", getDialogDirectory(), "*.twp", false, [self, bank, preset] (const juce::Array<juce::File>& files)
                                                   {
            if (self == nullptr || files.isEmpty() || files[0] == juce::File())
                return;

            const auto file = withDefaultExtension (files[0], "twp");
            self->rememberDialogDirectory (file.getParentDirectory());
            juce::String error;
            auto element = PresetManager::loadTransferFile (file, error);
            // The file name without its extension describes the preset, so "Soft Pad.twp" is
            // handed on as "Soft Pad".
            const auto description = file.getFileNameWithoutExtension();

            if (! isValidPreset (*self->user, element.get(), description))
            {
                self->showMessage ("Invalid preset", "The file does not contain a valid preset for this product");
                return;
            }

            // Shared for the same reason as in pastePreset: the closure must be copyable and the
            // element must outlive the question.
            std::shared_ptr<juce::XmlElement> shared (element.release());
            auto store = [self, shared, bank, preset, description]
            {
                auto& manager = *self->user;

                if (! manager.storePresetXml (! self->hasFixedSizeBanks(), bank, preset, std::make_unique<juce::XmlElement> (*shared), description, true))
                {
                    self->showMessage ("Invalid preset", "The file does not contain a valid preset for this product");
                    return;
                }

                // A negative index stands for the last entry, here and for the preset below. With
                // four banks a bank of -1 becomes 3, and the preset is then counted within that
                // bank.
                const auto b = bank >= 0 ? bank : manager.getNumBanks() - 1;
                const auto p = preset >= 0 ? preset : manager.getNumPresets (b) - 1;
                self->selectBankRowShowing (b);
                // Rows and preset indexes need not match, so the row is looked up. The result is
                // -1 if the list does not show the preset, and then the selection stays as it is.
                const auto row = self->presetRows.indexOf (p);

                if (row >= 0)
                    self->presetList->selectRow (row);
            };

            if (self->hasFixedSizeBanks() && ! self->user->isPresetEmpty (bank, preset))
                self->confirm ("Replacing preset", "You are replacing this preset, its previous content will be lost. Continue?", store);
            else
                store(); });
    }

    // Works like exportBankToFile, for one preset: the XML is made only after a file has been
    // chosen.
    void PluginPresetManagerComponent::exportPresetToFile (int bank, int preset, bool inlineXml)
    {
        auto name = user->copyPresetName (bank, preset);

        if (name.isEmpty())
            name = "Untitled";

        const auto proposed = getDialogDirectory().getChildFile (juce::File::createLegalFileName (name) + ".twp");
        Self self (this);

        FileDialogRunner::get().chooseFileToSave ("Choose destination file", proposed, "*.twp", [self, bank, preset, inlineXml] (const juce::File& chosen)
                                                  {
            if (self == nullptr || chosen == juce::File())
                return;

            const auto file = withDefaultExtension (chosen, "twp");
            self->rememberDialogDirectory (file.getParentDirectory());
            const auto element = self->user->createPresetXml (bank, preset, inlineXml);

            if (element == nullptr || ! writeXmlSafely (*element, file))
                self->showMessage ("Export failed", "Unable to write to \"" + file.getFullPathName() + "\""); });
    }

    // Asks two things in turn, first the files and then the bank's name, and only then starts to
    // store. Giving up at either point leaves the banks unchanged.
    void PluginPresetManagerComponent::importPresetsIntoNewBank (int position)
    {
        Self self (this);

        FileDialogRunner::get().chooseFilesToOpen ("Choose files", getDialogDirectory(), "*.twp", true, [self, position] (const juce::Array<juce::File>& chosen)
                                                   {
            if (self == nullptr)
                return;

            juce::Array<juce::File> files;

            for (const auto& f : chosen)
                if (f != juce::File())
                    files.add (withDefaultExtension (f, "twp"));

            // Without any usable file there is no point in asking for a bank name.
            if (files.isEmpty())
                return;

            self->askName ("New bank", NameMode::create, NameKind::bank, [self, files, position] (const juce::String& name)
                           {
                // Tested again because the panel can be deleted while the name is being asked for,
                // after the first test has passed.
                if (self == nullptr)
                    return;

                self->rememberDialogDirectory (files.getLast().getParentDirectory());
                self->storePresetFilesInNewBank (files, position, name); }); });
    }

    //==============================================================================
    // Menus.
    juce::PopupMenu PluginPresetManagerComponent::createBankRowMenu (int bank, bool altDown)
    {
        // The items carry their own callbacks, so this menu needs no result handler, unlike the
        // other three. Each callback tests the safe pointer, because the menu can outlive the
        // panel.
        juce::PopupMenu menu;
        Self self (this);
        const auto editable = isBankEditable (bank);
        const auto hasFactory = factory->getNumBanks() > 0;

        // Whether the bank is editable is tested again on the click, not taken from the time the
        // menu was built.
        menu.addItem ("Rename", [self, bank]
                      { if (self != nullptr && self->isBankEditable (bank)) self->renameBank (bank); });
        menu.addSeparator();

        if (! hasFactory)
        {
            menu.addItem ("Create new", [self, bank]
                          { if (self != nullptr) self->createNewBank (bank); });
        }
        else
        {
            juce::PopupMenu create;
            create.addItem ("Empty bank", [self, bank]
                            { if (self != nullptr) self->createNewBank (bank); });
            create.addSeparator();

            // Factory banks that are not allowed are still listed, but cannot be chosen.
            for (int f = 0; f < factory->getNumBanks(); ++f)
                create.addItem ("From factory bank: " + factory->copyBankName (f), factory->isBankAllowed (f), false, [self, bank, f]
                                { if (self != nullptr) self->fillBankFromFactoryBank (bank, f); });

            menu.addSubMenu ("Create new...", create);
        }

        menu.addItem ("Delete", [self, bank]
                      { if (self != nullptr) self->deleteBank (bank); });

        if (hasFactory)
        {
            juce::PopupMenu restore;

            for (int f = 0; f < factory->getNumBanks(); ++f)
                restore.addItem (factory->copyBankName (f), factory->isBankAllowed (f), false, [self, bank, f]
                                 { if (self != nullptr && self->isBankEditable (bank)) self->restoreFactoryBank (bank, f); });

            menu.addSubMenu ("Restore from factory bank...", restore);
        }

        menu.addSeparator();
        menu.addItem ("Copy", [self, bank, editable]
                      { if (self != nullptr && editable) self->copyBankToClipboard (false, bank); });
        menu.addItem ("Cut", [self, bank, editable]
                      { if (self != nullptr && editable) self->copyBankToClipboard (true, bank); });
        // Enabled for any text at all; whether it is a valid bank is found out only when it is
        // pasted.
        menu.addItem ("Paste", readClipboardText().isNotEmpty(), false, [self, bank]
                      { if (self != nullptr) self->pasteBankFromClipboard (bank); });
        menu.addSeparator();
        menu.addItem ("Import from file", [self, bank]
                      { if (self != nullptr) self->importBankFromFile (bank); });
        // The key state is captured when the menu is built, so the action matches the label that
        // was shown even if the key is released before the click.
        menu.addItem (altDown ? "Export to file (inline XML)" : "Export to file", [self, bank, altDown, editable]
                      { if (self != nullptr && editable) self->exportBankToFile (bank, altDown); });
        return menu;
    }

    // The item numbers must agree with handleBankBackgroundMenuResult: 1 to 3 are fixed, and the
    // factory banks start at 4.
    juce::PopupMenu PluginPresetManagerComponent::createBankBackgroundMenu()
    {
        juce::PopupMenu menu;

        if (factory->getNumBanks() == 0)
        {
            menu.addItem (3, "Create new");
        }
        else
        {
            juce::PopupMenu create;
            create.addItem (3, "Empty bank");
            create.addSeparator();

            // The factory banks take the open end of the range, so a new fixed item must not use a
            // number from 4 up. Factory bank 2 has the number 6 and is turned back into 2 by
            // subtracting 4.
            for (int f = 0; f < factory->getNumBanks(); ++f)
                create.addItem (4 + f, "From factory bank: " + factory->copyBankName (f), factory->isBankAllowed (f));

            menu.addSubMenu ("Create new...", create);
        }

        menu.addItem (2, "Import from file");
        menu.addSeparator();
        menu.addItem (1, "Paste", readClipboardText().isNotEmpty());
        return menu;
    }

    // No row was clicked, so every operation gets -1 as its position. A dismissed menu gives 0,
    // which matches no branch.
    void PluginPresetManagerComponent::handleBankBackgroundMenuResult (int result)
    {
        if (result == 1)
            pasteBankFromClipboard (-1);
        else if (result == 2)
            importBankFromFile (-1);
        else if (result == 3)
            createNewBank (-1);
        else if (result >= 4)
            fillBankFromFactoryBank (-1, result - 4);
    }

    // The numbers are the contract with handlePresetRowMenuResult. They do not follow the order on
    // screen, so an item can be moved but not renumbered on its own.
    juce::PopupMenu PluginPresetManagerComponent::createPresetRowMenu (int bank, int preset, bool altDown)
    {
        juce::PopupMenu menu;
        const auto empty = user->isPresetEmpty (bank, preset);
        const auto fixed = hasFixedSizeBanks();

        menu.addItem (1, "Rename", ! empty);
        menu.addSeparator();
        menu.addItem (5, "Load", ! empty);
        menu.addItem (6, "Save", true);

        if (! fixed)
            menu.addItem (7, "Insert", true);

        // Clearing an empty slot of a fixed-size bank would change nothing, so the item is
        // disabled there. In other banks the slot itself can go, so deleting stays possible even
        // when it is empty.
        menu.addItem (8, fixed ? "Clear" : "Delete", fixed ? ! empty : true);
        menu.addSeparator();
        menu.addItem (2, "Copy", ! empty);
        menu.addItem (3, "Cut", ! empty);
        menu.addItem (4, "Paste", readClipboardText().isNotEmpty());
        menu.addSeparator();
        menu.addItem (9, "Import from file", true);
        menu.addItem (10, altDown ? "Export to file (inline XML)" : "Export to file", ! empty);
        return menu;
    }

    // The caller must pass the same altDown that built the menu, otherwise the export would not
    // match its label. A dismissed menu gives 0 and ends in the default case.
    void PluginPresetManagerComponent::handlePresetRowMenuResult (int result, int bank, int preset, bool altDown)
    {
        switch (result)
        {
            case 1: renamePreset (bank, preset); break;
            case 2: copyPreset (false, bank, preset); break;
            case 3: copyPreset (true, bank, preset); break;
            case 4: pastePreset (bank, preset); break;
            case 5: loadPreset (bank, preset); break;
            case 6: savePreset (bank, preset); break;
            case 7: insertPreset (bank, preset); break;
            case 8: removePreset (bank, preset); break;
            case 9: importPresetFromFile (bank, preset); break;
            case 10: exportPresetToFile (bank, preset, altDown); break;
            default: break;
        }
    }

    // Numbers 1 and 2 mean something else here than in the row menu, where 1 is Rename and 2 is
    // Copy, so each result must go to its own handler.
    juce::PopupMenu PluginPresetManagerComponent::createPresetBackgroundMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (2, "Import from file");
        menu.addSeparator();
        menu.addItem (1, "Paste", readClipboardText().isNotEmpty());
        return menu;
    }

    // The bank is looked up when the result arrives, not when the menu is built. The preset index
    // of -1 says that no row was clicked.
    void PluginPresetManagerComponent::handlePresetBackgroundMenuResult (int result)
    {
        if (result == 1)
            pastePreset (shownBank(), -1);
        else if (result == 2)
            importPresetFromFile (shownBank(), -1);
    }

} // namespace qx
