/*
 * Checks that the block runners feed a model in blocks of 32 samples whatever lengths the host
 * passes. Calls in multiples of 32 run in place without added delay; the first other length
 * switches to FIFOs, which puts 32 zeros in front of the stream and keeps that lag until a reset.
 * Most tests run random samples through a runner and compare the output exactly with a second
 * CoreTestEffect that gets the whole stream, delayed where needed. The rest cover latency reports,
 * pending samples, channel limits, forwarded calls, allocation and denormals. TPublicEffect is
 * prepared before it processes, while StereoBlockRunner takes a model that is already prepared.
 */
#include "dsp/effect/TPublicEffect.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/CoreTestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tw::dsp;

namespace
{
    using Channels = std::vector<std::vector<float>>;

    // The fixed seed gives the runner and the reference identical input on each run. One generator
    // fills the channels in turn, so they differ from each other and swapped channels would show
    // up.
    Channels makeSignal (size_t numChannels, size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        Channels c (numChannels, std::vector<float> (length));

        for (auto& ch : c)
            for (auto& s : ch)
                s = dist (rng);

        return c;
    }

    /** The stream with `delay` zeros in front, cut to its original length. */
    Channels delayed (const Channels& in, size_t delay)
    {
        Channels out = in;

        for (auto& ch : out)
        {
            ch.insert (ch.begin(), delay, 0.0f);
            // The insertion made the channel longer by delay samples; cutting it back drops the
            // last ones, which a lagging runner would still be holding.
            ch.resize (in[0].size());
        }

        return out;
    }

    /** Feeds the stream to the runner in host blocks of the given lengths (cycled), with
        separate input and output buffers per call (or the same buffers when inPlace). */
    Channels runInBlocks (TPublicEffect& runner, const Channels& in, int numOutputs,
                          const std::vector<int>& lengths, bool shareBuffers = false)
    {
        const size_t total = in[0].size();
        Channels out (static_cast<size_t> (numOutputs), std::vector<float> (total, 0.0f));
        // A private copy, because with shared buffers the runner overwrites its own input.
        Channels work = in;
        size_t pos = 0;
        size_t k = 0;

        while (pos < total)
        {
            // The last block is cut to what is left. A length of 0 makes a call without moving
            // forward, so the list needs at least one positive length or the loop never ends.
            const size_t n = std::min (static_cast<size_t> (lengths[k++ % lengths.size()]), total - pos);
            std::vector<const float*> ins;
            std::vector<float*> outs;

            for (auto& ch : work)
                ins.push_back (ch.data() + pos);

            // With shared buffers, output j writes over input j. Outputs beyond the number of
            // inputs have no partner and keep their own buffer.
            for (size_t j = 0; j < out.size(); ++j)
                outs.push_back (shareBuffers && j < work.size() ? work[j].data() + pos : out[j].data() + pos);

            runner.process (outs.data(), ins.data(), static_cast<int> (n));
            pos += n;
        }

        // The shared channels were written into work, so they are copied to where the caller
        // expects them.
        if (shareBuffers)
            for (size_t j = 0; j < out.size() && j < work.size(); ++j)
                out[j] = work[j];

        return out;
    }

    // Compares bit for bit in effect, without a tolerance: both sides run the same model
    // arithmetic on the same blocks, so any difference means samples were lost, repeated or
    // shifted.
    void expectSameStream (const Channels& expected, const Channels& actual)
    {
        ASSERT_EQ (expected.size(), actual.size());

        for (size_t c = 0; c < expected.size(); ++c)
        {
            ASSERT_EQ (expected[c].size(), actual[c].size());

            // Stops at the first difference, since one shifted sample would otherwise report
            // thousands. FAIL leaves just this helper, and the calling test carries on.
            for (size_t i = 0; i < expected[c].size(); ++i)
                if (expected[c][i] != actual[c][i])
                    FAIL() << "channel " << c << " differs first at sample " << i << ": expected "
                           << expected[c][i] << ", got " << actual[c][i];
        }
    }
}

