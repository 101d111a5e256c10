/*
 * Transforms blocks of real samples to a packed spectrum and back, in place. The samples are
 * treated as half as many complex values: a bit-reversal permutation, radix-4 passes and one last
 * pass transform them, and a real-input step separates the result into the spectrum.
 * forwardStage() and inverseStage() do one pass per call, so that a caller can spread a transform
 * over several blocks; forward() and inverse() run them all. Stages have to run in ascending order
 * from 0, since the first and last ones carry the extra steps. The constructor computes the
 * tables, which the transforms just read.
 */
#include "dsp/spectral/RealFft.h"

#include "dsp/util/AlignedMemory.h"

#include <cmath>
#include <new>
#include <vector>

namespace tw::dsp
{
    namespace
    {
        //==========================================================================
        // The routines of Ooura's fft4g package in single precision. n is always the number of
        // floats (twice the number of complex values of the complex passes).

        /** Fills ip with the bit-reversal offsets used by bitReverse for n floats and returns m,
        the number of entries. */
        int buildBitReversal (int n, int* ip)
        {
            // Example: n = 64 gives {0, 32, 16, 48} and returns 4. The offsets count floats, not
            // complex values. For n = 8 and below the single entry 0 is enough.
            ip[0] = 0;
            int l = n;
            int m = 1;

            while ((m << 3) < l)
            {
                l >>= 1;

                // Each round doubles the list: the new half is the old half plus the next lower
                // offset.
                for (int j = 0; j < m; ++j)
                    ip[m + j] = ip[j] + l;

                m <<= 1;
            }

            return m;
        }

        /** Swaps complex values j1 and k1; the conjugating form also negates both imaginary parts. */
        template <bool conjugate>
        inline void swapPair (float* a, int j1, int k1) noexcept
        {
            const float xr = a[j1], xi = a[j1 + 1];
            const float yr = a[k1], yi = a[k1 + 1];
            a[j1] = yr;
            a[j1 + 1] = conjugate ? -yi : yi;
            a[k1] = xr;
            a[k1 + 1] = conjugate ? -xi : xi;
        }

        /** A value the permutation leaves in place: the conjugating form negates its imaginary part. */
        template <bool conjugate>
        inline void keepInPlace (float* a, int j1) noexcept
        {
            if constexpr (conjugate)
                a[j1 + 1] = -a[j1 + 1];
        }

        /** Bit-reversal permutation of n/2 complex values with the offsets from buildBitReversal;
        the conjugating form also negates every imaginary part. */
        template <bool conjugate>
        void bitReverse (int n, const int* ip, float* a) noexcept
        {
            int l = n;
            int m = 1;

            // Repeats the halving of buildBitReversal() to find m again, so n has to be the one
            // the offsets were built for.
            while ((m << 3) < l)
            {
                l >>= 1;
                m <<= 1;
            }

            const int m2 = 2 * m;

            // This case is an even number of index bits, such as n = 32 with 16 complex values:
            // each j, k pair then stands for four swaps. An odd number, such as n = 16, has two
            // swaps per pair.
            if ((m << 3) == l)
            {
                for (int k = 0; k < m; ++k)
                {
                    for (int j = 0; j < k; ++j)
                    {
                        // Example for n = 32, where ip is {0, 16}, with k = 1 and j = 0: the float
                        // positions swapped are 16 and 2, 20 and 10, 24 and 6, 28 and 14. As
                        // complex indices these are 8 and 1, 10 and 5, 12 and 3, 14 and 7, each
                        // the mirrored bits of the other.
                        int j1 = 2 * j + ip[k];
                        int k1 = 2 * k + ip[j];
                        swapPair<conjugate> (a, j1, k1);
                        j1 += m2;
                        k1 += 2 * m2;
                        swapPair<conjugate> (a, j1, k1);
                        j1 += m2;
                        k1 -= m2;
                        swapPair<conjugate> (a, j1, k1);
                        j1 += m2;
                        k1 += 2 * m2;
                        swapPair<conjugate> (a, j1, k1);
                    }

                    // The diagonal j = k holds two values whose index reads the same both ways and
                    // one pair to swap. For n = 32 and k = 1 these are 9 and 15, and the pair 11
                    // and 13.
                    const int j1 = 2 * k + m2 + ip[k];
                    keepInPlace<conjugate> (a, j1 - m2);
                    swapPair<conjugate> (a, j1, j1 + m2);
                    keepInPlace<conjugate> (a, j1 + 2 * m2);
                }
            }
            else
            {
                // For k = 0 both diagonal values stay in place; they are handled here so that the
                // loop can start at 1.
                keepInPlace<conjugate> (a, 0);
                keepInPlace<conjugate> (a, m2);

                for (int k = 1; k < m; ++k)
                {
                    for (int j = 0; j < k; ++j)
                    {
                        const int j1 = 2 * j + ip[k];
                        const int k1 = 2 * k + ip[j];
                        swapPair<conjugate> (a, j1, k1);
                        swapPair<conjugate> (a, j1 + m2, k1 + m2);
                    }

                    // Indices that mirror to themselves. For n = 16 and k = 1 they are 5 and 7.
                    // The calls do nothing in the plain form, but the conjugating form has to
                    // visit these values too.
                    keepInPlace<conjugate> (a, 2 * k + ip[k]);
                    keepInPlace<conjugate> (a, 2 * k + ip[k] + m2);
                }
            }
        }

