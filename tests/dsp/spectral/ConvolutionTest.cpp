#include "dsp/spectral/CrossfadeConvolver.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace tw::dsp;

namespace
{
    std::vector<float> noise (int n, unsigned seed, float gain = 1.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-gain, gain);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    /** Runs `in` through the convolver in blocks of its block size. */
    std::vector<float> run (PartitionedConvolver& conv, const std::vector<float>& in)
    {
        const int block = conv.getBlockSize();
        std::vector<float> out (in.size());
        for (size_t i = 0; i + (size_t) block <= in.size(); i += (size_t) block)
            conv.process (out.data() + i, in.data() + i);
        return out;
    }

    /** Direct convolution in double at sample i. */
    double direct (const std::vector<float>& x, const std::vector<float>& h, int i)
    {
        double sum = 0.0;
        for (int j = 0; j < (int) h.size() && j <= i; ++j)
            sum += (double) h[(size_t) j] * x[(size_t) (i - j)];
        return sum;
    }

    std::vector<float> runEngine (ConvolutionEngine& engine, const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        SampleBlock a, b;
        for (size_t i = 0; i + 32 <= in.size(); i += 32)
        {
            a.load (in.data() + i);
            engine.process (b, a);
            std::copy (b.data(), b.data() + 32, out.begin() + (long) i);
        }
        return out;
    }
}

