#pragma once

#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    /** A gate's gain curve: a block whose peak passes the threshold opens the gate (the gain rises
    towards 1, 99 % within the attack time); after the last such block the gain keeps rising for
    the hold time, then falls by 40 dB per release time.

    Setters between blocks; process on the audio thread. Nothing allocates.
*/
    class GateEnvelope
    {
    public:
        /** 44.1 kHz, threshold -50 dB, attack 1 ms, release 0.2 s, hold 0.1 s. */
        GateEnvelope() noexcept;

        void setSampleRate (float rate) noexcept;
        void setThresholdDb (float db) noexcept;
        void setAttack (float seconds) noexcept;
        void setRelease (float seconds) noexcept;
        void setHold (float seconds) noexcept;

        /** Writes the gain of each of the 32 samples into gainOut, from the level of `in`. */
        void process (SampleBlock& gainOut, const SampleBlock& in) noexcept;
        /** Gain and hold counter 0. */
        void reset() noexcept;
        float gainNow() const noexcept { return gain; }

        int getHoldSamples() const noexcept { return holdSamples; }

    private:
        float sampleRate = 44100.0f;
        float thresholdDb = -50.0f;
        float attackTime = 0.001f, releaseTime = 0.2f, holdTime = 0.1f;
        float threshold = 0.0f;
        float attackCoef = 0.0f, releaseCoef = 0.0f;
        int holdSamples = 0;
        float gain = 0.0f;
        int holdCounter = 0;
    };
} // namespace tw::dsp
