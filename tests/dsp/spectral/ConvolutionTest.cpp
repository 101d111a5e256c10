/*
 * Checks partitioned convolution from the bare convolver up to the crossfading stereo wrapper,
 * mainly by comparing streamed output with slow reference convolutions. Seeded noise supplies
 * impulses and input, and small helpers push the input through in whole blocks, so engine history
 * carries over from one helper call to the next. Other tests pin down stage layouts, impulse
 * lengths after resampling, allocation-free processing and the handover between impulses,
 * including loads made while another thread processes. The tapered engine has its own reference
 * chain, which fades, resamples and convolves in that order and adds the library's rate filters
 * when the engine runs at half rate.
 */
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
    // Uniform noise between -gain and gain. The same seed and length give the same samples, so a
    // failing comparison can be repeated.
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
        // A last part shorter than a block is never processed and stays zero in the output. With
        // 9100 samples and blocks of 32, 284 blocks cover 9088 samples and the last 12 remain
        // zero, so callers must not compare them.
        for (size_t i = 0; i + (size_t) block <= in.size(); i += (size_t) block)
            conv.process (out.data() + i, in.data() + i);
        return out;
    }

    /** Direct convolution in double at sample i. */
    double direct (const std::vector<float>& x, const std::vector<float>& h, int i)
    {
        double sum = 0.0;
        // The bound j <= i treats the input before sample 0 as silence, just as a freshly loaded
        // convolver does.
        for (int j = 0; j < (int) h.size() && j <= i; ++j)
            sum += (double) h[(size_t) j] * x[(size_t) (i - j)];
        return sum;
    }

    // Streams the input in 32-sample blocks through one input and one output block. The engine is
    // not reset here, so two calls in a row act as one continuous stream, which the rate change
    // test relies on.
    std::vector<float> runEngine (ConvolutionEngineBase& engine, const std::vector<float>& in)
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
    // One layout to try. Only the first `stages` ratios belong to the layout; the two-stage rows
    // fill the third with 0.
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
        // The input is 9000 samples longer than the impulse, so the compared range goes past the
        // point where the last impulse sample starts to contribute.
        const auto x = noise (c.length + 9000, 12u);
        PartitionedConvolver conv;
        conv.configure (c.block, c.stages, c.ratios, c.length, c.block);
        conv.loadImpulse (h.data());
        const auto y = run (conv, x);

        // Whole blocks only, because run() leaves a shorter remainder at zero.
        const int usable = (int) x.size() / c.block * c.block;
        int checked = 0;
        // The first 600 samples are checked one by one, which takes in the start of the second
        // stage (sample 512 for blocks of 32 with a ratio of 8). After that the step of 13 keeps
        // the direct sums affordable and, sharing no factor with 16 or 32, still moves through all
        // offsets within a block.
        for (int i = 0; i < usable; i += (i < 600 ? 1 : 13))
        {
            const double expected = direct (x, h, i);
            ASSERT_NEAR (y[(size_t) i], expected, 2e-4) << i;
            ++checked;
        }
        // Guards against a loop that passes because it compared next to nothing.
        EXPECT_GT (checked, 100);
    }
}

