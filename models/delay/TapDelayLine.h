#pragma once

#include "models/DspLibrary.h"

#include "dsp/delay/DelayLine.h"

#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** One channel's delay line of the tapped delay: a BasicDelay with a reader that serves a tap
    of the left and the right line in one pass when both sit at the same position (the usual
    case: both lines' taps follow the same delay). Each line's output is exactly what
    DelayItem::readLinearAdd gives; any other case (different positions or ring sizes, a span
    across the ring's end) is handed to DelayItem::readLinearAdd itself.
    Audio thread for the readers; nothing allocates.
*/
    class TapDelayLine : public BasicDelay
    {
    public:
        explicit TapDelayLine (int maxDelay) : BasicDelay (maxDelay) {}

        /** outLeft += gainLeft x (left read), outRight += gainRight x (right read), both gliding from
        their positions (Q13) to newDelay samples; the reached positions are stored back. The
        outputs may be the same block (the left read is added first, as two calls would). */
        static void readLinearAddPair (const TapDelayLine& left, const TapDelayLine& right,
                                       float* outLeft, float* outRight,
                                       int32_t& positionLeft, int32_t& positionRight,
                                       float newDelay, float gainLeft, float gainRight) noexcept
        {
            if (positionLeft != positionRight || left.size != right.size || left.writeIndex != right.writeIndex)
            {
                positionLeft = left.readLinearAdd (outLeft, positionLeft, newDelay, gainLeft);
                positionRight = right.readLinearAdd (outRight, positionRight, newDelay, gainRight);
                return;
            }

            const int maxDelay = left.maxLinearDelay();
            int32_t p = clampPosition (positionLeft, maxDelay, 13);
            const int32_t target = positionFromDelay (newDelay, maxDelay, 13);
            const int32_t step = static_cast<int32_t> ((static_cast<int64_t> (target) - static_cast<int64_t> (p)) / kBlockSize);

            const int start = left.writeIndex - kBlockSize;
            const int first = start - (p >> 13);
            const int last = start + (kBlockSize - 1) - ((p + (kBlockSize - 1) * step) >> 13);
            const int lowest = (first < last ? first : last) - 2;
            const int highest = (first > last ? first : last) + 1;

            if (lowest < 0 || highest >= left.size)
            {
                positionLeft = left.readLinearAdd (outLeft, positionLeft, newDelay, gainLeft);
                positionRight = right.readLinearAdd (outRight, positionRight, newDelay, gainRight);
                return;
            }

            // Four samples at a time: the same positions, fractions and sums per sample as the
            // one-sample form, so the results are equal bit for bit.
            typedef float Vec __attribute__ ((vector_size (16)));
            typedef int32_t IVec __attribute__ ((vector_size (16)));

            const float* ringLeft = left.buffer;
            const float* ringRight = right.buffer;
            const IVec lane = { 0, 1, 2, 3 };
            const Vec zero = {};
            const Vec one = zero + 1.0f, scale = zero + (1.0f / 8192.0f);
            const Vec gl = zero + gainLeft, gr = zero + gainRight;
            IVec positions = p + lane * step;

            for (int i = 0; i < kBlockSize; i += 4)
            {
                const IVec base = (start + i) + lane - (positions >> 13);
                const Vec t = __builtin_convertvector(positions & 8191, Vec) * scale;
                const Vec u = one - t;

                const Vec l0 = { ringLeft[base[0]], ringLeft[base[1]], ringLeft[base[2]], ringLeft[base[3]] };
                const Vec l1 = { ringLeft[base[0] - 1], ringLeft[base[1] - 1], ringLeft[base[2] - 1], ringLeft[base[3] - 1] };
                const Vec r0 = { ringRight[base[0]], ringRight[base[1]], ringRight[base[2]], ringRight[base[3]] };
                const Vec r1 = { ringRight[base[0] - 1], ringRight[base[1] - 1], ringRight[base[2] - 1], ringRight[base[3] - 1] };

                const Vec vl = u * l0 + t * l1;
                const Vec vr = u * r0 + t * r1;

                // Left first, then right: the two outputs may be the same block.
                Vec o;
                __builtin_memcpy (&o, outLeft + i, sizeof (o));
                o = o + gl * vl;
                __builtin_memcpy (outLeft + i, &o, sizeof (o));
                __builtin_memcpy (&o, outRight + i, sizeof (o));
                o = o + gr * vr;
                __builtin_memcpy (outRight + i, &o, sizeof (o));

                positions += 4 * step;
            }

            p += kBlockSize * step;

            positionLeft = p;
            positionRight = p;
        }
    };
} // namespace tw::models
