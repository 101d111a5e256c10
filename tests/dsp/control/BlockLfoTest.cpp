/*
 * Checks the block-rate LFO by stepping it one block at a time and comparing values, increments
 * and phases with arithmetic done in the tests. The key rule is order: setPhase and next return
 * the value at the current phase and leave the accumulator one block further on, so the first next
 * after setPhase reads one increment past the set phase. Rates are judged through the integer
 * increment per block, which also gives the cycle length used for the expected counts. The random
 * shape draws from a noise generator shared by the program, so its test measures how far that
 * state has moved.
 */
#include "dsp/control/BlockLfo.h"
#include "dsp/blocks/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tw::dsp;

namespace
{
    constexpr double twoPi = 6.283185307179586;

    /** Blocks per true cycle of a rate at 44100 Hz: the accumulator wraps at 2^32 while a
        nominal cycle is 2^32 - 65536 units. */
    double blocksPerCycle (const BlockLfo& lfo)
    {
        return 4294967296.0 / static_cast<double> (lfo.getIncrement());
    }

    // Floor rather than truncation, so a negative x would also land in 0 to 1: -0.25 gives 0.75.
    double fractionalPart (double x) { return x - std::floor (x); }

    /** Steps of the shared noise generator between two of its states (-1 when more than max). */
    int generatorStepsBetween (uint32_t from, uint32_t to, int max)
    {
        // Equal states give 0. The walk changes its by-value argument, so the shared generator's
        // own state is left alone.
        for (int n = 0; n <= max; ++n)
        {
            if (from == to)
                return n;

            from = NoiseGenerator::step (from);
        }

        return -1;
    }
}

TEST (BlockLfo, DefaultsAreOneHertzAtTheBlockRateOf44100)
{
    BlockLfo lfo;
    // 4294901760 units per nominal cycle / 1378.125 blocks per second = 3116482.003, kept as an
    // integer.
    EXPECT_EQ (lfo.getIncrement(), 3116482);
    EXPECT_FLOAT_EQ (lfo.getBlockRate(), 1378.125f);
    EXPECT_EQ (lfo.getShape(), 0);
}

TEST (BlockLfo, TriangleStartsAtTheTopAndReachesTheBottomAfterHalfACycle)
{
    BlockLfo lfo;
    const float first = lfo.setPhase (0.0f);
    EXPECT_GT (first, 0.9999f);
    EXPECT_LE (first, 1.0f);

    // setPhase evaluated phase -2147450880; the bottom (phase 0) lies 689.06 blocks later.
    float lowest = 2.0f;
    // The loop stops at 1377, just short of the 1378.15 blocks of a cycle, so the bottom is passed
    // once. After 689 blocks the phase is -2147450880 + 689 * 3116482 = -194782, which the
    // triangle maps to about -0.99982.
    int lowestAt = -1;

    for (int n = 1; n < 1378; ++n)
    {
        const float v = lfo.next();

        if (v < lowest)
        {
            lowest = v;
            lowestAt = n;
        }
    }

    EXPECT_EQ (lowestAt, 689);
    EXPECT_LT (lowest, -0.9998f);
}