TEST (PartitionedConvolver, StagesStartWhereTheirLatencyAllowsAndCoverTheImpulse)
{
    PartitionedConvolver conv;
    const int ratios[] = { 8, 16, 8 };
    conv.configure (32, 3, ratios, 150000, 32);
    ASSERT_EQ (conv.getStageCount(), 3);
    // Each stage size is the previous size times its ratio: 32 * 8 = 256, then 256 * 16 = 4096. A
    // later stage starts at twice its own size, hence 512 and 8192 below.
    EXPECT_EQ (conv.getStageSize (0), 32);
    EXPECT_EQ (conv.getStageSize (1), 256);
    EXPECT_EQ (conv.getStageSize (2), 4096);
    EXPECT_EQ (conv.getStageStart (1), 512);
    EXPECT_EQ (conv.getStageStart (2), 8192);
    // The last stage holds whole partitions. From sample 8192 the remaining 141808 samples need 35
    // partitions of 4096, which end at 8192 + 143360 = 151552, so 1552 zeros pad the impulse.
    EXPECT_EQ (conv.getZeroTail(), 151552 - 150000);

    // The staged stage's schedule: forward steps, multiply-adds over every bin once, inverse steps.
    const auto& stage = conv.getStage (2);
    ASSERT_TRUE (stage.isStaged());
    const int k = stage.getStepsPerPeriod();
    long long bins = 0;
    int partitions = 0;
    for (int s = 0; s < k; ++s)
    {
        // The first six steps must be forward steps (1) and the last six inverse steps (2). The
        // steps between them are judged by the totals after the loop.
        if (s < 6)
        {
            EXPECT_EQ (stage.getOp (s), 1);
        }
        else if (s >= k - 6)
        {
            EXPECT_EQ (stage.getOp (s), 2);
        }
        // Codes 3 and 4 both carry a bin count in their argument, but only 3 counts a partition,
        // so it must occur exactly once per partition however the work is split.
        if (stage.getOp (s) == 3 || stage.getOp (s) == 4)
        {
            bins += stage.getArg (s);
            partitions += stage.getOp (s) == 3;
        }
    }
    // With 35 partitions the sum must be 35 * 4096 = 143360. A skipped or repeated range of bins
    // would change it.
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
    // The source has not processed a block since its load, so the copy has to work before the new
    // spectra come into use.
    copy.copyImpulseFrom (source); // from the pending spectra
    const auto x = noise (40000, 22u);
    // Exact equality is intended: both convolvers do the same arithmetic on the same spectra from
    // the same silent start.
    EXPECT_EQ (run (source, x), run (copy, x));

    PartitionedConvolver later;
    later.configure (32, 3, ratios, 30000, 32);
    later.copyImpulseFrom (source); // from the spectra in use
    // The source still holds history from the first run while `later` starts silent. The reset
    // must drop that history yet keep the impulse, or the two outputs would differ.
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
    // Counting starts after configure and loadImpulse, which may allocate. Only the process calls
    // below fall within the counter's life.
    rxb2test::ScopedAllocationCounter counter;
    // 500 blocks are 16000 samples, several periods of the largest stage (32 * 8 * 8 = 2048), so
    // work spread over a period is covered too. Input and output share one buffer, so processing
    // in place is exercised as well.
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
    // Lengths come in pairs, the last one a layout takes and the next one up. For the two-stage
    // rows the limit is 6 * 32 * r0 * r1: 6 * 32 * 4 * 2 = 1536, 6 * 32 * 8 * 8 = 12288 and 6 * 32
    // * 16 * 8 = 24576.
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
    // The single non-zero sample lies in the second stage: 5000 - 512 = 4488, which is partition
    // 17 at offset 136. An error in that stage's start or in the order of its partitions would
    // show up as a wrong delay.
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
    // 4410 samples at 44100 Hz last 0.1 s, so they become 4800 samples at the 48000 Hz processing
    // rate.
    std::vector<float> h (4410, 0.0f);
    h[0] = 1.0f;
    ConvolutionEngine engine;
    engine.configure (96000.0f, 44100.0f, h.data(), (int) h.size());
    EXPECT_EQ (engine.getRateFactor(), 2);
    EXPECT_EQ (engine.getConvolver().getBlockSize(), 16);
    EXPECT_EQ (engine.getConvolver().getImpulseLength(), 4800); // resampled to 48000 Hz

    // A low sine passes at about unity gain through the half-rate path.
    std::vector<float> x (9600);
    // 500 Hz at 96000 Hz gives 192 samples per cycle, so the largest sample lies within about 0.02
    // percent of the true crest and can stand for the amplitude.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * M_PI * 500.0 * (double) i / 96000.0);
    const auto y = runEngine (engine, x);
    double peak = 0.0;
    // The first 4800 samples, 25 cycles, are skipped so that the filters' start-up does not count
    // towards the peak.
    for (size_t i = 4800; i < y.size(); ++i)
        peak = std::max (peak, (double) std::abs (y[i]));
    EXPECT_NEAR (peak, 1.0, 0.05);

    // The same engine is configured again. The processing rate is 48000 Hz in both setups, so the
    // impulse length stays 4800 while the rate factor returns to 1.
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

    // Feeds constant blocks, with the right channel negated so that swapped channels would be
    // noticed. Only the last block's output remains in `io`.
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
    // State -1 means no impulse is active. In the tests below 0 is one impulse playing and 1 is a
    // crossfade in progress.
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
    // Different gains and signs per channel show that each channel gets its own impulse.
    const float left[] = { 0.5f }, right[] = { -2.0f };
    const float* const impulses[2] = { left, right };
    conv.loadImpulse (44100.0f, impulses, 1);

    Stereo io;
    const auto x = noise (64, 9u);
    // The second block checks that the padding adds no late echo of the first.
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

    // The impulse is a local vector that is gone once the lambda returns, so loadImpulse must be
    // finished with the pointers by then. With only the first sample set, the gain can be read
    // straight off a constant input.
    auto load = [&conv] (float gain)
    {
        std::vector<float> h (64, 0.0f);
        h[0] = gain;
        const float* const impulses[2] = { h.data(), h.data() };
        conv.loadImpulse (44100.0f, impulses, 64);
    };

    load (1.0f);
    // A load takes effect in the next processed block. The first one has nothing to fade from, so
    // the state goes straight to 0 at full level.
    processBlocks (conv, io, 1);
    EXPECT_EQ (conv.getState(), 0);
    EXPECT_NEAR (io.out[0][31], 0.5f, 1e-6f);

    load (2.0f);
    processBlocks (conv, io, 1);
    EXPECT_EQ (conv.getState(), 1);
    load (3.0f);
    // The fade to 2 is still running, so 3 has to wait in the queue.
    processBlocks (conv, io, 1);
    EXPECT_TRUE (conv.hasQueued());
    load (4.0f); // replaces the queued 3
    processBlocks (conv, io, 1);
    EXPECT_TRUE (conv.hasQueued());

    {
        rxb2test::ScopedAllocationCounter counter;
        // Three blocks of the fade have already run, so these 14 carry it past its 14-block length
        // and into the fade to 4. The counter therefore covers the switch to the queued pair as
        // well as plain processing.
        processBlocks (conv, io, 14); // the crossfade to 2 ends, 4 comes next
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_EQ (conv.getState(), 1);
    EXPECT_FALSE (conv.hasQueued());
    // The second fade is already under way, so 16 more blocks outlast it.
    processBlocks (conv, io, 16);
    EXPECT_EQ (conv.getState(), 0);
    EXPECT_NEAR (io.out[0][31], 2.0f, 1e-5f) << "4 x 0.5: the replaced 3 never played";
    conv.collectGarbage();

    conv.requestClear();
    // The new input value tells fresh output from leftovers of the 0.5 blocks. The clear acts from
    // the first sample of the next block, with no fade.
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
    // 0.005 s is about 220 samples or 7 blocks, longer than the 3 blocks waited between loads, so
    // loads can arrive during a crossfade.
    conv.setCrossfadeTime (0.005f);
    // These flags and the block counter are shared by both threads, hence atomic. The audio
    // buffers belong to the audio thread alone.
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
                               // Counted after the output check, so a block that has been counted
                               // has also been checked.
                               blocks.fetch_add (1);
                           } });

    for (int load = 0; load < 40; ++load)
    {
        // Lengths grow from 200 to 3983 samples. At this gain and an input of 0.5 the output is
        // typically a few tenths at most, so the limit of 10 in the audio thread leaves ample room
        // for sound output and still catches garbage.
        const auto h = noise (200 + 97 * load, (unsigned) load, 0.02f);
        const float* const impulses[2] = { h.data(), h.data() };
        conv.loadImpulse (44100.0f, impulses, (int) h.size());
        // A block may already be in progress when the load returns. Waiting for three counts means
        // at least two blocks began after it.
        const long target = blocks.load() + 3;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    stop = true;
    // The state is read only after the join, when no other thread touches the convolver.
    audio.join();
    EXPECT_FALSE (bad.load());
    EXPECT_GE (conv.getState(), 0);
}

