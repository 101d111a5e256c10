#include "dsp/design/CircuitNetworks.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using namespace tw::dsp;

namespace
{
    using cd = std::complex<double>;

    /** Solves A x = b (complex, small, Gaussian elimination with partial pivoting). */
    std::vector<cd> solve (std::vector<std::vector<cd>> A, std::vector<cd> b)
    {
        const size_t n = b.size();
        for (size_t k = 0; k < n; ++k)
        {
            size_t pivot = k;
            for (size_t i = k + 1; i < n; ++i)
                if (std::abs (A[i][k]) > std::abs (A[pivot][k]))
                    pivot = i;
            std::swap (A[k], A[pivot]);
            std::swap (b[k], b[pivot]);
            for (size_t i = k + 1; i < n; ++i)
            {
                const cd f = A[i][k] / A[k][k];
                for (size_t j = k; j < n; ++j)
                    A[i][j] -= f * A[k][j];
                b[i] -= f * b[k];
            }
        }
        std::vector<cd> x (n);
        for (size_t k = n; k-- > 0;)
        {
            cd sum = b[k];
            for (size_t j = k + 1; j < n; ++j)
                sum -= A[k][j] * x[j];
            x[k] = sum / A[k][k];
        }
        return x;
    }

    /** A passive network of two-terminal admittances between nodes 0..n-1, ground (-1) and the
    source (-2, at 1 V); answers the voltage of the output node. */
    struct Nodal
    {
        struct Element
        {
            int a, b;
            std::function<cd (cd)> admittance;
        };
        int nodes;
        std::vector<Element> elements;

        static std::function<cd (cd)> R (double r)
        {
            return [r] (cd)
            { return cd (1.0 / r); };
        }
        static std::function<cd (cd)> C (double c)
        {
            return [c] (cd s)
            { return s * c; };
        }
        static std::function<cd (cd)> RC (double r, double c)
        {
            return [r, c] (cd s)
            { return 1.0 / r + s * c; };
        }

        cd response (cd s, int output) const
        {
            std::vector<std::vector<cd>> Y ((size_t) nodes, std::vector<cd> ((size_t) nodes));
            std::vector<cd> I ((size_t) nodes);
            for (const auto& e : elements)
            {
                const cd y = e.admittance (s);
                for (int side = 0; side < 2; ++side)
                {
                    const int p = side == 0 ? e.a : e.b, q = side == 0 ? e.b : e.a;
                    if (p < 0)
                        continue;
                    Y[(size_t) p][(size_t) p] += y;
                    if (q >= 0)
                        Y[(size_t) p][(size_t) q] -= y;
                    else if (q == -2)
                        I[(size_t) p] += y; // the source's 1 V
                }
            }
            return solve (Y, I)[(size_t) output];
        }
    };

    double sectionsMagnitude (std::initializer_list<const BiquadSection*> biquads, std::initializer_list<const FirstOrderSection*> firsts, double hz)
    {
        double m = 1.0;
        for (auto* b : biquads)
            m *= b->magnitudeAt ((float) hz);
        for (auto* f : firsts)
            m *= f->magnitudeAt ((float) hz);
        return m;
    }

    constexpr double probes[] = { 20.0, 100.0, 300.0, 1000.0, 3000.0, 8000.0 };
}

