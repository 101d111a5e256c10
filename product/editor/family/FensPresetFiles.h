#pragma once

#include "product/editor/family/FensPresetCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The toolbar's preset files (".twp"): export of the current state or of every user preset,
    import into bank 0. The choosers run through the process-wide file dialog runner and the
    questions through the dialog host; both may answer later, and an answer that arrives after
    this object has gone does nothing. Message thread. */
class FensPresetFiles
{
public:
    /** Exporting every preset saves pending changes first, and importing finds names in bank 0,
        through `commands`. */
    FensPresetFiles (FensPresetCommands& commands, FensDialogHost& dialogs);

    void exportCurrentPreset();
    void writeExportedPreset (const juce::File& chosen);
    void exportAllPresets();
    void writeAllPresetsToFolder (const juce::File& folder);
    void importPresets();
    void importPresetFiles (const juce::Array<juce::File>& files);
    /** The folder the file commands start in: the "importExportDirectory" preference when it
        names an existing folder, else the user's documents folder. */
    juce::File getImportExportFolder() const;

    FensPresetCommands& getCommands() const noexcept { return commands; }
    FensDialogHost& getDialogs() const noexcept { return dialogs; }

private:
    FensCore& getCore() const noexcept { return commands.getCore(); }
    void rememberImportExportFolder (const juce::File& folder);

    FensPresetCommands& commands;
    FensDialogHost& dialogs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FensPresetFiles)
    JUCE_DECLARE_NON_COPYABLE (FensPresetFiles)
};