//==============================================================================
namespace
{
    /** The impulse as the engine should hear it: the first 8192 samples, the last quarter
    faded by (cos (i 3.1415 / q) + 1) / 2 over its q = L / 4 samples. */
    std::vector<double> faded (const std::vector<float>& h)
    {
        std::vector<double> out (h.begin(), h.begin() + (long) std::min<size_t> (h.size(), 8192));
        const int length = (int) out.size();
        const int q = length / 4;
        // For 1024 samples q is 256 and samples 768 to 1023 are scaled: by 1 at i = 0, about 0.5
        // at i = 128 and about 0.00004 at i = 255. Below 4 samples q is 0, so the loop and its
        // division are skipped.
        for (int i = 0; i < q; ++i)
            out[(size_t) (length - q + i)] *= (std::cos (i * 3.1415 / q) + 1.0) / 2.0;
        return out;
    }

    /** floor (L * to / from) samples of h read at positions i * ratio (ratio = from / to in
    single precision, the phase stepped in single precision as the resampler does) with a
    Catmull-Rom cubic; the source has one zero in front and zeros after. Only for ratios up to
    1.25, where the resampler takes the cubic. */
    std::vector<double> resampled (const std::vector<double>& h, float from, float to)
    {
        // Rates within 1 Hz count as equal and the impulse passes through untouched.
        if (std::abs (from - to) <= 1.0f)
            return h;
        const float ratio = from / to;
        EXPECT_LE (ratio, 1.25f);
        // Position 0 is the zero in front, so h[0] sits at position 1. The first output reads p1 =
        // s (1) with t = 0 and is exactly h[0].
        const auto s = [&h] (long m) { return m >= 1 && m <= (long) h.size() ? h[(size_t) (m - 1)] : 0.0; };
        const auto length = (size_t) std::floor ((double) h.size() * to / from);
        std::vector<double> out (length);
        long k = 0;
        float b = 0.0f;
        for (size_t i = 0; i < length; ++i)
        {
            const double p0 = s (k), p1 = s (k + 1), p2 = s (k + 2), p3 = s (k + 3), t = b;
            out[i] = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t + (3.0 * p1 - 3.0 * p2 + p3 - p0) * t * t * t);
            // From 44100 to 48000 Hz the ratio is 0.91875: b goes 0, 0.91875, then 1.8375, which
            // becomes 0.8375 with k = 1.
            b += ratio;
            // A loop rather than a single test, since a ratio of 1.25 can take b past 2.
            while (b >= 1.0f)
            {
                b -= 1.0f;
                ++k;
            }
        }
        return out;
    }

    // Keeps as many samples as the input has and drops the convolution tail, like a streamed
    // engine that gets no further blocks.
    std::vector<double> convolveDirect (const std::vector<double>& x, const std::vector<double>& h)
    {
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            for (size_t j = 0; j < h.size() && j <= i; ++j)
                y[i] += h[j] * x[i - j];
        return y;
    }

    /** What the engine should give for `in` with the impulse `h` at its processing rate: direct
    convolution, between the library's half-band decimator and 2x interpolator at half rate. */
    std::vector<double> expectedOutput (const std::vector<float>& in, const std::vector<double>& h, bool halfRate)
    {
        if (! halfRate)
            return convolveDirect (std::vector<double> (in.begin(), in.end()), h);

        // Using the library's own filters puts their delay and ripple on both sides of the
        // comparison, so what remains to differ is the convolution itself.
        HalfbandDecimator decimator;
        decimator.reset();
        std::vector<float> low (in.size() / 2);
        // Each 32 input samples give 16 at half rate, hence the write offset i / 2. The filter
        // keeps its state between blocks.
        for (size_t i = 0; i + 32 <= in.size(); i += 32)
            decimator.decimate (low.data() + i / 2, in.data() + i, 16);
        const auto convolved = convolveDirect (std::vector<double> (low.begin(), low.end()), h);
        std::vector<float> lowOut (convolved.begin(), convolved.end());
        Upsampler2x upsampler;
        upsampler.reset();
        std::vector<float> out (in.size());
        for (size_t i = 0; i + 16 <= lowOut.size(); i += 16)
            upsampler.process (out.data() + 2 * i, lowOut.data() + i, 16);
        return std::vector<double> (out.begin(), out.end());
    }
}

