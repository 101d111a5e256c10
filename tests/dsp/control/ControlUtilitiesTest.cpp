/*
 * Checks small control helpers, mostly by writing their public fields, calling one step and
 * comparing the result with hand-worked numbers. The envelope's stages are entered by direct calls
 * instead of by running its counter down, and the order matters because a stage may start from the
 * level the previous one left. The fade waiter is the one helper tested across threads: a second
 * thread lowers the level while the first is blocked in wait.
 */
#include "dsp/control/ControlUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tw::dsp;

TEST (BandSoloMute, SoloAndMuteStates)
{
    BandSoloMute bands;

    // With no solo or mute set, a band is in state 2.
    for (int b = 0; b < BandSoloMute::numBands; ++b)
        EXPECT_EQ (bands.stateOf (b), 2);

    bands.setSolo (2, true);
    EXPECT_TRUE (bands.isAnySolo());

    // One solo puts the bands without solo in state 1.
    for (int b = 0; b < BandSoloMute::numBands; ++b)
        EXPECT_EQ (bands.stateOf (b), b == 2 ? 2 : 1) << b;

    // Mute wins over solo on the same band, yet its solo flag still counts and holds the others in
    // state 1.
    bands.setMute (2, true);
    EXPECT_EQ (bands.stateOf (2), 0);

    for (int b = 0; b < BandSoloMute::numBands; ++b)
    {
        if (b != 2)
        {
            EXPECT_EQ (bands.stateOf (b), 1) << b;
        }
    }

    bands.setSolo (2, false);
    EXPECT_FALSE (bands.isAnySolo());
    // The mute outlives the cleared solo, while the other bands return to 2.
    EXPECT_EQ (bands.stateOf (2), 0);
    EXPECT_EQ (bands.stateOf (3), 2);

    bands.setMute (9, true); // no such band: ignored
    bands.setSolo (-1, true);
    EXPECT_FALSE (bands.isAnySolo());
    // Reading a band that does not exist gives 0, the same as a muted one.
    EXPECT_EQ (bands.stateOf (12), 0);
}