        /** The rotation of the pairs j, n - j shared by the cosine- and sine-transform steps; the
        sine step swaps the roles of the two members. */
        void rotatePairs (int n, float* a, int nc, const float* c, bool sine) noexcept
        {
            const int m = n >> 1;
            // The cosine table may be finer than this transform needs, and ks is the stride
            // through it. It would be zero for nc below n, which the callers exclude.
            const int ks = nc / n;
            int kk = 0;

            for (int j = 1; j < m; ++j)
            {
                kk += ks;
                // The table holds half cosines from the front and half sines from the back, so w1
                // is (cos - sin) / 2 and w2 is (cos + sin) / 2 of the same angle.
                const float w1 = c[kk] - c[nc - kk];
                const float w2 = c[kk] + c[nc - kk];
                float& p = a[sine ? n - j : j];
                float& q = a[sine ? j : n - j];
                // Worked out before p changes, because both results need both old values.
                const float x = w2 * p - w1 * q;
                p = w1 * p + w2 * q;
                q = x;
            }

            // The middle element is its own partner. c[0] holds the full cosine of an eighth turn
            // for this, not half of one. Element 0 is left alone.
            a[m] *= c[0];
        }

        /** Twiddle table of nw floats, in bit-reversed order. */
        void makeTwiddles (int nw, float* w)
        {
            // Transforms of size 8 and below have one pass only, which uses no twiddles.
            if (nw <= 2)
                return;

            const int nwh = nw >> 1;
            // Angles in single precision, cos and sin in double.
            const float delta = static_cast<float> (std::atan (1.0)) / static_cast<float> (nwh);
            // The pairs (cos, sin) cover a quarter turn in even steps. Entry 0 is angle zero, and
            // the one in the middle at nwh is an eighth turn, where both parts are equal.
            w[0] = 1.0f;
            w[1] = 0.0f;
            w[nwh] = static_cast<float> (std::cos (static_cast<double> (delta * static_cast<float> (nwh))));
            w[nwh + 1] = w[nwh];

            if (nwh > 2)
            {
                for (int j = 2; j < nwh; j += 2)
                {
                    const double angle = static_cast<double> (delta * static_cast<float> (j));
                    const float x = static_cast<float> (std::cos (angle));
                    const float y = static_cast<float> (std::sin (angle));
                    // One evaluation gives two entries: the angle mirrored about the eighth turn
                    // has sine and cosine exchanged.
                    w[j] = x;
                    w[j + 1] = y;
                    w[nw - j] = y;
                    w[nw - j + 1] = x;
                }

                // The passes read the twiddles in bit-reversed order. This also moves the eighth
                // turn to w[2], where middlePass() expects it. With nw = 4 it is there already and
                // nothing has to move.
                std::vector<int> ip (static_cast<size_t> (nw) + 2);
                buildBitReversal (nw, ip.data());
                bitReverse<false> (nw, ip.data(), w);
            }
        }

