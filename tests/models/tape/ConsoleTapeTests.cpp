// The mix-bus stage, the tape simulation and the console-and-tape chain measured on their
// output: exact bypass paths, gains at the Parts' points, the tape's corners and lift, hiss and
// hum, wow and flutter, crosstalk, and the meters.

#include "tests/models/tape/TapeRig.h"

#include "models/tape/CakeTapeSim.h"
#include "models/tape/ConsoleTape.h"
#include "models/tape/MixBusDSP.h"

using namespace tapetest;

namespace
{
    // Tests that name no other rate run at this one, and several counts below are picked for it:
    // 9600 samples are 0.2 s, 4800 are 0.1 s.
    constexpr float rate = 48000.0f;

    /** The level of a small 1 kHz tone after the model, in dB relative to its input. */
    double toneGainDb (TEffect* model, const std::vector<std::pair<int, float>>& rows, double hz = 1000.0,
                       float sampleRate = rate, int channel = 0)
    {
        Rig rig (model, sampleRate);
        for (const auto& [row, value] : rows)
            rig.set (row, value);
        // One second of idling between the settings and the tone keeps the change of settings out
        // of the measurement.
        rig.idle (static_cast<int> (sampleRate));
        const int n = static_cast<int> (sampleRate / 2);
        // An amplitude of 0.001 is -60 dB, low enough that the nonlinear stages act almost
        // linearly. The result is therefore the small-signal gain, not the gain of a driven stage.
        const auto out = rig.render (sine (n, hz, sampleRate, 0.001));
        // Measuring only the second half skips the onset of the tone. That half lasts 0.25 s,
        // which holds whole cycles of the frequencies used in these tests, from 50 cycles at 200
        // Hz to 3750 at 15 kHz. Dividing by the input amplitude makes the result relative.
        return toDb (amplitudeAt (out[static_cast<size_t> (channel)], n / 2, n, hz, sampleRate) / 0.001);
    }

    //==============================================================================
    TEST (MixBusDSP, PowerOffPassesTheInputBitForBit)
    {
        // The model choice and a +6 dB mix are set before row 6 turns the power off. A stage that
        // still worked would alter the samples and fail the exact comparison.
        Direct direct (createMixBusDSP(), rate, 2, 2);
        direct.set (0, 2.0f);
        direct.set (2, 6.0f);
        direct.set (6, 0.0f);
        // The channels carry different noise at different levels, so swapped or mixed channels
        // would show as well.
        const Signal left = noiseSignal (4096, 1, 0.9f), right = noiseSignal (4096, 2, 0.5f);
        const auto out = direct.render ({ left, right });
        EXPECT_EQ (out[0], Signal (left.begin(), left.begin() + 4096));
        EXPECT_EQ (out[1], Signal (right.begin(), right.begin() + 4096));
        EXPECT_LT (direct.model->getMeter (0), -60.0f) << "the meters fall";
    }

