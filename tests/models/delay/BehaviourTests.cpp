/*
 * Checks the tapped delay's behaviour over time: tap levels, regeneration, the fade around a
 * change of tap times, power off, meters, reset and extreme input. Most tests follow one pattern:
 * build a Rig, choose settings, idle until the first fade and the gains have settled, then render
 * a signal and look for echoes at computed positions. The model works in blocks of 32 samples,
 * which is why lengths are written as multiples of 32 and why 37 serves as the awkward host block.
 * Expected positions come from a tap time in 1/300000 s, times the sample rate, times the delay
 * base.
 */
#include "tests/models/ModelRig.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

using namespace tw::dsp;
using namespace tw::models;

using namespace modeltest;

namespace
{
    // 600 blocks, against about 250 for each half of the fade.
    constexpr int settleSamples = 32 * 600; // longer than a fade out and in, gains settled

    //==============================================================================
    TEST (TwAdaStd1Behaviour, TwelveTapsAreNormalisedBySixToTheMinusPointFour)
    {
        for (float rate : { 44100.0f, 96000.0f })
        {
            SCOPED_TRACE (rate);
            float peaks[2] = {};

            for (int all = 0; all < 2; ++all)
            {
                Rig rig (rate);
                rig.wetOnly();
                rig.set (delayFixed, 4.0f);

                // Both runs measure the last tap, so the only difference between them is how many
                // taps share the level.
                if (all == 1)
                    rig.switchTaps ({ 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 });
                else
                    rig.switchTaps ({ 5 }, { 5 }); // S = 1: N = 1

                rig.idle (settleSamples);
                // At 44100 Hz this is 489.51 x 2 = 979.02, cut to 979; at 96000 Hz it is 2131.
                const int d = static_cast<int> (3330.0 * rate / 300000.0 * 2.0);
                auto out = rig.render (impulse (d + 2048, 0, 0.02f), {}, 32);
                // The window opens just before the last tap. The one before it sits near 820 at
                // 44100 Hz, well clear of it.
                peaks[all] = peakIn (out[0], d - 2, d + 20);
            }

            // Six taps a side against one: 6 to the power of -0.4 is about 0.488.
            EXPECT_NEAR (peaks[1] / peaks[0], std::pow (6.0, -0.4), 0.005);
        }
    }

    TEST (TwAdaStd1Behaviour, RegenerationReturnsOneBlockAfterTheTap)
    {
        for (float rate : { 44100.0f, 96000.0f })
        {
            for (int mode : { 0, 1 }) // Mono, Cross
            {
                SCOPED_TRACE (std::to_string (rate) + " stereo mode " + std::to_string (mode));
                Rig rig (rate);
                rig.wetOnly();
                rig.set (delayFixed, 4.0f);
                rig.switchTaps ({ 5 }, { 5 });
                rig.set (regenPower, 1.0f);
                rig.set (regenLevel, 100.0f);
                rig.set (regenHiCut, 10000.0f);
                rig.set (stereoMode, static_cast<float> (mode));
                rig.idle (settleSamples);

                const double d = 3330.0 * rate / 300000.0 * 2.0;
                // Rounded to whole blocks with 64 to spare: at 44100 Hz, 2937 / 32 gives 91, and
                // 155 blocks make 4960 samples. The second search ends near 2078 at the latest,
                // which matters because peakIndex does not clip its end.
                const int length = (static_cast<int> (3 * d) / 32 + 64) * 32;
                auto out = rig.render (impulse (length, 0, 0.05f), {}, 32);

                // Cross mode swaps the sides in Standard: the second echo comes out on the right.
                const auto& second = mode == 0 ? out[0] : out[1];
                const int p1 = peakIndex (out[0], 0, static_cast<int> (d) + 40);
                // The search starts at the echo actually found, so a delay common to both echoes
                // drops out of the difference.
                const int p2 = peakIndex (second, p1 + static_cast<int> (d) - 8, p1 + static_cast<int> (d) + 80);

                // Written back into the line one block (32 samples) after it was read, then
                // through the regeneration high cut and the wet colour once more.
                EXPECT_GE (p2 - p1, static_cast<int> (d) + 32);
                // The 24 extra samples allow for the filters the second echo has gone through. At
                // 44100 Hz the gap must lie between 1011 and 1035.
                EXPECT_LE (p2 - p1, static_cast<int> (d) + 32 + 24);
                // peakIndex returns a position even in near silence, so the level shows that a
                // real echo was found.
                EXPECT_GT (std::abs (second[static_cast<size_t> (p2)]), 0.1f * std::abs (out[0][static_cast<size_t> (p1)]));
            }
        }
    }

