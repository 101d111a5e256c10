#pragma once

#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/blocks/SampleBlock.h"

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace tw::dsp
{
    namespace stereo
    {
        typedef float Vec __attribute__ ((vector_size (16)));

        inline Vec load (const float* p) noexcept
        {
            Vec v;
            __builtin_memcpy (&v, p, sizeof (v));
            return v;
        }

        inline void store (float* p, Vec v) noexcept { __builtin_memcpy (p, &v, sizeof (v)); }

        /** Lanes 0 and 1 from two consecutive floats, lanes 2 and 3 zero. */
        inline Vec loadPair (const float* p) noexcept
        {
#if defined(__SSE2__)
            // One 64-bit load (movsd); a copy into a zeroed vector goes through the stack. The
            // two floats are read through a type that may alias them.
            typedef double PairBits __attribute__ ((may_alias, aligned (4)));
            return reinterpret_cast<Vec> (_mm_castpd_ps (_mm_set_sd (*reinterpret_cast<const PairBits*> (p))));
#else
            Vec v = {};
            __builtin_memcpy (&v, p, 2 * sizeof (float));
            return v;
#endif
        }

        inline void storePair (float* p, Vec v) noexcept { __builtin_memcpy (p, &v, 2 * sizeof (float)); }

        /** Four samples of left and four of right, as four (left, right) pairs. */
        inline void interleave (float* pairs, Vec left, Vec right) noexcept
        {
            store (pairs, __builtin_shufflevector (left, right, 0, 4, 1, 5));
            store (pairs + 4, __builtin_shufflevector (left, right, 2, 6, 3, 7));
        }

        /** The block of (left, right) pairs back into its two channels. */
        inline void deinterleave (float* left, float* right, const float* pairs) noexcept
        {
            for (int i = 0; i < kBlockSize; i += 4)
            {
                const Vec a = load (pairs + 2 * i), b = load (pairs + 2 * i + 4);
                store (left + i, __builtin_shufflevector (a, b, 0, 2, 4, 6));
                store (right + i, __builtin_shufflevector (a, b, 1, 3, 5, 7));
            }
        }
    }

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

        /** The section for loops that run several stages one sample at a time: step() takes a
        sample of each channel in lanes 0 and 1 of a vector (lanes 2 and 3 are carried along and
        ignored) and computes what process() computes for that sample. Take a stepper at the
        start of the block and hand it back with finish() at its end. Audio thread. */
        struct Stepper
        {
            stereo::Vec b0, b1, b2, a1, a2, x1, x2, y1, y2;

            stereo::Vec step (stereo::Vec x) noexcept
            {
                const stereo::Vec y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                return y;
            }
        };

        Stepper start() const noexcept
        {
            const stereo::Vec zero = {};
            return { zero + k.b0, zero + k.b1, zero + k.b2, zero + k.a1, zero + k.a2,
                     stereo::Vec { state[0].x1, state[1].x1, 0.0f, 0.0f },
                     stereo::Vec { state[0].x2, state[1].x2, 0.0f, 0.0f },
                     stereo::Vec { state[0].y1, state[1].y1, 0.0f, 0.0f },
                     stereo::Vec { state[0].y2, state[1].y2, 0.0f, 0.0f } };
        }

        void finish (const Stepper& s) noexcept
        {
            state[0] = { s.x1[0], s.x2[0], s.y1[0], s.y2[0] };
            state[1] = { s.x1[1], s.x2[1], s.y1[1], s.y2[1] };
        }

        void clear() noexcept
        {
            for (auto& s : state)
                s = {};
        }

        /** Filters 32 samples of each channel in place. The terms of the input (b0 x + b1 x1 +
        b2 x2) are summed for the whole block first, four samples of a channel at a time; the
        recursion then adds a1 y1 + a2 y2 to both channels in one vector register. The sums run
        left to right as in BiquadSection, so each channel's output is the same bit for bit. */
        void process (float* left, float* right) noexcept
        {
            using namespace stereo;

            alignas (16) float xl[kBlockSize + 4], xr[kBlockSize + 4];
            alignas (16) float pairs[2 * kBlockSize];
            xl[2] = state[0].x2;
            xl[3] = state[0].x1;
            xr[2] = state[1].x2;
            xr[3] = state[1].x1;

            for (int i = 0; i < kBlockSize; ++i)
            {
                xl[i + 4] = left[i];
                xr[i + 4] = right[i];
            }

            const Vec zero = {};
            const Vec b0 = zero + k.b0, b1 = zero + k.b1, b2 = zero + k.b2, a1 = zero + k.a1, a2 = zero + k.a2;

            for (int i = 0; i < kBlockSize; i += 4)
                interleave (pairs + 2 * i,
                            b0 * load (xl + i + 4) + b1 * load (xl + i + 3) + b2 * load (xl + i + 2),
                            b0 * load (xr + i + 4) + b1 * load (xr + i + 3) + b2 * load (xr + i + 2));

            Vec y1 = { state[0].y1, state[1].y1, 0.0f, 0.0f };
            Vec y2 = { state[0].y2, state[1].y2, 0.0f, 0.0f };

            for (int i = 0; i < kBlockSize; ++i)
            {
                const Vec y = loadPair (pairs + 2 * i) + a1 * y1 + a2 * y2;
                storePair (pairs + 2 * i, y);
                y2 = y1;
                y1 = y;
            }

            deinterleave (left, right, pairs);

            state[0] = { xl[kBlockSize + 3], xl[kBlockSize + 2], y1[0], y2[0] };
            state[1] = { xr[kBlockSize + 3], xr[kBlockSize + 2], y1[1], y2[1] };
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

        /** As StereoBiquad::Stepper: one sample of each channel in lanes 0 and 1. */
        struct Stepper
        {
            stereo::Vec b0, b1, a1, xp, yp;

            stereo::Vec step (stereo::Vec x) noexcept
            {
                const stereo::Vec y = b0 * x + b1 * xp + a1 * yp;
                xp = x;
                yp = y;
                return y;
            }
        };

        Stepper start() const noexcept
        {
            const stereo::Vec zero = {};
            return { zero + k.b0, zero + k.b1, zero + k.a1,
                     stereo::Vec { lx, rx, 0.0f, 0.0f }, stereo::Vec { ly, ry, 0.0f, 0.0f } };
        }

        void finish (const Stepper& s) noexcept
        {
            lx = s.xp[0];
            rx = s.xp[1];
            ly = s.yp[0];
            ry = s.yp[1];
        }

        void clear() noexcept
        {
            lx = ly = rx = ry = 0.0f;
        }

        /** Filters 32 samples of each channel in place: b0 x + b1 x1 for the whole block first,
        then the recursion's a1 y1 for both channels in one vector register (the same sums in the
        same order as FirstOrderSection). */
        void process (float* left, float* right) noexcept
        {
            using namespace stereo;

            alignas (16) float xl[kBlockSize + 4], xr[kBlockSize + 4];
            alignas (16) float pairs[2 * kBlockSize];
            xl[3] = lx;
            xr[3] = rx;

            for (int i = 0; i < kBlockSize; ++i)
            {
                xl[i + 4] = left[i];
                xr[i + 4] = right[i];
            }

            const Vec zero = {};
            const Vec b0 = zero + k.b0, b1 = zero + k.b1, a1 = zero + k.a1;

            for (int i = 0; i < kBlockSize; i += 4)
                interleave (pairs + 2 * i,
                            b0 * load (xl + i + 4) + b1 * load (xl + i + 3),
                            b0 * load (xr + i + 4) + b1 * load (xr + i + 3));

            Vec yp = { ly, ry, 0.0f, 0.0f };

            for (int i = 0; i < kBlockSize; ++i)
            {
                yp = loadPair (pairs + 2 * i) + a1 * yp;
                storePair (pairs + 2 * i, yp);
            }

            deinterleave (left, right, pairs);

            lx = xl[kBlockSize + 3];
            rx = xr[kBlockSize + 3];
            ly = yp[0];
            ry = yp[1];
        }

    private:
        FirstOrderCoefficients k;
        float lx = 0.0f, ly = 0.0f, rx = 0.0f, ry = 0.0f;
    };
} // namespace tw::dsp
