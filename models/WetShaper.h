#pragma once

#include "dsp/Clipper.h"

//==============================================================================
/** The tapped delay's saturation at twice the rate: the Clipper's quadratic-knee curve
    (type 1, exactly as Clipper::evaluateSoft computes it) followed by the "Age" waveshaper
    y = x + A x^2 ((0.005 x + 0.04) x + 0.1), both inline in one pass.
    setup() as Clipper (type 1 only); process on the audio thread; no allocation.
*/
class WetShaper : public Clipper
{
public:
    /** Clips and shapes `count` samples in place with the waveshaper amount A (0 to 5). */
    void processWithShaper (float* samples, int count, float A) const noexcept
    {
        const float uk = upperKnee, ue = upperKneeEnd, ul = upperLimit;
        const float lk = lowerKnee, le = lowerKneeEnd, ll = lowerLimit;
        const float u2 = uq2, u1 = uq1, u0 = uq0, l2 = lq2, l1 = lq1, l0 = lq0;

        for (int i = 0; i < count; ++i)
        {
            float x = samples[i];

            if (x > uk)
                x = x < ue ? (u2 * x + u1) * x + u0 : ul;
            else if (x < lk)
                x = x > le ? (l2 * x + l1) * x + l0 : ll;

            samples[i] = x + A * x * x * ((0.005f * x + 0.04f) * x + 0.1f);
        }
    }
};
