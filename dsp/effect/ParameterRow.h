#pragma once

#include <cstdint>

namespace tw::dsp
{
    /** The eleven curves that map a parameter's plain value onto the normalised range 0 to 1.
    The code is stored in ParameterRow::curve; a code outside 0 to 10 behaves as Linear. */
    struct ParameterCurve
    {
        enum : int32_t
        {
            Linear = 0,              // min to max
            Exponential = 1,         // min to max, both positive
            Stepped = 2,             // integers from min to max
            LinearWithOff = 3,       // -1000 (off), then min to max
            ExponentialWithEnds = 4, // 0 at the bottom end, 1000 at the top, min to max between
            BipolarLinear = 5,       // min (negative) to max (positive), 0 in the middle
            BipolarExponential = 6,  // -max to max; min (positive) is the smallest magnitude
            ReverseExponential = 7,  // min to max, resolution concentrated at the top
            Ratio = 8,               // min (below 1) to max (above 1), 1 in the middle
            TwoSlopeWithOff = 9,     // -1000 (off), then min to max with two slopes
            SplitWithOff = 10        // -1000 (off), then min (negative) to 0 to max
        };
    };

    /** The value that stands for "off" on the curves with an off position (levels in dB). */
    constexpr float kParameterOffValue = -1000.0f;

    /** One row of a model's static, read-only parameter table (indexed by parameter index). */
    struct ParameterRow
    {
        int32_t curve;    // a ParameterCurve code
        float min;        // lower end of the plain range (its role depends on the curve)
        float max;        // upper end of the plain range
        const char* name; // display name, e.g. "Gain"
        const char* unit; // unit text, e.g. "dB"; null for unitless rows
    };

    /** Clamps `value` in place to the row's range (by the rules of its curve) and returns its
    normalised position 0 to 1. A NaN value becomes the bottom of the clamp range. The row must
    satisfy its curve's range assumptions (see the curve list); nothing is checked.
    Pure arithmetic: real-time safe, any thread. */
    float valueToNormalised (const ParameterRow& row, float& value) noexcept;

    /** The plain value of a normalised position (0 to 1) on the row's curve; a NaN position counts
    as 0. Positions outside 0 to 1 are not clamped (setParameter clamps the plain value).
    Real-time safe. */
    float normalisedToValue (const ParameterRow& row, float normalised) noexcept;
} // namespace tw::dsp