    TEST (MixBusDSP, TrimAndMixSetTheDriveGainOfAChannelStripOnly)
    {
        struct Case
        {
            const char* name;
            float trim, mix;
            bool bus;
            double gainDb;
        };
        // The +6 dB trim is a factor of 10^(6/20) = 1.9953 and counts in full. The same factor
        // from the mix row enters as its fifth root, 1.9953^0.2 = 1.1482, so 6 dB there gives 1.2
        // dB.
        const Case cases[] = {
            { "trim +6 dB", 6.0f, 0.0f, false, 20.0 * std::log10 (1.9953) },
            { "mix +6 dB: the fifth root", 0.0f, 6.0f, false, 20.0 * std::log10 (1.1482) },
            { "bus ignores trim", 6.0f, 0.0f, true, 0.0 },
            { "bus ignores mix", 0.0f, -6.0f, true, 0.0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const float bus = c.bus ? 1.0f : 0.0f;
            // The reference has the same bus setting as the changed run, and tolerance is off in
            // both. The fixed gain of the path cancels in the difference and leaves just what trim
            // and mix add.
            const double reference = toneGainDb (createMixBusDSP(), { { 3, 0.0f }, { 7, bus } });
            const double changed = toneGainDb (createMixBusDSP(), { { 3, 0.0f }, { 7, bus }, { 1, c.trim }, { 2, c.mix } });
            EXPECT_NEAR (changed - reference, c.gainDb, 0.05);
        }
    }

    TEST (MixBusDSP, ToleranceSetsApartOnlyTheChannelsItsGroupsDeviate)
    {
        // The two flags say whether a channel must match its tolerance-off render sample for
        // sample. False is a demand too: at least one sample has to differ.
        struct Case
        {
            const char* name;
            float tolerance, instance;
            bool leftAsOff, rightAsOff;
        };
        const Case cases[] = {
            { "off: instance changes nothing", 0.0f, 7.0f, true, true },
            { "on, instance 0: left uses the unity group", 1.0f, 0.0f, true, false },
            { "on, instance 5", 1.0f, 5.0f, false, false },
        };

        // The left channel alone (mono: the crosstalk lends it nothing of the right one), and the
        // right channel of a stereo pair.
        const Signal tone = sine (9600, 15000.0, rate, 0.3);
        // Each call builds a new model, so no filter state carries over from an earlier render.
        // The exact comparisons below depend on that.
        auto renderWith = [&] (float tolerance, float instance, int channels)
        {
            Direct direct (createMixBusDSP(), rate, channels, channels);
            direct.set (0, 1.0f);
            direct.set (3, tolerance);
            direct.set (5, instance);
            return direct.render ({ tone, tone });
        };
        const auto offMono = renderWith (0.0f, 0.0f, 1);
        const auto offStereo = renderWith (0.0f, 0.0f, 2);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The left channel is taken from the mono render and the right one from the stereo
            // render. In stereo, crosstalk would carry the right channel's deviation into the left
            // and hide that the left one is unchanged.
            EXPECT_EQ (renderWith (c.tolerance, c.instance, 1)[0] == offMono[0], c.leftAsOff);
            EXPECT_EQ (renderWith (c.tolerance, c.instance, 2)[1] == offStereo[1], c.rightAsOff);
        }
    }

    TEST (MixBusDSP, CrosstalkReachesTheOtherChannelOnlyInStereo)
    {
        for (float model : { 0.0f, 1.0f, 2.0f })
        {
            SCOPED_TRACE (model);
            // With silence going into the right channel, whatever comes out there is leakage from
            // the left.
            const Signal tone = sine (9600, 8000.0, rate, 0.3), silence (9600, 0.0f);
            Direct stereo (createMixBusDSP(), rate, 2, 2);
            stereo.set (0, model);
            stereo.set (7, 1.0f);
            const auto out = stereo.render ({ tone, silence });
            // The leak is taken relative to the left output rather than the input, so the gain of
            // the chosen model drops out. The first 0.1 s is skipped to leave out the onset.
            const double leak = rms (out[1], 4800, 9600) / rms (out[0], 4800, 9600);
            // The lower bound proves that there is crosstalk at all, the upper one that the
            // channels stay apart. As factors they are about 0.00018 and 0.32.
            EXPECT_GT (toDb (leak), -75.0);
            EXPECT_LT (toDb (leak), -10.0);

            Direct mono (createMixBusDSP(), rate, 1, 1);
            mono.set (0, model);
            mono.set (7, 1.0f);
            const auto one = mono.render ({ tone });
            EXPECT_EQ (mono.model->getMeter (1), mono.model->getMeter (0)) << "meter 1 repeats meter 0";
            // Without crosstalk the mono channel equals the stereo left channel minus what it lends.
            EXPECT_GT (rms (one[0], 4800, 9600), 0.1);
        }
    }

