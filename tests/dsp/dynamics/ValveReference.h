#pragma once

#include <cmath>

/** An independent numeric solution of the triode circuits behind the valve tables: Koren's
12AX7 model (mu 100, Ex 1.4, Kg1 1060, Kp 600, Kvb 300) with each stage's nodal equation solved
by Newton's method on the plate current (numeric derivative), bracketed for safety. */
namespace valveref
{
    inline double koren (double vgk, double vpk)
    {
        if (vpk <= 0.0)
            return 0.0;
        const double arg = 600.0 * (0.01 + vgk / std::sqrt (300.0 + vpk * vpk));
        const double e1 = vpk / 600.0 * (arg > 40.0 ? arg : std::log (1.0 + std::exp (arg)));
        return e1 > 0.0 ? 2.0 * std::pow (e1, 1.4) / 1060.0 : 0.0;
    }

    /** Solves f (i) = 0 for an increasing f on [lo, hi]. */
    template <typename F>
    double solve (F f, double lo, double hi)
    {
        double i = 0.5 * (lo + hi);
        for (int n = 0; n < 100; ++n)
        {
            const double v = f (i);
            if (std::abs (v) < 1.0e-15)
                break;
            (v > 0.0 ? hi : lo) = i;
            const double d = (f (i + 1.0e-9) - v) / 1.0e-9;
            double next = d > 0.0 ? i - v / d : 0.5 * (lo + hi);
            if (! (next > lo && next < hi))
                next = 0.5 * (lo + hi);
            i = next;
        }
        return i;
    }

    /** The shapers' normalised curve: plate current on the 300 V, 100 kOhm load line, grid drive
    2 V per unit, grid conduction through 2 k against 68 k above 0, 1 at u = 7.36. */
    inline double shaperCurve (double u)
    {
        auto current = [] (double x)
        {
            const double drive = 2.0 * x;
            const double vgk = drive <= 0.0 ? drive : drive * 2000.0 / 70000.0;
            return solve ([&] (double i)
                          { return i - koren (vgk, 300.0 - i * 100000.0); },
                          0.0, 300.0 / 100000.0);
        };
        return current (u) / current (7.36);
    }

    /** The curve stage: the plate's departure from its quiescent voltage for a grid signal x, with
    the cathode bypassed and the plate loaded by rp || rg for the signal. */
    inline double stageOutput (double rp, double rk, double rg, double supply, double x)
    {
        const double iq = solve ([&] (double i)
                                 { return i - koren (-i * rk, supply - i * (rp + rk)); },
                                 0.0, supply / (rp + rk));
        const double vk = iq * rk, vq = supply - iq * rp, rac = rp * rg / (rp + rg);
        const double i = solve ([&] (double ip)
                                { return ip - koren (x - vk, vq - (ip - iq) * rac - vk); },
                                0.0, iq + (vq - vk) / rac);
        return -(i - iq) * rac;
    }
}
