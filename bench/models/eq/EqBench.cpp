// Cost of the equaliser models behind their block runner, stereo, one 32-sample block per
// iteration, each in its heaviest setting (oversampling and every section on), at 44.1 and
// 192 kHz; at rest, and during a glide (the gliding controls' targets flip every 64 blocks,
// outside the timed call, so every timed block redesigns filters).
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
#include <utility>
#include <vector>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    struct Heaviest
    {
        const char* name;
        int type;
        std::vector<std::pair<int, float>> rows;
        std::vector<int> glideRows; // normalised targets flipped between 0 and 1
    };

    const std::vector<Heaviest>& models()
    {
        static const std::vector<Heaviest> list = {
            { "EQPultecDSP", 419, { { 24, 1.0f }, { 0, 1.0f }, { 23, 5.0f }, { 22, 5.0f }, { 4, 1.0f }, { 7, 10.0f }, { 9, 10.0f }, { 11, 10.0f }, { 12, 1.0f }, { 3, -12.0f }, { 1, 6.0f } }, { 14, 15, 17, 18, 19 } },
            { "NeumannW495b", 405, { { 11, 1.0f }, { 1, 9.0f }, { 3, 8.0f }, { 6, 2.0f }, { 7, 2.0f }, { 8, 2.0f }, { 9, 10.0f } }, {} },
            { "Neve1084", 408, { { 23, 1.0f }, { 0, 1.0f }, { 2, 0.8f }, { 5, 0.8f }, { 9, 0.2f }, { 15, 0.5f }, { 17, 0.5f } }, { 12, 13 } },
            { "TAPI550A", 410, { { 18, 1.0f }, { 0, 12.0f }, { 4, 0.0f }, { 14, 0.0f }, { 3, 0.9f }, { 7, 0.8f }, { 10, 0.2f }, { 16, 1.0f } }, { 13 } },
        };
        return list;
    }

    void eqStereo (benchmark::State& state)
    {
        const auto& model = models()[static_cast<size_t> (state.range (0))];
        const float rate = static_cast<float> (state.range (1));
        const bool gliding = state.range (2) != 0;

        if (gliding && model.glideRows.empty())
        {
            state.SkipWithError ("no glide");
            return;
        }

        state.SetLabel (std::string (model.name) + (gliding ? " gliding" : " at rest"));

        TPublicEffect runner (createModel (model.type));
        runner.prepare (rate, 2, 2);

        for (const auto& [row, value] : model.rows)
            runner.setParameter (row, value);

        // Settled for two tone loops (every glide and gain); while gliding, the glide rows swing
        // between their ends every 64 blocks, untimed.
        int count = 0;
        float target = 1.0f;
        modelbench::timeToneBlocks (state, runner, static_cast<double> (rate), 2 * 1024, [&]
                                    {
            if (gliding && count++ % 64 == 0)
            {
                for (int row : model.glideRows)
                    runner.setParameterNormalised (row, target, false);

                target = 1.0f - target;
            } });
    }

    void allModels (benchmark::internal::Benchmark* b)
    {
        for (int m = 0; m < static_cast<int> (models().size()); ++m)
            for (int rate : { 44100, 192000 })
                for (int glide : { 0, 1 })
                    if (glide == 0 || ! models()[static_cast<size_t> (m)].glideRows.empty())
                        b->Args ({ m, rate, glide });
    }
}

BENCHMARK (eqStereo)->Apply (allModels)->MinTime (0.5);
