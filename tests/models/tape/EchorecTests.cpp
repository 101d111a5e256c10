// The drum echo measured on its output: head times from a click, the tempo-synced time, the
// bottom drum's limit, bounded regeneration, the start-up mute and the noise bed.

#include "tests/models/tape/TapeRig.h"

#include "models/tape/BinsonEchorec.h"

using namespace tapetest;

namespace
{
    /** An echo with only the echoes at the output: mix fully wet, no regeneration, one click. */
    struct EchoRig
    {
        explicit EchoRig (float rate, TEffect* model = createModel (412)) : rig (model, rate)
        {
            rig.set (1, 10.0f); // wet only
            rig.set (6, 0.0f);
            rig.set (7, 1.0f); // play the play-mask heads
            for (int i = 0; i < 4; ++i)
                rig.set (12 + i, 0.0f); // regenerate from none
            rig.set (29, 0.0f);
            rig.idle (4096); // past the start-up mute
        }

        /** Sample positions of the echoes of a click in channel ch: the peaks above a third of the
        loudest one, at least 10 ms apart. */
        std::vector<int> echoes (int ch, float seconds)
        {
            // Time changes glide (at most a block per block, then a 2 Hz smoother): let them settle.
            rig.idle (static_cast<int> (rig.sampleRate * 3.0f));

            const int n = static_cast<int> (rig.sampleRate * seconds);
            auto out = rig.render (impulse (n, 0));
            const auto& y = out[static_cast<size_t> (ch)];
            const float top = peak (y);
            std::vector<int> found;
            const int gap = static_cast<int> (rig.sampleRate * 0.01f);
            for (int i = 0; i < n; ++i)
            {
                if (std::abs (y[static_cast<size_t> (i)]) < top / 3.0f)
                    continue;
                if (! found.empty() && i - found.back() < gap)
                {
                    if (std::abs (y[static_cast<size_t> (i)]) > std::abs (y[static_cast<size_t> (found.back())]))
                        found.back() = i;
                    continue;
                }
                found.push_back (i);
            }
            return found;
        }

        Rig rig;
    };

    TEST (BinsonEchorec, EachPlayHeadEchoesAClickAtItsShareOfTheDrumTime)
    {
        struct Case
        {
            const char* name;
            float rate, time;
            int head; // 1 to 4
            float factor;
        };
        const Case cases[] = {
            { "head 1 at 44.1 kHz", 44100.0f, 0.5f, 1, 0.261f },
            { "head 2 at 44.1 kHz", 44100.0f, 0.5f, 2, 0.503f },
            { "head 3 at 48 kHz", 48000.0f, 0.8f, 3, 0.745f },
            { "head 4 at 96 kHz", 96000.0f, 0.3f, 4, 1.0f },
            { "head 4 at 192 kHz, longest time", 192000.0f, 1.3f, 4, 1.0f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EchoRig echo (c.rate);
            echo.rig.set (3, c.time);
            for (int i = 0; i < 4; ++i)
                echo.rig.set (8 + i, i + 1 == c.head ? 1.0f : 0.0f);

            const auto found = echo.echoes (0, c.time + 0.2f);
            ASSERT_EQ (found.size(), 1u) << "one repeat without regeneration";
            EXPECT_NEAR (found[0] / c.rate, c.time * c.factor, 0.0015 + 0.0015 * c.time);
        }
    }

    TEST (BinsonEchorec, SyncGivesTheDivisionsTimeAtTheTempo)
    {
        struct Case
        {
            int division;
            float tempo, seconds;
        };
        const Case cases[] = {
            { 9, 120.0f, 1.0f }, // half a whole note at 120 bpm
            { 6, 120.0f, 0.5f }, // a quarter
            { 3, 150.0f, 0.2f }, // an eighth at 150 bpm
            { 10, 60.0f, 1.3f }, // three quarters at 60 bpm: 3 s asked for, held at the drum's longest, 1.36 s
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.division);
            EchoRig echo (44100.0f);
            echo.rig.set (5, 1.0f);
            echo.rig.set (4, static_cast<float> (c.division));
            echo.rig.runner.setTempo (c.tempo);
            const float expected = std::min (BinsonEchorec::syncFractions[c.division] * 240.0f / c.tempo, 1.36f);
            const auto found = echo.echoes (0, expected + 0.2f);
            ASSERT_EQ (found.size(), 1u);
            EXPECT_NEAR (found[0] / 44100.0, expected, 0.004);
        }
    }

    TEST (BinsonEchorec, TheBottomDrumsTimeIsHeldAt135Seconds)
    {
        EchoRig echo (44100.0f);
        echo.rig.set (37, 1.0f); // the bottom drum takes the right channel
        echo.rig.set (3, 1.3f);
        echo.rig.set (16, 2.0f); // 2.6 s asked for
        echo.rig.set (18, 1.0f);
        for (int i = 0; i < 4; ++i)
            echo.rig.set (23 + i, 0.0f);
        const auto found = echo.echoes (1, 1.6f);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_NEAR (found[0] / 44100.0, 1.35, 0.004);
    }

