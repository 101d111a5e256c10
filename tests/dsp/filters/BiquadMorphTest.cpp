/*
 * Drives a BiquadMorph between two coefficient sets and checks the coefficients it yields. The
 * settings go in through setSettings, then setMorph moves a position from 0 (first set) to 1
 * (second set), and results are read from getCurrent or from registered targets. Most end points
 * come from real section designs; some are raw coefficients chosen for awkward numerators or gain
 * signs. The checks cover exact ends, stability and finite values in between, a steadily rising
 * cutoff and the absence of allocations.
 */
#include "dsp/filters/BiquadMorph.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

using namespace tw::dsp;

namespace
{
    // The designer is a plain function pointer, so the lambdas passed here must not capture
    // anything. Returning by value lets the coefficients outlive the local section.
    BiquadCoefficients design (void (*how) (BiquadSection&))
    {
        BiquadSection s;
        s.setSampleRate (48000.0f);
        how (s);
        return s.getCoefficients();
    }

    /** Largest pole radius of 1 - a1 z^-1 - a2 z^-2. */
    double poleRadius (const BiquadCoefficients& c)
    {
        // The poles are the roots of z^2 - a1 z - a2, hence (a1 +- sqrt (a1^2 + 4 a2)) / 2.
        // Complex arithmetic keeps a negative discriminant usable: a1 = 0.3, a2 = -0.2 gives -0.71
        // and a radius of sqrt (0.2) = 0.447.
        const std::complex<double> d = (double) c.a1 * c.a1 + 4.0 * (double) c.a2;
        const auto s = std::sqrt (d);
        return std::max (std::abs (((double) c.a1 + s) / 2.0), std::abs (((double) c.a1 - s) / 2.0));
    }

    struct CountingListener : BiquadMorph::Listener
    {
        int calls = 0;
        void biquadMorphChanged (const BiquadMorph&) override { ++calls; }
    };
}

