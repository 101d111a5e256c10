/*
 * Checks the curves that the third argument of setup selects, 0 to 4, first at single points and
 * then through the block functions. Types 0 to 2 limit the signal with a hard corner, a quadratic
 * knee or a sine knee; type 3 returns the excess over a threshold, and type 4 returns the gain
 * shaped / x. Each test calls setup before it uses a curve.
 */
#include "dsp/dynamics/Clipper.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tw::dsp;

namespace
{
    float shaped (const Clipper& c, float x)
    {
        // process works in place on a copy, so the const argument is untouched and the by-value x
        // carries the result.
        Clipper copy = c;
        copy.process (&x, 1);
        return x;
    }
}

TEST (Clipper, TransferCurvesAtTheirEdgePoints)
{
    struct Case
    {
        const char* name;
        int type;
        float upper, lower, upperKnee, lowerKnee, x, expected;
    };
    // Quadratic rows fit y = x - (x - k)^2 / (4 (L - k)) from the knee start k to 2 L - k: with L
    // = 1 and k = 0.5, x = 1 gives 1 - 0.25 / 2 = 0.875. The sine knee ends at k + (L - k) pi / 2.
    // One-sided rows follow (x - k)^2 / (4 (L - k)) inside the knee, so 36 / 24 = 1.5 at x = 0.
    const Case cases[] = {
        { "hard inside", 0, 0.8f, -0.6f, 0, 0, 0.5f, 0.5f },
        { "hard above", 0, 0.8f, -0.6f, 0, 0, 2.0f, 0.8f },
        { "hard below", 0, 0.8f, -0.6f, 0, 0, -2.0f, -0.6f },
        { "quadratic linear part", 1, 1.0f, -1.0f, 0.5f, -0.5f, 0.4f, 0.4f },
        { "quadratic knee start", 1, 1.0f, -1.0f, 0.5f, -0.5f, 0.5f, 0.5f },
        { "quadratic at the limit", 1, 1.0f, -1.0f, 0.5f, -0.5f, 1.0f, 0.875f },
        { "quadratic at minus the limit", 1, 1.0f, -1.0f, 0.5f, -0.5f, -1.0f, -0.875f },
        { "quadratic knee end", 1, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, 1.0f },
        { "quadratic beyond", 1, 1.0f, -1.0f, 0.5f, -0.5f, 7.0f, 1.0f },
        { "quadratic lower knee end", 1, 1.0f, -1.0f, 0.5f, -0.5f, -1.5f, -1.0f },
        { "quadratic asymmetric lower", 1, 0.9f, -0.5f, 0.6f, -0.3f, -0.5f, -0.45f },
        { "sine inside", 2, 1.0f, -1.0f, 0.5f, -0.5f, 0.3f, 0.3f },
        { "sine knee end", 2, 1.0f, -1.0f, 0.5f, -0.5f, 1.2853982f, 1.0f },
        { "sine beyond", 2, 1.0f, -1.0f, 0.5f, -0.5f, 3.0f, 1.0f },
        { "sine halfway", 2, 1.0f, -1.0f, 0.5f, -0.5f, 0.5f + 0.5f * 0.7853982f, 0.5f + 0.5f * 0.70710678f },
        { "sine lower knee end", 2, 1.0f, -1.0f, 0.5f, -0.5f, -1.2853982f, -1.0f },
        { "one-sided far below", 3, 0.0f, 0.0f, -6.0f, 0.0f, -10.0f, 0.0f },
        { "one-sided at threshold", 3, 0.0f, 0.0f, -6.0f, 0.0f, 0.0f, 1.5f },
        { "one-sided at knee end", 3, 0.0f, 0.0f, -6.0f, 0.0f, 6.0f, 6.0f },
        { "one-sided beyond", 3, 0.0f, 0.0f, -6.0f, 0.0f, 10.0f, 10.0f },
        { "gain linear", 4, 1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 1.0f },
        { "gain at the limit", 4, 1.0f, -1.0f, 0.5f, -0.5f, 1.0f, 0.875f },
        { "gain beyond", 4, 1.0f, -1.0f, 0.5f, -0.5f, 4.0f, 0.25f },
        { "gain below", 4, 1.0f, -1.0f, 0.5f, -0.5f, -2.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Clipper clipper;
        clipper.setup (c.upper, c.lower, c.type, c.upperKnee, c.lowerKnee);
        EXPECT_NEAR (shaped (clipper, c.x), c.expected, 2.0e-6f);
        EXPECT_NEAR (clipper.shape (c.x), c.expected, 2.0e-6f);
    }
}

TEST (Clipper, KneesJoinTheLineAndTheLimitSmoothly)
{
    // Slope 1 where a knee leaves the line, slope 0 where it reaches the limit (types 1 and 2);
    // the one-sided knee goes from slope 0 to slope 1.
    const float h = 1.0e-3f;
    // Central difference. The probes below sit h inside a knee, so that neither of the two samples
    // crosses its edge.
    auto slope = [h] (const Clipper& c, float x)
    { return (c.shape (x + h) - c.shape (x - h)) / (2.0f * h); };

    for (int type : { 1, 2 })
    {
        SCOPED_TRACE (type);
        Clipper c;
        c.setup (0.9f, -0.7f, type, 0.5f, -0.4f);
        // The quadratic knee ends as far beyond the limit as it starts before it, 2 * 0.9 - 0.5 =
        // 1.3; the sine knee is pi / 2 times the distance 0.4 long.
        const float upperEnd = type == 1 ? 1.3f : 0.5f + 0.4f * 1.5707964f;
        const float lowerEnd = type == 1 ? -1.0f : -0.4f - 0.3f * 1.5707964f;
        EXPECT_NEAR (slope (c, 0.5f + h), 1.0f, 0.01f);
        EXPECT_NEAR (slope (c, upperEnd - h), 0.0f, 0.01f);
        EXPECT_NEAR (c.shape (upperEnd), 0.9f, 1.0e-5f);
        EXPECT_NEAR (slope (c, -0.4f - h), 1.0f, 0.01f);
        EXPECT_NEAR (slope (c, lowerEnd + h), 0.0f, 0.01f);
        EXPECT_NEAR (c.shape (lowerEnd), -0.7f, 1.0e-5f);
    }

    Clipper knee;
    // Threshold -20 and knee start -26 put the knee end at -14, where the curve has reached x -
    // threshold = 6.
    knee.setup (-20.0f, 0.0f, 3, -26.0f, 0.0f);
    EXPECT_NEAR (slope (knee, -26.0f + h), 0.0f, 0.01f);
    EXPECT_NEAR (slope (knee, -14.0f - h), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ (knee.evaluateKnee (-14.0f), 6.0f);
}

TEST (Clipper, KneeStartOnTheLimitGivesAHardCorner)
{
    for (int type : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (type);
        Clipper c;
        // Knee start and limit coincide, so the knee has no width and dividing by their distance
        // would give infinity or NaN; hence the finiteness check below.
        c.setup (1.0f, -1.0f, type, 1.0f, -1.0f);
        for (float x : { -3.0f, -1.0f, -0.5f, 0.2f, 1.0f, 1.5f, 100.0f })
        {
            const float y = c.shape (x);
            ASSERT_TRUE (std::isfinite (y)) << x;
            // At x = 1.5 types 1 and 2 give 1, type 3 gives 0.5 and type 4 gives 1 / 1.5. The list
            // has no 0, for which hard / x would be 0 / 0.
            const float hard = std::min (1.0f, std::max (-1.0f, x));
            if (type == 1 || type == 2)
                EXPECT_EQ (y, hard) << x;
            else if (type == 3)
                EXPECT_EQ (y, x > 1.0f ? x - 1.0f : 0.0f) << x;
            else
                EXPECT_FLOAT_EQ (y, hard / x) << x;
        }
    }
}

TEST (Clipper, BlockOperations)
{
    Clipper c;
    c.setup (1.0f, -1.0f, 1, 0.5f, -0.5f);

    // The residual of a block inside the linear region is silence; outside it is shaped - x.
    std::vector<float> x (kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
        x[(size_t) i] = 0.45f * std::sin (0.4f * (float) i);
    c.processResidual (x.data());
    for (float v : x)
        EXPECT_EQ (v, 0.0f);

    x.assign (kBlockSize, 1.0f);
    c.processResidual (x.data());
    EXPECT_FLOAT_EQ (x[0], -0.125f);

    // Other types leave the block alone.
    Clipper hard;
    hard.setup (0.5f, -0.5f, 0, 0.0f, 0.0f);
    x.assign (kBlockSize, 2.0f);
    hard.processResidual (x.data());
    EXPECT_EQ (x[3], 2.0f);

    // processAndMeasure returns the removed amount.
    float y[3] = { 0.2f, 1.0f, -2.0f };
    // 0.2 loses nothing, 1.0 loses 0.125 and -2.0 is cut to -1.0. The losses add as magnitudes, so
    // opposite signs do not cancel.
    EXPECT_FLOAT_EQ (c.processAndMeasure (y, 3), 0.125f + 1.0f);
    EXPECT_FLOAT_EQ (y[1], 0.875f);

    // Parallel: x + shape (g x); the filtered form feeds the filter's output to the curve.
    float p[2] = { 0.2f, 1.0f };
    c.processParallel (p, 2, 2.0f);
    EXPECT_FLOAT_EQ (p[0], 0.2f + 0.4f);
    EXPECT_FLOAT_EQ (p[1], 1.0f + 1.0f);

    FirstOrderSection halve;
    // The section halves its input without memory: 4.0 becomes 2.0, which clips to 1.0 and is
    // added to the dry 4.0.
    halve.setCoefficients (FirstOrderCoefficients { 0.5f, 0.0f, 0.0f });
    float q[2] = { 0.4f, 4.0f };
    c.processFilteredParallel (q, 2, halve, 1.0f);
    EXPECT_FLOAT_EQ (q[0], 0.4f + 0.2f);
    EXPECT_FLOAT_EQ (q[1], 4.0f + 1.0f);

    Clipper gain;
    // Type 4 yields a gain rather than a signal, and both parallel calls have to leave the samples
    // as they were.
    gain.setup (1.0f, -1.0f, 4, 0.5f, -0.5f);
    float r[2] = { 3.0f, -3.0f };
    gain.processParallel (r, 2, 1.0f);
    gain.processFilteredParallel (r, 2, halve, 1.0f);
    EXPECT_EQ (r[0], 3.0f);
    EXPECT_EQ (r[1], -3.0f);

    EXPECT_FLOAT_EQ (gain.evaluateSoft (1.0f), 0.875f);

    SampleBlock block;
    block.fill (1);
    hard.processBlock (block);
    EXPECT_EQ (block[31], 0.5f);
}

TEST (Clipper, NanPassesTheHardCurveAndNothingAllocates)
{
    Clipper hard;
    hard.setup (1.0f, -1.0f, 0, 0.0f, 0.0f);
    float x[2] = { std::numeric_limits<float>::quiet_NaN(), 0.3f };

    rxb2test::ScopedAllocationCounter counter;
    hard.process (x, 2);
    EXPECT_EQ (counter.count(), 0);

    // NaN is unequal even to itself, so isnan is needed here; the sample after it must come
    // through unchanged.
    EXPECT_TRUE (std::isnan (x[0]));
    EXPECT_EQ (x[1], 0.3f);
}
