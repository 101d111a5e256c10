#pragma once

#include "presets/preferences/PreferencesSet.h"

namespace qx
{

    /** Ids of the framework's and the family's preferences. */
    namespace PreferenceIds
    {
        enum
        {
            confirmOverwritingPreset = 0x1000000,
            confirmLosingChanges = 0x1000001,
            lastDialogDirectory = 0x1000002,
            showTooltips = 0x1000003,

            showScribbles = 0x2000000,
            userScalePercent = 0x2000001,
            importExportDirectory = 0x2000002
        };
    }

    /** Registers the framework's four preferences with their defaults, without saving. */
    void registerFrameworkPreferences (PreferencesSet& set);

    /** Registers the family's three preferences with their defaults, each with saving asked for. */
    void registerFamilyPreferences (PreferencesSet& set);

}
