#pragma once

#include "presets/database/PresetManager.h"
#include "product/editor/family/FensDialogs.h"
#include "product/engine/FensCore.h"

#include <functional>
#include <map>

/** The preset commands of the family toolbar: stepping, saving, loading, renaming and deleting
    user presets, the preset menu and the initial-preset commands. Without the multi-bank option
    they work on bank 0 by name, through an index of its preset names kept up to date with the
    user database; with it, by preset id. Every question goes through the dialog host, and an
    answer that arrives after the commands have gone does nothing. Message thread. */
class FensPresetCommands : public qx::PresetManager::Listener
{
public:
    /** Works on the process-wide user presets; a database without banks gets the one bank this
        family shows. */
    FensPresetCommands (FensCore& core, bool multiBank, FensDialogHost& dialogs);
    ~FensPresetCommands() override;

    void stepPreset (bool next);
    /** SAVE and SAVE AS; `onFinished` (may be empty) runs once the command is over, saved or
        not, which may be after a question. A save the database did not take is reported ("Save
        error"), and `onFinished` runs once that message is closed. Both first bring the list of
        presets up to date with the file, which another instance may have changed. */
    void savePreset (std::function<void()> onFinished = {});
    void savePresetAs (std::function<void()> onFinished = {});

    /** Loads a preset of the user database after the unsaved-changes question; a failed load is
        reported ("Load error") and leaves the state as it was. */
    void loadPreset (int bank, int index);
    /** Asks for a new name for preset `index` of bank 0 and renames it; `onRenamed` receives the
        new name, or an empty text when nothing was renamed. */
    void renamePreset (int index, std::function<void (const juce::String&)> onRenamed);
    /** Asks, then clears preset `index` of bank 0; `onDeleted` receives whether it did. */
    void deletePreset (int index, std::function<void (bool)> onDeleted);
    void loadInitialPreset();
    void overwriteInitialPreset();
    void restoreInitialPreset();

    /** The preset menu (ids: 1 rename, 2 delete, 3 save as initial, 4 restore initial (Alt
        only), 5 initial preset, 6 + index for each preset of the name index), built for the
        current preset at index `currentIndex` (-1: none). */
    juce::PopupMenu createPresetMenu (bool altDown, int currentIndex);
    void handlePresetMenuResult (int result, int currentIndex);
    /** Shows the preset menu below `target`, for the current preset and the Alt key as they are now. */
    void showPresetMenu (juce::Component& target);
    /** The index of the current preset in the name index, -1 when it has none. */
    int getCurrentPresetIndex() const;

    /** Runs `onGoAhead` at once, or after a "Yes" to `message` when the state has unsaved
        changes and the preferences ask for the question. */
    void askBeforeLosingChanges (const juce::String& message, std::function<void()> onGoAhead);

    /** Orders preset names ignoring case, character by character after upper-case folding. */
    struct CaseInsensitiveLess
    {
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            return a.toUpperCase().compare (b.toUpperCase()) < 0;
        }
    };
    using PresetNameIndex = std::map<juce::String, int, CaseInsensitiveLess>;

    /** Rebuilds the index of bank 0's preset names (nothing with multiBank on). */
    void rebuildPresetNameIndex();
    /** The index of bank 0's names; -1 for a name that is not there. */
    const PresetNameIndex& getPresetNameIndex() const noexcept { return presetNameIndex; }
    int findPresetIndex (const juce::String& name) const;

    /** The user presets, null without process-wide resources. */
    qx::PresetManager* getUserPresets() const noexcept { return userPresets; }
    FensCore& getCore() const noexcept { return fensCore; }

    void presetManagerOpened (qx::PresetManager&) override;
    void presetInserted (qx::PresetManager&, int bank, int preset) override;
    void presetDeleted (qx::PresetManager&, int bank, int preset) override;
    void presetHeaderChanged (qx::PresetManager&, int bank, int preset) override;

private:
    struct PresetStepper;
    struct BankStepper;

    void saveAs (const juce::String& name, std::function<void()> onFinished);
    /** Ends a save: reports one that did not go through, then runs `onFinished`. */
    void finishSave (bool saved, const juce::String& name, const std::function<void()>& onFinished);
    /** Stores the core's state in the user presets' first bank under `name`: over the preset of
        that name, or as a new preset at the end when there is none. */
    bool storeUnderName (const juce::String& name);
    /** Brings the user presets (and so the name index) up to date with the file. */
    void refreshFromFile();

    FensCore& fensCore;
    const bool multiBank;
    FensDialogHost& dialogs;
    qx::PresetManager* userPresets = nullptr;
    PresetNameIndex presetNameIndex;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FensPresetCommands)
    JUCE_DECLARE_NON_COPYABLE (FensPresetCommands)
};
