/*
 * Moves an order and four sets of coefficients between a filter's vectors and fixed arrays of six
 * doubles; copyFrom takes the order along, while copyTo writes coefficients and leaves the
 * filter's order as it was.
 */
#include "dsp/design/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    void AnalogPrototype::copyFrom (const BaseFilter& filter) noexcept
    {
        order = filter.order;
        const auto copy = [] (const std::vector<double>& from, double* to)
        {
            // Slots beyond a shorter vector must read as 0, so an order-1 filter with two entries
            // gives zeros at indices 2 to 5.
            std::fill (to, to + maxOrder + 1, 0.0);
            std::copy_n (from.begin(), std::min<std::size_t> (from.size(), maxOrder + 1), to);
        };
        copy (filter.analogDenominator, analogDenominator);
        copy (filter.analogNumerator, analogNumerator);
        copy (filter.digitalDenominator, digitalDenominator);
        copy (filter.digitalNumerator, digitalNumerator);
    }

    void AnalogPrototype::copyTo (BaseFilter& filter) const noexcept
    {
        const auto copy = [] (const double* from, std::vector<double>& to)
        { std::copy_n (from, std::min<std::size_t> (to.size(), maxOrder + 1), to.begin()); };
        copy (analogDenominator, filter.analogDenominator);
        copy (analogNumerator, filter.analogNumerator);
        copy (digitalDenominator, filter.digitalDenominator);
        copy (digitalNumerator, filter.digitalNumerator);
    }
} // namespace tw::dsp
