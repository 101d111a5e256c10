#pragma once

#include "dsp/filters/BiquadSection.h"

namespace tw::dsp
{
    /** Morphs a biquad between two settings A and B through its poles and zeros instead of its
    raw coefficients, so every setting in between is a sensible filter.

    Each quadratic (numerator and denominator) is described by a warped angle of its root radius
    and its value at DC, both interpolated geometrically, and the gain b0 likewise; when all four
    quadratics have real roots, each root is interpolated on its own through the same warped,
    geometric rule. x = 0 and x = 1 give A and B exactly. A value whose end points differ in sign
    (or one of which is 0) is interpolated linearly, since it has no geometric path.

    setMorph writes the result into up to two coefficient records and tells up to two listeners.
    It does no allocation and takes no lock; call it from one thread at a time (the thread that
    owns the targets).
*/
    class BiquadMorph
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;
            /** Called after the targets have been written. */
            virtual void biquadMorphChanged (const BiquadMorph& morph) = 0;
        };

        BiquadMorph() noexcept = default;

        /** The two end settings (stored coefficients: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2). */
        void setSettings (const BiquadCoefficients& a, const BiquadCoefficients& b) noexcept;

        /** Target slot 0 or 1 (null to remove). */
        void setTarget (int slot, BiquadCoefficients* target) noexcept { targets[slot & 1] = target; }
        /** Listener slot 0 or 1 (null to remove). */
        void setListener (int slot, Listener* listener) noexcept { listeners[slot & 1] = listener; }

        /** Recomputes the analysis when the settings changed, then writes the coefficients for x
        (0 = A, 1 = B) into the targets and tells the listeners. */
        void setMorph (float x) noexcept;

        /** The coefficients of the last setMorph. */
        const BiquadCoefficients& getCurrent() const noexcept { return current; }
        /** True when the last analysis found real roots in all four quadratics. */
        bool usesRealRoots() const noexcept { return realRoots; }

    private:
        /** A value of A and the natural log of B / A, or the plain values when they cannot be
        interpolated geometrically. */
        struct Path
        {
            double a = 0.0, logRatio = 0.0, b = 0.0;
            bool geometric = true;

            void set (double from, double to) noexcept;
            double at (double x) const noexcept;
        };

        /** A monic quadratic z^2 + p z + q through its warped root radius and DC value. */
        struct QuadraticPath
        {
            Path angle, dc;
            void set (double pA, double qA, double pB, double qB) noexcept;
            void at (double x, double& p, double& q) const noexcept;
        };

        /** A monic quadratic through its two real roots, each on its own warped path. */
        struct RootPairPath
        {
            Path root[2];
            void set (double pA, double qA, double pB, double qB) noexcept;
            void at (double x, double& p, double& q) const noexcept;
        };

        void analyse() noexcept;

        BiquadCoefficients settingA, settingB, current;
        bool dirty = true;
        bool realRoots = false;
        bool linearNumerator = false; // a b0 of 0: the numerator cannot be made monic
        Path gain;
        QuadraticPath numerator, denominator;
        RootPairPath numeratorRoots, denominatorRoots;
        BiquadCoefficients* targets[2] {};
        Listener* listeners[2] {};
    };
} // namespace tw::dsp
