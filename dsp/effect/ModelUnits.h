#pragma once

#include <cmath>

namespace tw::dsp::units
{
    /** Small conversions the models share. Pure arithmetic, any thread. */

    /** 10^(dB / 20), worked in double. */
    inline float dbToGain (double dB) noexcept
    {
        return static_cast<float> (std::pow (10.0, dB / 20.0));
    }

    /** 20 log10 (level), or -10000 below 1e-4 (the meters' silence value). */
    inline float meterDb (float level) noexcept
    {
        return level < 1.0e-4f ? -10000.0f : 20.0f * std::log10 (level);
    }

    /** Per-sample coefficient of a time constant: 1 - 2.7185^(-1/(rate t)) (the constant as the
    family's detectors use it, not e). */
    inline float timeCoefficient (double rate, double seconds) noexcept
    {
        return static_cast<float> (1.0 - std::pow (2.7185, -1.0 / (rate * seconds)));
    }

    /** Rates the models accept; anything else (0, negative, NaN, absurd) becomes 44100. */
    inline float sanitiseRate (float rate) noexcept
    {
        return rate >= 8000.0f && rate <= 768000.0f ? rate : 44100.0f;
    }

    /** The oversampling factor a three-way row (0: 1x, 1: 2x, 2: 4x) asks for. */
    inline int oversamplingFactorOf (float row) noexcept
    {
        return row == 1.0f ? 2 : (row == 2.0f ? 4 : 1);
    }

    /** The latency an oversampled front end of the family reports: 3 at 2x, 4 at 4x, else 0. */
    inline int oversamplingLatency (int factor) noexcept
    {
        return factor == 4 ? 4 : (factor == 2 ? 3 : 0);
    }
} // namespace tw::dsp::units
