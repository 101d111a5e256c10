// Steady-state cost of one 32-sample block through the filter sections, filter stacks, clippers
// and rate changers, at 44.1 and 192 kHz (the rate only changes the coefficients).

#include "dsp/filters/BiquadSection.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/filters/DoubleSections.h"
#include "dsp/filters/FilterStack.h"
#include "dsp/resampling/Oversampling.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    // Holds the fixed 32-sample input the benches feed to their stages. Stages that work in place
    // get a fresh copy through refill() on every pass, while those with a separate output buffer
    // read `block` directly.
    struct Signal
    {
        Signal()
        {
            // The amplitudes add up to 0.9 at most, so the block stays inside ±1 before any stage
            // gain.
            for (int i = 0; i < kBlockSize; ++i)
                block[i] = 0.8f * (float) std::sin (0.13 * i) + 0.1f * (float) std::sin (1.9 * i);
        }

        /** Restores the test block (keeps the data in range when a stage has gain). */
        void refill (float* x) const noexcept
        {
            // The callers run this inside the timed loop, so their figures include this copy of 32
            // floats.
            for (int i = 0; i < kBlockSize; ++i)
                x[i] = block[i];
        }

        alignas (16) float block[kBlockSize];
    };

    // range (0) is the first argument of each registration below. Both rates are whole numbers
    // under 2^24, so the cast to float is exact.
    float rateOf (const benchmark::State& state) { return (float) state.range (0); }

    void BM_FirstOrderSection (benchmark::State& state)
    {
        Signal sig;
        FirstOrderSection s;
        // The rate is set before the design call because the coefficients depend on it.
        s.setSampleRate (rateOf (state));
        s.designLowShelf (300.0f, 2.0f);
        alignas (16) float x[kBlockSize];
        for (auto _ : state)
        {
            // processInPlace() overwrites x, so without the refill each pass would filter the
            // previous pass's output. The section itself lives outside the loop and carries its
            // state from pass to pass.
            sig.refill (x);
            s.processInPlace (x);
            benchmark::DoNotOptimize (x);
        }
    }

    void BM_BiquadSection (benchmark::State& state)
    {
        Signal sig;
        BiquadSection s;
        s.setSampleRate (rateOf (state));
        s.designPeak (6.0f, 2000.0f, 1.0f);
        alignas (16) float x[kBlockSize];
        for (auto _ : state)
        {
            sig.refill (x);
            s.processInPlace (x);
            benchmark::DoNotOptimize (x);
        }
    }

    void BM_DoubleBiquadSection (benchmark::State& state)
    {
        Signal sig;
        DoubleBiquadSection s;
        s.setSampleRate (rateOf (state));
        s.designFromAnalog (1.0, 2000.0, 4.0e7, 1.0, 6000.0, 4.0e7);
        alignas (16) float x[kBlockSize];
        alignas (16) double y[kBlockSize];
        for (auto _ : state)
        {
            sig.refill (x);
            // The result goes to the separate double buffer, so y and not x is what has to be kept
            // from being optimised away.
            s.process (y, x);
            benchmark::DoNotOptimize (y);
        }
    }

    // Uses four single sections purely as designers: no sample runs through them, only their
    // coefficients go into slots 0 to 3. Stack can be any type with a matching setBiquad().
    template <typename Stack>
    void designStack (Stack& stack, float rate)
    {
        BiquadSection s[4];
        for (auto& x : s)
            x.setSampleRate (rate);
        s[0].designLowPass (9000.0f, 0.8f);
        s[1].designPeak (4.0f, 1000.0f, 2.0f);
        s[2].designHighPass (50.0f, 1.2f);
        s[3].designHighShelf (-3.0f, 5000.0f, 0.7f, 0.7f);
        for (int i = 0; i < 4; ++i)
            stack.setBiquad (i, s[i].getCoefficients());
    }

    // Instantiated for BiquadStackNoDelay and BiquadStack. Both get the same four designs and the
    // same input, so their figures can be compared directly.
    template <typename Stack>
    void BM_BiquadStack (benchmark::State& state)
    {
        Signal sig;
        Stack stack;
        designStack (stack, rateOf (state));
        alignas (16) float x[kBlockSize];
        for (auto _ : state)
        {
            sig.refill (x);
            stack.process (x);
            benchmark::DoNotOptimize (x);
        }
    }

    template <typename Stack>
    void BM_BilinStack (benchmark::State& state)
    {
        Signal sig;
        Stack stack;
        FirstOrderSection f;
        f.setSampleRate (rateOf (state));
        f.designLowPass (5000.0f);
        // One design fills all four slots, so f needs designing only once.
        for (int i = 0; i < 4; ++i)
            stack.setFirstOrder (i, f.getCoefficients());
        alignas (16) float x[kBlockSize];
        for (auto _ : state)
        {
            sig.refill (x);
            stack.process (x);
            benchmark::DoNotOptimize (x);
        }
    }

    void BM_Clipper (benchmark::State& state)
    {
        Signal sig;
        Clipper c;
        const int type = (int) state.range (1);
        // Type 3 takes its own set of values; the other types share one set that is symmetrical
        // about zero. For example, argument 1 gives setup (0.5, -0.5, 1, 0.3, -0.3).
        if (type == 3)
            c.setup (0.0f, 0.0f, 3, -0.3f, 0.0f);
        else
            c.setup (0.5f, -0.5f, type, 0.3f, -0.3f);
        alignas (16) float x[kBlockSize];
        for (auto _ : state)
        {
            sig.refill (x);
            c.process (x, kBlockSize);
            benchmark::DoNotOptimize (x);
        }
    }

    void BM_Upsampler2x (benchmark::State& state)
    {
        Signal sig;
        Upsampler2x up;
        // Two output samples per input sample: 64 floats for a block of 32.
        alignas (16) float out[2 * kBlockSize];
        for (auto _ : state)
        {
            up.process (out, sig.block, kBlockSize);
            benchmark::DoNotOptimize (out);
        }
    }

    void BM_HalfbandUp2xDown2x (benchmark::State& state)
    {
        Signal sig;
        HalfbandUpsampler up;
        Resampler2x down;
        alignas (16) float high[2 * kBlockSize], out[kBlockSize];
        for (auto _ : state)
        {
            up.upsample32 (high, sig.block);
            downsample2x (down, out, high);
            // Only `out` is marked as used. It is computed from `high`, so the upsampling has to
            // be kept as well.
            benchmark::DoNotOptimize (out);
        }
    }

    void BM_Downsample2x (benchmark::State& state)
    {
        Signal sig;
        Upsampler2x up;
        Resampler2x down;
        alignas (16) float high[2 * kBlockSize], out[kBlockSize];
        // Filled once before the loop, so only the downsampling is timed. Each pass gets the same
        // 64 samples while `down` keeps its state.
        up.process (high, sig.block, kBlockSize);
        for (auto _ : state)
        {
            downsample2x (down, out, high);
            benchmark::DoNotOptimize (out);
        }
    }

    void BM_OversamplerRoundTrip (benchmark::State& state)
    {
        Signal sig;
        Oversampler o;
        // The second argument, 2 or 4, is the factor. It is set and the object reset before the
        // first block.
        o.setFactor ((int) state.range (1));
        o.reset();
        SampleBlock in;
        in.load (sig.block);
        // Sized for the larger factor, 4 * 32 = 128 floats, so the same buffer serves both.
        alignas (16) float high[4 * kBlockSize], out[kBlockSize];
        for (auto _ : state)
        {
            o.upsample (high, in);
            o.downsample (out, high);
            // Timed together with the two conversions, so the figure covers all three calls.
            o.delayDry (in);
            benchmark::DoNotOptimize (out);
        }
    }

    void BM_CubicUpsampler4x (benchmark::State& state)
    {
        Signal sig;
        CubicUpsampler4x up;
        alignas (16) float out[4 * kBlockSize];
        for (auto _ : state)
        {
            up.process (out, sig.block);
            benchmark::DoNotOptimize (out);
        }
    }

    void BM_RatioResampler (benchmark::State& state)
    {
        RatioResampler r;
        // Benchmark arguments are integers, so the ratio is passed in hundredths: 140 becomes 1.4.
        r.setRatio ((float) state.range (1) / 100.0f);
        // 4 + 128 + 8 = 140 floats. The first four stay zero and the sine starts at index 4.
        alignas (16) float in[4 + 4 * kBlockSize + 8] = {};
        for (int i = 4; i < (int) (sizeof (in) / sizeof (float)); ++i)
            in[i] = (float) std::sin (0.1 * i);
        SampleBlock out;
        for (auto _ : state)
        {
            // The count for this block is computed and stored before process() runs. The input
            // pointer never advances, so each pass starts at the same place in `in`.
            r.setConsumed (r.computeConsumed (kBlockSize));
            r.process (out, in);
            benchmark::DoNotOptimize (out.data());
        }
    }
}