        /** Cosine table of nc floats for the real-input steps. */
        void makeCosines (int nc, float* c)
        {
            // Size 4 has nc = 1 and skips the real-input steps, so no cosine is needed.
            if (nc <= 1)
                return;

            const int nch = nc >> 1;
            const float delta = static_cast<float> (std::atan (1.0)) / static_cast<float> (nch);
            // Entry 0 would be 0.5 by the pattern of the others, but it carries the full cos of an
            // eighth turn for rotatePairs(). The real-input steps start at kk = 1 and so do not
            // read it.
            c[0] = static_cast<float> (std::cos (static_cast<double> (delta * static_cast<float> (nch))));
            c[nch] = 0.5f * c[0];

            for (int j = 1; j < nch; ++j)
            {
                const double angle = static_cast<double> (delta * static_cast<float> (j));
                // Front and back are filled together, so that c[kk] and c[nc - kk] give half the
                // cosine and half the sine of one angle.
                c[j] = static_cast<float> (0.5 * std::cos (angle));
                c[nc - j] = static_cast<float> (0.5 * std::sin (angle));
            }
        }

        /** A radix-4 butterfly group whose twiddles are all one. */
        [[gnu::always_inline]] inline void unitButterfly4 (float* a, int j, int l) noexcept
        {
            // j and l count floats, so the four members of a group lie l / 2 complex values apart.
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            // The input is in bit-reversed order, so the neighbours a[j] and a[j1] are the samples
            // half a period apart that have to be combined first.
            const float x0r = a[j] + a[j1];
            const float x0i = a[j + 1] + a[j1 + 1];
            const float x1r = a[j] - a[j1];
            const float x1i = a[j + 1] - a[j1 + 1];
            const float x2r = a[j2] + a[j3];
            const float x2i = a[j2 + 1] + a[j3 + 1];
            const float x3r = a[j2] - a[j3];
            const float x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            a[j2] = x0r - x2r;
            a[j2 + 1] = x0i - x2i;
            // x1 plus i times x3. Multiplying by i is a swap of the parts with one sign change and
            // costs no multiplication.
            a[j1] = x1r - x3i;
            a[j1 + 1] = x1i + x3r;
            a[j3] = x1r + x3i;
            a[j3 + 1] = x1i - x3r;
        }

        /** A radix-4 butterfly group whose twiddles are the eighth turn (w1 = wk1r (1 + i), w2 = i). */
        [[gnu::always_inline]] inline void eighthButterfly4 (float* a, int j, int l, float wk1r) noexcept
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            float x0r = a[j] + a[j1];
            float x0i = a[j + 1] + a[j1 + 1];
            const float x1r = a[j] - a[j1];
            const float x1i = a[j + 1] - a[j1 + 1];
            const float x2r = a[j2] + a[j3];
            const float x2i = a[j2 + 1] + a[j3 + 1];
            const float x3r = a[j2] - a[j3];
            const float x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            // The difference x0 - x2 multiplied by i: real and imaginary parts trade places and
            // the new real part changes sign.
            a[j2] = x2i - x0i;
            a[j2 + 1] = x0r - x2r;
            x0r = x1r - x3i;
            x0i = x1i + x3r;
            // Multiplying by wk1r (1 + i) takes one sum, one difference and two products instead
            // of a full complex product.
            a[j1] = wk1r * (x0r - x0i);
            a[j1 + 1] = wk1r * (x0r + x0i);
            x0r = x3i + x1r;
            x0i = x3r - x1i;
            // The third twiddle is w1 w2 = wk1r (-1 + i). x0i already holds the negated imaginary
            // part, which lets both results share the simple form.
            a[j3] = wk1r * (x0i - x0r);
            a[j3 + 1] = wk1r * (x0i + x0r);
        }

