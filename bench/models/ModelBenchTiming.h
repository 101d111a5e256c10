#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <vector>

namespace modelbench
{
    /** Times one call of `next` (one 32-sample host block) per benchmark iteration and reports
        ns_per_block (mean), worst_block_ns (the slowest call) and realtime_factor (the block's
        duration at the rate over the mean time). */
    template <typename Next, typename BeforeBlock>
    void timeBlocks (benchmark::State& state, double rate, Next&& next, std::vector<float>& outL, std::vector<float>& outR,
                     BeforeBlock&& beforeBlock)
    {
        double total = 0.0, worst = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            beforeBlock(); // untimed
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
        state.counters["realtime_factor"] = mean > 0.0 ? (32.0 / rate) * 1.0e9 / mean : 0.0;
    }

    /** Feeds `runner` (anything with process (outputs, inputs, 32)) a looping stereo tone, a
        220 Hz sine at 0.7 on the left and a cosine at 1.37 times its phase at 0.5 on the right,
        in 32-sample blocks: `settleBlocks` untimed, then timeBlocks, with `beforeBlock` run
        untimed before each timed block. */
    template <typename Runner, typename BeforeBlock>
    void timeToneBlocks (benchmark::State& state, Runner& runner, double rate, int settleBlocks, BeforeBlock&& beforeBlock)
    {
        constexpr int toneBlocks = 1024;
        std::vector<float> toneL (32 * toneBlocks), toneR (32 * toneBlocks), outL (32), outR (32);

        for (size_t i = 0; i < toneL.size(); ++i)
        {
            const double phase = 2.0 * M_PI * 220.0 * static_cast<double> (i) / rate;
            toneL[i] = 0.7f * static_cast<float> (std::sin (phase));
            toneR[i] = 0.5f * static_cast<float> (std::cos (phase * 1.37));
        }

        float* outs[2] = { outL.data(), outR.data() };
        int position = 0;
        auto next = [&]
        {
            const float* ins[2] = { toneL.data() + position * 32, toneR.data() + position * 32 };
            runner.process (outs, ins, 32);
            position = (position + 1) % toneBlocks;
        };

        for (int i = 0; i < settleBlocks; ++i)
            next();

        timeBlocks (state, rate, next, outL, outR, beforeBlock);
    }

    template <typename Runner>
    void timeToneBlocks (benchmark::State& state, Runner& runner, double rate, int settleBlocks)
    {
        timeToneBlocks (state, runner, rate, settleBlocks, [] {});
    }
}