//==============================================================================
TEST (PartitionedConvolver, RandomImpulsesMatchDirectConvolution)
{
    struct Case
    {
        const char* name;
        int stages;
        int ratios[3];
        int length;
        int block;
    };
    const Case cases[] = {
        { "inside the first stage", 2, { 4, 2, 0 }, 100, 32 },
        { "ends exactly where the first stage ends", 2, { 4, 2, 0 }, 256, 32 },
        { "two stages", 2, { 4, 2, 0 }, 1536, 32 },
        { "uneven remainder", 2, { 8, 8, 0 }, 3001, 32 },
        { "staged third stage", 3, { 8, 8, 8 }, 30000, 32 },
        { "16-sample blocks", 3, { 8, 8, 8 }, 20000, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto h = noise (c.length, 11u, 0.05f);
        const auto x = noise (c.length + 9000, 12u);
        PartitionedConvolver conv;
        conv.configure (c.block, c.stages, c.ratios, c.length, c.block);
        conv.loadImpulse (h.data());
        const auto y = run (conv, x);

        const int usable = (int) x.size() / c.block * c.block;
        int checked = 0;
        for (int i = 0; i < usable; i += (i < 600 ? 1 : 13))
        {
            const double expected = direct (x, h, i);
            ASSERT_NEAR (y[(size_t) i], expected, 2e-4) << i;
            ++checked;
        }
        EXPECT_GT (checked, 100);
    }
}

TEST (PartitionedConvolver, StagesStartWhereTheirLatencyAllowsAndCoverTheImpulse)
{
    PartitionedConvolver conv;
    const int ratios[] = { 8, 16, 8 };
    conv.configure (32, 3, ratios, 150000, 32);
    ASSERT_EQ (conv.getStageCount(), 3);
    EXPECT_EQ (conv.getStageSize (0), 32);
    EXPECT_EQ (conv.getStageSize (1), 256);
    EXPECT_EQ (conv.getStageSize (2), 4096);
    EXPECT_EQ (conv.getStageStart (1), 512);
    EXPECT_EQ (conv.getStageStart (2), 8192);
    EXPECT_EQ (conv.getZeroTail(), 151552 - 150000);

    // The staged stage's schedule: forward steps, multiply-adds over every bin once, inverse steps.
    const auto& stage = conv.getStage (2);
    ASSERT_TRUE (stage.isStaged());
    const int k = stage.getStepsPerPeriod();
    long long bins = 0;
    int partitions = 0;
    for (int s = 0; s < k; ++s)
    {
        if (s < 6)
        {
            EXPECT_EQ (stage.getOp (s), 1);
        }
        else if (s >= k - 6)
        {
            EXPECT_EQ (stage.getOp (s), 2);
        }
        if (stage.getOp (s) == 3 || stage.getOp (s) == 4)
        {
            bins += stage.getArg (s);
            partitions += stage.getOp (s) == 3;
        }
    }
    EXPECT_EQ (bins, (long long) stage.getNumPartitions() * 4096);
    EXPECT_EQ (partitions, stage.getNumPartitions());
}

TEST (PartitionedConvolver, CopiedImpulseGivesTheSameOutput)
{
    const int ratios[] = { 8, 8, 8 };
    const auto h = noise (30000, 21u, 0.05f);
    PartitionedConvolver source, copy;
    source.configure (32, 3, ratios, 30000, 32);
    copy.configure (32, 3, ratios, 30000, 32);
    source.loadImpulse (h.data());
    copy.copyImpulseFrom (source); // from the pending spectra
    const auto x = noise (40000, 22u);
    EXPECT_EQ (run (source, x), run (copy, x));

    PartitionedConvolver later;
    later.configure (32, 3, ratios, 30000, 32);
    later.copyImpulseFrom (source); // from the spectra in use
    source.reset();
    EXPECT_EQ (run (source, x), run (later, x));
}

TEST (PartitionedConvolver, ProcessAllocatesNothing)
{
    PartitionedConvolver conv;
    const int ratios[] = { 8, 8, 8 };
    const auto h = noise (50000, 3u);
    conv.configure (32, 3, ratios, 50000, 32);
    conv.loadImpulse (h.data());
    alignas (16) float block[32] = {};
    rxb2test::ScopedAllocationCounter counter;
    for (int i = 0; i < 500; ++i)
        conv.process (block, block);
    EXPECT_EQ (counter.count(), 0);
}

//==============================================================================
TEST (ConvolutionEngine, SchemeThresholdsTakeTheSmallerLayout)
{
    struct Case
    {
        int length, stages, r0, r1;
    };
    const Case cases[] = { { 1536, 2, 4, 2 }, { 1537, 2, 8, 8 }, { 12288, 2, 8, 8 }, { 12289, 2, 16, 8 }, { 24576, 2, 16, 8 }, { 24577, 3, 8, 8 }, { 98304, 3, 8, 8 }, { 98305, 3, 8, 16 }, { 196608, 3, 8, 16 }, { 196609, 3, 16, 16 }, { 393216, 3, 16, 16 }, { 393217, 4, 8, 16 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        int ratios[3];
        EXPECT_EQ (ConvolutionEngine::chooseScheme (c.length, ratios), c.stages);
        EXPECT_EQ (ratios[0], c.r0);
        EXPECT_EQ (ratios[1], c.r1);
    }
}

TEST (ConvolutionEngine, UnitImpulseAt5000DelaysByExactly5000Samples)
{
    std::vector<float> h (5001, 0.0f);
    h[5000] = 1.0f;
    ConvolutionEngine engine;
    engine.configure (48000.0f, 48000.0f, h.data(), (int) h.size());
    ASSERT_EQ (engine.getRateFactor(), 1);
    ASSERT_EQ (engine.getConvolver().getStageCount(), 2); // 32, then 256 from sample 512

    const auto x = noise (16000, 5u);
    const auto y = runEngine (engine, x);
    for (int i = 0; i < 16000; ++i)
    {
        const float expected = i >= 5000 ? x[(size_t) (i - 5000)] : 0.0f;
        ASSERT_NEAR (y[(size_t) i], expected, 1e-5f) << i;
    }
}

TEST (ConvolutionEngine, AboveFortyEightKilohertzRunsAtHalfRate)
{
    std::vector<float> h (4410, 0.0f);
    h[0] = 1.0f;
    ConvolutionEngine engine;
    engine.configure (96000.0f, 44100.0f, h.data(), (int) h.size());
    EXPECT_EQ (engine.getRateFactor(), 2);
    EXPECT_EQ (engine.getConvolver().getBlockSize(), 16);
    EXPECT_EQ (engine.getConvolver().getImpulseLength(), 4800); // resampled to 48000 Hz

    // A low sine passes at about unity gain through the half-rate path.
    std::vector<float> x (9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * M_PI * 500.0 * (double) i / 96000.0);
    const auto y = runEngine (engine, x);
    double peak = 0.0;
    for (size_t i = 4800; i < y.size(); ++i)
        peak = std::max (peak, (double) std::abs (y[i]));
    EXPECT_NEAR (peak, 1.0, 0.05);

    engine.configure (48000.0f, 44100.0f, h.data(), (int) h.size());
    EXPECT_EQ (engine.getRateFactor(), 1);
    EXPECT_EQ (engine.getConvolver().getImpulseLength(), 4800);
}

//==============================================================================
namespace
{
    struct Stereo
    {
        SampleBlock in[2], out[2];
    };

    void processBlocks (CrossfadeConvolver& conv, Stereo& io, int blocks, float value = 0.5f)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
            {
                io.in[0][i] = value;
                io.in[1][i] = -value;
            }
            conv.process (io.out, io.in);
        }
    }
}

