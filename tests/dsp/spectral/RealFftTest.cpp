/*
 * Checks an in-place real FFT against sums worked out directly in double, so the reference shares
 * no code with the transform. Random signals from fixed seeds go through the forward transform,
 * are compared bin by bin in the packed layout, and come back through the inverse, which does its
 * own scaling. Staged calls must give the same bits as whole ones, and a product of spectra must
 * act as a circular convolution. The cosine, sine and bit-reversal helpers are compared with their
 * definitions.
 */
#include "dsp/spectral/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace tw::dsp;

namespace
{
    std::vector<float> randomSignal (int n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    /** Bin k of the real DFT in double: sum x[j] cos (2 pi j k / n), sum x[j] sin (2 pi j k / n). */
    void naiveBin (const std::vector<float>& x, int k, double& re, double& im)
    {
        const auto n = (int) x.size();
        re = im = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // Reduce j k mod n exactly before forming the angle.
            const auto phase = (long long) j * k % n;
            const double angle = 2.0 * M_PI * (double) phase / (double) n;
            re += x[(size_t) j] * std::cos (angle);
            // The sine term is added, not subtracted; with the other sign every imaginary part
            // would compare with its sign flipped.
            im += x[(size_t) j] * std::sin (angle);
        }
    }

    /** The bins checked for size n: all of them up to 1024 points, else 0, 1, n/2 - 1 and 61 more. */
    std::vector<int> binsToCheck (int n)
    {
        std::vector<int> bins;
        if (n <= 1024)
        {
            for (int k = 0; k <= n / 2; ++k)
                bins.push_back (k);
            return bins;
        }
        bins = { 0, 1, n / 2 - 1, n / 2 };
        std::mt19937 rng ((unsigned) n);
        // Draws lie in 1 to n / 2 - 1, for n = 2048 in 1 to 1023, so the two ends with their
        // special packing have to be listed by hand above. A repeated bin only repeats a check.
        for (int i = 0; i < 60; ++i)
            bins.push_back (1 + (int) (rng() % (unsigned) (n / 2 - 1)));
        return bins;
    }
}

//==============================================================================
TEST (RealFft, ForwardMatchesNaiveDoubleDftForEverySize)
{
    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto x = randomSignal (n, (unsigned) n);
        auto spectrum = x;
        RealFft fft (n);
        fft.forward (spectrum.data());

        // Single-precision error grows with log2 (n) and the spectrum's magnitude (~ sqrt (n)).
        const double tolerance = 2e-7 * std::log2 ((double) n) * std::sqrt ((double) n) * 4.0;
        for (int k : binsToCheck (n))
        {
            double re, im;
            naiveBin (x, k, re, im);
            // Bins 0 and n / 2 of a real signal have no imaginary part, so they share the first
            // two floats. For n = 8 the layout is re0, re4, re1, im1, re2, im2, re3, im3.
            if (k == 0)
                EXPECT_NEAR (spectrum[0], re, tolerance);
            else if (k == n / 2)
                EXPECT_NEAR (spectrum[1], re, tolerance) << "element 1 is the half-rate bin";
            else
            {
                EXPECT_NEAR (spectrum[(size_t) (2 * k)], re, tolerance) << k;
                EXPECT_NEAR (spectrum[(size_t) (2 * k + 1)], im, tolerance) << k;
            }
        }
    }
}

TEST (RealFft, ForwardThenInverseReturnsTheInputForEverySize)
{
    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto x = randomSignal (n, 7u + (unsigned) n);
        auto y = x;
        RealFft fft (n);
        EXPECT_EQ (fft.getScale(), 2.0f / (float) n);
        fft.forward (y.data());
        fft.inverse (y.data());
        // The round trip ends at the input's own scale, so there is no sqrt (n) here: the limit
        // runs from 1.2e-6 at n = 4 to 9.6e-6 at n = 65536.
        const double tolerance = 3e-7 * std::log2 ((double) n) * 2.0;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(size_t) i], x[(size_t) i], tolerance) << i;
    }
}