//==============================================================================
TEST (TaperedConvolutionEngine, OutputIsDirectConvolutionWithTheFadedResampledImpulse)
{
    struct Case
    {
        const char* name;
        int length;
        float rateFactor;
        float hostRate;
    };
    const Case cases[] = {
        { "at the impulse's own rate", 1024, 1.0f, 44100.0f },
        { "resampled to 48 kHz", 2048, 1.0f, 48000.0f },
        { "a length outside the fixed layouts", 3001, 1.0f, 48000.0f },
        { "a 22.05 kHz impulse doubled in length", 8192, 0.5f, 44100.0f },
        { "longer than the buffer keeps 8192 samples", 9000, 1.0f, 44100.0f },
        { "half rate at 96 kHz, resampled to 48 kHz", 4096, 1.0f, 96000.0f },
        { "an 88.2 kHz impulse at half rate of 176.4 kHz", 512, 2.0f, 176400.0f },
        { "no impulse gives silence", 0, 1.0f, 48000.0f },
        { "a factor below zero counts as 1", 1024, -2.0f, 48000.0f },
        { "a factor that is not a number counts as 1", 1024, std::nanf (""), 48000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // At least one sample is made even for length 0, so the noise is never empty. The engine
        // itself then gets a null pointer and length 0.
        const auto h = noise (std::max (c.length, 1), 31u + (unsigned) c.length, 0.05f);
        TaperedConvolutionEngine engine;
        engine.setImpulse (c.length > 0 ? h.data() : nullptr, c.length, c.rateFactor);
        engine.setSampleRate (c.hostRate);

        const bool halfRate = c.hostRate > 48000.0f;
        ASSERT_EQ (engine.isHalfRate(), halfRate);
        ASSERT_EQ (engine.getRateFactor(), halfRate ? 2 : 1);
        // Written as a test for greater than zero so that NaN, which fails any such comparison,
        // falls back to 1 together with negative factors.
        const float factor = c.rateFactor > 0.0f ? c.rateFactor : 1.0f;
        // The impulse's rate is 44100 times the factor and the target is the processing rate. 8192
        // samples at factor 0.5 go from 22050 to 44100 Hz and become 16384. With no impulse the
        // engine is expected to hold one zero sample.
        const auto reference = c.length > 0 ? resampled (faded (h), 44100.0f * factor, c.hostRate / (halfRate ? 2.0f : 1.0f))
                                            : std::vector<double> (1, 0.0);
        ASSERT_EQ (engine.getConvolver().getImpulseLength(), (int) reference.size());

        // Rounded down to whole blocks so that runEngine leaves no unprocessed end. For 4096
        // samples at 96 kHz the impulse becomes 4458, and 2 * 4458 + 4000 = 12916 is cut to 12896.
        const auto x = noise (((int) reference.size() * (halfRate ? 2 : 1) + 4000) / 32 * 32, 7u);
        const auto y = runEngine (engine, x);
        const auto expected = expectedOutput (x, reference, halfRate);
        for (size_t i = 0; i < y.size(); i += (i < 600 ? 1 : 7))
            ASSERT_NEAR (y[i], expected[i], 2e-4) << i;
    }
}

TEST (TaperedConvolutionEngine, LayoutFollowsTheKeptLengthAndOtherLengthsKeepTheLast)
{
    // What the convolver should report after one load. Entries beyond `stages` are fillers and are
    // not compared.
    struct Row
    {
        int length;
        int stages;
        int sizes[3];
        int starts[3];
    };
    // One engine through the rows in order: a length outside the table keeps the row before.
    const Row rows[] = {
        { 3000, 3, { 32, 128, 512 }, { 0, 256, 1024 } }, // the starting layout 4, 4, 4
        { 512, 2, { 32, 64, 0 }, { 0, 128, 0 } },
        { 1000, 2, { 32, 64, 0 }, { 0, 128, 0 } },
        { 1024, 2, { 32, 128, 0 }, { 0, 256, 0 } },
        { 2048, 2, { 32, 128, 0 }, { 0, 256, 0 } },
        { 4096, 3, { 32, 128, 512 }, { 0, 256, 1024 } },
        { 2000, 3, { 32, 128, 512 }, { 0, 256, 1024 } },
        { 512, 2, { 32, 64, 0 }, { 0, 128, 0 } },
        { 8192, 3, { 32, 128, 512 }, { 0, 256, 1024 } },
        { 100, 1, { 32, 0, 0 }, { 0, 0, 0 } }, // ends inside the first stage
        { 20000, 3, { 32, 128, 512 }, { 0, 256, 1024 } }, // kept as 8192 samples
    };
    TaperedConvolutionEngine engine;
    // At the impulse's own rate nothing is resampled, so the kept length reaches the convolver
    // unchanged.
    engine.setSampleRate (44100.0f);
    // The order of the rows matters. 2000 gets three stages because 4096 came before it, and 100
    // keeps that same layout but ends before its second stage would start at 256.
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.length);
        const auto h = noise (r.length, 3u);
        engine.setImpulse (h.data(), r.length, 1.0f);
        const auto& conv = engine.getConvolver();
        EXPECT_EQ (conv.getImpulseLength(), std::min (r.length, 8192));
        ASSERT_EQ (conv.getStageCount(), r.stages);
        for (int i = 0; i < r.stages; ++i)
        {
            EXPECT_EQ (conv.getStageSize (i), r.sizes[i]) << i;
            EXPECT_EQ (conv.getStageStart (i), r.starts[i]) << i;
        }
    }
}