//==============================================================================
TEST (CircuitNetworks, BilinearNetworksEqualTheirCircuitThroughTheBilinearMap)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        // Second order: rs, c1 || rb, shunt r1, series r2, shunt c2 + cl, ro into rl.
        const SecondOrderParts two { 600.0f, 1.0e-7f, 1.0e6f, 100000.0f, 10000.0f, 4.7e-9f, 1.0e-10f, 1000.0f, 100000.0f };
        BiquadSection biquad;
        biquad.setSampleRate ((float) rate);
        ASSERT_TRUE (networkSecondOrder (biquad, two));
        const Nodal secondCircuit { 4,
                                    { { -2, 0, Nodal::R (two.rs) }, { 0, 1, Nodal::RC (two.rb, two.c1) }, { 1, -1, Nodal::R (two.r1) }, { 1, 2, Nodal::R (two.r2) }, { 2, -1, Nodal::C ((double) two.c2 + two.cl) }, { 2, 3, Nodal::R (two.ro) }, { 3, -1, Nodal::R (two.rl) } } };

        // Third order split: rs, cc, shunt rg, r1, shunt c1, r2, shunt c2 + cl and rl.
        const ThirdOrderSplitParts three { 1000.0f, 2.2e-8f, 1.0e6f, 10000.0f, 4.7e-9f, 22000.0f, 1.0e-9f, 1.0e-10f, 1.0e6f };
        FirstOrderSection hp;
        BiquadSection rest;
        hp.setSampleRate ((float) rate);
        rest.setSampleRate ((float) rate);
        ASSERT_TRUE (networkThirdOrderSplit (hp, rest, three, 1000.0f));
        const Nodal splitCircuit { 4,
                                   { { -2, 0, Nodal::R (three.rs) }, { 0, 1, Nodal::C (three.cc) }, { 1, -1, Nodal::R (three.rg) }, { 1, 2, Nodal::R (three.r1) }, { 2, -1, Nodal::C (three.c1) }, { 2, 3, Nodal::R (three.r2) }, { 3, -1, Nodal::RC (three.rl, (double) three.c2 + three.cl) } } };

        // The split's high-pass holds the pole near 1 / (cc rg), the slowest one.
        EXPECT_GT (hp.getCoefficients().a1, 0.99f);
        EXPECT_LT (hp.getCoefficients().a1, 1.0f);

        for (double hz : probes)
        {
            SCOPED_TRACE (hz);
            const cd s (0.0, filtertest::warped (2.0 * M_PI * hz / rate, rate));
            const double a = std::abs (secondCircuit.response (s, 3));
            EXPECT_NEAR (biquad.magnitudeAt ((float) hz), a, 2.0e-3 * a);
            const double b = std::abs (splitCircuit.response (s, 3));
            // The bisection leaves the pole within 0.05 rad/s: felt only near it.
            EXPECT_NEAR (sectionsMagnitude ({ &rest }, { &hp }, hz), b, (hz < 50.0 ? 1.0e-2 : 2.0e-3) * b);
        }
    }
}

