/*
 * Checks the filter design functions from the bare bilinear transform up to finished peak, shelf
 * and cascade sections. The transform is compared with stored reference coefficients and with its
 * own frequency-mapping formula. The band designs are judged by evaluating the resulting section
 * on the unit circle against an analog ratio rebuilt in the test from gain, frequency and Q.
 * Further tests cover inputs that must be refused, orders that are just normalised, designs that
 * must not allocate, and the first-order matching, whose adjusted analog coefficients are compared
 * with closed formulas.
 */
#include "dsp/design/EqBandMatching.h"
#include "dsp/design/IirDesign.h"
#include "dsp/design/PolePairing.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/fixtures/DesignFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tw::dsp;

namespace
{
    using cd = std::complex<double>;

    // Horner's scheme from the highest power down: for n = 2 it forms (c[2] s + c[1]) s + c[0]. It
    // reads n + 1 coefficients in rising powers and serves both s and z^-1.
    cd polynomialAt (const double* c, int n, cd s)
    {
        cd v = 0.0;
        for (int i = n; i >= 0; --i)
            v = v * s + c[i];
        return v;
    }

    // Takes the denominator before the numerator, in the same order as bilinearTransform and
    // normaliseDigital.
    cd digitalAt (const double* ad, const double* bd, int n, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        return polynomialAt (bd, n, z1) / polynomialAt (ad, n, z1);
    }

