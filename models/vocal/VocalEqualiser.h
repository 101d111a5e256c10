#pragma once

#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "models/DspLibrary.h"

#include <cstdint>

namespace tw::models
{
    /** The vocal equaliser's controls: a voicing model (0..6), three bands with gains in -1..1
    and frequencies in Hz, and a switchable low cut. */
    struct VocalEqSettings
    {
        int32_t model = 0;
        float lowGain = 0.0f, midGain = 0.0f, highGain = 0.0f;
        float lowFreq = 100.0f, midFreq = 700.0f, highFreq = 4000.0f, lowCut = 90.0f;
        bool lowCutOn = false;
    };

    /** The designs of the vocal equaliser's seven voicings: one channel's sections, designed in
    double at the sections' own sample rate. Pure functions of the settings; no allocation, any
    thread that owns the sections. */
    struct VocalEqualiserDesign
    {
        /** The sections of one channel in processing order after the first-order voicing. */
        enum Band
        {
            voicing = 0,
            low,
            mid,
            high,
            lowCut,
            numBands
        };

        static void designVoicing (const VocalEqSettings& s, FirstOrderSection& first, BiquadSection& biquad) noexcept;
        static void designLow (const VocalEqSettings& s, BiquadSection& section) noexcept;
        static void designMid (const VocalEqSettings& s, BiquadSection& section) noexcept;
        static void designHigh (const VocalEqSettings& s, BiquadSection& section) noexcept;
        static void designLowCut (const VocalEqSettings& s, BiquadSection& section) noexcept;

        /** All of them. */
        static void designAll (const VocalEqSettings& s, FirstOrderSection& first, BiquadSection* biquads) noexcept;

        /** The width of the bands that follow their frequency. */
        static float widthAt (float hz) noexcept;
    };
} // namespace tw::models
