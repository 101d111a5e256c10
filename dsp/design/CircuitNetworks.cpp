/*
 * Turns the part values of circuit networks into coefficients for biquad and first-order sections.
 * A network function first rejects parts that are not positive and finite, then has the nc
 * functions fill arrays with analog polynomials in rising powers of s, and hands these to a
 * matched design or to the plain bilinear transform. One third-order network first searches for a
 * real pole, so that it can be split into a first-order high-pass and a biquad. The root search,
 * the deflation and the split of a quadratic pair at the end are helpers working on plain
 * coefficients.
 */
#include "dsp/design/CircuitNetworks.h"

#include "dsp/design/CircuitNetworkCoefficients.h"
#include "dsp/design/IirDesign.h"
#include "dsp/design/PolePairing.h"

#include <cmath>
#include <initializer_list>

namespace tw::dsp
{
    namespace nc = networkcoefficients;

    namespace
    {
        bool allPositive (std::initializer_list<float> parts) noexcept
        {
            // Written as "not greater than 0" so that NaN, which fails every comparison, is
            // rejected as well; isfinite then catches infinity.
            for (float p : parts)
                if (! (p > 0.0f) || ! std::isfinite (p))
                    return false;
            return true;
        }

        Polynomial polynomial (const double* c, int count) noexcept
        {
            Polynomial p;
            p.count = count;
            // The arrays come in double and are narrowed to float here, so a coefficient too small
            // for a float has become 0 by the time trim() runs.
            for (int i = 0; i < count; ++i)
                p.c[i] = (float) c[i];
            p.trim();
            return p;
        }

        bool finite (const BiquadCoefficients& c) noexcept
        {
            return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1) && std::isfinite (c.a2);
        }

