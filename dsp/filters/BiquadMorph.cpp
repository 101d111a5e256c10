/*
 * Interpolates between two biquads by way of their roots and gain. Setting the end points only
 * stores them; the next setMorph call factors both into monic quadratics, picks a path type and
 * keeps the paths for later calls. Each position is then evaluated along those paths, turned back
 * into coefficients, copied to the targets and announced to the listeners. One flag, realRoots,
 * selects both which paths are prepared and which are read, so the two places must stay in step.
 */
#include "dsp/filters/BiquadMorph.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    namespace
    {
        double sign (double v) noexcept { return v < 0.0 ? -1.0 : 1.0; }

        // The warp between a root radius r in (-1, 1) and an angle in (0, pi/2): an angle keeps
        // its sign along a geometric path, so a radius never crosses +-1 on the way.
        double warp (double r) noexcept
        {
            // A radius of 1 would divide by zero and one of -1 would give an angle of 0, which has
            // no logarithm. Between the ends, roots on or outside the unit circle are therefore
            // treated as lying at 0.999.
            r = std::clamp (r, -0.999, 0.999);
            return std::atan ((r + 1.0) / (1.0 - r));
        }

        double unwarp (double theta) noexcept
        {
            // Inverts warp: a radius of 0.5 has tangent 1.5 / 0.5 = 3, and (3 - 1) / (3 + 1) is
            // 0.5 again.
            const double t = std::tan (theta);
            return (t - 1.0) / (t + 1.0);
        }

        // A double root counts as real, and so does p = q = 0.
        bool hasRealRoots (double p, double q) noexcept { return p * p - 4.0 * q >= 0.0; }

        /** The roots of z^2 + p z + q (real), the larger first. */
        void realRootsOf (double p, double q, double& r1, double& r2) noexcept
        {
            const double d = std::sqrt (std::max (0.0, p * p - 4.0 * q));
            r1 = (-p + d) / 2.0;
            r2 = (-p - d) / 2.0;
        }

        float flushTiny (double v) noexcept
        {
            return std::abs (v) < 1.0e-7 ? 0.0f : (float) v;
        }
    }

    //==============================================================================
    void BiquadMorph::Path::set (double from, double to) noexcept
    {
        a = from;
        b = to;
        // A ratio of values with different signs (or with a 0) has no logarithm.
        geometric = from * to > 0.0 && std::isfinite (from) && std::isfinite (to);
        // From 2 to 8 the halfway value is 4 rather than the linear 5. Two negative ends work too,
        // since their ratio is positive.
        logRatio = geometric ? std::log (to / from) : 0.0;
    }

    double BiquadMorph::Path::at (double x) const noexcept
    {
        return geometric ? a * std::exp (x * logRatio) : a + (b - a) * x;
    }

    void BiquadMorph::QuadraticPath::set (double pA, double qA, double pB, double qB) noexcept
    {
        // q is the product of the roots, so its root is their common radius for a complex pair.
        // Keeping the sign lets a negative q survive the round trip.
        auto radius = [] (double q)
        { return sign (q) * std::sqrt (std::abs (q)); };
        angle.set (warp (radius (qA)), warp (radius (qB)));
        // This is the quadratic at z = 1, divided by 4. The floor keeps it positive, and so
        // geometric, even with a root at DC such as p = -2, q = 1.
        dc.set (std::max ((1.0 + pA + qA) / 4.0, 0.00001), std::max ((1.0 + pB + qB) / 4.0, 0.00001));
    }

    void BiquadMorph::QuadraticPath::at (double x, double& p, double& q) const noexcept
    {
        const double r = unwarp (angle.at (x));
        q = sign (r) * r * r;
        // Solves the DC value for p: with p = -1 and q = 0.25 the stored value is 0.0625, and 0.25
        // - 1 - 0.25 gives -1 back.
        p = 4.0 * dc.at (x) - 1.0 - q;
    }

    void BiquadMorph::RootPairPath::set (double pA, double qA, double pB, double qB) noexcept
    {
        double a1, a2, b1, b2;
        realRootsOf (pA, qA, a1, a2);
        realRootsOf (pB, qB, b1, b2);
        // Larger root goes to larger root and smaller to smaller, following the order realRootsOf
        // returns.
        root[0].set (warp (a1), warp (b1));
        root[1].set (warp (a2), warp (b2));
    }

    void BiquadMorph::RootPairPath::at (double x, double& p, double& q) const noexcept
    {
        const double r1 = unwarp (root[0].at (x));
        const double r2 = unwarp (root[1].at (x));
        p = -(r1 + r2);
        q = r1 * r2;
    }

    //==============================================================================
    void BiquadMorph::setSettings (const BiquadCoefficients& a, const BiquadCoefficients& b) noexcept
    {
        settingA = a;
        settingB = b;
        dirty = true;
    }

    void BiquadMorph::analyse() noexcept
    {
        dirty = false;
        const auto& A = settingA;
        const auto& B = settingB;

        linearNumerator = A.b0 == 0.0f || B.b0 == 0.0f;
        // Zeros stand in for a numerator that cannot be divided by b0. They pass the real-root
        // test, so the denominators alone then decide the path type.
        const double npA = linearNumerator ? 0.0 : (double) A.b1 / A.b0, nqA = linearNumerator ? 0.0 : (double) A.b2 / A.b0;
        const double npB = linearNumerator ? 0.0 : (double) B.b1 / B.b0, nqB = linearNumerator ? 0.0 : (double) B.b2 / B.b0;
        // The stored feedback terms are added in the recursion, so the monic denominator is z^2 -
        // a1 z - a2.
        const double dpA = -(double) A.a1, dqA = -(double) A.a2;
        const double dpB = -(double) B.a1, dqB = -(double) B.a2;

        realRoots = hasRealRoots (npA, nqA) && hasRealRoots (npB, nqB) && hasRealRoots (dpA, dqA) && hasRealRoots (dpB, dqB);
        gain.set (A.b0, B.b0);

        if (realRoots)
        {
            numeratorRoots.set (npA, nqA, npB, nqB);
            denominatorRoots.set (dpA, dqA, dpB, dqB);
        }
        else
        {
            numerator.set (npA, nqA, npB, nqB);
            denominator.set (dpA, dqA, dpB, dqB);
        }
    }

    void BiquadMorph::setMorph (float x) noexcept
    {
        if (dirty)
            analyse();

        // The ends are copied rather than computed, which avoids the radius clamp, the DC floor
        // and the flushing of tiny values.
        if (x <= 0.0f)
            current = settingA;
        else if (x >= 1.0f)
            current = settingB;
        else
        {
            double np, nq, dp, dq;

            if (realRoots)
            {
                numeratorRoots.at (x, np, nq);
                denominatorRoots.at (x, dp, dq);
            }
            else
            {
                numerator.at (x, np, nq);
                denominator.at (x, dp, dq);
            }

            if (linearNumerator)
            {
                current.b0 = flushTiny (settingA.b0 + (settingB.b0 - settingA.b0) * x);
                current.b1 = flushTiny (settingA.b1 + (settingB.b1 - settingA.b1) * x);
                current.b2 = flushTiny (settingA.b2 + (settingB.b2 - settingA.b2) * x);
            }
            else
            {
                // The paths describe monic numerators, so b0 has to be multiplied back in.
                const double g = gain.at (x);
                current.b0 = flushTiny (g);
                current.b1 = flushTiny (np * g);
                current.b2 = flushTiny (nq * g);
            }

            current.a1 = flushTiny (-dp);
            current.a2 = flushTiny (-dq);
        }

        for (auto* t : targets)
            if (t != nullptr)
                *t = current;

        for (auto* l : listeners)
            if (l != nullptr)
                l->biquadMorphChanged (*this);
    }
} // namespace tw::dsp
