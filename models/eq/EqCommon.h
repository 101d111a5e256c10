#pragma once

#include "dsp/effect/ModelUnits.h"

#include "dsp/design/IirDesign.h"
#include "dsp/effect/TEffect.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "models/DspLibrary.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    /** Small pieces the equaliser models share. Pure arithmetic on the caller's objects: no
    allocation, no locks; any thread (the audio thread during glides). */
    namespace eq
    {
        constexpr double twoPi = 6.283185307179586;

        /** A gain that moves 8 % of the way to its target once per block and becomes 0 when its
        magnitude falls below 1e-6. */
        struct BlockGain
        {
            float target = 1.0f;
            float current = 1.0f;

            float next() noexcept
            {
                current += (target - current) * 0.08f;

                if (std::abs (current) < 1.0e-6f)
                    current = 0.0f;

                return current;
            }

            void jump() noexcept { current = target; }
        };

        /** designMatchedBiquad of (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0) computed in double:
        the coefficients are scaled by the largest denominator coefficient first, so prototypes
        written with component values far from 1 (1e19 and 1e-14 side by side) keep their
        precision when they become floats. The section is left as it was when the result would
        not be finite. */
        inline bool matchedBiquad (BiquadSection& section, float rate, double b2, double b1, double b0,
                                   double a2, double a1, double a0) noexcept
        {
            const double scale = std::max ({ std::abs (a2), std::abs (a1), std::abs (a0) });

            if (! (scale > 0.0) || ! std::isfinite (scale))
                return false;

            const auto f = [scale] (double v)
            { return static_cast<float> (v / scale); };
            return designMatchedBiquad (section, rate, f (b2), f (b1), f (b0), f (a2), f (a1), f (a0));
        }

        /** The Nyquist-matched first-order design of (A s + B) / (C s + D) held in a biquad
        (b2 = a2 = 0), at the biquad's own rate. */
        inline void firstOrderInBiquad (BiquadSection& section, double A, double B, double C, double D) noexcept
        {
            const auto c = FirstOrderDesign::matched (section.getSampleRate(), A, B, C, D, true);

            if (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.a1))
                section.setCoefficients (BiquadCoefficientsD { c.b0, c.b1, 0.0, c.a1, 0.0 });
        }

        /** Linear interpolation in a table of `count` entries at position p (clamped to it). */
        inline double interpolate (const double* table, int count, double p) noexcept
        {
            p = std::clamp (p, 0.0, static_cast<double> (count - 1));
            const int i = std::min (static_cast<int> (p), count - 2);
            const double t = p - i;
            return table[i] + t * (table[i + 1] - table[i]);
        }
    } // namespace eq
} // namespace tw::models
