// Steady-state cost of the block runner and of the block maths, per 32-sample block.
// The "per_block" counter is the time of one 32-sample block (per channel for the block maths).
// Rates: 44.1 and 192 kHz (the rate reaches the model's coefficients; the block work is the same).

#include "dsp/util/DspPlatform.h"
#include "dsp/blocks/SampleBlock.h"
#include "dsp/effect/TPublicEffect.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tw::dsp;

namespace
{
    /** A light stereo model (a one-pole low pass and a gain per channel), so the figures show
        the runner's own cost rather than a model's. */
    class OnePoleModel : public TEffect
    {
    public:
        // Clears only the filter memory. The coefficient stays, so reset and prepare may come in
        // either order.
        void reset() override { state[0] = state[1] = 0.0f; }

        void prepare (float sampleRate, int, int) override
        {
            // The one-pole coefficient for a corner of 1 kHz: 1 - exp (-2 pi fc / rate). It is
            // about 0.133 at 44.1 kHz and 0.032 at 192 kHz, so the smoothing takes the same time
            // at both rates.
            coefficient = 1.0f - std::exp (-6.283f * 1000.0f / sampleRate);
        }

        float setParameterNormalised (int, float, bool) override { return 0.0f; }

        void process (SampleBlock* outputs, const SampleBlock* inputs, int) override
        {
            for (int c = 0; c < 2; ++c)
            {
                // The state is kept in a local during the loop and stored once at the end. The
                // outputs are floats as well, so with the member used directly the compiler would
                // have to allow for each output write changing it.
                float s = state[c];

                for (int i = 0; i < kBlockSize; ++i)
                {
                    s += coefficient * (inputs[c][i] - s);
                    // The input sample is read before the output sample of the same index is
                    // written, so the loop also holds when both are the same memory.
                    outputs[c][i] = s;
                }

                state[c] = s;
                // The gain is applied after the state was saved and only to the output. Scaling
                // inside the loop through s would feed the gain back into the filter.
                blockScale (outputs[c].data(), 0.8f);
            }
        }

    private:
        // Holds until prepare works out the value for the real rate.
        float coefficient = 0.1f;
        float state[2] = { 0.0f, 0.0f };
    };

    /** Copies its inputs: what is left is the runner's own cost. */
    class PassModel : public TEffect
    {
    public:
        void reset() override {}
        // Neither model has parameters, so the index and the value are ignored.
        float setParameterNormalised (int, float, bool) override { return 0.0f; }
        void process (SampleBlock* outputs, const SampleBlock* inputs, int) override
        {
            outputs[0].copyFrom (inputs[0]);
            outputs[1].copyFrom (inputs[1]);
        }
    };