TEST (BlockLfo, ShapesFollowTheirClosedFormsOverACycle)
{
    // t is the time in cycles since setPhase (p); the phase read at block n is p - 0.5 + t.
    struct Case
    {
        const char* name;
        int shape;
        // Corner position for shape 5, but the weight of the cosine against the triangle for shape
        // 6.
        float skew;
        float phase;
        double tolerance;
    };
    const Case cases[] = {
        { "triangle", 0, 0.5f, 0.0f, 2.0e-4 },
        { "saw", 2, 0.5f, 0.25f, 2.0e-4 },
        { "sine", 3, 0.5f, 0.1f, 3.0e-4 },
        { "skewed triangle 0.25", 5, 0.25f, 0.0f, 1.0e-3 },
        { "skewed triangle 0.8", 5, 0.8f, 0.3f, 1.0e-3 },
        { "blend 0.3", 6, 0.3f, 0.6f, 3.0e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockLfo lfo;
        lfo.set (3.0f, c.skew, c.shape);
        // About 459.4 blocks at 3 Hz. The real increment is used, so its rounding does not build
        // up as an error in t.
        const double cycleBlocks = blocksPerCycle (lfo);

        auto expected = [&] (double t)
        {
            // u: position in the cycle measured from x = -1 (0 to 1).
            const double u = fractionalPart (c.phase + t);
            const double x = 2.0 * u - 1.0;

            switch (c.shape)
            {
                case 0: return 2.0 * (std::abs (x) - 0.5);
                case 2: return x;
                case 3: return std::sin (x * 3.14159265358979);
                // Rises from -1 to 1 up to the corner, then falls back over the rest. With skew
                // 0.25, both u = 0.125 and u = 0.625 give 0.
                case 5: return u < c.skew ? -1.0 + 2.0 * u / c.skew
                                          : 1.0 - 2.0 * (u - c.skew) / (1.0 - c.skew);
                // Both parts are 1 at u = 0 and -1 at u = 0.5, so the weight bends the curve
                // between the extremes without moving them.
                case 6: return -std::cos (x * 3.14159265358979) * c.skew
                               + 2.0 * (std::abs (x) - 0.5) * (1.0 - c.skew);
                default: return 0.0;
            }
        };

        const float first = lfo.setPhase (c.phase);
        EXPECT_NEAR (first, expected (0.0), c.tolerance);

        // Nearly two cycles, so the accumulator's wrap is crossed as well.
        for (int n = 1; n < 2 * static_cast<int> (cycleBlocks); ++n)
        {
            const double t = n / cycleBlocks;
            const double u = fractionalPart (c.phase + t);

            // Skip the blocks next to a corner or a jump, where one block's step decides.
            if (std::abs (u - c.skew) * cycleBlocks < 1.5 || u * cycleBlocks < 1.5 || (1.0 - u) * cycleBlocks < 1.5
                || std::abs (u - 0.5) * cycleBlocks < 1.5)
            {
                // A skipped block must still advance the LFO, or later values would be compared
                // with the wrong t.
                lfo.next();
                continue;
            }

            ASSERT_NEAR (lfo.next(), expected (t), c.tolerance) << "block " << n;
        }
    }
}

TEST (BlockLfo, SquareTogglesExactlyAtTheSignChangesOfThePhase)
{
    BlockLfo lfo;
    lfo.set (7.0f, 0.5f, 1);
    lfo.setPhase (0.0f);

    int toggles = 0;
    float previous = lfo.next();

    for (int n = 0; n < 10000; ++n)
    {
        // Read before next, because next evaluates this phase and then moves on. A phase of
        // exactly 0 counts as positive.
        const int32_t before = lfo.getSignedPhase();
        const float v = lfo.next();
        EXPECT_EQ (v, before < 0 ? -1.0f : 1.0f);

        if (v != previous)
            ++toggles;

        previous = v;
    }

    // Two toggles per cycle.
    const double cycles = 10000.0 / blocksPerCycle (lfo);
    // At 7 Hz a cycle is about 196.9 blocks, so 10000 blocks hold 50.8 cycles and about 101.6
    // toggles. The margin of 2 covers the partial cycles at both ends.
    EXPECT_NEAR (toggles, 2.0 * cycles, 2.0);
}

TEST (BlockLfo, RandomHoldDrawsTwicePerCycle)
{
    BlockLfo lfo;
    lfo.set (5.0f, 0.5f, 4);
    lfo.setPhase (0.0f);

    // Taken after setPhase, so a draw made there is not counted. Nothing else may use the shared
    // generator until the state is read again.
    const uint32_t stateBefore = noiseGenerator.getState();
    const int blocks = 20000;
    int changes = 0;
    float previous = lfo.next();

    for (int n = 0; n < blocks; ++n)
    {
        const float v = lfo.next();
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);

        if (v != previous)
            ++changes;

        previous = v;
    }

    // 20001 calls at 5 Hz are about 72.6 cycles, so about 145 steps are expected, far below the
    // search limit.
    const int draws = generatorStepsBetween (stateBefore, noiseGenerator.getState(), 100000);
    const double expectedDraws = 2.0 * (blocks + 1) / blocksPerCycle (lfo);
    EXPECT_NEAR (draws, expectedDraws, 2.0);
    // Changes can lag behind draws: a draw during the first next has no earlier value to differ
    // from, and two draws in a row may be equal.
    EXPECT_LE (changes, draws);
    EXPECT_GT (changes, draws - 3);
}

