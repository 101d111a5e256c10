// Cost of the vocal processor behind its block runner, stereo, one 32-sample block per
// iteration, with every section on in its heaviest setting (4x oversampled front end, the tape
// simulation with wow and flutter, both dynamics stages with the gate, the longest space
// response, the echo's three-head model, the limiter driven), at 44.1 and 192 kHz; once with
// the FET compressor and once with the optical one.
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
    std::vector<std::pair<int, float>> heaviestRows (float compressorModel)
    {
        return { { 64, 2.0f }, { 2, 2.0f }, { 3, 6.0f }, { 66, 1.0f }, { 8, 7.0f }, { 9, 12.0f }, { 14, 4.0f }, { 15, 6.0f }, { 19, 5.0f }, { 20, 10.0f }, { 22, 10.0f }, { 27, compressorModel }, { 28, 18.0f }, { 71, -40.0f }, { 34, 3.0f }, { 36, 6.0f }, { 38, -4.0f }, { 40, 5.0f }, { 68, 1.0f }, { 45, 20.0f }, { 46, 5.0f }, { 67, 0.02f }, { 48, 3.0f }, { 52, 4.0f }, { 53, 5.0f }, { 60, -20.0f }, { 72, 200.0f } };
    }

    void vocalStereo (benchmark::State& state)
    {
        const float compressorModel = static_cast<float> (state.range (0));
        const float rate = static_cast<float> (state.range (1));
        state.SetLabel (compressorModel < 3.0f ? "FenWarbler, FET compressor" : "FenWarbler, optical compressor");

        TPublicEffect runner (createModel (415));
        runner.prepare (rate, 2, 2);
        for (const auto& [row, value] : heaviestRows (compressorModel))
            runner.setParameter (row, value);

        modelbench::timeToneBlocks (state, runner, static_cast<double> (rate), 4 * 1024); // past the response crossfade, into steady compression
    }

    void settings (benchmark::internal::Benchmark* b)
    {
        for (int compressor : { 0, 3 })
            for (int rate : { 44100, 192000 })
                b->Args ({ compressor, rate });
    }
}

BENCHMARK (vocalStereo)->Apply (settings)->MinTime (0.5);
