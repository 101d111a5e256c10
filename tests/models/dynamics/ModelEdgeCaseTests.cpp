// Each model's own edge cases, measured on its output (or, where a Part names an internal value,
// on the unit that holds it).

#include "tests/models/dynamics/DynamicsRig.h"

#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/dynamics/FenMarlin.h"
#include "models/dynamics/QVCultureVulture.h"
#include "models/dynamics/Urei1176.h"

using namespace dyntest;

namespace
{
    // Pins down the behaviour peculiar to single models: rows without effect, modes that prepare
    // again, solo switches, fades, slewing and meters that hold. Most tests render a tone through
    // one or two fresh instances and compare levels, harmonics or whole outputs. Where the output
    // cannot show the point, the test reaches the concrete class or its unit for a count, a charge
    // or a resistance. Setters only take effect once a block is processed, so many tests idle or
    // render between setting a row and measuring.
    struct Setting
    {
        int row;
        float value;
    };

    // Renders through a new model each time, so two calls differ only in their arguments. Rows are
    // set in the order given, and a later entry for the same row wins. With settle at 0 the signal
    // meets the model straight after the setters, so start-up changes are part of the output;
    // callers then measure late in the signal or compare two runs that start alike.
    std::vector<Signal> renderWith (int type, const std::vector<Setting>& rows, const std::vector<Signal>& in,
                                    float rate = 44100.0f, int channels = 2, int settle = 0)
    {
        Rig rig (createModel (type), rate, channels);
        for (const auto& s : rows)
            rig.set (s.row, s.value);
        if (settle > 0)
            rig.idle (settle);
        return rig.render (in);
    }

    // Goes by the length of the first signal, so the second must be at least as long. Both must be
    // finite, since std::max drops a NaN difference. A result of exactly 0 means the signals are
    // equal sample for sample.
    double maxDifference (const Signal& a, const Signal& b)
    {
        double d = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            d = std::max (d, static_cast<double> (std::abs (a[i] - b[i])));
        return d;
    }

    //==============================================================================
    TEST (Fairchild670, LeftDcThresholdRowChangesNothingWhileTheRightOneSetsBoth)
    {
        // Kept as the model stands: row 6 is stored by the host but has no effect.
        const auto tone = sine (44100, 200.0, 44100.0, 0.4);
        const std::vector<Setting> base = { { 5, 8.0f }, { 1, 8.0f } };
        // Adds the extra rows after the base, so they are applied last.
        auto with = [&] (std::vector<Setting> extra)
        {
            auto rows = base;
            rows.insert (rows.end(), extra.begin(), extra.end());
            return renderWith (404, rows, { tone })[0];
        };

        // The two ends of row 6 must give identical output. The same sweep on row 2 has to be
        // audible, which shows that this setup does react to a threshold and that the first result
        // is not empty.
        EXPECT_EQ (maxDifference (with ({ { 6, 0.0f } }), with ({ { 6, 10.0f } })), 0.0);
        EXPECT_GT (maxDifference (with ({ { 2, 0.0f } }), with ({ { 2, 10.0f } })), 1.0e-3);
    }

    // Feeds only silence, so any reduction on the meter comes from the threshold setting and not
    // from a signal. At 0 the unit has to rest more than 0.1 dB down, at 10 at exactly 0.
    TEST (Fairchild670, IdleGainReductionAtALowDcThresholdIsKept)
    {
        struct Case
        {
            float dcThreshold;
            bool reduces;
        };
        for (const Case c : { Case { 0.0f, true }, Case { 10.0f, false } })
        {
            SCOPED_TRACE (c.dcThreshold);
            Rig rig (createModel (404), 44100.0f);
            rig.set (2, c.dcThreshold);
            // Three seconds let the resting reduction build up before the meter is read.
            rig.idle (3 * 44100);
            const float meter = rig.runner.getMeter (1);
            if (c.reduces)
                EXPECT_LT (meter, -0.1f);
            else
                EXPECT_EQ (meter, 0.0f);
        }
    }