// Expands to chained calls that begin with ->, so it must stand between a BENCHMARK (...) and its
// semicolon. It adds one run per rate.
#define RATES ->Arg (44100)->Arg (192000)

BENCHMARK (BM_FirstOrderSection)
RATES;
BENCHMARK (BM_BiquadSection)
RATES;
BENCHMARK (BM_DoubleBiquadSection)
RATES;
BENCHMARK_TEMPLATE (BM_BiquadStack, BiquadStackNoDelay)
RATES;
BENCHMARK_TEMPLATE (BM_BiquadStack, BiquadStack)
RATES;
BENCHMARK_TEMPLATE (BM_BilinStack, BilinStackNoDelay)
RATES;
BENCHMARK_TEMPLATE (BM_BilinStack, BilinStack)
RATES;
// Every rate is paired with every type, giving 10 runs; the first list is range (0), the second
// range (1).
BENCHMARK (BM_Clipper)->ArgsProduct ({ { 44100, 192000 }, { 0, 1, 2, 3, 4 } });
BENCHMARK (BM_Upsampler2x)
RATES;
BENCHMARK (BM_Downsample2x)
RATES;
BENCHMARK (BM_HalfbandUp2xDown2x)
RATES;
BENCHMARK (BM_OversamplerRoundTrip)->ArgsProduct ({ { 44100, 192000 }, { 2, 4 } });
BENCHMARK (BM_CubicUpsampler4x)
RATES;
BENCHMARK (BM_RatioResampler)->ArgsProduct ({ { 44100, 192000 }, { 80, 100, 140, 170, 250 } });