TEST (BlockLfo, SkewedTriangleStaysFiniteAndBoundedAtSkewZeroAndOne)
{
    // Skews 0 and 1 give one side of the triangle no width, where the plain slope formula would
    // divide by zero. The others lie outside the range or are not a number.
    for (const float skew : { 0.0f, 1.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (skew);
        BlockLfo lfo;
        lfo.set (11.0f, skew, 5);
        lfo.setPhase (0.0f);

        for (int n = 0; n < 300; ++n)
        {
            const float v = lfo.next();
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_LE (std::abs (v), 1.001f);
        }
    }
}

TEST (BlockLfo, PhaseWrapsModuloTwoToTheThirtyTwoAtAnyRate)
{
    // A fast saw: the phase wraps every few blocks, and every wrap is one fall from +1 to -1.
    BlockLfo lfo;
    lfo.set (300.0f, 0.5f, 2);
    lfo.setPhase (0.5f);

    // 64 bits are needed: 100000 increments of about 9.3e8 add up to about 9.3e13.
    const uint64_t start = lfo.getPhase();
    const int blocks = 100000;
    int falls = 0;
    float previous = lfo.next();

    for (int n = 1; n < blocks; ++n)
    {
        const float v = lfo.next();

        if (v < previous)
            ++falls;

        previous = v;
    }

    const uint64_t expectedPhase = (start + static_cast<uint64_t> (blocks) * static_cast<uint32_t> (lfo.getIncrement())) & 0xffffffffu;
    EXPECT_EQ (lfo.getPhase(), expectedPhase);
    // The last value was read at start + (blocks - 1) increments, one step behind the stored
    // phase. The saw falls where the signed phase overflows, at 2^31; adding 0x80000000 moves that
    // point to a multiple of 2^32, so the shift counts the falls, about 21768.
    const uint64_t wraps = (start + static_cast<uint64_t> (blocks - 1) * static_cast<uint32_t> (lfo.getIncrement()) + 0x80000000u) >> 32;
    EXPECT_NEAR (static_cast<double> (falls), static_cast<double> (wraps), 1.0);
}

TEST (BlockLfo, TempoSyncGivesOneCyclePerDivisionWholeNotes)
{
    BlockLfo lfo;
    lfo.setTempo (120.0f);
    lfo.setDivision (1.0f);
    lfo.setSynced (true);

    // 120 bpm, one whole note = 2 s: 0.5 Hz.
    BlockLfo reference;
    // A free-running LFO set straight to the expected rate, so both increments round alike and can
    // be compared exactly.
    reference.setRate (0.5f);
    EXPECT_EQ (lfo.getIncrement(), reference.getIncrement());

    // A quarter of the 2 s whole note lasts 0.5 s, hence 2 Hz.
    lfo.setDivision (0.25f);
    reference.setRate (2.0f);
    EXPECT_EQ (lfo.getIncrement(), reference.getIncrement());

    // A division of 0 asks for an infinite rate: the step is clamped, nothing overflows.
    lfo.setDivision (0.0f);
    EXPECT_EQ (lfo.getIncrement(), std::numeric_limits<int32_t>::max());
    EXPECT_TRUE (std::isfinite (lfo.next()));

    // The free rate survives synced operation: switching back restores the increment of 1 Hz.
    lfo.setSynced (false);
    EXPECT_EQ (lfo.getIncrement(), 3116482);
}

TEST (BlockLfo, SampleRateSetsTheBlockRate)
{
    BlockLfo lfo;
    lfo.setSampleRate (192000.0f);
    EXPECT_FLOAT_EQ (lfo.getBlockRate(), 6000.0f);
    EXPECT_NEAR (lfo.getIncrement(), 4294901760.0 / 6000.0, 1.0);

    // Zero and NaN are ignored, so the block rate of 192000 / 32 = 6000 stays.
    lfo.setSampleRate (0.0f);
    lfo.setSampleRate (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (lfo.getBlockRate(), 6000.0f);
}

TEST (BlockLfo, PhaseOffsetsAndOutOfRangePhases)
{
    BlockLfo a, b;
    a.setPhase (0.0f);
    b.setPhase (0.0f);

    // An offset of 0.5 is the phase itself; 0 is half a cycle away (the bottom).
    EXPECT_EQ (a.valueAtOffset (0.5f), b.next());
    // This call reads two blocks past the set phase, where the triangle is about 4 * 2 / 1378 =
    // 0.006 above its bottom.
    EXPECT_LT (a.valueAtOffset (0.0f), -0.99f);
    // valueAtOffset advances the phase just as next does: a has taken two steps here and b one.
    EXPECT_EQ (a.getPhase(), b.getPhase() + static_cast<uint32_t> (b.getIncrement()));

    EXPECT_LT (a.setPhase (0.5f), -0.9999f);
    EXPECT_FLOAT_EQ (a.getPhaseOffset(), 0.5f);

    for (const float p : { 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 3.25f })
        EXPECT_TRUE (std::isfinite (a.setPhase (p)));

    // Whole cycles are (nearly) the same phase.
    EXPECT_NEAR (a.setPhase (2.25f), b.setPhase (0.25f), 1.0e-3f);
}

TEST (FadeInLfo, RisesFortyDecibelsOverTheFadeTime)
{
    FadeInLfo lfo;
    lfo.setSampleRate (44100.0f);
    lfo.set (1, 0.01f, 0.1f); // square: the value is +-1, so the output is the fade gain
    lfo.setPhase (0.75f);

    // Still the full count after setPhase, so setting the phase uses up no fade block.
    const int blocks = lfo.getFadeBlocksLeft();
    EXPECT_EQ (blocks, 137); // trunc (1378.125 * 0.1)

    const float first = std::abs (lfo.next());
    // The gain starts at 0.01 and is multiplied by 10^(2/137), about 1.034, before the first
    // output. After 137 blocks the factor is 100, which brings it to 1.
    EXPECT_NEAR (first, 0.01 * std::pow (10.0, 2.0 / 137.0), 1.0e-6);

    float last = first;

    for (int n = 1; n < blocks; ++n)
        last = std::abs (lfo.next());

    EXPECT_NEAR (last, 1.0f, 1.0e-4f);
    EXPECT_EQ (lfo.getFadeBlocksLeft(), 0);
    // Exact equality: once the fade is over, no rounding error of the repeated multiplication may
    // remain.
    EXPECT_EQ (std::abs (lfo.next()), 1.0f);
}