TEST (TaperedConvolutionEngine, RateChangesOfMoreThanOneHertzResampleAgain)
{
    const auto h = noise (512, 9u, 0.1f);
    const auto x = noise (6400, 10u);
    TaperedConvolutionEngine engine, untouched;
    engine.setImpulse (h.data(), 512, 1.0f);
    EXPECT_EQ (engine.getConvolver().getStageCount(), 0); // nothing loaded before a rate is known
    EXPECT_EQ (engine.getImpulse().length, 512);
    engine.setSampleRate (44100.0f);
    untouched.setImpulse (h.data(), 512, 1.0f);
    untouched.setSampleRate (44100.0f);

    // Within 1 Hz nothing is rebuilt: the engine carries on as if nothing had happened.
    const std::vector<float> first (x.begin(), x.begin() + 3200), second (x.begin() + 3200, x.end());
    auto y = runEngine (engine, first);
    engine.setSampleRate (44100.9f);
    const auto rest = runEngine (engine, second);
    y.insert (y.end(), rest.begin(), rest.end());
    // The comparison is exact, so a rebuild or a cleared history halfway through would show at the
    // seam after 3200 samples.
    EXPECT_EQ (y, runEngine (untouched, x));

    struct Step
    {
        float hostRate;
        int impulseLength;
        bool halfRate;
        int firstSizes[2];
    };
    const Step steps[] = {
        { 48000.0f, 557, false, { 32, 64 } }, // floor (512 * 48000 / 44100)
        { 96000.0f, 557, true, { 16, 32 } },
        { 88200.0f, 512, true, { 16, 32 } },
        { 44100.0f, 512, false, { 32, 64 } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.hostRate);
        // No new setImpulse is made, so each rebuild has to start from the stored 512 samples. The
        // stage sizes follow that kept length, not the resampled 557.
        engine.setSampleRate (s.hostRate);
        const auto& conv = engine.getConvolver();
        EXPECT_EQ (conv.getImpulseLength(), s.impulseLength);
        EXPECT_EQ (engine.isHalfRate(), s.halfRate);
        EXPECT_EQ (conv.getBlockSize(), s.halfRate ? 16 : 32);
        EXPECT_EQ (conv.getStageSize (0), s.firstSizes[0]);
        EXPECT_EQ (conv.getStageSize (1), s.firstSizes[1]);
    }

    // The impulse kept is the faded original, so the last rebuild sounds like the first.
    engine.reset();
    // Both engines carry history from different amounts of input, so both must be silent again
    // before an exact comparison.
    untouched.reset();
    EXPECT_EQ (runEngine (engine, x), runEngine (untouched, x));
}

