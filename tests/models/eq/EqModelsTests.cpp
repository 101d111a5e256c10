// The equaliser models and their wrappers as a whole: the factory and the model tool reach them,
// their output stays finite for any row values at every rate, process() allocates nothing while
// glides redesign filters, and the oversampling latency they report is the one measured.

#include "tests/common/TestSupport.h"
#include "tests/models/eq/EqRig.h"
#include "tools/modeltool/ModelToolCore.h"

#include "models/eq/EQPultecDSP.h"
#include "models/eq/NeumannW495b.h"
#include "models/eq/Neve1084.h"
#include "models/eq/TAPI550A.h"

#include <limits>
#include <random>
#include <sstream>

using namespace eqtest;

namespace
{
    // Carries a function instead of a finished model, so each trial can start from a fresh
    // instance with no state left over.
    struct Maker
    {
        const char* name;
        std::function<TEffect*()> make;
    };

    // The shared list for the tests that must hold for all the equalisers: four types made by
    // number and three wrappers constructed directly. A model added here is picked up by each of
    // those loops.
    std::vector<Maker> everyEqualiser()
    {
        std::vector<Maker> makers;

        // The type is captured by value because the function is called long after the loop
        // variable is gone.
        for (int type : { 405, 408, 410, 419 })
            makers.push_back ({ getModelName (type), [type]
                                { return createModel (type); } });

        makers.push_back ({ "QVEQP1A", []
                            { return new QVEQP1A(); } });
        makers.push_back ({ "QV1084", []
                            { return new QV1084(); } });
        makers.push_back ({ "QV_API550A", []
                            { return new QV_API550A(); } });
        return makers;
    }

    // Checks three things that must agree for each type: the table from the factory, the
    // description from the model and the numbers expected here.
    TEST (EqualiserModels, TheFactoryCreatesEachTypeWithItsOwnTable)
    {
        struct Case
        {
            int type;
            int rows;
            int latencyOversampled;
            int oversamplingRow;
        };

        // Rows count from 0, so oversampling is the last row of the first three types (row 11 of
        // 12, for example). Type 419 has its calibration row after it, so there it is row 24 of
        // 26.
        const Case cases[] = { { 405, 12, 3, 11 }, { 408, 24, 6, 23 }, { 410, 19, 3, 18 }, { 419, 26, 3, 24 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.type);
            std::unique_ptr<TEffect> model (createModel (c.type));
            ASSERT_NE (model, nullptr);

            int rows = 0;
            EffectDescription d;
            // getModelParameterTable() also writes the row count into rows, which is why rows is
            // checked only after this line.
            EXPECT_EQ (model->describe (d), getModelParameterTable (c.type, rows));
            EXPECT_EQ (d.count, c.rows);
            EXPECT_EQ (rows, c.rows);
            EXPECT_EQ (d.kind, 6);
            EXPECT_EQ (d.latencySamples, 0);

            model->setParameter (c.oversamplingRow, 1.0f, false);
            // The description is a snapshot, so it has to be fetched again after the switch to see
            // the new latency.
            model->describe (d);
            EXPECT_EQ (d.latencySamples, c.latencyOversampled);
        }

        struct Wrapper
        {
            std::unique_ptr<TEffect> model;
            int rows;
        };

        // A wrapper has a row table of its own, so its numbers do not match those of the model
        // inside: QVEQP1A shows 10 rows while type 419 has 26.
        Wrapper wrappers[] = { { std::make_unique<QVEQP1A>(), 10 }, { std::make_unique<QV1084>(), 23 }, { std::make_unique<QV_API550A>(), 17 } };

        for (auto& w : wrappers)
        {
            EffectDescription d;
            w.model->describe (d);
            EXPECT_EQ (d.count, w.rows);
            EXPECT_EQ (d.kind, 6);
            EXPECT_EQ (d.latencySamples, 0);
        }
    }