    // Divides the second harmonic at 1000 Hz by the 500 Hz fundamental, so a change in overall
    // level cancels out. The measured half second holds whole cycles of both, which keeps the
    // fundamental from leaking into the harmonic's reading.
    TEST (Fairchild670, HarmonicsRowRaisesTheEvenHarmonics)
    {
        const float rate = 48000.0f;
        const auto tone = sine (48000, 500.0, rate, 0.5);
        auto secondHarmonic = [&] (float harmonics)
        {
            const auto out = renderWith (404, { { 20, harmonics }, { 10, 0.0f } }, { tone }, rate)[0];
            return amplitudeAt (out, 24000, 48000, 1000.0, rate) / amplitudeAt (out, 24000, 48000, 500.0, rate);
        };

        EXPECT_GT (secondHarmonic (15.0f), 4.0 * secondHarmonic (-23.0f));
    }

    TEST (Fairchild670, MonoInputFeedsBothOutputs)
    {
        // One input channel, no side chain and two outputs.
        Rig rig (createModel (404), 44100.0f, 1, 0, 2);
        const auto out = rig.render (sine (4096, 440.0, 44100.0, 0.3));
        // Two silent outputs would also be equal, so the level is checked first.
        EXPECT_GT (rms (out[0], 2048, 4096), 0.05);
        EXPECT_EQ (maxDifference (out[0], out[1]), 0.0);
    }

    //==============================================================================
    TEST (Urei1176, InputOffBehavesAsMinus100Db)
    {
        // Both runs are fully wet, because the dry path does not pass through the input row and
        // would hide the comparison.
        const auto tone = sine (8192, 1000.0, 44100.0, 0.5);
        const auto off = renderWith (406, { { 0, -1000.0f }, { 11, 100.0f } }, { tone })[0];
        const auto low = renderWith (406, { { 0, -100.0f }, { 11, 100.0f } }, { tone })[0];
        EXPECT_EQ (maxDifference (off, low), 0.0);
    }

    // Counts preparations across four steps on one instance. Mode 0 is where the model starts, so
    // it costs none; the move to 1 costs one, repeating 1 adds none and going back to 0 makes two.
    TEST (Urei1176, ModeReprepresOnlyWhenItChanges)
    {
        Rig rig (createModel (406), 44100.0f);
        auto* model = dynamic_cast<Urei1176*> (rig.model);
        // Stops the test here if the factory returned another class, since the loop reads the
        // count through this pointer.
        ASSERT_NE (model, nullptr);

        struct Step
        {
            float mode;
            int prepares;
        };
        for (const Step s : { Step { 0.0f, 0 }, Step { 1.0f, 1 }, Step { 1.0f, 1 }, Step { 0.0f, 2 } })
        {
            rig.set (10, s.mode);
            // One block is enough for a posted mode to be picked up, and the count would not move
            // without it.
            rig.idle (32);
            EXPECT_EQ (model->getModePrepareCount(), s.prepares) << s.mode;
        }
    }

