/*
 * Converts a decibel level into a linear gain target and walks a value to its target in fixed
 * steps or fixed ratios.
 */
#include "dsp/control/Smoothers.h"

#include <cmath>

namespace tw::dsp
{
    void SmoothedGain::setValueDb (float gainDb) noexcept
    {
        setValue (std::pow (10.0f, gainDb / 20.0f));
    }

    bool GlideValue::step() noexcept
    {
        if (! active)
            return false;

        const float a = current;
        const float b = target;

        if (a < b)
        {
            const float up = multiplicative ? a * 1.005f : a + stepSize;
            current = up;

            // The landing step clears active but still returns true, so a caller acting on the
            // result also handles the final value.
            if (up >= b)
            {
                current = b;
                active = false;
            }
        }
        else
        {
            const float down = multiplicative ? a * 0.99502486f : a - stepSize;
            current = down;

            if (down <= b)
            {
                current = b;
                active = false;
            }
        }

        return true;
    }
} // namespace tw::dsp
