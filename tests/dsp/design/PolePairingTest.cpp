/*
 * Designs analog transfer functions as two biquads, or as a biquad and a first-order section, and
 * checks how numerator and denominator were split. The helpers evaluate a section's coefficients
 * on the unit circle in double, so the product of two sections can be compared in magnitude with a
 * digital fixture or with the analog function at the same frequency. Where the split itself
 * matters, the coefficients are compared with sections designed directly from the expected
 * factors. Refused designs are checked on sections preloaded with known values.
 */
#include "dsp/design/IirDesign.h"
#include "dsp/design/PolePairing.h"
#include "tests/dsp/fixtures/DesignFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tw::dsp;

namespace
{
    using cd = std::complex<double>;

    // Evaluates the transfer function at z = e^(jw), with w in radians per sample. The feedback
    // coefficients are stored with the sign they have in the recursion, so they are subtracted
    // from 1 here. At w = 0 this reduces to (b0 + b1 + b2) / (1 - a1 - a2), the DC gain.
    cd biquadResponse (const BiquadCoefficients& c, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        return ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z1 * z1) / (1.0 - (double) c.a1 * z1 - (double) c.a2 * z1 * z1);
    }

    // Uses the same sign convention for a1 as biquadResponse, so the two results can be multiplied
    // to give the response of the cascade.
    cd firstOrderResponse (const FirstOrderCoefficients& c, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        return ((double) c.b0 + (double) c.b1 * z1) / (1.0 - (double) c.a1 * z1);
    }

    // Here the denominator is a plain sum of ad[k] z^-k, with no sign change and no assumption
    // that ad[0] is 1. Both arrays must hold n + 1 entries.
    cd digitalResponse (const double* ad, const double* bd, int n, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        cd num = 0.0, den = 0.0, zk = 1.0;

        // zk holds z^-k: it starts at 1 and gains one more delay after each term, so no power has
        // to be computed.
        for (int k = 0; k <= n; ++k, zk *= z1)
        {
            num += bd[k] * zk;
            den += ad[k] * zk;
        }

        return num / den;
    }

    // Evaluates at s = jw with w in rad/s, unlike the digital helpers, which take radians per
    // sample.
    cd analogResponse (const Polynomial& num, const Polynomial& den, double w)
    {
        return num.valueAt ({ 0.0, w }) / den.valueAt ({ 0.0, w });
    }

    // Sets the count directly instead of trimming, so the last of the count coefficients must be
    // nonzero for the degree to be right. Coefficients run from the constant term upwards.
    Polynomial fromArray (const float* c, int count)
    {
        Polynomial p;
        p.count = count;
        std::copy (c, c + count, p.c);
        return p;
    }

    // Compares exactly, without a tolerance, because a refused design must not have written the
    // coefficients at all.
    bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    }
} // namespace

// The reference is the fourth-order digital filter from the fixture. Only the magnitude of the
// product is compared, so it does not matter which section received which roots.
TEST (PolePairing, TwoPlainBiquadsMultiplyBackToTheWholeBilinearTransform)
{
    for (const auto& c : designfixtures::cascadeCases)
    {
        // Five coefficients mean degree 4, which fills two biquads. The degree 3 cases belong to
        // the next test.
        if (c.denominatorCount != 5)
            continue;

        SCOPED_TRACE (c.numeratorCount);
        BiquadSection a, b;
        a.setSampleRate ((float) c.sampleRate);
        b.setSampleRate ((float) c.sampleRate);

        ASSERT_TRUE (designBiquadPairFromAnalog (a, b, fromArray (c.numerator, c.numeratorCount),
                                                 fromArray (c.denominator, c.denominatorCount)));

        for (double f : { 20.0, 200.0, 1000.0, 5000.0, 12000.0, 20000.0 })
        {
            // Converts Hz to radians per sample: 1000 Hz at a rate of 44100 Hz gives about 0.1425.
            const double w = 2.0 * M_PI * f / c.sampleRate;
            const cd expected = digitalResponse (c.ad, c.bd, 4, w);
            const cd product = biquadResponse (a.getCoefficients(), w) * biquadResponse (b.getCoefficients(), w);
            // The absolute 1e-6 keeps the bound usable where the expected magnitude is close to
            // zero and the relative part vanishes.
            EXPECT_NEAR (std::abs (product), std::abs (expected), 2.0e-3 * std::abs (expected) + 1.0e-6) << f << " Hz";
        }
    }
}