        /** One radix-4 butterfly group of a middle pass with the twiddles (w1, w2, w3). */
        [[gnu::always_inline]] inline void butterfly4 (float* a, int j, int l, float wk1r, float wk1i, float wk2r, float wk2i,
                                                       float wk3r, float wk3i) noexcept
        {
            const int j1 = j + l;
            const int j2 = j1 + l;
            const int j3 = j2 + l;
            float x0r = a[j] + a[j1];
            float x0i = a[j + 1] + a[j1 + 1];
            const float x1r = a[j] - a[j1];
            const float x1i = a[j + 1] - a[j1 + 1];
            const float x2r = a[j2] + a[j3];
            const float x2i = a[j2 + 1] + a[j3 + 1];
            const float x3r = a[j2] - a[j3];
            const float x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            // a[j] is already written, so x0 can be reused for the difference that w2 multiplies.
            x0r -= x2r;
            x0i -= x2i;
            a[j2] = wk2r * x0r - wk2i * x0i;
            a[j2 + 1] = wk2r * x0i + wk2i * x0r;
            float yr = x1r - x3i;
            float yi = x1i + x3r;
            a[j1] = wk1r * yr - wk1i * yi;
            a[j1 + 1] = wk1r * yi + wk1i * yr;
            yr = x1r + x3i;
            yi = x1i - x3r;
            a[j3] = wk3r * yr - wk3i * yi;
            a[j3 + 1] = wk3r * yi + wk3i * yr;
        }

        /** A radix-4 pass over groups of l floats short of the last. The first pass (l = 2) is
            built with its group size fixed, which lets the compiler unroll its one-pair loops. */
        template <int fixedGroup>
        void middlePass (int n, int group, float* a, const float* w) noexcept
        {
            const int l = fixedGroup > 0 ? fixedGroup : group;
            // A group covers m = 4 l floats. This pass runs only while m is below n, and both are
            // powers of two, so at least two groups exist.
            const int m = l << 2;

            for (int j = 0; j < l; j += 2)
                unitButterfly4 (a, j, l);

            // After the reordering in makeTwiddles() w[2] is the cosine of an eighth turn, the
            // single number the second group needs.
            const float wk1r = w[2];

            for (int j = m; j < l + m; j += 2)
                eighthButterfly4 (a, j, l, wk1r);

            int k1 = 0;
            const int m2 = 2 * m;

            // The remaining groups go in pairs that share one table entry for w2. With n = 32 and
            // l = 2 there is one such pair, at 16 and 24, with w2 from w[2] and the two w1 from
            // w[4] and w[6].
            for (int k = m2; k < n; k += m2)
            {
                k1 += 2;
                const int k2 = 2 * k1;
                const float wk2r = w[k1];
                const float wk2i = w[k1 + 1];
                float w1r = w[k2];
                float w1i = w[k2 + 1];
                // w3 is the cube of w1 and is derived, not stored: cos 3t = cos t - 2 sin 2t sin t
                // and sin 3t = 2 sin 2t cos t - sin t. wk2i is sin 2t.
                float w3r = w1r - 2.0f * wk2i * w1i;
                float w3i = 2.0f * wk2i * w1r - w1i;

                for (int j = k; j < l + k; j += 2)
                    butterfly4 (a, j, l, w1r, w1i, wk2r, wk2i, w3r, w3i);

                w1r = w[k2 + 2];
                w1i = w[k2 + 3];
                // For the second group sin 2t is wk2r, because its w2 is a quarter turn further
                // on.
                w3r = w1r - 2.0f * wk2r * w1i;
                w3i = 2.0f * wk2r * w1r - w1i;

                // The second group's w2 is w2 rotated by a quarter turn: (-wk2i, wk2r).
                for (int j = k + m; j < l + (k + m); j += 2)
                    butterfly4 (a, j, l, w1r, w1i, -wk2i, wk2r, w3r, w3i);
            }
        }