    // A section stores its feedback coefficients with the opposite sign, so the denominator is 1 -
    // a1 z^-1 - a2 z^-2. The floats are widened to double first, which keeps the evaluation from
    // adding single-precision rounding of its own.
    double sectionMagnitude (const BiquadSection& s, double w)
    {
        const auto c = s.getCoefficients();
        const cd z1 = std::polar (1.0, -w);
        return std::abs (((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z1 * z1)
                         / (1.0 - (double) c.a1 * z1 - (double) c.a2 * z1 * z1));
    }

    double analog2 (const double (&b)[3], const double (&a)[3], double w)
    {
        const cd s (0.0, w);
        return std::abs ((b[0] + b[1] * s + b[2] * s * s) / (a[0] + a[1] * s + a[2] * s * s));
    }

    // Exact comparison is intended: a band without effect has to be a true pass-through, not a
    // near one.
    bool isUnity (const BiquadSection& s)
    {
        const auto c = s.getCoefficients();
        return c.b0 == 1.0f && c.b1 == 0.0f && c.b2 == 0.0f && c.a1 == 0.0f && c.a2 == 0.0f;
    }
} // namespace

TEST (IirDesign, BilinearTransformMatchesScipyForOrdersOneToFive)
{
    for (const auto& c : designfixtures::bilinearCases)
    {
        SCOPED_TRACE (c.order);
        // Six entries hold the order + 1 coefficients of the highest order tested, five.
        double ad[6] {}, bd[6] {};
        bilinearTransform (c.a, c.b, ad, bd, c.order, c.sampleRate);
        normaliseDigital (ad, bd, c.order);

        // Numerator errors are measured against the largest reference coefficient, because a limit
        // relative to each one would leave no room at a coefficient that is zero or tiny.
        double largest = 0.0;
        for (int i = 0; i <= c.order; ++i)
            largest = std::max (largest, std::abs (c.bd[i]));

        for (int i = 0; i <= c.order; ++i)
        {
            EXPECT_NEAR (ad[i], c.ad[i], 1.0e-9 * std::max (1.0, std::abs (c.ad[i]))) << "ad " << i;
            EXPECT_NEAR (bd[i], c.bd[i], 1.0e-9 * largest) << "bd " << i;
        }

        // The transform's defining property: H_d(e^jw) = H_a(j 2 fs tan (w / 2)).
        for (double w : { 0.01, 0.3, 1.0, 2.5, 3.1 })
        {
            // w = 1 maps to 2 fs tan (0.5), about 1.09 fs, and w = 3.1 already to about 96 fs. The
            // list stops short of pi, where the tangent has its pole.
            const cd s (0.0, 2.0 * c.sampleRate * std::tan (w / 2.0));
            const cd analog = polynomialAt (c.b, c.order, s) / polynomialAt (c.a, c.order, s);
            const cd digital = digitalAt (ad, bd, c.order, w);
            // The difference is taken between complex values, so a phase error fails here as well
            // as a magnitude error.
            EXPECT_NEAR (std::abs (digital - analog), 0.0, 1.0e-7 * (1.0 + std::abs (analog))) << "w " << w;
        }
    }
}

TEST (IirDesign, OrdersOutsideTheTransformOnlyNormalise)
{
    BiquadraticFilter filter;
    filter.order = 6;
    filter.reallocCoefficients();

    for (int i = 0; i <= 6; ++i)
    {
        filter.analogDenominator[(size_t) i] = 1.0;
        filter.analogNumerator[(size_t) i] = 1.0;
        // The leading denominator coefficient is 2, so normalising must turn 2 (i + 1) into i + 1
        // and 4 into 2. Had the transform run, it would have replaced these values with ones
        // derived from the analog arrays.
        filter.digitalDenominator[(size_t) i] = 2.0 * (i + 1);
        filter.digitalNumerator[(size_t) i] = 4.0;
    }

    discretise (filter, 44100.0);

    for (int i = 0; i <= 6; ++i)
    {
        EXPECT_DOUBLE_EQ (filter.digitalDenominator[(size_t) i], i + 1.0);
        EXPECT_DOUBLE_EQ (filter.digitalNumerator[(size_t) i], 2.0);
        EXPECT_EQ (filter.analogNumerator[(size_t) i], 1.0);
    }

    double ad[3] { 4.0, 2.0, 1.0 }, bd[3] { 8.0, 0.0, 0.0 };
    // A negative order must leave the arrays alone. The next call divides by ad[0] = 4, giving 1
    // and 0.25 in the denominator and 8 / 4 = 2 in the numerator.
    normaliseDigital (ad, bd, -1);
    EXPECT_EQ (ad[0], 4.0);
    normaliseDigital (ad, bd, 2);
    EXPECT_EQ (ad[0], 1.0);
    EXPECT_EQ (ad[2], 0.25);
    EXPECT_EQ (bd[0], 2.0);
}

TEST (IirDesign, HigherOrderPrototypesAreTransformedWithoutMatching)
{
    // A third-order Butterworth low-pass at 12 kHz: the discretised BaseFilter equals the plain
    // transform, band matching does not touch it.
    BiquadraticFilter filter;
    filter.order = 3;
    filter.reallocCoefficients();
    const double w = 2.0 * M_PI * 12000.0;
    // The denominator is (s + w)(s^2 + w s + w^2) multiplied out, in rising powers. Both arrays
    // have order + 1 = 4 entries.
    const double a[4] { w * w * w, 2.0 * w * w, 2.0 * w, 1.0 }, b[4] { w * w * w, 0.0, 0.0, 0.0 };
    std::copy (a, a + 4, filter.analogDenominator.begin());
    std::copy (b, b + 4, filter.analogNumerator.begin());
    discretise (filter, 48000.0);

    double ad[4], bd[4];
    bilinearTransform (a, b, ad, bd, 3, 48000.0);
    normaliseDigital (ad, bd, 3);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (filter.digitalDenominator[(size_t) i], ad[i]);
        EXPECT_DOUBLE_EQ (filter.digitalNumerator[(size_t) i], bd[i]);
        EXPECT_EQ (filter.analogDenominator[(size_t) i], a[i]);
    }

    EXPECT_NEAR (bd[0] + bd[1] + bd[2] + bd[3], ad[0] + ad[1] + ad[2] + ad[3], 1.0e-12); // unity at DC
}

