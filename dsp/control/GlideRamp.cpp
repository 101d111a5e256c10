/*
 * Moves a control value one step per call towards its target and stops exactly on it.
 */
#include "dsp/control/GlideRamp.h"

namespace tw::dsp
{
    bool GlideRamp::step() noexcept
    {
        if (! active)
            return false;

        const bool rising = value < target;
        float next;

        if (multiplicative)
            next = rising ? value * 1.005f : value * 0.99502486f;
        else
        {
            const float increment = coarse ? 0.01f : 0.001f;
            next = rising ? value + increment : value - increment;
        }

        // A step that reaches or passes the target lands on it: 0.495 + 0.01 with target 0.5 gives
        // 0.5, and the call still returns true.
        if (rising ? next >= target : next <= target)
        {
            value = target;
            active = false;
        }
        else
            value = next;

        return true;
    }
} // namespace tw::dsp