        /** The last pass of the forward complex transform (radix 4 when 4 l == n, else radix 2). */
        void lastPassForward (int n, int l, float* a) noexcept
        {
            // The passes before this one multiply the group size by 4 each time, so what is left
            // is a factor of 4 or of 2. n = 32 ends with l = 8 and radix 4; n = 64 ends with l =
            // 32 and radix 2.
            if ((l << 2) == n)
            {
                for (int j = 0; j < l; j += 2)
                    unitButterfly4 (a, j, l);
            }
            else
            {
                for (int j = 0; j < l; j += 2)
                {
                    // Two halves and one group, so a sum and a difference are enough and no
                    // twiddle is needed.
                    const int j1 = j + l;
                    const float x0r = a[j] - a[j1];
                    const float x0i = a[j + 1] - a[j1 + 1];
                    a[j] += a[j1];
                    a[j + 1] += a[j1 + 1];
                    a[j1] = x0r;
                    a[j1 + 1] = x0i;
                }
            }
        }

        /** The last pass of the backward complex transform: as forward, imaginary parts negated. */
        void lastPassBackward (int n, int l, float* a) noexcept
        {
            if ((l << 2) == n)
            {
                for (int j = 0; j < l; j += 2)
                {
                    const int j1 = j + l;
                    const int j2 = j1 + l;
                    const int j3 = j2 + l;
                    const float x0r = a[j] + a[j1];
                    // Negating the imaginary parts here, together with the conjugation in
                    // realPreBackward(), turns a forward transform into a backward one. That is
                    // why both directions can share the middle passes.
                    const float x0i = -a[j + 1] - a[j1 + 1];
                    const float x1r = a[j] - a[j1];
                    const float x1i = -a[j + 1] + a[j1 + 1];
                    const float x2r = a[j2] + a[j3];
                    const float x2i = a[j2 + 1] + a[j3 + 1];
                    const float x3r = a[j2] - a[j3];
                    const float x3i = a[j2 + 1] - a[j3 + 1];
                    a[j] = x0r + x2r;
                    a[j + 1] = x0i - x2i;
                    a[j2] = x0r - x2r;
                    a[j2 + 1] = x0i + x2i;
                    a[j1] = x1r - x3i;
                    a[j1 + 1] = x1i - x3r;
                    a[j3] = x1r + x3i;
                    a[j3 + 1] = x1i + x3r;
                }
            }
            else
            {
                for (int j = 0; j < l; j += 2)
                {
                    const int j1 = j + l;
                    const float x0r = a[j] - a[j1];
                    // The difference with its imaginary part negated. It has to be taken before
                    // the next two lines overwrite a[j].
                    const float x0i = -a[j + 1] + a[j1 + 1];
                    a[j] += a[j1];
                    a[j + 1] = -a[j + 1] - a[j1 + 1];
                    a[j1] = x0r;
                    a[j1 + 1] = x0i;
                }
            }
        }

        /** Real-input post-processing of the forward transform. */
        void realPostForward (int n, float* a, int nc, const float* c) noexcept
        {
            const int m = n >> 1;
            // With the table of a quarter of the size that the constructor makes, this stride is
            // 1.
            const int ks = 2 * nc / m;
            int kk = 0;

            // Works on bins j / 2 and (n - j) / 2 together. For n = 16 the float positions 2, 4
            // and 6 are paired with 14, 12 and 10. The bin at m = 8 has no partner and needs no
            // change; bin 0 is finished in forwardStage().
            for (int j = 2; j < m; j += 2)
            {
                const int k = n - j;
                kk += ks;
                const float wkr = 0.5f - c[nc - kk];
                const float wki = c[kk];
                // x is a[j] minus the conjugate of a[k]. Multiplied by the weight, it is the
                // correction y that separates the spectra of the even and the odd samples.
                const float xr = a[j] - a[k];
                const float xi = a[j + 1] + a[k + 1];
                const float yr = wkr * xr - wki * xi;
                const float yi = wkr * xi + wki * xr;
                a[j] -= yr;
                a[j + 1] -= yi;
                // The partner gets the same correction mirrored: the real part with the opposite
                // sign, the imaginary part with the same one.
                a[k] += yr;
                a[k + 1] -= yi;
            }
        }