        bool finite (const FirstOrderCoefficients& c) noexcept
        {
            return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.a1);
        }

        /** Plain bilinear biquad from rising-power coefficients; keeps the old design when the new
        one is not finite. */
        bool bilinearBiquad (BiquadSection& s, const double* num, int numCount, const double* den) noexcept
        {
            // Numerator powers beyond numCount count as 0, so numCount = 1 gives a constant
            // numerator. The denominator has no count and must hold three entries.
            const double n0 = num[0], n1 = numCount > 1 ? num[1] : 0.0, n2 = numCount > 2 ? num[2] : 0.0;
            const auto old = s.getCoefficients();
            // designFromAnalog takes the highest power first, the arrays hold the lowest first,
            // hence the reversed order.
            s.designFromAnalog (n2, n1, n0, den[2], den[1], den[0]);
            if (! finite (s.getCoefficients()))
            {
                s.setCoefficients (old);
                return false;
            }
            return true;
        }
    }

    //==============================================================================
    bool networkFourthOrderA (BiquadSection& sectionB, BiquadSection& sectionA, const FourthOrderAParts& p) noexcept
    {
        if (! allPositive ({ p.r1, p.r2, p.c1, p.c2, p.r3, p.r4, p.c3, p.c4, p.rf, p.rg }))
            return false;

        // The array sizes follow the degrees: the first fraction is quadratic over quadratic, the
        // second a constant over a quadratic. They must agree with the counts given to
        // polynomial() below.
        double n1[3], d1[3], n2[1], d2[3];
        nc::fourthOrderA1 (p.r1, p.r2, p.c1, p.c2, p.r3, p.r4, p.c3, p.c4, p.rf, p.rg, n1, d1);
        nc::fourthOrderA2 (p.r1, p.r2, p.c1, p.c2, p.r3, p.r4, p.c3, p.c4, p.rf, p.rg, n2, d2);
        auto numA = polynomial (n1, 3), numB = polynomial (n2, 1), denA = polynomial (d1, 3), denB = polynomial (d2, 3);
        return designTwoMatchedBiquads (sectionB, sectionA, numA, numB, denA, denB);
    }

    bool networkFourthOrderB (BiquadSection& sectionB, BiquadSection& sectionA, const FourthOrderBParts& p) noexcept
    {
        if (! allPositive ({ p.rs, p.c1, p.rb1, p.r1, p.r2, p.c2, p.c3, p.rb3, p.r3, p.r4, p.c4, p.rl }))
            return false;

        double n[3], d[5];
        nc::fourthOrderB (p.rs, p.c1, p.rb1, p.r1, p.r2, p.c2, p.c3, p.rb3, p.r3, p.r4, p.c4, p.rl, n, d);
        auto numA = polynomial (n, 3), denA = polynomial (d, 5);
        Polynomial numB, denB;
        // This network comes as one fraction, degree 2 over degree 4, instead of two. Setting the
        // second fraction to 1 / 1 leaves the product unchanged and lets the same two-biquad
        // design take it.
        numB.c[0] = denB.c[0] = 1.0f;
        return designTwoMatchedBiquads (sectionB, sectionA, numA, numB, denA, denB);
    }

    bool networkFourthOrderC (BiquadSection& sectionB, BiquadSection& sectionA, const FourthOrderCParts& p) noexcept
    {
        if (! allPositive ({ p.r1, p.r2, p.r3, p.c1, p.c2, p.r4, p.r5, p.r6, p.c3, p.c4, p.rin, p.rf }))
            return false;

        // Both fractions have a numerator of degree 1 at most over a quadratic.
        double n1[2], d1[3], n2[2], d2[3];
        nc::fourthOrderC1 (p.r1, p.r2, p.r3, p.c1, p.c2, p.r4, p.r5, p.r6, p.c3, p.c4, p.rin, p.rf, n1, d1);
        nc::fourthOrderC2 (p.r1, p.r2, p.r3, p.c1, p.c2, p.r4, p.r5, p.r6, p.c3, p.c4, p.rin, p.rf, n2, d2);
        auto numA = polynomial (n1, 2), numB = polynomial (n2, 2), denA = polynomial (d1, 3), denB = polynomial (d2, 3);
        return designTwoMatchedBiquads (sectionB, sectionA, numA, numB, denA, denB);
    }

    bool networkSecondOrder (BiquadSection& biquad, const SecondOrderParts& p) noexcept
    {
        if (! allPositive ({ p.rs, p.c1, p.rb, p.r1, p.r2, p.c2, p.cl, p.ro, p.rl }))
            return false;

        // A single section needs no pairing of poles and zeros, so the result goes straight
        // through the bilinear transform. On a result that is not finite the biquad keeps its
        // previous coefficients.
        double n[2], d[3];
        nc::secondOrder (p.rs, p.c1, p.rb, p.r1, p.r2, p.c2, p.cl, p.ro, p.rl, n, d);
        return bilinearBiquad (biquad, n, 2, d);
    }

    bool networkThirdOrderSplit (FirstOrderSection& firstOrder, BiquadSection& biquad, const ThirdOrderSplitParts& p,
                                 float searchBound) noexcept
    {
        if (! allPositive ({ p.rs, p.cc, p.rg, p.r1, p.c1, p.r2, p.c2, p.cl, p.rl }))
            return false;

        double n[2], d[4];
        nc::thirdOrderSplit (p.rs, p.cc, p.rg, p.r1, p.c1, p.r2, p.c2, p.cl, p.rl, n, d);
        const auto numerator = polynomial (n, 2);
        auto cubic = polynomial (d, 4);

        // Either sign of searchBound gives the range from -|searchBound| to 0. A bound that is not
        // finite shrinks the range to the point 0, from which no negative pole can come, so the
        // pairing design is used.
        const float bound = std::isfinite (searchBound) ? std::abs (searchBound) : 0.0f;
        const float pole = cubic.degree() == 3 ? cubicRootBisection (cubic, -bound, 0.0f) : cubicRootNotFound;

        // Without a real pole in the search range (the bisection's "not found" would make the
        // high-pass s / (s - 1000), which is unstable) the whole network is realised by pairing
        // its poles and zeros instead.
        if (pole < 0.0f && n[0] == 0.0)
        {
            // Bilinear transform of s / (s - pole), the third value being the pole's place in z.
            // With K = 96000 (48 kHz) and pole = -1000, q is 97000 and the values are 0.9897,
            // -0.9897 and 95000 / 97000 = 0.9794. This section uses up the numerator's zero at DC,
            // which is why n[0] has to be exactly 0.
            const double K = 2.0 * firstOrder.getSampleRate();
            const double q = K - pole;
            const FirstOrderCoefficientsD hp { K / q, -K / q, (K + pole) / q };

            // Leaves the quadratic factor in c[0] to c[2], which becomes the biquad's denominator.
            deflateCubic (cubic, pole);
            const double quadratic[3] = { cubic.c[0], cubic.c[1], cubic.c[2] };
            const double rest[1] = { n[1] }; // the numerator without its zero at DC

            const auto oldFirst = firstOrder.getCoefficients();
            firstOrder.setCoefficients (hp);
            // If the high-pass is not finite the biquad is not touched; if the biquad fails it has
            // restored itself. Either way only the first-order section needs putting back before
            // the pairing design below.
            if (finite (firstOrder.getCoefficients()) && bilinearBiquad (biquad, rest, 1, quadratic))
                return true;
            firstOrder.setCoefficients (oldFirst);
        }

        Polynomial one;
        one.c[0] = 1.0f;
        // The denominator is built again from d because deflateCubic may already have reduced
        // cubic to a quadratic.
        return designBiquadAndFirstOrder (biquad, firstOrder, numerator, one, polynomial (d, 4), one, false);
    }

    bool networkThirdOrder (FirstOrderSection& firstOrder, BiquadSection& biquad, const ThirdOrderParts& p) noexcept
    {
        if (! allPositive ({ p.rs, p.r1, p.c1, p.r2, p.cp, p.c2, p.r3, p.c3, p.rl }))
            return false;

        double n[2], d[4];
        // Unlike the split network this one makes no search for a real pole: the whole cubic goes
        // to the pairing design.
        nc::thirdOrder (p.rs, p.r1, p.c1, p.r2, p.cp, p.c2, p.r3, p.c3, p.rl, n, d);
        Polynomial one;
        one.c[0] = 1.0f;
        return designBiquadAndFirstOrder (biquad, firstOrder, polynomial (n, 2), one, polynomial (d, 4), one, true);
    }

    //==============================================================================
    float cubicRootBisection (const Polynomial& cubic, float lo, float hi) noexcept
    {
        // Horner form in double. It reads all four coefficients, so the polynomial must be a
        // cubic, and lo must not be above hi.
        auto value = [&cubic] (double x)
        {
            return ((cubic.c[3] * x + cubic.c[2]) * x + cubic.c[1]) * x + cubic.c[0];
        };

        double a = lo, b = hi;
        double fa = value (a);
        const double fb = value (b);

        // Equal signs at both ends mean no root or an even number of them in between, and are
        // reported as not found. A product of 0 passes, so a root exactly at an end is accepted.
        if (fa * fb > 0.0 || ! std::isfinite (fa * fb))
            return cubicRootNotFound;

        double mid = 0.5 * (a + b);

        // Halves until the bracket is at most 0.1 wide, so mid lies within 0.1 of the root: a
        // range of 1000 takes 14 steps (1000 / 16384 = 0.06). A range that is narrow from the
        // start returns its centre.
        while (b - a > 0.1)
        {
            mid = 0.5 * (a + b);
            const double fm = value (mid);
            // Keeps the sign change between a and b. When a itself is a root, fa stays 0 and b is
            // drawn towards it.
            if (fa * fm <= 0.0)
                b = mid;
            else
            {
                a = mid;
                fa = fm;
            }
        }

        return (float) mid;
    }

    void deflateCubic (Polynomial& cubic, float root) noexcept
    {
        // A root of 0 would divide by zero below, so the cubic is left as it is; callers must not
        // assume that the degree has dropped.
        if (root == 0.0f || cubic.count != 4)
            return;

        // Saved first because the writes below overwrite them. For x^3 + 5x^2 + 11x + 10 and root
        // -2 the result is 1, -2 + 5 = 3 and -10 / -2 = 5, that is x^2 + 3x + 5. Taking the
        // constant from c0 means that the error of an approximate root ends up in the cubic's x
        // term.
        const float c0 = cubic.c[0], c2 = cubic.c[2], c3 = cubic.c[3];
        cubic.c[2] = c3;
        cubic.c[1] = c3 * root + c2;
        cubic.c[0] = -c0 / root;
        cubic.c[3] = 0.0f;
        cubic.count = 3;
        cubic.trim();
    }

    bool designFirstOrderPairFromQuadratics (FirstOrderSection& a, FirstOrderSection& b, float n2, float n1, float n0,
                                             float d2, float d1, float d0) noexcept
    {
        // The numerator is not tested here; the finite check after the design covers its effect.
        if (d2 == 0.0f || ! std::isfinite (d2) || ! std::isfinite (d1) || ! std::isfinite (d0))
            return false;

        // Roots of a quadratic (discriminant clamped at 0), or of its lower-degree remainder.
        auto roots = [] (double q2, double q1, double q0, double& r1, double& r2) -> int
        {
            if (q2 != 0.0)
            {
                // A complex pair becomes a double real root at -q1 / (2 q2): s^2 + 2s + 5 has
                // discriminant -16, held at 0, and gives -1 twice.
                const double disc = std::sqrt (std::max (0.0, q1 * q1 - 4.0 * q2 * q0));
                r1 = (-q1 + disc) / (2.0 * q2);
                r2 = (-q1 - disc) / (2.0 * q2);
                return 2;
            }
            if (q1 != 0.0)
            {
                r1 = -q0 / q1;
                return 1;
            }
            return 0;
        };

        double p1 = 0.0, p2 = 0.0, z1 = 0.0, z2 = 0.0;
        roots (d2, d1, d0, p1, p2);
        const int zeros = roots (n2, n1, n0, z1, z2);
        // The ratio of the leading coefficients. For (3s + 6) / (2s^2 + 6s + 4) the zero is -2,
        // the poles are -1 and -2 and the gain is 1.5, so a becomes 1.5 (s + 2) / (s + 1) and b
        // becomes 1 / (s + 2).
        const double gain = (zeros == 2 ? n2 : zeros == 1 ? n1
                                                          : n0)
                            / (double) d2;

        // a: gain (s - z1) / (s - p1); b: (s - z2) / (s - p2), a missing zero leaving a constant.
        const auto oldA = a.getCoefficients(), oldB = b.getCoefficients();
        // Section a carries the whole gain in both cases, so b needs none.
        if (zeros >= 1)
            a.bilinear (gain, -gain * z1, 1.0, -p1);
        else
            a.bilinear (0.0, gain, 1.0, -p1);

        if (zeros == 2)
            b.bilinear (1.0, -z2, 1.0, -p2);
        else
            b.bilinear (0.0, 1.0, 1.0, -p2);

        // Both sections are put back together, since a new one beside an old one would form
        // neither design.
        if (! finite (a.getCoefficients()) || ! finite (b.getCoefficients()))
        {
            a.setCoefficients (oldA);
            b.setCoefficients (oldB);
            return false;
        }
        return true;
    }
} // namespace tw::dsp
