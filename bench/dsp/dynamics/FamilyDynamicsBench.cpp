// Steady-state cost of one 32-sample block for the family's nonlinear blocks (saturation stage,
// dropout generator, envelope limiter, diode clipper, grid and drifting shapers, triode curve
// stage), at 44.1 kHz and 192 kHz (argument: the sample rate in Hz). One channel unless named.

#include "dsp/dynamics/DiodeClipper.h"
#include "dsp/dynamics/DropoutGenerator.h"
#include "dsp/dynamics/EnvelopeLimiter.h"
#include "dsp/dynamics/GridShaper.h"
#include "dsp/dynamics/SaturationStage.h"
#include "dsp/dynamics/TriodeStage.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    // For the benchmarks whose only argument is the rate; the saturation stage lists its own
    // pairs, as it also takes a voicing.
    void rates (benchmark::internal::Benchmark* b) { b->Arg (44100)->Arg (192000); }

    // The phase starts at 0 and reaches 0.07 * 31 = 2.17 radians, so a block holds about a third
    // of a cycle. All its samples are zero or positive, with the peak near sample 22. A block used
    // again and again therefore steps from about 0.83 of the amplitude back to 0 at each boundary.
    void sine (SampleBlock& b, float amplitude)
    {
        for (int i = 0; i < kBlockSize; ++i)
            b[i] = amplitude * std::sin (0.07f * (float) i);
    }

    void BM_SaturationStage (benchmark::State& state)
    {
        const int voicing = (int) state.range (1);
        SaturationStage stage;
        stage.setSampleRate ((float) state.range (0));
        stage.setVoicing (voicing);
        stage.setDrive (2.0f);
        // Designed after setSampleRate and setVoicing, so neither of those calls can replace this
        // high-pass.
        stage.getPostFilter().designHighPass (35.0f);
        SampleBlock in, signal, scratch;
        sine (in, 0.8f);

        for (auto _ : state)
        {
            // The stage works in place, so the input is restored before each pass; otherwise the
            // stage would be fed its own output and the level would drift away from 0.8. The copy
            // is part of the measured time, here and in the other benchmarks that do the same.
            signal.copyFrom (in);
            stage.processWithMeter (signal, scratch);
            benchmark::DoNotOptimize (signal.data());
        }
    }
    // Every rate is paired with every voicing, which makes six runs.
    BENCHMARK (BM_SaturationStage)->ArgsProduct ({ { 44100, 192000 }, { 0, 1, 2 } });

    void BM_DropoutGeneratorStereo (benchmark::State& state)
    {
        DropoutGenerator dropout;
        dropout.init ((float) state.range (0), 2);
        SampleBlock blocks[2];
        sine (blocks[0], 0.5f);
        sine (blocks[1], 0.5f);

        for (auto _ : state)
        {
            // Unlike the other stages, the blocks are not restored between passes, so each pass
            // works on what the last one left in them.
            dropout.process (blocks);
            benchmark::DoNotOptimize (blocks[0].data());
        }
    }
    BENCHMARK (BM_DropoutGeneratorStereo)->Apply (rates);

    void BM_EnvelopeLimiter (benchmark::State& state)
    {
        EnvelopeLimiter limiter;
        limiter.setSampleRate ((float) state.range (0));
        SampleBlock in, b;
        // Twice the 1.0 passed to process below: the samples from index 8 (2 * sin (0.56) = 1.06)
        // to the end of the block exceed it, so most of each block is over the limit.
        sine (in, 2.0f);

        for (auto _ : state)
        {
            b.copyFrom (in);
            limiter.process (b, 1.0f);
            benchmark::DoNotOptimize (b.data());
        }
    }
    BENCHMARK (BM_EnvelopeLimiter)->Apply (rates);

    void BM_DiodeClipper (benchmark::State& state)
    {
        DiodeClipper clipper;
        clipper.setSampleRate ((float) state.range (0));
        SampleBlock in, b;
        sine (in, 150.0f);

        for (auto _ : state)
        {
            b.copyFrom (in);
            // The return value is handed to DoNotOptimize, so the call counts as used although b
            // is not read afterwards.
            benchmark::DoNotOptimize (clipper.process (b.data(), kBlockSize));
        }
    }
    BENCHMARK (BM_DiodeClipper)->Apply (rates);

    void BM_GridShaperStereo (benchmark::State& state)
    {
        GridShaper shaper;
        shaper.setSampleRate ((float) state.range (0), 2);
        shaper.setOperatingPoint (50.0f, 180.0f, 300.0f);
        SampleBlock in, l, r;
        sine (in, 100.0f);

        for (auto _ : state)
        {
            // Both channels start from the same samples but need a block of their own, since the
            // shaper overwrites the two it is given.
            l.copyFrom (in);
            r.copyFrom (in);
            shaper.process (l.data(), r.data(), kBlockSize);
            benchmark::DoNotOptimize (l.data());
        }
    }
    BENCHMARK (BM_GridShaperStereo)->Apply (rates);

    void BM_DriftingShaperStereo (benchmark::State& state)
    {
        DriftingShaper shaper;
        shaper.setSampleRate ((float) state.range (0), 2);
        shaper.setMorph (0.3f);
        SampleBlock in, l, r;
        sine (in, 100.0f);

        for (auto _ : state)
        {
            l.copyFrom (in);
            r.copyFrom (in);
            shaper.process (l.data(), r.data(), kBlockSize);
            benchmark::DoNotOptimize (l.data());
        }
    }
    BENCHMARK (BM_DriftingShaperStereo)->Apply (rates);

    void BM_TriodeCurveStage (benchmark::State& state)
    {
        TriodeCurveStage stage; // built-in curve
        stage.setSampleRate ((float) state.range (0));
        stage.load (100000.0f, 1500.0f, 1000000.0f, 300.0f, 2.2e-8f, 2.2e-5f);
        SampleBlock in, b;
        sine (in, 3.0f);

        for (auto _ : state)
        {
            b.copyFrom (in);
            // The stage takes an array of blocks and a count, so one channel is passed as the
            // address of a single block with a count of 1.
            stage.process (&b, 1);
            benchmark::DoNotOptimize (b.data());
        }
    }
    BENCHMARK (BM_TriodeCurveStage)->Apply (rates);
}