//==============================================================================
TEST (TPublicEffect, BlocksOfMultiplesOf32RunInPlaceWithoutDelay)
{
    // The raw pointer is kept for looking into the model while the runner exists. These tests
    // never delete a model they have handed to a TPublicEffect.
    auto* model = new CoreTestEffect (3);
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 2, 2);
    runner.reset();

    const auto in = makeSignal (2, 64 * 40, 1);
    CoreTestEffect reference (3);
    reference.prepare (44100.0f, 2, 2);
    const auto expected = runWholeStream (reference, in, 2, 0, 2, in[0].size());

    expectSameStream (expected, runInBlocks (runner, in, 2, { 64, 32, 128, 96 }));
    EXPECT_TRUE (runner.isAligned());
    EXPECT_EQ (runner.getLatencySamples (64), 3);
    EXPECT_EQ (runner.getLatencySamples (-1), 3);
    // An unaligned length would bring in the FIFOs, so the answer is the model's own 3 samples
    // plus the lag of 32, even though the runner is aligned now.
    EXPECT_EQ (runner.getLatencySamples (10), 3 + 32);
}

TEST (TPublicEffect, UnalignedBlocksDelayTheOutputByExactly32Samples)
{
    auto* model = new CoreTestEffect (0);
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 2, 2);
    runner.reset();

    const auto in = makeSignal (2, 2000, 2);
    CoreTestEffect reference;
    reference.prepare (44100.0f, 2, 2);
    // The lag is modelled by delaying the input, not the output: the model really processes the 32
    // zeros first, which matters for one that carries state from block to block.
    const auto expected = runWholeStream (reference, delayed (in, 32), 2, 0, 2, in[0].size());

    expectSameStream (expected, runInBlocks (runner, in, 2, { 10 }));
    EXPECT_FALSE (runner.isAligned());
    EXPECT_EQ (runner.getLatencySamples (10), 32);
    // An aligned length no longer helps once the FIFOs are in use.
    EXPECT_EQ (runner.getLatencySamples (64), 32);
}

TEST (TPublicEffect, AfterOneUnalignedBlockTheLagStaysUntilReset)
{
    auto* model = new CoreTestEffect (0);
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 2, 2);
    runner.reset();

    // 640 aligned samples, one call of 10, then 640 more: 1290 in all.
    const auto in = makeSignal (2, 64 * 10 + 10 + 64 * 10, 3);
    Channels out (2, std::vector<float> (in[0].size()));
    size_t pos = 0;

    const auto call = [&] (int n)
    {
        const float* ins[2] = { in[0].data() + pos, in[1].data() + pos };
        float* outs[2] = { out[0].data() + pos, out[1].data() + pos };
        runner.process (outs, ins, n);
        pos += static_cast<size_t> (n);
    };

    for (int i = 0; i < 10; ++i)
        call (64);

    EXPECT_EQ (runner.getLatencySamples (64), 0);
    call (10);
    EXPECT_EQ (runner.getLatencySamples (64), 32);

    for (int i = 0; i < 10; ++i)
        call (64);

    EXPECT_EQ (runner.getLatencySamples (64), 32);

    // Reference: undelayed for the first 640 samples; from the block of 10 on, the model sees
    // the stream that the FIFOs hold: 32 zeros, then the input from sample 640 on.
    CoreTestEffect reference;
    reference.prepare (44100.0f, 2, 2);
    Channels firstPart (2), secondPart (2);

    for (size_t c = 0; c < 2; ++c)
    {
        firstPart[c].assign (in[c].begin(), in[c].begin() + 640);
        secondPart[c].assign (32, 0.0f);
        // The last 32 input samples are left out because the FIFOs still hold them at the end.
        // That leaves 32 + 650 - 32 = 650 samples, exactly what follows the first 640.
        secondPart[c].insert (secondPart[c].end(), in[c].begin() + 640, in[c].end() - 32);
    }

    // Both parts run through the same reference object without a reset in this test, just as the
    // runner keeps using one model across the change.
    auto expected = runWholeStream (reference, firstPart, 2, 0, 2, 640);
    const auto rest = runWholeStream (reference, secondPart, 2, 0, 2, secondPart[0].size());

    for (size_t c = 0; c < 2; ++c)
        expected[c].insert (expected[c].end(), rest[c].begin(), rest[c].end());

    expectSameStream (expected, out);
}

