// Cost of the tape, console, echo and chorus models behind their block runner, stereo, one
// 32-sample block per iteration, each in its heaviest setting (oversampling, wow and flutter,
// hiss and hum, every head playing and regenerating, dual sections), at 44.1 and 192 kHz.
// Counters:
//   ns_per_block    mean time of one 32-sample stereo block
//   worst_block_ns  the slowest single block seen
//   realtime_factor the block's duration at the rate divided by the mean time per block

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"
#include "models/tape/CakeTapeSim.h"
#include "models/tape/MixBusDSP.h"

#include "bench/models/ModelBenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    struct Heaviest
    {
        const char* name;
        std::function<TEffect*()> make;
        std::vector<std::pair<int, float>> rows;
    };

    const std::vector<Heaviest>& models()
    {
        static const std::vector<Heaviest> list = {
            { "ConsoleTape", []
              { return createModel (407); },
              { { 19, 1.0f }, { 14, 100.0f }, { 2, 6.0f }, { 3, 1.0f }, { 10, 12.0f }, { 1, 1.0f } } },
            { "CakeTapeSim", []
              { return createCakeTapeSim(); },
              { { 9, 1.0f }, { 6, 100.0f }, { 4, 10.0f }, { 0, 12.0f } } },
            { "MixBusDSP", []
              { return createMixBusDSP(); },
              { { 0, 1.0f }, { 2, 6.0f }, { 5, 3.0f } } },
            { "BinsonEchorec", []
              { return createModel (412); },
              { { 7, 2.0f }, { 12, 1.0f }, { 13, 1.0f }, { 14, 1.0f }, { 15, 1.0f }, { 6, 7.0f }, { 29, 10.0f }, { 38, 5.0f }, { 30, 1.0f }, { 33, 2.0f }, { 36, 2.0f }, { 1, 5.0f } } },
            { "FenTesselDSP ensemble", []
              { return createModel (418); },
              { { 0, 1.0f }, { 11, 1.0f }, { 2, 1.0f }, { 5, 2.0f }, { 8, 2.0f }, { 9, 50.0f }, { 19, 100.0f }, { 28, 100.0f } } },
            { "FenTesselDSP dimension", []
              { return createModel (418); },
              { { 0, 0.0f }, { 11, 1.0f }, { 2, 1.0f }, { 9, 50.0f }, { 41, 100.0f }, { 54, 100.0f } } },
            { "FenTesselDSP symphonic", []
              { return createModel (418); },
              { { 0, 2.0f }, { 11, 1.0f }, { 2, 1.0f }, { 9, 50.0f }, { 63, 100.0f }, { 72, 100.0f } } },
        };
        return list;
    }

    void tapeStereo (benchmark::State& state)
    {
        const auto& model = models()[static_cast<size_t> (state.range (0))];
        const float rate = static_cast<float> (state.range (1));
        state.SetLabel (model.name);

        TPublicEffect runner (model.make());
        runner.prepare (rate, 2, 2);
        for (const auto& [row, value] : model.rows)
            runner.setParameter (row, value);

        modelbench::timeToneBlocks (state, runner, static_cast<double> (rate), 4 * 1024); // settle
    }

    void allModels (benchmark::internal::Benchmark* b)
    {
        for (int m = 0; m < static_cast<int> (models().size()); ++m)
            for (int rate : { 44100, 192000 })
                b->Args ({ m, rate });
    }
}

BENCHMARK (tapeStereo)->Apply (allModels)->MinTime (0.5);