TEST (CircuitNetworks, MatchedNetworksFollowTheirCircuitsResponse)
{
    const double rate = 96000.0;

    const FourthOrderAParts a { 10000.0f, 10000.0f, 1.0e-7f, 1.0e-7f, 10000.0f, 10000.0f, 1.0e-8f, 1.0e-8f, 5600.0f, 10000.0f };
    const FourthOrderBParts b { 600.0f, 1.0e-7f, 1.0e6f, 47000.0f, 10000.0f, 2.2e-9f, 4.7e-8f, 1.0e6f, 100000.0f, 22000.0f, 1.0e-9f, 1.0e6f };
    const FourthOrderCParts c { 10000.0f, 1000.0f, 100000.0f, 1.0e-8f, 1.0e-8f, 22000.0f, 2200.0f, 220000.0f, 4.7e-9f, 4.7e-9f, 10000.0f, 22000.0f };
    const ThirdOrderParts t { 1000.0f, 1.0e6f, 1.0e-8f, 10000.0f, 1.0e-9f, 1.0e-8f, 10000.0f, 4.7e-9f, 1.0e6f };

    // Op-amp stages solved numerically from their nodal equations (ideal op-amps).
    auto sallenKeyHighPass = [&] (cd s)
    {
        // nodes na, nb; out = nb: (na - 1) s c1 + (na - nb) s c2 + (na - nb) / r1 = 0; (nb - na) s c2 + nb / r2 = 0
        const auto x = solve ({ { s * (double) a.c1 + s * (double) a.c2 + 1.0 / a.r1, -s * (double) a.c2 - 1.0 / a.r1 },
                                { -s * (double) a.c2, s * (double) a.c2 + 1.0 / a.r2 } },
                              { s * (double) a.c1, 0.0 });
        return x[1];
    };
    auto sallenKeyLowPass = [&] (cd s)
    {
        const double K = 1.0 + (double) a.rf / a.rg;
        // (nc - 1) / r3 + (nc - nd) / r4 + (nc - K nd) s c3 = 0; (nd - nc) / r4 + nd s c4 = 0
        const auto x = solve ({ { 1.0 / a.r3 + 1.0 / a.r4 + s * (double) a.c3, -1.0 / a.r4 - K * s * (double) a.c3 },
                                { -1.0 / a.r4, 1.0 / a.r4 + s * (double) a.c4 } },
                              { 1.0 / a.r3, 0.0 });
        return K * x[1];
    };
    auto mfb = [] (cd s, double r1, double r2, double r3, double c1, double c2)
    {
        // node n, output out, inverting input at 0 V:
        // (n - 1) / r1 + n / r2 + (n - out) s c1 + n s c2 = 0; n s c2 + out / r3 = 0
        const auto x = solve ({ { 1.0 / r1 + 1.0 / r2 + s * c1 + s * c2, -s * c1 }, { s * c2, 1.0 / r3 } }, { 1.0 / r1, 0.0 });
        return x[1];
    };
    const Nodal ladder { 5,
                         { { -2, 0, Nodal::R (b.rs) }, { 0, 1, Nodal::RC (b.rb1, b.c1) }, { 1, -1, Nodal::R (b.r1) }, { 1, 2, Nodal::R (b.r2) }, { 2, -1, Nodal::C (b.c2) }, { 2, 3, Nodal::RC (b.rb3, b.c3) }, { 3, -1, Nodal::R (b.r3) }, { 3, 4, Nodal::R (b.r4) }, { 4, -1, Nodal::RC (b.rl, b.c4) } } };
    const Nodal bridged { 3,
                          { { -2, 0, Nodal::R (t.rs) }, { 0, -1, Nodal::RC (t.r1, t.c1) }, { 0, 1, Nodal::RC (t.r2, t.cp) }, { 1, -1, Nodal::C (t.c2) }, { 1, 2, Nodal::R (t.r3) }, { 2, -1, Nodal::RC (t.rl, t.c3) } } };

    struct Case
    {
        const char* name;
        std::function<bool (BiquadSection&, BiquadSection&, FirstOrderSection&)> design;
        std::function<cd (cd)> circuit;
        bool usesFirstOrder;
        double toleranceDb = 0.5;
    };
    // The band-matched sections approximate the analog magnitude (they are not its bilinear
    // image), as closely as the fitted correction tables allow: within half a decibel here, where
    // a wrong circuit would be off by many. The ladder's first section has its zeros two decades
    // below its poles, at the edge of the tables' level axis, where they hold it to 1.5 dB.
    const Case cases[] = {
        { "Sallen-Key band-pass", [&] (BiquadSection& x, BiquadSection& y, FirstOrderSection&)
          { return networkFourthOrderA (x, y, a); },
          [&] (cd s)
          { return sallenKeyHighPass (s) * sallenKeyLowPass (s); },
          false },
        { "passive ladder", [&] (BiquadSection& x, BiquadSection& y, FirstOrderSection&)
          { return networkFourthOrderB (x, y, b); },
          [&] (cd s)
          { return ladder.response (s, 4); },
          false,
          1.5 },
        { "multiple-feedback pair", [&] (BiquadSection& x, BiquadSection& y, FirstOrderSection&)
          { return networkFourthOrderC (x, y, c); },
          [&] (cd s)
          { return mfb (s, c.r1, c.r2, c.r3, c.c1, c.c2) * mfb (s, c.r4, c.r5, c.r6, c.c3, c.c4) * (-(double) c.rf / c.rin); },
          false },
        { "bridged three-pole", [&] (BiquadSection& x, BiquadSection&, FirstOrderSection& f)
          { return networkThirdOrder (f, x, t); },
          [&] (cd s)
          { return bridged.response (s, 2); },
          true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        BiquadSection x, y;
        FirstOrderSection f;
        x.setSampleRate ((float) rate);
        y.setSampleRate ((float) rate);
        f.setSampleRate ((float) rate);
        ASSERT_TRUE (k.design (x, y, f));

        for (double hz : probes)
        {
            SCOPED_TRACE (hz);
            const double expected = std::abs (k.circuit (cd (0.0, 2.0 * M_PI * hz)));
            const double got = k.usesFirstOrder ? sectionsMagnitude ({ &x }, { &f }, hz) : sectionsMagnitude ({ &x, &y }, {}, hz);
            EXPECT_NEAR (filtertest::db (got), filtertest::db (expected), k.toleranceDb);
        }
    }
}

TEST (CircuitNetworks, SplitWithoutARealPoleInRangeFallsBackToAStableRealisation)
{
    const double rate = 48000.0;
    const ThirdOrderSplitParts parts { 1000.0f, 2.2e-8f, 1.0e6f, 10000.0f, 4.7e-9f, 22000.0f, 1.0e-9f, 1.0e-10f, 1.0e6f };
    FirstOrderSection first;
    BiquadSection biquad;
    first.setSampleRate ((float) rate);
    biquad.setSampleRate ((float) rate);

    // The slowest pole is near -45 rad/s: a bound of 10 holds none, the bisection answers "not
    // found" (1000), which as s / (s - 1000) would be an unstable section.
    ASSERT_TRUE (networkThirdOrderSplit (first, biquad, parts, 10.0f));
    EXPECT_LT (std::abs (first.getCoefficients().a1), 1.0f);

    FirstOrderSection reference;
    BiquadSection referenceBiquad;
    reference.setSampleRate ((float) rate);
    referenceBiquad.setSampleRate ((float) rate);
    ASSERT_TRUE (networkThirdOrderSplit (reference, referenceBiquad, parts, 1000.0f));

    for (double hz : probes)
    {
        SCOPED_TRACE (hz);
        const double a = sectionsMagnitude ({ &biquad }, { &first }, hz);
        const double b = sectionsMagnitude ({ &referenceBiquad }, { &reference }, hz);
        EXPECT_NEAR (a, b, (hz < 50.0 ? 1.0e-2 : 2.0e-3) * b);
    }

    // Parts that are not positive numbers are refused and leave the sections alone.
    const auto before = first.getCoefficients();
    auto bad = parts;
    bad.cc = -1.0f;
    EXPECT_FALSE (networkThirdOrderSplit (first, biquad, bad, 1000.0f));
    EXPECT_EQ (first.getCoefficients().a1, before.a1);
}

TEST (CircuitNetworks, CubicBisectionAndDeflation)
{
    // (x + 3)(x + 50)(x + 400) = x^3 + 453 x^2 + 21350 x + 60000
    const Polynomial cubic { 60000.0f, 21350.0f, 453.0f, 1.0f };

    struct Case
    {
        const char* name;
        float lo, hi, expected;
    };
    constexpr Case cases[] = {
        { "root at -50", -100.0f, -10.0f, -50.0f },
        { "root at -3", -10.0f, 0.0f, -3.0f },
        { "no sign change", -40.0f, -10.0f, cubicRootNotFound },
        { "three roots inside, odd count", -1000.0f, 0.0f, -400.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float r = cubicRootBisection (cubic, c.lo, c.hi);
        if (c.expected == cubicRootNotFound)
        {
            EXPECT_EQ (r, cubicRootNotFound);
        }
        else if (c.lo == -1000.0f)
        {
            // An interval holding three roots brackets one of them; bisection finds some root.
            const double v = ((cubic.c[3] * r + cubic.c[2]) * r + cubic.c[1]) * r + cubic.c[0];
            EXPECT_LT (std::abs (v) / 21350.0, 0.1 * 30.0);
        }
        else
        {
            EXPECT_NEAR (r, c.expected, 0.1f);
        }
    }

    auto q = cubic;
    deflateCubic (q, -50.0f);
    ASSERT_EQ (q.count, 3);
    // (x + 3)(x + 400) = x^2 + 403 x + 1200
    EXPECT_FLOAT_EQ (q.c[2], 1.0f);
    EXPECT_FLOAT_EQ (q.c[1], 403.0f);
    EXPECT_FLOAT_EQ (q.c[0], 1200.0f);
}

TEST (CircuitNetworks, FirstOrderPairFromQuadraticsRealisesTheirRatio)
{
    const double rate = 48000.0;
    // (s + 100)(s + 3000) / ((s + 500)(s + 20000)), gain 2
    const float n2 = 2.0f, n1 = 2.0f * 3100.0f, n0 = 2.0f * 300000.0f;
    const float d2 = 1.0f, d1 = 20500.0f, d0 = 1.0e7f;
    FirstOrderSection a, b;
    a.setSampleRate ((float) rate);
    b.setSampleRate ((float) rate);
    ASSERT_TRUE (designFirstOrderPairFromQuadratics (a, b, n2, n1, n0, d2, d1, d0));

    for (double hz : probes)
    {
        const cd s (0.0, filtertest::warped (2.0 * M_PI * hz / rate, rate));
        const double expected = std::abs (((double) n2 * s * s + (double) n1 * s + (double) n0) / ((double) d2 * s * s + (double) d1 * s + (double) d0));
        EXPECT_NEAR (sectionsMagnitude ({}, { &a, &b }, hz), expected, 1.0e-3 * expected) << hz;
    }

    EXPECT_FALSE (designFirstOrderPairFromQuadratics (a, b, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f));
}

TEST (CircuitNetworks, DesigningAllocatesNothing)
{
    BiquadSection x, y;
    FirstOrderSection f;
    rxb2test::ScopedAllocationCounter counter;
    networkFourthOrderB (x, y, { 600.0f, 1.0e-7f, 1.0e6f, 47000.0f, 10000.0f, 2.2e-9f, 4.7e-8f, 1.0e6f, 100000.0f, 22000.0f, 1.0e-9f, 1.0e6f });
    networkThirdOrderSplit (f, x, { 1000.0f, 2.2e-8f, 1.0e6f, 10000.0f, 4.7e-9f, 22000.0f, 1.0e-9f, 1.0e-10f, 1.0e6f }, 10.0f);
    EXPECT_EQ (counter.count(), 0);
}