// Having nothing pending is not enough to drop the lag; it takes a reset, after which the next
// aligned call runs in place.
TEST (TPublicEffect, ResetReArmsInPlaceAtTheNextAlignedCallWithNothingPending)
{
    auto* model = new CoreTestEffect (5);
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 1, 1);
    runner.reset();

    std::vector<float> in (256, 0.25f), out (256, -1.0f);
    const float* ins[1] = { in.data() };
    float* outs[1] = { out.data() };

    runner.process (outs, ins, 10); // FIFO mode, 22 samples pending
    EXPECT_EQ (runner.getPendingSamples(), 22);
    EXPECT_EQ (runner.getLatencySamples (64), 5 + 32);

    // The first call produced one block of 32 and delivered 10 of it; these 22 use up the rest.
    runner.process (outs, ins, 22); // delivers the 22 pending samples: nothing pending
    EXPECT_EQ (runner.getPendingSamples(), 0);
    EXPECT_EQ (runner.getLatencySamples (64), 5 + 32);

    runner.reset();
    EXPECT_EQ (model->resets, 2);
    EXPECT_EQ (runner.getLatencySamples (64), 5);
    // Asking about an unaligned length must not switch modes: the call of 64 further down still
    // runs in place.
    EXPECT_EQ (runner.getLatencySamples (33), 5 + 32);

    const long callsBefore = model->calls;
    runner.process (outs, ins, 64);
    EXPECT_TRUE (runner.isAligned());
    // 64 samples are two model blocks of 32.
    EXPECT_EQ (model->calls, callsBefore + 2);
    EXPECT_EQ (runner.getLatencySamples (64), 5);

    // In place again: the output answers this call's input with no delay (state after reset).
    CoreTestEffect reference (5);
    reference.prepare (44100.0f, 1, 1);
    const auto expected = runWholeStream (reference, { std::vector<float> (64, 0.25f) }, 1, 0, 1, 64);
    expectSameStream (expected, { std::vector<float> (out.begin(), out.begin() + 64) });
}

// Mixes edge-case and random lengths over several channel layouts. The reference lags from sample
// 0, so the first non-empty block must not be a multiple of 32; an aligned start would run in
// place until the first unaligned call. Keep this in mind when changing the seeds or lengths.
TEST (TPublicEffect, RandomHostBlockLengthsMatchTheWholeStream)
{
    struct Case
    {
        const char* name;
        int inputs;
        int sideChains;
        int outputs;
        bool shareBuffers;
    };
    constexpr Case cases[] = {
        { "stereo", 2, 0, 2, false },
        { "stereo, host buffers shared in and out", 2, 0, 2, true },
        { "mono in, stereo out", 1, 0, 2, false },
        { "stereo with two side chains, four outputs", 2, 2, 4, false },
        { "mono with one side chain", 1, 1, 1, false }
    };

    // With the 32 leading zeros, 24544 fills the FIFO capacity of 24576 exactly and 24545 exceeds
    // it by one. The others sit on or next to multiples of 32, or are far longer than a block.
    const std::vector<int> lengths = { 0, 1, 31, 33, 16385, 30000, 32, 64, 7, 24544, 24545, 512, 1000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The lengths that matter, then a run of random ones, in a shuffled order.
        std::vector<int> shuffled = lengths;
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> randomLength (0, 700);

        for (int i = 0; i < 150; ++i)
            shuffled.push_back (randomLength (rng));

        std::shuffle (shuffled.begin(), shuffled.end(), rng);
        size_t total = 0;

        // The stream is as long as all lengths together, so runInBlocks uses each entry once and
        // cuts none short.
        for (int n : shuffled)
            total += static_cast<size_t> (n);

        // Side-chain channels simply follow the main inputs in the same list of pointers.
        const auto in = makeSignal (static_cast<size_t> (c.inputs + c.sideChains), total, 11);

        auto* model = new CoreTestEffect();
        TPublicEffect runner (model);
        runner.prepare (48000.0f, c.inputs, c.outputs);
        runner.setSideChainChannels (c.sideChains);
        runner.reset();

        const auto out = runInBlocks (runner, in, c.outputs, shuffled, c.shareBuffers);

        CoreTestEffect reference;
        reference.prepare (48000.0f, c.inputs, c.outputs);
        const auto expected = runWholeStream (reference, delayed (in, 32), c.inputs, c.sideChains, c.outputs, total);
        expectSameStream (expected, out);
        EXPECT_EQ (model->lastSideChains, c.sideChains);
    }
}

