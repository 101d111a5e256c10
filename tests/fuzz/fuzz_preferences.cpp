// preferences.xml in the user folder: the input is the file, read by a preference set with the
// framework's preferences registered (as the product's resources read it), then saved back.
#include "tests/fuzz/FuzzSupport.h"

#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = rxb2fuzz::writeInput (rxb2fuzz::scratch().work().getChildFile ("preferences.xml"), data, size);
    qx::PreferencesSet preferences;
    qx::registerFrameworkPreferences (preferences);
    preferences.setFile (file);
    preferences.load();
    preferences.save();
    return 0;
}
