// Cost of one 32-sample block of the pitch detector (averaged over its two alternating blocks:
// sums update and estimate), at 44.1 kHz and 192 kHz (argument: the sample rate in Hz); the
// decimation keeps the analysis near 22 kHz (2 at 44.1 kHz, 8 at 192 kHz), lowest pitch 50 Hz.

#include "dsp/analysis/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    void BM_PitchDetector (benchmark::State& state)
    {
        const float rate = (float) state.range (0);
        PitchDetector detector;
        detector.setup (rate, rate > 100000.0f ? 8 : 2, 50.0f, 0.7f);
        SampleBlock blocks[64];
        for (int n = 0; n < 64; ++n)
            for (int i = 0; i < kBlockSize; ++i)
                blocks[n][i] = 0.5f * std::sin (2.0f * 3.14159265f * 200.0f / rate * (float) (n * kBlockSize + i));
        int n = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (detector.process (blocks[n]));
            n = (n + 1) & 63;
        }
    }
    BENCHMARK (BM_PitchDetector)->Arg (44100)->Arg (192000);
}