TEST (TPublicEffect, HostBlocksLongerThanTheFifosEqualOneLongPass)
{
    // One unaligned call far beyond the FIFO capacity (24576): it must be worked through in
    // pieces and give the same output as the model run on the whole stream, 32 samples late.
    for (int length : { 24545, 30000, 70001 })
    {
        SCOPED_TRACE (length);
        const auto in = makeSignal (2, static_cast<size_t> (length), 5);

        auto* model = new CoreTestEffect();
        TPublicEffect runner (model);
        runner.prepare (44100.0f, 2, 2);
        runner.reset();
        const auto out = runInBlocks (runner, in, 2, { length });

        CoreTestEffect reference;
        reference.prepare (44100.0f, 2, 2);
        expectSameStream (runWholeStream (reference, delayed (in, 32), 2, 0, 2, in[0].size()), out);
        // The model produces whole blocks, so what is left over fills up the last one: 24545
        // leaves 1 sample over and 31 pending, 30000 leaves 16 and 16. The outer remainder turns
        // 32 into 0 for exact multiples.
        EXPECT_EQ (runner.getPendingSamples() + 0, (32 - (length % 32)) % 32);
    }
}

// The first call of 10 runs one block and leaves 22 samples pending. The second is served from
// those, leaving 12, so the model's call count must not move.
TEST (TPublicEffect, AShortBlockWithinPendingOutputDoesNotRunTheModel)
{
    auto* model = new CoreTestEffect();
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 2, 2);

    std::vector<float> a (64, 0.5f), b (64, 0.5f);
    const float* ins[2] = { a.data(), b.data() };
    float* outs[2] = { a.data(), b.data() };

    runner.process (outs, ins, 10);
    const long calls = model->calls;
    EXPECT_EQ (calls, 1);
    runner.process (outs, ins, 10);
    EXPECT_EQ (model->calls, calls);
    EXPECT_EQ (runner.getPendingSamples(), 12);
}

TEST (TPublicEffect, ChannelCountsOfZeroAreHandled)
{
    {
        SCOPED_TRACE ("no inputs: outputs zero-filled, model not called");
        auto* model = new CoreTestEffect();
        TPublicEffect runner (model);
        runner.prepare (44100.0f, 0, 2);
        std::vector<float> o1 (50, 1.0f), o2 (50, 1.0f);
        float* outs[2] = { o1.data(), o2.data() };
        // With no input channels the runner must not read the input pointer, so null is passed.
        // The buffers start at 1 to make missing zero-filling visible.
        runner.process (outs, nullptr, 50);
        EXPECT_EQ (model->calls, 0);

        for (size_t i = 0; i < 50; ++i)
            ASSERT_TRUE (o1[i] == 0.0f && o2[i] == 0.0f);
    }

    {
        SCOPED_TRACE ("no outputs: nothing written, model not called");
        auto* model = new CoreTestEffect();
        TPublicEffect runner (model);
        runner.prepare (44100.0f, 2, 0);
        std::vector<float> in (64, 1.0f);
        const float* ins[2] = { in.data(), in.data() };
        runner.process (nullptr, ins, 64);
        EXPECT_EQ (model->calls, 0);
    }
}

