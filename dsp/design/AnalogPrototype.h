#pragma once

#include "dsp/filters/BaseFilter.h"

namespace tw::dsp
{
    /** An analog prototype of order 0 to 5 with room for its digital coefficients, held in fixed
        arrays so that designs can run on the audio thread (a BaseFilter allocates its arrays).

        Same layout as BaseFilter's arrays: analog coefficients in rising powers of s (rad/s),
        digital ones in rising powers of z^-1, digitalDenominator[0] = 1 after normalisation.
    */
    struct AnalogPrototype
    {
        static constexpr int maxOrder = 5;

        int order = 2;
        double analogDenominator[maxOrder + 1] {};
        double analogNumerator[maxOrder + 1] {};
        double digitalDenominator[maxOrder + 1] {};
        double digitalNumerator[maxOrder + 1] {};

        /** Copies order and the coefficients a BaseFilter holds, as far as they fit. */
        void copyFrom (const BaseFilter& filter) noexcept;
        /** Writes the coefficients back into the filter's existing arrays (no allocation). */
        void copyTo (BaseFilter& filter) const noexcept;
    };

} // namespace tw::dsp