    //==============================================================================
    struct FadeCase
    {
        const char* what;
        // May be left empty, in which case the test skips it; `trigger` is called without a check
        // and must be set.
        std::function<void (Rig&)> before; // applied, then settled
        std::function<void (Rig&)> trigger;
        bool fades;
    };

    TEST (TwAdaStd1Behaviour, CrossFadeTakes250BlocksEachWay)
    {
        // The cases separate settings that move the taps behind a fade from those that glide or do
        // nothing. Quantize fades even when set to the value it already has, while mode, base and
        // tempo fade only on a real change. In standard mode a new base glides; in wide mode it
        // fades.
        const FadeCase cases[] = {
            { "quantize to its own value", {}, [] (Rig& r)
              { r.set (quantize, 0.0f); },
              true },
            { "quantize", {}, [] (Rig& r)
              { r.set (quantize, 30.0f); },
              true },
            { "mode to wide", {}, [] (Rig& r)
              { r.set (delayMode, 1.0f); },
              true },
            { "mode to its own value", {}, [] (Rig& r)
              { r.set (delayMode, 0.0f); },
              false },
            { "fixed in standard", {}, [] (Rig& r)
              { r.set (delayFixed, 2.0f); },
              false },
            { "fixed in wide", [] (Rig& r)
              { r.set (delayMode, 1.0f); },
              [] (Rig& r)
              { r.set (delayFixed, 2.0f); },
              true },
            { "same base in wide", [] (Rig& r)
              { r.set (delayMode, 1.0f); },
              [] (Rig& r)
              { r.set (delayFixed, 4.0f); },
              false },
            { "division in sync", [] (Rig& r)
              { r.set (delayMode, 2.0f); },
              [] (Rig& r)
              { r.set (syncDivision, 3.0f); },
              true },
            { "same tempo in sync", [] (Rig& r)
              { r.set (delayMode, 2.0f); },
              [] (Rig& r)
              { r.runner.setTempo (120.0f); },
              false },
            { "sync back to standard", [] (Rig& r)
              { r.set (delayMode, 2.0f); },
              [] (Rig& r)
              { r.set (delayMode, 0.0f); },
              true },
        };

        for (float rate : { 44100.0f, 96000.0f })
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (c.what) + " at " + std::to_string (rate));
                Rig rig (rate);
                rig.wetOnly();
                rig.set (delayFixed, 4.0f);
                rig.switchTaps ({ 0 }, { 0 });

                if (c.before)
                    c.before (rig);

