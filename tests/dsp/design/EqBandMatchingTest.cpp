/*
 * Checks how second-order analog EQ bands turn into digital coefficients, mainly by measuring
 * magnitude responses. A test builds a prototype from numerator and denominator arrays in rising
 * powers of s, discretises it, and compares the digital response with the analog one at the same
 * frequency. worstError does this over a frequency sweep, either through discretise or through the
 * plain bilinear transform, so matched and unmatched designs can be set side by side. Other tests
 * read the factor tables directly, compare the array analysis with BiquadraticFilter, and feed in
 * prototypes that must come out unchanged, stay finite or allocate nothing.
 */
#include "dsp/design/EqBandMatching.h"
#include "dsp/design/EqMatchTables.h"
#include "dsp/design/IirDesign.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tw::dsp;

namespace
{
    using cd = std::complex<double>;
    using Q = EqMatchTables::Quantity;

    // The floor of 1e-9 caps the result at -180 dB from below, so a magnitude of zero gives a
    // finite number instead of minus infinity.
    double db (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-9)); }

    // Evaluates the ratio at s = jw with w in radians per second. At w = 0 it reduces to |b[0] /
    // a[0]|, so a[0] must not be zero there.
    double analogAt (const double (&b)[3], const double (&a)[3], double w)
    {
        const cd s (0.0, w);
        return std::abs ((b[0] + b[1] * s + b[2] * s * s) / (a[0] + a[1] * s + a[2] * s * s));
    }

    // Here w is in radians per sample and the coefficients go with rising powers of z^-1. At w = 0
    // the sums are plain, at w = pi the middle coefficient changes sign. The digital arrays must
    // have been computed first, since prototypeOf fills in just the analog side.
    double digitalAt (const AnalogPrototype& p, double w)
    {
        const cd z1 = std::polar (1.0, -w);
        const auto* n = p.digitalNumerator;
        const auto* d = p.digitalDenominator;
        return std::abs ((n[0] + n[1] * z1 + n[2] * z1 * z1) / (d[0] + d[1] * z1 + d[2] * z1 * z1));
    }

    // Takes the numerator first, as worstError does, while the transform functions take the
    // denominator first.
    AnalogPrototype prototypeOf (const double (&b)[3], const double (&a)[3])
    {
        AnalogPrototype p;
        p.order = 2;
        std::copy (b, b + 3, p.analogNumerator);
        std::copy (a, a + 3, p.analogDenominator);
        return p;
    }

    /** Worst |dB| difference between the discretised prototype and the analog one, from 20 Hz to
        just below Nyquist, skipping points where the analog response is below -30 dB (a notch
        bottom is a matter of a few hertz). */
    double worstError (const double (&b)[3], const double (&a)[3], double fs, bool matched)
    {
        // The prototype is a working copy. The reference below is computed from b and a, so it
        // stays the requested response even if matching rewrites the analog coefficients in p.
        auto p = prototypeOf (b, a);

        if (matched)
            discretise (p, fs);
        else
        {
            // Unlike discretise, bilinearTransform leaves the scaling to the caller, so
            // normaliseDigital has to follow it to bring the leading denominator coefficient to 1.
            bilinearTransform (p.analogDenominator, p.analogNumerator, p.digitalDenominator, p.digitalNumerator, 2, fs);
            normaliseDigital (p.digitalDenominator, p.digitalNumerator, 2);
        }

        double worst = 0.0;
        // Taking the larger of the DC and Nyquist gains gives a usable reference for a high-pass,
        // whose DC gain is zero.
        const double dcRef = std::max (analogAt (b, a, 0.0), analogAt (b, a, M_PI * fs));

        for (int k = 0; k <= 400; ++k)
        {
            // 401 points evenly spaced in log frequency: k = 0 gives 20 Hz, k = 200 the geometric
            // mean, k = 400 gives 0.499 fs, which is 22005.9 Hz at 44.1 kHz.
            const double f = 20.0 * std::pow (0.499 * fs / 20.0, k / 400.0);
            const double ref = analogAt (b, a, 2.0 * M_PI * f);

            // 0.03 is about -30.5 dB relative to dcRef, so the cut-off moves with the overall gain
            // of the band.
            if (ref < 0.03 * dcRef)
                continue;

            // The same frequency is passed in two units: 2 pi f for the analog side, and 2 pi f /
            // fs for the digital side.
            worst = std::max (worst, std::abs (db (digitalAt (p, 2.0 * M_PI * f / fs)) - db (ref)));
        }

        return worst;
    }
} // namespace

