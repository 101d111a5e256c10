/*
 * Feeds an envelope limiter a loud sine and then silence, and a second one a block with a NaN in
 * it, and checks levels, envelope and recovery. The envelope lives on between process calls, so
 * each result depends on the blocks before it.
 */
#include "dsp/dynamics/EnvelopeLimiter.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tw::dsp;

TEST (EnvelopeLimiter, HoldsLoudInputUnderTheClipAndReleasesInSilence)
{
    EnvelopeLimiter limiter;
    limiter.setSampleRate (48000.0f);
    // The exponent -2 leaves 10^-2, or 1 %, after 0.3 s, which is 14400 samples here; the release
    // does so in 3360.
    EXPECT_FLOAT_EQ (limiter.getAttackFactor(), 1.0f - std::pow (10.0f, -2.0f / (48000.0f * 0.3f)));
    EXPECT_FLOAT_EQ (limiter.getReleaseCoefficient(), std::pow (10.0f, -2.0f / (48000.0f * 0.07f)));

    SampleBlock b;
    float quietPeak = 0.0f, loudPeak = 0.0f;
    long allocations = 0;
    rxb2test::ScopedAllocationCounter counter;

    for (int n = 0; n < 3000; ++n)
    {
        for (int i = 0; i < kBlockSize; ++i)
            b[i] = 4.0f * (float) std::sin (0.05 * (n * kBlockSize + i));
        // While the factor is 0.01, a 4.0 peak becomes 0.04, just under the 0.041 allowed.
        limiter.process (b, n < 10 ? 0.01f : 1.0f);
        const float p = b.peak();
        if (n < 10)
            quietPeak = std::max (quietPeak, p);
        else
            loudPeak = std::max (loudPeak, p);
    }

    allocations = counter.count();
    EXPECT_LT (quietPeak, 0.041f);
    EXPECT_LE (loudPeak, 1.4f);
    EXPECT_GT (limiter.getEnvelope(), 0.1f);

    for (int n = 0; n < 2000; ++n)
    {
        b.fill (0);
        limiter.process (b, 1.0f);
    }
    // Exactly zero, with no tolerance: the release must not leave a tiny remainder.
    EXPECT_EQ (limiter.getEnvelope(), 0.0f);
    EXPECT_EQ (allocations, 0);
}

TEST (EnvelopeLimiter, ADamagedBlockDoesNotSilenceItForever)
{
    EnvelopeLimiter limiter;
    SampleBlock b;
    b.fill (1);
    b[3] = std::numeric_limits<float>::quiet_NaN();
    limiter.process (b, 1.0f);
    EXPECT_EQ (limiter.getEnvelope(), 0.0f);

    b.fill (1);
    b.scale (0.5f);
    limiter.process (b, 1.0f);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_TRUE (std::isfinite (b[i]));
}
