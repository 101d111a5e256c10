/*
 * Smooths one or two channels with a first-order low-pass whose corner is higher for falling
 * input, and maps positions onto logarithmic ranges. prepare, setLimit and setPosition lead to one
 * redesign that fills both channels' coefficient pairs; process then picks a pair per sample.
 * LogRange does the same mapping for a plain value and recomputes it after each setter.
 */
#include "dsp/control/SlewSmoother.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    void SlewSmoother::prepare (float rate, int numChannels) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;

        channels = numChannels > 1 ? 2 : 1;
        setPosition (position);
    }

    void SlewSmoother::setLimit (float newFrequency, int which) noexcept
    {
        // A corner at or below 0 Hz has no logarithm: the lowest usable corner stands in.
        const float l = std::log10 (std::max (newFrequency, 1.0e-3f));

        if (which == 0)
            lowLog = l;
        else
            highLog = l;

        setPosition (position);
    }

    void SlewSmoother::setPosition (float t) noexcept
    {
        position = t;
        // Limits of 100 Hz and 10 kHz are held as 2 and 4, so position 0.5 gives 10^3 = 1000 Hz.
        // The initial limits overflow to infinity, which min brings back into float range.
        const double f = std::pow (10.0, (1.0 - t) * (double) lowLog + t * (double) highLog);
        frequency = (float) std::min (f, 1.0e30);

        // The negated test also sends NaN to the bypass.
        if (! (f < 20000.0))
        {
            bypassed = true;

            for (auto& c : channelState)
                c.rising = c.falling = FirstOrderCoefficients { 1.0f, 0.0f, 0.0f };
            return;
        }

        bypassed = false;
        FirstOrderSection design;
        design.setSampleRate (sampleRate);
        design.designLowPassMatched ((float) f);
        const auto rising = design.getCoefficients();
        design.designLowPassMatched ((float) (6.0 * f));
        const auto falling = design.getCoefficients();

        for (auto& c : channelState)
        {
            c.rising = rising;
            c.falling = falling;
        }
    }

    void SlewSmoother::processChannel (Channel& c, float* samples) noexcept
    {
        float x1 = c.x1, y1 = c.y1;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = samples[i];
            // Both pairs share one x1 and y1, so a change of direction swaps coefficients but
            // continues from the same output.
            const auto& k = x >= y1 ? c.rising : c.falling;
            const float y = k.b0 * x + k.b1 * x1 + k.a1 * y1;
            x1 = x;
            y1 = y;
            samples[i] = y;
        }

        c.x1 = x1;
        c.y1 = y1;
    }

    void SlewSmoother::process (float* left, float* right) noexcept
    {
        if (bypassed)
            return;

        processChannel (channelState[0], left);

        if (channels > 1 && right != nullptr)
            processChannel (channelState[1], right);
    }

    void SlewSmoother::resetChannel (int channel) noexcept
    {
        // The mask keeps the index inside the two-element array.
        auto& c = channelState[channel & 1];
        c.x1 = 0.0f;
        c.y1 = 0.0f;
    }

    //==============================================================================
    void LogRange::update() noexcept
    {
        value = std::pow (10.0f, (1.0f - position) * lowLog + position * highLog);
    }

    void LogRange::setPosition (float t) noexcept
    {
        position = t;
        update();
    }

    // dB / 20 is log10 of the gain: -20 dB is stored as -1, and halfway from there to 0 dB gives
    // 10^-0.5, about 0.316.
    void LogRange::setLimitDb (float db, int which) noexcept
    {
        (which == 0 ? lowLog : highLog) = db / 20.0f;
        update();
    }

    void LogRange::setLimitLinear (float v, int which) noexcept
    {
        (which == 0 ? lowLog : highLog) = std::log10 (std::max (v, 0.0001f));
        update();
    }
} // namespace tw::dsp
