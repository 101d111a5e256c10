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
    EXPECT_EQ (RealFft (0).getSize(), 4);
    EXPECT_EQ (RealFft (5).getSize(), 8);
    EXPECT_EQ (RealFft (2048).getSize(), 2048);
}
