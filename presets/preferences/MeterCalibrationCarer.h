#pragma once

#include "dsp/effect/TPublicEffect.h"
#include "presets/preferences/PreferenceCarers.h"

#include <cmath>

/** Keeps a meter's calibration level (a preference) in a DSP effect runner's parameter. The
    preference stores a level L in dB as the integer round-half-even (L x 1000) + 1000000, so a
    level of -18.5 is stored as 981500. Header-only: the DSP runner lies above the preset library,
    and only code that has a runner uses this. Message thread. */
class MeterCalibrationCarer : public qx::PreferencesSet::SinglePreferenceCarer
{
public:
    MeterCalibrationCarer (qx::PreferencesSet& preferences, int id, tw::dsp::TPublicEffect& runner, int parameterIndex)
        : SinglePreferenceCarer (preferences, id), effect (runner), index (parameterIndex)
    {
    }

    /** The stored integer of a level in dB. */
    static int toPreferenceValue (double level)
    {
        return (int) std::nearbyint (level * 1000.0) + 1000000; // the default rounding mode: ties to even
    }

    /** The level in dB of a stored integer. */
    static double fromPreferenceValue (int value)
    {
        return (value - 1000000) / 1000.0;
    }

    void update() override
    {
        effect.setParameter (index, (float) fromPreferenceValue ((int) getValue()));
    }

private:
    tw::dsp::TPublicEffect& effect;
    int index;
};