// Follows calls through the runner to the model and checks the values it adjusts on the way:
// channel counts are held to 2 inputs, 2 side chains and 8 outputs.
TEST (TPublicEffect, ForwardsCallsToTheModel)
{
    auto* model = new CoreTestEffect();
    TPublicEffect runner (model);
    EXPECT_EQ (model->prepares, 0); // the constructor reaches nothing

    runner.prepare (96000.0f, 7, 20); // held to the channel limits
    EXPECT_EQ (model->sampleRate, 96000.0f);
    EXPECT_EQ (runner.getNumInputs(), 2);
    EXPECT_EQ (runner.getNumOutputs(), 8);
    EXPECT_EQ (model->numOutputs, 8);

    runner.setSideChainChannels (5);
    EXPECT_EQ (runner.getNumSideChains(), 2);

    // The plain setter returns the normalised position: 12 is clamped to 10, the top of the range,
    // and so gives 1. The normalised setter below returns the plain value instead.
    EXPECT_FLOAT_EQ (runner.setParameter (0, 12.0f), 1.0f); // clamped and applied
    EXPECT_FLOAT_EQ (model->parameters[0], 10.0f);
    EXPECT_NEAR (runner.setParameterNormalised (1, 0.5f, false), 632.4555f, 0.01f);
    EXPECT_NEAR (model->parameters[1], 632.4555f, 0.01f);

    runner.setTempo (133.0f);
    EXPECT_EQ (model->tempo, 133.0f);
    runner.advanceTime (250);
    EXPECT_EQ (model->advanced, 250);
    EXPECT_EQ (runner.getMeter (4), 8.0f);

    // The switch is posted and taken at the next block start, where switching on resets.
    std::vector<float> channel[8];
    float* outs[8];
    for (int c = 0; c < 8; ++c)
    {
        channel[c].assign (32, 0.0f);
        outs[c] = channel[c].data();
    }
    // Two inputs and two side chains, sharing memory with the first four outputs.
    const float* ins[4] = { outs[0], outs[1], outs[2], outs[3] };

    runner.setActive (0);
    EXPECT_EQ (model->getActive(), 1);
    runner.process (outs, ins, 32);
    EXPECT_EQ (model->getActive(), 0);
    runner.setActive (1);
    // No reset was called in this test, so the count is still 0 here, and the 1 after the next
    // block can come from the switch alone.
    EXPECT_EQ (model->resets, 0);
    runner.process (outs, ins, 32);
    EXPECT_EQ (model->resets, 1);

    EffectDescription d;
    EXPECT_EQ (runner.describe (d), CoreTestEffect::rows);
    EXPECT_EQ (d.count, 2);

    // create hands the new runner back through the pointer, and the caller deletes it.
    TPublicEffect* created = nullptr;
    TPublicEffect::create (new CoreTestEffect(), &created);
    ASSERT_NE (created, nullptr);
    delete created;
}

TEST (TPublicEffect, ProcessAllocatesNothing)
{
    auto* model = new CoreTestEffect();
    TPublicEffect runner (model);
    runner.prepare (44100.0f, 2, 2);
    runner.setSideChainChannels (2);

    std::vector<float> buffers[4];

    // Filled before the counter starts, and as long as the longest call below, so the test's own
    // allocations are not counted.
    for (auto& b : buffers)
        b.assign (70000, 0.1f);

    const float* ins[4] = { buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data() };
    float* outs[2] = { buffers[0].data(), buffers[1].data() };

    rxb2test::ScopedAllocationCounter counter;

    // The order matters: 64 and 32 take the in-place path, then 1 switches to the FIFOs for the
    // remaining calls, including 70000, which is longer than they can hold.
    for (int n : { 64, 32, 1, 31, 33, 16385, 30000, 70000, 0 })
        runner.process (outs, ins, n);

    EXPECT_EQ (counter.count(), 0);
}

