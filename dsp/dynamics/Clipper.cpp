/*
 * Maps samples through a piecewise curve that depends on nothing but the current sample and the
 * stored coefficients. setup() reduces the limits and knee starts to breakpoints and three numbers
 * per side, which leaves comparisons and a polynomial or sine for each sample. Those numbers mean
 * different things for different types, so type and coefficients must come from the same setup()
 * call. The buffer functions then replace samples by the curve, keep only the difference, or add
 * the curve to the dry signal.
 */
#include "dsp/dynamics/Clipper.h"

#include <cmath>

namespace tw::dsp
{
    namespace
    {
        // The sine argument at which the sine knee reaches its limit with slope 0.
        constexpr float halfPi = 1.5707964f;
    }

    void Clipper::setup (float a, float b, int newType, float c, float d) noexcept
    {
        type = newType;

        switch (newType)
        {
            case hard:
                upperKnee = a;
                lowerKnee = b;
                break;

            case quadraticKnee:
            case quadraticGain:
                upperLimit = a;
                lowerLimit = b;
                upperKnee = c;
                lowerKnee = d;
                // Ending the knee at 2a - c lets one parabola leave the straight line with slope 1
                // and reach the limit with slope 0. With a = 1 and c = 0.5 the end is 1.5 and the
                // coefficients are -0.5, 1.5 and -0.125: x = 0.5 gives 0.5, x = 1.5 gives 1.
                upperKneeEnd = 2.0f * a - c;
                lowerKneeEnd = 2.0f * b - d;
                // A knee start on its limit leaves an empty knee: the curve becomes a hard corner.
                uq2 = a != c ? -0.25f / (a - c) : 0.0f;
                uq1 = -2.0f * (2.0f * a - c) * uq2;
                uq0 = c * c * uq2;
                lq2 = b != d ? -0.25f / (b - d) : 0.0f;
                lq1 = -2.0f * (2.0f * b - d) * lq2;
                lq0 = d * d * lq2;
                break;

            case sineKnee:
            {
                const float A = a - c;
                const float B = b - d;
                upperLimit = a;
                lowerLimit = b;
                upperKnee = c;
                lowerKnee = d;
                // A quarter sine period of height A starts with slope 1 and peaks at the limit: a
                // = 1, c = 0.5 ends at about 1.285.
                upperKneeEnd = A * halfPi + c;
                lowerKneeEnd = B * halfPi + d;
                // Height, offset and inverse height for sineValue(), not polynomial terms.
                uq2 = A;
                uq1 = c;
                uq0 = A != 0.0f ? 1.0f / A : 0.0f;
                lq2 = B;
                lq1 = d;
                lq0 = B != 0.0f ? 1.0f / B : 0.0f;
                break;
            }

            case oneSidedKnee:
            {
                upperLimit = a;
                upperKnee = c;
                upperKneeEnd = 2.0f * a - c;
                // q (x - c)^2, multiplied out, leaves 0 with slope 0 at c and joins x - a with
                // slope 1 at 2a - c. For a = 1 and c = 0.5, q is 0.5 and x = 1.5 gives 0.5 by both
                // formulas.
                const float q = a != c ? 1.0f / (4.0f * (a - c)) : 0.0f;
                uq2 = q;
                uq1 = -2.0f * c * q;
                uq0 = c * c * q;
                break;
            }

            default:
                break;
        }
    }

    //==============================================================================
    float Clipper::hardValue (float x) const noexcept
    {
        if (x > upperKnee)
            return upperKnee;

        if (x < lowerKnee)
            return lowerKnee;

        return x;
    }

    float Clipper::evaluateSoft (float x) const noexcept
    {
        // An empty knee has its end on its start, so the inner test fails and the limit is
        // returned; the zeroed coefficients are not reached.
        if (x > upperKnee)
            return x < upperKneeEnd ? (uq2 * x + uq1) * x + uq0 : upperLimit;

        if (x < lowerKnee)
            return x > lowerKneeEnd ? (lq2 * x + lq1) * x + lq0 : lowerLimit;

        return x;
    }

    float Clipper::sineValue (float x) const noexcept
    {
        if (x > upperKnee)
            return x < upperKneeEnd ? uq2 * std::sin ((x - uq1) * uq0) + uq1 : upperLimit;

        if (x < lowerKnee)
            return x > lowerKneeEnd ? lq2 * std::sin ((x - lq1) * lq0) + lq1 : lowerLimit;

        return x;
    }

    float Clipper::evaluateKnee (float x) const noexcept
    {
        if (x > upperKneeEnd)
            return x - upperLimit;

        if (x > upperKnee)
            return (uq2 * x + uq1) * x + uq0;

        // NaN fails both comparisons and also ends here as 0.
        return 0.0f;
    }

    float Clipper::gainValue (float x) const noexcept
    {
        // The knee starts must lie on either side of 0 (or on it), so that x = 0 takes the branch
        // without the division. With limit 1, x = 2 gives a gain of 0.5.
        if (x > upperKnee || x < lowerKnee)
            return evaluateSoft (x) / x;

        return 1.0f;
    }

    float Clipper::shape (float x) const noexcept
    {
        switch (type)
        {
            case hard: return hardValue (x);
            case quadraticKnee: return evaluateSoft (x);
            case sineKnee: return sineValue (x);
            case oneSidedKnee: return evaluateKnee (x);
            case quadraticGain: return gainValue (x);
            default: return x;
        }
    }

    //==============================================================================
    void Clipper::process (float* samples, int count) noexcept
    {
        // Choosing the curve outside the loops tests the type once per call instead of once per
        // sample. An unknown type leaves the samples as they are.
        switch (type)
        {
            case hard:
                for (int i = 0; i < count; ++i)
                    samples[i] = hardValue (samples[i]);
                break;

            case quadraticKnee:
                for (int i = 0; i < count; ++i)
                    samples[i] = evaluateSoft (samples[i]);
                break;

            case sineKnee:
                for (int i = 0; i < count; ++i)
                    samples[i] = sineValue (samples[i]);
                break;

            case oneSidedKnee:
                for (int i = 0; i < count; ++i)
                    samples[i] = evaluateKnee (samples[i]);
                break;

            case quadraticGain:
                for (int i = 0; i < count; ++i)
                    samples[i] = gainValue (samples[i]);
                break;

            default:
                break;
        }
    }

    float Clipper::processAndMeasure (float* samples, int count) noexcept
    {
        float sum = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float y = shape (x);
            samples[i] = y;
            sum += std::abs (x - y);
        }

        return sum;
    }

    void Clipper::processResidual (float* samples) noexcept
    {
        // The other types store different coefficients, which evaluateSoft() would misread.
        if (type != quadraticKnee)
            return;

        for (int i = 0; i < kBlockSize; ++i)
            samples[i] = evaluateSoft (samples[i]) - samples[i];
    }

    void Clipper::processParallel (float* samples, int count, float gain) noexcept
    {
        // For this type shape() returns a gain, not a signal that could be added to the input. An
        // unknown type makes shape() the identity, so x becomes x (1 + gain).
        if (type == quadraticGain)
            return;

        for (int i = 0; i < count; ++i)
            samples[i] += shape (gain * samples[i]);
    }

    void Clipper::processFilteredParallel (float* samples, int count, FirstOrderSection& filter, float gain) noexcept
    {
        if (type == quadraticGain)
            return;

        // The filter feeds only the shaped path; the sample it is added to stays unfiltered.
        for (int i = 0; i < count; ++i)
            samples[i] += shape (gain * filter.processSample (samples[i]));
    }
} // namespace tw::dsp
