#pragma once

#include "models/DspLibrary.h"

#include "dsp/dynamics/Clipper.h"

#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** The tapped delay's saturation at twice the rate: the Clipper's quadratic-knee curve
    (type 1, exactly as Clipper::evaluateSoft computes it) followed by the "Age" waveshaper
    y = x + A x^2 ((0.005 x + 0.04) x + 0.1), in one pass over four samples at a time (the
    same operations in the same order per sample, so the results equal the sample-by-sample
    form bit for bit; a NaN passes the curve unchanged, as in Clipper).
    setup() as Clipper (type 1 only); process on the audio thread; no allocation.
*/
    class WetShaper : public Clipper
    {
    public:
        /** Clips and shapes `count` samples (a multiple of 4) in place with the waveshaper
        amount A (0 to 5). */
        void processWithShaper (float* samples, int count, float A) const noexcept
        {
            typedef float Vec __attribute__ ((vector_size (16)));

            const Vec zero = {};
            const Vec uk = zero + upperKnee, ue = zero + upperKneeEnd, ul = zero + upperLimit;
            const Vec lk = zero + lowerKnee, le = zero + lowerKneeEnd, ll = zero + lowerLimit;
            const Vec u2 = zero + uq2, u1 = zero + uq1, u0 = zero + uq0;
            const Vec l2 = zero + lq2, l1 = zero + lq1, l0 = zero + lq0;
            const Vec a = zero + A, c3 = zero + 0.005f, c2 = zero + 0.04f, c1 = zero + 0.1f;

            for (int i = 0; i < count; i += 4)
            {
                Vec x;
                __builtin_memcpy (&x, samples + i, sizeof (x));

                const Vec upper = x < ue ? (u2 * x + u1) * x + u0 : ul;
                const Vec lower = x > le ? (l2 * x + l1) * x + l0 : ll;
                x = x > uk ? upper : (x < lk ? lower : x);

                const Vec y = x + a * x * x * ((c3 * x + c2) * x + c1);
                __builtin_memcpy (samples + i, &y, sizeof (y));
            }
        }
    };
} // namespace tw::models
