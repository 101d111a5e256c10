#pragma once

#include "models/DspLibrary.h"

#include "dsp/filters/StereoSections.h"
#include "dsp/resampling/Oversampling.h"

#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** The tapped delay's 2x rate change for both channels at once. The oversampled block is
    interleaved by input sample: for input sample m, [4m] and [4m + 1] are the left and right
    even outputs, [4m + 2] and [4m + 3] the left and right odd outputs (128 floats in all).

    StereoUpsampler2x computes, per channel, exactly what Upsampler2x computes, and
    StereoDecimator2x exactly what downsample2x (HalfbandDecimator with the 2x chains) computes:
    the same operations in the same order per sample, so the results are equal bit for bit. The
    two channels (and, in the decimator, the even and the odd branch) share vector registers.
    reset() on the message thread between blocks; process on the audio thread; no allocation.
*/
    class StereoUpsampler2x
    {
    public:
        StereoUpsampler2x() noexcept { reset(); }

        void reset() noexcept
        {
            for (auto& channel : history)
                for (auto& s : channel)
                    s = 0.0f;
        }

        /** 32 samples of each channel in, 128 interleaved samples out. */
        void process (float* __restrict out128, const float* left, const float* right) noexcept
        {
            using namespace stereo;

            // Each channel's three previous samples, then the block: x[m - 3] .. x[m + 31].
            alignas (16) float l[kBlockSize + 4], r[kBlockSize + 4];

            for (int k = 0; k < 3; ++k)
            {
                l[k + 1] = history[0][k];
                r[k + 1] = history[1][k];
            }

            for (int i = 0; i < kBlockSize; ++i)
            {
                l[i + 4] = left[i];
                r[i + 4] = right[i];
            }

            const Vec zero = {};
            const Vec c0 = zero + 0.5625f, c1 = zero + 0.0625f;

            for (int m = 0; m < kBlockSize; m += 4)
            {
                // out[2m] = 0.5625 (x2 + x1) - 0.0625 (x3 + x0); out[2m + 1] = x1.
                const Vec l3 = load (l + m + 1), l2 = load (l + m + 2), l1 = load (l + m + 3), l0 = load (l + m + 4);
                const Vec r3 = load (r + m + 1), r2 = load (r + m + 2), r1 = load (r + m + 3), r0 = load (r + m + 4);
                const Vec evenL = c0 * (l2 + l1) - c1 * (l3 + l0);
                const Vec evenR = c0 * (r2 + r1) - c1 * (r3 + r0);

                const Vec evens01 = __builtin_shufflevector (evenL, evenR, 0, 4, 1, 5);
                const Vec evens23 = __builtin_shufflevector (evenL, evenR, 2, 6, 3, 7);
                const Vec odds01 = __builtin_shufflevector (l1, r1, 0, 4, 1, 5);
                const Vec odds23 = __builtin_shufflevector (l1, r1, 2, 6, 3, 7);

                float* o = out128 + 4 * m;
                store (o, __builtin_shufflevector (evens01, odds01, 0, 1, 4, 5));
                store (o + 4, __builtin_shufflevector (evens01, odds01, 2, 3, 6, 7));
                store (o + 8, __builtin_shufflevector (evens23, odds23, 0, 1, 4, 5));
                store (o + 12, __builtin_shufflevector (evens23, odds23, 2, 3, 6, 7));
            }

            for (int k = 0; k < 3; ++k)
            {
                history[0][k] = l[kBlockSize + 1 + k];
                history[1][k] = r[kBlockSize + 1 + k];
            }
        }

    private:
        float history[2][3]; // x[m - 3], x[m - 2], x[m - 1] of each channel
    };

    class StereoDecimator2x
    {
    public:
        using Vec = stereo::Vec;

        StereoDecimator2x() noexcept { reset(); }

        void reset() noexcept
        {
            s1 = s2 = s3 = previousOdd = stereo::Vec {};
        }

        /** 128 interleaved samples in, 32 samples of each channel out. */
        void process (float* left, float* right, const float* in128) noexcept
        {
            process (left, right, in128, [] (stereo::Vec y) noexcept
                     { return y; });
        }

        /** As process, each output sample passing `then` (Vec (Vec), the left and right sample in
        lanes 0 and 1) in the same loop: stages that run one sample at a time after the
        decimator overlap with it instead of waiting for the whole block. */
        template <typename Then>
        void process (float* left, float* right, const float* in128, Then&& then) noexcept
        {
            using namespace stereo;
            using namespace HalfbandCoefficients;

            // Lanes: left even, right even, left odd, right odd. The even branch has a third
            // allpass, which the odd lanes leave alone.
            const Vec k1 = { even2x[0], even2x[0], odd2x[0], odd2x[0] };
            const Vec k2 = { even2x[1], even2x[1], odd2x[1], odd2x[1] };
            const Vec k3 = { even2x[2], even2x[2], 0.0f, 0.0f };
            const Vec half = Vec {} + 0.5f;

            Vec a1 = s1, a2 = s2, a3 = s3, b = previousOdd;

            for (int i = 0; i < kBlockSize; ++i)
            {
                const Vec x = load (in128 + 4 * i);

                // y = k x + s, s' = x - k y, stage by stage.
                const Vec y1 = k1 * x + a1;
                a1 = x - k1 * y1;
                const Vec y2 = k2 * y1 + a2;
                a2 = y1 - k2 * y2;
                const Vec y3 = k3 * y2 + a3;
                a3 = y2 - k3 * y3;

                // out = 0.5 (a + the previous sample's b): a from the even lanes, b from the odd.
                const Vec y = then (half * (y3 + b));
                left[i] = y[0];
                right[i] = y[1];
                b = __builtin_shufflevector (y2, y2, 2, 3, 2, 3);
            }

            s1 = a1;
            s2 = a2;
            s3 = a3;
            previousOdd = b;
        }

    private:
        stereo::Vec s1, s2, s3, previousOdd;
    };
} // namespace tw::models
