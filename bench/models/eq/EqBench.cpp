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

        constexpr int toneBlocks = 1024;
        std::vector<float> toneL (32 * toneBlocks), toneR (32 * toneBlocks), outL (32), outR (32);

        for (size_t i = 0; i < toneL.size(); ++i)
        {
            const double phase = 2.0 * M_PI * 220.0 * static_cast<double> (i) / rate;
            toneL[i] = 0.7f * static_cast<float> (std::sin (phase));
            toneR[i] = 0.5f * static_cast<float> (std::cos (phase * 1.37));
        }

        float* outs[2] = { outL.data(), outR.data() };
        int position = 0, count = 0;
        float target = 1.0f;
        auto next = [&]
        {
            const float* ins[2] = { toneL.data() + position * 32, toneR.data() + position * 32 };
            runner.process (outs, ins, 32);
            position = (position + 1) % toneBlocks;
        };

        for (int i = 0; i < 2 * toneBlocks; ++i) // settle every glide and gain
            next();

        double total = 0.0, worst = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            if (gliding && count++ % 64 == 0)
            {
                for (int row : model.glideRows)
                    runner.setParameterNormalised (row, target, false);

                target = 1.0f - target;
            }

            const auto start = std::chrono::steady_clock::now();
            next();
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());

            const double ns = std::chrono::duration<double, std::nano> (end - start).count();
            total += ns;
            worst = std::max (worst, ns);
            ++blocks;
        }

        const double mean = blocks > 0 ? total / static_cast<double> (blocks) : 0.0;
        state.counters["ns_per_block"] = mean;
        state.counters["worst_block_ns"] = worst;
        state.counters["realtime_factor"] = mean > 0.0 ? (32.0 / static_cast<double> (rate)) * 1.0e9 / mean : 0.0;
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