// Runs the degree 3 cases with both values of matched. Both are held to the analog response, as no
// digital reference is used here.
TEST (PolePairing, BiquadAndFirstOrderFollowTheAnalogResponse)
{
    for (const auto& c : designfixtures::cascadeCases)
    {
        if (c.denominatorCount != 4)
            continue;

        SCOPED_TRACE (c.numeratorCount);
        const auto num = fromArray (c.numerator, c.numeratorCount);
        const auto den = fromArray (c.denominator, c.denominatorCount);

        for (bool matched : { false, true })
        {
            SCOPED_TRACE (matched);
            BiquadSection biquad;
            FirstOrderSection first;
            biquad.setSampleRate ((float) c.sampleRate);
            first.setSampleRate ((float) c.sampleRate);

            ASSERT_TRUE (designBiquadAndFirstOrder (biquad, first, num, Polynomial { 1.0f }, den, Polynomial { 1.0f }, matched));

            // Where the warping does not matter, the cascade is the analog response.
            for (double f : { 10.0, 50.0, 200.0 })
            {
                // The same frequency is needed in two units: radians per sample for the sections
                // and rad/s for the analog function. At 44100 Hz the bilinear transform shifts 200
                // Hz by less than 0.01 percent, far inside the 1 percent allowed below.
                const double w = 2.0 * M_PI * f / c.sampleRate;
                const cd product = biquadResponse (biquad.getCoefficients(), w) * firstOrderResponse (first.getCoefficients(), w);
                const cd expected = analogResponse (num, den, 2.0 * M_PI * f);
                EXPECT_NEAR (std::abs (product), std::abs (expected), 1.0e-2 * std::abs (expected) + 1.0e-6) << f << " Hz";
            }
        }
    }
}

TEST (PolePairing, SplitsThePolesAsStated)
{
    // A constant over (s + 1)(s^2 + s + 1): the biquad gets 2 / (s^2 + s + 1), the first-order
    // section 1 / (s + 1).
    const Polynomial gain { 2.0f };
    // Coefficients rise in power, so the product is { 1, 2, 2, 1 }, that is s^3 + 2s^2 + 2s + 1.
    const auto den = Polynomial::multiply (Polynomial { 1.0f, 1.0f }, Polynomial { 1.0f, 1.0f, 1.0f });
    // No sample rate is set on these sections, so the designs and their references share the rate
    // a new section starts with.
    BiquadSection biquad, reference;
    FirstOrderSection first, firstReference;

    ASSERT_TRUE (designBiquadAndFirstOrder (biquad, first, gain, Polynomial { 1.0f }, den, Polynomial { 1.0f }, false));
    // designFromAnalog takes the highest power first, the reverse of Polynomial: this is (0 s^2 +
    // 0 s + 2) / (s^2 + s + 1).
    reference.designFromAnalog (0.0, 0.0, 2.0, 1.0, 1.0, 1.0);
    firstReference.designFromAnalog (0.0, 1.0, 1.0, 1.0);

    const auto got = biquad.getCoefficients(), want = reference.getCoefficients();
    EXPECT_NEAR (got.b0, want.b0, 1.0e-6f * std::abs (want.b0));
    EXPECT_NEAR (got.a1, want.a1, 1.0e-6f);
    EXPECT_NEAR (got.a2, want.a2, 1.0e-6f);
    // Exact equality requires the real root to come out as -1 closely enough that the rounded
    // coefficients do not differ at all.
    EXPECT_EQ (first.getCoefficients().b0, firstReference.getCoefficients().b0);
    EXPECT_EQ (first.getCoefficients().a1, firstReference.getCoefficients().a1);

    // Three real poles: the first root found (Newton from -30 meets -3 first) goes to the
    // first-order section.
    const Polynomial threeReal { 6.0f, 11.0f, 6.0f, 1.0f };
    ASSERT_TRUE (designBiquadAndFirstOrder (biquad, first, Polynomial { 6.0f }, Polynomial { 1.0f }, threeReal, Polynomial { 1.0f }, false));
    // Only a1 is compared below, and it depends on the pole alone, so the numerator 3 of this
    // reference does not test how the gain is shared. The poles -1 and -2 are left for the biquad.
    firstReference.designFromAnalog (0.0, 3.0, 1.0, 3.0);
    EXPECT_NEAR (first.getCoefficients().a1, firstReference.getCoefficients().a1, 1.0e-6f);

    // A numerator of degree 1 goes to the first-order section: (s + 5) / ((s + 3)(s^2 + s + 1)).
    ASSERT_TRUE (designBiquadAndFirstOrder (biquad, first, Polynomial { 5.0f, 1.0f }, Polynomial { 1.0f },
                                            Polynomial::multiply (Polynomial { 3.0f, 1.0f }, Polynomial { 1.0f, 1.0f, 1.0f }),
                                            Polynomial { 1.0f }, false));
    // Highest power first again: (s + 5) / (s + 3). Comparing b0 and b1 shows that the zero went
    // to the same section as the real pole.
    firstReference.designFromAnalog (1.0, 5.0, 1.0, 3.0);
    EXPECT_NEAR (first.getCoefficients().b0, firstReference.getCoefficients().b0, 1.0e-6f);
    EXPECT_NEAR (first.getCoefficients().b1, firstReference.getCoefficients().b1, 1.0e-6f);
}

