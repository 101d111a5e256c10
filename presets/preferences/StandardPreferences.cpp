/*
 * Registers the built-in preferences with their key names and default values. Call it before
 * load(), which reads from the file only for ids already registered; registering an id again puts
 * its default back.
 */
#include "presets/preferences/StandardPreferences.h"

namespace qx
{

    void registerFrameworkPreferences (PreferencesSet& set)
    {
        set.addPreference (PreferenceIds::confirmOverwritingPreset, "confirmOverwritingPreset", true, false);
        set.addPreference (PreferenceIds::confirmLosingChanges, "confirmLosingChanges", true, false);
        set.addPreference (PreferenceIds::lastDialogDirectory, "lastDialogDirectory",
                           juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName(), false);
        set.addPreference (PreferenceIds::showTooltips, "showTooltips", true, false);
    }

    void registerFamilyPreferences (PreferencesSet& set)
    {
        // These three ask for a save, which does nothing while no file is attached.
        set.addPreference (PreferenceIds::showScribbles, "showScribbles", true, true);
        set.addPreference (PreferenceIds::userScalePercent, "userScalePercent", 100, true);
        set.addPreference (PreferenceIds::importExportDirectory, "importExportDirectory",
                           juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName(), true);
    }

}
