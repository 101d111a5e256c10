/*
 * Checks block-wise FIR filtering against a direct convolution, and the variants with an outside
 * response or a crossfade against the plain one. Input is cut into blocks, so taps that reach back
 * before a block depend on history kept in the filter. setKernel() fixes the length and builds the
 * window used by the crossfade; the response is given in natural order, while the crossfade takes
 * its kernels reversed.
 */
#include "dsp/filters/WindowedFir.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tw::dsp;

namespace
{
    // The bumps of 0.5 come every 17 samples (3, 20, 37 and so on), so their position within a
    // block keeps changing.
    std::vector<float> testSignal (int blocks)
    {
        std::vector<float> x ((size_t) (blocks * kBlockSize));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (0.13 * (double) i) + (i % 17 == 3 ? 0.5f : 0.0f);
        return x;
    }

    /** Direct-form reference: y[n] = sum_j h[j] x[n - j]. */
    float reference (const std::vector<float>& x, const std::vector<float>& h, int n)
    {
        double sum = 0.0;
        // Input before sample 0 counts as zero, which matches a new filter with empty history.
        for (size_t j = 0; j < h.size(); ++j)
            if (n - (int) j >= 0)
                sum += (double) h[j] * x[(size_t) n - j];
        return (float) sum;
    }
}

TEST (WindowedFir, ConvolvesWithTheStoredResponseAcrossBlocks)
{
    struct Case
    {
        const char* name;
        std::vector<float> response;
    };
    // The two deltas reveal tap order and offset. The 45 taps need input from before the current
    // block at each output sample.
    const Case cases[] = {
        { "delta at tap 0 passes the input", { 1.0f, 0.0f, 0.0f, 0.0f } },
        { "delta at tap 3 delays by 3", { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
        { "a smoothing kernel of 5", { 0.1f, 0.2f, 0.4f, 0.2f, 0.1f } },
        { "longer than a block", std::vector<float> (45, 0.02f) },
        { "one tap", { -0.5f } },
    };

    const auto x = testSignal (6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WindowedFir fir;
        ASSERT_TRUE (fir.setKernel ((int) c.response.size(), c.response.data()));

        for (int b = 0; b < 6; ++b)
        {
            SampleBlock in, out;
            in.load (x.data() + b * kBlockSize);
            fir.process (out, in);

            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_NEAR (out[i], reference (x, c.response, b * kBlockSize + i), 1.0e-5f) << "sample " << b * kBlockSize + i;
        }
    }
}

TEST (WindowedFir, OutsideResponseAndEqualCrossfadeUnderAFlatWindowMatchTheStoredOne)
{
    // For a length below 4 the tapers are empty and the window is all ones.
    const std::vector<float> response = { 0.3f, -0.2f, 0.6f };
    // Reversed copy of the response, the order in which processCrossfade() reads its kernels.
    const float stored[3] = { response[2], response[1], response[0] };
    WindowedFir plain, outside, crossfade;

    for (auto* f : { &plain, &outside, &crossfade })
        ASSERT_TRUE (f->setKernel (3, response.data()));

    for (int k = 0; k < 3; ++k)
        ASSERT_EQ (crossfade.getWindow()[k], 1.0f);

    const auto x = testSignal (4);

    for (int b = 0; b < 4; ++b)
    {
        SampleBlock in, a, o, c;
        in.load (x.data() + b * kBlockSize);
        plain.process (a, in);
        outside.processWithResponse (o, in, response.data());
        // Fading between two equal kernels must give that kernel's own output, wherever the fade
        // stands.
        crossfade.processCrossfade (c, in, stored, stored);

        for (int i = 0; i < kBlockSize; ++i)
        {
            ASSERT_FLOAT_EQ (o[i], a[i]);
            ASSERT_NEAR (c[i], a[i], 1.0e-6f);
        }
    }
}

TEST (WindowedFir, WindowTapersItsOuterQuartersWithRaisedCosines)
{
    std::vector<float> response (16, 1.0f);
    WindowedFir fir;
    // Just 8 of the 16 response values are used, as the length is 8.
    fir.setKernel (8, response.data()); // a new length builds the window
    const float* w = fir.getWindow();
    // count 8: quarter 2; window[1 - i] = window[6 + i] = (cos (i 3.1415 / 2) + 1) / 2
    const float expected[8] = { (float) ((std::cos (3.1415 / 2) + 1) / 2), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                (float) ((std::cos (3.1415 / 2) + 1) / 2) };
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ (w[k], expected[k]) << k;
}

TEST (WindowedFir, CrossfadeIsSilentUntilALengthIsSet)
{
    WindowedFir fir;
    // Sixteen values match the length a new filter reports. Input and kernels are non-zero, so the
    // silence has to come from the filter's initial state.
    std::vector<float> kernel (16, 1.0f);
    SampleBlock in, out;
    in.fill (1);
    fir.processCrossfade (out, in, kernel.data(), kernel.data());
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (out[i], 0.0f);

    // Refused calls return false and leave the length at 16.
    EXPECT_FALSE (fir.setKernel (0, kernel.data()));
    EXPECT_FALSE (fir.setKernel (4, nullptr));
    EXPECT_EQ (fir.getLength(), 16);
}

TEST (WindowedFir, ProcessingAllocatesNothing)
{
    WindowedFir fir;
    std::vector<float> kernel (24, 0.1f);
    ASSERT_TRUE (fir.setKernel (24, kernel.data()));
    SampleBlock in, out;
    in.fill (2);
    // setKernel() stays outside the counted part; the three processing calls and clear() must not
    // allocate.
    rxb2test::ScopedAllocationCounter counter;
    fir.process (out, in);
    fir.processWithResponse (out, in, kernel.data());
    fir.processCrossfade (out, in, kernel.data(), kernel.data());
    fir.clear();
    EXPECT_EQ (counter.count(), 0);
}