TEST (RealFft, StagedTransformsEqualTheWholeOnesBitForBit)
{
    struct Case
    {
        int size, stages;
    };
    // The stage count does not rise with every doubling: 4096 and 8192 both take 6, 16384 and
    // 32768 both take 7.
    const Case cases[] = { { 4, 1 }, { 8, 1 }, { 16, 2 }, { 64, 3 }, { 512, 4 }, { 2048, 5 }, { 4096, 6 }, { 8192, 6 }, { 16384, 7 }, { 32768, 7 }, { 65536, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        RealFft fft (c.size);
        EXPECT_EQ (fft.getNumStages(), c.stages);
        EXPECT_EQ (RealFft::numStagesFor (c.size), c.stages);

        const auto x = randomSignal (c.size, 99u);
        auto whole = x, staged = x;
        fft.forward (whole.data());
        // Stages run in order from 0 on one buffer, and only the last may report completion, which
        // tells a caller that the buffer is ready.
        for (int s = 0; s < c.stages; ++s)
            EXPECT_EQ (fft.forwardStage (staged.data(), s), s == c.stages - 1) << s;
        EXPECT_EQ (0, std::memcmp (whole.data(), staged.data(), whole.size() * sizeof (float)));

        fft.inverse (whole.data());
        for (int s = 0; s < c.stages; ++s)
            EXPECT_EQ (fft.inverseStage (staged.data(), s), s == c.stages - 1) << s;
        EXPECT_EQ (0, std::memcmp (whole.data(), staged.data(), whole.size() * sizeof (float)));
    }
}

TEST (RealFft, ProductOfSpectraIsCircularConvolution)
{
    const int n = 256;
    const auto a = randomSignal (n, 1u), b = randomSignal (n, 2u);
    auto fa = a, fb = b;
    RealFft fft (n);
    fft.forward (fa.data());
    fft.forward (fb.data());
    std::vector<float> product ((size_t) n);
    // These two floats are separate real bins, not one complex number, so each is multiplied on
    // its own.
    product[0] = fa[0] * fb[0];
    product[1] = fa[1] * fb[1];
    for (int k = 1; k < n / 2; ++k)
    {
        const float ar = fa[(size_t) (2 * k)], ai = fa[(size_t) (2 * k + 1)];
        const float br = fb[(size_t) (2 * k)], bi = fb[(size_t) (2 * k + 1)];
        product[(size_t) (2 * k)] = ar * br - ai * bi;
        product[(size_t) (2 * k + 1)] = ar * bi + ai * br;
    }
    fft.inverse (product.data());
    for (int i = 0; i < n; ++i)
    {
        double expected = 0.0;
        for (int j = 0; j < n; ++j)
            expected += (double) a[(size_t) j] * b[(size_t) ((i - j + n) % n)];
        EXPECT_NEAR (product[(size_t) i], expected, 1e-4) << i;
    }
}

TEST (RealFft, SizesAreRaisedToAPowerOfTwo)
{
    // A caller's buffer has to hold getSize() floats, which can be more than the number asked for.
    EXPECT_EQ (RealFft (0).getSize(), 4);
    EXPECT_EQ (RealFft (5).getSize(), 8);
    EXPECT_EQ (RealFft (2048).getSize(), 2048);
}

//==============================================================================
namespace
{
    /** The package's cosine table of nc entries, computed here in double. */
    std::vector<float> cosineTable (int nc)
    {
        std::vector<float> c ((size_t) nc);
        const int nch = nc / 2;
        const double d = (M_PI / 4.0) / nch;
        // Halved cosines fill the table from the front and halved sines from the back, meeting at
        // c[nch]; only c[0] is not halved. For nc = 4 the entries are 0.7071, 0.4619, 0.3536,
        // 0.1913.
        c[0] = (float) std::cos (d * nch);
        c[(size_t) nch] = 0.5f * c[0];
        for (int j = 1; j < nch; ++j)
        {
            c[(size_t) j] = (float) (0.5 * std::cos (j * d));
            c[(size_t) (nc - j)] = (float) (0.5 * std::sin (j * d));
        }
        return c;
    }

    /** The package's inverse cosine transform of n floats, C[k] = sum a[j] cos (pi j (k + 1/2) / n),
    or its inverse sine transform, S[k] = sum over 1 <= j <= n of A[j] sin (pi j (k + 1/2) / n)
    with A[n] given in a[0]. */
    std::vector<float> inverseTransform (std::vector<float> a, bool sine)
    {
        const int n = (int) a.size();
        const auto c = cosineTable (n);
        (sine ? sineTransformPostStep : cosineTransformPostStep) (n, a.data(), n, c.data());
        // n has to be a power of two from 4 up, as RealFft would raise another size and run past
        // the end of the vector.
        RealFft (n).forward (a.data());
        // The loop's first pass overwrites a[1], but its value belongs in the last slot.
        const float last = a[1];
        const float sign = sine ? -1.0f : 1.0f;
        for (int j = 2; j < n; j += 2)
        {
            // Each pair moves one place down while it is combined, and a[j - 1] must be written
            // first because both lines need the old a[j]. With j = 2 the cosine case gives a[1] =
            // a2 - a3 and a[2] = a2 + a3.
            a[(size_t) (j - 1)] = sign * a[(size_t) j] - a[(size_t) (j + 1)];
            a[(size_t) j] += sign * a[(size_t) (j + 1)];
        }
        a[(size_t) (n - 1)] = sign * last;
        return a;
    }

    int reverseBits (int value, int bits)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((value >> b) & 1) << (bits - 1 - b);
        return r;
    }
}

