// Cost of the real FFT per transform, of the partitioned convolution per 32-sample block for
// impulses of 0.25 to 8 seconds at 44.1, 48 and 192 kHz (the cost per block should stay flat as
// the impulse grows), next to juce::dsp::Convolution doing the same work, and of the spectrum
// analyser per block.

#include "dsp/spectral/CrossfadeConvolver.h"
#include "dsp/spectral/RealFft.h"
#include "dsp/spectral/SpectralAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace tw::dsp;

namespace
{
    std::vector<float> decayingNoise (int n)
    {
        std::mt19937 rng (1u);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> h ((size_t) n);
        for (int i = 0; i < n; ++i)
            h[(size_t) i] = 0.1f * dist (rng) * std::exp (-3.0f * (float) i / (float) n);
        return h;
    }

    void fillInput (SampleBlock& block)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = 0.5f * (float) std::sin (0.05 * i);
    }

    //==============================================================================
    void BM_RealFftForward (benchmark::State& state)
    {
        const int n = (int) state.range (0);
        RealFft fft (n);
        std::vector<float> x ((size_t) n, 0.1f);
        for (auto _ : state)
        {
            fft.forward (x.data());
            benchmark::DoNotOptimize (x.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_RealFftForwardInverse (benchmark::State& state)
    {
        const int n = (int) state.range (0);
        RealFft fft (n);
        std::vector<float> x ((size_t) n, 0.1f);
        for (auto _ : state)
        {
            fft.forward (x.data());
            fft.inverse (x.data());
            benchmark::DoNotOptimize (x.data());
            benchmark::ClobberMemory();
        }
    }

    void BM_JuceFftForward (benchmark::State& state)
    {
        const int n = (int) state.range (0);
        juce::dsp::FFT fft ((int) std::log2 (n));
        std::vector<float> x ((size_t) (2 * n), 0.1f);
        for (auto _ : state)
        {
            fft.performRealOnlyForwardTransform (x.data(), true);
            benchmark::DoNotOptimize (x.data());
            benchmark::ClobberMemory();
        }
    }

    //==============================================================================
    /** Arguments: host rate, impulse length in milliseconds (the impulse is given at the host
    rate up to 48 kHz, at 48 kHz above). */
    void BM_ConvolutionEngine (benchmark::State& state)
    {
        const auto rate = (float) state.range (0);
        const float impulseRate = std::min (rate, 48000.0f);
        const auto h = decayingNoise ((int) (impulseRate * (float) state.range (1) / 1000.0f));
        ConvolutionEngine engine;
        engine.configure (rate, impulseRate, h.data(), (int) h.size());
        SampleBlock in, out;
        fillInput (in);
        for (auto _ : state)
        {
            engine.process (out, in);
            benchmark::DoNotOptimize (out.data());
        }
        state.counters["irSamples"] = (double) h.size();
    }

    /** The dearest position in the partition cycle (counter worstStepNs): each block's time is
    averaged with the blocks at the same position of the 1024-block cycle (every period divides
    it), so the staging shows as a flat profile rather than a peak every few thousand samples,
    and preemption noise averages out. Same arguments as BM_ConvolutionEngine. */
    void BM_ConvolutionEngineWorstStep (benchmark::State& state)
    {
        const auto rate = (float) state.range (0);
        const float impulseRate = std::min (rate, 48000.0f);
        const auto h = decayingNoise ((int) (impulseRate * (float) state.range (1) / 1000.0f));
        ConvolutionEngine engine;
        engine.configure (rate, impulseRate, h.data(), (int) h.size());
        SampleBlock in, out;
        fillInput (in);

        constexpr int cycle = 1024;
        std::vector<double> sum (cycle, 0.0);
        std::vector<int> count (cycle, 0);
        int position = 0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            engine.process (out, in);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (out.data());
            sum[(size_t) position] += std::chrono::duration<double, std::nano> (end - start).count();
            ++count[(size_t) position];
            position = (position + 1) % cycle;
        }

        double worst = 0.0;
        for (int i = 0; i < cycle; ++i)
            if (count[(size_t) i] > 0)
                worst = std::max (worst, sum[(size_t) i] / count[(size_t) i]);
        state.counters["worstStepNs"] = worst;
    }

    /** Stereo, steady state, through the user-facing object. */
    void BM_CrossfadeConvolverStereo (benchmark::State& state)
    {
        const auto rate = (float) state.range (0);
        const float impulseRate = std::min (rate, 48000.0f);
        const auto h = decayingNoise ((int) (impulseRate * (float) state.range (1) / 1000.0f));
        CrossfadeConvolver conv;
        conv.prepare (rate, 2);
        const float* const impulses[2] = { h.data(), h.data() };
        conv.loadImpulse (impulseRate, impulses, (int) h.size());
        SampleBlock ins[2], outs[2];
        fillInput (ins[0]);
        fillInput (ins[1]);
        for (auto _ : state)
        {
            conv.process (outs, ins);
            benchmark::DoNotOptimize (outs[0].data());
        }
    }

    /** juce::dsp::Convolution, mono, 32-sample blocks: arguments rate, milliseconds, head size
    (0: JUCE's uniform partitioning, else non-uniform with that head). */
    void BM_JuceConvolution (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const auto h = decayingNoise ((int) (rate * (double) state.range (1) / 1000.0));
        const int head = (int) state.range (2);
        auto conv = head > 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { head })
                             : std::make_unique<juce::dsp::Convolution>();
        conv->prepare ({ rate, (juce::uint32) kBlockSize, 1 });
        juce::AudioBuffer<float> ir (1, (int) h.size());
        ir.copyFrom (0, 0, h.data(), (int) h.size());
        conv->loadImpulseResponse (std::move (ir), rate, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no,
                                   juce::dsp::Convolution::Normalise::no);

        juce::AudioBuffer<float> buffer (1, kBlockSize);
        auto process = [&]
        {
            for (int i = 0; i < kBlockSize; ++i)
                buffer.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
            juce::dsp::AudioBlock<float> block (buffer);
            conv->process (juce::dsp::ProcessContextReplacing<float> (block));
        };

        // The impulse is prepared on JUCE's background thread and taken in by process().
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (conv->getCurrentIRSize() != (int) h.size() && std::chrono::steady_clock::now() < until)
        {
            process();
            std::this_thread::yield();
        }
        if (conv->getCurrentIRSize() != (int) h.size())
        {
            state.SkipWithError ("impulse not loaded");
            return;
        }

        for (auto _ : state)
        {
            process();
            benchmark::DoNotOptimize (buffer.getWritePointer (0));
        }
    }

    void BM_SpectralAnalyser (benchmark::State& state)
    {
        SpectralAnalyser analyser (20000.0f);
        analyser.setSampleRate ((float) state.range (0), 2);
        SampleBlock blocks[2];
        fillInput (blocks[0]);
        fillInput (blocks[1]);
        for (auto _ : state)
        {
            analyser.pushBlock (blocks);
            benchmark::ClobberMemory();
        }
    }
} // namespace

