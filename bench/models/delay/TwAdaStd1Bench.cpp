// Cost of the tapped delay run through its block runner, stereo, in its heaviest setting:
// all 12 taps on, regeneration on in "Verb", "Age" 100 %, a steady tone at the input.
// One iteration is one host block: 32 samples (one model block, each block timed alone) or
// 512 samples (sixteen model blocks per host call, as a host with a 512-sample buffer runs it).
// Counters:
//   ns_per_block    mean time of one 32-sample block
//   worst_block_ns  the slowest single host call seen, per 32-sample block it holds
//   realtime_factor the block's duration at the rate divided by the mean time per block

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    void tappedDelayStereo (benchmark::State& state)
    {
        const float rate = static_cast<float> (state.range (0));
        const int block = static_cast<int> (state.range (1));
        TPublicEffect runner (createModel (414));
        runner.prepare (rate, 2, 2);

        for (int k = 0; k < 6; ++k)
        {
            runner.setParameter (9 + 2 * k, 1.0f);  // tap k+1 left on
            runner.setParameter (21 + 2 * k, 1.0f); // tap k+1 right on
        }

        runner.setParameter (32, 1.0f);  // "Regeneration on/off"
        runner.setParameter (34, 80.0f); // "Regen Level"
        runner.setParameter (37, 2.0f);  // "Stereo Mode": Verb
        runner.setParameter (7, 100.0f); // "Age"
        runner.setParameter (43, 50.0f); // "Delay Mod": the sweep rate varies
        runner.setParameter (42, 2.0f);  // "Delay Sweep"

        constexpr int toneBlocks = 1024; // a stretch of input tone, played in a loop
        const size_t toneLength = static_cast<size_t> (block * toneBlocks);
        std::vector<float> toneL (toneLength), toneR (toneLength);
        std::vector<float> outL (static_cast<size_t> (block)), outR (static_cast<size_t> (block));

        for (size_t i = 0; i < toneL.size(); ++i)
        {
            const double phase = 2.0 * M_PI * 220.0 * static_cast<double> (i) / rate;
            toneL[i] = 0.3f * static_cast<float> (std::sin (phase));
            toneR[i] = 0.3f * static_cast<float> (std::cos (phase * 1.01));
        }

        float* outs[2] = { outL.data(), outR.data() };
        int position = 0;

        auto next = [&]
        {
            const float* ins[2] = { toneL.data() + position * block, toneR.data() + position * block };
            position = (position + 1) % toneBlocks;
            return std::array<const float*, 2> { ins[0], ins[1] };
        };

        // Past the initial fade, with the lines and the regeneration filled.
        for (int i = 0; i < 64000 / block; ++i)
            runner.process (outs, next().data(), block);

        double total = 0.0, worst = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            const auto ins = next();
            const auto start = std::chrono::steady_clock::now();
            runner.process (outs, ins.data(), block);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());

            const double ns = std::chrono::duration<double, std::nano> (end - start).count();
            total += ns;
            worst = std::max (worst, ns);
            blocks += block / 32;
        }

        const double mean = blocks > 0 ? total / static_cast<double> (blocks) : 0.0;
        state.counters["ns_per_block"] = mean;
        state.counters["worst_block_ns"] = worst / (block / 32);
        state.counters["realtime_factor"] = mean > 0.0 ? (32.0 / static_cast<double> (rate)) * 1.0e9 / mean : 0.0;
    }
}

BENCHMARK (tappedDelayStereo)
    ->ArgNames ({ "rate", "host_block" })
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 32, 512 } })
    ->MinTime (1.0);
