/*
 * Checks the filter sections and their designs against independent references: stored
 * coefficients, analog prototype responses, measured sine output and sample-by-sample processing.
 * Designs write coefficients into a section, magnitudeAt or digitalMagnitude reads the response
 * back, and the processing calls run audio through the same coefficients while keeping state
 * between blocks. Coefficients follow the convention 1 - a1 z^-1 - a2 z^-2 for the denominator.
 * Analog prototypes passed to the sections list the highest power of s first, whereas
 * BiquadraticFilter stores its arrays from the constant term up. The double-precision sections
 * serve both as test subjects and as a way to reach poles too close to z = 1 for floats.
 */
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/DoubleSections.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/filters/BaseFilter.h"
#include "tests/dsp/FilterTestHelpers.h"
#include "tests/dsp/fixtures/FilterFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tw::dsp;

using namespace filtertest;

namespace
{
    // Two pi rounded to float precision, about 2e-7 above the exact value. The prototypes built
    // from it use the same rounding in their corner frequencies.
    constexpr double twoPi = 6.2831855;

    // Maps a fixture's kind to the matching design call; p holds the arguments in that call's own
    // order, so for a peak the gain comes first. It returns void because FAIL() can only be used
    // in such functions.
    void designByKind (BiquadSection& s, const filterfixtures::BiquadDesignCase& c)
    {
        const std::string kind = c.kind;
        const float* p = c.p;
        if (kind == "lowpass")
            s.designLowPass (p[0], p[1]);
        else if (kind == "highpass")
            s.designHighPass (p[0], p[1]);
        else if (kind == "bandpass")
            s.designBandPass (p[0], p[1]);
        else if (kind == "notch")
            s.designNotch (p[0], p[1]);
        else if (kind == "peak")
            s.designPeak (p[0], p[1], p[2]);
        else if (kind == "lowshelf")
            s.designLowShelf (p[0], p[1], p[2], p[3]);
        else if (kind == "highshelf")
            s.designHighShelf (p[0], p[1], p[2], p[3]);
        else if (kind == "tilt")
            s.designTilt (p[0], p[1], p[2], p[3]);
        else if (kind == "doubleshelf")
            s.designDoubleShelf (p[0], p[1], p[2], p[3]);
        else
            FAIL() << "unknown kind " << kind;
    }

}

//==============================================================================
TEST (BiquadDesigns, EveryPlainDesignMatchesScipyBilinearOfItsPrototype)
{
    for (const auto& c : filterfixtures::biquadDesigns)
    {
        SCOPED_TRACE (std::string (c.kind) + " at " + std::to_string (c.rate) + " Hz, p0 " + std::to_string (c.p[0]));
        BiquadSection s;
        s.setSampleRate (c.rate);
        designByKind (s, c);
        const auto k = s.getCoefficients();
        // Relative for coefficients larger than 1 and absolute below that: a1 = 1.9 may be off by
        // 3.8e-6, while a coefficient near 0 may be off by 2e-6.
        const double tol = 2.0e-6;
        EXPECT_NEAR (k.b0, c.b0, tol * std::max (1.0, std::abs (c.b0)));
        EXPECT_NEAR (k.b1, c.b1, tol * std::max (1.0, std::abs (c.b1)));
        EXPECT_NEAR (k.b2, c.b2, tol * std::max (1.0, std::abs (c.b2)));
        EXPECT_NEAR (k.a1, c.a1, tol * std::max (1.0, std::abs (c.a1)));
        EXPECT_NEAR (k.a2, c.a2, tol * std::max (1.0, std::abs (c.a2)));
    }
}