TEST (IirDesign, BandDesignsWithinAHundredthOfADecibelAreUnity)
{
    BiquadSection s;
    // The section starts with arbitrary non-unity values, so the check passes only if the design
    // call itself writes the unity coefficients. The same reset is repeated before each of the
    // other two designs.
    s.setCoefficients (BiquadCoefficients { 0.5f, 0.1f, 0.1f, 0.1f, 0.1f });
    designMatchedPeak (s, 44100.0f, 0.005f, 1000.0f, 1.0f);
    EXPECT_TRUE (isUnity (s));

    s.setCoefficients (BiquadCoefficients { 0.5f, 0.1f, 0.1f, 0.1f, 0.1f });
    designMatchedShelf (s, 44100.0f, -0.009f, 1000.0f, 0.7f, 0.7f);
    EXPECT_TRUE (isUnity (s));

    s.setCoefficients (BiquadCoefficients { 0.5f, 0.1f, 0.1f, 0.1f, 0.1f });
    designMatchedLowShelf (s, 44100.0f, 0.0f, 1000.0f, 0.7f, 0.7f);
    EXPECT_TRUE (isUnity (s));
    EXPECT_EQ (sectionLeadingCoefficient (s, 0), 1.0f);
    EXPECT_EQ (sectionLeadingCoefficient (s, 1), 0.0f);
}

