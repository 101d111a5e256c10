// The 1084 measured on its output: the gain law with its silent stretch and drive range, phase,
// band centres, the cue, the low band's glide and the wrapper's rows.

#include "tests/models/eq/EqRig.h"

#include "models/eq/Neve1084.h"

using namespace eqtest;

namespace
{
    constexpr int type = 408;
    constexpr float rate = 44100.0f;

    enum Row
    {
        gain = 0,
        mid1Freq = 4,
        mid1Gain = 5,
        mid2Freq = 8,
        mid2Gain = 9,
        lowGain = 13,
        cue = 19,
        phase = 20,
        eqPower = 21
    };

    TEST (Neve1084, GainLawHasASilentMiddleAndTwelveDecibelsAtPointFourAndOne)
    {
        const double unity = responseAt (type, rate, { { gain, 0.2f } }, 1000.0);
        EXPECT_NEAR (responseAt (type, rate, { { gain, 0.4f } }, 1000.0) - unity, 12.0, 0.1);
        EXPECT_NEAR (responseAt (type, rate, { { gain, 1.0f } }, 1000.0) - unity, 12.0, 0.3);
        EXPECT_NEAR (responseAt (type, rate, { { gain, 0.0f } }, 1000.0) - unity, -12.0, 0.1);

        auto muted = makeRig (createModel (type), rate, { { gain, 0.5f } });
        EXPECT_LT (peak (muted->render (sine (4096, 1000.0, rate, 0.5))[0]), 1.0e-20f) << "only the runner's denormal guard";

        // The same output level, but only the upper range drives the first stage.
        auto clean = makeRig (createModel (type), rate, { { gain, 0.4f } }, 200);
        auto driven = makeRig (createModel (type), rate, { { gain, 1.0f } }, 200);
        EXPECT_GT (secondHarmonicDb (*driven, 500.0, 0.1), secondHarmonicDb (*clean, 500.0, 0.1) + 3.0);
    }

