#include "product/editor/family/FensToolbar.h"

void FensToolbar::showMessageBox (const juce::String&, const juce::String&, const juce::String&, std::function<void()>) {}
void FensToolbar::confirm (const juce::String&, const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)>) {}
void FensToolbar::askPresetName (bool, const juce::String&, std::function<void (const juce::String&)>) {}
void FensToolbar::stepPreset (bool) {}
void FensToolbar::savePreset() {}
void FensToolbar::savePresetAs() {}
void FensToolbar::showPresetMenu() {}
void FensToolbar::showBurgerMenu() {}
void FensToolbar::loadPreset (int, int) {}
void FensToolbar::renamePreset (int, std::function<void (const juce::String&)>) {}
void FensToolbar::deletePreset (int, std::function<void (bool)>) {}
void FensToolbar::loadInitialPreset() {}
void FensToolbar::overwriteInitialPreset() {}
void FensToolbar::restoreInitialPreset() {}
juce::PopupMenu FensToolbar::createPresetMenu (bool, int) { return {}; }
void FensToolbar::handlePresetMenuResult (int, int) {}
int FensToolbar::getCurrentPresetIndex() const { return -1; }
juce::PopupMenu FensToolbar::createBurgerMenu (bool) { return {}; }
void FensToolbar::askBeforeLosingChanges (const juce::String&, std::function<void()>) {}
void FensToolbar::saveAs (const juce::String&) {}
