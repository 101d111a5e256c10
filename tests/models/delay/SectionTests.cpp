/*
 * Runs the delay model's two-channel and combined processing next to one-channel references on the
 * same fixed-seed random input, and demands equal results with no tolerance. The filters, delay
 * lines and rate changers live across blocks, so a state saved wrongly in one block shows in later
 * comparisons. Block results are compared with memcmp, which even tells +0 from -0; the shaper
 * test compares values instead, because its input holds a NaN.
 */
#include "dsp/filters/StereoSections.h"
#include "models/delay/StereoOversampling.h"
#include "models/delay/TapDelayLine.h"
#include "models/delay/WetShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    // The model's side-by-side forms must give exactly what the library's one-channel
    // sections and clipper give.

    TEST (WetShaperTest, EqualsTheClipperAndTheWaveshaperSampleBySample)
    {
        WetShaper shaper;
        Clipper reference;
        shaper.setup (0.85f, -0.8f, 1, 0.5f, -0.35f);
        reference.setup (0.85f, -0.8f, 1, 0.5f, -0.35f);

        std::mt19937 random (3);
        std::uniform_real_distribution<float> value (-3.0f, 3.0f);
        alignas (16) float a[128], b[128];

        for (int round = 0; round < 50; ++round)
        {
            for (int i = 0; i < 128; ++i)
                a[i] = b[i] = value (random);

            // The outer points follow from the setup values, each mirroring its knee start about
            // the limit: 2 x 0.85 - 0.5 = 1.2 and 2 x -0.8 + 0.35 = -1.25. Change them together
            // with setup, or these edges are no longer hit.
            a[5] = b[5] = 0.5f; // the knees' ends and limits
            a[6] = b[6] = 1.2f;
            a[7] = b[7] = -0.35f;
            a[8] = b[8] = -1.25f;
            a[9] = b[9] = std::numeric_limits<float>::quiet_NaN();

            // A runs from 0 to about 4.9. In round 0 the added term vanishes, which leaves the
            // clipper's result alone to be compared.
            const float A = static_cast<float> (round) * 0.1f;
            shaper.processWithShaper (a, 128, A);
            reference.process (b, 128);

            for (int i = 0; i < 128; ++i)
            {
                const float x = b[i];
                // Written out here as the expected curve on the clipped value. With A = 1 and x =
                // 0.5 it gives 0.5 + 0.25 x 0.12125, about 0.5303. The comparison is exact, so
                // even an algebraically equal regrouping may round differently and fail.
                const float y = x + A * x * x * ((0.005f * x + 0.04f) * x + 0.1f);

                // NaN is unequal to itself, so EXPECT_EQ would fail even when both sides agree.
                if (std::isnan (y))
                    EXPECT_TRUE (std::isnan (a[i]));
                else
                    EXPECT_EQ (a[i], y) << i;
            }
        }
    }

    TEST (StereoSectionsTest, EqualTwoLibrarySections)
    {
        BiquadSection design;
        design.setSampleRate (48000.0f);
        // An analog low-pass with unity gain at 0 Hz: 4e9 / (s^2 + 4e4 s + 4e9), with its corner
        // at sqrt(4e9), about 63246 rad/s or 10 kHz.
        design.designFromAnalogFactored (0.0, 0.0, 4.0e9, 1.0, 4.0e4, 4.0e9);

        FirstOrderSection firstDesign;
        firstDesign.setSampleRate (48000.0f);
        firstDesign.designHighPass (28.0f);

        StereoBiquad pair;
        pair.setCoefficients (design.getCoefficients());
        BiquadSection left, right;
        left.setCoefficients (design.getCoefficients());
        right.setCoefficients (design.getCoefficients());

        StereoFirstOrder firstPair;
        firstPair.setCoefficients (firstDesign.getCoefficients());
        FirstOrderSection firstLeft, firstRight;
        firstLeft.setCoefficients (firstDesign.getCoefficients());
        firstRight.setCoefficients (firstDesign.getCoefficients());

        std::mt19937 random (5);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        alignas (16) float l[32], r[32], refL[32], refR[32];

        for (int block = 0; block < 200; ++block)
        {
            for (int i = 0; i < 32; ++i)
            {
                l[i] = refL[i] = value (random);
                r[i] = refR[i] = value (random);
            }

            // The sections work in place, so the first-order pair filters the biquad pair's
            // output. The references must keep that order, since swapping it changes the rounding.
            pair.process (l, r);
            firstPair.process (l, r);
            left.processInPlace (refL);
            right.processInPlace (refR);
            firstLeft.processInPlace (refL);
            firstRight.processInPlace (refR);

            ASSERT_EQ (0, std::memcmp (l, refL, sizeof (l))) << block;
            ASSERT_EQ (0, std::memcmp (r, refR, sizeof (r))) << block;
        }
    }

    TEST (TapDelayLineTest, PairedReadEqualsTwoLibraryReads)
    {
        constexpr int capacity = 4096;
        TapDelayLine left (capacity), right (capacity);
        BasicDelay refLeft (capacity), refRight (capacity);
        left.clear();
        right.clear();
        refLeft.clear();
        refRight.clear();

        std::mt19937 random (11);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        // Delays stay between one block of 32 samples and well under the capacity of 4096.
        std::uniform_real_distribution<float> delay (32.0f, 3000.0f);
        alignas (16) float in[2][32];

        // Read positions, carried from block to block. The paired read updates pl and pr itself,
        // while the reference returns its new position.
        int32_t pl = 0, pr = 0, rl = 0, rr = 0;
        float target = 100.0f;

        for (int block = 0; block < 2000; ++block)
        {
            for (int i = 0; i < 32; ++i)
            {
                in[0][i] = value (random);
                in[1][i] = value (random);
            }

            left.write (in[0]);
            right.write (in[1]);
            refLeft.write (in[0]);
            refRight.write (in[1]);

            // This also fires at block 0, so the initial 100 is replaced before the first read.
            if (block % 7 == 0)
                target = delay (random); // glides of every size, across the ring's end

            if (block % 97 == 0)
            {
                // Only the right channel jumps, and its reference takes the same position, or the
                // next comparison would fail.
                pr += 8192 * 3; // positions apart: the one-line form
                rr = pr;
            }

            // Every third block both channels add into one buffer. The reads accumulate, so the
            // buffers start at zero; the unused second row is compared too and must stay zero.
            const bool sameBus = (block % 3) == 0;
            alignas (16) float out[2][32] = {}, ref[2][32] = {};
            float* outRight = sameBus ? out[0] : out[1];
            float* refRightOut = sameBus ? ref[0] : ref[1];

            TapDelayLine::readLinearAddPair (left, right, out[0], outRight, pl, pr, target, 0.7f, 0.4f);
            rl = refLeft.readLinearAdd (ref[0], rl, target, 0.7f);
            rr = refRight.readLinearAdd (refRightOut, rr, target, 0.4f);

            ASSERT_EQ (pl, rl) << block;
            ASSERT_EQ (pr, rr) << block;
            ASSERT_EQ (0, std::memcmp (out, ref, sizeof (out))) << block;
        }
    }

    TEST (StereoOversamplingTest, EqualsTheLibraryRateChangersAndStagesRunInTheDecimatorsLoop)
    {
        // Interleaved 2x up and down for both channels against Upsampler2x and downsample2x per
        // channel, with an elementwise stage at the high rate between them; then the same with a
        // high-pass and a low-pass run inside the decimator's loop against their block forms.
        StereoUpsampler2x up;
        StereoDecimator2x down, fusedDown;
        Upsampler2x refUp[2];
        Resampler2x refDown[2];

        FirstOrderSection highPassDesign;
        highPassDesign.setSampleRate (48000.0f);
        highPassDesign.designHighPass (28.0f);
        BiquadSection lowPassDesign;
        lowPassDesign.setSampleRate (48000.0f);
        lowPassDesign.designFromAnalogFactored (0.0, 0.0, 4.0e9, 1.0, 1.1e5, 4.0e9);

        StereoFirstOrder highPass, fusedHighPass;
        StereoBiquad lowPass, fusedLowPass;
        highPass.setCoefficients (highPassDesign.getCoefficients());
        fusedHighPass.setCoefficients (highPassDesign.getCoefficients());
        lowPass.setCoefficients (lowPassDesign.getCoefficients());
        fusedLowPass.setCoefficients (lowPassDesign.getCoefficients());

        std::mt19937 random (17);
        std::uniform_real_distribution<float> value (-1.5f, 1.5f);
        // Has no memory, so it gives the same values on interleaved samples as on each channel
        // separately.
        const auto stage = [] (float x)
        { return x + 0.3f * x * x * (0.1f - 0.02f * x); };

        for (int block = 0; block < 300; ++block)
        {
            alignas (16) float in[2][32], interleaved[128], fusedInterleaved[128], high[2][64];
            alignas (16) float out[2][32], ref[2][32], fused[2][32];

            for (int i = 0; i < 32; ++i)
            {
                in[0][i] = value (random);
                // One spike far outside the usual +-1.5, in the second channel only, so leakage
                // into the first would show.
                in[1][i] = block == 150 && i == 3 ? 40.0f : value (random);
            }

            // Both sides restart together in mid-run, which checks that a reset after real signal
            // leaves matching states.
            if (block == 200)
            {
                up.reset();
                down.reset();
                fusedDown.reset();
                highPass.clear();
                lowPass.clear();
                fusedHighPass.clear();
                fusedLowPass.clear();

                for (int c = 0; c < 2; ++c)
                {
                    refUp[c].reset();
                    refDown[c].reset();
                }
            }

            up.process (interleaved, in[0], in[1]);

            for (int k = 0; k < 128; ++k)
                fusedInterleaved[k] = interleaved[k] = stage (interleaved[k]);

            down.process (out[0], out[1], interleaved);

            for (int c = 0; c < 2; ++c)
            {
                refUp[c].process (high[c], in[c], 32);

                for (auto& x : high[c])
                    x = stage (x);

                downsample2x (refDown[c], ref[c], high[c]);
            }

            // Must come before the block filters below, which overwrite out while ref stays
            // unfiltered.
            ASSERT_EQ (0, std::memcmp (out, ref, sizeof (out))) << block;

            // The running filter states are taken out for the loop, advanced through the captured
            // references, and handed back by finish so the next block continues from them. The
            // high-pass steps first, as in the block forms.
            auto h = fusedHighPass.start();
            auto l = fusedLowPass.start();
            fusedDown.process (fused[0], fused[1], fusedInterleaved, [&h, &l] (StereoDecimator2x::Vec y) noexcept
                               { return l.step (h.step (y)); });
            fusedHighPass.finish (h);
            fusedLowPass.finish (l);

            highPass.process (out[0], out[1]);
            lowPass.process (out[0], out[1]);

            ASSERT_EQ (0, std::memcmp (fused, out, sizeof (out))) << block;
        }
    }
}
