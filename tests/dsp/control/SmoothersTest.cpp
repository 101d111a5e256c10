/*
 * Checks three ways of approaching a target: a gain that closes a fixed share of the gap, a
 * limiter with a fixed largest step, and a glide that multiplies or adds until it lands. In each
 * case the target is set first and the value then moves one step per call. The gain has a floor
 * below which it becomes exactly zero, while the other two end exactly on their target.
 */
#include "dsp/control/Smoothers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

TEST (SmoothedGain, GlidesFromZeroTowardsOneByEightPercentOfTheGapPerBlock)
{
    SmoothedGain gain;
    gain.setValue (1.0f);

    for (int n = 1; n <= 60; ++n)
    {
        SCOPED_TRACE (n);
        const float v = gain.next();
        // The gap shrinks by 0.92 per call: 0.08 after one block, 0.1536 after two.
        EXPECT_NEAR (v, 1.0 - std::pow (0.92, n), 2.0e-6);
    }
}

TEST (SmoothedGain, SnapsToZeroOnceBelowTheFloor)
{
    SmoothedGain gain;
    // One step towards zero gives 1.05e-6 * 0.92 = 9.66e-7, just under the floor.
    gain.setValueImmediately (1.0e-6f * 1.05f);
    gain.setValue (0.0f);
    EXPECT_EQ (gain.next(), 0.0f);

    // The floor is 1e-6 in double: 1e-6f, a hair below it, snaps as well.
    gain.setValueImmediately (1.0e-6f);
    // Value and target are equal, so there is no glide: the floor applies even when the target
    // itself is not zero.
    gain.setValue (1.0e-6f);
    EXPECT_EQ (gain.next(), 0.0f);

    // Negative gains snap too.
    gain.setValueImmediately (-1.05e-6f);
    gain.setValue (0.0f);
    EXPECT_EQ (gain.next(), 0.0f);
}

TEST (SmoothedGain, TargetIsTheProductOfValueSwitchAndFactor)
{
    SmoothedGain gain;
    gain.setValue (2.0f);
    gain.setFactorB (0.25f);
    EXPECT_FLOAT_EQ (gain.getTarget(), 0.5f);

    gain.setEnabled (false);
    EXPECT_EQ (gain.getTarget(), 0.0f);

    // The switch leaves value and factor alone, so switching on again restores 2 * 0.25.
    gain.setEnabled (true);
    EXPECT_FLOAT_EQ (gain.getTarget(), 0.5f);

    // Replaces the value with 0.1 while the factor stays: 0.1 * 0.25 = 0.025.
    gain.setValueDb (-20.0f);
    EXPECT_NEAR (gain.getTarget(), 0.025f, 1.0e-7f);
}

TEST (SmoothedGain, SwitchingOffGlidesToExactSilence)
{
    SmoothedGain gain;
    gain.setValueImmediately (1.0f);
    gain.setEnabled (false);

    const float first = gain.next();
    EXPECT_FLOAT_EQ (first, 0.92f);

    int blocks = 1;

    while (gain.next() != 0.0f && blocks < 1000)
        ++blocks;

    // 0.92^n < 1e-6 from n = 166 on.
    EXPECT_EQ (blocks + 1, 166);
}

TEST (SlewLimiter, MovesAtMostTwoTenThousandthsPerCallAndLandsOnTheTarget)
{
    SlewLimiter slew;
    slew.setTarget (0.001f);

    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (slew.next(), 2.0e-4f * (i + 1), 1.0e-9f);

    // The fifth step of 0.0002 covers the rest of 0.001; further calls stay there.
    EXPECT_FLOAT_EQ (slew.next(), 0.001f);
    EXPECT_FLOAT_EQ (slew.next(), 0.001f);

    slew.setTarget (-1.0f);
    EXPECT_NEAR (slew.next(), 0.001f - 2.0e-4f, 1.0e-9f);
}

TEST (GlideValue, MultiplicativeGlideFromOneToTwoTakes139StepsAndLandsExactly)
{
    GlideValue glide;
    glide.setMultiplicative (true);
    glide.setTarget (2.0f);

    int steps = 0;

    while (glide.step())
        ++steps;

    // 1.005^138 is about 1.990 and 1.005^139 just over 2, so the last step is cut to the target.
    EXPECT_EQ (steps, 139);
    EXPECT_EQ (glide.getCurrent(), 2.0f);
    EXPECT_FALSE (glide.isActive());
    EXPECT_FALSE (glide.step());
}

TEST (GlideValue, StepsDownAndAdditively)
{
    struct Case
    {
        const char* name;
        bool multiplicative;
        float from, to;
        int expectedSteps;
    };
    const Case cases[] = {
        { "multiplicative down 2 -> 1", true, 2.0f, 1.0f, 139 },
        { "additive up 0 -> 0.05", false, 0.0f, 0.05f, 5 },
        { "additive down 1 -> 0.955", false, 1.0f, 0.955f, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GlideValue glide;
        glide.setMultiplicative (c.multiplicative);
        glide.setImmediately (c.from);
        glide.setTarget (c.to);

        int steps = 0;

        while (glide.step() && steps < 10000)
            ++steps;

        // Repeated addition in float can end a hair short of the target and need one more step, so
        // the count may be off by one while the final value may not.
        EXPECT_NEAR (steps, c.expectedSteps, 1);
        EXPECT_EQ (glide.getCurrent(), c.to);
    }
}

TEST (GlideValue, DoesNothingWhenNotGliding)
{
    GlideValue glide;
    EXPECT_FALSE (glide.step());
    EXPECT_EQ (glide.getCurrent(), 1.0f);

    // A new glide value rests at 1, so this target leaves nothing to do.
    glide.setTarget (1.0f);
    EXPECT_FALSE (glide.isActive());
}
