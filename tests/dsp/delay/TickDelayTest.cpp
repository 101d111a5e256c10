#include "dsp/delay/TickDelay.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tw::dsp;

namespace
{
    /** Runs `blocks` blocks of silence at the tick frequency; returns whether all output was finite. */
    bool run (TickDelay& d, int blocks, float hz)
    {
        SampleBlock in, out;
        in.fill (0);
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            d.process (out, in, hz);
            for (int i = 0; i < kBlockSize; ++i)
                finite = finite && std::isfinite (out[i]);
        }
        return finite;
    }
}

TEST (TickDelay, DelayIsTheSumOfTheLatestTickIntervals)
{
    TickDelay d;
    d.setSampleRate (48000.0f);
    d.setIntervalCount (8);
    d.reset();
    // Reset: every interval half a sample (10416 ns at 48 kHz).
    EXPECT_EQ (d.getIntervalSum(), 8 * (1000000000 / 48000 / 2));

    ASSERT_TRUE (run (d, 2000, 100.0f));
    EXPECT_EQ (d.getIntervalSum(), 8 * 10000000LL);
    EXPECT_NEAR (d.getDelaySamples(), 0.08f * 48000.0f, 0.01f);

    // Once settled, an impulse comes out that many samples later.
    SampleBlock in, out;
    int found = -1;
    for (int b = 0; b < 200 && found < 0; ++b)
    {
        in.fill (0);
        if (b == 0)
            in[0] = 1.0f;
        d.process (out, in, 100.0f);
        for (int i = 0; i < kBlockSize && found < 0; ++i)
            if (std::abs (out[i]) > 0.5f)
                found = b * kBlockSize + i;
    }
    EXPECT_EQ (found, 3840);
}

TEST (TickDelay, LongSumsZeroAndAbsurdFrequenciesStaySafe)
{
    struct Case
    {
        const char* name;
        float hz;
        int count;
        int blocks;
        long long expectedSum;
        float expectedDelay;
    };
    const Case cases[] = {
        // Three 2 s intervals: 6e9 ns, past what 32 bits hold; the delay is clamped to the comb.
        { "sums beyond 2.1 s", 0.5f, 3, 12000, 6000000000LL, (float) (TickDelay::combSize - 2) },
        // No period: the intervals stay at their reset value, no division by zero.
        { "zero frequency", 0.0f, 4, 100, 4LL * (1000000000 / 44100 / 2), 4.0f * 0.5f * 22675e-9f * 44100.0f },
        { "negative frequency", -10.0f, 4, 100, 4LL * (1000000000 / 44100 / 2), 4.0f * 0.5f * 22675e-9f * 44100.0f },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 4, 100, 4LL * (1000000000 / 44100 / 2), 4.0f * 0.5f * 22675e-9f * 44100.0f },
        // A tick every nanosecond: bounded work per block, one-nanosecond intervals.
        { "a billion ticks per second", 1.0e9f, 16, 10, 16, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TickDelay d;
        d.setIntervalCount (c.count);
        d.reset();
        rxb2test::ScopedAllocationCounter counter;
        EXPECT_TRUE (run (d, c.blocks, c.hz));
        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (d.getIntervalSum(), c.expectedSum);
        EXPECT_NEAR (d.getDelaySamples(), c.expectedDelay, 1.0e-3f);
    }
}
