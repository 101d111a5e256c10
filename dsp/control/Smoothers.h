#pragma once

namespace tw::dsp
{
    //==============================================================================
    /** A gain that glides once per 32-sample block towards its target:
    current += (target - current) * 0.08, snapping to exactly 0 below 1e-6.

    The target is factorA * value * factorB after every setter: `value` is the level the owner
    asks for, factorA the on/off switch (setEnabled) and factorB an extra factor (a mute, a
    compensation gain). Setters may be called from the message thread between blocks; next()
    runs on the audio thread. Nothing allocates.
*/
    class SmoothedGain
    {
    public:
        SmoothedGain() noexcept = default;

        /** Sets the requested linear level; the gain glides there. */
        void setValue (float newValue) noexcept
        {
            value = newValue;
            updateTarget();
        }

        /** Sets the requested linear level and jumps to the resulting target at once. */
        void setValueImmediately (float newValue) noexcept
        {
            value = newValue;
            updateTarget();
            current = target;
        }

        /** Sets the requested level in dB (10^(dB/20)). */
        void setValueDb (float gainDb) noexcept;

        /** Switches the gain on (factorA 1) or off (factorA 0, gliding to silence). */
        void setEnabled (bool shouldBeOn) noexcept
        {
            factorA = shouldBeOn ? 1.0f : 0.0f;
            updateTarget();
        }

        /** Sets the second factor of the target. */
        void setFactorB (float newFactor) noexcept
        {
            factorB = newFactor;
            updateTarget();
        }

        /** One block's step of the glide; returns the new current gain. Audio thread. */
        float next() noexcept
        {
            current += (target - current) * 0.08f;

            // The floor is compared in double: a current of exactly 1e-6f (just below 1e-6) snaps.
            const double magnitude = current < 0.0f ? -static_cast<double> (current) : static_cast<double> (current);

            if (magnitude < 1.0e-6)
                current = 0.0f;

            return current;
        }

        float getTarget() const noexcept { return target; }
        float getCurrent() const noexcept { return current; }
        float getValue() const noexcept { return value; }
        bool isEnabled() const noexcept { return factorA != 0.0f; }

        /** Sets the current gain directly (tests, and owners that restore a state). */
        void setCurrent (float newCurrent) noexcept { current = newCurrent; }

    private:
        void updateTarget() noexcept { target = factorA * value * factorB; }

        float current = 0.0f, target = 0.0f, value = 0.0f, factorA = 1.0f, factorB = 1.0f;
    };

    //==============================================================================
    /** Moves a value towards its target by at most 2e-4 per call. Audio thread; no allocation. */
    class SlewLimiter
    {
    public:
        SlewLimiter() noexcept = default;

        void setTarget (float newTarget) noexcept { target = newTarget; }
        void setCurrent (float newCurrent) noexcept { current = newCurrent; }

        /** One step: current += clamp (target - current, -2e-4, +2e-4); returns current. */
        float next() noexcept
        {
            float delta = target - current;

            if (delta > maxStep)
                delta = maxStep;
            else if (delta < -maxStep)
                delta = -maxStep;

            current += delta;
            return current;
        }

        float getCurrent() const noexcept { return current; }
        float getTarget() const noexcept { return target; }

        static constexpr float maxStep = 2.0e-4f;

    private:
        float current = 0.0f, target = 0.0f;
    };

    //==============================================================================
    /** A value that walks to its target in fixed steps and then stops: additive steps of `step`,
    or multiplicative steps of x1.005 up and x0.99502486 (1/1.005) down. It lands exactly on the
    target. Audio thread; no allocation.
*/
    class GlideValue
    {
    public:
        GlideValue() noexcept = default;

        /** Starts a glide from the current value towards newTarget (nothing to do when equal). */
        void setTarget (float newTarget) noexcept
        {
            target = newTarget;
            active = (target != current);
        }

        /** Jumps to a value and stops any glide. */
        void setImmediately (float newValue) noexcept
        {
            current = target = newValue;
            active = false;
        }

        /** Chooses multiplicative (true) or additive (false) steps. */
        void setMultiplicative (bool shouldMultiply) noexcept { multiplicative = shouldMultiply; }

        /** The size of an additive step. */
        void setStepSize (float newStep) noexcept { stepSize = newStep; }

        /** One step; false when no glide is active (the value is then left alone). */
        bool step() noexcept;

        float getCurrent() const noexcept { return current; }
        float getTarget() const noexcept { return target; }
        bool isActive() const noexcept { return active; }

    private:
        float current = 1.0f, target = 1.0f;
        bool active = false, multiplicative = false;
        float stepSize = 0.01f;
    };
} // namespace tw::dsp
