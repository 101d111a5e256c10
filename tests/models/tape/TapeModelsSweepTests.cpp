// Checks every tape, console, echo and chorus model passes: finite, bounded output for any row
// values (and values a host should never send) at every rate, no allocation while processing,
// the factory's answers, and the echo's noise loop as its generator makes it.

#include "tests/models/tape/TapeRig.h"

#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"
#include "models/tape/ConsoleTape.h"
#include "models/tape/EchoNoiseLoop.h"
#include "models/tape/FenTesselDSP.h"
#include "models/tape/MixBusDSP.h"
#include "tools/echonoise/EchoNoiseSynth.h"

#include "tests/common/TestSupport.h"

#include <random>

using namespace tapetest;

namespace
{
    struct Maker
    {
        const char* name;
        std::function<TEffect*()> make;
        int rows;
    };

    const std::vector<Maker>& tapeModels()
    {
        static const std::vector<Maker> makers = {
            { "ConsoleTape", []
              { return createModel (407); },
              20 },
            { "BinsonEchorec", []
              { return createModel (412); },
              39 },
            { "FenTesselDSP", []
              { return createModel (418); },
              78 },
            { "CakeTapeSim", []
              { return createCakeTapeSim(); },
              11 },
            { "MixBusDSP", []
              { return createMixBusDSP(); },
              10 },
            { "QVConsoleEmulation", []
              { return createQVConsoleEmulation(); },
              8 },
            { "QVTapeEmulation", []
              { return createQVTapeEmulation(); },
              5 },
            { "MRQEchorec", []
              { return createMRQEchorec(); },
              8 },
        };
        return makers;
    }

    TEST (TapeModels, DescribeGivesEachModelsRowsAndTheFactoryUsesThem)
    {
        for (const auto& m : tapeModels())
        {
            SCOPED_TRACE (m.name);
            std::unique_ptr<TEffect> model (m.make());
            ASSERT_NE (model, nullptr);
            EffectDescription d;
            const auto* rows = model->describe (d);
            EXPECT_EQ (d.count, m.rows);
            EXPECT_EQ (rows, d.rows);
        }

        for (int type : { 407, 412, 418 })
        {
            int count = 0;
            const auto* table = getModelParameterTable (type, count);
            std::unique_ptr<TEffect> model (createModel (type));
            ASSERT_NE (model, nullptr) << type;
            EffectDescription d;
            EXPECT_EQ (model->describe (d), table) << "the factory answers with the model's own table";
        }
    }

    TEST (TapeModels, OutputStaysFiniteForRandomRowValuesAtEveryRate)
    {
        std::mt19937 random (26);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const float odd[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1.0e30f, -1.0e30f };

        for (const auto& maker : tapeModels())
        {
            for (float rate : { 32000.0f, 44100.0f, 96000.0f, 192000.0f })
            {
                for (int trial = 0; trial < 3; ++trial)
                {
                    SCOPED_TRACE (std::string (maker.name) + " at " + std::to_string (rate) + " trial " + std::to_string (trial));
                    Rig rig (maker.make(), rate, trial == 1 ? 1 : 2, 0, 2);
                    EffectDescription d;
                    rig.model->describe (d);

                    for (int r = 0; r < d.count; ++r)
                    {
                        const float span = d.rows[r].max - d.rows[r].min;
                        float v = d.rows[r].min + (unit (random) * 1.4f - 0.2f) * span;
                        if (unit (random) < 0.1f)
                            v = odd[random() % 5];
                        rig.set (r, v);
                    }
                    rig.runner.setTempo (trial == 2 ? std::nanf ("") : 20.0f + 200.0f * unit (random));

                    const int n = static_cast<int> (rate * 0.3f);
                    Signal loud = sine (n, 997.0, rate, 4.0);
                    Signal noise (static_cast<size_t> (n));
                    for (auto& x : noise)
                        x = unit (random) * 2.0f - 1.0f;

                    const auto out = rig.render ({ loud, noise });
                    for (const auto& ch : out)
                    {
                        ASSERT_TRUE (allFinite (ch));
                        EXPECT_LT (peak (ch), 1.0e4f);
                    }

                    for (int m = 0; m < 8; ++m)
                        EXPECT_TRUE (std::isfinite (rig.runner.getMeter (m))) << "meter " << m;
                }
            }
        }
    }

