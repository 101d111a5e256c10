#pragma once

#include "dsp/filters/FirstOrderSection.h"

namespace tw::dsp
{
    /** A one-pole smoother for up to two control or audio channels whose corner depends on the
    direction: rising inputs pass a low-pass at f, falling ones a low-pass at 6 f. The position
    (0 to 1) places f on a logarithmic scale between two limits; at 20 kHz or above the smoother
    is bypassed. Both limits start at 10^30000 (bypassed) until set.

    Setters between blocks; process on the audio thread. Nothing allocates.
*/
    class SlewSmoother
    {
    public:
        SlewSmoother() noexcept = default;

        /** The rate of every section and the channel count (1 or 2); re-applies the position. */
        void prepare (float rate, int channels) noexcept;
        /** Stores log10 (frequency) as the low (which = 0) or high (1) limit; re-applies the position. */
        void setLimit (float frequency, int which) noexcept;
        /** 0 = low limit, 1 = high limit (log scale between). */
        void setPosition (float t) noexcept;

        /** 32 samples of channel 0 in place, and of channel 1 with two channels. Audio thread. */
        void process (float* left, float* right) noexcept;
        /** Clears one channel's state (previous input and output). */
        void resetChannel (int channel) noexcept;

        bool isBypassed() const noexcept { return bypassed; }
        /** The rising corner in Hz for the current position. */
        float getFrequency() const noexcept { return frequency; }

    private:
        struct Channel
        {
            FirstOrderCoefficients rising, falling;
            float x1 = 0.0f, y1 = 0.0f;
        };

        void processChannel (Channel& c, float* samples) noexcept;

        Channel channelState[2];
        float sampleRate = 44100.0f;
        float lowLog = 30000.0f, highLog = 30000.0f;
        float position = 0.0f;
        float frequency = 0.0f;
        bool bypassed = true;
        int channels = 1;
    };

    //==============================================================================
    /** A value on a logarithmic scale between two limits: 10^((1 - t) low + t high), the limits
    held as log10 values. Plain record; any thread that owns it. */
    class LogRange
    {
    public:
        void setPosition (float t) noexcept;
        /** A limit in dB (stored as dB / 20): which = 0 low, 1 high. */
        void setLimitDb (float db, int which) noexcept;
        /** A linear limit (stored as log10 (max (v, 0.0001))). */
        void setLimitLinear (float v, int which) noexcept;

        float getValue() const noexcept { return value; }

    private:
        void update() noexcept;

        float lowLog = 0.0f, highLog = 0.0f;
        float value = 1.0f;
        float position = 0.0f;
    };
} // namespace tw::dsp
