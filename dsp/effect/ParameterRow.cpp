/*
 * Converts a parameter between its plain value and its position from 0 to 1, following the curve
 * named in its table row. normalisedToValue() goes from position to value; valueToNormalised()
 * first clamps the caller's value in place, then solves the same curve for the position. The two
 * switches mirror each other, so a changed formula in one needs its inverse changed in the other.
 * No state is kept between calls.
 */
#include "dsp/effect/ParameterRow.h"

#include <cmath>

namespace tw::dsp
{
    // Arithmetic is single precision; powers and logarithms are taken in double and rounded to
    // single. The logarithms appear only as ratios, so their base does not matter.
    namespace
    {
        constexpr float splitPoint = 0.7777778f;  // 7/9: where SplitWithOff passes 0
        constexpr float splitUpper = 0.22222222f; // 2/9

        inline float power (float base, float exponent) noexcept
        {
            return static_cast<float> (std::pow (static_cast<double> (base), static_cast<double> (exponent)));
        }

        // Solves exponential() for its position: with v = lo * (hi / lo)^n, n is logRatio (v / lo,
        // hi / lo).
        inline float logRatio (float num, float den) noexcept
        {
            return static_cast<float> (std::log (static_cast<double> (num)) / std::log (static_cast<double> (den)));
        }

        inline float linear (float lo, float hi, float n) noexcept
        {
            return lo + (hi - lo) * n;
        }

        // Equal steps of n multiply the value by equal factors: from 20 to 20000, n = 0.5 gives 20
        // * 1000^0.5, about 632.
        inline float exponential (float lo, float hi, float n) noexcept
        {
            return lo * power (hi / lo, n);
        }

        // Halves away from zero, by truncation (the range is small enough to fit an int).
        inline float roundHalfAway (float x) noexcept
        {
            return x >= 0.0f ? std::trunc (x + 0.5f) : std::trunc (x - 0.5f);
        }
    }

    float normalisedToValue (const ParameterRow& row, float n) noexcept
    {
        const float lo = row.min;
        const float hi = row.max;

        // A position that is not a number (a damaged host value) counts as the bottom.
        if (std::isnan (n))
            n = 0.0f;

        switch (row.curve)
        {
            case ParameterCurve::Exponential:
                return exponential (lo, hi, n);

            case ParameterCurve::Stepped:
                // From 0 to 4, n = 0.4 gives 1.6 and so 2.
                return roundHalfAway (linear (lo, hi, n));

            case ParameterCurve::LinearWithOff:
                return n <= 0.0f ? kParameterOffValue : linear (lo, hi, n);

            // The ends are exact comparisons, so any position just inside them falls back to the
            // min to max curve.
            case ParameterCurve::ExponentialWithEnds:
                if (n == 0.0f)
                    return 0.0f;
                if (n == 1.0f)
                    return 1000.0f;
                return exponential (lo, hi, n);

            // Each half is scaled by its own end, so the range may be lopsided: from -24 to 12, n
            // = 0.25 gives -12 and n = 0.75 gives 6.
            case ParameterCurve::BipolarLinear:
                if (n == 0.5f)
                    return 0.0f;
                if (n > 0.5f)
                    return 2.0f * hi * (n - 0.5f);
                return 2.0f * lo * (0.5f - n);

            // The value jumps from 0 to min in magnitude just off the centre. With min 0.1 and max
            // 10, n = 0.75 gives 0.1 * 100^0.5 = 1, and n = 0.25 gives -1.
            case ParameterCurve::BipolarExponential:
                if (n == 0.5f)
                    return 0.0f;
                if (n > 0.5f)
                    return lo * power (hi / lo, 2.0f * n - 1.0f);
                return -lo * power (hi / lo, 1.0f - 2.0f * n);

            // The exponential curve turned end for end: from 10 to 1000, n = 0.5 gives 1010 - 100
            // = 910.
            case ParameterCurve::ReverseExponential:
                return lo + hi - lo * power (hi / lo, 1.0f - n);

            // Two exponentials meet at 1. With min 0.25 and max 16, n = 0.25 gives 0.5 and n =
            // 0.75 gives 4; the exact test keeps the centre free of rounding.
            case ParameterCurve::Ratio:
                if (n == 0.5f)
                    return 1.0f;
                if (n < 0.5f)
                    return lo * power (1.0f / lo, 2.0f * n);
                return power (hi, 2.0f * n - 1.0f);

            case ParameterCurve::TwoSlopeWithOff:
            {
                if (n == 0.0f)
                    return kParameterOffValue;

                // s runs from 0 to 3 and both branches give 2 at n = 0.5, so the lower half covers
                // two thirds of the range. From -60 to 0, n = 0.25 gives -40, 0.5 gives -20 and
                // 0.75 gives -10.
                const float s = n <= 0.5f ? 4.0f * n : 2.0f * (n + 0.5f);
                return lo + (hi - lo) * s / 3.0f;
            }

            // Seven ninths of the travel lead from min up to 0 and the rest from 0 to max,
            // whatever the two ends are.
            case ParameterCurve::SplitWithOff:
                if (n <= 0.0f)
                    return kParameterOffValue;
                if (n < splitPoint)
                    return (1.0f - n / splitPoint) * lo;
                return (n - splitPoint) / splitUpper * hi;

            case ParameterCurve::Linear:
            default:
                return linear (lo, hi, n);
        }
    }

