#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/dynamics/Clipper.h"

namespace tw::dsp
{
    /** A feedback limiter: each sample is scaled by exp (-12 e^3) of an envelope that follows the
    scaled output (fast attack, slower release), then a soft clipper catches what is left.

    Setters between blocks; process on the audio thread. Nothing allocates.
*/
    class EnvelopeLimiter
    {
    public:
        /** 44.1 kHz, attack 0.3 s, release 0.07 s, clipper at +-1.4 (knees at +-0.7), gains 1. */
        EnvelopeLimiter() noexcept;

        /** Stores the rate and re-derives attack 0.3 s, release 0.07 s and the clipper at 1.4. */
        void setSampleRate (float rate) noexcept;
        /** attackFactor = 1 - 10^(-2 / (rate s)) (99 % of a step within s). */
        void setAttack (float seconds) noexcept;
        /** releaseCoefficient = 10^(-2 / (rate s)) (40 dB within s). */
        void setRelease (float seconds) noexcept;
        /** releaseCoefficient = 2.718^(-1 / (rate s)) (one time constant s). */
        void setReleaseTimeConstant (float seconds) noexcept;
        /** The clipper at +-limit with knees at +-limit / 2 (quadratic knee). */
        void setClip (float limit) noexcept;
        void setGains (float input, float output) noexcept
        {
            inputGain = input;
            outputGain = output;
        }

        /** Limits the block in place; `gain` multiplies the input gain for this block. Audio thread. */
        void process (SampleBlock& block, float gain) noexcept;

        /** Envelope 0. */
        void reset() noexcept { envelope = 0.0f; }

        float getEnvelope() const noexcept { return envelope; }
        float getAttackFactor() const noexcept { return attackFactor; }
        float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    private:
        float sampleRate = 44100.0f;
        float inputGain = 1.0f, outputGain = 1.0f;
        float envelope = 0.0f;
        float attackFactor = 0.0f;
        float releaseCoefficient = 0.0f;
        Clipper clipper;
    };
} // namespace tw::dsp
