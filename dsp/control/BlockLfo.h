#pragma once

#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** A block-rate oscillator: one value per 32-sample block, seven shapes.

    The phase is an unsigned 32-bit accumulator that wraps modulo 2^32 (one nominal cycle is
    4294901760 units, 2^32 - 65536, so the true cycle is a factor 1.0000153 shorter). Shapes
    read the phase as a signed fraction x = phase * 2^-31 in [-1, 1):

    0 triangle, 1 square, 2 saw, 3 sine, 4 random hold (a new value from the shared noise
    generator at each sign change of the phase), 5 skewed triangle (rises from -1 to +1 up to
    the skew point, falls back to -1), 6 a blend of -cos and the triangle by `skew`.

    Setters run on the message thread between blocks, next() on the audio thread. Nothing
    allocates and nothing locks.
*/
    class BlockLfo
    {
    public:
        /** 1 Hz triangle at 44100 Hz, skew 0.5, phase as after setPhase (0); the constructor then
        advances the phase once. */
        BlockLfo() noexcept;

        /** Stores the rate (Hz), skew (0 to 1) and shape, and recomputes the phase step and the
        skewed-triangle lines. The skew of the skewed triangle is kept inside
        [minimumSkew, 1 - minimumSkew] so that neither of its lines becomes vertical. */
        void set (float rateHz, float skew, int shape) noexcept;

        /** Sets the free-running rate in Hz. */
        void setRate (float rateHz) noexcept;

        /** Sets the sample rate in Hz (the block rate is a 32nd of it). Non-positive or non-finite
        rates are ignored. */
        void setSampleRate (float sampleRate) noexcept;

        /** Tempo sync: when on, the rate is one cycle per `division` whole notes at `tempo`. */
        void setSynced (bool shouldSync) noexcept
        {
            synced = shouldSync;
            updateIncrement();
        }
        void setTempo (float beatsPerMinute) noexcept
        {
            tempo = beatsPerMinute;
            updateIncrement();
        }
        void setDivision (float wholeNotes) noexcept
        {
            division = wholeNotes;
            updateIncrement();
        }

        /** Recomputes the phase step from the rate, or from tempo and division when synced. */
        void updateIncrement() noexcept;

        /** Sets the phase to p (0 to 1 is one cycle; 0 is the triangle's top), then returns next(). */
        float setPhase (float p) noexcept;

        /** The value at the current phase; then the phase advances by one block. Audio thread. */
        float next() noexcept;

        /** The value at the current phase shifted by p cycles; then the phase advances as in next(). */
        float valueAtOffset (float p) noexcept;

        //==============================================================================
        int getShape() const noexcept { return shape; }
        float getRate() const noexcept { return rate; }
        float getSkew() const noexcept { return skew; }
        float getBlockRate() const noexcept { return blockRate; }
        float getPhaseOffset() const noexcept { return phaseOffset; }
        bool isSynced() const noexcept { return synced; }

        /** The phase step per block, as a signed number of phase units. */
        int32_t getIncrement() const noexcept { return static_cast<int32_t> (increment); }

        /** The raw accumulator and its signed reading. */
        uint32_t getPhase() const noexcept { return phase; }
        int32_t getSignedPhase() const noexcept { return toSigned (phase); }

        /** Sets the raw accumulator (tests, and owners that restore a state). */
        void setRawPhase (uint32_t newPhase) noexcept { phase = newPhase; }

        /** Phase units per nominal cycle. */
        static constexpr double unitsPerCycle = 4294901760.0;

        /** The skewed triangle keeps its breakpoint at least this far from either end of the cycle. */
        static constexpr float minimumSkew = 0.001f;

        /** Converts a number of phase units held in a double to the accumulator's modulo-2^32 form
        without an out-of-range conversion (non-finite values give 0). */
        static uint32_t wrapUnits (double units) noexcept;

        static int32_t toSigned (uint32_t u) noexcept
        {
            return u < 0x80000000u ? static_cast<int32_t> (u)
                                   : static_cast<int32_t> (u - 0x80000000u) - 0x7fffffff - 1;
        }

    private:
        float valueAt (uint32_t atPhase) noexcept;
        void updateSkewLines() noexcept;

        float blockRate = 1378.125f;
        float period = 1.0f / 1378.125f;
        int32_t shape = 0;
        float rate = 1.0f;
        float division = 1.0f;
        [[maybe_unused]] int32_t spare = 0; // keeps the record's layout
        float tempo = 120.0f;
        float skew = 0.5f;
        bool synced = false;
        uint32_t increment = 3116482u;
        int32_t breakpoint = 0;
        float phaseOffset = 0.0f;
        float held = 0.0f;
        float slopeUp = 2.0f, offsetUp = 1.0f, slopeDown = -2.0f, offsetDown = 1.0f;
        uint32_t phase = 0x80008000u; // what setPhase (0) sets: -2147450880 as a signed value
    };

    //==============================================================================
    /** A leaner block-rate oscillator (shapes 0 to 3 of BlockLfo) whose output fades in by 40 dB
    over a given time after each set(). Setters on the message thread, next() on the audio
    thread; nothing allocates. */
    class FadeInLfo
    {
    public:
        FadeInLfo() noexcept = default;

        /** Non-positive or non-finite rates are ignored. */
        void setSampleRate (float sampleRate) noexcept;

        /** Shape 0 to 3, rate in Hz and fade time in seconds: the fade takes trunc (blockRate *
        fadeTime) blocks, rising by the factor 10^(2/blocks) per block from -40 dB. */
        void set (int shape, float rateHz, float fadeTimeSeconds) noexcept;

        /** Sets the phase as BlockLfo::setPhase does (without advancing it). */
        void setPhase (float p) noexcept;

        /** The shape value (times the fade gain while fading); then the phase advances. */
        float next() noexcept;

        int getFadeBlocksLeft() const noexcept { return fadeCounter; }
        float getFadeGain() const noexcept { return fadeGain; }

    private:
        float blockRate = 1378.125f;
        float period = 1.0f / 1378.125f;
        int32_t shape = 0;
        float rate = 1.0f;
        uint32_t increment = 3116482u;
        uint32_t phase = 0x80008000u;
        int32_t fadeCounter = 0;
        float fadeGain = 1.0f;
        float fadeFactor = 1.0f;
    };
} // namespace tw::dsp