    // The third-order networks (low band, high-pass, low-pass), split into a biquad and a
    // first-order section, against their analog prototypes (each relative to its pass-through).
    TEST (Neve1084, ThirdOrderNetworksFollowTheirPrototypes)
    {
        using C = std::complex<double>;
        const auto cubicAt = [] (double f, double c0, double c1, double c2, double c3)
        {
            const C s (0.0, 2.0 * M_PI * f);
            return ((c3 * s + c2) * s + c1) * s + c0;
        };

        // Low gain 1, low frequency 0.5: r = 500, l = 49500, m = 1.56 (segment 1, t 0.56).
        const double r = 500.0, l = 49500.0, o = (53.0 * 0.56 + 47.0) * 1e-9;
        const double H = 8.36256e11 * o, J = 2.6354608e8 * o;
        const double sym = H * r + 1.3488e8 * o * r * l + H * l + 2.6354608e8 + 2.0232 * r * l;
        const double c2 = H * o * r * l + J * r + 55051.273 * o * r * l + J * l, c3 = J * o * r * l;
        const auto lowBand = [&] (double f)
        {
            return toDb (std::abs (cubicAt (f, 1.3488e8 * l + 8.36256e11, sym + 30368.232 * l + 24683.04 * r, c2, c3)
                                   / cubicAt (f, 1.3488e8 * r + 8.36256e11, sym + 30368.232 * r + 24683.04 * l, c2, c3)));
        };

        // HPF 0.5: segment 1, t 0.5: d = 5, c = 0.345e-6; LPF 0.5: segment 2, t 0: d = 0.1, c = 5.5e-9.
        const auto highPass = [] (double f)
        {
            const double d = 5.0, c = 0.345e-6;
            const C s (0.0, 2.0 * M_PI * f);
            const C num = 6900.0 * c * c * d * s * s * s;
            const C den = ((6900.0 * c * c * d * s + (2.0 * c * d + 9.18e6 * c * c)) * s + 6900.0 * c) * s + 1.0;
            return toDb (std::abs (num / den)) - toDb (std::abs (s / (s + 2.0 * M_PI * 7.23)));
        };
        const auto lowPass = [&] (double f)
        {
            const double d = 0.1, c = 5.5e-9;
            return toDb (6900.0 / std::abs (cubicAt (f, 6900.0, 1.836e7 * c + d, 6900.0 * c * d, 9.18e6 * c * c * d)));
        };

        struct Case
        {
            const char* name;
            Settings on, through;
            std::function<double (double)> expect;
            std::vector<double> hz;
        };

        const Case cases[] = {
            { "low band", { { 12, 0.5f }, { lowGain, 1.0f } }, { { 12, 0.5f }, { 14, 0.0f } }, lowBand, { 30.0, 100.0, 300.0, 1000.0, 5000.0 } },
            { "high-pass", { { 15, 0.5f } }, { { 16, 1.0f } }, highPass, { 40.0, 100.0, 200.0, 1000.0 } },
            { "low-pass", { { 17, 0.5f } }, { { 18, 1.0f } }, lowPass, { 1000.0, 5000.0, 10000.0, 15000.0 } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto on = response (type, rate, c.on, c.hz);
            const auto through = response (type, rate, c.through, c.hz);

            for (size_t i = 0; i < c.hz.size(); ++i)
                EXPECT_NEAR (on[i] - through[i], c.expect (c.hz[i]), c.hz[i] > 8000.0 ? 1.0 : 0.3) << c.hz[i];
        }
    }

    TEST (Neve1084, PhaseOneInvertsTheOutput)
    {
        auto normal = makeRig (createModel (type), rate, {});
        auto inverted = makeRig (createModel (type), rate, { { phase, 1.0f } });
        const auto a = impulseResponse (*normal, 4096, 0.001f);
        const auto b = impulseResponse (*inverted, 4096, 0.001f);
        const float scale = peak (a);
        ASSERT_GT (scale, 0.0f);

        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i] + b[i], 0.0f, 1.0e-4f * scale) << i;
    }

    // Full boost puts the mid band's maximum at its centre 1 / (2 pi sqrt (F Cp)): about 7.2 kHz
    // at frequency 1 and 356 Hz at 0.
    TEST (Neve1084, MidBandsPeakAtTheirCentres)
    {
        struct Case
        {
            int freqRow, gainRow;
            float freq;
            double centre;
        };

        const Case cases[] = { { mid1Freq, mid1Gain, 1.0f, 7234.0 }, { mid1Freq, mid1Gain, 0.0f, 355.9 }, { mid2Freq, mid2Gain, 0.5f, 2135.0 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.centre);
            std::vector<double> hz;

            for (double f = c.centre / 2.0; f < c.centre * 2.0; f *= 1.02)
                hz.push_back (f);

            const auto flat = response (type, rate, { { c.freqRow, c.freq } }, hz);
            const auto boosted = response (type, rate, { { c.freqRow, c.freq }, { c.gainRow, 1.0f } }, hz);
            size_t best = 0;

            for (size_t i = 0; i < hz.size(); ++i)
                if (boosted[i] - flat[i] > boosted[best] - flat[best])
                    best = i;

            EXPECT_NEAR (hz[best] / c.centre, 1.0, 0.05);
            EXPECT_GT (boosted[best] - flat[best], 8.0);
        }
    }

    // Cue 2 with the EQ on: the mid 2 band alone with its pot fixed (a band-pass at about unity);
    // with the EQ off the cue does nothing.
    TEST (Neve1084, CueTwoSolosTheMidTwoBandOnlyWithTheEqOn)
    {
        const Settings cued = { { cue, 2.0f }, { mid2Gain, 0.9f } };
        EXPECT_NEAR (responseAt (type, rate, cued, 2135.0), 0.27, 0.5);
        EXPECT_LT (responseAt (type, rate, cued, 100.0), -15.0);
        EXPECT_NEAR (responseAt (type, rate, cued, 2135.0), responseAt (type, rate, { { cue, 2.0f }, { mid2Gain, 0.1f } }, 2135.0), 0.01)
            << "the gain pot is fixed";

        auto eqOffCued = makeRig (createModel (type), rate, { { eqPower, 0.0f }, { cue, 2.0f } });
        auto eqOff = makeRig (createModel (type), rate, { { eqPower, 0.0f } });
        EXPECT_TRUE (identical (impulseResponse (*eqOffCued, 4096), impulseResponse (*eqOff, 4096)));
    }

    // After a glide of "Low Gain" the low band's coefficients, redesigned on the audio thread
    // block by block, are bit for bit the design made at once (reset on the message thread);
    // the states are cleared on both so that only the coefficients count.
    TEST (Neve1084, LowGainGlideEndsOnTheDesignMadeAtOnce)
    {
        Rig atOnce (createModel (type), rate);
        atOnce.set (lowGain, 1.0f);
        atOnce.runner.reset();
        const auto reference = impulseResponse (atOnce, 4096);

        Rig glided (createModel (type), rate);
        glided.set (lowGain, 1.0f);
        glided.idle (32 * 120);
        glided.runner.reset();
        EXPECT_TRUE (identical (impulseResponse (glided, 4096), reference));
    }

    // The glide moves 0.01 of the range per block: a step of "Low Gain" from 0.5 to 1 is heard
    // gradually over about 50 blocks, then the output matches the model that started there.
    TEST (Neve1084, LowGainStepIsReachedThroughTheGlideInFiftyBlocks)
    {
        const auto tone = sine (32 * 400, 60.0, rate, 0.05);
        Rig target (createModel (type), rate);
        target.set (lowGain, 1.0f);
        target.runner.reset();
        const auto reference = target.render (tone)[0];

        Rig glided (createModel (type), rate);
        glided.set (lowGain, 1.0f);
        const auto out = glided.render (tone)[0];

        const auto blockError = [&] (int block)
        {
            float e = 0.0f;

            for (int i = block * 32; i < block * 32 + 32; ++i)
                e = std::max (e, std::abs (out[static_cast<size_t> (i)] - reference[static_cast<size_t> (i)]));

            return e / peak (reference);
        };

        EXPECT_GT (blockError (25), 0.05f) << "still gliding half way";
        EXPECT_LT (blockError (399), 1.0e-3f) << "long done";
        EXPECT_LT (blockError (150), 0.1f * blockError (25)) << "done well before a glide of 0.001 per block would be";
        EXPECT_EQ (Neve1084::lowGlideStep, 0.01f);
    }

    TEST (Neve1084, TheWrapperUsesTheLowerGainRangeAndIgnoresTheMidTwoRows)
    {
        auto direct = makeRig (createModel (type), rate, { { gain, 0.4f }, { 22, 3.0f } });
        auto wrapped = makeRig (new QV1084(), rate, { { 0, 12.0f }, { 22, 3.0f }, { 8, 0.1f }, { 9, 1.0f }, { 10, 1.0f }, { 11, 0.0f } });
        const auto tone = sine (8192, 300.0, rate, 0.2);
        EXPECT_TRUE (identical (direct->render (tone)[0], wrapped->render (tone)[0]));
        EXPECT_EQ (wrapped->runner.getMeter (0), 0.0f);
    }
} // namespace