    float valueToNormalised (const ParameterRow& row, float& value) noexcept
    {
        const float lo = row.min;
        const float hi = row.max;

        // Clamp first and hand the clamped value back to the caller. A value that is not a number
        // (a damaged host or state value) is taken as the bottom of the clamp range, so no NaN
        // reaches a model's state.
        switch (row.curve)
        {
            case ParameterCurve::Linear:
            case ParameterCurve::BipolarLinear:
                if (std::isnan (value))
                    value = hi < lo ? hi : lo;

                // A linear row may run downwards, with min above max, so the clamp bounds swap.
                // The position formula needs no such case: from 10 down to 0, 2.5 gives -7.5 / -10
                // = 0.75.
                if (hi < lo)
                {
                    if (value < hi)
                        value = hi;
                    if (value > lo)
                        value = lo;
                }
                else
                {
                    if (value < lo)
                        value = lo;
                    if (value > hi)
                        value = hi;
                }
                break;

            case ParameterCurve::LinearWithOff:
            case ParameterCurve::TwoSlopeWithOff:
            case ParameterCurve::SplitWithOff:
                // Only from above, so the off value stays as it is.
                if (std::isnan (value))
                    value = lo;

                if (value > hi)
                    value = hi;
                break;

            // The range is symmetric about 0, so max bounds both sides; min is only the smallest
            // magnitude and plays no part in the clamp.
            case ParameterCurve::BipolarExponential:
                if (std::isnan (value))
                    value = -hi;

                if (value < -hi)
                    value = -hi;
                if (value > hi)
                    value = hi;
                break;

            default:
                if (std::isnan (value))
                    value = lo;

                if (value < lo)
                    value = lo;
                if (value > hi)
                    value = hi;
                break;
        }

        const float v = value;

        switch (row.curve)
        {
            case ParameterCurve::Exponential:
            case ParameterCurve::ExponentialWithEnds:
                return logRatio (v / lo, hi / lo);

            // A value below min, such as -1000, answers 0 and stays unchanged for the caller. Min
            // itself also answers 0, the position normalisedToValue() reads as off.
            case ParameterCurve::LinearWithOff:
                if (v < lo)
                    return 0.0f;
                return (v - lo) / (hi - lo);

            case ParameterCurve::BipolarLinear:
                if (v < 0.0f)
                    return 0.5f - 0.5f * v / lo;
                return 0.5f + 0.5f * v / hi;

            // Magnitudes below min have no position of their own and share the centre; the
            // caller's value is not changed to 0.
            case ParameterCurve::BipolarExponential:
                if (-lo < v && v < lo)
                    return 0.5f;
                if (v > 0.0f)
                    return 0.5f + 0.5f * logRatio (v / lo, hi / lo);
                return 0.5f - 0.5f * logRatio (-v / lo, hi / lo);

            // Undoes the mirroring first: from 10 to 1000, 910 becomes 100 / 10 = 10, whose log
            // ratio to 100 is 0.5, so the position is 0.5.
            case ParameterCurve::ReverseExponential:
                return 1.0f - logRatio ((lo + hi - v) / lo, hi / lo);

            case ParameterCurve::Ratio:
                if (v == 1.0f)
                    return 0.5f;
                if (v < 1.0f)
                    return 0.5f * logRatio (v / lo, 1.0f / lo);
                return 0.5f + 0.5f * logRatio (v, hi);

            case ParameterCurve::TwoSlopeWithOff:
                if (v < lo)
                    return 0.0f;
                // The bound is the value at position 0.5. From -60 to 0 it is -20: -40 gives 60 /
                // 240 = 0.25, and -10 gives 150 / 120 - 0.5 = 0.75.
                if (v <= lo + 2.0f * (hi - lo) / 3.0f)
                    return 3.0f * (v - lo) / (4.0f * (hi - lo));
                return 3.0f * (v - lo) / (2.0f * (hi - lo)) - 0.5f;

            case ParameterCurve::SplitWithOff:
                if (v < lo)
                    return 0.0f;
                // 0 belongs to this branch and gives splitPoint, where the upper one starts, so
                // the halves join without a gap.
                if (v <= 0.0f)
                    return (1.0f - v / lo) * splitPoint;
                return splitPoint + splitUpper * v / hi;

            case ParameterCurve::Linear:
            // Stepped values are not rounded here: on 0 to 4, 1.5 answers 0.375.
            case ParameterCurve::Stepped:
            default:
                return (v - lo) / (hi - lo);
        }
    }
} // namespace tw::dsp
