// Checks every dynamics and colour model must pass: the factory's answers for all fifteen types,
// finite output for any row values at every rate, no allocation while processing, and the mix
// laws of the parallel rows.

#include "tests/models/dynamics/DynamicsRig.h"

#include "models/dynamics/DBX180A.h"
#include "models/dynamics/Dolby361.h"
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/dynamics/Fairchild670.h"
#include "models/dynamics/FenMarlin.h"
#include "models/dynamics/QVCultureVulture.h"
#include "models/dynamics/Urei1176.h"

#include "tests/common/TestSupport.h"

#include <random>

using namespace dyntest;

namespace
{
    // Puts every dynamics and colour model through the same checks and holds the factory's tables
    // to fixed answers. The model-wide tests take fresh instances from one list of makers, wrap
    // each in a Rig and look only at the rendered signals, the meters or the allocation count. The
    // two factory tests need no audio: they ask for row tables, names and conversions by type
    // number. Tests that need particular rows, such as the mix law and the silence check, carry
    // their own case tables instead of using the list.
    struct ModelMaker
    {
        const char* name;
        // Builds a new model at each call, so no test sees the state another one left behind.
        std::function<TEffect*()> make;
    };

    // Joins the six entries of builtTypes, made through the factory, with five classes constructed
    // directly. A new factory type is picked up here once it is in builtTypes; a class without a
    // type number has to be added by hand.
    std::vector<ModelMaker> everyModel()
    {
        std::vector<ModelMaker> makers;
        // The lambda below captures the type by value, because it runs long after this loop
        // variable is gone.
        for (int type : builtTypes)
            makers.push_back ({ getModelName (type), [type]
                                { return createModel (type); } });

        makers.push_back ({ "Dolby361", []
                            { return new Dolby361(); } });
        makers.push_back ({ "DBX180A", []
                            { return new DBX180A(); } });
        makers.push_back ({ "QVDynamicsLA2A", []
                            { return new QVDynamicsLA2A(); } });
        makers.push_back ({ "QVDynamicsLA3A", []
                            { return new QVDynamicsLA3A(); } });
        makers.push_back ({ "QVDynamicsSSL4000", []
                            { return new QVDynamicsSSL4000(); } });
        return makers;
    }

