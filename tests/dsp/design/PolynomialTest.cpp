/*
 * Checks polynomial arithmetic on short coefficient arrays, lowest power first, and the root
 * finder built on them. Arithmetic is compared with hand-computed coefficients, including the
 * trimming of leading zeros. Roots are mostly checked by multiplying them back into a monic
 * polynomial in double and comparing coefficients, which works whatever order they come in.
 * Further tests cover the order and pairing of roots, agreement with reference roots, and input
 * that must be refused.
 */
#include "dsp/design/Polynomial.h"
#include "tests/dsp/fixtures/DesignFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace tw::dsp;

namespace
{
    using cd = std::complex<double>;

    /** The monic polynomial with the given roots, rising powers, in double. */
    std::vector<cd> fromRoots (const double* re, const double* im, int n)
    {
        // Starts from the constant 1, so zero roots give the polynomial 1.
        std::vector<cd> p { 1.0 };

        for (int k = 0; k < n; ++k)
        {
            std::vector<cd> next (p.size() + 1, 0.0);

            for (size_t i = 0; i < p.size(); ++i)
            {
                // Multiplies by (s - root): the s part moves each coefficient up one power, the
                // root part stays in place. Roots -1 and -2 take { 1 } to { 1, 1 } and then to {
                // 2, 3, 1 }.
                next[i + 1] += p[i];
                next[i] -= p[i] * cd (re[k], im[k]);
            }

            p = next;
        }

        return p;
    }

    /** Rebuilt from its roots, the polynomial's monic coefficients come back (relative to the
        largest coefficient). */
    void expectRebuilt (const Polynomial& p, const double* re, const double* im, double tolerance)
    {
        const int n = p.degree();
        const auto rebuilt = fromRoots (re, im, n);
        // The rebuilt polynomial is monic, so p is divided by its leading coefficient before
        // comparing. That coefficient must not be zero.
        const double lead = p.c[n];
        // The leading coefficient counts as 1 after the division, so largest is at least 1 and the
        // tolerance cannot collapse to zero.
        double largest = 0.0;

        for (int i = 0; i <= n; ++i)
            largest = std::max (largest, std::abs (p.c[i] / lead));

        for (int i = 0; i <= n; ++i)
        {
            EXPECT_NEAR (rebuilt[(size_t) i].real(), p.c[i] / lead, tolerance * largest) << "coefficient " << i;
            // The imaginary parts cancel only if complex roots come with their conjugates, so this
            // also catches a broken pair.
            EXPECT_NEAR (rebuilt[(size_t) i].imag(), 0.0, tolerance * largest) << "coefficient " << i;
        }
    }
} // namespace

TEST (Polynomial, ArithmeticKeepsTheTrimmedForm)
{
    const Polynomial a { 1.0f, 2.0f, 3.0f };
    const Polynomial b { -1.0f, 1.0f };

    const auto product = Polynomial::multiply (a, b); // (1 + 2s + 3s^2)(s - 1)
    ASSERT_EQ (product.count, 4);
    EXPECT_FLOAT_EQ (product.c[0], -1.0f);
    EXPECT_FLOAT_EQ (product.c[1], -1.0f);
    EXPECT_FLOAT_EQ (product.c[2], -1.0f);
    EXPECT_FLOAT_EQ (product.c[3], 3.0f);

    // The constant terms cancel to 0, but only zeros at the high end are trimmed, so the count
    // stays 3.
    const auto s = Polynomial::sum (a, b);
    EXPECT_EQ (s.count, 3);
    EXPECT_FLOAT_EQ (s.c[0], 0.0f);
    EXPECT_FLOAT_EQ (s.c[1], 3.0f);

    // Coefficients beyond the shorter operand are copied, negated where they come from b.
    const auto d = Polynomial::difference (b, a);
    ASSERT_EQ (d.count, 3);
    EXPECT_FLOAT_EQ (d.c[0], -2.0f);
    EXPECT_FLOAT_EQ (d.c[1], -1.0f);
    EXPECT_FLOAT_EQ (d.c[2], -3.0f);

    auto self = a;
    self.subtract (a);
    // The zero polynomial keeps one coefficient, 0, rather than a count of 0.
    EXPECT_EQ (self.count, 1);
    EXPECT_EQ (self.c[0], 0.0f);

    // Leading coefficients that cancel shrink the count.
    auto shrink = Polynomial { 1.0f, 2.0f, 3.0f, 4.0f };
    // The difference is { 1, 1, 0, 0 }, and both leading zeros are dropped.
    shrink.subtract (Polynomial { 0.0f, 1.0f, 3.0f, 4.0f });
    EXPECT_EQ (shrink.count, 2);

    Polynomial copy;
    copy.assign (a);
    EXPECT_EQ (copy.count, 3);
    EXPECT_EQ (copy.c[2], 3.0f);
}