                // Successive 32-sample pieces of a steady tone.
                int sampleIndex = 0;
                // sampleIndex runs on from call to call, so the tone has no jump at a block edge
                // that could be mistaken for a change of level.
                auto block = [&]
                {
                    std::vector<float> in (32);

                    for (auto& v : in)
                        v = 0.05f * static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * sampleIndex++ / rate));

                    return rig.render (in, in, 32);
                };

                // Enough for the initial fade and for one started by `before`, which the assertion
                // on the fade state confirms.
                for (int i = 0; i < 700; ++i)
                    block();

                ASSERT_EQ (rig.model->getFadeState(), 0);
                const float steady = peakIn (block()[0], 0, 32);
                // Without a clear level here, the comparison of `lowest` with half of it would
                // mean nothing.
                ASSERT_GT (steady, 0.001f);

                c.trigger (rig);

                int retapBlock = -1, doneBlock = -1;
                float lowest = steady;

                // Counts from 1, so retapBlock is the number of blocks rendered since the trigger.
                // When nothing fades, doneBlock stays at -1 and all 700 blocks are watched.
                for (int i = 1; i <= 700 && doneBlock < 0; ++i)
                {
                    auto out = block();
                    const float level = peakIn (out[0], 0, 32);
                    lowest = std::min (lowest, level);

                    // State 2 first shows after the block in which the fade-out ended and the taps
                    // moved; this block's output must be exactly zero, or the move would be heard.
                    if (retapBlock < 0 && rig.model->getFadeState() == 2)
                    {
                        retapBlock = i;
                        EXPECT_EQ (level, 0.0f); // the wet output is faded to silence
                    }

                    // State 0 alone would also hold before a fade begins, so the end counts only
                    // once a retap has been seen.
                    if (retapBlock > 0 && rig.model->getFadeState() == 0)
                        doneBlock = i;
                }

                if (c.fades)
                {
                    EXPECT_GE (retapBlock, 250);
                    // One block of slack, since 250 equal float steps may need one more to reach
                    // the end.
                    EXPECT_LE (retapBlock, 251);
                    EXPECT_GE (doneBlock - retapBlock, 250);
                    EXPECT_LE (doneBlock - retapBlock, 251);
                }
                else
                {
                    EXPECT_EQ (retapBlock, -1);
                    EXPECT_EQ (rig.model->getFade(), 1.0f);
                    // The margin of one half is needed: at 96000 Hz a piece covers only a third of
                    // the 1000 Hz period, so its peak can fall to about 0.87 of the crest through
                    // its position alone.
                    EXPECT_GT (lowest, 0.5f * steady); // gliding, never faded
                }
            }
        }
    }

    TEST (TwAdaStd1Behaviour, FirstBlockRetapsAndTheWetPathRisesFromSilence)
    {
        Rig rig (44100.0f);
        // A prepared model starts in the fade-out state with the fade already at 0, so the first
        // block can move the taps at once instead of waiting 250 blocks.
        EXPECT_EQ (rig.model->getFadeState(), 1);
        EXPECT_EQ (rig.model->getFade(), 0.0f);

        rig.idle (32);
        EXPECT_EQ (rig.model->getFadeState(), 2);
        EXPECT_EQ (rig.model->getFade(), 0.0f);

        rig.idle (32 * 249);
        // 249 blocks into the rise it is still running; two more must finish it, the same 250 or
        // 251 as in the fade test.
        EXPECT_EQ (rig.model->getFadeState(), 2);
        rig.idle (32 * 2);
        EXPECT_EQ (rig.model->getFadeState(), 0);
        EXPECT_EQ (rig.model->getFade(), 1.0f);
    }

    //==============================================================================
    TEST (TwAdaStd1Behaviour, PowerOffLeavesTheDryPathAndFadesTheSend)
    {
        for (int block : { 32, 37 })
        {
            SCOPED_TRACE (block);
            // wetOnly() is not called, because this test needs the dry path.
            Rig rig (44100.0f);
            rig.set (cvMix, 0.0f);
            rig.set (delayFixed, 4.0f);
            rig.set (wetL, 100.0f);
            rig.idle (settleSamples, block);

            // Depends on the host block size, so it is read for each one and added to every
            // expected position.
            const int latency = rig.runnerLatency (block);
            // 3330 x 44100 / 300000 x 2, cut to whole samples.
            const int d = 979;
            auto first = rig.render (impulse (64 * 32, 0, 0.25f), {}, block);
            rig.runner.setActive (0);
            // 300 blocks of silence let the send fade out and the remaining echoes run through, so
            // that `after` shows only what its own impulse causes. The result itself is not
            // needed.
            auto tail = rig.render (impulse (300 * 32, 0, 0.0f), {}, block);

            // The dry path passes at its level (100 %, 0 dB): exactly the input.
            EXPECT_EQ (first[0][static_cast<size_t> (latency)], 0.25f);
            // The echo sent before switching off still sounds.
            EXPECT_GT (peakIn (first[0], d + latency, d + latency + 16), 0.01f);

            auto after = rig.render (impulse (64 * 32, 0, 0.25f), {}, block);
            EXPECT_EQ (after[0][static_cast<size_t> (latency)], 0.25f);
            // Starts one sample after the dry impulse, which would otherwise be the peak.
            EXPECT_LT (peakIn (after[0], latency + 1, 64 * 32), 1.0e-6f); // nothing is sent any more
            (void) tail;
        }
    }

    TEST (TwAdaStd1Behaviour, RegenerationDropsToAThirdWithPowerOff)
    {
        float ratio[2] = {};

        for (int off = 0; off < 2; ++off)
        {
            Rig rig (44100.0f);
            rig.wetOnly();
            rig.set (delayFixed, 4.0f);
            rig.switchTaps ({ 5 }, {});
            rig.set (regenPower, 1.0f);
            rig.set (regenLevel, 50.0f);
            rig.set (regenHiCut, 10000.0f);
            rig.idle (settleSamples);

            // The impulse enters the line while the power is still on, and only then may the
            // switch go off. These 64 samples come off the positions below.
            auto start = rig.render (impulse (64, 0, 0.02f), {}, 32);

            if (off == 1)
                rig.runner.setActive (0);

            auto out = rig.render (std::vector<float> (3000, 0.0f), {}, 32);
            // The first echo is due at 979 - 64 = 915, and the second, one more pass and one block
            // later, at 1958 + 32 - 64 = 1926.
            const float echo1 = peakIn (out[0], 900, 1000);
            const float echo2 = peakIn (out[0], 1900, 2100);
            ratio[off] = echo2 / echo1;
            (void) start;
        }

        // Dividing the two ratios cancels what both runs share, the regeneration level and the
        // filters, and leaves the factor that power off applies.
        EXPECT_NEAR (ratio[1] / ratio[0], 0.334f, 0.01f);
    }

    //==============================================================================
    TEST (TwAdaStd1Behaviour, Meters)
    {
        Rig rig (48000.0f);
        rig.idle (32 * 50);
        // Silence reads -10000 on the level meter, distinct from the -1000 below that marks an
        // index without a meter.
        EXPECT_EQ (rig.runner.getMeter (0), -10000.0f);

        for (int index : { 7, 8, -1, 10000 })
            EXPECT_EQ (rig.runner.getMeter (index), -1000.0f) << index;

        // Standard mode: tap k's delay is tapTime x fixed base (2 by default).
        EXPECT_NEAR (rig.runner.getMeter (1), 397.0 / 300000.0 * 2.0, 1.0e-6);
        // Meters 1 to 6 give the tap delays in seconds: 3330 / 300000 x 2 = 0.0222 for the last.
        EXPECT_NEAR (rig.runner.getMeter (6), 3330.0 / 300000.0 * 2.0, 1.0e-6);

        auto tone = sine (32 * 200, 440.0f, 48000.0f, 0.5f);
        rig.render (tone, tone, 32);
        EXPECT_GT (rig.runner.getMeter (0), -40.0f);
        EXPECT_LT (rig.runner.getMeter (0), 10.0f);
    }

    TEST (TwAdaStd1Behaviour, RegenTapIsClampedAndTruncated)
    {
        struct Case
        {
            float value;
            float normalised;
            int tap;
        };
        // The normalised result keeps the fraction while the tap does not: 2.9 returns 0.967 but
        // counts as step 2, tap 3, and 0.99 stays at tap 0. Values outside 0 to 3 are clamped, and
        // NaN counts as 0.
        const Case cases[] = {
            { 7.0f, 1.0f, 5 },
            { 3.0f, 1.0f, 5 },
            { 2.9f, 2.9f / 3.0f, 3 },
            { 1.5f, 0.5f, 2 },
            { 0.99f, 0.33f, 0 },
            { -4.0f, 0.0f, 0 },
            { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0 },
        };

        Rig rig (44100.0f);

        for (const auto& c : cases)
        {
            EXPECT_NEAR (rig.model->setParameter (regenTap, c.value, false), c.normalised, 1.0e-6f) << c.value;
            EXPECT_EQ (rig.model->getRegenTap(), c.tap) << c.value;
        }

        // A query changes nothing.
        rig.model->setParameter (regenTap, 1.0f, true);
        // Still the tap that the NaN row, last in the table, left behind.
        EXPECT_EQ (rig.model->getRegenTap(), 0);
    }

    TEST (TwAdaStd1Behaviour, DelayModBelowOneThousandthParksTheRateVariation)
    {
        struct Case
        {
            float plain;
            float depth;
            float rate;
        };
        // n is the plain value over 100. For 25, n = 0.25 gives (0.15 - 0.055) x 4 = 0.38 and 0.5
        // x 40^0.75 = 7.953. The depth does not start from zero: it jumps from 0 to about 0.586 at
        // n = 0.001.
        const Case cases[] = {
            { 0.0f, 0.0f, 20.0f },
            { 0.05f, 0.0f, 20.0f },        // n = 0.0005
            { 0.1f, 0.586086f, 19.9262f }, // n = 0.001: (0.15 - 0.11 sqrt n) 4, 0.5 x 40^(1 - n)
            { 25.0f, 0.38f, 7.95271f },
            { 100.0f, 0.16f, 0.5f },
        };

        Rig rig (44100.0f);

        for (const auto& c : cases)
        {
            rig.set (delayMod, c.plain);
            // No block is rendered in between, so both values must follow from the setter alone.
            EXPECT_NEAR (rig.model->getModDepth(), c.depth, 1.0e-5f) << c.plain;
            EXPECT_NEAR (rig.model->getModRate(), c.rate, 1.0e-3f) << c.plain;
        }
    }

    //==============================================================================
    TEST (TwAdaStd1Behaviour, MonoInputFeedsBothLinesAndASingleOutputWorks)
    {
        for (float mode : { 0.0f, 1.0f })
        {
            // Prepared for one input, though render() still passes two pointers, the second to
            // silence. If the model read that second one, the two outputs would differ.
            Rig rig (44100.0f, 1, 2);
            rig.wetOnly();
            rig.set (inputMode, mode);
            rig.idle (settleSamples);
            auto out = rig.render (impulse (2048, 0, 0.05f), {}, 32);
            const int p = peakIndex (out[0]);
            // Two silent outputs would be equal as well, so the level is checked before the
            // comparison, which is sample for sample.
            EXPECT_GT (std::abs (out[0][static_cast<size_t> (p)]), 0.005f);
            EXPECT_EQ (out[0], out[1]) << mode;
        }

        Rig single (44100.0f, 2, 1);
        single.wetOnly();
        single.idle (settleSamples);
        auto out = single.render (impulse (2048, 0, 0.05f), {}, 32);
        ASSERT_EQ (out.size(), 1u);
        // The window surrounds the last tap's 979 samples at the default base.
        EXPECT_GT (peakIn (out[0], 900, 1100), 0.005f);
    }

    TEST (TwAdaStd1Behaviour, MonoInputModeSumsTwoInputs)
    {
        Rig rig (44100.0f);
        rig.wetOnly();
        rig.set (inputMode, 0.0f); // "Mono"
        rig.idle (settleSamples);
        auto out = rig.render (impulse (2048, 0, 0.05f), {}, 32);
        EXPECT_EQ (out[0], out[1]); // only the left input, yet both lines carry half of it
        EXPECT_GT (peakIn (out[1], 900, 1100), 0.002f);
    }

    TEST (TwAdaStd1Behaviour, TapTimesFollowThePatternsAndTheRate)
    {
        struct Case
        {
            float rate;
            float quantize;
            double expected[6];
        };
        // Times are in samples before the base is applied. Unquantized, the first tap is 397 x
        // 44100 / 300000 = 58.36; at 100 the taps are evenly spaced at 489.51 / 6 = 81.585, with
        // the last one unmoved.
        const Case cases[] = {
            { 44100.0f, 0.0f, { 58.36, 97.46, 175.67, 253.87, 410.28, 489.51 } },
            { 44100.0f, 100.0f, { 81.585, 163.17, 244.755, 326.34, 407.925, 489.51 } },
            { 96000.0f, 0.0f, { 127.04, 212.16, 382.4, 552.64, 893.12, 1065.6 } },
        };

        for (const auto& c : cases)
        {
            Rig rig (c.rate);
            rig.set (quantize, c.quantize);
            rig.idle (32 * 300); // the new times take effect when the fade-out ends

            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR (rig.model->getTapTime (k), c.expected[k], 0.01) << c.rate << " tap " << k + 1;
        }
    }

    TEST (TwAdaStd1Behaviour, ResetClearsTheSignalButKeepsTheSettings)
    {
        Rig rig (44100.0f);
        rig.wetOnly();
        rig.set (delayFixed, 4.0f);
        rig.set (regenPower, 1.0f);
        rig.set (regenLevel, 100.0f);
        rig.idle (settleSamples);

        // 512 samples are fewer than the last tap's 979, so that echo is still in the line when
        // the reset comes.
        rig.render (impulse (512, 0, 0.2f), {}, 32);
        rig.runner.reset();
        // Unlike a newly prepared model, one that has been reset is fully faded in and does not
        // retap behind a fade.
        EXPECT_EQ (rig.model->getFadeState(), 0);
        EXPECT_EQ (rig.model->getFade(), 1.0f);

        auto out = rig.render (std::vector<float> (32 * 200, 0.0f), {}, 32);
        EXPECT_LT (peakIn (out[0], 0, 32 * 200), 1.0e-6f); // the echoes were in the lines

        // The cleared control smoother glides the delay up from 0 again (3 Hz); once settled
        // the tap sits where it was.
        rig.idle (32 * 3000);
        auto again = rig.render (impulse (2048, 0, 0.2f), {}, 32);
        EXPECT_GT (peakIn (again[0], 979, 995), 0.01f);
        // Ends shortly before the tap at 979, so any echo at a shorter delay, as from a control
        // that has not settled, would fail here.
        EXPECT_LT (peakIn (again[0], 0, 975), 1.0e-6f);
    }

    //==============================================================================
    TEST (TwAdaStd1Behaviour, ExtremeValuesGiveBoundedFiniteOutput)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float values[] = { -1.0e9f, 1.0e9f, nan, inf, -inf, 0.0f, 100.0f, 10000.0f };

        // The fixed seed repeats the same noise sequence on every run, so a failure can be
        // reproduced.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
        // 135 samples run as 37, 37, 37 and 24, so the host blocks keep shifting against the
        // model's 32.
        std::vector<float> in (32 * 4 + 7);

        for (float rate : { 44100.0f, 192000.0f })
        {
            Rig rig (rate);
            float worst = 0.0f;
            bool finite = true;

            auto run = [&]
            {
                for (auto& s : in)
                    s = noise (random);

                auto out = rig.render (in, in, 37);

                for (const auto& channel : out)
                    for (float s : channel)
                    {
                        // Tracked separately because std::max drops a NaN: `worst` would stay
                        // small while the output was broken.
                        finite = finite && std::isfinite (s);
                        worst = std::max (worst, std::abs (s));
                    }
            };

            // Settings pile up: each row keeps the last value, 10000, while the rows after it are
            // tried.
            for (int row = 0; row < TwAdaStd1::numParameters; ++row)
                for (float v : values)
                {
                    rig.set (row, v);
                    rig.runner.setTempo (v);
                    run();
                }

            // Everything at its top at once: all taps, full regeneration in Verb, full level.
            for (int row = 0; row < TwAdaStd1::numParameters; ++row)
                rig.set (row, 1.0e9f);

            for (int i = 0; i < 400; ++i)
                run();

            EXPECT_TRUE (finite) << rate;
            // The dry path alone reaches 2 x 10^(18/20) x 10^(18/20) = 126 at both levels' tops;
            // the wet path is saturated and compressed.
            EXPECT_LT (worst, 200.0f) << rate;
        }
    }

    TEST (TwAdaStd1Behaviour, ProcessDoesNotAllocate)
    {
        // Covers a host block equal to the model's, one that straddles it, single samples, and one
        // of many inner blocks.
        for (int block : { 32, 37, 1, 4096 })
        {
            Rig rig (96000.0f);
            rig.switchTaps ({ 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 });
            rig.set (regenPower, 1.0f);
            rig.set (stereoMode, 2.0f);
            rig.set (delayMode, 1.0f);
            // The buffers are made before the counter starts, and process() is called directly
            // because Rig::render() allocates its result.
            auto tone = sine (block * 8, 300.0f, 96000.0f, 0.5f);
            std::vector<float> out0 (tone.size()), out1 (tone.size());
            float* outs[2] = { out0.data(), out1.data() };
            const float* ins[2] = { tone.data(), tone.data() };

            rxb2test::ScopedAllocationCounter counter;

            for (int i = 0; i < 800; ++i)
            {
                // Every call reads the start of the tone again; only the absence of allocations
                // matters here, not the sound.
                rig.runner.process (outs, ins, block);

                if (i % 50 == 0)
                {
                    // The setters run while the counter is active, so they are held to the same
                    // rule as process().
                    rig.set (age, static_cast<float> (i % 100));
                    rig.set (regenHiCut, 900.0f + static_cast<float> (i) * 10.0f);
                    rig.set (quantize, static_cast<float> (i % 100));
                }
            }

            EXPECT_EQ (counter.count(), 0) << block;
        }
    }
}