TEST (BiquadDesigns, PlainBilinearDesignsFollowTheWarpedAnalogResponse)
{
    struct Case
    {
        const char* name;
        float rate;
        // Numerator s^2, s and constant terms, then the denominator in the same order. Zeros in
        // the leading places hold a lower-order filter.
        double proto[6];
    };
    const double w1 = twoPi * 700.0;
    const Case cases[] = {
        { "general quadratic", 44100.0f, { 0.3, 2000.0, 4.0e6, 1.0, 3000.0, 9.0e6 } },
        { "first order held in a biquad", 48000.0f, { 0.0, 1.0, w1, 0.0, 1.0, 3.0 * w1 } },
        { "resonant low-pass", 192000.0f, { 0.0, 0.0, w1 * w1, 1.0, 0.1 * w1, w1 * w1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BiquadSection s;
        s.setSampleRate (c.rate);
        s.designFromAnalog (c.proto[0], c.proto[1], c.proto[2], c.proto[3], c.proto[4], c.proto[5]);

        // The bilinear transform places the analog response at 2 rate tan (w / 2) on the digital
        // axis. The comparison is therefore made at the warped frequency, where the two should
        // agree up to rounding even at w = 3, close to Nyquist.
        for (double w : { 0.001, 0.05, 0.3, 1.0, 2.0, 3.0 })
            EXPECT_NEAR (db (digitalMagnitude (s.getCoefficients(), w)), db (analogMagnitude (c.proto, warped (w, c.rate))), 1.0e-3) << "w " << w;
    }

    // setFirstOrderFromAnalog and designBandPassPair (only its upper corner prewarped).
    BiquadSection s;
    s.setSampleRate (44100.0f);
    s.setFirstOrderFromAnalog (2.0, 3000.0, 1.0, 500.0);
    // (2 s + 3000) / (s + 500), padded with zero s^2 terms so that analogMagnitude can evaluate
    // it.
    const double firstOrder[6] = { 0.0, 2.0, 3000.0, 0.0, 1.0, 500.0 };
    for (double w : { 0.01, 0.5, 2.5 })
        EXPECT_NEAR (db (digitalMagnitude (s.getCoefficients(), w)), db (analogMagnitude (firstOrder, warped (w, 44100.0))), 1.0e-3);

    s.designBandPassPair (200.0f, 8000.0f);
    const double w1b = 6.283 * 200.0;
    // The analog corner that the bilinear transform brings back to 8000 Hz: about 56,500 rad/s
    // instead of the unwarped 50,300.
    const double x = 6.283 * (44100.0 / M_PI) * std::tan (M_PI * 8000.0 / 44100.0);
    // s / (s + w1b) times x / (s + x), multiplied out: x s over s^2 + (w1b + x) s + w1b x.
    const double pair[6] = { 0.0, x, 0.0, 1.0, w1b + x, w1b * x };
    for (double w : { 0.01, 0.5, 1.1398 /* 8000 Hz */, 2.5 })
        EXPECT_NEAR (db (digitalMagnitude (s.getCoefficients(), w)), db (analogMagnitude (pair, warped (w, 44100.0))), 1.0e-3);
    // The prewarped upper corner lands on f2: -3.01 dB there (the high-pass corner adds 0.002 dB).
    EXPECT_NEAR (db (s.magnitudeAt (8000.0f)), -3.0103, 0.005);
}

TEST (BiquadDesigns, DoubleShelfHasItsRatiosAtDcAndNyquist)
{
    struct Case
    {
        float f1, r1, f2, r2;
    };
    const Case cases[] = { { 100.0f, 2.0f, 5000.0f, 0.5f }, { 100.0f, 0.85f, 18000.0f, 0.85f }, { 500.0f, 1.5f, 3000.0f, 1.8f }, { 300.0f, 0.5f, 6000.0f, 3.0f } };

    for (const auto& c : cases)
    {
        BiquadSection s;
        s.setSampleRate (44100.0f);
        s.designDoubleShelf (c.f1, c.r1, c.f2, c.r2);
        // r1 is the gain at DC and r2 the gain at Nyquist, both linear ratios rather than dB. The
        // tolerance scales with the ratio.
        EXPECT_NEAR (digitalMagnitude (s.getCoefficients(), 0.0), c.r1, 1.0e-4 * c.r1);
        EXPECT_NEAR (digitalMagnitude (s.getCoefficients(), M_PI), c.r2, 1.0e-4 * c.r2);
    }

    BiquadSection s;
    // Both ratios lie within 0.005 of 1, where the design is skipped and the section becomes a
    // plain pass-through.
    s.designDoubleShelf (100.0f, 1.005f, 5000.0f, 0.995f);
    const auto k = s.getCoefficients();
    EXPECT_EQ (k.b0, 1.0f);
    EXPECT_EQ (k.b1, 0.0f);
    EXPECT_EQ (k.a1, 0.0f);
}

TEST (BiquadDesigns, UnityShortcutsAndSetters)
{
    BiquadSection s;
    // A real low-pass goes in first, so the unity coefficients checked afterwards cannot be
    // leftovers from construction.
    s.designLowPass (1000.0f, 0.7f);
    s.designPeak (0.005f, 1000.0f, 1.0f);
    EXPECT_EQ (s.getCoefficients().b0, 1.0f);
    EXPECT_EQ (s.getCoefficients().a1, 0.0f);

    s.designLowPass (1000.0f, 0.7f);
    s.designLowShelf (0.009f, 100.0f, 1.0f, 1.0f);
    EXPECT_EQ (s.getCoefficients().b1, 0.0f);

    // Zero is not unity: b0 = 0 here, whereas the shortcuts above leave b0 = 1.
    s.setZero();
    EXPECT_EQ (s.getCoefficients().b0, 0.0f);

    // designPeakPlain has no shortcut: a tiny gain is still designed.
    s.designPeakPlain (0.005f, 1000.0f, 1.0f);
    EXPECT_NE (s.getCoefficients().a1, 0.0f);

    // applyGainDb scales the whole response.
    s.setSampleRate (44100.0f);
    s.designLowPass (2000.0f, 1.0f);
    // Must be read before applyGainDb, which changes the coefficients that magnitudeAt evaluates.
    // The expected ratio is 10^(6 / 20) = 10^0.3 = 1.995.
    const float before = s.magnitudeAt (500.0f);
    s.applyGainDb (6.0f);
    EXPECT_NEAR (s.magnitudeAt (500.0f) / before, std::pow (10.0, 0.3), 1.0e-5);
}

TEST (BiquadDesigns, MagnitudeAtAgreesWithTheMeasuredSineResponse)
{
    BiquadSection s;
    s.setSampleRate (48000.0f);
    s.designPeak (9.0f, 3000.0f, 2.0f);

    // Whole periods in the measured 768 samples (multiples of 62.5 Hz).
    for (float f : { 312.5f, 3000.0f, 12062.5f })
    {
        // Without this, the ringing from the previous frequency would add to the transient of the
        // next one.
        s.clear();
        std::vector<float> x (48 * kBlockSize);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * M_PI * f * (double) i / 48000.0);
        for (size_t b = 0; b < x.size(); b += kBlockSize)
            s.processInPlace (x.data() + b);

        double sum = 0.0;
        // The first half, 768 samples, is left for the transient to die away. The second half
        // holds whole periods, for example 5 at 312.5 Hz and 193 at 12062.5 Hz, so the mean square
        // is exactly half the squared amplitude.
        for (size_t i = x.size() / 2; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        const double amplitude = std::sqrt (2.0 * sum / (double) (x.size() / 2));

        EXPECT_NEAR (amplitude, s.magnitudeAt (f), 1.0e-3 * s.magnitudeAt (f)) << f;
        EXPECT_NEAR (s.magnitudeAt (f), digitalMagnitude (s.getCoefficients(), 2.0 * M_PI * f / 48000.0), 1.0e-5);
    }
}

TEST (BiquadSection, BlockFiltersAgreeWithTheSampleStepAndKeepState)
{
    // Three sections with one design but separate states: a filters in place, b from one buffer to
    // another, and c steps through single samples as the reference.
    BiquadSection a, b, c;
    for (auto* s : { &a, &b, &c })
    {
        s->setSampleRate (44100.0f);
        s->designHighShelf (6.0f, 2000.0f, 0.7f, 0.7f);
    }

    alignas (16) float x[kBlockSize], inPlace[kBlockSize], outOfPlace[kBlockSize];
    for (int block = 0; block < 3; ++block)
    {
        // The sine's phase runs on across blocks, and the extra impulse at index 5 excites all
        // frequencies at once. State lost at a block border would show in the second and third
        // blocks.
        for (int i = 0; i < kBlockSize; ++i)
            x[i] = (float) std::sin (0.37 * (block * kBlockSize + i)) + (i == 5 ? 1.0f : 0.0f);

        std::memcpy (inPlace, x, sizeof (x));
        a.processInPlace (inPlace);
        b.process (outOfPlace, x);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float ref = c.processSample (x[i]);
            EXPECT_FLOAT_EQ (inPlace[i], ref);
            EXPECT_FLOAT_EQ (outOfPlace[i], ref);
        }
    }

    // A redesign keeps the state; clear() drops it.
    a.designHighShelf (3.0f, 2000.0f, 0.7f, 0.7f);
    alignas (16) float zeros[kBlockSize] = {};
    // With silence at the input, a non-zero first sample can come only from the state kept over
    // the redesign.
    a.processInPlace (zeros);
    EXPECT_NE (zeros[0], 0.0f);
    a.clear();
    // The in-place call has overwritten the buffer with the filter's tail, so it needs zeroing
    // again before the check on clear().
    std::memset (zeros, 0, sizeof (zeros));
    a.processInPlace (zeros);
    EXPECT_EQ (blockPeak (zeros), 0.0f);

    // copyCoefficients takes the rate and the coefficients.
    BiquadSection d;
    d.copyCoefficients (a);
    EXPECT_EQ (d.getSampleRate(), 44100.0f);
    EXPECT_EQ (d.getCoefficients().b1, a.getCoefficients().b1);

    SampleBlock block;
    block.fill (1);
    d.processBlock (block);
    // The section starts without state, so the first output for an input of 1 is b0, which differs
    // from 1 for this shelf.
    EXPECT_NE (block[0], 1.0f);
}

//==============================================================================
TEST (BiquadDesigns, FactoredDesignSplitsRealPolesIntoMatchedSections)
{
    BiquadSection split, direct, pair;
    for (auto* s : { &split, &direct, &pair })
        s->setSampleRate (44100.0f);

    // The prototype of the example, 1 / (s^2 + 3 s + 2), has its poles at 1 and 2 rad/s, too
    // close to z = 1 for float coefficients at 44.1 kHz: run it in the double twin, and a
    // scaled copy (poles at 1000 and 2000 rad/s, DC gain 1/2) in the float section.
    DoubleBiquadSection twin;
    twin.setSampleRate (44100.0);
    twin.designFromAnalogFactored (0.0, 0.0, 1.0, 1.0, 3.0, 2.0);
    EXPECT_NEAR (twin.magnitudeAt (0.0), 0.5, 1.0e-6);
    const auto t = twin.getCoefficients();
    // A non-negative discriminant means two real poles; a pair of complex ones would make it
    // negative.
    EXPECT_GE (t.a1 * t.a1 + 4.0 * t.a2, 0.0); // two real digital poles

    split.designFromAnalogFactored (0.0, 0.0, 1.0e6, 1.0, 3000.0, 2.0e6);
    const auto k = split.getCoefficients();
    EXPECT_NEAR (digitalMagnitude (k, 0.0), 0.5, 1.0e-4);
    // Real digital poles: 1 - a1 z^-1 - a2 z^-2 has a non-negative discriminant, both roots in (0, 1).
    const double disc = (double) k.a1 * k.a1 + 4.0 * k.a2;
    ASSERT_GE (disc, 0.0);
    // Matching maps an analog pole p to exp (p / rate): -1000 rad/s gives 0.978 and -2000 rad/s
    // gives 0.956, both inside the range checked below.
    for (double pole : { 0.5 * (k.a1 + std::sqrt (disc)), 0.5 * (k.a1 - std::sqrt (disc)) })
    {
        EXPECT_GT (pole, 0.9);
        EXPECT_LT (pole, 1.0);
    }
    // The unsplit design has the same poles in a single quadratic: it differs by the matching.
    direct.designFromAnalog (0.0, 0.0, 1.0e6, 1.0, 3000.0, 2.0e6);
    // At 100 Hz, far below Nyquist, warping hardly matters, so the matched and the bilinear design
    // should nearly coincide.
    EXPECT_NEAR (db (split.magnitudeAt (100.0f)), db (direct.magnitudeAt (100.0f)), 0.01);

    // Complex poles fall back to the plain design.
    split.designFromAnalogFactored (0.0, 0.0, 1.0, 1.0, 1.0, 1.0);
    direct.designFromAnalog (0.0, 0.0, 1.0, 1.0, 1.0, 1.0);
    EXPECT_EQ (split.getCoefficients().b0, direct.getCoefficients().b0);
    EXPECT_EQ (split.getCoefficients().a1, direct.getCoefficients().a1);
    EXPECT_EQ (split.getCoefficients().a2, direct.getCoefficients().a2);

    // Real zeros and poles: (s + 100)(s + 20000) / ((s + 1000)(s + 50000)) keeps its DC gain
    // and, each factor being matched, follows the analog curve up to high frequencies.
    const double proto[6] = { 1.0, 20100.0, 2.0e6, 1.0, 51000.0, 5.0e7 };
    split.designFromAnalogFactored (proto[0], proto[1], proto[2], proto[3], proto[4], proto[5]);
    EXPECT_NEAR (digitalMagnitude (split.getCoefficients(), 0.0), 0.04, 1.0e-4 * 0.04);
    // Compared at the plain analog frequency, without the warping used for the bilinear designs.
    EXPECT_NEAR (db (split.magnitudeAt (5000.0f)), db (analogMagnitude (proto, twoPi * 5000.0)), 0.05);

    // The bilinear pair multiplies two plain first-order designs.
    // 1000 / (s + 1000) times s / (s + 2000).
    pair.designFirstOrderPairBilinear (0.0, 1000.0, 1.0, 1000.0, 1.0, 0.0, 1.0, 2000.0);
    const double pairProto[6] = { 0.0, 1000.0, 0.0, 1.0, 3000.0, 2.0e6 };
    for (double w : { 0.01, 0.05, 1.0 })
        EXPECT_NEAR (db (digitalMagnitude (pair.getCoefficients(), w)), db (analogMagnitude (pairProto, warped (w, 44100.0))), 1.0e-3);
}

//==============================================================================
TEST (PeakNyquist, GainsBetweenOnePointOneAndTwoGiveAFiniteExactPeak)
{
    // Reference: Orfanidis' analog peaking filter with reference gain 1, peak G at w0 and
    // band-edge gain GB = sqrt (G) at bandwidth dw (all in rad/sample).
    struct Case
    {
        float gainDb, frequency, q;
    };
    // Boosts and cuts, from a corner far below Nyquist to one at 20 kHz, where a bilinear peak
    // would be squeezed most.
    const Case cases[] = { { 1.0f, 1000.0f, 1.0f }, { 3.0f, 8000.0f, 1.5f }, { 5.5f, 15000.0f, 0.7f }, { 12.0f, 20000.0f, 2.0f }, { -3.0f, 1000.0f, 1.0f }, { -12.0f, 12000.0f, 0.8f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.gainDb) + " dB at " + std::to_string (c.frequency));
        BiquadSection s;
        s.setSampleRate (44100.0f);
        s.designPeakNyquist (c.gainDb, c.frequency, c.q);
        const auto k = s.getCoefficients();

        for (float v : { k.b0, k.b1, k.b2, k.a1, k.a2 })
            ASSERT_TRUE (std::isfinite (v));

        const double G = std::pow (10.0, c.gainDb / 20.0);
        const double w0 = 6.283 * c.frequency / 44100.0;
        const double dw = w0 / c.q;
        // GB is the gain at the band edges. Its square equals G, which puts the edges halfway to
        // the peak in dB: for 3 dB they lie at 1.5 dB.
        const double GB2 = G;
        // With GB2 = G this reduces to B = dw / sqrt (G). For 1 dB at 1 kHz and Q = 1, G = 1.122
        // and dw = 0.1425, so B = 0.1345. For a cut both differences are negative and the quotient
        // stays positive.
        const double B = dw * std::sqrt ((GB2 - 1.0) / (G * G - GB2));
        const double analog[6] = { 1.0, G * B, w0 * w0, 1.0, B, w0 * w0 };

        EXPECT_NEAR (digitalMagnitude (k, 0.0), 1.0, 1.0e-4);
        EXPECT_NEAR (digitalMagnitude (k, w0), G, 1.0e-4 * G);
        // The design must reach the analog curve's own gain at pi rad/sample, where a bilinear
        // peak would return to 1.
        EXPECT_NEAR (digitalMagnitude (k, M_PI), analogMagnitude (analog, M_PI), 2.0e-4);

        // Band edges: where |H|^2 = GB^2, found by bisection on each side of w0.
        auto edge = [&] (double lo, double hi)
        {
            // Tells whether lo lies outside the band, that is, short of the edge gain on the way
            // to the peak. The sign factor turns the comparison round for cuts, so one search
            // serves both. The interval must hold exactly one crossing.
            const bool risingAtLo = (digitalMagnitude (k, lo) * digitalMagnitude (k, lo) - GB2) * (G > 1.0 ? 1.0 : -1.0) < 0.0;
            for (int i = 0; i < 100; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                const double m = digitalMagnitude (k, mid);
                const bool below = (m * m - GB2) * (G > 1.0 ? 1.0 : -1.0) < 0.0;
                (below == risingAtLo ? lo : hi) = mid;
            }
            return 0.5 * (lo + hi);
        };

        // Leaves out peaks whose upper edge could reach Nyquist, where the search would find no
        // crossing. At 15 kHz with Q = 0.7 the sum is 2.14 + 3.05, well above pi, so only the
        // other checks apply to that case.
        if (w0 + dw < M_PI - 0.05)
        {
            const double bw = edge (w0, M_PI) - edge (1.0e-6, w0);
            EXPECT_NEAR (bw, dw, 1.0e-3 * dw + 1.0e-5);
        }
    }
}

