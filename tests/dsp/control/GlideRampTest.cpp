/*
 * Steps a ramp until it reports idle, counting the calls that returned true, and checks that it
 * ends exactly on its target. A target equal to the current value must not start it.
 */
#include "dsp/control/GlideRamp.h"

#include <gtest/gtest.h>

using namespace tw::dsp;

TEST (GlideRamp, TakesItsNumberOfStepsAndLandsExactlyOnTheTarget)
{
    struct Case
    {
        const char* name;
        float from, to;
        bool multiplicative, coarse;
        int steps;
    };
    constexpr Case cases[] = {
        { "multiplicative up (1.005^139 >= 2)", 1.0f, 2.0f, true, false, 139 },
        { "fine additive within one step", 0.0f, 0.0005f, false, false, 1 },
        { "fine additive down", 0.0105f, 0.0f, false, false, 11 },
        { "coarse additive", 0.0f, 0.035f, false, true, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GlideRamp ramp (c.from, c.multiplicative, c.coarse);
        ramp.setTarget (c.to);
        ASSERT_TRUE (ramp.active);

        int steps = 0;
        // The landing step still returns true, so it is counted; the call after it returns false.
        while (ramp.step())
            ++steps;

        EXPECT_EQ (steps, c.steps);
        EXPECT_EQ (ramp.value, c.to);
        EXPECT_FALSE (ramp.active);
        EXPECT_FALSE (ramp.step()); // an idle ramp reports it was idle and stays put
        EXPECT_EQ (ramp.value, c.to);
    }
}

TEST (GlideRamp, TargetEqualToTheValueLeavesTheRampIdle)
{
    GlideRamp ramp (0.5f, false, true);
    ramp.setTarget (0.5f);
    EXPECT_FALSE (ramp.active);
    EXPECT_FALSE (ramp.step());
}