    // The longest drum time with full wow at 192 kHz, and the mix bus at 32 kHz where its air band
    // cannot be designed as written: finite and bounded over a long run (also run under the
    // address sanitizer).
    TEST (TapeModels, EchoAtItsLongestTimeAt192kAndMixBusAt32kStayFinite)
    {
        {
            Rig rig (createModel (412), 192000.0f);
            rig.set (5, 1.0f);           // sync on
            rig.set (4, 10.0f);          // 0.75 whole notes
            rig.runner.setTempo (20.0f); // 9 s asked for, held at the longest drum time
            rig.set (16, 2.0f);
            rig.set (37, 0.0f);
            rig.set (29, 10.0f); // full wow
            rig.set (6, 10.0f);  // full feedback
            rig.set (7, 2.0f);
            rig.set (15, 1.0f);
            rig.set (1, 10.0f);
            const auto out = rig.render (sine (192000 * 4, 220.0, 192000.0, 0.8));
            for (const auto& ch : out)
            {
                ASSERT_TRUE (allFinite (ch));
                EXPECT_LT (peak (ch), 20.0f);
            }
            const auto& model = *static_cast<BinsonEchorec*> (rig.model);
            EXPECT_NEAR (model.getDrum (0).getHeadDelaySamples (3), 1.36f * 192000.0f, 0.02f * 192000.0f);
        }
        {
            Rig rig (createMixBusDSP(), 32000.0f);
            rig.set (5, 1.0f); // instance 1: both channels' air bands deviate
            rig.set (2, 6.0f);
            const auto out = rig.render (sine (32000, 1000.0, 32000.0, 0.5));
            for (const auto& ch : out)
            {
                ASSERT_TRUE (allFinite (ch));
                EXPECT_LT (peak (ch), 4.0f);
            }
        }
    }

    TEST (TapeModels, ProcessAllocatesNothing)
    {
        for (const auto& maker : tapeModels())
        {
            SCOPED_TRACE (maker.name);
            Rig rig (maker.make(), 48000.0f, 2);
            expectRowChangesAllocateNothing (rig, { 1.0f, 0.5f, 0.0f });
        }
    }

    TEST (EchoNoiseLoop, IsTheGeneratorsOutputAndAHissBedOfAbout10000Rms)
    {
        const auto generated = echonoise::synthesise();
        ASSERT_EQ (static_cast<int> (generated.size()), echoNoiseLoopLength);

        int differing = 0;
        double energy = 0.0;
        for (int i = 0; i < echoNoiseLoopLength; ++i)
        {
            differing += generated[static_cast<size_t> (i)] != echoNoiseLoop[i] ? 1 : 0;
            energy += static_cast<double> (echoNoiseLoop[i]) * echoNoiseLoop[i];
        }

        EXPECT_EQ (differing, 0) << "rebuild models/tape/EchoNoiseLoop.cpp with rxb2_echonoise";
        EXPECT_NEAR (std::sqrt (energy / echoNoiseLoopLength), 10000.0, 50.0);

        // The seam: the step from the last sample to the first is no larger than a typical step.
        double steps = 0.0;
        for (int i = 1; i < echoNoiseLoopLength; ++i)
            steps += std::abs (static_cast<double> (echoNoiseLoop[i]) - echoNoiseLoop[i - 1]);
        const double meanStep = steps / (echoNoiseLoopLength - 1);
        EXPECT_LT (std::abs (static_cast<double> (echoNoiseLoop[0]) - echoNoiseLoop[echoNoiseLoopLength - 1]), 4.0 * meanStep);
    }
}