TEST (PeakNyquist, GainsNearUnityGiveUnity)
{
    BiquadSection s;
    s.designLowPass (100.0f, 1.0f);
    s.designPeakNyquist (0.8f, 1000.0f, 1.0f); // G = 1.096
    EXPECT_EQ (s.getCoefficients().b0, 1.0f);
    EXPECT_EQ (s.getCoefficients().a2, 0.0f);
}

//==============================================================================
TEST (FirstOrderDesigns, EdgeValues)
{
    FirstOrderSection s;
    s.setSampleRate (44100.0f);
    // At 0 Hz the recursion becomes y[n] = y[n-1]: the input is ignored and the output holds its
    // last value.
    s.designLowPass (0.0f);
    EXPECT_EQ (s.getCoefficients().b0, 0.0f);
    EXPECT_EQ (s.getCoefficients().b1, 0.0f);
    EXPECT_EQ (s.getCoefficients().a1, 1.0f);

    s.designLowPass (1000.0f);
    // The bilinear low-pass has b0 = w / (2 rate + w), here 6283.1855 / (88200 + 6283.1855) =
    // 0.0665.
    EXPECT_FLOAT_EQ (s.getCoefficients().b0, (float) (6283.1855 / 94483.1855));

    // As with the biquad shelves, a ratio within 0.005 of 1 gives a pass-through; the tilt is
    // tried at exactly 1.
    s.designLowShelf (1000.0f, 1.005f);
    EXPECT_EQ (s.getCoefficients().b0, 1.0f);
    EXPECT_EQ (s.getCoefficients().a1, 0.0f);
    s.designHighShelf (1000.0f, 0.995f);
    EXPECT_EQ (s.getCoefficients().b1, 0.0f);
    s.designTilt (1000.0f, 1.0f);
    EXPECT_EQ (s.getCoefficients().a1, 0.0f);

    s.bilinear (1.0, 2.0, 0.0, 3.0); // C = 0: unity
    EXPECT_EQ (s.getCoefficients().b0, 1.0f);
    EXPECT_EQ (s.getCoefficients().b1, 0.0f);
}