BENCHMARK (BM_RealFftForward)->RangeMultiplier (4)->Range (256, 65536);
BENCHMARK (BM_RealFftForwardInverse)->RangeMultiplier (4)->Range (256, 65536);
BENCHMARK (BM_JuceFftForward)->RangeMultiplier (4)->Range (256, 65536);

BENCHMARK (BM_ConvolutionEngine)
    ->ArgsProduct ({ { 44100, 48000, 192000 }, { 250, 1000, 4000, 8000 } })
    ->ArgNames ({ "rate", "ms" });
BENCHMARK (BM_ConvolutionEngineWorstStep)
    ->ArgsProduct ({ { 48000 }, { 1000, 4000, 8000 } })
    ->ArgNames ({ "rate", "ms" })
    ->Iterations (1024 * 64);
BENCHMARK (BM_CrossfadeConvolverStereo)->ArgsProduct ({ { 44100, 192000 }, { 1000, 4000 } })->ArgNames ({ "rate", "ms" });
BENCHMARK (BM_JuceConvolution)->ArgsProduct ({ { 48000 }, { 1000, 4000 }, { 0, 32 } })->ArgNames ({ "rate", "ms", "head" });
BENCHMARK (BM_SpectralAnalyser)->Arg (44100)->Arg (192000)->ArgName ("rate");
