#pragma once

#include "dsp/filters/FirstOrderSection.h"

#include <cstdint>

namespace tw::dsp
{
    /** A memoryless waveshaper with five curves:
    0 hard clip, 1 quadratic knee, 2 sine knee, 3 one-sided soft knee (the amount by which the
    input exceeds a threshold, for gain computers), 4 the gain of curve 1 (shaped / input).

    setup() must run before the first use (message thread or between blocks). The process
    functions run on the audio thread and allocate nothing. A NaN sample passes through the
    curves 0 to 2 unchanged.
*/
    class Clipper
    {
    public:
        enum Type : int32_t
        {
            hard = 0,
            quadraticKnee = 1,
            sineKnee = 2,
            oneSidedKnee = 3,
            quadraticGain = 4
        };

        Clipper() noexcept = default;
        virtual ~Clipper() = default;

        /** Sets the curve. `upper` and `lower` are the limits (type 3: `upper` is the threshold),
        the knee starts where the curves leave the straight line. A knee start equal to its
        limit gives the hard corner of curve 0 on that side. */
        void setup (float upper, float lower, int type, float upperKneeStart, float lowerKneeStart) noexcept;

        /** Shapes `count` samples in place. */
        void process (float* samples, int count) noexcept;
        /** Shapes the block's 32 samples in place. */
        void processBlock (SampleBlock& block) noexcept { process (block.data(), kBlockSize); }
        /** As process(); returns the sum over the samples of |input - output|. */
        float processAndMeasure (float* samples, int count) noexcept;
        /** Type 1 only (other types leave the block alone): each of the 32 samples becomes
        shaped(x) - x, the part the curve removes. */
        void processResidual (float* samples) noexcept;
        /** Types 0 to 3: x + shape (gain x); type 4 leaves the samples unchanged. */
        void processParallel (float* samples, int count, float gain) noexcept;
        /** Types 0 to 3: x + shape (gain filter (x)), one filter step per sample; type 4 leaves
        the samples (and the filter) unchanged. */
        void processFilteredParallel (float* samples, int count, FirstOrderSection& filter, float gain) noexcept;

        /** One sample through the type 1 curve. */
        float evaluateSoft (float x) const noexcept;
        /** One sample through the type 3 curve. */
        float evaluateKnee (float x) const noexcept;
        /** One sample through the configured curve. */
        float shape (float x) const noexcept;

        int getType() const noexcept { return type; }

    protected:
        float hardValue (float x) const noexcept;
        float sineValue (float x) const noexcept;
        float gainValue (float x) const noexcept;

        int32_t type = hard;
        float upperKnee = 1.0f;
        float lowerKnee = -1.0f;
        float upperKneeEnd = 1.0f;
        float lowerKneeEnd = -1.0f;
        float upperLimit = 1.0f;
        float lowerLimit = -1.0f;
        float lq2 = 0.0f, lq1 = 0.0f, lq0 = 0.0f;
        float uq2 = 0.0f, uq1 = 0.0f, uq0 = 0.0f;
    };
} // namespace tw::dsp