TEST (FirstOrderDesigns, PlainDesignsFollowTheWarpedAnalogResponse)
{
    struct Case
    {
        const char* name;
        float rate;
        float f;
        bool highPass;
    };
    const Case cases[] = { { "low-pass 1 kHz", 44100.0f, 1000.0f, false }, { "low-pass 15 kHz", 192000.0f, 15000.0f, false }, { "high-pass 200 Hz", 44100.0f, 200.0f, true }, { "high-pass 5 kHz", 96000.0f, 5000.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FirstOrderSection s;
        s.setSampleRate (c.rate);
        const double w = twoPi * c.f;
        // w / (s + w) in the six-term layout. The high-pass branch moves the numerator to the s
        // term, giving s / (s + w).
        double proto[6] = { 0.0, 0.0, w, 0.0, 1.0, w };
        if (c.highPass)
        {
            s.designHighPass (c.f);
            proto[1] = 1.0;
            proto[2] = 0.0;
        }
        else
        {
            s.designLowPass (c.f);
        }

        for (double wd : { 0.001, 0.1, 1.0, 3.0 })
        {
            EXPECT_NEAR (db (digitalMagnitude (s.getCoefficients(), wd)), db (analogMagnitude (proto, warped (wd, c.rate))), 1.0e-3);
            // magnitudeAt takes Hz, so the digital frequency is converted by rate / (2 pi) first.
            EXPECT_NEAR (s.magnitudeAt ((float) (wd * c.rate / (2.0 * M_PI))), digitalMagnitude (s.getCoefficients(), wd), 1.0e-5);
        }
    }
}

TEST (FirstOrderDesigns, MatchedDesignsKeepTheAnalogDcGainAndNyquistGain)
{
    // (A s + B) / (C s + D) prototypes; each design must keep B/D at DC. Unless the zero is
    // at DC, the digital gain at Nyquist equals the prototype's analog gain at pi * rate.
    struct Case
    {
        const char* name;
        double A, B, C, D;
        bool zeroAtDc;
    };
    const double w = twoPi * 1000.0;
    const Case cases[] = {
        { "low-pass", 0.0, w, 1.0, w, false },
        { "low shelf up", 1.0, 4.0 * w, 1.0, w, false },
        { "low shelf down", 0.25, 0.25 * w, 1.0, w, false },
        { "high shelf", 3.0, 2.0 * w, 1.0, 2.0 * w, false },
        { "tilt", 2.0, w, 1.0, 2.0 * w, false },
        { "scaled prototype", 6.0, 9.0 * w, 2.0, 3.0 * w, false },
        { "high-pass", 1.0, 0.0, 1.0, w, true },
    };

    for (float rate : { 44100.0f, 192000.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (rate));
            FirstOrderSection s;
            s.setSampleRate (rate);
            s.designFromAnalog (c.A, c.B, c.C, c.D);
            const auto k = s.getCoefficients();

            const double dc = c.B / c.D;
            // The high-pass has a DC gain of 0, so the tolerance must not shrink with the gain;
            // below 1 it is absolute.
            EXPECT_NEAR (digitalMagnitude (k, 0.0), dc, 1.0e-5 * std::max (1.0, dc));

            // Nyquist in rad/s, not warped, because the matched design copies the analog gain
            // found there. The next line is |A jW + B| / |C jW + D|.
            const double W = M_PI * rate;
            const double analogNyquist = std::sqrt ((c.A * c.A * W * W + c.B * c.B) / (c.C * c.C * W * W + c.D * c.D));
            // With the zero at DC the pole moves so that the Nyquist gain is near, not exact.
            const double tolerance = c.zeroAtDc ? 0.25 : 1.0e-4;
            EXPECT_NEAR (digitalMagnitude (k, M_PI), analogNyquist, tolerance * analogNyquist);

            // The double twin keeps the same DC gain without rescaling.
            DoubleFirstOrderSection d;
            d.setSampleRate (rate);
            d.designFromAnalog (c.A, c.B, c.C, c.D);
            // Four decades tighter than the float check above, which is what double precision is
            // expected to gain at DC.
            EXPECT_NEAR (d.magnitudeAt (0.0), dc, 1.0e-9 * std::max (1.0, dc));
            EXPECT_NEAR (d.magnitudeAt (rate * 0.5), s.magnitudeAt (rate * 0.5f), 1.0e-4 * analogNyquist);
        }
}

TEST (FirstOrderDesigns, ShelvesAndTiltHaveTheirGains)
{
    struct Case
    {
        const char* name;
        // 0 is a low shelf, 1 a high shelf and 2 a tilt.
        int kind;
        float ratio;
        // Expected gains at DC and far above the corner. A tilt shares its ratio between both
        // ends: 4 gives 1 / sqrt (4) = 0.5 at DC and sqrt (4) = 2 at the top.
        double dc, high;
    };
    const Case cases[] = {
        { "low shelf boost", 0, 4.0f, 4.0, 1.0 },
        { "low shelf cut", 0, 0.5f, 0.5, 1.0 },
        { "high shelf boost", 1, 3.0f, 1.0, 3.0 },
        { "high shelf cut", 1, 0.25f, 1.0, 0.25 },
        { "tilt up", 2, 4.0f, 0.5, 2.0 },
        { "tilt down", 2, 0.25f, 2.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FirstOrderSection s;
        // The high rate leaves room to measure at 40 kHz, 200 times the corner and still well
        // under Nyquist at 96 kHz. The shelf is only approached there, hence the 1 % tolerance.
        s.setSampleRate (192000.0f);
        if (c.kind == 0)
            s.designLowShelf (200.0f, c.ratio);
        else if (c.kind == 1)
            s.designHighShelf (200.0f, c.ratio);
        else
            s.designTilt (200.0f, c.ratio);
        EXPECT_NEAR (s.magnitudeAt (0.0f), c.dc, 1.0e-4 * c.dc);
        EXPECT_NEAR (s.magnitudeAt (40000.0f), c.high, 0.01 * c.high);
    }
}

TEST (FirstOrderSection, TimeConstantSmootherAndBlockFilters)
{
    // A smoother with t = 10 ms at 48 kHz reaches 1 - 1/e of a step after 480 samples.
    FirstOrderSection s;
    // Sets the sample rate as well as the coefficients, so no setSampleRate call comes first.
    s.setTimeConstant (48000.0f, 0.01f);
    EXPECT_EQ (s.getSampleRate(), 48000.0f);

    std::vector<float> x (16 * kBlockSize, 1.0f);
    for (size_t b = 0; b < x.size(); b += kBlockSize)
        s.processInPlace (x.data() + b);
    // 0.01 s at 48 kHz is 480 samples, and index 479 is the 480th output.
    EXPECT_NEAR (x[479], 1.0 - std::exp (-1.0), 0.003);

    FirstOrderSection a, b;
    a.setSampleRate (44100.0f);
    a.designHighPass (300.0f);
    b.copyCoefficients (a);
    alignas (16) float in[kBlockSize], out[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
        in[i] = (float) std::cos (0.2 * i);
    a.process (out, in);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_FLOAT_EQ (out[i], b.processSample (in[i]));

    a.applyGainDb (-20.0f);
    // b still holds the coefficients from before the gain change, so the ratio is the gain alone:
    // -20 dB is 0.1.
    EXPECT_NEAR (a.magnitudeAt (10000.0f) / b.magnitudeAt (10000.0f), 0.1, 1.0e-6);
}

//==============================================================================
TEST (DoubleSections, TwinsMatchTheFloatSections)
{
    BiquadSection f;
    DoubleBiquadSection d;
    f.setSampleRate (48000.0f);
    d.setSampleRate (48000.0);
    const double proto[6] = { 1.0, 20100.0, 2.0e6, 1.0, 51000.0, 5.0e7 };

    f.designFromAnalog (proto[0], proto[1], proto[2], proto[3], proto[4], proto[5]);
    d.designFromAnalog (proto[0], proto[1], proto[2], proto[3], proto[4], proto[5]);
    for (float hz : { 10.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (d.magnitudeAt (hz), f.magnitudeAt (hz), 1.0e-5);

    d.designFromAnalogFactored (proto[0], proto[1], proto[2], proto[3], proto[4], proto[5]);
    EXPECT_NEAR (d.magnitudeAt (0.0), 0.04, 1.0e-9);

    // 1 / (s + 1) times 1 / (s + 2), with a DC gain of 1/2. At 48 kHz both poles lie within about
    // 4e-5 of z = 1, so the DC gain is a hard test of precision.
    d.designFirstOrderPair (0.0, 1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 2.0);
    EXPECT_NEAR (d.magnitudeAt (0.0), 0.5, 1.0e-6);

    // The three block filters agree with each other.
    DoubleBiquadSection a = d, b = d, c = d;
    alignas (16) float in[kBlockSize], outF[kBlockSize];
    double inD[kBlockSize], outD[kBlockSize], inPlace[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
    {
        in[i] = (float) std::sin (0.3 * i);
        // Filled from the float value rather than from the sine itself, so the float and double
        // inputs are identical and differences can come only from the filters.
        inD[i] = inPlace[i] = in[i];
    }
    a.process (outF, inD);
    b.process (outD, in);
    c.processInPlace (inPlace);
    for (int i = 0; i < kBlockSize; ++i)
    {
        EXPECT_DOUBLE_EQ (outD[i], inPlace[i]);
        // This overload rounds its result to float, so the double reference is rounded before the
        // comparison.
        EXPECT_FLOAT_EQ (outF[i], (float) inPlace[i]);
    }

    DoubleFirstOrderSection g;
    g.setSampleRate (44100.0f);
    g.bilinear (0.0, 100.0, 1.0, 100.0);
    DoubleFirstOrderSection h = g;
    double ramp[kBlockSize];
    float rampF[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
        rampF[i] = (float) (ramp[i] = i);
    double outG[kBlockSize];
    g.process (outG, rampF);
    h.processInPlace (ramp);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_DOUBLE_EQ (outG[i], ramp[i]);
}

//==============================================================================
TEST (BaseFilter, AnalogPrototypeOperations)
{
    BiquadraticFilter f;
    ASSERT_EQ (f.analogNumerator.size(), 3u);
    ASSERT_EQ (f.inputHistory.size(), 3u);

    // Index 0 is the constant term: this is 2 / (s^2 + s + 4), with a DC gain of 0.5.
    f.analogNumerator = { 2.0, 0.0, 0.0 };
    f.analogDenominator = { 4.0, 1.0, 1.0 };
    EXPECT_DOUBLE_EQ (f.analogMagnitude (0.0), 0.5);
    EXPECT_EQ (f.prototypeType(), PrototypeType::LowPass);

    // Normalising to q2 = 1 does not change the response.
    f.analogDenominator = { 8.0, 2.0, 2.0 };
    f.analogNumerator = { 4.0, 0.0, 0.0 };
    const double before = f.analogMagnitude (3.0);
    // Divides both polynomials by q2 = 2, turning 4 / (2 s^2 + 2 s + 8) into 2 / (s^2 + s + 4).
    f.normaliseDenominator();
    EXPECT_DOUBLE_EQ (f.analogDenominator[2], 1.0);
    EXPECT_DOUBLE_EQ (f.analogMagnitude (3.0), before);

    // Gain scale of a low-pass is b0 / a0.
    EXPECT_DOUBLE_EQ (f.normaliseGain(), 0.5);
    EXPECT_DOUBLE_EQ (f.analogNumerator[0], 4.0);

    struct Case
    {
        double b2, b1, b0;
        PrototypeType type;
    };
    // Listed with the highest power first and reversed when stored below. The type follows from
    // which numerator terms are non-zero; with none left it is Unmatched.
    const Case cases[] = { { 1, 0, 0, PrototypeType::HighPass }, { 0, 1, 0, PrototypeType::BandPass }, { 1, 0, 1, PrototypeType::Notch }, { 1, 1, 1, PrototypeType::General }, { 0, 1, 1, PrototypeType::LinearNumerator }, { 1, 1, 0, PrototypeType::NoConstantNumerator }, { 0, 0, 0, PrototypeType::Unmatched } };
    for (const auto& c : cases)
    {
        f.analogNumerator = { c.b0, c.b1, c.b2 };
        EXPECT_EQ (f.prototypeType(), c.type);
    }

    // Analysis of a peaking prototype s^2 + 2 w s + w^2 over s^2 + w s + w^2 (w = 1000).
    f.analogNumerator = { 1.0e6, 2000.0, 1.0 };
    // The s^2 coefficient is already 1, as the analysis of a normalised prototype expects. The
    // dampings are the s terms divided by w: 1000 / 1000 = 1 for the poles and 2000 / 1000 = 2 for
    // the zeros.
    f.analogDenominator = { 1.0e6, 1000.0, 1.0 };
    PrototypeAnalysis a;
    f.analyseNormalised (44100.0, a);
    EXPECT_DOUBLE_EQ (a.poleFrequency, 1000.0);
    EXPECT_DOUBLE_EQ (a.poleDamping, 1.0);
    EXPECT_DOUBLE_EQ (a.gainScale, 1.0);
    EXPECT_DOUBLE_EQ (a.zeroDamping, 2.0);
    EXPECT_NEAR (a.nyquistMagnitude, f.analogMagnitude (M_PI * 44100.0), 1.0e-12);
}

TEST (BaseFilter, BiquadraticFilterRunsTheStandardDifferenceEquation)
{
    // Reference: the first fixture design (scipy), run by the float section.
    const auto& c = filterfixtures::biquadDesigns[0];
    BiquadraticFilter f;
    f.digitalNumerator = { c.b0, c.b1, c.b2 };
    // The standard form adds the feedback terms to the denominator, while the sections subtract
    // them, so a1 and a2 change sign.
    f.digitalDenominator = { 1.0, -c.a1, -c.a2 };

    BiquadSection s;
    s.setCoefficients (BiquadCoefficientsD { c.b0, c.b1, c.b2, c.a1, c.a2 });

    std::vector<double> in (64), out (64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.1 * (double) i) + (i == 3 ? 1.0 : 0.0);
    f.processArray (in.data(), out.data(), (int) in.size());

    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR (out[i], s.processSample ((float) in[i]), 1.0e-5);

    // copyState carries the histories over.
    BiquadraticFilter g;
    g.digitalNumerator = f.digitalNumerator;
    g.digitalDenominator = f.digitalDenominator;
    // Moves the histories alone; the coefficients were copied separately above. Both filters then
    // take one equal step from the same past.
    g.copyState (f);
    EXPECT_DOUBLE_EQ (g.processSample (0.5), f.processSample (0.5));

    f.clearState();
    EXPECT_EQ (f.outputHistory[0], 0.0);
}

TEST (FilterSections, DesignsAndBlockFiltersDoNotAllocate)
{
    BiquadSection b;
    FirstOrderSection f;
    alignas (16) float x[kBlockSize] = {};
    rxb2test::ScopedAllocationCounter counter;
    // 4 dB is a gain of 1.58, well clear of the unity shortcut, so the full design runs under the
    // counter.
    b.designPeakNyquist (4.0f, 3000.0f, 1.0f);
    // (s + 1)(s + 2) over (s + 2)(s + 3): the roots are real, so the splitting path is measured
    // and not the fallback.
    b.designFromAnalogFactored (1.0, 3.0, 2.0, 1.0, 5.0, 6.0);
    b.processInPlace (x);
    f.designTilt (500.0f, 2.0f);
    f.processInPlace (x);
    EXPECT_EQ (counter.count(), 0);
}

TEST (BandPassSection, ConstantSkirtResonatorFollowsItsTransferFunction)
{
    // Without feedback the impulse response is g, 0, -g.
    BandPassSection plain;
    // The arguments are the gain and the two feedback terms. With the feedback at zero the output
    // is 0.5 (x[n] - x[n-2]).
    plain.setCoefficients (0.5f, 0.0f, 0.0f);
    alignas (16) float x[kBlockSize] = {};
    x[0] = 1.0f;
    plain.processInPlace (x);
    EXPECT_EQ (x[0], 0.5f);
    EXPECT_EQ (x[1], 0.0f);
    EXPECT_EQ (x[2], -0.5f);
    EXPECT_EQ (x[3], 0.0f);

    // A resonator at w0 with pole radius r: H(z) = g (1 - z^-2) / (1 - 2 r cos w0 z^-1 + r^2 z^-2).
    const double w0 = 0.3, r = 0.95, g = 0.5 * (1.0 - r * r);
    BandPassSection s;
    s.setCoefficients ((float) g, (float) (2.0 * r * std::cos (w0)), (float) (-r * r));

    for (double w : { 0.1, 0.3, 1.0 })
    {
        s.clear();
        // 2048 samples are ample: the transient decays as 0.95^n, so the last eight samples hold
        // only the steady state.
        std::vector<float> y (64 * kBlockSize);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = (float) std::cos (w * (double) i);
        for (size_t b = 0; b < y.size(); b += kBlockSize)
            s.processInPlace (y.data() + b);

        const cd z1 = std::polar (1.0, -w);
        const cd h = g * (1.0 - z1 * z1) / (1.0 - 2.0 * r * std::cos (w0) * z1 + r * r * z1 * z1);
        // The steady state is |H| cos (w n + arg H).
        for (size_t i = y.size() - 8; i < y.size(); ++i)
            EXPECT_NEAR (y[i], std::abs (h) * std::cos (w * (double) i + std::arg (h)), 1.0e-3) << w;
    }
}

TEST (FirstOrderDesigns, MatchedLowPassUsesItsOwnTwoPi)
{
    // designLowPassMatched takes 2 pi as 6.283: unit DC gain, and the Nyquist gain of w / (s + w)
    // with w = 6283 rad/s per kHz.
    FirstOrderSection s;
    s.setSampleRate (44100.0f);
    s.designLowPassMatched (1000.0f);
    const double w = 6283.0, W = M_PI * 44100.0;
    EXPECT_NEAR (digitalMagnitude (s.getCoefficients(), 0.0), 1.0, 1.0e-6);
    // The expected gain is about 0.045, so the tolerance is scaled by w / W to stay relative.
    EXPECT_NEAR (digitalMagnitude (s.getCoefficients(), M_PI), w / std::sqrt (W * W + w * w), 1.0e-4 * w / W);
}

//==============================================================================
TEST (FilterSections, BlockAndPairedFiltersEqualTheSampleStepBitForBit)
{
    // The block forms sum the input terms for the whole block before the recursion; the sums
    // keep their order, so every sample equals processSample's exactly, in place or not, alone
    // or as a pair of sections with designs of their own.
    BiquadSection designs[2];
    designs[0].setSampleRate (48000.0f);
    designs[0].designHighShelf (6.0f, 2000.0f, 0.7f, 0.7f);
    designs[1].setSampleRate (48000.0f);
    // Complex poles, since 1.6e9 - 1.6e10 is negative, so the pair joins a shelf with a resonant
    // low-pass from the fallback design.
    designs[1].designFromAnalogFactored (0.0, 0.0, 4.0e9, 1.0, 4.0e4, 4.0e9);

    FirstOrderSection firstDesigns[2];
    firstDesigns[0].setSampleRate (48000.0f);
    firstDesigns[0].designHighPass (200.0f);
    firstDesigns[1].setSampleRate (48000.0f);
    firstDesigns[1].designLowPass (3000.0f);

    // Three sets with equal coefficients and separate states, one for each way of processing.
    // Sharing a section would advance its state more than once per block.
    BiquadSection pair[2], block[2], step[2];
    FirstOrderSection firstPair[2], firstBlock[2], firstStep[2];

    for (int c = 0; c < 2; ++c)
    {
        for (auto* s : { &pair[c], &block[c], &step[c] })
            s->setCoefficients (designs[c].getCoefficients());

        for (auto* s : { &firstPair[c], &firstBlock[c], &firstStep[c] })
            s->setCoefficients (firstDesigns[c].getCoefficients());
    }

    // A fixed seed makes a failure repeatable.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (int n = 0; n < 100; ++n)
    {
        alignas (16) float x[2][kBlockSize], paired[2][kBlockSize], blocked[2][kBlockSize], ref[2][kBlockSize];
        alignas (16) float firstPaired[2][kBlockSize], firstBlocked[2][kBlockSize], firstRef[2][kBlockSize];

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                x[c][i] = paired[c][i] = value (random) * (n == 50 ? 1.0e6f : 1.0f);

        BiquadSection::processPairInPlace (pair[0], paired[0], pair[1], paired[1]);
        FirstOrderSection::processPair (firstPair[0], firstPaired[0], x[0], firstPair[1], firstPaired[1], x[1]);

        for (int c = 0; c < 2; ++c)
        {
            // Channel 0 goes through the buffer-to-buffer form and channel 1 through the in-place
            // form, so both are compared with the same kind of reference.
            if (c == 0)
                block[c].process (blocked[c], x[c]);
            else
            {
                std::memcpy (blocked[c], x[c], sizeof (x[c]));
                block[c].processInPlace (blocked[c]);
            }

            std::memcpy (firstBlocked[c], x[c], sizeof (x[c]));
            firstBlock[c].processInPlace (firstBlocked[c]);

            for (int i = 0; i < kBlockSize; ++i)
            {
                // The reference advances one block per pass like the others, so the states stay
                // comparable across all 100 blocks.
                ref[c][i] = step[c].processSample (x[c][i]);
                firstRef[c][i] = firstStep[c].processSample (x[c][i]);
            }
        }

        // Compares bytes over both channels, so even a last-bit difference or a changed sign of
        // zero fails.
        ASSERT_EQ (0, std::memcmp (paired, ref, sizeof (ref))) << n;
        ASSERT_EQ (0, std::memcmp (blocked, ref, sizeof (ref))) << n;
        ASSERT_EQ (0, std::memcmp (firstPaired, firstRef, sizeof (firstRef))) << n;
        ASSERT_EQ (0, std::memcmp (firstBlocked, firstRef, sizeof (firstRef))) << n;
    }
}
