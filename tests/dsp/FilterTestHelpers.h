#pragma once

#include "dsp/filters/BiquadSection.h"

#include <cmath>
#include <complex>

using namespace tw::dsp;

namespace filtertest
{
    using cd = std::complex<double>;

    /** (a s^2 + b s + c) / (d s^2 + e s + f) at s = j w (w in rad/s). */
    inline double analogMagnitude (const double (&p)[6], double w)
    {
        const cd s (0.0, w);
        return std::abs ((p[0] * s * s + p[1] * s + p[2]) / (p[3] * s * s + p[4] * s + p[5]));
    }

    /** |H(e^jw)| evaluated from the stored coefficients (folded feedback signs). */
    inline double digitalMagnitude (const BiquadCoefficients& c, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        const cd num = (double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z1 * z1;
        const cd den = 1.0 - (double) c.a1 * z1 - (double) c.a2 * z1 * z1;
        return std::abs (num / den);
    }

    inline double digitalMagnitude (const FirstOrderCoefficients& c, double w)
    {
        return digitalMagnitude (BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f }, w);
    }

    /** The analog frequency that the bilinear transform with K = 2 fs maps onto w. */
    inline double warped (double w, double rate)
    {
        return 2.0 * rate * std::tan (w / 2.0);
    }

    inline double db (double x) { return 20.0 * std::log10 (x); }
}