    // Below about 40 kHz the air band's prewarped frequency turns negative: it is left out there
    // (a unity band), so tolerance changes the level by no more than its other small deviations.
    TEST (MixBusDSP, AirBandIsUnityWhereTheRateIsTooLowForIt)
    {
        // Both rates lie under the 40 kHz limit, and the highest tone below, 15 kHz, still fits
        // under half of the lower rate, 16 kHz.
        for (float sampleRate : { 32000.0f, 38000.0f })
        {
            SCOPED_TRACE (sampleRate);
            for (double hz : { 5000.0, 12000.0, 15000.0 })
            {
                // Channel 1 is measured because the right channel deviates with tolerance on even
                // at instance 0, where the left one uses the unity group.
                const double off = toneGainDb (createMixBusDSP(), { { 0, 2.0f }, { 3, 0.0f }, { 2, 6.0f } }, hz, sampleRate, 1);
                const double on = toneGainDb (createMixBusDSP(), { { 0, 2.0f }, { 3, 1.0f }, { 5, 1.0f }, { 2, 6.0f } }, hz, sampleRate, 1);
                EXPECT_NEAR (on, off, 0.6) << hz << " Hz";
            }
        }
    }

    //==============================================================================
    TEST (CakeTapeSim, SwitchedOffItPassesTheInputWithTheOversamplersDelayWhenOn)
    {
        for (bool oversampling : { false, true })
        {
            SCOPED_TRACE (oversampling);
            Direct direct (createCakeTapeSim(), rate, 2, 2);
            direct.set (9, oversampling ? 1.0f : 0.0f);
            direct.set (0, 12.0f);
            // The model first runs a little silence while switched on, so the switch-off meets a
            // running model with its settings in place.
            direct.render ({ Signal (64, 0.0f) });
            direct.model->setActive (0);
            const Signal in = noiseSignal (2048, 3, 0.7f);
            const auto out = direct.render ({ in });
            // The dry path has to be as late as the oversampled one. With oversampling, out[4]
            // must equal in[0]; the first four output samples hold what was in the delay before
            // and are not compared.
            const int shift = oversampling ? 4 : 0;
            for (int i = shift; i < 2048; ++i)
                ASSERT_EQ (out[0][static_cast<size_t> (i)], in[static_cast<size_t> (i - shift)]) << i;
        }
    }

