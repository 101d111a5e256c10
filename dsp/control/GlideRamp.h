#pragma once

namespace tw::dsp
{
    /** A control value that moves towards its target in small steps, one step per call (the
    equaliser models call step() once per block and redesign while it moves).

    Multiplicative ramps step by a factor of 1.005 up or 0.99502486 down (about 0.043 dB);
    additive ramps by 0.01 (coarse) or 0.001. The last step lands exactly on the target.
    A plain record: the owner sets the fields between blocks. Nothing allocates.
*/
    class GlideRamp
    {
    public:
        GlideRamp() noexcept = default;
        GlideRamp (float initialValue, bool isMultiplicative, bool isCoarse) noexcept
            : value (initialValue), target (initialValue), multiplicative (isMultiplicative), coarse (isCoarse)
        {
        }

        /** A new target; the ramp becomes active unless the value is already there. */
        void setTarget (float newTarget) noexcept
        {
            target = newTarget;
            active = value != target;
        }

        /** Moves the value to the target at once and stops the ramp. */
        void jumpToTarget() noexcept
        {
            value = target;
            active = false;
        }

        /** One step; returns whether the ramp was active before it. */
        bool step() noexcept;

        float value = 0.0f;
        float target = 0.0f;
        bool active = false;
        bool multiplicative = false;
        bool coarse = false;
    };
} // namespace tw::dsp