    // Goes through the tool's command line, by name and once by number, to show that its lookup
    // knows the wrappers as well as the factory types.
    TEST (EqualiserModels, TheModelToolDescribesAndRendersThemAndTheirWrappers)
    {
        for (const char* name : { "EQPultecDSP", "NeumannW495b", "Neve1084", "TAPI550A", "QVEQP1A", "QV1084", "QV_API550A", "419" })
        {
            SCOPED_TRACE (name);
            std::ostringstream out, err;
            EXPECT_EQ (tw::modeltool::run ({ "describe", name }, out, err), 0) << err.str();
            EXPECT_NE (out.str().find ("\"rows\""), std::string::npos);
        }

        rxb2test::TempFolder temp;
        const auto wav = (temp / "eq.wav").getFullPathName().toStdString();
        std::ostringstream out, err;
        // The row name contains a space; it works because the whole ROW=VALUE text is a single
        // argument.
        EXPECT_EQ (tw::modeltool::run ({ "render", "TAPI550A", "--out", wav, "--set", "Mid1 Gain=0.9", "--sine", "1000:0.2:-12" }, out, err), 0)
            << err.str();
        EXPECT_TRUE (juce::File (wav).existsAsFile());
    }

    //==============================================================================
    TEST (EqualiserModels, OutputStaysFiniteForRandomRowValuesAtEveryRate)
    {
        // A fixed seed makes each run draw the same values, so a failure can be repeated.
        std::mt19937 random (1084);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        // Values no range check based on simple comparison can be assumed to handle: NaN compares
        // false with everything, and the others lie far outside any range.
        const float odd[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1.0e30f, -1.0e30f };

        for (const auto& maker : everyEqualiser())
        {
            for (float rate : { 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
            {
                for (int trial = 0; trial < 6; ++trial)
                {
                    SCOPED_TRACE (std::string (maker.name) + " at " + std::to_string (rate) + " trial " + std::to_string (trial));
                    Rig rig (maker.make(), rate, trial % 2 == 0 ? 2 : 1);

                    EffectDescription d;
                    rig.model->describe (d);

                    for (int r = 0; r < d.count; ++r)
                    {
                        const float span = d.rows[r].max - d.rows[r].min;
                        // Trial 0 puts each row at its maximum and trial 1 at its minimum. Later
                        // trials draw from 20 percent below the range to 20 percent above it: a
                        // row from 0 to 10 gets values between -2 and 12.
                        float v = d.rows[r].min + (trial == 0 ? 1.0f : trial == 1 ? 0.0f
                                                                                  : unit (random) * 1.4f - 0.2f)
                                                      * span;

                        // From trial 2 on, about one row in ten gets one of the odd values
                        // instead. The first two trials stay clean extremes.
                        if (trial > 1 && unit (random) < 0.1f)
                            v = odd[random() % 5];

                        rig.set (r, v);
                    }

                    // A quarter of a second at each rate, so slow filters get the same time to run
                    // away: 8000 samples at 32 kHz, 48000 at 192 kHz.
                    const int n = static_cast<int> (rate * 0.25f);
                    // An amplitude of 4 is about 12 dB above full scale, while the noise stays
                    // within -1 to 1 and excites all frequencies.
                    Signal loud = sine (n, 997.0, rate, 4.0);
                    Signal noise (static_cast<size_t> (n));

                    for (auto& x : noise)
                        x = unit (random) * 2.0f - 1.0f;

                    const auto out = rig.render ({ loud, noise });

                    for (const auto& ch : out)
                    {
                        ASSERT_TRUE (allFinite (ch));
                        // Catches an unstable filter that is growing but has not yet overflowed,
                        // which the finite check alone would miss.
                        EXPECT_LT (peak (ch), 1.0e4f);
                    }

                    EXPECT_TRUE (std::isfinite (rig.runner.getMeter (0)));
                }
            }
        }
    }

    // A rate a host should never send falls back to 44100 Hz instead of unusable designs.
    TEST (EqualiserModels, AnUnusableRateFallsBackToADefault)
    {
        for (const auto& maker : everyEqualiser())
        {
            for (float bad : { std::nanf (""), 0.0f, -48000.0f, std::numeric_limits<float>::infinity() })
            {
                SCOPED_TRACE (std::string (maker.name) + " at " + std::to_string (bad));
                Rig rig (maker.make(), bad);
                // The sine is generated at 44100 Hz and not at the bad rate, so the input itself
                // is finite and a bad sample can only come from the processing.
                ASSERT_TRUE (allFinite (rig.render (sine (4096, 997.0, 44100.0, 0.5))[0]));
            }
        }
    }

    // An allocation can stall the audio thread, and the risk is highest while a row glides,
    // because filters are then designed again during processing.
    TEST (EqualiserModels, ProcessAllocatesNothingWhileGlidesRedesignTheFilters)
    {
        for (const auto& maker : everyEqualiser())
        {
            SCOPED_TRACE (maker.name);
            Rig rig (maker.make(), 48000.0f);
            expectRowChangesAllocateNothing (rig, { 1.0f, 0.0f, 0.5f }, 120, 1); // every glide runs
        }
    }

    // The impulse moves by the reported latency when oversampling is switched on.
    TEST (EqualiserModels, OversamplingDelaysTheOutputByTheReportedLatency)
    {
        // flat holds the rows that take the model's own filtering out of the way, so the impulse
        // keeps a clear peak whose position can be compared.
        struct Case
        {
            int type;
            int row;
            Settings flat;
        };

        const Case cases[] = {
            { 405, 11, { { 8, 4.0f } } },
            { 408, 23, { { 16, 1.0f }, { 18, 1.0f } } },
            { 410, 18, {} },
            { 419, 24, { { 0, 0.0f }, { 4, 0.0f }, { 12, 0.0f }, { 25, -14.0f } } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.type);
            // The two rigs differ only in the oversampling row, so any shift between their outputs
            // comes from it.
            auto off = makeRig (createModel (c.type), 44100.0f, c.flat);
            auto settings = c.flat;
            settings.push_back ({ c.row, 1.0f });
            auto on = makeRig (createModel (c.type), 44100.0f, settings);

            EXPECT_EQ (on->latency() - off->latency(), c.type == 408 ? 6 : 3);
            // Compares the distance between the two peaks with the difference in reported latency.
            // Delay that both rigs have in common cancels on each side.
            EXPECT_EQ (peakPosition (impulseResponse (*on, 2048, 0.1f)) - peakPosition (impulseResponse (*off, 2048, 0.1f)),
                       on->latency() - off->latency());
        }
    }

    // Switched off, each model passes its input. (The wrappers' switch stays with the wrapper:
    // their embedded model keeps running.)
    TEST (EqualiserModels, SwitchedOffTheInputPassesUnchanged)
    {
        for (const auto& maker : everyEqualiser())
        {
            // rfind with start position 0 can match only at the beginning, so this tests for the
            // prefix "QV".
            if (std::string (maker.name).rfind ("QV", 0) == 0)
                continue;

            SCOPED_TRACE (maker.name);
            Rig rig (maker.make(), 44100.0f);
            rig.runner.setActive (0);
            EffectDescription d;
            rig.model->describe (d);
            const auto in = sine (4096, 440.0, 44100.0, 0.5);
            const auto out = rig.render (in)[0];
            const int lag = rig.latency();

            // Each output sample is compared with the input lag samples earlier, since the delay
            // remains when the model is off. Starting at 1000 leaves out the beginning and keeps i
            // - lag from going negative.
            for (int i = 1000; i < 4096; ++i)
                ASSERT_NEAR (out[static_cast<size_t> (i)], in[static_cast<size_t> (i - lag)], 1.0e-6f) << i; // the runner's denormal guard
        }
    }
} // namespace