TEST (PolePairing, RefusedDesignsLeaveTheSectionsAsTheyWere)
{
    // Degrees the builders do not cover would read root entries that were never produced.
    struct Case
    {
        const char* name;
        Polynomial numerator, denominator;
        // Selects the builders to run: true tries both two-biquad designs, false the biquad and
        // first-order cascade.
        bool twoBiquads;
    };

    const Case cases[] = {
        { "cascade, denominator of degree 2", { 1.0f }, { 1.0f, 1.0f, 1.0f }, false },
        { "cascade, denominator of degree 4", { 1.0f }, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, false },
        { "cascade, numerator above the denominator", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 2.0f, 2.0f, 1.0f }, false },
        { "cascade, non-finite root", { 1.0f }, { 1.0f, NAN, 1.0f, 1.0f }, false },
        { "pair, denominator of degree 3", { 1.0f }, { 1.0f, 2.0f, 2.0f, 1.0f }, true },
        { "pair, denominator of degree 5", { 1.0f }, { 1.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f }, true },
        { "pair, numerator of degree 5", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 2.0f, 2.0f, 1.0f, 1.0f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadSection a, b;
        FirstOrderSection first;
        // The preloaded values are nonzero, so clearing a section would show up as well as a
        // partial design.
        const BiquadCoefficients before { 0.5f, 0.25f, 0.125f, 0.1f, -0.2f };
        a.setCoefficients (before);
        b.setCoefficients (before);
        first.setCoefficients (FirstOrderCoefficients { 0.5f, 0.5f, 0.0f });

        if (c.twoBiquads)
        {
            // designTwoMatchedBiquads may rewrite the polynomials passed to it, as the next test
            // shows, so it gets copies and the case stays intact for the second builder.
            Polynomial n = c.numerator, d = c.denominator, one { 1.0f }, other { 1.0f };
            EXPECT_FALSE (designTwoMatchedBiquads (b, a, n, one, d, other));
            EXPECT_EQ (d.c[d.count - 1], c.denominator.c[c.denominator.count - 1]); // not made monic
            EXPECT_FALSE (designBiquadPairFromAnalog (a, b, c.numerator, c.denominator));
        }
        else
        {
            EXPECT_FALSE (designCascadeFromAnalog (a, first, c.numerator, c.denominator));
        }

        EXPECT_TRUE (sameCoefficients (a.getCoefficients(), before));
        EXPECT_TRUE (sameCoefficients (b.getCoefficients(), before));
        EXPECT_EQ (first.getCoefficients().b0, 0.5f);
    }
}

