/*
 * Checks the FenWarbler chain by what it renders, draws and meters. The audio tests build a rig
 * from a rate, a channel count and the list of sections to leave on, set rows, idle it where gains
 * must settle first, then compare the rendered signal with the input, with a second rig or with a
 * level in dB. Sections go by number: 0 is the mic stage, 1 the tape, 3 the de-box and de-esser, 4
 * the gate, 5 the equaliser, 6 the space and 8 the limiter. The curve, section state and
 * allocation checks call a bare FenWarbler directly.
 */
#include "tests/models/vocal/VocalRig.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace vocaltest
{
    namespace
    {
        // Compares from index `from` to the end of `a`, so `b` must be at least as long. A start
        // above 0 leaves out the stretch in which gains still glide.
        float maxDifference (const Signal& a, const Signal& b, int from = 0)
        {
            float d = 0.0f;
            for (size_t i = static_cast<size_t> (from); i < a.size(); ++i)
                d = std::max (d, std::abs (a[i] - b[i]));
            return d;
        }

        /** Gain in dB of the chain at `hz`, from a steady sine. */
        double gainAt (Rig& rig, double hz)
        {
            // The second half is measured, 8192 samples or about 186 ms at 44.1 kHz after the
            // start, so filters and gains have settled. Input and output are read over the same
            // window, so what the window does to the reading cancels in the ratio.
            const int n = 16384;
            const auto in = sine (n, hz, rig.sampleRate, 0.1);
            const auto out = rig.render (in);
            return toDb (amplitudeAt (out[0], n / 2, n, hz, rig.sampleRate) / amplitudeAt (in, n / 2, n, hz, rig.sampleRate));
        }
    }

    TEST (FenWarbler, AllSectionsOffWithTheMasterAtZeroDbIsTheInput)
    {
        struct Case
        {
            float rate;
            int channels;
        };

        // The mono cases still hand over two input signals, but just the first `channels` outputs
        // are compared.
        for (const auto& c : { Case { 44100.0f, 1 }, Case { 44100.0f, 2 }, Case { 96000.0f, 2 }, Case { 192000.0f, 1 } })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels");
            auto rig = makeRig (c.rate, c.channels, {});
            // The channels carry different noise, so an output that swapped or mixed them would
            // fail.
            const std::vector<Signal> in { noise (8192, 0.5f, 1), noise (8192, 0.5f, 2) };
            const auto out = rig->render (in);

            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_LE (maxDifference (out[static_cast<size_t> (ch)], in[static_cast<size_t> (ch)]), 1.0e-6f);
        }
    }

    TEST (FenWarbler, MicGainAndLevelAtZeroDbPassTheSignalThroughModelZero)
    {
        // Unlike the test above, the mic section runs here, so its two gains have to cancel: +3 dB
        // is a factor of about 1.413 and -3 dB about 0.708, and their product is 1.
        auto rig = makeRig (44100.0f, 2, { 0 });
        rig->set (micGain, 0.0f);
        rig->set (micLevel, 0.0f);
        const std::vector<Signal> in { noise (16384, 0.5f, 3), noise (16384, 0.5f, 4) };
        const auto out = rig->render (in); // +3 dB and -3 dB, once both gains have glided there
        // Sample 8192 is about 186 ms in, which is the time the two gains get to reach their
        // targets.
        EXPECT_LE (maxDifference (out[0], in[0], 8192), 1.0e-5f);
        EXPECT_LE (maxDifference (out[1], in[1], 8192), 1.0e-5f);
    }

    TEST (FenWarbler, MasterStereoModeZeroGivesTheMeanOnBothSides)
    {
        auto rig = makeRig (44100.0f, 2, {});
        rig->set (stereoMode, 0.0f);
        const std::vector<Signal> in { noise (4096, 0.5f, 5), noise (4096, 0.5f, 6) };
        const auto out = rig->render (in);

        // Compared from sample 0 with no settling time, so the mode must hold from the first
        // block. A left sample of 0.4 and a right one of -0.2 must give 0.1 on both sides.
        for (size_t i = 0; i < in[0].size(); ++i)
        {
            ASSERT_NEAR (out[0][i], 0.5f * (in[0][i] + in[1][i]), 1.0e-6f) << i;
            ASSERT_NEAR (out[1][i], out[0][i], 1.0e-6f) << i;
        }
    }

    TEST (FenWarbler, MasterLeftOffSilencesTheLeftOutput)
    {
        auto rig = makeRig (44100.0f, 2, {});
        // Normalised 0 is the bottom of the row's range, so the test does not depend on the row's
        // unit.
        rig->runner.setParameterNormalised (masterLeft, 0.0f, false);
        const auto out = rig->render (std::vector<Signal> { noise (16384, 0.5f, 7), noise (16384, 0.5f, 8) });
        EXPECT_EQ (peak (Signal (out[0].begin() + 8192, out[0].end())), 0.0f); // glided down, then exactly 0
        // The right side must still carry its noise of amplitude 0.5, which shows that the row
        // acts on one side alone.
        EXPECT_GT (peak (out[1]), 0.3f);
    }

    TEST (FenWarbler, TheLimiterKeepsPeaksAtItsCeilingForSinesUpToPlusTwelveDbfs)
    {
        // 36 combinations, each on a new rig, so no gain reduction carries over from a louder
        // case. The ceiling is the same at each threshold.
        for (float threshold : { 0.0f, -10.0f, -27.0f })
            for (float levelDb : { -6.0f, 0.0f, 6.0f, 12.0f })
                for (double hz : { 100.0, 1000.0, 8000.0 })
                {
                    SCOPED_TRACE (testing::Message() << "threshold " << threshold << " dB, sine " << levelDb << " dBFS at " << hz << " Hz");
                    auto rig = makeRig (48000.0f, 2, { 8 });
                    rig->set (limiterThreshold, threshold);
                    // Level to amplitude: -6 dBFS gives 0.501, 0 gives 1 and +12 gives 3.98, so
                    // the loudest sine has to come down by about 12 dB.
                    const auto in = sine (24000, hz, 48000.0, std::pow (10.0, levelDb / 20.0));
                    const auto out = rig->render (in);
                    EXPECT_TRUE (allFinite (out[0]));
                    // The peak is taken over the whole half second, start included, so an
                    // overshoot while the limiter first reacts would fail as well. 0.995 is about
                    // -0.04 dBFS.
                    EXPECT_LE (peak (out[0]), 0.995f);
                    EXPECT_LE (peak (out[1]), 0.995f);
                }
    }

    TEST (FenWarbler, TheLimiterPassesQuietSignalsAtTheirLevelBeforeItsThresholdIsSet)
    {
        // Its gains start at 1: a new instance with only the limiter on leaves a quiet signal as it is.
        auto rig = makeRig (44100.0f, 1, { 8 });
        const auto in = sine (8192, 440.0, 44100.0, 0.1);
        const auto out = rig->render (in);
        // One percent of the level is about 0.09 dB. The threshold row is deliberately left alone
        // here, since setting it could hide a wrong starting gain.
        EXPECT_NEAR (rms (out[0], 4096, 8192), rms (in, 4096, 8192), 0.01 * rms (in, 4096, 8192));
    }

    TEST (FenWarbler, EqualiserBandsReachTheirGainsAtTheirFrequencies)
    {
        // `gainRow` is -1 for a case without a gain, which switches the low cut on instead.
        // `probeHz` is where the gain is measured and may differ from the band's own `freq`.
        struct Case
        {
            const char* name;
            float model;
            int gainRow, freqRow;
            float freq, gainDb;
            double probeHz, expectDb, tolerance;
        };

        // The expected gain is the model's own answer to the row, not the row's value: 15 dB gives
        // 14 in model 2, 13 in model 4 and 15 in model 6. The shelf is probed at 30 Hz, well under
        // its 100 Hz setting, where it is close to its full gain, and gets a wider tolerance. The
        // low cut is probed at its corner, near the usual -3 dB.
        const Case cases[] = {
            { "model 0 mid cut", 0, eqMidGain, eqMidFreq, 1000.0f, -15.0f, 1000.0, -16.0, 0.3 },
            { "model 2 mid boost", 2, eqMidGain, eqMidFreq, 1000.0f, 15.0f, 1000.0, 14.0, 0.3 },
            { "model 4 high peak", 4, eqHighGain, eqHighFreq, 8000.0f, 15.0f, 8000.0, 13.0, 0.3 },
            { "model 6 mid peak", 6, eqMidGain, eqMidFreq, 1500.0f, 15.0f, 1500.0, 15.0, 0.3 },
            { "model 0 low shelf", 0, eqLowGain, eqLowFreq, 100.0f, 15.0f, 30.0, 13.5, 1.0 },
            { "model 3 low cut at its corner", 3, -1, eqLowCut, 100.0f, 0.0f, 100.0, -2.92, 0.3 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto flat = makeRig (44100.0f, 1, { 5 });
            auto shaped = makeRig (44100.0f, 1, { 5 });

            // Both rigs get the same model and frequency, so the band's gain or the low cut is the
            // one difference between them.
            for (auto* rig : { flat.get(), shaped.get() })
            {
                rig->set (eqModel, c.model);
                rig->set (c.freqRow, c.freq);
            }

            if (c.gainRow >= 0)
                shaped->set (c.gainRow, c.gainDb);
            else
                shaped->set (eqHighPassOn, 1.0f);

            // Subtracting the flat rig's gain removes what the model adds at rest, such as the
            // presence bump of model 0. For the first case the difference must lie between -16.3
            // and -15.7 dB.
            EXPECT_NEAR (gainAt (*shaped, c.probeHz) - gainAt (*flat, c.probeHz), c.expectDb, c.tolerance);
        }
    }

    TEST (FenWarbler, ModelZeroFlatIsTheHighPassAndThePresenceBump)
    {
        auto rig = makeRig (44100.0f, 1, { 5 });
        // These are absolute gains, not differences, so they cover the fixed colouring that the
        // band test above subtracts away.
        EXPECT_NEAR (gainAt (*rig, 8000.0), 0.5, 0.05);
        EXPECT_NEAR (gainAt (*rig, 200.0), 0.0, 0.1);
    }

    TEST (FenWarbler, TheDrawnEqualiserCurveIsFlatAtZeroGainAndFollowsTheBands)
    {
        for (int model = 0; model <= 6; ++model)
        {
            SCOPED_TRACE (testing::Message() << "model " << model);
            // The instance is never prepared, so the curve must be available before any audio
            // format is known.
            FenWarbler w;
            w.setParameter (eqModel, static_cast<float> (model), false);
            w.setParameter (eqHighPassOn, model == 6 ? 1.0f : 0.0f, false); // model 6's low cut stays unity
            float curve[FenWarbler::displayPoints];
            // Entry 2 fills the array with the equaliser's gain in dB along the frequency axis and
            // returns how many values it wrote. The loops below read the whole array, hence the
            // assertion.
            ASSERT_EQ (w.getDisplayData (2, curve, FenWarbler::displayPoints), FenWarbler::displayPoints);

            if (model == 6)
                continue; // its low and high bands are a band-pass at any gain

            // The peak and shelf designs are unity at 0 dB; model 2's passive network and model
            // 5's double shelves (which hold ratios of 0.97 and 0.98) are flat within 0.3 dB.
            const float tolerance = model == 2 || model == 5 ? 0.3f : 0.02f;
            for (float v : curve)
                ASSERT_NEAR (v, 0.0f, tolerance);
        }

        // The model row is left at its default. 15 dB on the mid row must draw as 16 dB, the same
        // extra 1 dB that the audio test finds for model 0.
        FenWarbler w;
        w.setParameter (eqMidGain, 15.0f, false);
        w.setParameter (eqMidFreq, 1000.0f, false);
        float curve[FenWarbler::displayPoints];
        w.getDisplayData (2, curve, FenWarbler::displayPoints);
        // `where` goes in as a frequency and comes back as a position on the curve, about 182 for
        // 1000 Hz. The cast then makes it an array index.
        float where = 1000.0f;
        w.getDisplayData (3, &where, 1);
        EXPECT_NEAR (curve[static_cast<int> (where)], 16.0f, 0.5f);
    }

    TEST (FenWarbler, ModelTwoHighBandIsUnityAtZeroGainAndAShelfJustBelow)
    {
        FenWarbler w;
        w.setParameter (eqModel, 2.0f, false);
        float at0[FenWarbler::displayPoints], below[FenWarbler::displayPoints];
        w.setParameter (eqHighGain, 0.0f, false);
        w.getDisplayData (2, at0, FenWarbler::displayPoints);
        w.setParameter (eqHighGain, -0.3f, false);
        w.getDisplayData (2, below, FenWarbler::displayPoints);

        for (float v : at0)
            ASSERT_NEAR (v, 0.0f, 0.02f);
        // Positions rise with frequency, so the last point is the top of the axis, where a high
        // shelf shows most. A row value of -0.3 dB must give at least 0.1 dB of cut there.
        EXPECT_LT (below[FenWarbler::displayPoints - 1], -0.1f);
    }

    TEST (FenWarbler, SpaceDryLevelAndWetDelay)
    {
        // Returns how many samples after the impulse the first wet sample appears on either side,
        // or -1 if none does; -1 would fail both delay checks below. The dry level comes back
        // through the reference.
        auto onset = [] (float depth, float amount, float& dryAtImpulse)
        {
            auto rig = makeRig (44100.0f, 2, { 6 });
            rig->set (spaceAmount, amount);
            rig->set (spaceDepth, depth);
            rig->idle (8192); // let the gains settle
            const int at = 64;
            const auto out = rig->render (impulse (8192, at));
            dryAtImpulse = out[0][at];

            // The search starts one sample after the impulse because the dry signal occupies that
            // single sample.
            for (int i = at + 1; i < 8192; ++i)
                if (std::abs (out[0][static_cast<size_t> (i)]) > 1.0e-5f || std::abs (out[1][static_cast<size_t> (i)]) > 1.0e-5f)
                    return i - at;
            return -1;
        };

        float dry = 0.0f;
        const int shallow = onset (0.0f, 10.0f, dry);
        EXPECT_NEAR (dry, 0.6f, 1.0e-3f); // the amount at its maximum lowers the dry part to 0.6
        EXPECT_GE (shallow, 32);          // the wet signal is at least one block late at depth 0

        const int deep = onset (0.01f, 10.0f, dry);
        // The depth is in seconds: 0.01 s at 44.1 kHz is 441 samples. At depth 0 the delay is held
        // at 32 samples, one block, so the two onsets lie 409 apart rather than 441.
        EXPECT_EQ (deep - shallow, 441 - 32);

        // The call is made for the dry level alone. At half the amount it is still 1, so the fall
        // to 0.6 belongs to the upper half of the range.
        onset (0.0f, 5.0f, dry);
        EXPECT_NEAR (dry, 1.0f, 1.0e-3f);
    }

    TEST (FenWarbler, SpaceWideRoutesTheWetChannels)
    {
        // A left input only, so the right wet signal is silent: at -10 the left wet signal reaches
        // both sides equally; at +10 the right side gets it inverted (and the left three times).
        auto render = [] (float wide)
        {
            auto rig = makeRig (44100.0f, 2, { 6 });
            rig->set (spaceAmount, 5.0f);
            rig->set (spaceWide, wide);
            rig->idle (8192);
            return rig->render (std::vector<Signal> { impulse (16384, 64), Signal (16384, 0.0f) });
        };

        const auto equal = render (-10.0f);
        const auto crossed = render (10.0f);
        // Without a wet signal the comparisons below would hold for plain silence, so its presence
        // is checked first.
        EXPECT_GT (rms (equal[1], 128, 16384), 1.0e-4);

        // Starting at 128 leaves out the dry impulse at 64, which is on the left side alone and
        // would break both relations.
        for (size_t i = 128; i < 16384; ++i)
        {
            ASSERT_NEAR (equal[0][i], equal[1][i], 1.0e-6f) << i;
            // A wet sample of 0.1 must come out as 0.3 on the left and -0.1 on the right.
            ASSERT_NEAR (crossed[1][i], -crossed[0][i] / 3.0f, 1.0e-6f) << i;
        }
    }

    TEST (FenWarbler, TapeModelEightAtFullAmountStaysFiniteBoundedAndInPhase)
    {
        // The clipper's limits shrink as the amount rises; they reach 0 near 23.08 and would turn
        // over above it. The output keeps the input's polarity up to the top of the range.
        for (float rate : { 32000.0f, 44100.0f, 192000.0f })
            for (float amount : { 20.0f, 15.0f / 0.65f, 23.5f, 24.0f })
            {
                // 15 / 0.65 is about 23.077, the point where the limits reach 0. 20 lies below it,
                // 23.5 and 24 above.
                SCOPED_TRACE (testing::Message() << rate << " Hz, amount " << amount);
                auto rig = makeRig (rate, 2, { 1 });
                rig->set (tapeModel, 8.0f);
                rig->set (tapeAmount, amount);
                rig->set (tapeBlend, 10.0f);
                const int n = 16384;
                const auto in = sine (n, 220.0, rate, 1.0);
                const auto out = rig->render (in);
                EXPECT_TRUE (allFinite (out[0]));
                EXPECT_LT (peak (out[0]), 2.0f);
                // Limits of 0 would give silence, which is finite and bounded too, so a minimum
                // level is asked for.
                EXPECT_GT (rms (out[0], n / 2, n), 1.0e-3);

                // The sum of input times output is positive when the two agree in sign, negative
                // when the output is inverted and 0 for silence.
                double correlation = 0.0;
                for (int i = n / 2; i < n; ++i)
                    correlation += static_cast<double> (in[static_cast<size_t> (i)]) * out[0][static_cast<size_t> (i)];
                EXPECT_GT (correlation, 0.0);
            }
    }

    TEST (FenWarbler, DeBoxDeEsserAndGateActOnTheirBandsAndLevelsOnly)
    {
        // `minCutDb` and `maxCutDb` bound the attenuation, positive for a quieter output. Bounds
        // of -0.5 and 0.5 mean that the tone must pass unchanged.
        struct Case
        {
            const char* name;
            int section;
            std::vector<std::pair<int, float>> rows;
            double hz, amplitude, minCutDb, maxCutDb;
        };

        // Each processor is tried with a tone inside its band and one outside. The cue case
        // expects a 200 Hz tone to vanish, since just the band around 5000 Hz is played. The
        // gate's tone of amplitude 0.01 is at -40 dBFS, 20 dB under the threshold of -20.
        const Case cases[] = {
            { "de-esser on sibilance", 3, { { 22, 15.0f }, { 23, 5000.0f } }, 9000.0, 0.5, 3.0, 15.5 },
            { "de-esser leaves the voice", 3, { { 22, 15.0f }, { 23, 5000.0f } }, 200.0, 0.5, -0.5, 0.5 },
            { "de-box on its band", 3, { { 20, 15.0f }, { 21, 500.0f } }, 500.0, 0.5, 3.0, 30.0 },
            { "de-box leaves the rest", 3, { { 20, 15.0f }, { 21, 500.0f } }, 5000.0, 0.5, -0.5, 0.5 },
            { "de-esser cue plays the sibilance band", 3, { { 70, 1.0f }, { 23, 5000.0f } }, 200.0, 0.5, 20.0, 200.0 },
            { "gate below its threshold", 4, { { 71, -20.0f } }, 500.0, 0.01, 10.0, 200.0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Both rigs run the same section, so the cut comes from the listed rows and not from
            // switching the section on.
            auto plain = makeRig (44100.0f, 1, { c.section });
            auto shaped = makeRig (44100.0f, 1, { c.section });
            for (const auto& [row, value] : c.rows)
                shaped->set (row, value);

            const int n = 32768;
            const auto in = sine (n, c.hz, 44100.0, c.amplitude);
            const auto a = plain->render (in);
            const auto b = shaped->render (in);
            // The second half starts about 372 ms in, after the level detectors have had time to
            // respond.
            const double cut = toDb (rms (a[0], n / 2, n)) - toDb (rms (b[0], n / 2, n));
            EXPECT_GE (cut, c.minCutDb);
            EXPECT_LE (cut, c.maxCutDb);
        }
    }

    TEST (FenWarbler, ASoloSilencesTheOthersAndTheDisplayTellsWhy)
    {
        // Entry 4 gives one state per section: 2 for running, 1 for switched on but silenced by
        // another section's solo, 0 for switched off.
        FenWarbler w;
        float fresh[9];
        w.getDisplayData (4, fresh, 9);
        for (float state : fresh)
            EXPECT_EQ (state, 2.0f); // a new instance runs every section
        w.setParameter (powerRows[2], 0.0f, false);
        float states[9];
        w.getDisplayData (4, states, 9);
        for (int s = 0; s < 9; ++s)
            EXPECT_EQ (states[s], s == 2 ? 0.0f : 2.0f) << s;

        w.setParameter (spaceSolo, 1.0f, false);
        w.getDisplayData (4, states, 9);
        // Off wins over solo: section 2 stays at 0 and does not become 1. The soloed space
        // section, 6, keeps its 2.
        for (int s = 0; s < 9; ++s)
            EXPECT_EQ (states[s], s == 6 ? 2.0f : (s == 2 ? 0.0f : 1.0f)) << s;

        // And the audio: only the space section runs, so with its amount at 0 the output is the input.
        auto rig = makeRig (44100.0f, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
        rig->set (spaceSolo, 1.0f);
        rig->set (spaceAmount, 0.0f);
        // Gives the sections time to fade out, because the comparison below starts at sample 0.
        rig->idle (16384);
        const auto in = noise (8192, 0.5f, 9);
        const auto out = rig->render (in);
        EXPECT_LE (maxDifference (out[0], in, 0), 1.0e-4f);
    }

    TEST (FenWarbler, OversamplingReportsItsLatencyAndReturnsToOne)
    {
        FenWarbler w;
        EffectDescription d;
        w.describe (d);
        EXPECT_EQ (d.count, 73);
        EXPECT_EQ (d.kind, 6);
        EXPECT_EQ (d.latencySamples, 0);
        w.setParameter (oversampling, 1.0f, false);
        // `describe` fills `d` at the time of the call, so it is called again after each change of
        // the row. The last step back to 0 shows that the latency does not stay at its highest
        // value.
        w.describe (d);
        EXPECT_EQ (d.latencySamples, 3);
        w.setParameter (oversampling, 2.0f, false);
        w.describe (d);
        EXPECT_EQ (d.latencySamples, 4);
        w.setParameter (oversampling, 0.0f, false);
        w.describe (d);
        EXPECT_EQ (d.latencySamples, 0);

        // The latency it reports is the one the audio has.
        for (float setting : { 1.0f, 2.0f })
        {
            auto rig = makeRig (44100.0f, 1, { 0 });
            rig->set (oversampling, setting);
            const auto out = rig->render (impulse (4096, 100));
            int peakAt = 0;
            for (int i = 0; i < 4096; ++i)
                if (std::abs (out[0][static_cast<size_t> (i)]) > std::abs (out[0][static_cast<size_t> (peakAt)]))
                    peakAt = i;
            // One sample either way is allowed because the loudest sample is a whole index, while
            // the peak of a filtered impulse can fall between two samples.
            EXPECT_NEAR (peakAt - 100, setting == 1.0f ? 3 : 4, 1) << setting;
        }
    }

    TEST (FenWarbler, DisplayAxisAndAnalyserEntries)
    {
        auto rig = makeRig (44100.0f, 2, {});
        auto& model = *rig->model;

        struct Case
        {
            int kind;
            float in, expect;
        };

        // Entries 3 and 5 are each other's inverse and convert in place, 3 from Hz to position and
        // 5 back. The axis is logarithmic from 22 Hz at 0 to 20 kHz at 325: for 1000 Hz, 325 *
        // ln(1000 / 22) / ln(20000 / 22) is about 182, and position 182 leads back to about 998
        // Hz.
        for (const auto& c : { Case { 3, 22.0f, 0.0f }, Case { 3, 20000.0f, 325.0f }, Case { 3, 1000.0f, 182.0f },
                               Case { 5, 0.0f, 22.0f }, Case { 5, 325.0f, 19999.0f }, Case { 5, 182.0f, 998.0f } })
        {
            SCOPED_TRACE (testing::Message() << "kind " << c.kind << " of " << c.in);
            float v = c.in;
            model.getDisplayData (c.kind, &v, 1);
            EXPECT_NEAR (v, c.expect, 1.0f);
        }

        // The analyser needs audio before it has entries to show, so a second of tone is rendered
        // before the reads.
        rig->render (sine (44100, 1000.0, 44100.0, 0.5));
        std::vector<float> positions (400), levels (400);
        // Entry 0 gives positions and entry 1 the levels at the same indices, so both must return
        // the same count. 400 is the room in the arrays, not the number expected.
        const int n = model.getDisplayData (0, positions.data(), 400);
        ASSERT_GT (n, 10);
        EXPECT_EQ (model.getDisplayData (1, levels.data(), 400), n);

        // The loudest entry lies at the tone's position.
        const auto loudest = std::max_element (levels.begin(), levels.begin() + n) - levels.begin();
        // Four positions are about 9 percent in frequency, so the peak may lie between roughly 920
        // and 1090 Hz.
        EXPECT_NEAR (positions[static_cast<size_t> (loudest)], 182.0f, 4.0f);
        // An unknown entry returns the count it was given and must not write, as the null pointer
        // would crash it.
        EXPECT_EQ (model.getDisplayData (9, nullptr, 3), 3);
    }

    TEST (FenWarbler, MetersReadAndClearTheirPeaks)
    {
        auto rig = makeRig (44100.0f, 2, { 0, 8 });
        rig->render (sine (4096, 1000.0, 44100.0, 0.5));
        // Reading a meter resets it, so the order of these calls matters: the first read gives the
        // peak, about -6 dB for an amplitude of 0.5, and the second, with no audio in between, the
        // floor of -10000.
        EXPECT_NEAR (rig->model->getMeter (0), toDb (0.5), 0.2);
        EXPECT_EQ (rig->model->getMeter (0), -10000.0f);
        // The tens of the index follow the section: 81 belongs to the limiter, section 8, and 10
        // to the tape, section 1.
        EXPECT_LT (rig->model->getMeter (81), 0.0f);
        EXPECT_EQ (rig->model->getMeter (81), -10000.0f);
        EXPECT_EQ (rig->model->getMeter (10), -10000.0f); // the tape is off
        EXPECT_EQ (rig->model->getMeter (5), 0.0f);
    }

    TEST (FenWarbler, AnyRowValuesGiveFiniteOutputAtEveryRate)
    {
        // The fixed seed makes the row values the same in each run, so a failing trial can be
        // repeated.
        std::mt19937 gen (415);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (float rate : { 32000.0f, 44100.0f, 96000.0f, 192000.0f })
            for (int trial = 0; trial < 8; ++trial)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, trial " << trial);
                // A new rig per trial keeps a bad value held in some filter state from spoiling
                // the trials after it.
                Rig rig (new FenWarbler(), rate, 2);

                for (int row = 0; row < FenWarbler::numParameters; ++row)
                {
                    // One draw picks the kind of value: 5 percent NaN, 3 percent plus or minus
                    // 1e30, 2 percent a normalised NaN or 7, which lies outside 0 to 1, and the
                    // remaining 90 percent a normal value within the row's range.
                    const float pick = unit (gen);
                    if (pick < 0.05f)
                        rig.set (row, std::numeric_limits<float>::quiet_NaN());
                    else if (pick < 0.08f)
                        rig.set (row, pick < 0.065f ? 1.0e30f : -1.0e30f);
                    else if (pick < 0.1f)
                        rig.runner.setParameterNormalised (row, pick < 0.09f ? std::numeric_limits<float>::quiet_NaN() : 7.0f, false);
                    else
                        rig.runner.setParameterNormalised (row, unit (gen), false);
                }

                // Noise of amplitude 2 is about 6 dB over full scale, so the sections are
                // overdriven as well.
                const auto out = rig.render (std::vector<Signal> { noise (8192, 2.0f, trial), noise (8192, 2.0f, trial + 7) });
                EXPECT_TRUE (allFinite (out[0]));
                EXPECT_TRUE (allFinite (out[1]));
                for (int index : { 0, 10, 20, 30, 31, 32, 40, 41, 42, 50, 60, 70, 80, 81, 82 })
                    EXPECT_FALSE (std::isnan (rig.model->getMeter (index))) << index;
            }
    }

    TEST (FenWarbler, ProcessAllocatesNothingWithEverySectionOn)
    {
        for (float setting : { 0.0f, 2.0f })
        {
            // No power row is set because a new instance runs every section. Setting 0 covers the
            // path without oversampling and 2 the one with the longer latency.
            FenWarbler w;
            w.prepare (44100.0f, 2, 2);
            w.setParameter (oversampling, setting, false);
            w.setParameter (micModel, 2.0f, false);
            w.setParameter (eqModel, 3.0f, false);
            w.setParameter (spaceModel, 20.0f, false);
            w.setParameter (71, -30.0f, false);
            SampleBlock in[2], out[2];
            in[0].fill (2);
            in[1].fill (2);

            // Eight blocks run before the counter exists, so that work done once after the row
            // changes is not counted.
            for (int b = 0; b < 8; ++b)
                w.process (out, in, 0);

            rxb2test::ScopedAllocationCounter counter;
            for (int b = 0; b < 64; ++b)
            {
                // A row change in the middle of the counted run makes the equaliser take up a new
                // gain, which must not allocate either.
                if (b == 10)
                    w.setParameter (eqMidGain, 5.0f, false);
                w.process (out, in, 0);
            }
            EXPECT_EQ (counter.count(), 0) << setting;
        }
    }
}