    TEST (BinsonEchorec, RegenerationAtFullFeedbackIsHeldBoundedByTheRecordPath)
    {
        Rig rig (createModel (412), 44100.0f);
        rig.set (1, 10.0f);
        rig.set (3, 0.1f);
        rig.set (6, 10.0f); // feedback at its maximum
        rig.set (7, 1.0f);
        rig.set (29, 0.0f);
        Signal burst = sine (44100 * 8, 500.0, 44100.0, 0.9);
        for (size_t i = 4410; i < burst.size(); ++i)
            burst[i] = 0.0f;
        const auto out = rig.render (burst);
        ASSERT_TRUE (allFinite (out[0]));
        EXPECT_LT (peak (out[0]), 3.0f);
        // The loop gain exceeds 1 with one record head: the repeats do not die away.
        EXPECT_GT (rms (out[0], 44100 * 7, 44100 * 8), 0.01);
    }

    TEST (BinsonEchorec, RecordsSilenceForItsFirstFourBlocksOnly)
    {
        Rig rig (createModel (412), 44100.0f);
        rig.set (1, 10.0f);
        rig.set (3, 0.1f);
        Signal clicks (44100, 0.0f);
        clicks[60] = 1.0f;   // inside the first four blocks: not recorded
        clicks[1000] = 1.0f; // recorded
        const auto out = rig.render (clicks);
        const int at = static_cast<int> (0.1 * 44100);
        EXPECT_LT (peakIn (out[0], at - 500, at + 500), 1.0e-3f) << "the muted click";
        EXPECT_GT (peakIn (out[0], at + 940 - 100, at + 940 + 200), 0.05f);

        // reset does not restart the mute.
        rig.runner.reset();
        const auto again = rig.render (impulse (44100, 60));
        EXPECT_GT (peakIn (again[0], at, at + 200), 0.05f);
    }

    TEST (BinsonEchorec, NoiseIsSilentAtZeroAndAQuietHissJustAbove)
    {
        const float levels[] = { 0.0f, 0.1f, 10.0f };
        double measured[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            Rig rig (createModel (412), 44100.0f);
            rig.set (1, 10.0f);
            rig.set (38, levels[k]);
            const auto out = rig.render (Signal (44100, 0.0f));
            measured[k] = rms (out[0], 22050, 44100);
        }
        EXPECT_LT (measured[0], 1.0e-7);
        EXPECT_GT (measured[1], 1.0e-5);
        EXPECT_LT (toDb (measured[1]), -55.0);
        EXPECT_NEAR (toDb (measured[2]) - toDb (measured[1]), 36.0 * (1.0 - 0.01), 3.0) << "36 dB of control range";
    }

    TEST (MRQEchorec, SwitchPlaysAndRegeneratesItsHeadPattern)
    {
        struct Case
        {
            int position;
            std::vector<float> factors;
        };
        const std::vector<Case> cases = {
            { 0, { 0.261f } },
            { 3, { 1.0f } },
            { 7, { 0.261f, 0.745f } },
            { 9, { 0.261f, 0.503f, 0.745f } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.position);
            Rig rig (createMRQEchorec(), 44100.0f);
            rig.set (6, 10.0f);
            rig.set (4, 2.0f - 1.0f); // selector 1
            rig.set (0, 0.0f);        // least regeneration: the first repeats stand out
            rig.set (1, 0.6f);
            rig.set (5, static_cast<float> (c.position));
            rig.idle (4096);
            const auto out = rig.render (impulse (44100, 0));

            for (float f : c.factors)
            {
                const int at = static_cast<int> (0.6f * f * 44100.0f);
                EXPECT_GT (peakIn (out[0], at - 100, at + 100), 0.1f) << f;
            }
        }
    }
}

namespace
{
    TEST (BinsonEchorec, TimeChangesGlideAtMostABlockUpAndThreeDown)
    {
        Rig rig (createModel (412), 44100.0f);
        rig.set (3, 0.1f);
        rig.idle (44100 * 2);
        auto* echo = static_cast<BinsonEchorec*> (rig.model);
        const auto& drum = echo->getDrum (0);

        for (float time : { 1.0f, 0.1f })
        {
            SCOPED_TRACE (time);
            rig.set (3, time);
            float previous = drum.getHeadDelaySamples (3);
            float largestStep = 0.0f;
            for (int b = 0; b < 44100 * 3 / 32; ++b)
            {
                rig.idle (32);
                const float now = drum.getHeadDelaySamples (3);
                largestStep = std::max (largestStep, std::abs (now - previous));
                previous = now;
            }
            EXPECT_NEAR (previous, time * 44100.0f, 0.005f * time * 44100.0f) << "settled on the new time";
            // The smoothed time moves slower than the glide's limit (32 samples up, 96 down per
            // block, plus the wow), never jumps.
            EXPECT_LE (largestStep, time > 0.5f ? 33.0f : 97.0f);
            EXPECT_GT (largestStep, 1.0f);
        }
    }
}
