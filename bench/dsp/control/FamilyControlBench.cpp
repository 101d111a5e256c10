// Steady-state cost of one 32-sample block for the gate envelope, the slew smoother and a glide
// step, at 44.1 kHz and 192 kHz (argument: the sample rate in Hz).

#include "dsp/control/GateEnvelope.h"
#include "dsp/control/GlideRamp.h"
#include "dsp/control/SlewSmoother.h"

#include <benchmark/benchmark.h>

using namespace tw::dsp;

namespace
{
    // Each benchmark registered through this runs once per listed rate and reads that rate back as
    // state.range (0).
    void rates (benchmark::internal::Benchmark* b) { b->Arg (44100)->Arg (192000); }

    void BM_GateEnvelope (benchmark::State& state)
    {
        GateEnvelope gate;
        gate.setSampleRate ((float) state.range (0));
        SampleBlock in, gain;
        in.fill (2);
        in.scale (0.01f);

        for (auto _ : state)
        {
            gate.process (gain, in);
            benchmark::DoNotOptimize (gain.data());
        }
    }
    BENCHMARK (BM_GateEnvelope)->Apply (rates);

    void BM_SlewSmootherStereo (benchmark::State& state)
    {
        SlewSmoother smoother;
        smoother.prepare ((float) state.range (0), 2);
        // The two limits lie a factor of 100 apart (20 and 2000), so the indices 0 and 1 do not
        // share one setting.
        smoother.setLimit (20.0f, 0);
        smoother.setLimit (2000.0f, 1);
        smoother.setPosition (0.5f);
        SampleBlock l, r;
        l.fill (2);
        r.fill (2);

        for (auto _ : state)
        {
            // The loop does not refill l and r, so whatever process leaves in them is the input of
            // the next pass.
            smoother.process (l.data(), r.data());
            benchmark::DoNotOptimize (l.data());
        }
    }
    BENCHMARK (BM_SlewSmootherStereo)->Apply (rates);

    void BM_GlideRampStep (benchmark::State& state)
    {
        GlideRamp ramp (1.0f, true, false);
        bool up = true;

        for (auto _ : state)
        {
            // A new target is set only once the ramp has gone inactive, and it alternates 2, 1, 2
            // and so on. Without this the loop would soon time a ramp that has already arrived.
            if (! ramp.active)
            {
                ramp.setTarget (up ? 2.0f : 1.0f);
                up = ! up;
            }
            benchmark::DoNotOptimize (ramp.step());
        }
    }
    BENCHMARK (BM_GlideRampStep)->Apply (rates);
}
