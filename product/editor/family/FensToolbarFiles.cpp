#include "product/editor/family/FensToolbar.h"

// Preset files: export and import of ".twp" files. Built by its own change.

void FensToolbar::exportCurrentPreset() {}
void FensToolbar::writeExportedPreset (const juce::File&) {}
void FensToolbar::exportAllPresets() {}
void FensToolbar::writeAllPresetsToFolder (const juce::File&) {}
void FensToolbar::importPresets() {}
void FensToolbar::importPresetFiles (const juce::Array<juce::File>&) {}
juce::File FensToolbar::getImportExportFolder() const { return {}; }
void FensToolbar::rememberImportExportFolder (const juce::File&) {}
