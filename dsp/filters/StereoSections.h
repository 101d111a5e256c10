#pragma once

#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    //==============================================================================
    /** Two biquads with one design, for the left and right channel, run together in one vector
    register. Each channel computes exactly what BiquadSection computes
    (direct form I, y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, feedback signs folded in).
    setCoefficients and clear between blocks; process on the audio thread; no allocation.
*/
    class StereoBiquad
    {
    public:
        void setCoefficients (const BiquadCoefficients& c) noexcept { k = c; }
        BiquadCoefficients getCoefficients() const noexcept { return k; }

        void clear() noexcept
        {
            for (auto& s : state)
                s = {};
        }

        /** Filters 32 samples of each channel in place. The two channels share one vector
        register (lanes 0 and 1), so each sample costs one set of vector operations. */
        void process (float* left, float* right) noexcept
        {
            typedef float Vec __attribute__ ((vector_size (16)));

            const Vec zero = {};
            const Vec b0 = zero + k.b0, b1 = zero + k.b1, b2 = zero + k.b2, a1 = zero + k.a1, a2 = zero + k.a2;
            Vec x1 = { state[0].x1, state[1].x1, 0.0f, 0.0f };
            Vec x2 = { state[0].x2, state[1].x2, 0.0f, 0.0f };
            Vec y1 = { state[0].y1, state[1].y1, 0.0f, 0.0f };
            Vec y2 = { state[0].y2, state[1].y2, 0.0f, 0.0f };

            for (int i = 0; i < kBlockSize; ++i)
            {
                const Vec x = { left[i], right[i], 0.0f, 0.0f };
                const Vec y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
                left[i] = y[0];
                right[i] = y[1];
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
            }

            state[0] = { x1[0], x2[0], y1[0], y2[0] };
            state[1] = { x1[1], x2[1], y1[1], y2[1] };
        }

    private:
        struct State
        {
            float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        };

        BiquadCoefficients k;
        State state[2];
    };

    //==============================================================================
    /** Two first-order sections with one design (y = b0 x + b1 x1 + a1 y1), left and right, in
    one loop; each channel computes exactly what FirstOrderSection computes. */
    class StereoFirstOrder
    {
    public:
        void setCoefficients (const FirstOrderCoefficients& c) noexcept { k = c; }
        FirstOrderCoefficients getCoefficients() const noexcept { return k; }

        void clear() noexcept
        {
            lx = ly = rx = ry = 0.0f;
        }

        /** Filters 32 samples of each channel in place (both channels in one vector register). */
        void process (float* left, float* right) noexcept
        {
            typedef float Vec __attribute__ ((vector_size (16)));

            const Vec zero = {};
            const Vec b0 = zero + k.b0, b1 = zero + k.b1, a1 = zero + k.a1;
            Vec xp = { lx, rx, 0.0f, 0.0f };
            Vec yp = { ly, ry, 0.0f, 0.0f };

            for (int i = 0; i < kBlockSize; ++i)
            {
                const Vec x = { left[i], right[i], 0.0f, 0.0f };
                const Vec y = b0 * x + b1 * xp + a1 * yp;
                left[i] = y[0];
                right[i] = y[1];
                xp = x;
                yp = y;
            }

            lx = xp[0];
            rx = xp[1];
            ly = yp[0];
            ry = yp[1];
        }

    private:
        FirstOrderCoefficients k;
        float lx = 0.0f, ly = 0.0f, rx = 0.0f, ry = 0.0f;
    };
} // namespace tw::dsp
