#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tw::dsp
{
    /** Control-rate helpers shared by several models: band solo and mute, knob tapers, envelope
    stages, a linear ramp, a hold counter, a linear map, delay lengths without small common
    factors, an integer clamp and a wait for a fading level. None of them allocates. */

    //==============================================================================
    /** Per-band solo and mute of a multi-band processor. Message thread for the setters; the
    audible flags may be read once per block. */
    class BandSoloMute
    {
    public:
        static constexpr int numBands = 9;

        /** Every band unmuted, unsoloed and audible. */
        BandSoloMute() noexcept;

        /** Store the flag of `band` (ignored outside 0..8), then update(). */
        void setMute (int band, bool on) noexcept;
        void setSolo (int band, bool on) noexcept;

        /** anySolo = some band is soloed; a band is audible when (anySolo ? soloed : true) and not
        muted. */
        void update() noexcept;

        /** 2 when the band is audible, 1 when it is silent only because another band is soloed,
        0 when it is muted (or the band does not exist). */
        int stateOf (int band) const noexcept;

        bool isAudible (int band) const noexcept;
        bool isAnySolo() const noexcept { return anySolo; }

    private:
        bool anySolo = false;
        std::array<uint8_t, numBands> mute {};
        std::array<uint8_t, numBands> solo {};
        std::array<uint8_t, numBands> effective {};
    };

    //==============================================================================
    // Knob tapers for x from 0 to 1.

    /** (15^x - 1) / 14 */
    float taperExp15 (float x) noexcept;
    /** 0.98 * (15^x - 1) / 14 + 0.01: 0 maps to 0.01, 1 to 0.99. */
    float taperExp15Bounded (float x) noexcept;
    /** (30^x - 1) / 29 */
    float taperExp30 (float x) noexcept;
    /** 0.98 * (30^x - 1) / 29 + 0.01 */
    float taperExp30Bounded (float x) noexcept;
    /** 0.98 * x + 0.01, the last step of the bounded tapers. */
    float taperBound (float x) noexcept;

    //==============================================================================
    /** The stages of a staged envelope: initial fall, delay, attack, sustain, release. The
    stage set-up lives here; the owner applies the increment (or the factor, in stage 0) and
    counts down. A stage whose length is 0 or less passes at once to the next. */
    class EnvelopeGenerator
    {
    public:
        enum Stage
        {
            initial = 0,
            delay = 1,
            attack = 2,
            sustain = 3,
            release = 4
        };

        /** Stage 0: level -0.666, counter = initialLength, factor 10^(-3 / n) (60 dB over n steps). */
        void start() noexcept;
        /** Stage 1: level 0, increment 0, counter = delayLength. */
        void startDelay() noexcept;
        /** Stage 2: level 0, counter = attackLength, increment = peak / attackLength. */
        void startAttack() noexcept;
        /** Stage 3: level = peak, increment 0, counter 100000000. */
        void startSustain() noexcept;
        /** Stage 4: counter = releaseLength, increment = (-1 - level) / releaseLength (toward -1). */
        void startRelease() noexcept;
        /** Level -1, increment 0, counter 100000000 (the stage stays). */
        void finish() noexcept;

        int32_t initialLength = 0;
        int32_t delayLength = 0;
        int32_t attackLength = 0;
        int32_t releaseLength = 0;
        float peak = 1.0f;

        int32_t stage = initial;
        int32_t counter = 0;
        float increment = 0.0f; // the factor in stage 0
        float level = 0.0f;
    };

    //==============================================================================
    /** A 0-to-1 ramp stepped once per block. */
    class LinearRamp
    {
    public:
        enum State
        {
            idle = 0,
            falling = 1,
            rising = 2
        };

        /** Steps by 1 / (time * 0.02 / 32): falling stops at 0 (staying in the falling state);
        rising stops at 1 and returns to idle; idle keeps the value. Returns the value. */
        float step() noexcept;

        int32_t state = idle;
        float value = 0.0f;
        float time = 1.0f;
    };

    /** Counts down; when the count is (or has just become) 0 and the state is non-zero, the state
    becomes 2. */
    class HoldCounter
    {
    public:
        /** Returns the count after the step. */
        int step() noexcept;

        int32_t count = 0;
        int32_t state = 0;
    };

    /** result = a * scale + offset. */
    class LinearMap
    {
    public:
        int apply (int a) noexcept;
        /** The map for one block: 32 * scale + offset. */
        int applyBlock() noexcept;

        int32_t offset = 0;
        int32_t scale = 1;
        int32_t result = 0;
    };

    //==============================================================================
    /** True when n is divisible by one of the 24 odd primes from 3 to 97. */
    bool isDivisibleBySmallPrime (int n) noexcept;

    /** The first odd length at or above n (n with its lowest bit set, then in steps of 2) that has
    no odd prime factor up to 97; the search stops at 10000 and returns the odd value reached. */
    int nextCoprimeLength (int n) noexcept;

    /** Each value becomes min (value, max), then max (that, 0). */
    void clampToRange (int* values, int count, int max) noexcept;

    //==============================================================================
    /** Waits for a fading level (written by another thread) to reach zero.
    wait() sleeps: never call it on the audio thread. */
    class FadeWaiter
    {
    public:
        /** Counts the request, sets busy and mode 1, and while level > 0 sleeps in steps of 2 ms
        until level <= 0 or 0.06 s have passed; then clears busy. */
        void wait() noexcept;

        std::atomic<int32_t> requestCount { 0 };
        std::atomic<int32_t> mode { 0 };
        std::atomic<float> level { 0.0f };
        std::atomic<bool> busy { false };
    };
} // namespace tw::dsp