TEST (Polynomial, ProductBeyondEightCoefficientsIsZero)
{
    const Polynomial quartic { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    // Counts 5 and 5 would need 5 + 5 - 1 = 9 coefficients. The result is then the zero
    // polynomial, so a caller has to check the degrees beforehand to tell overflow from a true
    // zero.
    const auto product = Polynomial::multiply (quartic, quartic);
    EXPECT_EQ (product.count, 1);
    EXPECT_EQ (product.c[0], 0.0f);

    const Polynomial cubic { 1.0f, 0.0f, 0.0f, 2.0f };
    // 5 + 4 - 1 = 8 just fits.
    EXPECT_EQ (Polynomial::multiply (quartic, cubic).count, 8);
}

TEST (Polynomial, MakeMonicReturnsTheLeadingCoefficient)
{
    Polynomial p { 2.0f, 4.0f, 8.0f };
    EXPECT_FLOAT_EQ (p.makeMonic(), 8.0f);
    EXPECT_FLOAT_EQ (p.c[0], 0.25f);
    EXPECT_FLOAT_EQ (p.c[1], 0.5f);
    EXPECT_EQ (p.c[2], 1.0f);

    Polynomial zero;
    // With a leading coefficient of 0 there is nothing to divide by: the 0 is returned and the
    // coefficient stays 0 instead of becoming NaN.
    EXPECT_EQ (zero.makeMonic(), 0.0f);
    EXPECT_EQ (zero.c[0], 0.0f);
}

TEST (Polynomial, LowDegreeRootsByClosedForms)
{
    double re[7], im[7];

    ASSERT_TRUE ((Polynomial { 3.0f, 2.0f }).roots (re, im));
    EXPECT_DOUBLE_EQ (re[0], -1.5);
    EXPECT_EQ (im[0], 0.0);

    // For a complex pair the root with the positive imaginary part comes first.
    ASSERT_TRUE ((Polynomial { 1.0f, 0.0f, 1.0f }).roots (re, im)); // s^2 + 1
    EXPECT_EQ (re[0], 0.0);
    EXPECT_EQ (re[1], 0.0);
    EXPECT_DOUBLE_EQ (im[0], 1.0);
    EXPECT_DOUBLE_EQ (im[1], -1.0);

    // For two real roots the larger comes first.
    ASSERT_TRUE ((Polynomial { 6.0f, -5.0f, 1.0f }).roots (re, im)); // (s - 2)(s - 3)
    EXPECT_DOUBLE_EQ (re[0], 3.0);
    EXPECT_DOUBLE_EQ (re[1], 2.0);

    // A constant has no roots and nothing is written.
    re[0] = 42.0;
    EXPECT_TRUE ((Polynomial { 5.0f }).roots (re, im));
    EXPECT_EQ (re[0], 42.0);
}

// Newton started left of the real roots of such a cubic climbs towards the leftmost one without
// passing it, so -3 is expected in entry 0.
TEST (Polynomial, CubicByNewtonFindsTheLeftmostRootFirst)
{
    const Polynomial p { 6.0f, 11.0f, 6.0f, 1.0f }; // (s + 1)(s + 2)(s + 3)
    double re[3], im[3];
    ASSERT_TRUE (p.roots (re, im));
    EXPECT_NEAR (re[0], -3.0, 1.0e-6);
    EXPECT_EQ (im[0], 0.0);
    // The order of the other two roots is not part of this check, so they are sorted first.
    std::vector<double> rest { re[1], re[2] };
    std::sort (rest.begin(), rest.end());
    EXPECT_NEAR (rest[0], -2.0, 1.0e-5);
    EXPECT_NEAR (rest[1], -1.0, 1.0e-5);
}

// Coefficients are compared rather than root positions because a repeated root is very sensitive:
// near a triple root, a coefficient error of 1e-6 can move the roots by about 1e-2, yet they still
// multiply back closely.
TEST (Polynomial, CubicRootsRebuildThePolynomial)
{
    struct Case
    {
        const char* name;
        Polynomial p;
        double tolerance;
    };

    // Newton converges for the first two; the others need the closed forms (three real roots
    // far from -30, a complex pair at audio frequencies in rad/s).
    const Case cases[] = {
        { "pair and real root", { 2.0f, 4.0f, 3.0f, 1.0f }, 1.0e-6 }, // (s + 1)(s^2 + 2s + 2)
        { "leading 4", { -8.0f, 4.0f, -2.0f, 4.0f }, 1.0e-6 },
        { "three real, rad/s", { -6.0e9f, 1.1e7f, -6.0e3f, 1.0f }, 1.0e-4 }, // (s - 1000)(s - 2000)(s - 3000)
        { "pair near 1 kHz", { 3.9478e10f, 3.9478e7f + 6.2832e6f, 7283.2f, 1.0f }, 1.0e-4 },
        { "repeated root", { 1.0f, 3.0f, 3.0f, 1.0f }, 1.0e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double re[3], im[3];
        ASSERT_TRUE (c.p.roots (re, im));
        expectRebuilt (c.p, re, im, c.tolerance);

        // The value at a root is judged against |p(0) + 1|, as the cubics differ widely in scale:
        // the divisor is 3 for the first case and about 6e9 for the three real roots in rad/s.
        for (int i = 0; i < 3; ++i)
            EXPECT_LT (std::abs (c.p.valueAt ({ re[i], im[i] })) / std::abs (c.p.valueAt ({ 0.0, 0.0 }) + 1.0), 1.0e-3);
    }
}

TEST (Polynomial, HighDegreeRootsMatchNumpy)
{
    for (const auto& c : designfixtures::rootsCases)
    {
        SCOPED_TRACE (c.count - 1);
        Polynomial p;
        p.count = c.count;
        // Copies eight coefficients whatever the count, so each fixture array must hold eight.
        std::copy (c.c, c.c + 8, p.c);

        double re[7], im[7];
        ASSERT_TRUE (p.roots (re, im));
        expectRebuilt (p, re, im, 1.0e-9);

        // Every reference root is found (the order differs).
        for (int k = 0; k < c.count - 1; ++k)
        {
            double nearest = 1.0e300;

            for (int i = 0; i < c.count - 1; ++i)
                nearest = std::min (nearest, std::abs (cd (re[i], im[i]) - cd (c.re[k], c.im[k])));

            // The bound is relative for large roots and, through the added 1, absolute for roots
            // near zero.
            EXPECT_LT (nearest, 1.0e-6 * (1.0 + std::abs (cd (c.re[k], c.im[k]))));
        }

        // Complex roots come as conjugate pairs in consecutive entries.
        for (int i = 0; i < c.count - 1; ++i)
        {
            // Imaginary parts up to 1e-9 are taken as rounding and the root as real.
            if (std::abs (im[i]) > 1.0e-9)
            {
                // Stops the test before entry i + 1 is read when a complex root stands last
                // without a partner.
                ASSERT_LT (i + 1, c.count - 1);
                EXPECT_DOUBLE_EQ (re[i], re[i + 1]);
                EXPECT_DOUBLE_EQ (im[i], -im[i + 1]);
                // Skips the partner just checked; the loop's own increment then moves on to the
                // next root.
                ++i;
            }
        }
    }
}

TEST (Polynomial, RootsReportBadInput)
{
    double re[7], im[7];

    Polynomial untrimmed;
    // Writing count directly bypasses the trimming, which is how such a polynomial can arise.
    untrimmed.count = 5; // claims degree 4 with a zero leading coefficient
    untrimmed.c[0] = 1.0f;
    EXPECT_FALSE (untrimmed.roots (re, im));

    Polynomial nan { 1.0f, std::nanf (""), 0.0f, 0.0f, 1.0f };
    EXPECT_FALSE (nan.roots (re, im));

    Polynomial infinite { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, INFINITY };
    EXPECT_FALSE (infinite.roots (re, im));
    // A refused call can still write to the output arrays, so callers must go by the return value
    // and not by the contents.
    EXPECT_TRUE (std::isnan (re[0]));

    Polynomial tooLong;
    // One more than the eight coefficients a polynomial can have.
    tooLong.count = 9;
    EXPECT_FALSE (tooLong.roots (re, im));
}

TEST (Polynomial, EigenvalueRootsForFilterPolynomials)
{
    // (s^2 + 0.765 w s + w^2)(s^2 + 1.848 w s + w^2), a fourth-order Butterworth at 1 kHz, and
    // the same times (s + w)^2 (s + 2 w) for degree 7.
    const double w = 6283.1855;
    const Polynomial a { (float) (w * w), (float) (0.765367 * w), 1.0f };
    const Polynomial b { (float) (w * w), (float) (1.847759 * w), 1.0f };
    const auto butterworth = Polynomial::multiply (a, b);
    // The constant term is 2 w^7, about 7.7e26, next to a leading 1. It still fits a float, and
    // the wide spread is what makes this case demanding.
    const auto seventh = Polynomial::multiply (butterworth,
                                               Polynomial::multiply (Polynomial { (float) (w * w), (float) (2.0 * w), 1.0f },
                                                                     Polynomial { (float) (2.0 * w), 1.0f }));
    ASSERT_EQ (seventh.count, 8);

    for (const auto* p : { &butterworth, &seventh })
    {
        double re[7], im[7];
        ASSERT_TRUE (p->roots (re, im));

        expectRebuilt (*p, re, im, 1.0e-5);

        // The factors are stable filter denominators, so a root with a real part of zero or more
        // would be wrong.
        for (int i = 0; i < p->degree(); ++i)
            EXPECT_LT (re[i], 0.0);
    }

    double re[4], im[4];
    ASSERT_TRUE (butterworth.roots (re, im));

    for (int i = 0; i < 4; ++i)
    {
        // Butterworth poles lie on a circle of radius w. Their imaginary parts are about 0.924 w
        // and 0.383 w, so the bound of 0.3 w below confirms that both pairs are complex.
        EXPECT_NEAR (std::abs (cd (re[i], im[i])), w, 1.0e-4 * w);
        EXPECT_GT (std::abs (im[i]), 0.3 * w);
    }
}
