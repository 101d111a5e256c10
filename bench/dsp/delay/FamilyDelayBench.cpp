// Steady-state cost of one 32-sample block for the multi-tap delay and the tick-following delay,
// at 44.1 kHz and 192 kHz (argument: the sample rate in Hz).

#include "dsp/delay/MultiTapDelay.h"
#include "dsp/delay/TickDelay.h"

#include <benchmark/benchmark.h>

using namespace tw::dsp;

namespace
{
    void rates (benchmark::internal::Benchmark* b) { b->Arg (44100)->Arg (192000); }

    void BM_MultiTapDelay32Taps (benchmark::State& state)
    {
        MultiTapDelay line;
        line.allocate ((int) state.range (0)); // one second
        int delays[32];
        float gains[32];
        for (int t = 0; t < 32; ++t)
        {
            delays[t] = 100 + t * 997;
            gains[t] = 1.0f / (float) (t + 1);
        }
        line.setTaps (32, delays, gains);
        SampleBlock in, out;
        in.fill (2);

        for (auto _ : state)
        {
            line.process (out, in);
            benchmark::DoNotOptimize (out.data());
        }
    }
    BENCHMARK (BM_MultiTapDelay32Taps)->Apply (rates);

    void BM_TickDelay (benchmark::State& state)
    {
        TickDelay delay;
        delay.setSampleRate ((float) state.range (0));
        delay.setIntervalCount (16);
        delay.reset();
        SampleBlock in, out;
        in.fill (2);

        for (auto _ : state)
        {
            delay.process (out, in, 200.0f);
            benchmark::DoNotOptimize (out.data());
        }
    }
    BENCHMARK (BM_TickDelay)->Apply (rates);
}