TEST (RealFft, CosineSineAndConjugatingStepsMatchDirectComputation)
{
    enum Routine
    {
        cosine,
        sine,
        conjugatingBitReversal
    };
    struct Case
    {
        Routine routine;
        int n;
    };
    const Case cases[] = {
        { cosine, 4 }, { cosine, 8 }, { cosine, 64 }, { cosine, 512 }, { cosine, 2048 },
        { sine, 4 }, { sine, 8 }, { sine, 64 }, { sine, 512 }, { sine, 2048 },
        { conjugatingBitReversal, 2 }, { conjugatingBitReversal, 4 }, { conjugatingBitReversal, 8 },
        { conjugatingBitReversal, 16 }, { conjugatingBitReversal, 32 }, { conjugatingBitReversal, 64 },
        { conjugatingBitReversal, 1024 }, { conjugatingBitReversal, 8192 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "routine " << c.routine << ", n = " << c.n);
        const int n = c.n;
        const auto x = randomSignal (n, 40u + (unsigned) n);

        if (c.routine == conjugatingBitReversal)
        {
            auto y = x;
            std::vector<int> ip ((size_t) std::ceil (std::sqrt (n / 2.0)) + 1, -1);
            bitReverseConjugate (n, ip.data(), y.data());
            // bits becomes log2 (n / 2), the width of a complex index: 3 for n = 16, and 0 for n =
            // 2, where the single pair stays put.
            int bits = 0;
            while ((2 << bits) <= n / 2)
                ++bits;
            for (int k = 0; k < n / 2; ++k)
            {
                const int from = reverseBits (k, bits);
                // Values are only moved or negated, so the match is exact.
                ASSERT_EQ (y[(size_t) (2 * k)], x[(size_t) (2 * from)]) << k;
                ASSERT_EQ (y[(size_t) (2 * k + 1)], -x[(size_t) (2 * from + 1)]) << k;
            }
            continue;
        }

        const auto y = inverseTransform (x, c.routine == sine);
        const double tolerance = 2e-5 * std::sqrt ((double) n) * std::log2 ((double) n);
        for (int k = 0; k < n; ++k)
        {
            double expected = 0.0;
            for (int j = 0; j < n; ++j)
            {
                // The sine transform's term j = n is given in a[0].
                const int index = c.routine == sine && j == 0 ? n : j;
                // A sine term 0 would be multiplied by sin (0) = 0, which leaves that slot free
                // for term n. Its factor is sin (pi (k + 1/2)): 1 for k = 0, -1 for k = 1.
                const double angle = M_PI * index * (k + 0.5) / n;
                expected += x[(size_t) j] * (c.routine == cosine ? std::cos (angle) : std::sin (angle));
            }
            ASSERT_NEAR (y[(size_t) k], expected, tolerance) << k;
        }
    }
}
