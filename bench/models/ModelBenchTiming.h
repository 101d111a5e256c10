#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace modelbench
{
    /** Times one call of `next` (one 32-sample host block) per benchmark iteration and reports
        ns_per_block (mean), worst_block_ns (the slowest call) and realtime_factor (the block's
        duration at the rate over the mean time). */
    template <typename Next>
    void timeBlocks (benchmark::State& state, double rate, Next&& next, std::vector<float>& outL, std::vector<float>& outR)
    {
        double total = 0.0, worst = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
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
}