    // The seed is fixed, so each run of a benchmark sees the same samples. The values are uniform
    // from -1 up to, but not including, 1, and different seeds keep the channels from being
    // identical.
    std::vector<float> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (n);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    void setPerBlock (benchmark::State& state, double blocksPerIteration)
    {
        // The rate flag multiplies the value by the iterations and divides by the time, giving
        // blocks per second; kInvert turns that into seconds per block. With 16 blocks per
        // iteration and 320 ns per iteration the counter shows 20 ns.
        state.counters["per_block"] = benchmark::Counter (blocksPerIteration,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    // Arguments: sample rate in Hz, host block length in samples.
    template <typename Model>
    void BM_TPublicEffect (benchmark::State& state)
    {
        const auto rate = static_cast<float> (state.range (0));
        const auto hostBlock = static_cast<int> (state.range (1));

        // The model is allocated here and not deleted here; its lifetime is left to the runner.
        // BM_StereoBlockRunner passes the address of a local instead.
        TPublicEffect runner (new Model());
        runner.prepare (rate, 2, 2);
        runner.reset();

        auto left = noise (static_cast<size_t> (hostBlock), 1);
        auto right = noise (static_cast<size_t> (hostBlock), 2);
        std::vector<float> outL (left.size()), outR (right.size());
        const float* ins[2] = { left.data(), right.data() };
        float* outs[2] = { outL.data(), outR.data() };

        for (auto _ : state)
        {
            runner.process (outs, ins, hostBlock);
            benchmark::DoNotOptimize (outL.data());
            benchmark::ClobberMemory();
        }

        // The division is done in double because a host block need not be a whole number of
        // blocks: 500 samples are 15.625 blocks and 33 are 1.03. Integer division would give 15
        // and 1 and make the cost per block look too high.
        setPerBlock (state, hostBlock / static_cast<double> (kBlockSize));
        // Asked after the loop, so it reports the state the runner was in once the timed calls
        // were done.
        state.SetLabel (runner.isAligned() ? "in place" : "through FIFOs");
    }

    template <typename Model>
    void BM_StereoBlockRunner (benchmark::State& state)
    {
        const auto rate = static_cast<float> (state.range (0));
        const auto hostBlock = static_cast<int> (state.range (1));

        // Declared before the runner, so it is destroyed after it and the pointer the runner was
        // given stays valid for the runner's whole life. The model is prepared directly, as the
        // runner gets only that pointer.
        Model model;
        model.prepare (rate, 2, 2);
        StereoBlockRunner runner (&model);

        auto left = noise (static_cast<size_t> (hostBlock), 1);
        auto right = noise (static_cast<size_t> (hostBlock), 2);
        std::vector<float> outL (left.size()), outR (right.size());
        const float* ins[2] = { left.data(), right.data() };
        float* outs[2] = { outL.data(), outR.data() };

        for (auto _ : state)
        {
            runner.process (outs, ins, hostBlock);
            benchmark::DoNotOptimize (outL.data());
            benchmark::ClobberMemory();
        }

        setPerBlock (state, hostBlock / static_cast<double> (kBlockSize));
    }

    void runnerArguments (benchmark::internal::Benchmark* b)
    {
        // 32 and 512 are whole multiples of the block (1 and 16). The others leave a remainder: 20
        // samples for 500, 1 for 33 and 16 for 30000. That makes ten runs per model and runner.
        for (int rate : { 44100, 192000 })
            for (int hostBlock : { 32, 512, 500, 33, 30000 })
                b->Args ({ rate, hostBlock });
    }

    BENCHMARK_TEMPLATE (BM_TPublicEffect, PassModel)->Apply (runnerArguments);
    BENCHMARK_TEMPLATE (BM_TPublicEffect, OnePoleModel)->Apply (runnerArguments);
    BENCHMARK_TEMPLATE (BM_StereoBlockRunner, PassModel)->Apply (runnerArguments);
    BENCHMARK_TEMPLATE (BM_StereoBlockRunner, OnePoleModel)->Apply (runnerArguments);

    //==============================================================================
    // Block maths: one second of audio at the given rate, worked block by block, so the data
    // streams through the cache as it does in a model.
    template <typename Op>
    void runBlockMaths (benchmark::State& state, Op op)
    {
        const auto rate = static_cast<size_t> (state.range (0));
        // Whole blocks only: 44100 / 32 gives 1378 blocks, so the last 4 samples of that second
        // are left out; 192000 gives exactly 6000. All buffers are sized from this count, so the
        // offsets below stay inside them.
        const size_t blocks = rate / kBlockSize;
        auto a = noise (blocks * kBlockSize, 3);
        auto b = noise (blocks * kBlockSize, 4);
        // Starts as a copy of a, so the operations that change out in place have real signal to
        // work on. It is not restored between iterations, so those operations go on from their
        // earlier results.
        std::vector<float> out (a);
        // Matters for the operations that scale out again and again, as its values can shrink
        // until they become denormal, and many processors handle those much more slowly. It has to
        // stay in scope for the whole loop.
        const ScopedFlushDenormals noDenormals; // as the runners do around every model

        for (auto _ : state)
        {
            // The three pointers advance together, one block at a time, so an operation may touch
            // only kBlockSize samples from each.
            for (size_t k = 0; k < blocks; ++k)
                op (out.data() + k * kBlockSize, a.data() + k * kBlockSize, b.data() + k * kBlockSize);

            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }

        setPerBlock (state, static_cast<double> (blocks));
    }

    // Takes the results of blockPeak and blockEnergy, whose operations write nothing to out. It
    // keeps adding up over all iterations and runs, so its value means nothing in itself.
    float sink = 0.0f;

    void BM_BlockAddScaled (benchmark::State& s)
    {
        // Adds onto out in place without a restart, so the sums in out keep growing from iteration
        // to iteration.
        runBlockMaths (s, [] (float* o, const float*, const float* b)
                       { blockAddScaled (o, b, 0.5f); });
    }
    void BM_BlockSum (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float* a, const float* b)
                       { blockSum (o, a, b); });
    }
    void BM_BlockCrossfade (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float*, const float* b)
                       { blockCrossfade (o, b, 0.25f); });
    }
    void BM_BlockScaleRamp (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float*, const float*)
                       { blockScaleRamp (o, 0.9f, 1.0f); });
    }
    void BM_BlockMaxAbsOf (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float* a, const float* b)
                       { blockMaxAbsOf (o, a, b); });
    }
    void BM_BlockLimit (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float*, const float*)
                       { blockLimit (o); });
    }
    void BM_BlockPeak (benchmark::State& s)
    {
        runBlockMaths (s, [] (float*, const float* a, const float*)
                       { sink += blockPeak (a); });
    }
    void BM_BlockEnergy (benchmark::State& s)
    {
        runBlockMaths (s, [] (float*, const float* a, const float*)
                       { sink += blockEnergy (a); });
    }
    void BM_NoiseFill (benchmark::State& s)
    {
        runBlockMaths (s, [] (float* o, const float*, const float*)
                       { SampleBlock (o).fill (2); });
    }
    void BM_GainRampBlock (benchmark::State& s)
    {
        // The ramp and the target live outside the operation and are captured by reference, so
        // each block goes on from where the last one ended.
        GainRampBlock ramp (0.0f);
        float target = 1.0f;
        runBlockMaths (s, [&] (float* o, const float*, const float*)
                       {
            // The target alternates 0, 1, 0, 1. Both rates give an even number of blocks (1378 and
            // 6000), so a given block gets the same target in every iteration. Only the very first
            // block has no distance to cover, since the ramp also starts at 0.
            target = 1.0f - target;
            ramp.fillTowards (target);
            blockMultiply (o, ramp.getBlock().data()); });
    }

    void rates (benchmark::internal::Benchmark* b)
    {
        b->Arg (44100)->Arg (192000);
    }

    BENCHMARK (BM_BlockAddScaled)->Apply (rates);
    BENCHMARK (BM_BlockSum)->Apply (rates);
    BENCHMARK (BM_BlockCrossfade)->Apply (rates);
    BENCHMARK (BM_BlockScaleRamp)->Apply (rates);
    BENCHMARK (BM_BlockMaxAbsOf)->Apply (rates);
    BENCHMARK (BM_BlockLimit)->Apply (rates);
    BENCHMARK (BM_BlockPeak)->Apply (rates);
    BENCHMARK (BM_BlockEnergy)->Apply (rates);
    BENCHMARK (BM_NoiseFill)->Apply (rates);
    BENCHMARK (BM_GainRampBlock)->Apply (rates);
}
