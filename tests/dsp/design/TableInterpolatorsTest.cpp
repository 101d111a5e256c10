#include "dsp/design/TableInterpolators.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

TEST (TableInterpolators, LinearEdgesByIntervalSearch)
{
    double x[] { 0.0, 1.0 }, y[] { 0.0, 10.0 };
    const LinearRandomStepInterpolator random (x, y, 2, 1);
    EXPECT_DOUBLE_EQ (random.valueAt (2.0), 20.0); // extrapolates along the outermost interval
    EXPECT_DOUBLE_EQ (random.valueAt (-1.0), -10.0);
    EXPECT_DOUBLE_EQ (random.valueAt (0.25), 2.5);

    double ux[] { 3.0, 4.0, 5.0, 6.0 }, uy[] { 1.0, 2.0, 4.0, 8.0 };
    const LinearUnityStepInterpolator unity (ux, uy, 4, 1);
    EXPECT_EQ (unity.valueAt (-100.0), 1.0); // y[0] below the first point
    EXPECT_EQ (unity.valueAt (2.5), 1.0);
    EXPECT_EQ (unity.valueAt (6.5), 8.0); // y[count - 1] above the last
    EXPECT_EQ (unity.valueAt (1.0e300), 8.0);
    EXPECT_EQ (unity.valueAt (NAN), 8.0);
    EXPECT_DOUBLE_EQ (unity.valueAt (4.5), 3.0);

    double cx[] { 0.0, 0.5, 1.0, 1.5 }, cy[] { 0.0, 1.0, 0.0, -1.0 };
    const LinearConstantStepInterpolator constant (cx, cy, 4, 0.0, 1); // step from the first two points
    EXPECT_DOUBLE_EQ (constant.valueAt (0.25), 0.5);
    EXPECT_DOUBLE_EQ (constant.valueAt (1.25), -0.5);
    EXPECT_EQ (constant.valueAt (-0.1), 0.0);
    EXPECT_EQ (constant.valueAt (2.0), -1.0);
}

TEST (TableInterpolators, HermiteFollowsCatmullRomInsideItsValidIntervals)
{
    // Four points: one valid interval (x[1] to x[2]); outside it y[1] or y[2].
    double x[] { 0.0, 1.0, 2.0, 3.0 }, y[] { 0.0, 1.0, 4.0, 9.0 };
    const HermiteUnityStepInterpolator h (x, y, 4, 1);
    EXPECT_EQ (h.valueAt (0.5), 1.0);
    EXPECT_EQ (h.valueAt (-3.0), 1.0);
    EXPECT_EQ (h.valueAt (2.5), 4.0);
    EXPECT_DOUBLE_EQ (h.valueAt (1.0), 1.0);
    // Catmull-Rom through a parabola reproduces it exactly: (1.5)^2.
    EXPECT_DOUBLE_EQ (h.valueAt (1.5), 2.25);

    // A cubic through six points of sin: within 1e-2 of it inside the valid range, the same
    // curve for every interval search.
    double sx[6], sy[6];
    for (int i = 0; i < 6; ++i)
    {
        sx[i] = 0.5 * i;
        sy[i] = std::sin (sx[i]);
    }

    const HermiteConstantStepInterpolator constant (sx, sy, 6, 0.5, 1);
    const HermiteRandomStepInterpolator random (sx, sy, 6, 1);

    for (double t = 0.5; t <= 2.0; t += 0.05)
    {
        EXPECT_NEAR (constant.valueAt (t), std::sin (t), 1.0e-2) << t;
        EXPECT_NEAR (random.valueAt (t), constant.valueAt (t), 1.0e-12) << t;
    }
}

TEST (TableInterpolators, OwnershipModes)
{
    // Mode 2 copies and frees the caller's arrays at once; mode 0 frees them at destruction.
    // (AddressSanitizer and the leak checker see the faults these would cause.)
    {
        auto* x = new double[3] { 0.0, 1.0, 2.0 };
        auto* y = new double[3] { 5.0, 6.0, 7.0 };
        const LinearRandomStepInterpolator copy (x, y, 3, 2);
        EXPECT_NE (copy.getX(), nullptr);
        EXPECT_DOUBLE_EQ (copy.valueAt (1.5), 6.5);
    }
    {
        auto* x = new double[2] { 0.0, 1.0 };
        auto* y = new double[2] { 0.0, 2.0 };
        const LinearRandomStepInterpolator owner (x, y, 2, 0);
        EXPECT_EQ (owner.getX(), x);
    }
    {
        double x[] { 0.0, 1.0 }, y[] { 0.0, 2.0 };
        const LinearRandomStepInterpolator copy (x, y, 2, 3);
        x[1] = 100.0;
        EXPECT_DOUBLE_EQ (copy.valueAt (0.5), 1.0);
        EXPECT_NE (copy.getX(), x);

        const LinearRandomStepInterpolator invalid (x, y, 2, 4);
        EXPECT_EQ (invalid.getCount(), 0);
        EXPECT_EQ (invalid.valueAt (0.5), 0.0);
    }
}

TEST (TableInterpolators, BracketAndBlend)
{
    const double axis[] { 0.0, 0.1, 0.3, 0.6, 1.0 };

    struct Case
    {
        double t;
        int i, j;
        double expected; // blend of r0 = 10, r1 = 20
    };

    const Case cases[] = {
        { 0.2, 1, 2, 15.0 },
        { 0.0, 0, 1, 10.0 },
        { 1.0, 3, 4, 20.0 },
        { -0.1, 0, 1, 0.0 }, // outside: the outermost pair, extrapolated
        { 1.4, 3, 4, 30.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        const auto pair = bracket (axis, 5, c.t);
        EXPECT_EQ (pair.i, c.i);
        EXPECT_EQ (pair.j, c.j);
        EXPECT_NEAR (blend (pair, 10.0, 20.0, c.t), c.expected, 1.0e-12);
    }

    const auto single = bracket (axis, 1, 0.5);
    EXPECT_EQ (single.i, 0);
    EXPECT_EQ (single.j, 0);
    EXPECT_EQ (blend (single, 3.0, 4.0, 0.5), 3.0);

    const auto four = bracket4 (axis, 5, 0.05, 2);
    EXPECT_EQ (four.index[0], 0);
    EXPECT_EQ (four.index[1], 0);
    EXPECT_EQ (four.index[2], 1);
    EXPECT_EQ (four.index[3], 2);
    EXPECT_EQ (four.value[3], 0.3);
}