namespace
{
    // The host's block size does not change the sound: runs in blocks of 512 match one run in
    // blocks of 32, and runs in blocks of 1, 31 and 33 (the runner's FIFO mode, which first runs
    // one block of silence and answers 32 samples later) match a run in blocks of 32 of the same
    // signal after one block of silence: the models' oscillators (wow, chorus sweeps) are not
    // shifted against the signal then. The random sources (hiss, the random wow and chorus
    // controls) draw on the process-wide noise generator, so runs only match with them off.
    TEST (TapeModels, HostBlockSizeDoesNotMatter)
    {
        struct Case
        {
            const char* name;
            std::function<TEffect*()> make;
            std::vector<std::pair<int, float>> quiet; // rows that switch the random sources off
        };
        const std::vector<Case> cases = {
            { "MixBusDSP", []
              { return createMixBusDSP(); },
              {} },
            { "CakeTapeSim", []
              { return createCakeTapeSim(); },
              { { 4, 0.0f }, { 6, 0.0f } } },
            { "ConsoleTape", []
              { return createModel (407); },
              { { 14, 0.0f } } },
            { "BinsonEchorec", []
              { return createModel (412); },
              { { 38, 0.0f }, { 3, 0.2f } } },
            { "FenTesselDSP", []
              { return createModel (418); },
              { { 9, 0.0f } } },
        };

        const float rate = 44100.0f;
        const int n = 8192;
        const Signal left = noiseSignal (n, 11, 0.5f), right = sine (n, 330.0, rate, 0.4);

        for (const auto& c : cases)
        {
            auto render = [&] (int block, bool leadingBlock)
            {
                Rig rig (c.make(), rate);
                EffectDescription d;
                rig.model->describe (d);
                for (int r = 0; r < d.count; ++r)
                    rig.runner.setParameterNormalised (r, 0.6f, false);
                for (const auto& [row, value] : c.quiet)
                    rig.set (row, value);
                rig.idle (44100);
                if (! leadingBlock)
                    return rig.render ({ left, right }, block);

                Signal l (32, 0.0f), r (32, 0.0f);
                l.insert (l.end(), left.begin(), left.end() - 32);
                r.insert (r.end(), right.begin(), right.end() - 32);
                return rig.render ({ l, r }, block);
            };

            const auto reference = render (32, false);
            const auto referenceAfterSilence = render (32, true);
            for (int block : { 1, 31, 33, 512 })
            {
                SCOPED_TRACE (std::string (c.name) + " in blocks of " + std::to_string (block));
                const auto out = render (block, false);
                const auto& expected = block % 32 == 0 ? reference : referenceAfterSilence;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR (out[static_cast<size_t> (ch)][static_cast<size_t> (i)],
                                     expected[static_cast<size_t> (ch)][static_cast<size_t> (i)], 1.0e-5f)
                            << "channel " << ch << " sample " << i;
            }
        }
    }
}

#include "tools/modeltool/ModelToolCore.h"

#include <sstream>

namespace
{
    TEST (TapeModels, TheModelToolReachesTheMembersAndWrappersByName)
    {
        struct Case
        {
            const char* name;
            int rows;
        };
        const Case cases[] = { { "CakeTapeSim", 11 }, { "MixBusDSP", 10 }, { "QVConsoleEmulation", 8 }, { "QVTapeEmulation", 5 }, { "MRQEchorec", 8 }, { "ConsoleTape", 20 }, { "412", 39 }, { "FenTesselDSP", 78 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            std::ostringstream out, err;
            ASSERT_EQ (tw::modeltool::run ({ "describe", c.name }, out, err), 0) << err.str();
            const std::string json = out.str();
            EXPECT_NE (json.find ("\"index\": " + std::to_string (c.rows - 1) + ","), std::string::npos);
            EXPECT_EQ (json.find ("\"index\": " + std::to_string (c.rows) + ","), std::string::npos);
        }
    }
}