TEST (BiquadMorph, EndPointsAreExactAndEverySettingBetweenIsStableAndFinite)
{
    struct Case
    {
        const char* name;
        BiquadCoefficients a, b;
        // Expected answer of usesRealRoots() for the pair, checked once at position 0.
        bool realRoots;
    };
    const Case cases[] = {
        { "resonant low-passes", design ([] (BiquadSection& s)
                                         { s.designLowPass (500.0f, 0.3f); }),
          design ([] (BiquadSection& s)
                  { s.designLowPass (8000.0f, 0.5f); }),
          false },
        { "peak to notch", design ([] (BiquadSection& s)
                                   { s.designPeak (9.0f, 1000.0f, 2.0f); }),
          design ([] (BiquadSection& s)
                  { s.designNotch (3000.0f, 0.4f); }),
          false },
        { "two first-order pairs", design ([] (BiquadSection& s)
                                           { s.designFirstOrderPair (1.0, 100.0, 1.0, 1000.0, 0.0, 3000.0, 1.0, 3000.0); }),
          design ([] (BiquadSection& s)
                  { s.designFirstOrderPair (1.0, 200.0, 1.0, 20.0, 0.0, 9000.0, 1.0, 9000.0); }),
          true },
        { "gain changes sign", BiquadCoefficients { 0.5f, 0.2f, 0.1f, 0.3f, -0.2f },
          BiquadCoefficients { -0.7f, -0.1f, 0.2f, 0.1f, -0.5f }, false },
        { "numerator without b0", BiquadCoefficients { 0.0f, 0.5f, 0.0f, 0.9f, 0.0f },
          BiquadCoefficients { 0.3f, 0.3f, 0.0f, 0.4f, 0.0f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadMorph morph;
        BiquadCoefficients target, second;
        CountingListener listener;
        morph.setSettings (c.a, c.b);
        morph.setTarget (0, &target);
        morph.setTarget (1, &second);
        // Attached after the settings and targets, so the count below covers the setMorph calls
        // alone.
        morph.setListener (0, &listener);

        morph.setMorph (0.0f);
        EXPECT_EQ (morph.usesRealRoots(), c.realRoots);
        // A byte comparison, stricter than a tolerance: at an end the input set must come back
        // unrounded.
        EXPECT_EQ (std::memcmp (&target, &c.a, sizeof (target)), 0);
        morph.setMorph (1.0f);
        EXPECT_EQ (std::memcmp (&target, &c.b, sizeof (target)), 0);
        EXPECT_EQ (std::memcmp (&second, &c.b, sizeof (second)), 0);

        // An end point may itself lie close to the unit circle, so the limit below is the larger
        // of its radius and 0.999. Positions in between may exceed both ends' radii, as long as
        // they stay under that limit.
        const double startRadius = std::max (poleRadius (c.a), poleRadius (c.b));

        for (int k = 1; k < 20; ++k)
        {
            const float x = (float) k / 20.0f;
            morph.setMorph (x);
            const auto& m = morph.getCurrent();
            for (float v : { m.b0, m.b1, m.b2, m.a1, m.a2 })
                ASSERT_TRUE (std::isfinite (v)) << "x " << x;
            EXPECT_LT (poleRadius (m), std::max (startRadius, 0.999) + 1.0e-6) << "x " << x;
        }

        // One call per setMorph: the two ends plus the 19 positions k = 1 to 19.
        EXPECT_EQ (listener.calls, 21);
    }
}

TEST (BiquadMorph, GainsOfOppositeSignMorphLinearly)
{
    BiquadMorph morph;
    morph.setSettings (BiquadCoefficients { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }, BiquadCoefficients { -1.5f, 0.0f, 0.0f, 0.0f, 0.0f });
    morph.setMorph (0.25f);
    // 0.5 + 0.25 * (-1.5 - 0.5) = 0. A geometric blend has no real path through zero, so opposite
    // signs need the linear one.
    EXPECT_NEAR (morph.getCurrent().b0, 0.0f, 1.0e-6f);
    morph.setMorph (0.5f);
    EXPECT_NEAR (morph.getCurrent().b0, -0.5f, 1.0e-6f);
}

TEST (BiquadMorph, LowPassCutoffMovesSteadilyBetweenTheEnds)
{
    BiquadMorph morph;
    morph.setSettings (design ([] (BiquadSection& s)
                               { s.designLowPass (300.0f, 0.7f); }),
                       design ([] (BiquadSection& s)
                               { s.designLowPass (6000.0f, 0.7f); }));

    double previous = 0.0;
    for (int k = 0; k <= 10; ++k)
    {
        morph.setMorph ((float) k / 10.0f);
        const auto c = morph.getCurrent();
        // The -6 dB frequency, found on a fine grid.
        const double dc = filtertest::digitalMagnitude (c, 1.0e-6);
        // Stays 0 if no crossing is found, which then fails the comparison with the previous
        // cutoff.
        double f = 0.0;
        // Each step is 0.2 %, so two neighbouring positions must differ by at least one grid step
        // to count as rising.
        for (double hz = 50.0; hz < 20000.0; hz *= 1.002)
            if (filtertest::digitalMagnitude (c, 2.0 * M_PI * hz / 48000.0) < 0.5 * dc)
            {
                f = hz;
                break;
            }
        EXPECT_GT (f, previous) << "x " << k / 10.0;
        previous = f;
    }
}

TEST (BiquadMorph, MorphingAllocatesNothing)
{
    BiquadMorph morph;
    morph.setSettings (BiquadCoefficients { 1.0f, 0.2f, 0.1f, 0.5f, -0.3f }, BiquadCoefficients { 0.5f, 0.1f, 0.05f, 1.2f, -0.6f });
    // Counting starts after setSettings, which leaves that call free to allocate.
    rxb2test::ScopedAllocationCounter counter;
    for (int k = 0; k <= 10; ++k)
        morph.setMorph ((float) k / 10.0f);
    EXPECT_EQ (counter.count(), 0);
}
