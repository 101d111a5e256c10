// The thread contract of every model, as a host and the panel drive it at once: a setting thread
// moves every row and the on/off switch and sets the panel's tempo while the audio thread
// processes, reports the host's tempo between blocks and asks for the latency. Run under
// ThreadSanitizer, any piece of state that two threads write (or one writes while the other
// reads) is reported; in a plain build the table checks that the output stays finite.

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"
#include "models/dynamics/DBX180A.h"
#include "models/dynamics/Dolby361.h"
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/eq/EQPultecDSP.h"
#include "models/eq/Neve1084.h"
#include "models/eq/TAPI550A.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"
#include "models/tape/ConsoleTape.h"
#include "models/tape/MixBusDSP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    struct ModelCase
    {
        std::string name;
        std::function<TEffect*()> make;
    };

    std::vector<ModelCase> everyModel()
    {
        std::vector<ModelCase> cases;
        const int* types = nullptr;
        const int count = getModelTypes (types);

        for (int i = 0; i < count; ++i)
        {
            const int type = types[i];
            cases.push_back ({ getModelName (type), [type]
                               { return createModel (type); } });
        }

        // The members the family's models are made of, which the model tool renders alone too.
        cases.push_back ({ "Dolby361", [] { return new Dolby361(); } });
        cases.push_back ({ "DBX180A", [] { return new DBX180A(); } });
        cases.push_back ({ "MixBusDSP", [] { return new MixBusDSP(); } });
        cases.push_back ({ "CakeTapeSim", [] { return new CakeTapeSim(); } });
        cases.push_back ({ "QVDynamicsLA2A", [] { return new QVDynamicsLA2A(); } });
        cases.push_back ({ "QVDynamicsLA3A", [] { return new QVDynamicsLA3A(); } });
        cases.push_back ({ "QVDynamicsSSL4000", [] { return new QVDynamicsSSL4000(); } });
        cases.push_back ({ "QVConsoleEmulation", [] { return createQVConsoleEmulation(); } });
        cases.push_back ({ "QVTapeEmulation", [] { return createQVTapeEmulation(); } });
        cases.push_back ({ "MRQEchorec", [] { return new MRQEchorec(); } });
        cases.push_back ({ "QVEQP1A", [] { return new QVEQP1A(); } });
        cases.push_back ({ "QV1084", [] { return new QV1084(); } });
        cases.push_back ({ "QV_API550A", [] { return new QV_API550A(); } });
        return cases;
    }

    void PrintTo (const ModelCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ModelThreads : public testing::TestWithParam<ModelCase>
    {
    };

    TEST_P (ModelThreads, SettersSwitchAndTempoRunBesideProcessing)
    {
        std::unique_ptr<TEffect> owned (GetParam().make());
        ASSERT_NE (owned, nullptr);
        TPublicEffect runner (owned.release());
        runner.prepare (48000.0f, 2, 2);
        runner.reset();

        EffectDescription description;
        runner.describe (description);
        const int rows = description.count;
        ASSERT_GT (rows, 0);

        constexpr int setterRounds = 40;
        constexpr int minimumBlocks = 200;
        constexpr int hostBlock = 64;
        std::atomic<bool> settingDone { false };
        std::atomic<int> blocksDone { 0 };

        std::thread setter ([&]
                            {
            std::mt19937 random (17);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);

            for (int round = 0; round < setterRounds; ++round)
            {
                for (int row = 0; row < rows; ++row)
                    runner.setParameterNormalised (row, unit (random), false);

                runner.setActive (round % 5 == 3 ? 0 : 1);

                if (round % 4 == 1)
                    runner.setTempo (70.0f + 100.0f * unit (random)); // the panel's own tempo

                // Let the audio thread get on between rounds (no clock: it answers by counting).
                const int seen = blocksDone.load();
                while (blocksDone.load() == seen)
                    std::this_thread::yield();
            }

            runner.setActive (1);
            settingDone.store (true); });

        std::vector<float> left (hostBlock), right (hostBlock), outLeft (hostBlock), outRight (hostBlock);
        const float* ins[2] = { left.data(), right.data() };
        float* outs[2] = { outLeft.data(), outRight.data() };
        bool finite = true;

        for (int block = 0; block < minimumBlocks || ! settingDone.load(); ++block)
        {
            for (int i = 0; i < hostBlock; ++i)
            {
                const float phase = static_cast<float> (block * hostBlock + i) * 0.0577f;
                left[static_cast<size_t> (i)] = 0.3f * std::sin (phase);
                right[static_cast<size_t> (i)] = i == 0 ? 0.5f : 0.0f;
            }

            // The host reports its tempo and the latency is asked for on the audio thread.
            runner.setTempo (block % 3 == 0 ? 90.0f + static_cast<float> (block % 50) : 120.0f);
            runner.getLatencySamples (hostBlock);
            runner.process (outs, ins, hostBlock);
            runner.getMeter (0);
            runner.getMeter (1);

            for (int i = 0; i < hostBlock; ++i)
                finite = finite && std::isfinite (outLeft[static_cast<size_t> (i)]) && std::isfinite (outRight[static_cast<size_t> (i)]);

            blocksDone.fetch_add (1);
        }

        setter.join();
        EXPECT_TRUE (finite);
    }

    std::string caseName (const testing::TestParamInfo<ModelCase>& c)
    {
        return c.param.name;
    }

    INSTANTIATE_TEST_SUITE_P (EveryModel, ModelThreads, testing::ValuesIn (everyModel()), caseName);
}
