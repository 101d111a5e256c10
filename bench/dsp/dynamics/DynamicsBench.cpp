// Steady-state cost of one 32-sample block for the detectors, the oscillator, the delay-line
// readers and the compressor core, at 44.1 kHz and 192 kHz (argument: the sample rate in Hz).

#include "dsp/control/BlockLfo.h"
#include "dsp/dynamics/CompressorCore.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/control/Smoothers.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    void fillNoise (SampleBlock& block, float level)
    {
        // The level is applied afterwards as a plain factor, and the callers fill their inputs
        // before the timed loop, so generating the signal is not part of their figures.
        block.fill (2);
        block.scale (level);
    }

    void rates (benchmark::internal::Benchmark* b)
    {
        b->Arg (44100)->Arg (192000);
    }

    //==============================================================================
    void BM_EnvelopeDetectorStereo (benchmark::State& state)
    {
        EnvelopeDetector detector;
        detector.setSampleRate (static_cast<float> (state.range (0)));
        detector.setFastAttack (true);
        SampleBlock l, r;
        fillNoise (l, 0.5f);
        fillNoise (r, 0.5f);

        for (auto _ : state)
            benchmark::DoNotOptimize (detector.processStereo (l, r));
    }
    BENCHMARK (BM_EnvelopeDetectorStereo)->Apply (rates);

    void BM_EnvelopeDetectorMono (benchmark::State& state)
    {
        EnvelopeDetector detector;
        detector.setSampleRate (static_cast<float> (state.range (0)));
        SampleBlock x;
        fillNoise (x, 0.5f);

        for (auto _ : state)
            benchmark::DoNotOptimize (detector.processMono (x));
    }
    BENCHMARK (BM_EnvelopeDetectorMono)->Apply (rates);

    void BM_PeakHoldFollower (benchmark::State& state)
    {
        PeakHoldFollower follower;
        follower.setSampleRate (static_cast<float> (state.range (0)), 2);
        // The follower takes its input as an array of blocks, so the array length has to match the
        // channel count of 2 given to setSampleRate.
        SampleBlock in[2], out;
        fillNoise (in[0], 0.5f);
        fillNoise (in[1], 0.5f);

        for (auto _ : state)
        {
            follower.process (out, in);
            benchmark::DoNotOptimize (out.data());
        }
    }
    BENCHMARK (BM_PeakHoldFollower)->Apply (rates);

    void BM_BlockLfo (benchmark::State& state)
    {
        BlockLfo lfo;
        lfo.setSampleRate (static_cast<float> (state.range (0)));
        lfo.set (0.7f, 0.3f, 3);

        for (auto _ : state)
            benchmark::DoNotOptimize (lfo.next());
    }
    BENCHMARK (BM_BlockLfo)->Apply (rates);

    void BM_SmoothedGain (benchmark::State& state)
    {
        SmoothedGain gain;
        gain.setValue (0.7f);

        for (auto _ : state)
        {
            // Keeps the gain moving: above 0.5 the target is 0.1, otherwise 0.9, so the target is
            // at least 0.4 away from the current value in every pass. At 0.6, for example, the
            // gain heads for 0.1 and turns round once it is at 0.5 or below. A fixed target would
            // let the smoother settle.
            gain.setValue (gain.getCurrent() > 0.5f ? 0.1f : 0.9f);
            benchmark::DoNotOptimize (gain.next());
        }
    }
    // Registered without arguments, because this benchmark hands the gain no sample rate.
    BENCHMARK (BM_SmoothedGain);

    //==============================================================================
    enum class Read
    {
        // The baseline. Every kind writes the input block first, so subtracting this figure from
        // another leaves the cost of that read alone.
        write,
        block,
        blockAdd,
        linear,
        linearAdd,
        cubic,
        cubicAdd
    };

    // The kind is a template argument, so the switch in the loop depends on a constant and can be
    // resolved at compile time for each instance.
    template <Read kind>
    void BM_DelayRead (benchmark::State& state)
    {
        const int rate = static_cast<int> (state.range (0));
        // The line must be longer than the largest delay read: at 192 kHz that is 144000 samples
        // plus the swing of 3, well within 262144.
        BasicDelay line (262144);
        line.clear();
        SampleBlock in, out;
        fillNoise (in, 0.5f);
        out.fill (0);

        // About 0.75 s back, gliding a little every block (as a modulated tap does).
        const float base = 0.75f * static_cast<float> (rate);
        // The position counts in 1/8192 of a sample. At 192 kHz it is 144000 * 8192 = 1179648000,
        // which still fits a 32-bit int; a delay of 262144 samples would be 2^31 and overflow.
        int position = static_cast<int> (base * 8192.0f);
        int block = 0;

        for (auto _ : state)
        {
            // The write comes before the read in each pass, so the delay is counted with the
            // newest block already in the line.
            line.write (in);
            // The swing is 3 samples either way, with a period of about 628 blocks, so the delay
            // moves by at most about 0.03 samples per block. The sine is worked out for every
            // kind, the write baseline included, so it cancels when figures are compared.
            const float delay = base + 3.0f * std::sin (0.01f * static_cast<float> (block++));

            switch (kind)
            {
                case Read::write: break;
                // The block reads take whole samples, so the cast drops the fraction of the
                // gliding delay.
                case Read::block: line.read (out.data(), static_cast<int> (delay)); break;
                case Read::blockAdd: line.readAdd (out.data(), static_cast<int> (delay), 0.5f); break;
                // The interpolating reads start at the position passed in and head for the new
                // delay. The returned position has to be kept for the next pass, or each block
                // would start again from the old place.
                case Read::linear: position = line.readLinear (out.data(), position, delay, 0.5f); break;
                case Read::linearAdd: position = line.readLinearAdd (out.data(), position, delay, 0.5f); break;
                case Read::cubic: position = line.readCubic (out.data(), position, delay, 0.5f); break;
                case Read::cubicAdd: position = line.readCubicAdd (out.data(), position, delay, 0.5f); break;
            }

            benchmark::DoNotOptimize (out.data());
            // The write kind never touches out in the loop, so the line's own memory is its only
            // result. This barrier makes the compiler treat memory as observed, so stores to it
            // have to be carried out.
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::write)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::block)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::blockAdd)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::linear)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::linearAdd)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::cubic)->Apply (rates);
    BENCHMARK_TEMPLATE (BM_DelayRead, Read::cubicAdd)->Apply (rates);

    void BM_DelayComb (benchmark::State& state)
    {
        DelayItem line (8192);
        line.clear();
        // A delay of 0.03 s is about 1323 samples at 44.1 kHz and 5760 at 192 kHz, both below the
        // 8192 samples of the line. A longer time or a higher rate must keep to that limit.
        line.setDelay (static_cast<int> (0.03 * static_cast<double> (state.range (0))));
        // Below 1, so that the recirculating signal dies away and does not build up over the many
        // passes.
        line.setFeedback (0.7f);
        SampleBlock in, out;
        fillNoise (in, 0.5f);

        for (auto _ : state)
        {
            line.processComb (out.data(), in.data());
            benchmark::DoNotOptimize (out.data());
        }
    }
    BENCHMARK (BM_DelayComb)->Apply (rates);

    void BM_CombVariable (benchmark::State& state)
    {
        CombVariable comb (16384);
        comb.clear();
        SampleBlock in, out;
        fillNoise (in, 0.5f);
        int block = 0;

        for (auto _ : state)
        {
            // The delay glides between 1580 and 1620 samples at either rate, so it is not a fixed
            // time, and it stays far below the 16384 given to the constructor.
            comb.process (out.data(), in.data(), 1600.0f + 20.0f * std::sin (0.01f * static_cast<float> (block++)));
            benchmark::DoNotOptimize (out.data());
        }
    }
    BENCHMARK (BM_CombVariable)->Apply (rates);

    //==============================================================================
    void BM_CompressorCoreStereo (benchmark::State& state)
    {
        const float rate = static_cast<float> (state.range (0));
        CompressorCore core;
        core.setSampleRate (rate, 2);
        core.detectorFilter[0].designHighPass (200.0f);
        core.detectorFilter[1].designHighPass (200.0f);
        core.gainSmoother.designLowPass (157.0f);

        // Each output filter is told the rate before its design, since designDoubleShelf receives
        // only frequencies and widths.
        for (auto& f : core.outputFilter)
        {
            f.setSampleRate (rate);
            f.designDoubleShelf (100.0f, 0.85f, 18000.0f, 0.85f);
        }

        // Both calls come before the threshold and the coefficients are written, so neither can
        // undo those values.
        core.reset();
        core.clearState();
        core.thresholdDb = -9.0f;
        // The same threshold as a linear factor: 10^(-9 / 20) = 10^-0.45, about 0.355. The two
        // fields are set separately here, so changing one means changing the other.
        core.thresholdLinear = std::pow (10.0f, -0.45f);
        // Raised to the power of rate * 0.02 samples (882 at 44.1 kHz) this gives 10^-2, so 1 % of
        // a step is left after 20 ms.
        core.attackCoefficient = std::pow (10.0f, -2.0f / (rate * 0.02f));
        // A different convention from the attack: after 0.3 s (13230 samples at 44.1 kHz) the
        // factor has fallen to 1 / e, about 37 %, not to 1 %.
        core.releaseCoefficient = std::pow (2.718f, -1.0f / (rate * 0.3f));

        SampleBlock in[2], out[2];
        fillNoise (in[0], 0.9f);
        fillNoise (in[1], 0.9f);

        for (auto _ : state)
        {
            core.process (out, in, 0);
            benchmark::DoNotOptimize (out[0].data());
        }
    }
    BENCHMARK (BM_CompressorCoreStereo)->Apply (rates);
}