TEST (CrossfadeConvolver, WithoutImpulseTheOutputIsTheInput)
{
    CrossfadeConvolver conv;
    conv.prepare (44100.0f, 2);
    Stereo io;
    processBlocks (conv, io, 1, 0.25f);
    EXPECT_EQ (conv.getState(), -1);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (io.out[0][i], 0.25f);
        EXPECT_EQ (io.out[1][i], -0.25f);
    }
}

TEST (CrossfadeConvolver, ShortImpulsesArePaddedAndKeepTheirSound)
{
    // A one-sample impulse delays nothing: the output is the input times the sample.
    CrossfadeConvolver conv;
    conv.prepare (44100.0f, 2);
    const float left[] = { 0.5f }, right[] = { -2.0f };
    const float* const impulses[2] = { left, right };
    conv.loadImpulse (44100.0f, impulses, 1);

    Stereo io;
    const auto x = noise (64, 9u);
    for (int b = 0; b < 2; ++b)
    {
        io.in[0].load (x.data() + 32 * b);
        io.in[1].load (x.data() + 32 * b);
        conv.process (io.out, io.in);
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_NEAR (io.out[0][i], 0.5f * x[(size_t) (32 * b + i)], 1e-6f);
            EXPECT_NEAR (io.out[1][i], -2.0f * x[(size_t) (32 * b + i)], 1e-6f);
        }
    }
}

TEST (CrossfadeConvolver, LoadsCrossfadeQueueAndReplaceTheQueuedPair)
{
    CrossfadeConvolver conv;
    conv.prepare (44100.0f, 2);
    conv.setCrossfadeTime (0.01f); // 441 samples: 14 blocks
    Stereo io;

    auto load = [&conv] (float gain)
    {
        std::vector<float> h (64, 0.0f);
        h[0] = gain;
        const float* const impulses[2] = { h.data(), h.data() };
        conv.loadImpulse (44100.0f, impulses, 64);
    };

    load (1.0f);
    processBlocks (conv, io, 1);
    EXPECT_EQ (conv.getState(), 0);
    EXPECT_NEAR (io.out[0][31], 0.5f, 1e-6f);

    load (2.0f);
    processBlocks (conv, io, 1);
    EXPECT_EQ (conv.getState(), 1);
    load (3.0f);
    processBlocks (conv, io, 1);
    EXPECT_TRUE (conv.hasQueued());
    load (4.0f); // replaces the queued 3
    processBlocks (conv, io, 1);
    EXPECT_TRUE (conv.hasQueued());

    {
        rxb2test::ScopedAllocationCounter counter;
        processBlocks (conv, io, 14); // the crossfade to 2 ends, 4 comes next
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_EQ (conv.getState(), 1);
    EXPECT_FALSE (conv.hasQueued());
    processBlocks (conv, io, 16);
    EXPECT_EQ (conv.getState(), 0);
    EXPECT_NEAR (io.out[0][31], 2.0f, 1e-5f) << "4 x 0.5: the replaced 3 never played";
    conv.collectGarbage();

    conv.requestClear();
    processBlocks (conv, io, 1, 0.125f);
    EXPECT_EQ (conv.getState(), -1);
    EXPECT_EQ (io.out[0][0], 0.125f);
}

TEST (CrossfadeConvolver, RepeatedLoadsWhileBlocksRunAreClean)
{
    // The audio thread runs blocks without pause; the test thread loads impulses and, after each
    // load, waits until the audio thread has taken it and run more blocks.
    CrossfadeConvolver conv;
    conv.prepare (44100.0f, 2);
    conv.setCrossfadeTime (0.005f);
    std::atomic<bool> stop { false }, bad { false };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&]
                       {
                           Stereo io;
                           while (! stop.load())
                           {
                               processBlocks (conv, io, 1);
                               for (int ch = 0; ch < 2; ++ch)
                                   for (int i = 0; i < 32; ++i)
                                       if (! std::isfinite (io.out[ch][i]) || std::abs (io.out[ch][i]) > 10.0f)
                                           bad = true;
                               blocks.fetch_add (1);
                           } });

    for (int load = 0; load < 40; ++load)
    {
        const auto h = noise (200 + 97 * load, (unsigned) load, 0.02f);
        const float* const impulses[2] = { h.data(), h.data() };
        conv.loadImpulse (44100.0f, impulses, (int) h.size());
        const long target = blocks.load() + 3;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (bad.load());
    EXPECT_GE (conv.getState(), 0);
}