        /** Real-input pre-processing of the inverse transform. */
        void realPreBackward (int n, float* a, int nc, const float* c) noexcept
        {
            // Bin 0 is outside the loop and is conjugated here, as the loop does for the paired
            // bins and the last line for the middle one.
            a[1] = -a[1];
            const int m = n >> 1;
            const int ks = 2 * nc / m;
            int kk = 0;

            for (int j = 2; j < m; j += 2)
            {
                const int k = n - j;
                kk += ks;
                const float wkr = 0.5f - c[nc - kk];
                const float wki = c[kk];
                const float xr = a[j] - a[k];
                const float xi = a[j + 1] + a[k + 1];
                // The weight is the conjugate of the forward one, which undoes the correction of
                // realPostForward().
                const float yr = wkr * xr + wki * xi;
                const float yi = wkr * xi - wki * xr;
                a[j] -= yr;
                // Subtracts the correction and conjugates in one step.
                a[j + 1] = yi - a[j + 1];
                a[k] += yr;
                a[k + 1] = yi - a[k + 1];
            }

            a[m + 1] = -a[m + 1];
        }

        /** Pass `stage` of the complex transform of n floats; true when it was the last pass.
        Sizes of 8 and below have one pass only. */
        bool complexPass (int n, float* a, const float* w, int stage, bool backward) noexcept
        {
            // Groups of l = 2 * 4^stage floats; sizes of 8 and below go straight to the last pass.
            const int l = 2 << (2 * stage);

            // Example: n = 64 runs middle passes for l = 2 and 8; at l = 32 four groups would
            // exceed n, so stage 2 is the last.
            if ((l << 2) < n)
            {
                if (stage == 0)
                    middlePass<2> (n, l, a, w);
                else
                    middlePass<0> (n, l, a, w);
                return false;
            }

            // Only this pass depends on the direction.
            if (backward)
                lastPassBackward (n, l, a);
            else
                lastPassForward (n, l, a);

            return true;
        }