TEST (TPublicEffect, DenormalsAreFlushedWhileTheModelRuns)
{
    // A model that makes a denormal from normal numbers: with flush-to-zero on, it becomes 0.
    struct DenormalMaker : CoreTestEffect
    {
        void process (SampleBlock* outputs, const SampleBlock* inputs, int) override
        {
            // volatile keeps the compiler from working out the product in advance, which would
            // bypass the processor's flush-to-zero mode. The product 1e-40 lies below the smallest
            // normal float, about 1.18e-38.
            volatile float tiny = 1.0e-30f;
            for (int i = 0; i < kBlockSize; ++i)
                outputs[0][i] = tiny * 1.0e-10f + 0.0f * inputs[0][i];
            outputs[1].fill (0);
        }
    };

    TPublicEffect runner (new DenormalMaker());
    runner.prepare (44100.0f, 2, 2);
    std::vector<float> a (32, 0.0f), b (32, 0.0f);
    const float* ins[2] = { a.data(), b.data() };
    float* outs[2] = { a.data(), b.data() };
    runner.process (outs, ins, 32);

    EXPECT_EQ (a[0], 0.0f);
}

//==============================================================================
TEST (StereoBlockRunner, AlignedCallsRunInPlaceAndOthersLag32Samples)
{
    // Declared before the runner, which receives just its address, so the model is destroyed after
    // it.
    CoreTestEffect model;
    model.prepare (44100.0f, 2, 2);
    StereoBlockRunner runner (&model);

    const auto in = makeSignal (2, 64 * 8, 9);
    Channels out (2, std::vector<float> (in[0].size()));
    const float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };

    // Eight aligned blocks first, so that the later calls of 16 test the change from in place to
    // lagging in the middle of a stream.
    runner.process (outs, ins, 256);

    CoreTestEffect reference;
    reference.prepare (44100.0f, 2, 2);
    const auto aligned = runWholeStream (reference, in, 2, 0, 2, 256);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ (out[c][i], aligned[c][i]);

    // From an unaligned call on, the model sees 32 held zeros and then the input.
    for (size_t pos = 256; pos < 512; pos += 16)
    {
        const float* i2[2] = { in[0].data() + pos, in[1].data() + pos };
        float* o2[2] = { out[0].data() + pos, out[1].data() + pos };
        runner.process (o2, i2, 16);
    }

    Channels later (2);
    for (size_t c = 0; c < 2; ++c)
    {
        later[c].assign (32, 0.0f);
        // 32 zeros and 224 input samples make up the 256 that the calls of 16 return; the last 32
        // inputs are still held.
        later[c].insert (later[c].end(), in[c].begin() + 256, in[c].end() - 32);
    }

    const auto lagged = runWholeStream (reference, later, 2, 0, 2, 256);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ (out[c][256 + i], lagged[c][i]) << c << " " << i;
}

// 50001 is not a multiple of 32 and is longer than the stream this test could pass in one block,
// so the output must equal one long pass that is 32 samples late.
TEST (StereoBlockRunner, LongUnalignedCallsAreSplitAndAllocateNothing)
{
    CoreTestEffect model;
    model.prepare (44100.0f, 2, 2);
    StereoBlockRunner runner (&model);

    const auto in = makeSignal (2, 50001, 4);
    Channels out (2, std::vector<float> (in[0].size()));
    const float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };

    {
        // The inner scope ends the counting before the reference run, whose vectors allocate.
        rxb2test::ScopedAllocationCounter counter;
        runner.process (outs, ins, 50001);
        EXPECT_EQ (counter.count(), 0);
    }

    CoreTestEffect reference;
    reference.prepare (44100.0f, 2, 2);
    expectSameStream (runWholeStream (reference, delayed (in, 32), 2, 0, 2, in[0].size()), out);
}
