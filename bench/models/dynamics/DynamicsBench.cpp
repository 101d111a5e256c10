// Cost of the dynamics and colour models behind their block runner, stereo, one 32-sample block
// per iteration, each in its heaviest setting (highest oversampling, every stage on, steady
// compression of a tone), at 44.1 and 192 kHz.
// Counters:
//   ns_per_block    mean time of one 32-sample stereo block
//   worst_block_ns  the slowest single block seen
//   realtime_factor the block's duration at the rate divided by the mean time per block

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"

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
            { "Fairchild670", []
              { return createModel (404); },
              { { 18, 1.0f }, { 10, 0.0f }, { 19, 1.0f }, { 3, 5.0f }, { 7, 5.0f }, { 1, 10.0f }, { 5, 10.0f }, { 20, 15.0f }, { 8, 50.0f }, { 15, 2.0f } } },
            { "Urei1176", []
              { return createModel (406); },
              { { 21, 2.0f }, { 10, 1.0f }, { 0, 0.0f }, { 5, 0.0f }, { 4, 4.0f }, { 9, 4.0f }, { 11, 50.0f }, { 19, 15.0f }, { 20, 15.0f }, { 16, 0.0f } } },
            { "DynamicsLA2A", []
              { return createModel (413); },
              { { 17, 2.0f }, { 8, 1.0f }, { 0, 50.0f }, { 1, 100.0f }, { 3, 50.0f }, { 4, 100.0f }, { 10, 50.0f }, { 11, 0.0f }, { 14, 15.0f }, { 9, 240.0f } } },
            { "DynamicsSSL4000", []
              { return createModel (411); },
              { { 11, 1.0f }, { 0, -15.0f }, { 5, -15.0f }, { 2, 1.0f }, { 3, 1.0f }, { 8, 1.0f }, { 12, 200.0f }, { 13, 50.0f }, { 14, 0.0f } } },
            { "QVCultureVulture", []
              { return createModel (329); },
              { { 0, 18.0f }, { 1, 1.0f }, { 2, 8.0f }, { 4, 2.0f }, { 10, 2.0f }, { 7, 50.0f }, { 5, 0.0f } } },
            { "FenMarlin Dolby361", []
              { return createModel (409); },
              { { 0, 0.0f }, { 1, 50.0f }, { 2, 100.0f }, { 4, 70.0f } } },
            { "FenMarlin DBX180A", []
              { return createModel (409); },
              { { 0, 1.0f }, { 1, 50.0f }, { 2, 100.0f } } },
        };
        return list;
    }

    void dynamicsStereo (benchmark::State& state)
    {
        const auto& model = models()[static_cast<size_t> (state.range (0))];
        const float rate = static_cast<float> (state.range (1));
        state.SetLabel (model.name);

        TPublicEffect runner (model.make());
        runner.prepare (rate, 2, 2);
        for (const auto& [row, value] : model.rows)
            runner.setParameter (row, value);

        modelbench::timeToneBlocks (state, runner, static_cast<double> (rate), 4 * 1024); // settle into steady compression
    }

    void allModels (benchmark::internal::Benchmark* b)
    {
        for (int m = 0; m < static_cast<int> (models().size()); ++m)
            for (int rate : { 44100, 192000 })
                b->Args ({ m, rate });
    }
}

BENCHMARK (dynamicsStereo)->Apply (allModels)->MinTime (0.5);