TEST (TaperedConvolutionEngine, ProcessAllocatesNothing)
{
    const auto h = noise (8192, 4u, 0.05f);
    // The second rate adds the decimator and interpolator of the half-rate path to what is
    // counted.
    for (const float rate : { 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        TaperedConvolutionEngine engine;
        engine.setImpulse (h.data(), 8192, 1.0f);
        engine.setSampleRate (rate);
        SampleBlock block;
        rxb2test::ScopedAllocationCounter counter;
        // 600 blocks are 19200 samples. The resampled impulse spans 8916 samples at 48 kHz and
        // 17832 host samples at 96 kHz, so both runs go past its end.
        for (int i = 0; i < 600; ++i)
            engine.process (block, block);
        engine.reset();
        EXPECT_EQ (counter.count(), 0);
    }
}

TEST (TaperedConvolutionEngine, ExtremeRateFactorsGiveAShortOrCutImpulseAndFiniteOutput)
{
    struct Case
    {
        float rateFactor;
        int impulseLength;
    };
    // The second row asks for about 8.9e33 samples, far more than an int can hold, so the expected
    // length is the buffer's capacity.
    const Case cases[] = {
        { 1.0e30f, 1 }, // floor (8192 * 48000 / 4.41e34) is 0: one sample
        { 1.0e-30f, TaperedConvolutionEngine::bufferCapacity }, // cut to the buffer
    };
    const auto h = noise (8192, 12u, 0.05f);
    const auto x = noise (3200, 13u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rateFactor);
        TaperedConvolutionEngine engine;
        engine.setImpulse (h.data(), 8192, c.rateFactor);
        engine.setSampleRate (48000.0f);
        EXPECT_EQ (engine.getConvolver().getImpulseLength(), c.impulseLength);
        // Only finiteness is checked, since the cubic reference does not cover such ratios.
        for (const float v : runEngine (engine, x))
            ASSERT_TRUE (std::isfinite (v));
    }
}