TEST (Tapers, EndPointsAndMidpoints)
{
    struct Case
    {
        const char* name;
        float (*fn) (float);
        float x;
        double expected;
    };
    const Case cases[] = {
        { "exp15 at 0", taperExp15, 0.0f, 0.0 },
        { "exp15 at 1", taperExp15, 1.0f, 1.0 },
        { "exp15 at 0.5", taperExp15, 0.5f, (std::sqrt (15.0) - 1.0) / 14.0 },
        { "exp15 bounded at 0", taperExp15Bounded, 0.0f, 0.01 },
        { "exp15 bounded at 1", taperExp15Bounded, 1.0f, 0.99 },
        { "exp30 at 0.5", taperExp30, 0.5f, (std::sqrt (30.0) - 1.0) / 29.0 },
        { "exp30 at 1", taperExp30, 1.0f, 1.0 },
        { "exp30 bounded at 0", taperExp30Bounded, 0.0f, 0.01 },
        { "exp30 bounded at 1", taperExp30Bounded, 1.0f, 0.99 },
        { "bound at 0.5", taperBound, 0.5f, 0.5 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (c.fn (c.x), c.expected, 1.0e-6);
    }
}

TEST (EnvelopeGenerator, StagesAndSkippedStages)
{
    EnvelopeGenerator env;
    env.initialLength = 100;
    env.delayLength = 10;
    env.attackLength = 4;
    env.releaseLength = 8;
    env.peak = 0.8f;

    env.start();
    EXPECT_EQ (env.stage, EnvelopeGenerator::initial);
    EXPECT_FLOAT_EQ (env.level, -0.666f);
    EXPECT_EQ (env.counter, 100);
    // In this stage the increment is a factor: 0.001^(1/100), about 0.933 per step.
    EXPECT_NEAR (std::pow (env.increment, 100.0f), 0.001f, 1.0e-5f); // 60 dB over 100 steps

    env.startDelay();
    EXPECT_EQ (env.stage, EnvelopeGenerator::delay);
    EXPECT_EQ (env.counter, 10);

    env.startAttack();
    EXPECT_EQ (env.stage, EnvelopeGenerator::attack);
    // From here the increment is a difference: peak 0.8 / 4 steps = 0.2, whatever the level was
    // before.
    EXPECT_FLOAT_EQ (env.increment, 0.2f);
    EXPECT_EQ (env.counter, 4);

    env.startSustain();
    EXPECT_EQ (env.stage, EnvelopeGenerator::sustain);
    EXPECT_FLOAT_EQ (env.level, 0.8f);
    EXPECT_EQ (env.counter, 100000000);

    env.startRelease();
    EXPECT_EQ (env.stage, EnvelopeGenerator::release);
    // The release runs from the current level, which startSustain set to the peak, down to -1:
    // -1.8 / 8 = -0.225 per step.
    EXPECT_FLOAT_EQ (env.increment, (-1.0f - 0.8f) / 8.0f);

    env.finish();
    EXPECT_EQ (env.level, -1.0f);
    EXPECT_EQ (env.increment, 0.0f);

    // Stages of length 0 pass at once to the next.
    EnvelopeGenerator quick;
    // The lengths keep their defaults, so start falls through initial, delay and attack to
    // sustain, and startRelease falls through to the finished state.
    quick.peak = 0.5f;
    quick.start();
    EXPECT_EQ (quick.stage, EnvelopeGenerator::sustain);
    EXPECT_EQ (quick.level, 0.5f);
    quick.startRelease();
    EXPECT_EQ (quick.level, -1.0f);
    EXPECT_EQ (quick.counter, 100000000);
}

TEST (ControlUtilities, RampHoldAndMap)
{
    LinearRamp ramp;
    ramp.time = 6400.0f; // step = 1 / (6400 * 0.02 / 32) = 0.25
    ramp.state = LinearRamp::rising;
    EXPECT_FLOAT_EQ (ramp.step(), 0.25f);
    ramp.step();
    ramp.step();
    EXPECT_FLOAT_EQ (ramp.step(), 1.0f);
    // The fourth step of 0.25 reaches 1 and makes the ramp idle; a further step leaves the value
    // there.
    EXPECT_EQ (ramp.state, LinearRamp::idle);
    EXPECT_FLOAT_EQ (ramp.step(), 1.0f);

    ramp.state = LinearRamp::falling;
    // Four steps reach 0 and two more test the lower clamp. Unlike the rising ramp, a falling one
    // keeps its state at the end.
    for (int i = 0; i < 6; ++i)
        ramp.step();
    EXPECT_EQ (ramp.value, 0.0f);
    EXPECT_EQ (ramp.state, LinearRamp::falling);

    ramp.time = 0.0f; // an instant ramp stays in range
    ramp.state = LinearRamp::rising;
    EXPECT_EQ (ramp.step(), 1.0f);

    HoldCounter hold;
    hold.count = 1;
    hold.state = 1;
    EXPECT_EQ (hold.step(), 0);
    // Reaching 0 moves state 1 on to 2; below, in state 0, the count falls without a change of
    // state.
    EXPECT_EQ (hold.state, 2);

    HoldCounter idle;
    idle.count = 3;
    EXPECT_EQ (idle.step(), 2);
    EXPECT_EQ (idle.state, 0);

    LinearMap map;
    map.offset = 5;
    map.scale = 3;
    EXPECT_EQ (map.apply (4), 17);
    // applyBlock maps the block size: 32 * 3 + 5 = 101.
    EXPECT_EQ (map.applyBlock(), 101);
    EXPECT_EQ (map.result, 101);
}

TEST (ControlUtilities, CoprimeLengths)
{
    struct Case
    {
        int n;
        int expected;
    };
    const Case cases[] = {
        { 100, 101 },
        { 9, 101 }, // every odd number from 9 to 99 has an odd prime factor up to 97
        { 1, 1 },
        { 2, 3 + 98 }, // 3 is itself one of the primes
        { 102, 103 },
        { 10001, 10001 }, // at 10000 or above the search stops
        { 10000, 10001 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (nextCoprimeLength (c.n), c.expected) << c.n;

    EXPECT_TRUE (isDivisibleBySmallPrime (97 * 2));
    // 10403 is not prime, but neither factor is among the tested primes up to 97.
    EXPECT_FALSE (isDivisibleBySmallPrime (101 * 103));
    EXPECT_FALSE (isDivisibleBySmallPrime (1024)); // 2 is not tested
}

TEST (ControlUtilities, ClampToRange)
{
    // 37 is no multiple of 4 or 8, so a version working in groups must also treat its tail. The
    // values run from -100 to 260 and pass both limits.
    int values[37];

    for (int i = 0; i < 37; ++i)
        values[i] = i * 10 - 100;

    clampToRange (values, 37, 150);

    for (int i = 0; i < 37; ++i)
        EXPECT_EQ (values[i], std::min (std::max (i * 10 - 100, 0), 150));
}

TEST (FadeWaiter, ReturnsAtOnceWithoutLevelAndWhenTheLevelFalls)
{
    FadeWaiter waiter;
    waiter.wait();
    EXPECT_EQ (waiter.requestCount.load(), 1);
    EXPECT_EQ (waiter.mode.load(), 1);
    EXPECT_FALSE (waiter.busy.load());

    // Another thread lets the level fall once the waiter is seen busy.
    waiter.level = 0.5f;
    // Started before wait, which blocks this thread. Watching busy keeps the level up until the
    // wait has really begun.
    std::thread fader ([&]
                       {
        while (! waiter.busy.load())
            std::this_thread::yield();

        waiter.level = 0.0f; });

    waiter.wait();
    // The thread refers to waiter by reference, so it must end before waiter does.
    fader.join();
    EXPECT_EQ (waiter.requestCount.load(), 2);
    EXPECT_FALSE (waiter.busy.load());

    // A level that never falls: the wait gives up after its time limit.
    waiter.level = 1.0f;
    waiter.wait();
    EXPECT_FALSE (waiter.busy.load());
}