    // With the mix at 0 only the dry path is heard. Master output adds 6 dB and the output level
    // takes off 12, which leaves -6 dB: an input of 0.1 comes out near 0.05. With the
    // post-parallel row at 1 the output level no longer reaches the dry path and 6 dB remain.
    TEST (Urei1176, DryParallelIsTheInputTimesMasterOutputAndTheOutputLevelUnlessPostParallel)
    {
        struct Case
        {
            const char* name;
            float postParallel;
            double expectedDb;
        };
        const Case cases[] = { { "pre", 0.0f, 6.0 - 12.0 }, { "post-parallel", 1.0f, 6.0 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto tone = sine (44100, 1000.0, 44100.0, 0.1);
            const auto out = renderWith (406, { { 11, 0.0f }, { 18, 6.0f }, { 1, -12.0f }, { 22, c.postParallel } }, { tone })[0];
            EXPECT_NEAR (toDb (amplitudeAt (out, 22050, 44100, 1000.0, 44100.0) / 0.1), c.expectedDb, 0.05);
        }
    }

    // Adds the second and third harmonics and divides by the fundamental, so that a louder output
    // alone does not count as more distortion.
    TEST (Urei1176, HarmonicsRowAddsHarmonics)
    {
        const float rate = 48000.0f;
        const auto tone = sine (48000, 500.0, rate, 0.05);
        auto distortion = [&] (float harmonics)
        {
            const auto out = renderWith (406, { { 11, 100.0f }, { 19, harmonics }, { 0, -24.0f } }, { tone }, rate)[0];
            return (amplitudeAt (out, 24000, 48000, 1000.0, rate) + amplitudeAt (out, 24000, 48000, 1500.0, rate))
                   / amplitudeAt (out, 24000, 48000, 500.0, rate);
        };

        EXPECT_GT (distortion (15.0f), 3.0 * distortion (-15.0f));
    }

    //==============================================================================
    TEST (DynamicsLA2A, GainLawAtItsKneeAndTop)
    {
        // Two points on the gain curve. Gain 10 is a factor of 0.707, about -3 dB; gain 100 is
        // 22.2 dB, a factor of roughly 12.9. The output is divided by the input amplitude, so the
        // expected figures are pure gain.
        struct Case
        {
            float gain;
            double expectedDb;
        };
        const Case cases[] = { { 10.0f, 20.0 * std::log10 (0.707) }, { 100.0f, 22.2 } };
        const float rate = 48000.0f;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.gain);
            // A quiet tone, no peak reduction, a dark cell (gain 1.0), harmonics off, voicing 1.
            const auto tone = sine (48000, 1000.0, rate, 0.001);
            const auto out = renderWith (413, { { 0, c.gain }, { 1, 0.0f }, { 6, 1.0f }, { 10, 100.0f }, { 11, 0.0f }, { 14, -15.0f } },
                                         { tone }, rate)[0];
            EXPECT_NEAR (toDb (amplitudeAt (out, 24000, 48000, 1000.0, rate) / 0.001), c.expectedDb, 0.3);
        }
    }

    // The input has opposite signs left and right, so its sum, the mid, is zero and all of it lies
    // in the side. Soloing the mid must therefore leave nothing. With neither solo, or with both,
    // the side has to be heard.
    TEST (DynamicsLA2A, MidSoloSilencesTheSideUnit)
    {
        struct Case
        {
            float midSolo, sideSolo;
            bool silent;
        };
        const float rate = 48000.0f;
        const auto left = sine (48000, 1000.0, rate, 0.01);
        Signal right (left);
        for (auto& x : right)
            x = -x; // a pure side signal

        for (const Case c : { Case { 1.0f, 0.0f, true }, Case { 0.0f, 0.0f, false }, Case { 1.0f, 1.0f, false } })
        {
            SCOPED_TRACE (std::to_string (c.midSolo) + " " + std::to_string (c.sideSolo));
            const auto out = renderWith (413, { { 3, 50.0f }, { 8, 1.0f }, { 15, c.midSolo }, { 16, c.sideSolo }, { 10, 100.0f }, { 11, 0.0f } },
                                         { left, right }, rate);
            const double level = rms (out[0], 24000, 48000);
            // The limits are a factor of 1000 apart, so silence and signal cannot be mistaken for
            // each other.
            if (c.silent)
                EXPECT_LT (level, 1.0e-6);
            else
                EXPECT_GT (level, 1.0e-3);
        }
    }

    // The attack time depends on the voicing: a model voiced before or after its rate is set
    // sounds the same.
    TEST (DynamicsLA2A, VoicingSetBeforeOrAfterTheRateSoundsTheSame)
    {
        const float rate = 48000.0f;
        const auto tone = sine (48000, 1000.0, rate, 0.3);
        // Sets row 6 before or after a prepare at the same rate, then finishes both models the
        // same way. An attack time worked out in only one of the two places would make the outputs
        // differ.
        auto render = [&] (bool voiceFirst)
        {
            std::unique_ptr<TEffect> model (createModel (413));
            if (voiceFirst)
                model->setParameter (6, 1.0f, false);
            model->prepare (rate, 2, 2);
            if (! voiceFirst)
                model->setParameter (6, 1.0f, false);

            // Hands the model over to the rig, so the unique_ptr must not delete it.
            Rig rig (model.release(), rate);
            for (const Setting s : { Setting { 0, 50.0f }, Setting { 1, 90.0f }, Setting { 10, 100.0f }, Setting { 11, 0.0f } })
                rig.set (s.row, s.value);
            return rig.render (tone)[0];
        };

        EXPECT_LT (maxDifference (render (true), render (false)), 1.0e-6);
    }

    // Row 17 at 2 is the 4x setting, and rows 10 and 11 at 0 leave the dry path alone, so the
    // impulse sent at sample 10 has to peak at 14.
    TEST (QVDynamicsLA3A, ReportsTheLatencyOfItsOversampling)
    {
        Rig rig (new QVDynamicsLA3A(), 44100.0f);
        rig.set (17, 2.0f);
        rig.set (10, 0.0f);
        rig.set (11, 0.0f);
        rig.idle (4096);
        EXPECT_EQ (rig.latency(), 4);

        const auto out = rig.render (impulse (256, 10))[0];
        int at = 0;
        for (int i = 0; i < 256; ++i)
            if (std::abs (out[static_cast<size_t> (i)]) > std::abs (out[static_cast<size_t> (at)]))
                at = i;
        EXPECT_EQ (at - 10, 4);
    }

    //==============================================================================
    TEST (DynamicsSSL4000, AutomaticReleaseSplitsAndMergesTheChargeAtTheNextBlock)
    {
        Rig rig (createModel (411), 44100.0f);
        auto* model = dynamic_cast<DynamicsSSL4000*> (rig.model);
        ASSERT_NE (model, nullptr);
        rig.set (0, -15.0f);
        rig.set (2, 1.0f);
        // 44096 samples are exactly 1378 blocks of 32, so the run ends on a block boundary with
        // the unit charged by a loud tone.
        rig.render (sine (44096, 1000.0, 44100.0, 0.8));

        const double charge = model->getStereoUnit().getCharge();
        // With almost no charge the comparisons below would hold whatever the model did.
        ASSERT_GT (charge, 0.01);

        // The setter only posts: the capacitors are left alone until the next block starts.
        rig.set (3, 0.866f);
        EXPECT_FALSE (model->getStereoUnit().isAutoRelease());
        EXPECT_EQ (model->getStereoUnit().getCharge(), charge);

        // One block of silence lets the posted change through, and is too short for the charge to
        // decay much.
        rig.render (Signal (32, 0.0f));
        EXPECT_TRUE (model->getStereoUnit().isAutoRelease());

        const double before = model->getStereoUnit().getCharge();
        // Row 3 at 0.5 leaves automatic release, and again the unit must not change until a block
        // has run.
        rig.set (3, 0.5f);
        EXPECT_TRUE (model->getStereoUnit().isAutoRelease());
        rig.render (Signal (32, 0.0f));
        EXPECT_FALSE (model->getStereoUnit().isAutoRelease());
        // The 5 % leaves room for the decay during that one block.
        EXPECT_NEAR (model->getStereoUnit().getCharge(), before, 0.05 * before) << "the merged charge is kept";
    }

    // The wrapper's milliseconds, seconds and ratios land on the same knob positions.
    TEST (QVDynamicsSSL4000, ExponentialRowsMapOntoTheSameKnobPositions)
    {
        const auto tone = sine (44096, 1000.0, 44100.0, 0.7);
        // Takes a raw pointer, so the same steps serve a factory model and a wrapper built with
        // new.
        auto render = [&] (TEffect* model, std::vector<Setting> rows)
        {
            Rig rig (model, 44100.0f);
            for (const auto& r : rows)
                rig.set (r.row, r.value);
            return rig.render (tone)[0];
        };
        const std::vector<Setting> common = { { 0, -15.0f }, { 13, 100.0f }, { 14, 0.0f } };
        auto with = [&] (std::vector<Setting> rows)
        {
            rows.insert (rows.begin(), common.begin(), common.end());
            return rows;
        };

        const auto inner = render (createModel (411), with ({ { 1, 1.0f }, { 2, 1.0f }, { 3, 0.0f } }));
        // The wrapper's 30, 10 and 0.1 stand for the inner model's positions 1, 1 and 0.
        const auto wrapped = render (new QVDynamicsSSL4000(), with ({ { 1, 30.0f }, { 2, 10.0f }, { 3, 0.1f } }));
        // Exactly 0, so the wrapper has to reach the very same positions, not ones close by.
        EXPECT_EQ (maxDifference (inner, wrapped), 0.0);

        // Other values on the same three rows must change the sound; otherwise the match above
        // could come from rows that do nothing.
        const auto other = render (new QVDynamicsSSL4000(), with ({ { 1, 0.1f }, { 2, 2.0f }, { 3, 1.3f } }));
        EXPECT_GT (maxDifference (inner, other), 1.0e-3);
    }

    // Uses the unit alone, without a model or a sample rate. At 0 only 820 remains; at 1 the sum
    // is 82000 + 187060 = 269060.
    TEST (DynamicsSSL4000, AttackResistorsAtTheEndsOfTheKnob)
    {
        BusCompressorUnit unit;
        unit.setAttack (0.0f);
        EXPECT_FLOAT_EQ (unit.getAttackResistance(), 820.0f);
        unit.setAttack (1.0f);
        EXPECT_NEAR (unit.getAttackResistance(), 82000.0f + 188000.0f * 0.995f, 1.0f);
    }

    TEST (DynamicsSSL4000, SidechainAt20HzOrBelowLeavesTheDetectorUnfiltered)
    {
        const float rate = 44100.0f;
        const auto bass = sine (88200, 40.0, rate, 0.5);
        // Returns the meter after two seconds of a 40 Hz tone. It reads reduction as a negative
        // number, so a higher value means less of it.
        auto reduction = [&] (float sidechainHz)
        {
            Rig rig (createModel (411), rate);
            for (const Setting s : { Setting { 0, -15.0f }, Setting { 2, 1.0f }, Setting { 13, 100.0f }, Setting { 12, sidechainHz } })
                rig.set (s.row, s.value);
            rig.render (bass);
            return rig.runner.getMeter (0);
        };

        // 20 Hz and 0 must read the same. At 400 Hz the 40 Hz tone lies a decade below the corner
        // and hardly reaches the detector, so the meter has to rise by more than 1 dB.
        EXPECT_FLOAT_EQ (reduction (20.0f), reduction (0.0f));
        EXPECT_GT (reduction (400.0f), reduction (0.0f) + 1.0f) << "a high-passed key reduces less";
    }

    // Input and ratio rows are set to compress hard, so any reduction that reached the dry path
    // would show. A gain of 6 dB is a factor of about 1.995, which takes the 0.5 peak to about
    // 0.998.
    TEST (DynamicsSSL4000, DryParallelIsTheInputTimesTheOutputGain)
    {
        const auto tone = sine (8192, 1000.0, 44100.0, 0.5);
        // The second of idling lets the gain arrive first, since the comparison below starts at
        // the very first sample.
        const auto out = renderWith (411, { { 13, 0.0f }, { 14, 6.0f }, { 0, -15.0f }, { 2, 1.0f } }, { tone }, 44100.0f, 2, 44100)[0];

        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (out[static_cast<size_t> (i)], tone[static_cast<size_t> (i)] * std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f) << i;
    }

    //==============================================================================
    TEST (QVCultureVulture, SilentAsConstructedWithTheMeterAtItsFloor)
    {
        Rig rig (createModel (329), 44100.0f);
        // Read before any audio has been processed, so this is the value the meter starts from.
        EXPECT_EQ (rig.runner.getMeter (0), -10000.0f);
        const auto out = rig.render (sine (8192, 440.0, 44100.0, 0.5));
        EXPECT_EQ (peak (out[0]), 0.0f);
        EXPECT_EQ (peak (out[1]), 0.0f);
    }

    // At 48 kHz the fade-out takes 960 samples and the fade-in 14400, so the sound is back in full
    // at sample 15360. The windows lie at 22 to 32 ms, 150 to 180 ms and 400 to 500 ms to catch
    // the silence, the rise and the return.
    TEST (QVCultureVulture, TypeChangeFadesOutIn20MsAndBackIn300Ms)
    {
        const float rate = 48000.0f;
        Rig rig (createModel (329), rate);
        rig.set (0, 6.0f);
        rig.set (5, 0.0f);
        // Lets the old type settle first. The tone ends on a whole cycle, so the next render
        // carries on without a jump that could disturb the measurement.
        rig.render (sine (48000, 300.0, rate, 0.3));

        rig.set (2, 3.0f);
        const auto out = rig.render (sine (48000, 300.0, rate, 0.3))[0];
        // The first 10 ms after the change, already inside the fade-out, hence the loose factor in
        // the last check.
        const double before = rms (out, 0, 480);
        EXPECT_LT (rms (out, 1056, 1536), 0.05 * before) << "silent just after 20 ms";
        EXPECT_LT (rms (out, 7200, 8640), rms (out, 19200, 24000)) << "still fading in at 150 ms";
        EXPECT_GT (rms (out, 19200, 24000), 0.3 * before) << "back after 400 ms";
    }

    // The ratio to the fundamental removes the level that drive adds, so only a change of shape
    // counts.
    TEST (QVCultureVulture, DriveRaisesTheSecondHarmonic)
    {
        const float rate = 48000.0f;
        const auto tone = sine (48000, 500.0, rate, 0.3);
        auto second = [&] (float drive)
        {
            const auto out = renderWith (329, { { 0, drive }, { 5, 0.0f } }, { tone }, rate)[0];
            return amplitudeAt (out, 24000, 48000, 1000.0, rate) / amplitudeAt (out, 24000, 48000, 500.0, rate);
        };

        EXPECT_GT (second (18.0f), 2.0 * second (-12.0f));
    }

    // The clipper follows the bias follower while it slews (at most 0.0002 per block) towards the
    // new bias: the sound goes on changing for about two seconds, then stays.
    TEST (QVCultureVulture, ClipperFollowsTheBiasAsItSlews)
    {
        const float rate = 44100.0f;
        const auto tone = sine (8192, 500.0, rate, 0.3);
        Rig rig (createModel (329), rate);
        rig.set (0, 12.0f);
        rig.set (5, 0.0f);
        rig.set (3, 1.0f);
        // Lets the follower come to rest at the lowest bias before the step to the highest.
        rig.idle (2 * 44100);
        rig.set (3, 11.0f);
        // 256 blocks move the follower by at most 256 * 0.0002 = 0.051, so the early reading falls
        // well before it arrives.
        rig.idle (8192);

        // Each measurement also runs the model for 8192 samples, so the follower keeps moving
        // while it is taken. The input never changes, so the plain amplitude of the harmonic can
        // be compared between calls.
        auto second = [&]
        {
            const auto out = rig.render (tone)[0];
            return amplitudeAt (out, 0, 8192, 1000.0, rate);
        };

        const double early = second();
        // About 4135 blocks, enough for a travel of 0.83, more than the two seconds the slew
        // needs.
        rig.idle (3 * 44100);
        const double settled = second();
        rig.idle (44100);
        const double later = second();

        // The first check shows that the harmonic moved by more than 5 %, the second that a
        // further second changes it by less than 0.5 %.
        EXPECT_GT (std::abs (settled - early), 0.05 * settled) << "the shape moved with the follower";
        EXPECT_NEAR (later, settled, 0.005 * settled) << "and stays once it has arrived";
    }

    TEST (QVCultureVulture, OneInputFeedsBothOutputs)
    {
        Rig rig (createModel (329), 44100.0f, 1, 0, 2);
        rig.set (5, 0.0f);
        // The level row has to be set, because the model is silent as constructed.
        rig.set (0, 0.0f);
        const auto out = rig.render (sine (8192, 440.0, 44100.0, 0.3));
        EXPECT_GT (rms (out[0], 4096, 8192), 0.01);
        EXPECT_EQ (maxDifference (out[0], out[1]), 0.0);
    }

    //==============================================================================
    TEST (FenMarlin, DbxAtHalfCompressionHalvesLevelChangesInDecibels)
    {
        const float rate = 48000.0f;
        // Measures the second of the two seconds, once the detector has settled. The amplitudes
        // used below, 0.5 and 0.05, are 20 dB apart, so at 2:1 the outputs have to be 10 dB apart.
        auto level = [&] (double amplitude)
        {
            const auto out = renderWith (409, { { 0, 1.0f }, { 1, 0.0f }, { 2, 100.0f } }, { sine (96000, 1000.0, rate, amplitude) }, rate)[0];
            return toDb (amplitudeAt (out, 48000, 96000, 1000.0, rate));
        };

        // Above the detector's floor (ln r^2 >= -5) the compander is 2:1.
        EXPECT_NEAR (level (0.5) - level (0.05), 10.0, 1.0);
    }

    TEST (FenMarlin, VocalModLeavesLowFrequenciesUnprocessed)
    {
        const float rate = 48000.0f;
        const auto bass = sine (48000, 100.0, rate, 0.3);
        // Dry 0, Wet 100, Compression 100: wet gain 0.9, make-up -2 dB; the unprocessed input
        // is still added before the wet gain.
        const auto out = renderWith (409, { { 1, 0.0f }, { 2, 100.0f }, { 4, 100.0f }, { 3, 1.0f } }, { bass }, rate, 2, 48000)[0];
        // Comes to about 0.357, and the 3 % tolerance accepts 0.347 to 0.368.
        const double expected = 0.9 * 0.5 * std::pow (10.0, -2.0 / 20.0);
        EXPECT_NEAR (amplitudeAt (out, 24000, 48000, 100.0, rate) / 0.3, expected, 0.03 * expected);
    }

    // With one input and two outputs, both members feed the second output from the one input (there
    // is no second input block to read).
    TEST (FenMarlin, OneInputFeedsBothOutputsInEitherModel)
    {
        for (float model : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (model);
            Rig rig (createModel (409), 44100.0f, 1, 0, 2);
            rig.set (0, model);
            const auto out = rig.render (sine (8192, 440.0, 44100.0, 0.3));
            // Rules out two silent channels, which would pass the equality below.
            EXPECT_GT (rms (out[0], 4096, 8192), 0.01);
            EXPECT_EQ (maxDifference (out[0], out[1]), 0.0);
        }
    }

    TEST (FenMarlin, MeterReadsTheDbxMeterWhicheverModelRuns)
    {
        Rig rig (createModel (409), 48000.0f);
        rig.set (0, 1.0f);
        rig.render (sine (48000, 1000.0, 48000.0, 0.3));
        const float dbxLevel = rig.runner.getMeter (0);
        // Shows that the tone registered, so the later comparison is not between two resting
        // values.
        EXPECT_GT (dbxLevel, -60.0f);

        rig.set (0, 0.0f);
        // This tone is about 30 dB quieter, so a meter that followed the running model would not
        // be expected to stay put.
        rig.render (sine (48000, 1000.0, 48000.0, 0.01));
        // Reads index 3 where the first reading used 0, and expects the same stored level from
        // both.
        EXPECT_EQ (rig.runner.getMeter (3), dbxLevel) << "held while the Dolby model runs";
    }
}