    // Holds the fixed row counts and names against three sources that must agree: the table
    // lookup, the name lookup and the model's own description. A model that gains or loses a row
    // needs its count changed here too.
    TEST (ModelFactoryTables, EveryTypeAnswersItsRowCountAndWhetherItIsBuilt)
    {
        struct Case
        {
            int type;
            const char* name;
            int rows;
            bool built;
        };
        const Case cases[] = {
            { 329, "QVCultureVulture", 11, true },
            { 404, "Fairchild670", 21, true },
            { 405, "NeumannW495b", 12, true },
            { 406, "Urei1176", 23, true },
            { 407, "ConsoleTape", 20, true },
            { 408, "Neve1084", 24, true },
            { 409, "FenMarlin", 6, true },
            { 410, "TAPI550A", 19, true },
            { 411, "DynamicsSSL4000", 20, true },
            { 412, "BinsonEchorec", 39, true },
            { 413, "DynamicsLA2A", 19, true },
            { 414, "TwAdaStd1", 44, true },
            { 415, "FenWarbler", 73, true },
            { 418, "FenTesselDSP", 78, true },
            { 419, "EQPultecDSP", 26, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // No table has -1 rows, so a lookup that leaves the count untouched fails the
            // comparison below.
            int rows = -1;
            const ParameterRow* table = getModelParameterTable (c.type, rows);
            // An assertion, not an expectation, because the loop at the end of this case reads
            // through the pointer.
            ASSERT_NE (table, nullptr);
            EXPECT_EQ (rows, c.rows);
            EXPECT_STREQ (getModelName (c.type), c.name);
            EXPECT_EQ (isModelBuilt (c.type), c.built);

            std::unique_ptr<TEffect> model (createModel (c.type));
            EXPECT_EQ (model != nullptr, c.built);

            if (model != nullptr)
            {
                EffectDescription d;
                // Compares pointers, not contents: a second table with equal rows would still
                // fail, so the two cannot drift apart.
                EXPECT_EQ (model->describe (d), table) << "the factory's table is the model's own";
                EXPECT_EQ (d.count, c.rows);
            }

            // The null test comes first so that the first character is read only from a real
            // string.
            for (int i = 0; i < rows; ++i)
                EXPECT_TRUE (table[i].name != nullptr && table[i].name[0] != '\0') << i;
        }

        // 416 and 417 are the gap between 415 and 418 in the table above; the others lie far
        // outside it on both sides.
        for (int type : { 416, 417, 0, 1, -1, 100000 })
        {
            // Starts at 5 so that the 0 expected afterwards can only have been written by the
            // call.
            int rows = 5;
            EXPECT_EQ (getModelParameterTable (type, rows), nullptr);
            EXPECT_EQ (rows, 0);
            EXPECT_EQ (createModel (type), nullptr);
            EXPECT_FALSE (isModelBuilt (type));
        }
    }

    // Checks single points on each curve in either direction. For a linear row, 0.5 on -15 to 15
    // gives -15 + 0.5 * 30 = 0, and 0.5 on 10 to 200 gives 10 + 0.5 * 190 = 105.
    TEST (ModelFactoryTables, ConversionsFollowEachTypesCurves)
    {
        struct Case
        {
            int type, index;
            float value;
            // True takes value as a normalised position and expects a plain value; false goes the
            // other way.
            bool toPlain;
            float expected;
        };
        const Case cases[] = {
            { 404, 9, 0.5f, true, 0.0f },     // "Level" -15 to 15 dB
            { 404, 15, 0.75f, true, 2.0f },   // "Model", stepped 0 to 2 (1.5 rounds away)
            { 406, 0, 0.0f, true, -1000.0f }, // "Input" at its off position
            { 406, 1, -36.0f, false, 0.0f },
            { 411, 12, 240.0f, false, 0.5f }, // "Sidechain" 0 to 480 Hz
            { 413, 18, 1.0f, true, 1.0f },    // "Time Constant modifier"
            { 329, 3, 11.0f, false, 1.0f },   // "Bias" 1 to 11
            { 409, 5, 30.0f, false, 1.0f },   // clamped
            { 412, 3, 0.07f, false, 0.0f },   // "Time", exponential 0.07 to 1.3 s
            { 418, 77, 1.0f, false, 1.0f },   // the chorus's last row
            { 415, 72, 0.5f, true, 105.0f },  // the vocal processor's last row (10 to 200 %)
        };

        for (const auto& c : cases)
        {
            const float r = c.toPlain ? modelParameterToPlain (c.type, c.index, c.value)
                                      : modelParameterToNormalised (c.type, c.index, c.value);
            // The tolerance is absolute. Near -1000 neighbouring floats are about 0.00006 apart,
            // so that case has to be all but exact.
            EXPECT_NEAR (r, c.expected, 1.0e-4f) << c.type << " row " << c.index;
        }
    }

    //==============================================================================
    TEST (DynamicsModels, OutputStaysFiniteForRandomRowValuesAtEveryRate)
    {
        // The seed is fixed so that a failure can be repeated. All models, rates and trials draw
        // from this one generator in turn, so adding a model or a draw changes the values that
        // everything after it receives.
        std::mt19937 random (2403);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const float odd[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1.0e30f, -1.0e30f };

        for (const auto& maker : everyModel())
        {
            for (float rate : { 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
            {
                // Trials 0 and 2 run in stereo, 1 and 3 in mono, and trial 3 adds a side chain to
                // the mono input.
                for (int trial = 0; trial < 4; ++trial)
                {
                    SCOPED_TRACE (std::string (maker.name) + " at " + std::to_string (rate) + " trial " + std::to_string (trial));
                    Rig rig (maker.make(), rate, trial % 2 == 0 ? 2 : 1, trial == 3 ? 1 : 0);

                    EffectDescription d;
                    rig.model->describe (d);

                    for (int r = 0; r < d.count; ++r)
                    {
                        // Plain values across the rows and beyond them, and values a host should never send.
                        const float span = d.rows[r].max - d.rows[r].min;
                        // Reaches a fifth of the span past either end: a row from -15 to 15 gets
                        // values from -21 to 21.
                        float v = d.rows[r].min + (unit (random) * 1.4f - 0.2f) * span;
                        // About one row in ten gets a NaN, an infinity or a huge number instead.
                        if (unit (random) < 0.1f)
                            v = odd[random() % 5];
                        rig.set (r, v);
                    }

                    // A quarter of a second whatever the rate: 8000 samples at 32 kHz, 48000 at
                    // 192 kHz.
                    const int n = static_cast<int> (rate * 0.25f);
                    // An amplitude of 4 is about 12 dB above full scale, to push the nonlinear
                    // stages hard.
                    Signal loud = sine (n, 997.0, rate, 4.0);
                    Signal noise (static_cast<size_t> (n));
                    for (auto& x : noise)
                        x = unit (random) * 2.0f - 1.0f;

                    // The rig hands these out by input index, so the second signal is the right
                    // channel in stereo and the side chain in trial 3.
                    const auto out = rig.render ({ loud, noise, noise });
                    for (const auto& ch : out)
                    {
                        // Must come before the peak test: std::max keeps its first argument when
                        // the second is NaN, so peak() alone would pass over one.
                        ASSERT_TRUE (allFinite (ch));
                        // 80 dB above full scale, loose enough for extreme gains yet able to catch
                        // a feedback path that runs away while still finite.
                        EXPECT_LT (peak (ch), 1.0e4f);
                    }

                    for (int m = 0; m < 8; ++m)
                        EXPECT_TRUE (std::isfinite (rig.runner.getMeter (m))) << "meter " << m;
                }
            }
        }
    }

    // The helper moves the rows before it starts counting, so only process and the meter reads are
    // held to zero allocations. The side chain is there so that its path runs as well.
    TEST (DynamicsModels, ProcessAllocatesNothingEvenWhenASetterReprepares)
    {
        for (const auto& maker : everyModel())
        {
            SCOPED_TRACE (maker.name);
            Rig rig (maker.make(), 48000.0f, 2, 1);
            expectRowChangesAllocateNothing (rig, { 1.0f, 0.5f, 0.0f });
        }
    }

    //==============================================================================
    // With no gain reduction, a parallel mix of 50 % is the mean of 0 % and 100 % at every
    // frequency: the dry path is aligned with the wet one (no comb).
    TEST (DynamicsModels, HalfMixIsTheMeanOfDryAndWetWithoutAComb)
    {
        struct Case
        {
            const char* name;
            int type;
            // The row that holds the parallel mix in percent, 0 for dry only and 100 for wet only.
            int mixRow;
            std::vector<std::pair<int, float>> rows; // settings with no reduction
        };
        const std::vector<Case> cases = {
            { "Fairchild670", 404, 8, { { 1, 0.0f }, { 5, 0.0f }, { 20, -23.0f } } },
            { "Fairchild670 oversampled", 404, 8, { { 1, 0.0f }, { 5, 0.0f }, { 20, -23.0f }, { 18, 1.0f } } },
            { "Urei1176 4x", 406, 11, { { 0, -48.0f }, { 1, 0.0f }, { 19, -15.0f }, { 21, 2.0f } } },
            { "DynamicsLA2A 2x", 413, 10, { { 0, 50.0f }, { 1, 0.0f }, { 11, 0.0f }, { 14, -15.0f }, { 17, 1.0f } } },
            { "DynamicsSSL4000", 411, 13, { { 0, 15.0f }, { 14, 0.0f } } },
            { "QVCultureVulture", 329, 7, { { 0, -12.0f }, { 5, 0.0f } } },
        };
        const float rate = 48000.0f;

        for (const auto& c : cases)
        {
            // A comb would show at the upper tones. At 48 kHz a dry path 4 samples early is half a
            // cycle out at 48000 / (2 * 4) = 6000 Hz, so an equal mix would cancel there; 3
            // samples would cost more than half the level at the same tone.
            for (double hz : { 60.0, 1000.0, 6000.0, 15000.0 })
            {
                SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (hz) + " Hz");
                double level[3] = {};
                Signal outputs[3];
                // The order fixes the indices used below: 0 is dry, 1 is wet and 2 is the half
                // mix.
                const float mixes[3] = { 0.0f, 100.0f, 50.0f };

                for (int k = 0; k < 3; ++k)
                {
                    Rig rig (createModel (c.type), rate);
                    for (const auto& [row, value] : c.rows)
                        rig.set (row, value);
                    rig.set (c.mixRow, mixes[k]);
                    // Half a second, exactly 750 blocks of 32, lets the row changes take effect
                    // before anything is measured.
                    rig.idle (24000);

                    // The tone is 40 dB below full scale, which keeps the wet path close to linear
                    // and free of reduction.
                    const auto out = rig.render (sine (9600, hz, rate, 0.01));
                    outputs[k] = out[0];
                    // Only the second half counts. Its 4800 samples are 0.1 s, a whole number of
                    // cycles for each tone, six of them at 60 Hz.
                    level[k] = amplitudeAt (out[0], 4800, 9600, hz, rate);
                }

                double worst = 0.0;
                // Compares sample by sample, so a phase error counts as much as a level error.
                // This proves the mix law only; a misaligned dry path would still give the mean,
                // which is why the level test below is needed.
                for (int i = 4800; i < 9600; ++i)
                    worst = std::max (worst, std::abs (outputs[2][static_cast<size_t> (i)] - 0.5 * (outputs[0][static_cast<size_t> (i)] + outputs[1][static_cast<size_t> (i)])));

                EXPECT_LT (worst, 0.02 * 0.01) << "half mix differs from the mean";
                // The oversampled wet path's phase is not exactly a delay of the dry path's latency: allow
                // a fraction of a dB, far less than any comb.
                EXPECT_GT (level[2], 0.95 * std::min (level[0], level[1])) << "a notch between dry and wet";
                // If one path were silent the minimum above would be 0, and the half mix would
                // pass on the strength of the other path alone.
                EXPECT_GT (level[0], 0.0);
                EXPECT_GT (level[1], 0.0);
            }
        }
    }

    //==============================================================================
    // The host's block size does not change the sound: runs in blocks of 1, 31, 33 samples (which
    // put the runner in its FIFO mode, 32 samples later) and of 512 match one run in blocks of 32.
    // Both start from a settled model (the FIFO mode runs one extra block of silence first).
    TEST (DynamicsModels, HostBlockSizeDoesNotMatter)
    {
        const float rate = 44100.0f;
        const int n = 8192;
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        // The channels carry different tones, and only the left has noise, so swapped or mixed
        // channels cannot match by chance.
        Signal left (n), right (n);
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<size_t> (i)] = 0.5f * std::sin (0.03f * i) + 0.1f * unit (random);
            right[static_cast<size_t> (i)] = 0.4f * std::sin (0.021f * i);
        }

        for (const auto& maker : everyModel())
        {
            // Each block size gets its own model with the same rows and the same idle time, so the
            // block size is the only difference between runs.
            auto render = [&] (int block)
            {
                Rig rig (maker.make(), rate);
                EffectDescription d;
                rig.model->describe (d);
                for (int r = 0; r < d.count; ++r)
                    rig.runner.setParameterNormalised (r, 0.6f, false);
                // Rounded up to whole blocks by idle: 88200 samples become 2757 * 32 = 88224.
                rig.idle (2 * 44100);
                return rig.render ({ left, right }, block);
            };

            const auto reference = render (32);

            // 1 and 31 are shorter than a model block, 33 is just over one, and 512 is sixteen
            // whole ones.
            for (int block : { 1, 31, 33, 512 })
            {
                SCOPED_TRACE (std::string (maker.name) + " in blocks of " + std::to_string (block));
                const auto out = render (block);
                // Only sizes that are not a multiple of 32 arrive late, so 512 is compared without
                // a shift.
                const int shift = block % 32 == 0 ? 0 : 32;

                // Sample i of the reference is held against sample i + shift, which leaves the
                // last 32 reference samples out when there is a shift.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i + shift < n; ++i)
                        ASSERT_NEAR (out[static_cast<size_t> (c)][static_cast<size_t> (i + shift)],
                                     reference[static_cast<size_t> (c)][static_cast<size_t> (i)], 1.0e-5f)
                            << "channel " << c << " sample " << i;
            }
        }
    }

    // Models whose output levels start at 0 are silent until their level rows are set.
    TEST (DynamicsModels, SilentAsConstructedWhereTheirLevelsStartAtZero)
    {
        struct Case
        {
            const char* name;
            std::function<TEffect*()> make;
        };
        const Case cases[] = {
            { "QVCultureVulture", []
              { return createModel (329); } },
            { "DynamicsLA2A", []
              { return createModel (413); } },
            { "DynamicsSSL4000", []
              { return createModel (411); } },
            { "QVDynamicsLA2A", []
              { return new QVDynamicsLA2A(); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Rig rig (c.make(), 44100.0f);
            // No row is set before this, so the tone meets the levels the constructor left. The
            // peaks are compared with exactly 0, so even faint leakage fails.
            const auto out = rig.render (sine (8192, 440.0, 44100.0, 0.5));
            EXPECT_EQ (peak (out[0]), 0.0f);
            EXPECT_EQ (peak (out[1]), 0.0f);
        }
    }
}