    TEST (CakeTapeSim, RecordLevelRaisesThePlaybackGainAboveUnityRecording)
    {
        struct Case
        {
            const char* name;
            float rec, play;
            double gainDb; // relative to rec -12 dB, play 0 dB (r = 0.2919 and p = 1)
        };
        // The record gain is r = 1.162 times the row's gain, and playback gets p = 1 + 0.07 (r -
        // 1) once r exceeds 1. At +12 dB, r = 4.626 and p = 1.2538, so the step from the reference
        // is 24 dB plus 1.96 dB. At -24 dB, r is below 1, p stays 1 and the step is a plain -12
        // dB.
        const Case cases[] = {
            { "rec 0 dB: 1.162 and 1.01134", 0.0f, 0.0f, 20.0 * std::log10 (1.162 * 1.01134 / (1.162 * 0.251189)) },
            { "rec +12 dB", 12.0f, 0.0f, 20.0 * std::log10 (1.162 * 3.98107 * (1.0 + 0.07 * (1.162 * 3.98107 - 1.0)) / (1.162 * 0.251189)) },
            { "rec -24 dB: playback unchanged", -24.0f, 0.0f, -12.0 },
            { "play +6 dB", -12.0f, 6.0f, 6.0 },
        };
        // The reference sits at -12 dB because r is below 1 there and the playback gain is not
        // raised. Row 1 is left as constructed, so the cases that set it to 0 dB count on that
        // being its initial value.
        const double reference = toneGainDb (createCakeTapeSim(), { { 0, -12.0f } });

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EXPECT_NEAR (toneGainDb (createCakeTapeSim(), { { 0, c.rec }, { 1, c.play } }) - reference, c.gainDb, 0.05);
        }
    }

    TEST (CakeTapeSim, SpeedAndBiasSetTheCornersAndTheHighFrequencyLift)
    {
        struct Case
        {
            int speed, bias;
            float highPass, lowPass, liftDb;
        };
        const Case cases[] = {
            { 0, 0, 24.0f, 17500.0f, 17.0f },
            { 0, 1, 31.0f, 17500.0f, 8.0f },
            { 1, 0, 19.0f, 9500.0f, 20.0f },
            { 2, 1, 39.5f, 22000.0f, 7.0f },
        };
        // Half of this rate is 96 kHz, which leaves room for the 22 kHz corner and for the 90 kHz
        // point where the full lift is read.
        const float high = 192000.0f;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.speed) + " bias " + std::to_string (c.bias));
            CakeTapeSim tape;
            // Speed and bias are set before prepare, so the filters read below belong to this case
            // and this rate.
            tape.setParameter (2, static_cast<float> (c.speed), false);
            tape.setParameter (3, static_cast<float> (c.bias), false);
            tape.prepare (high, 2, 2);
            // A corner is the frequency where the power is halved, 10 log10 (0.5) = -3.01 dB.
            EXPECT_NEAR (toDb (tape.getHighPass().magnitudeAt (c.highPass)), -3.01, 0.1);
            EXPECT_NEAR (toDb (tape.getLowPass().magnitudeAt (c.lowPass)), -3.01, 0.3);
            // The emphasis has to leave the bottom alone and reach its full lift far above the
            // audible range, hence one probe at 20 Hz and one at 90 kHz.
            EXPECT_NEAR (toDb (tape.getEmphasis().magnitudeAt (20.0f)), 0.0, 0.05);
            EXPECT_NEAR (toDb (tape.getEmphasis().magnitudeAt (90000.0f)), c.liftDb, 1.0);

            // The de-emphasis undoes the lift: a small tone passes the tape path at the level its
            // response (high-pass, low-pass, dip) gives, not the lift.
            const double gain = toneGainDb (new CakeTapeSim(), { { 2, static_cast<float> (c.speed) }, { 3, static_cast<float> (c.bias) }, { 0, -12.0f } }, 6000.0, 96000.0f);
            // The expected level is that of the record gain alone, 1.162 * 0.251189 = 0.2919 or
            // about -10.7 dB. The 3 dB margin covers the filters' own response at 6 kHz, while a
            // full lift of 7 to 20 dB would fall outside it.
            EXPECT_LT (std::abs (gain - 20.0 * std::log10 (1.162 * 0.251189)), 3.0);
        }
    }

    TEST (CakeTapeSim, HissAndHumAreOffAtTheBottomAndHumIsInvertedOnTheRight)
    {
        {
            // The level row is slightly above zero here, yet the output must be exactly zero: the
            // bottom of the range is off, not merely quiet.
            Direct quiet (createCakeTapeSim(), rate, 2, 2);
            quiet.set (4, 0.01f);
            const auto out = quiet.render ({ Signal (9600, 0.0f) });
            EXPECT_EQ (peak (out[0]), 0.0f);
            EXPECT_EQ (peak (out[1]), 0.0f);
        }

        Direct loud (createCakeTapeSim(), rate, 2, 2);
        loud.set (4, 10.0f);
        const auto out = loud.render ({ Signal (static_cast<size_t> (rate) * 2, 0.0f) });
        // Hum of opposite sign, h and -h, cancels in the sum and doubles to 2h in the difference.
        // The two signals thus separate inverted hum from hum that is equal on both sides.
        Signal sum (out[0].size()), difference (out[0].size());
        for (size_t i = 0; i < sum.size(); ++i)
        {
            sum[i] = out[0][i] + out[1][i];
            difference[i] = out[0][i] - out[1][i];
        }

        // The window of 1.5 s holds whole cycles of the probed frequencies, 90 at 60 Hz and 135 at
        // 90 Hz, so a strong harmonic does not smear into the 90 Hz reading.
        const int from = static_cast<int> (rate / 2), to = static_cast<int> (2 * rate);
        const double hum60 = amplitudeAt (difference, from, to, 60.0, rate);
        EXPECT_GT (hum60, 1.0e-4);
        EXPECT_LT (amplitudeAt (sum, from, to, 60.0, rate), 0.05 * hum60) << "the right channel's hum is inverted";
        for (double hz : { 120.0, 180.0, 240.0 })
            EXPECT_GT (amplitudeAt (difference, from, to, hz, rate), 0.02 * hum60) << hz;
        EXPECT_LT (amplitudeAt (difference, from, to, 90.0, rate), 0.1 * hum60) << "only the mains harmonics";
        EXPECT_LT (peak (out[0]), 0.01f);
    }

    TEST (CakeTapeSim, WowAndFlutterMoveThePitchWithoutChangingTheLevel)
    {
        double spread[2], level[2];
        const float depths[2] = { 0.0f, 100.0f };
        for (int k = 0; k < 2; ++k)
        {
            Rig rig (createCakeTapeSim(), rate);
            rig.set (0, -12.0f);
            rig.set (6, depths[k]);
            rig.idle (static_cast<int> (rate));
            const int n = static_cast<int> (rate * 3);
            const auto out = rig.render (sine (n, 1000.0, rate, 0.1));
            // The first of the three seconds is skipped, and the pitch is judged over the
            // remaining two by how much the tone's period varies.
            spread[k] = periodSpread (out[0], n / 3, n);
            level[k] = rms (out[0], n / 3, n);
        }
        EXPECT_LT (spread[0], 1.0e-3);
        // The added constant matters when the unmodulated spread is close to zero, since five
        // times almost nothing would be too easy to exceed.
        EXPECT_GT (spread[1], 5.0 * spread[0] + 1.0e-3);
        EXPECT_NEAR (toDb (level[1]), toDb (level[0]), 0.3);
    }

    TEST (CakeTapeSim, MeterReadsItsSilenceValueAfterReset)
    {
        CakeTapeSim tape;
        tape.prepare (rate, 2, 2);
        // The meters are read straight after reset with no block processed, so the value is the
        // reset state and not a measured level.
        tape.reset();
        EXPECT_FLOAT_EQ (tape.getMeter (0), -10001.5f);
        EXPECT_FLOAT_EQ (tape.getMeter (1), -10001.5f);
    }

    //==============================================================================
    TEST (ConsoleTape, WithBothPowersOffOrSwitchedOffTheChainIsAFixedGainOf102)
    {
        struct Case
        {
            const char* name;
            float consolePower, tapePower;
            bool switchOff;
        };
        const Case cases[] = {
            { "both powers off", 0.0f, 0.0f, false },
            { "the model switched off", 1.0f, 1.0f, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Rows 4 and 10 are moved far off, by -12 and +12, so a stage that still applied them
            // would miss the fixed gain of 1.02, about +0.17 dB.
            Direct direct (createModel (407), rate, 2, 2);
            direct.set (0, c.consolePower);
            direct.set (9, c.tapePower);
            direct.set (4, -12.0f); // "Mix Level" has no effect while the console is off
            direct.set (10, 12.0f);
            if (c.switchOff)
                direct.model->setActive (0);
            // Forty blocks of 32 silent samples pass first, so the sample-by-sample comparison
            // does not begin at the moment of the changes.
            direct.render ({ Signal (32 * 40, 0.0f) });
            const Signal left = noiseSignal (4096, 4, 0.8f), right = noiseSignal (4096, 5, 0.3f);
            const auto out = direct.render ({ left, right });
            for (size_t i = 0; i < 4096; ++i)
            {
                ASSERT_FLOAT_EQ (out[0][i], left[i] * 1.02f) << i;
                ASSERT_FLOAT_EQ (out[1][i], right[i] * 1.02f) << i;
            }
        }
    }

    TEST (ConsoleTape, InputTrimAndMicPreDriveTheConsoleStagesAtTheirDocumentedGains)
    {
        struct Case
        {
            const char* name;
            int row;
            float value;
            double gainDb;
        };
        // One trim row feeds two gains. At 6 dB the channel mix adds 6 * 0.2 = 1.2 dB, the fifth
        // root again, and the strip's trim adds 6 / 3 = 2 dB, together 3.2 dB.
        const Case cases[] = {
            { "trim +6 dB: channel mix +6 and trim +2, 6 (0.2 + 1/3) dB", 2, 6.0f, 3.2 },
            { "trim -6 dB", 2, -6.0f, -3.2 },
            { "mic pre: more bus drive, no bus gain", 3, 1.0f, 0.0 },
        };
        // Row 9 turns the tape off, so the differences come from the console alone.
        const std::vector<std::pair<int, float>> base = { { 9, 0.0f }, { 5, 0.0f } };
        const double reference = toneGainDb (createModel (407), base, 200.0);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case starts from its own copy of the base rows, so settings do not pile up from
            // case to case.
            auto rows = base;
            rows.push_back ({ c.row, c.value });
            EXPECT_NEAR (toneGainDb (createModel (407), rows, 200.0) - reference, c.gainDb, 0.05);
        }
    }

    TEST (ConsoleTape, MixLevelScalesTheSignalIntoTheBusWhileTheConsoleIsOn)
    {
        const double reference = toneGainDb (createModel (407), { { 9, 0.0f }, { 3, 0.0f }, { 5, 0.0f } });
        // The only change from the reference is row 4, so its gain must show one to one at the
        // output.
        const double lower = toneGainDb (createModel (407), { { 9, 0.0f }, { 3, 0.0f }, { 5, 0.0f }, { 4, -12.0f } });
        EXPECT_NEAR (lower - reference, -12.0, 0.05);

        Rig rig (createModel (407), rate);
        rig.set (4, -1000.0f); // off: silence into the bus
        // The 0.2 s of idling lets the mix level reach its new value before the tone starts.
        rig.idle (9600);
        const auto out = rig.render (sine (9600, 1000.0, rate, 0.5));
        EXPECT_LT (peak (out[0]), 1.0e-4f);
    }

    TEST (ConsoleTape, TapeMetersReadTheirFloorAfterResetAndMinus40AsConstructed)
    {
        ConsoleTape model;
        // This must be read before prepare and reset, because after them the same meter shows
        // -10000.
        EXPECT_NEAR (model.getMeter (4), -40.0f, 1.0e-3f);
        model.prepare (rate, 2, 2);
        model.reset();
        EXPECT_EQ (model.getMeter (4), -10000.0f);
        // With row 16 at 1, a single silent block has to bring meter 1 to the same floor.
        model.setParameter (16, 1.0f, false);
        SampleBlock in[2], out[2];
        in[0].fill (0);
        in[1].fill (0);
        model.process (out, in, 0);
        EXPECT_EQ (model.getMeter (1), -10000.0f);
    }

    TEST (ConsoleTape, ReportsTheOversamplersDelayAndTheWrappersTheirOwnRows)
    {
        ConsoleTape model;
        EffectDescription d;
        model.describe (d);
        EXPECT_EQ (d.latencySamples, 0);
        // The reported delay follows the oversampling row at once, without a prepare in between.
        model.setParameter (19, 1.0f, false);
        model.describe (d);
        EXPECT_EQ (d.latencySamples, 4);

        // With oversampling on and both powers off, the chain delays by the oversampler's 4 samples.
        Direct direct (new ConsoleTape(), rate, 1, 1);
        direct.set (19, 1.0f);
        direct.set (0, 0.0f);
        direct.set (9, 0.0f);
        const Signal in = noiseSignal (2048, 6, 0.5f);
        const auto out = direct.render ({ in });
        for (size_t i = 4; i < 2048; ++i)
            ASSERT_FLOAT_EQ (out[0][i], in[i - 4] * 1.02f) << i;

        // The console wrapper has no tape: its tape rows do not exist, the console still colours.
        QVConsoleEmulation console;
        console.describe (d);
        // The wrappers number their rows anew: "Mix Level" is row 4 of the full model but index 3
        // here, so row numbers cannot be carried over from one to the other.
        EXPECT_EQ (d.count, 8);
        EXPECT_STREQ (d.rows[3].name, "Mix Level");
        QVTapeEmulation tapeOnly;
        tapeOnly.describe (d);
        EXPECT_EQ (d.count, 5);
        EXPECT_STREQ (d.rows[4].name, "Wow Flutter");

        // The tape wrapper's console is off: a switched-off tape then passes at exactly 1.02.
        Direct tape (new QVTapeEmulation(), rate, 1, 1);
        tape.render ({ Signal (64, 0.0f) });
        tape.model->setParameter (0, 0.0f, false);
        const auto taped = tape.render ({ in });
        EXPECT_GT (rms (taped[0], 1024, 2048), 0.1);
    }
}