TEST (PolePairing, TwoMatchedBiquadsPairTheRootsByRealPart)
{
    // Poles -1000 +- 3000j and -8000, -20000 (rad/s); zeros at -500 and -30000. Sorted by real
    // part: sectionA takes the two leftmost real poles and the zeros -30000, -500; sectionB the
    // pair and the overall gain 3.
    const auto den = Polynomial::multiply (Polynomial::multiply (Polynomial { 1.0e7f, 2000.0f, 1.0f }, Polynomial { 8000.0f, 1.0f }),
                                           Polynomial { 20000.0f, 1.0f });
    Polynomial num = Polynomial::multiply (Polynomial { 1500.0f, 3.0f }, Polynomial { 30000.0f, 1.0f });
    Polynomial denA = den, one { 1.0f }, other { 1.0f };
    // a and b are given no sample rate while the references are designed for 44100 Hz, so the
    // comparison relies on a new section starting at that rate.
    BiquadSection a, b, refA, refB;

    // sectionB is the first argument and sectionA the second, hence b before a.
    ASSERT_TRUE (designTwoMatchedBiquads (b, a, num, one, denA, other));
    // The numerator's leading 3 has been divided out of the caller's polynomial. It reappears as
    // the gain of sectionB.
    EXPECT_EQ (num.c[num.count - 1], 1.0f);
    EXPECT_EQ (denA.c[denA.count - 1], 1.0f);

    // Expected factors, highest power first: (s + 30000)(s + 500) = s^2 + 30500 s + 1.5e7 over (s
    // + 8000)(s + 20000) = s^2 + 28000 s + 1.6e8.
    designMatchedBiquad (refA, 44100.0f, 1.0f, 30500.0f, 1.5e7f, 1.0f, 28000.0f, 1.6e8f);
    // 3 / (s^2 + 2000 s + 1e7), where 1e7 is 1000^2 + 3000^2 from the complex pair.
    designMatchedBiquad (refB, 44100.0f, 0.0f, 0.0f, 3.0f, 1.0f, 2000.0f, 1.0e7f);

    const auto ga = a.getCoefficients(), wa = refA.getCoefficients();
    const auto gb = b.getCoefficients(), wb = refB.getCoefficients();
    EXPECT_NEAR (ga.b0, wa.b0, 1.0e-4f * std::abs (wa.b0));
    EXPECT_NEAR (ga.a1, wa.a1, 1.0e-4f);
    EXPECT_NEAR (ga.a2, wa.a2, 1.0e-4f);
    EXPECT_NEAR (gb.b0, wb.b0, 1.0e-3f * std::abs (wb.b0));
    EXPECT_NEAR (gb.a1, wb.a1, 1.0e-4f);
    EXPECT_NEAR (gb.a2, wb.a2, 1.0e-4f);
}

TEST (PolePairing, ARealZeroWithoutARealPartnerTakesASectionAlone)
{
    // Zeros -20000 (real) and -2000 +- 6000j, sorted by real part: the real one has no real
    // partner left, so sectionA takes it alone and sectionB the pair.
    const auto num = Polynomial::multiply (Polynomial { 20000.0f, 1.0f }, Polynomial { 4.0e7f, 4000.0f, 1.0f });
    // The pole pairs have real parts -2000 and -15000, so the second factor is the leftmost and
    // goes to sectionA.
    const auto den = Polynomial::multiply (Polynomial { 1.0e8f, 4000.0f, 1.0f }, Polynomial { 4.0e8f, 30000.0f, 1.0f });

    for (bool matched : { false, true })
    {
        SCOPED_TRACE (matched);
        BiquadSection a, b;
        // Fresh copies on each pass, because the builders may change their arguments and num and
        // den are still needed for the analog reference.
        Polynomial n = num, d = den, one { 1.0f }, other { 1.0f };
        ASSERT_TRUE (matched ? designTwoMatchedBiquads (b, a, n, one, d, other) : designTwoBiquads (b, a, n, one, d, other));

        for (double f : { 10.0, 100.0, 500.0, 1000.0 })
        {
            const double w = 2.0 * M_PI * f / 44100.0;
            const cd product = biquadResponse (a.getCoefficients(), w) * biquadResponse (b.getCoefficients(), w);
            const cd expected = analogResponse (num, den, 2.0 * M_PI * f);
            EXPECT_NEAR (std::abs (product), std::abs (expected), (matched ? 3.0e-2 : 1.0e-2) * std::abs (expected)) << f << " Hz";
        }

        // sectionA holds the first-order zero (no s^2 term in its numerator before the
        // transform gives b0 + b1 + b2 = 2 (s + 20000) at DC over its denominator).
        const auto ca = a.getCoefficients();
        // At DC z is 1, so the coefficients simply add up. The expected gain is 20000 / 4e8 =
        // 5e-5; had sectionA received the complex zeros instead, it would be 4e7 / 4e8 = 0.1.
        EXPECT_NEAR ((ca.b0 + ca.b1 + ca.b2) / (1.0f - ca.a1 - ca.a2), 20000.0f / 4.0e8f, 1.0e-3f * 20000.0f / 4.0e8f);
    }
}