TEST (BandMatching, TablesHoldTheReferenceValues)
{
    const auto& t = eqMatchTables();
    ASSERT_NE (t.general[0], nullptr);
    ASSERT_NE (t.bandPass[2], nullptr);

    // The expected values are written with four decimals, which can put them off by 5e-5, so this
    // tolerance is about as tight as they allow.
    const double tol = 1.0e-4;

    // Set 1, pole-frequency factor at 0 dB, both dampings at coordinate 0.5.
    for (int i = 0; i <= 19; ++i)
        EXPECT_NEAR (t.general[Q::poleFrequency]->lookup (0.04 * i, 0.0, 0.5, 0.5), 1.0, tol) << i;

    // Entry i belongs to coordinate 0.80 + 0.04 i, so 3.6076 is at 0.88 and 0.3976 at 0.96. The
    // values swing so widely that a lookup shifted by one step would fail.
    const double set1High[] { 1.2767, 1.6387, 3.6076, 2.2901, 0.3976, 1.0000 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (t.general[Q::poleFrequency]->lookup (0.80 + 0.04 * i, 0.0, 0.5, 0.5), set1High[i], tol) << i;

    // Set 1 at +12 dB: zero-damping and pole-damping factors.
    for (int i = 0; i <= 9; ++i)
        EXPECT_NEAR (t.general[Q::zeroDamping]->lookup (0.04 * i, 12.0, 0.5, 0.5), 1.0, tol) << i;

    EXPECT_NEAR (t.general[Q::zeroDamping]->lookup (0.80, 12.0, 0.5, 0.5), 1.0723, tol);
    EXPECT_NEAR (t.general[Q::zeroDamping]->lookup (0.92, 12.0, 0.5, 0.5), 1.6279, tol);
    EXPECT_NEAR (t.general[Q::zeroDamping]->lookup (1.00, 12.0, 0.5, 0.5), 2.6588, tol);
    EXPECT_NEAR (t.general[Q::poleDamping]->lookup (0.40, 12.0, 0.5, 0.5), 1.0012, tol);
    EXPECT_NEAR (t.general[Q::poleDamping]->lookup (0.80, 12.0, 0.5, 0.5), 1.2833, tol);
    EXPECT_NEAR (t.general[Q::poleDamping]->lookup (1.00, 12.0, 0.5, 0.5), 3.0456, tol);

    // Set 5 (high-pass), damping coordinate 0.5.
    for (int i = 0; i <= 12; ++i)
        EXPECT_NEAR (t.highPass[Q::poleFrequency]->lookup (0.02 * i, 0.5), 1.0, tol) << i;

    EXPECT_NEAR (t.highPass[Q::poleFrequency]->lookup (0.56, 0.5), 1.0025, tol);
    EXPECT_NEAR (t.highPass[Q::poleFrequency]->lookup (0.80, 0.5), 1.0547, tol);
    EXPECT_NEAR (t.highPass[Q::poleFrequency]->lookup (1.00, 0.5), 0.5258, tol);
    EXPECT_NEAR (t.highPass[Q::poleDamping]->lookup (0.44, 0.5), 1.0016, tol);
    EXPECT_NEAR (t.highPass[Q::poleDamping]->lookup (0.80, 0.5), 1.2997, tol);
    EXPECT_NEAR (t.highPass[Q::poleDamping]->lookup (1.00, 0.5), 2.4613, tol);

    // Set 4 (low-pass), damping coordinate 0.7.
    EXPECT_NEAR (t.lowPass[Q::zeroDamping]->lookup (0.0, 0.7), 2.4492, tol);
    EXPECT_NEAR (t.lowPass[Q::zeroDamping]->lookup (0.72, 0.7), 3.8129, tol);
    EXPECT_NEAR (t.lowPass[Q::poleFrequency]->lookup (0.0, 0.7), 0.9971, tol);
    EXPECT_NEAR (t.lowPass[Q::poleFrequency]->lookup (0.68, 0.7), 0.7205, tol);

    // Set 7 (band-pass), damping coordinate 0.5.
    EXPECT_NEAR (t.bandPass[Q::zeroDamping]->lookup (0.0, 0.5), 22.6597, tol);
    EXPECT_NEAR (t.bandPass[Q::zeroDamping]->lookup (0.80, 0.5), 1.6235, tol);
    EXPECT_NEAR (t.bandPass[Q::zeroDamping]->lookup (1.0, 0.5), 1.1377, tol);
}

TEST (BandMatching, TablesExtrapolateLinearlyOutsideTheirAxes)
{
    const auto* table = eqMatchTables().highPass[Q::poleDamping];
    const double a = table->lookup (0.0, 0.5), b = table->lookup (0.02, 0.5);
    // A straight line through the points at 0 and 0.02, continued one step to the left, gives a -
    // (b - a) = 2a - b.
    EXPECT_NEAR (table->lookup (-0.02, 0.5), 2.0 * a - b, 1.0e-12);

    const double c = table->lookup (0.5, 1.15), d = table->lookup (0.5, 1.2);
    // The same step past the upper end of the damping axis: d + (d - c) = 2d - c at 1.25.
    EXPECT_NEAR (table->lookup (0.5, 1.25), 2.0 * d - c, 1.0e-9);
}

TEST (BandMatching, MatchedBandsFollowTheAnalogResponseUpToNyquist)
{
    struct Case
    {
        const char* name;
        double b[3], a[3]; // rising powers; w below is 2 pi f
        double fs, limitDb;
    };

    const double w1 = 2.0 * M_PI * 1000.0, w8 = 2.0 * M_PI * 8000.0, w15 = 2.0 * M_PI * 15000.0;
    const double G = std::pow (10.0, 9.0 / 20.0);
    // In the peak rows w^2 and s^2 cancel at the centre frequency, leaving the ratio of the middle
    // terms as the gain. With G = 2.818 in the numerator that is +9 dB; with G in the denominator
    // it is -9 dB.
    const Case cases[] = {
        { "peak +9 dB at 15 kHz", { w15 * w15, G * w15 / 1.2, 1.0 }, { w15 * w15, w15 / 1.2, 1.0 }, 44100.0, 1.0 },
        { "peak -9 dB at 8 kHz", { w8 * w8, w8 / 0.8, 1.0 }, { w8 * w8, G * w8 / 0.8, 1.0 }, 44100.0, 1.0 },
        { "peak +9 dB at 1 kHz", { w1 * w1, G * w1, 1.0 }, { w1 * w1, w1, 1.0 }, 48000.0, 0.1 },
        { "low-pass at 8 kHz", { w8 * w8, 0.0, 0.0 }, { w8 * w8, 1.4142 * w8, 1.0 }, 44100.0, 1.5 },
        { "high-pass at 8 kHz", { 0.0, 0.0, 1.0 }, { w8 * w8, 1.4142 * w8, 1.0 }, 44100.0, 1.0 },
        { "band-pass at 8 kHz", { 0.0, 0.5 * w8, 0.0 }, { w8 * w8, 0.5 * w8, 1.0 }, 44100.0, 1.5 },
        { "notch at 8 kHz", { w8 * w8, 0.0, 1.0 }, { w8 * w8, 0.7 * w8, 1.0 }, 44100.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double matched = worstError (c.b, c.a, c.fs, true);
        const double plain = worstError (c.b, c.a, c.fs, false);
        EXPECT_LT (matched, c.limitDb);
        // The 0.05 dB allowance covers bands where the plain transform is already close, so that
        // matching cannot improve much on it.
        EXPECT_LE (matched, plain + 0.05);
    }
}

TEST (BandMatching, MatchingKeepsTheDcGainAndPlacesTheAnalogNyquistGain)
{
    const double w = 2.0 * M_PI * 12000.0, fs = 44100.0;
    // The DC gain is 2 w^2 / w^2 = 2. The gain at infinite frequency is 0.5, which the plain
    // transform would put at Nyquist; the analog gain at 22050 Hz is about 0.219, so the last
    // check fails without matching.
    const double b[3] { 2.0 * w * w, 0.3 * w, 0.5 }, a[3] { w * w, 0.9 * w, 1.0 };
    auto p = prototypeOf (b, a);
    discretise (p, fs);

    EXPECT_NEAR (digitalAt (p, 0.0), 2.0, 1.0e-9);
    EXPECT_NEAR (digitalAt (p, M_PI), analogAt (b, a, M_PI * fs), 1.0e-9);
}

TEST (BandMatching, ArrayAnalysisAgreesWithBaseFilter)
{
    // Each row holds b0, b1, b2 and then a0, a1, a2, so c points to the numerator and c + 3 to the
    // denominator.
    const double cases[][6] = {
        { 4.0, 1.0, 2.0, 9.0, 0.6, 1.0 }, // general
        { 0.0, 0.0, 3.0, 4.0, 1.0, 1.0 }, // high-pass
        { 5.0, 0.0, 0.0, 4.0, 1.0, 1.0 }, // low-pass
        { 0.0, 2.0, 0.0, 4.0, 1.0, 1.0 }, // band-pass
        { 4.0, 0.0, 1.0, 4.0, 0.2, 1.0 }, // notch
        { 4.0, 3.0, 0.0, 4.0, 1.0, 1.0 }, // linear numerator
        { 0.0, 3.0, 2.0, 4.0, 1.0, 1.0 }, // no constant
        { 0.0, 0.0, 0.0, 4.0, 1.0, 1.0 }, // unmatched
    };

    for (const auto& c : cases)
    {
        BiquadraticFilter f;
        std::copy (c, c + 3, f.analogNumerator.begin());
        std::copy (c + 3, c + 6, f.analogDenominator.begin());
        PrototypeAnalysis expected, got;
        // A rate of 0.25 puts Nyquist at pi * 0.25 = 0.785 rad/s, in scale with these small
        // coefficients and below the pole frequencies of 2 and 3 rad/s.
        f.analysePrototype (0.25, expected);
        analyseSecondOrder (c, c + 3, 0.25, got);

        EXPECT_EQ (classifyPrototype (c), f.prototypeType());
        // EXPECT_DOUBLE_EQ allows four units in the last place, and NaN never equals NaN, so
        // neither analysis may return NaN in these fields, even for the all-zero numerator.
        EXPECT_DOUBLE_EQ (got.gainScale, expected.gainScale);
        EXPECT_DOUBLE_EQ (got.zeroTerm, expected.zeroTerm);
        EXPECT_DOUBLE_EQ (got.zeroDamping, expected.zeroDamping);
        EXPECT_DOUBLE_EQ (got.poleDamping, expected.poleDamping);
        EXPECT_DOUBLE_EQ (got.poleFrequency, expected.poleFrequency);
        EXPECT_DOUBLE_EQ (got.nyquistMagnitude, expected.nyquistMagnitude);
    }
}

TEST (BandMatching, PrototypesItCannotMeasureGoThroughUnchanged)
{
    struct Case
    {
        const char* name;
        double b[3], a[3];
    };

    const Case cases[] = {
        { "all-zero numerator", { 0.0, 0.0, 0.0 }, { 1.0e6, 1000.0, 1.0 } },
        { "numerator signs differ (sqrt of a negative)", { -1.0e6, 0.0, 1.0 }, { 1.0e6, 1000.0, 1.0 } },
        { "unstable denominator", { 1.0e6, 0.0, 0.0 }, { 1.0e6, -1000.0, 1.0 } },
        { "no s^2 in the denominator", { 1.0e6, 0.0, 0.0 }, { 1.0e6, 1000.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = prototypeOf (c.b, c.a);
        // matchPrototype works in place on p, so the untouched rows in c serve as the expected
        // values. The comparison is exact because a rejected prototype must not even be rescaled.
        matchPrototype (p, 44100.0);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (p.analogNumerator[i], c.b[i]);
            EXPECT_EQ (p.analogDenominator[i], c.a[i]);
        }
    }

    // Orders other than 1 and 2 are not matched.
    AnalogPrototype third;
    third.order = 3;
    third.analogNumerator[0] = 5.0;
    third.analogDenominator[0] = 1.0;
    third.analogDenominator[3] = 2.0;
    matchPrototype (third, 44100.0);
    EXPECT_EQ (third.analogNumerator[0], 5.0);
    EXPECT_EQ (third.analogDenominator[3], 2.0);
}

TEST (BandMatching, AZeroTermOfZeroIsClampedNotLogged)
{
    // A linear-numerator prototype whose middle term underflows to 0 once divided by its gain
    // scale: the level coordinate would be log10 (0). The design must stay finite.
    const double w = 2.0 * M_PI * 2000.0;
    // 4.9e-324 is the smallest positive double: the middle coefficient is non-zero as stored, but
    // dividing it by 2 or more rounds to 0.
    const double b[3] { 1.0e3 * w * w, 4.9e-324, 0.0 }, a[3] { w * w, w, 1.0 };
    auto p = prototypeOf (b, a);
    PrototypeAnalysis m;
    analyseSecondOrder (b, a, 48000.0, m);
    // Confirms that the input really reaches the zero case; without it the finite checks below
    // could pass for an unrelated reason.
    ASSERT_EQ (m.zeroTerm, 0.0);

    discretise (p, 48000.0);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (std::isfinite (p.digitalNumerator[i])) << i;
        EXPECT_TRUE (std::isfinite (p.digitalDenominator[i])) << i;
    }

    EXPECT_NEAR (digitalAt (p, 0.0), 1.0e3, 1.0e-6);
}

TEST (BandMatching, MatchingDoesNotAllocate)
{
    const double w = 2.0 * M_PI * 9000.0;
    rxb2test::ScopedAllocationCounter counter;

    for (int k = 0; k < 32; ++k)
    {
        // g runs from 0.2 to 3.3, which moves the zero frequency w / g from 5 w down to about 0.3
        // w while the poles stay at w.
        const double g = 0.2 + 0.1 * k;
        const double b[3] { w * w, g * w, g * g };
        const double a[3] { w * w, 0.7 * w, 1.0 };
        auto p = prototypeOf (b, a);
        discretise (p, 44100.0);
    }

    EXPECT_EQ (counter.count(), 0);
}

TEST (BandMatching, EqualiserBandsAcrossTheSpectrumStayCloseToAnalog)
{
    // Peaks, high shelves and low shelves from 500 Hz to 16 kHz at 44.1 kHz, between the grid
    // points of the tables: the matched designs stay within a fraction of a decibel (under 2 dB
    // for low shelves whose poles pass Nyquist) where the plain transform is off by up
    // to 20 dB.
    const double fs = 44100.0;
    double worst[3] {}, worstPlain[3] {};

    // Steps of 1.3 give 14 frequencies, the last near 15.1 kHz. With six gains and four values of
    // q that makes 336 designs of each band kind.
    for (double f = 500.0; f <= 16000.0; f *= 1.3)
    {
        for (double gainDb : { -15.0, -9.0, -3.0, 3.0, 9.0, 15.0 })
        {
            for (double q : { 0.5, 0.7, 1.0, 2.0 })
            {
                const double w = 2.0 * M_PI * f, A = std::pow (10.0, std::abs (gainDb) / 20.0);
                // A uses the absolute gain and is at least 1, while g and AA keep the sign. At -9
                // dB, A = 2.818, AA = 0.355 and g = 0.596.
                const double g = std::pow (10.0, gainDb / 40.0), AA = g * g;
                const bool boost = gainDb > 0.0;
                const double peakB[3] { w * w, (boost ? A : 1.0) * w / q, 1.0 }, peakA[3] { w * w, (boost ? 1.0 : A) * w / q, 1.0 };
                const double highB[3] { boost ? w * w : AA * w * w, boost ? g * w / q : AA * w / q, AA };
                const double highA[3] { boost ? w * w : AA * w * w, boost ? w / q : g * w / q, 1.0 };
                // A low-shelf cut has its zeros at w and its poles at w / g. At -15 dB that is
                // 2.37 w, so the highest frequency puts the poles near 36 kHz, far beyond Nyquist
                // at 22.05 kHz.
                const double lowB[3] { AA * w * w, boost ? g * w / q : AA * w / q, boost ? 1.0 : AA };
                const double lowA[3] { w * w, boost ? w / q : g * w / q, boost ? 1.0 : AA };
                const double* bands[3][2] { { peakB, peakA }, { highB, highA }, { lowB, lowA } };

                for (int k = 0; k < 3; ++k)
                {
                    // The table of pointers has lost the array length, and worstError takes
                    // references to arrays of exactly three, hence the copies.
                    double b[3], a[3];
                    std::copy (bands[k][0], bands[k][0] + 3, b);
                    std::copy (bands[k][1], bands[k][1] + 3, a);
                    worst[k] = std::max (worst[k], worstError (b, a, fs, true));
                    worstPlain[k] = std::max (worstPlain[k], worstError (b, a, fs, false));
                }
            }
        }
    }

    EXPECT_LT (worst[0], 1.0) << "peaks";
    EXPECT_LT (worst[1], 1.0) << "high shelves";
    EXPECT_LT (worst[2], 2.0) << "low shelves";

    // A relative limit next to the absolute ones: if the plain transform is off by 8 dB at worst,
    // the matched designs must stay under 2 dB. The two maxima may come from different designs.
    for (int k = 0; k < 3; ++k)
        EXPECT_LT (worst[k], 0.25 * worstPlain[k]) << k;
}
