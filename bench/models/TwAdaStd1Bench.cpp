// Cost of the tapped delay run through its block runner, stereo, in its heaviest setting:
// all 12 taps on, regeneration on in "Verb", "Age" 100 %, a steady tone at the input.
// One iteration is one host block of 32 samples (one model block). Counters:
//   ns_per_block    mean time of one 32-sample block
//   worst_block_ns  the slowest single block seen
//   realtime_factor the block's duration at the rate divided by the mean time per block

#include "dsp/TPublicEffect.h"
#include "models/ModelFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    void tappedDelayStereo (benchmark::State& state)
    {
        const float rate = static_cast<float> (state.range (0));
        TPublicEffect runner (createModel (414));
        runner.prepare (rate, 2, 2);

        for (int k = 0; k < 6; ++k)
        {
            runner.setParameter (9 + 2 * k, 1.0f);      // tap k+1 left on
            runner.setParameter (21 + 2 * k, 1.0f);     // tap k+1 right on
        }

        runner.setParameter (32, 1.0f);     // "Regeneration on/off"
        runner.setParameter (34, 80.0f);    // "Regen Level"
        runner.setParameter (37, 2.0f);     // "Stereo Mode": Verb
        runner.setParameter (7, 100.0f);    // "Age"
        runner.setParameter (43, 50.0f);    // "Delay Mod": the sweep rate varies
        runner.setParameter (42, 2.0f);     // "Delay Sweep"

        constexpr int block = 32;
        constexpr int toneBlocks = 1024;       // a stretch of input tone, played in a loop
        std::vector<float> toneL (block * toneBlocks), toneR (block * toneBlocks), outL (block), outR (block);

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
        for (int i = 0; i < 2000; ++i)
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
            ++blocks;
        }

        const double mean = blocks > 0 ? total / static_cast<double> (blocks) : 0.0;
        state.counters["ns_per_block"] = mean;
        state.counters["worst_block_ns"] = worst;
        state.counters["realtime_factor"] = mean > 0.0 ? (block / static_cast<double> (rate)) * 1.0e9 / mean : 0.0;
    }
}

BENCHMARK (tappedDelayStereo)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->MinTime (1.0);