        int roundToPowerOfTwo (int size) noexcept
        {
            // The smallest transform is 4 floats; 100 becomes 128, and sizes stop at 2^29.
            int n = 4;

            while (n < size && n < (1 << 29))
                n <<= 1;

            return n;
        }
    } // namespace

    //==============================================================================
    void cosineTransformPostStep (int n, float* a, int nc, const float* c) noexcept
    {
        // Outside this range the data is left unchanged. A table shorter than n would give a
        // stride of zero.
        if (n >= 2 && nc >= n)
            rotatePairs (n, a, nc, c, false);
    }

    void sineTransformPostStep (int n, float* a, int nc, const float* c) noexcept
    {
        if (n >= 2 && nc >= n)
            rotatePairs (n, a, nc, c, true);
    }

    void bitReverseConjugate (int n, int* ip, float* a) noexcept
    {
        if (n < 4)
        {
            // One complex value has nothing to swap, so just the conjugation is left.
            if (n == 2)
                a[1] = -a[1];

            return;
        }

        // The offsets are rebuilt on each call, so ip needs no preparation but has to have room
        // for them.
        buildBitReversal (n, ip);
        bitReverse<true> (n, ip, a);
    }

    //==============================================================================
    int RealFft::numStagesFor (int n) noexcept
    {
        // Has to agree with complexPass(), because ConvolutionStage reserves one step per pass
        // from this number.
        if (n <= 8)
            return 1;

        int stages = 1;

        // Follows the group size of complexPass() from stage 1 on. For n = 4096, l goes through 8,
        // 32, 128, 512 and 2048, which makes 6 passes.
        for (int l = 8;; l <<= 2)
        {
            ++stages;

            if ((l << 2) >= n)
                return stages;
        }
    }

    // scale and numStages are computed from size, so size has to be declared before them in the
    // class. The factor 2 / size is one over the number of complex values, which makes inverse()
    // after forward() return the input at its old level.
    RealFft::RealFft (int requestedSize)
        : size (roundToPowerOfTwo (requestedSize)),
          scale (2.0f / static_cast<float> (size)),
          numStages (numStagesFor (size))
    {
        // 2 + 2^k ints with k = floor (floor (log2 (n/2 + 0.5)) / 2): room for the offsets.
        int log2Half = 0;

        while ((2 << log2Half) <= size / 2)
            ++log2Half;

        // Example: size 64 has 32 complex values, so k = 5 / 2 = 2 and there are 2 + 4 entries,
        // enough for the four offsets of n = 64.
        const int workLength = 2 + (1 << (log2Half / 2));
        workArea = static_cast<int*> (alignedMalloc (workLength * static_cast<int> (sizeof (int))));
        tables = static_cast<float*> (alignedMalloc ((size / 2) * static_cast<int> (sizeof (float))));

        // The destructor does not run when a constructor throws, so a block that was obtained has
        // to be released here.
        if (workArea == nullptr || tables == nullptr)
        {
            alignedFree (tables);
            alignedFree (workArea);
            throw std::bad_alloc();
        }

        for (int i = 0; i < workLength; ++i)
            workArea[i] = 0;

        // The table functions return early for the smallest sizes, and this leaves those entries
        // defined.
        for (int i = 0; i < size / 2; ++i)
            tables[i] = 0.0f;

        // Both tables share one block of size / 2 floats: twiddles in the first half, cosines in
        // the second. For size 64 that is 16 and 16.
        const int nw = size >> 2;
        const int nc = size >> 2;
        makeTwiddles (nw, tables);
        makeCosines (nc, tables + nw);
        // The first two entries keep the table lengths, so the offsets start at entry 2.
        workArea[0] = nw;
        workArea[1] = nc;

        if (size > 4)
            buildBitReversal (size, workArea + 2);
    }

    RealFft::~RealFft()
    {
        alignedFree (tables);
        alignedFree (workArea);
    }

    bool RealFft::forwardStage (float* a, int stage) const noexcept
    {
        const int n = size;

        // Only the first stage reorders the data; repeating it would undo the permutation.
        if (stage == 0 && n > 4)
            bitReverse<false> (n, workArea + 2, a);

        if (! complexPass (n, a, tables, stage, false))
            return false;

        // The real-input step needs the complete complex result, so it waits for the last pass.
        if (n > 4)
            realPostForward (n, a, workArea[1], tables + workArea[0]);

        // Bins 0 and n / 2 are both real and share the first two floats as sum and difference.
        // Values 3 and 1 become 4 and 2.
        const float xi = a[0] - a[1];
        a[0] += a[1];
        a[1] = xi;
        return true;
    }

    bool RealFft::inverseStage (float* a, int stage) const noexcept
    {
        const int n = size;

        if (stage == 0)
        {
            // The scale is a power of two, so applying it first gives the same bits as after.
            for (int i = 0; i < n; ++i)
                a[i] *= scale;

            // Undoes the sum and difference of the forward transform: 4 and 2 give 1 here and then
            // 3 in a[0].
            a[1] = 0.5f * (a[0] - a[1]);
            a[0] -= a[1];

            // The order is reversed from the forward direction: the real-input step comes before
            // the passes. Size 4 has no pairs to process, and a transform of two complex values is
            // its own inverse, so it needs no conjugation either.
            if (n > 4)
            {
                realPreBackward (n, a, workArea[1], tables + workArea[0]);
                bitReverse<false> (n, workArea + 2, a);
            }
        }

        // Size 4 runs the forward complex pass, as the package does.
        return complexPass (n, a, tables, stage, n > 4);
    }

    void RealFft::forward (float* data) const noexcept
    {
        // Each call does one pass, and true from the last one ends the loop. The data has to hold
        // size floats.
        for (int stage = 0; ! forwardStage (data, stage); ++stage)
        {
        }
    }

    void RealFft::inverse (float* data) const noexcept
    {
        // Overwrites the spectrum with the samples, already scaled by stage 0.
        for (int stage = 0; ! inverseStage (data, stage); ++stage)
        {
        }
    }
} // namespace tw::dsp