TEST (IirDesign, MatchedBandsKeepTheirAnalogGainsAtDcAndNyquist)
{
    struct Case
    {
        const char* name;
        int kind; // 0 peak, 1 high shelf, 2 low shelf
        float rate, gainDb, frequency, q1, q2;
    };

    const Case cases[] = {
        { "peak boost, low", 0, 44100.0f, 9.0f, 200.0f, 0.7f, 0.0f },
        { "peak cut, mid", 0, 48000.0f, -12.0f, 3000.0f, 2.0f, 0.0f },
        { "peak boost near Nyquist", 0, 44100.0f, 6.0f, 16000.0f, 1.0f, 0.0f },
        { "high shelf boost", 1, 44100.0f, 8.0f, 6000.0f, 0.7f, 0.7f },
        { "high shelf cut", 1, 96000.0f, -10.0f, 2000.0f, 0.5f, 0.9f },
        { "low shelf boost", 2, 44100.0f, 6.0f, 150.0f, 0.7f, 0.7f },
        { "low shelf cut", 2, 48000.0f, -9.0f, 500.0f, 0.8f, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadSection s;
        const double w = 2.0 * M_PI * c.frequency;
        // A is the linear gain and g its square root, both below 1 for a cut: at -12 dB, A = 0.251
        // and g = 0.501. The sign of the gain can therefore be read from g > 1.
        const double g = std::pow (10.0, c.gainDb / 40.0), A = g * g;
        double b[3], a[3];

        if (c.kind == 0)
        {
            designMatchedPeak (s, c.rate, c.gainDb, c.frequency, c.q1);
            // Peaks use the absolute gain, so G is at least 1 and changes sides instead: numerator
            // for a boost, denominator for a cut.
            const double G = std::pow (10.0, std::abs (c.gainDb) / 20.0);
            const double nb[3] { w * w, (c.gainDb > 0 ? G : 1.0) * w / c.q1, 1.0 };
            const double na[3] { w * w, (c.gainDb > 0 ? 1.0 : G) * w / c.q1, 1.0 };
            std::copy (nb, nb + 3, b);
            std::copy (na, na + 3, a);
        }
        else if (c.kind == 1)
        {
            designMatchedShelf (s, c.rate, c.gainDb, c.frequency, c.q1, c.q2);
            // q1 goes with the middle term that carries g, and q2 with the other one. For a boost
            // that puts q1 in the numerator, for a cut in the denominator. The low shelf below
            // follows the same rule.
            const double nb[3] { g > 1 ? w * w : A * w * w, g > 1 ? g * w / c.q1 : A * w / c.q2, A };
            const double na[3] { g > 1 ? w * w : A * w * w, g > 1 ? w / c.q2 : g * w / c.q1, 1.0 };
            std::copy (nb, nb + 3, b);
            std::copy (na, na + 3, a);
        }
        else
        {
            designMatchedLowShelf (s, c.rate, c.gainDb, c.frequency, c.q1, c.q2);
            const double nb[3] { A * w * w, g > 1 ? g * w / c.q1 : A * w / c.q2, g > 1 ? 1.0 : A };
            const double na[3] { w * w, g > 1 ? w / c.q2 : g * w / c.q1, g > 1 ? 1.0 : A };
            std::copy (nb, nb + 3, b);
            std::copy (na, na + 3, a);
        }

        // DC: the analog gain (1 for peaks and high shelves, A for low shelves).
        EXPECT_NEAR (sectionMagnitude (s, 0.0), analog2 (b, a, 0.0), 1.0e-3 * analog2 (b, a, 0.0));
        // This expectation comes from the gain alone, so it also catches a mistake in the
        // reference polynomials built above.
        EXPECT_NEAR (sectionMagnitude (s, 0.0), c.kind == 2 ? A : 1.0, 2.0e-3 * A);
        // Nyquist: the analog magnitude at pi fs (the point of the band matching).
        const double atNyquist = analog2 (b, a, M_PI * c.rate);
        EXPECT_NEAR (sectionMagnitude (s, M_PI), atNyquist, 2.0e-3 * atNyquist);
        // Well below Nyquist the band is the analog band.
        const double low = 0.2 * c.frequency;
        EXPECT_NEAR (sectionMagnitude (s, 2.0 * M_PI * low / c.rate), analog2 (b, a, 2.0 * M_PI * low), 0.01);
    }
}

TEST (IirDesign, PeakCutAndBoostAreInverses)
{
    BiquadSection boost, cut;
    designMatchedPeak (boost, 48000.0f, 6.0f, 1000.0f, 1.4f);
    designMatchedPeak (cut, 48000.0f, -6.0f, 1000.0f, 1.4f);

    for (double f : { 30.0, 300.0, 1000.0, 3000.0 })
    {
        const double w = 2.0 * M_PI * f / 48000.0;
        // The +6 dB section has a gain of about 1.995 at the centre and the -6 dB one about 0.501,
        // with a product of 1. The same must hold away from the centre.
        EXPECT_NEAR (sectionMagnitude (boost, w) * sectionMagnitude (cut, w), 1.0, 2.0e-3) << f;
    }

    // Two pass-through sections would also multiply to 1, so the boost is pinned to its actual
    // gain at the centre.
    EXPECT_NEAR (sectionMagnitude (boost, 2.0 * M_PI * 1000.0 / 48000.0), std::pow (10.0, 6.0 / 20.0), 5.0e-3);
}

TEST (IirDesign, HighShelfCutHasItsPolesAboveItsZeros)
{
    // Below 0 dB the poles sit at sqrt(A) w and the zeros at w: the response has dropped to
    // halfway (in dB) near the geometric mean of the two, below the stated frequency.
    BiquadSection s;
    const float rate = 96000.0f, f = 1000.0f, gainDb = -12.0f;
    designMatchedShelf (s, rate, gainDb, f, 0.7071f, 0.7071f);

    const double A = std::pow (10.0, gainDb / 20.0);
    // With A = 0.251 the poles are near 501 Hz and the zeros at 1000 Hz; A^0.25 = 0.708 puts the
    // midpoint at about 708 Hz, where -6 dB is expected.
    const double halfway = f * std::pow (A, 0.25);
    const double db = 20.0 * std::log10 (sectionMagnitude (s, 2.0 * M_PI * halfway / rate));
    EXPECT_NEAR (db, gainDb / 2.0, 0.3);
    // The last two checks look at the flat parts on both sides of the transition: 20 Hz must still
    // be at 0 dB, and 20 kHz at the full -12 dB.
    EXPECT_NEAR (20.0 * std::log10 (sectionMagnitude (s, 2.0 * M_PI * 20.0 / rate)), 0.0, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (sectionMagnitude (s, 2.0 * M_PI * 20000.0 / rate)), gainDb, 0.2);
}

TEST (IirDesign, DegenerateBiquadsAreRefused)
{
    BiquadSection s;
    const BiquadCoefficients before { 0.5f, 0.25f, 0.125f, 0.1f, -0.2f };
    s.setCoefficients (before);
    // The first call passes zeros for its last three values, the second a NaN as its first. Each
    // must return false, and the section must keep the coefficients it had, which the exact
    // comparisons below confirm.
    EXPECT_FALSE (designMatchedBiquad (s, 44100.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE (designMatchedBiquad (s, 44100.0f, NAN, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ (s.getCoefficients().b0, before.b0);
    EXPECT_EQ (s.getCoefficients().a2, before.a2);
}

TEST (IirDesign, DesignsDuringAGlideDoNotAllocate)
{
    BiquadSection s, other;
    FirstOrderSection first;
    AnalogPrototype p;
    p.order = 1;
    p.analogNumerator[0] = 0.0;
    p.analogNumerator[1] = 1.0;
    p.analogDenominator[0] = 600.0;
    p.analogDenominator[1] = 1.0;

    // Counting starts after the sections and the prototype exist, so their construction is not
    // included. Everything in the loop is, including the Polynomial temporaries and products.
    rxb2test::ScopedAllocationCounter counter;

    for (int step = 0; step < 64; ++step)
    {
        // The frequency grows from 100 Hz to about 40 kHz and passes Nyquist at 44.1 kHz from step
        // 57 on, so the designs also run with out-of-range frequencies.
        const float f = 100.0f * std::pow (1.1f, (float) step);
        // The gains of the three bands cross 0 dB at steps 30, 32 and 20, so the loop covers
        // boosts, cuts and the unity shortcut.
        designMatchedPeak (s, 44100.0f, 6.0f - 0.2f * (float) step, f, 0.9f);
        designMatchedShelf (s, 44100.0f, 8.0f - 0.25f * (float) step, f, 0.7f, 0.8f);
        designMatchedLowShelf (s, 44100.0f, -4.0f + 0.2f * (float) step, f, 0.7f, 0.8f);
        designMatchedBiquad (s, 48000.0f, 1.0f, 0.3f * f, f * f, 1.0f, 0.7f * f, f * f);
        discretise (p, 44100.0);

        // A second-order factor times (3f + s) gives a cubic, which designCascadeFromAnalog splits
        // over the biquad s and the first-order section.
        const auto den = Polynomial::multiply (Polynomial { f * f, 0.8f * f, 1.0f }, Polynomial { 3.0f * f, 1.0f });
        EXPECT_TRUE (designCascadeFromAnalog (s, first, Polynomial { 0.0f, f, 1.0f }, den));
        // Multiplying the cubic by (f + s) gives the fourth-order denominator that is spread over
        // two biquads. The results are checked for true, so a design that gave up early cannot
        // pass as free of allocations.
        Polynomial num { f * f, 0.0f, 1.0f }, one { 1.0f }, fourth = Polynomial::multiply (den, Polynomial { f, 1.0f }), unit { 1.0f };
        EXPECT_TRUE (designTwoMatchedBiquads (s, other, num, one, fourth, unit));
    }

    EXPECT_EQ (counter.count(), 0);
}

TEST (BandMatching, FirstOrderHighPassAndTheZeroAtDc)
{
    // This constant is pi rounded to single precision, about 3e-8 above M_PI in relative terms.
    // That is large against the tolerances below, so M_PI cannot simply take its place.
    const double fs = 48000.0, wN = 3.1415927410125732 * fs;
    const double wp = 2.0 * M_PI * 5000.0;
    AnalogPrototype p;
    p.order = 1;
    p.analogNumerator[1] = 2.0; // 2 s / (s + wp)
    p.analogDenominator[0] = wp;
    p.analogDenominator[1] = 1.0;
    matchFirstOrderPrototype (p, fs);

    // m is the analog gain of s / (s + wp) at wN: with wp / wN = 5 / 24 it is about 0.979. The
    // correction u is 1 - 0.075 * 0.208 = 0.984, above its lower limit of 0.75.
    const double m = std::sqrt ((1.0 * wN) * (1.0 * wN) / (wp * wp + wN * wN));
    const double u = std::max (0.75, 1.0 - 0.07500000298023224 * wp / wN);
    EXPECT_EQ (p.analogNumerator[0], 0.0);
    EXPECT_NEAR (p.analogDenominator[0], u * m * wp, 1.0e-9 * wp);
    // Since a0 and b1 are both scaled by u m, their ratio b1 / a0 stays 2 / wp, and the response
    // close to DC keeps its analog slope.
    EXPECT_NEAR (p.analogNumerator[1], 2.0 * u * m, 1.0e-12);
    EXPECT_EQ (p.analogDenominator[1], 1.0);
}

TEST (BandMatching, FirstOrderWithoutSTermTakesATinyOne)
{
    // w / (s + w): b1 = 0 counts as 1e-8 in the corner computation, so the zero lies far above
    // the pole: b0 = wp u, a0 = u wp with u = max (0.35, 1 - 0.13 wp / wN), b1 = m.
    const double fs = 44100.0, wN = 3.1415927410125732 * fs, wp = 2.0 * M_PI * 4000.0;
    AnalogPrototype p;
    p.order = 1;
    p.analogNumerator[0] = wp;
    p.analogDenominator[0] = wp;
    p.analogDenominator[1] = 1.0;
    matchFirstOrderPrototype (p, fs);

    // Here wp / wN = 4000 / 22050 = 0.181, which gives u = 0.976 and m = 0.178. The same u in b0
    // and a0 cancels and leaves a DC gain of 1.
    const double u = std::max (0.3499999940395355, 1.0 - 0.12999999523162842 * wp / wN);
    const double m = wp / std::sqrt (wp * wp + wN * wN);
    EXPECT_NEAR (p.analogDenominator[0], u * wp, 1.0e-9 * wp);
    EXPECT_NEAR (p.analogNumerator[0], u * wp, 1.0e-9 * wp);
    EXPECT_NEAR (p.analogNumerator[1], m, 1.0e-12);
}

TEST (BandMatching, FirstOrderMatchKeepsDcAndNyquistGains)
{
    struct Case
    {
        const char* name;
        double b0, b1, a0, a1;
    };

    const double w = 2.0 * M_PI * 3000.0;
    const Case cases[] = {
        { "low-pass", w, 0.0, w, 1.0 },
        { "low shelf boost", 4.0 * w, 1.0, w, 1.0 },
        { "high shelf boost", w, 4.0, w, 1.0 },
        { "zero in the right half-plane", -2.0 * w, 1.0, w, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double fs = 44100.0, wN = M_PI * fs;
        AnalogPrototype p;
        p.order = 1;
        p.analogNumerator[0] = c.b0;
        p.analogNumerator[1] = c.b1;
        p.analogDenominator[0] = c.a0;
        p.analogDenominator[1] = c.a1;
        discretise (p, fs);

        // Both reference gains come from the case data, not from p, because discretise may change
        // the analog coefficients. Using magnitudes makes the negative b0 of the last case count
        // as a gain of 2.
        const double dc = std::abs (c.b0 / c.a0);
        // These complex numbers are b0 + b1 s and a0 + a1 s at s = j wN, the analog response at
        // half the sampling rate.
        const double nyquist = std::abs (cd (c.b0, c.b1 * wN) / cd (c.a0, c.a1 * wN));
        EXPECT_NEAR (std::abs (digitalAt (p.digitalDenominator, p.digitalNumerator, 1, 0.0)), dc, 1.0e-6 * dc);
        // wN uses M_PI here, unlike the two tests above; the relative gap of 3e-8 is far below the
        // 1e-4 allowed.
        EXPECT_NEAR (std::abs (digitalAt (p.digitalDenominator, p.digitalNumerator, 1, M_PI)), nyquist, 1.0e-4 * nyquist + 1.0e-7);
    }
}
