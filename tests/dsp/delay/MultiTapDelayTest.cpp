/*
 * Checks a delay that sums several taps of one input, each with its own delay and gain. Taps are
 * set once after allocate, then blocks go through process, and the result is compared with a
 * direct sum over the clamped tap delays. The second test covers use before allocate, which must
 * give silence, and readDelayed, which looks back from the write position without allocating
 * memory.
 */
#include "dsp/delay/MultiTapDelay.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tw::dsp;

TEST (MultiTapDelay, EachTapAddsTheInputAtItsDelayAndGain)
{
    MultiTapDelay line;
    ASSERT_TRUE (line.allocate (2000));
    EXPECT_EQ (line.getSize(), 2048);

    const int delays[] = { 0, 100, 1000, 5000, -3 };
    const float gains[] = { 1.0f, 0.5f, -0.25f, 2.0f, 0.125f };
    line.setTaps (5, delays, gains);
    // Out of range: 5000 becomes size - 32, -3 becomes 0.
    EXPECT_EQ (line.getTapDelay (3), 2016);
    EXPECT_EQ (line.getTapDelay (4), 0);

    constexpr int total = 160 * kBlockSize;
    std::vector<float> x (total, 0.0f), y (total, 0.0f);
    // Two impulses make the tap pattern readable: the one at 5 gives 0.5 at sample 105. The taps
    // at delay 0 add up, so sample 5 itself is 1 + 0.125 = 1.125.
    x[5] = 1.0f;
    x[777] = -0.5f;

    for (int b = 0; b < total / kBlockSize; ++b)
    {
        SampleBlock in, out;
        in.load (x.data() + b * kBlockSize);
        line.process (out, in);
        for (int i = 0; i < kBlockSize; ++i)
            y[(size_t) (b * kBlockSize + i)] = out[i];
    }

    for (int n = 0; n < total; ++n)
    {
        float expected = 0.0f;
        for (int t = 0; t < 5; ++t)
        {
            // Asks the line for the delay it really uses, so the clamped taps are checked at 2016
            // and 0 rather than at 5000 and -3.
            const int d = line.getTapDelay (t);
            if (n - d >= 0)
                expected += gains[t] * x[(size_t) (n - d)];
        }
        ASSERT_FLOAT_EQ (y[(size_t) n], expected) << "sample " << n;
    }
}

TEST (MultiTapDelay, ReadsBackDelayedBlocksAndIsSilentWithoutABuffer)
{
    MultiTapDelay line;
    SampleBlock in, out;
    // A non-zero input, so the silence checked below cannot come from the input.
    in.fill (1);
    line.process (out, in);
    line.readDelayed (out, 0);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (out[i], 0.0f);

    ASSERT_TRUE (line.allocate (256));

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
            in[i] = (float) (b * kBlockSize + i);
        line.process (out, in);
    }

    // Created after allocate, whose memory request must not be counted.
    rxb2test::ScopedAllocationCounter counter;
    // The write position has moved past the 4th block: 32 samples back is its start.
    line.readDelayed (out, 64);
    // With 32-sample blocks the writer stands at 128, so 64 back is sample 64, the start of the
    // third block.
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (out[i], (float) (2 * kBlockSize + i));
    EXPECT_EQ (counter.count(), 0);
}
