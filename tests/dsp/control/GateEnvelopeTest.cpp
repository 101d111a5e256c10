/*
 * Drives the gate envelope, the slew smoother and the logarithmic range with steady levels and
 * measures timing in blocks of 32 samples. The gate writes its gain per sample into a separate
 * block, so the tests follow the last sample from block to block; the smoother changes the audio
 * in place. Sample rate and limits are set before processing because the sample counts and
 * coefficients are derived from them.
 */
#include "dsp/control/GateEnvelope.h"
#include "dsp/control/SlewSmoother.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

TEST (GateEnvelope, HoldsOpenAfterTheLastLoudBlockThenReleases)
{
    GateEnvelope gate;
    gate.setSampleRate (44100.0f);
    gate.setThresholdDb (-40.0f);
    gate.setHold (0.1f); // 4410 samples
    ASSERT_EQ (gate.getHoldSamples(), 4410);

    SampleBlock loud, quiet, g;
    loud.fill (1);
    loud.scale (0.1f); // -20 dB
    quiet.fill (1);
    quiet.scale (0.005f); // -46 dB

    // Counts from here until count is read below, which happens before the first EXPECT, so the
    // test framework's own allocations stay out of the figure.
    rxb2test::ScopedAllocationCounter counter;

    for (int n = 0; n < 20; ++n)
        gate.process (g, loud);
    const float open = gate.gainNow();

    // The counter grows by 32 per quiet block: 32 k < 4410 for k up to 137.
    float previous = open;
    int risingBlocks = 0;
    for (int n = 0; n < 137; ++n)
    {
        gate.process (g, quiet);
        // Equality counts as rising, since the gain may already have settled while the gate is
        // held open.
        if (g[kBlockSize - 1] >= previous)
            ++risingBlocks;
        previous = g[kBlockSize - 1];
    }

    // The 138th quiet block brings the counter to 4416, past 4410, so the release starts at its
    // first sample.
    gate.process (g, quiet);
    const float firstRelease = g[0];
    // Factor per sample for 40 dB over 8820 samples, about 0.99948.
    const float releaseCoef = std::pow (10.0f, -2.0f / (44100.0f * 0.2f));
    const long allocations = counter.count();

    EXPECT_GT (open, 0.99f);
    EXPECT_EQ (risingBlocks, 137);
    EXPECT_FLOAT_EQ (firstRelease, previous * releaseCoef);
    // 40 dB within the release time: after 0.2 s the gain is 1 % of where it started.
    for (int n = 0; n < (int) (0.2f * 44100.0f / kBlockSize) - 1; ++n)
        gate.process (g, quiet);
    EXPECT_NEAR (g[kBlockSize - 1] / previous, 0.01f, 0.002f);

    for (int n = 0; n < 2000; ++n)
        gate.process (g, quiet);
    // Decay alone would leave about 3e-17 after 64000 more samples, which a float can still hold,
    // so exact zero shows that the gain snaps to silence.
    EXPECT_EQ (gate.gainNow(), 0.0f);
    EXPECT_EQ (allocations, 0);
}

TEST (GateEnvelope, AttackReachesNinetyNinePercentWithinTheAttackTime)
{
    GateEnvelope gate;
    gate.setSampleRate (48000.0f);
    gate.setAttack (0.004f); // 192 samples, 6 blocks
    SampleBlock loud, g;
    loud.fill (1);

    for (int n = 0; n < 6; ++n)
        gate.process (g, loud);

    // 0.004 s * 48000 = 192 samples = 6 blocks, after which 1 % of the way is left.
    EXPECT_NEAR (gate.gainNow(), 0.99f, 1.0e-3f);
}

//==============================================================================
TEST (SlewSmoother, BypassedLimitsLeaveTheAudioUntouched)
{
    struct Case
    {
        const char* name;
        float low, high;
    };
    constexpr Case cases[] = { { "limits never set", -1.0f, -1.0f }, { "both limits above 20 kHz", 21000.0f, 30000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SlewSmoother s;
        s.prepare (44100.0f, 2);
        // A negative limit marks the case in which setLimit is not called at all.
        if (c.low > 0.0f)
        {
            s.setLimit (c.low, 0);
            s.setLimit (c.high, 1);
        }
        s.setPosition (0.3f);
        EXPECT_TRUE (s.isBypassed());

        SampleBlock l, r, l0, r0;
        l.fill (2);
        r.fill (2);
        // The reference is copied because process overwrites its input. Equality is exact: a
        // bypass may not even round the samples.
        l0.copyFrom (l);
        r0.copyFrom (r);
        s.process (l.data(), r.data());
        for (int i = 0; i < kBlockSize; ++i)
        {
            EXPECT_EQ (l[i], l0[i]);
            EXPECT_EQ (r[i], r0[i]);
        }
    }
}

TEST (SlewSmoother, FallsSixTimesFasterThanItRises)
{
    SlewSmoother s;
    s.prepare (48000.0f, 1);
    s.setLimit (50.0f, 0);
    s.setLimit (500.0f, 1);
    s.setPosition (0.5f); // sqrt (50 * 500) = 158 Hz
    ASSERT_FALSE (s.isBypassed());
    EXPECT_NEAR (s.getFrequency(), std::sqrt (50.0f * 500.0f), 0.01f);

    auto samplesToHalfway = [&] (float from, float to)
    {
        SampleBlock b;
        // 12800 samples at the old level are over 260 time constants at 158 Hz, so the smoother
        // has settled before the jump.
        for (int n = 0; n < 400; ++n)
        {
            b.fill (1);
            b.scale (from);
            s.process (b.data(), nullptr);
        }
        for (int n = 0; n < 400; ++n)
        {
            b.fill (1);
            b.scale (to);
            s.process (b.data(), nullptr);
            for (int i = 0; i < kBlockSize; ++i)
                if (std::abs (b[i] - from) >= 0.5f * std::abs (to - from))
                    return n * kBlockSize + i;
        }
        // Half way was never reached; the negative count makes the checks below fail.
        return -1;
    };

    const int rise = samplesToHalfway (0.0f, 1.0f);
    const int fall = samplesToHalfway (1.0f, 0.0f);
    // One pole at f: half way after ln 2 / (2 pi f) seconds, 33.5 samples at 158 Hz.
    EXPECT_NEAR (rise, std::log (2.0) / (2.0 * M_PI * 158.11) * 48000.0, 2.0);
    // The fall takes about 5.6 samples but is counted in whole ones: 33 / 5 = 6.6 and 33 / 6 =
    // 5.5, hence the wide margin.
    EXPECT_NEAR ((double) rise / fall, 6.0, 0.8);
}

TEST (LogRange, InterpolatesOnALogarithmicScale)
{
    LogRange r;
    r.setLimitDb (-20.0f, 0);
    r.setLimitDb (0.0f, 1);
    r.setPosition (0.5f);
    // Half way between -20 and 0 dB is -10 dB, about 0.316, not the linear middle of 0.55.
    EXPECT_NEAR (r.getValue(), std::pow (10.0f, -0.5f), 1.0e-6f);
    // Zero has no logarithm, so the lower limit needs a positive floor.
    r.setLimitLinear (0.0f, 0); // clamped to 0.0001
    r.setPosition (0.0f);
    EXPECT_NEAR (r.getValue(), 0.0001f, 1.0e-8f);
}
