#pragma once

#include "models/DspLibrary.h"

#include "dsp/delay/DelayLine.h"

#include <cstddef>
#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** One channel's delay line of the tapped delay: a BasicDelay with a reader that serves a tap
    of the left and the right line in one pass when both sit at the same position (the usual
    case: both lines' taps follow the same delay). Each line's output is exactly what
    DelayItem::readLinearAdd gives. A steady delay reads consecutive samples as whole vectors; a
    gliding one gathers them, masked into the ring when the block's span crosses its end. Lines
    at different positions, or of different sizes, are handed to DelayItem::readLinearAdd itself.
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
            const bool inside = lowest >= 0 && highest < left.size;

            // Four samples at a time: the same positions, fractions and sums per sample as the
            // one-sample form, so the results are equal bit for bit.
            typedef float Vec __attribute__ ((vector_size (16)));
            typedef int32_t IVec __attribute__ ((vector_size (16)));

            const float* ringLeft = left.buffer;
            const float* ringRight = right.buffer;
            const Vec zero = {};
            const Vec one = zero + 1.0f, scale = zero + (1.0f / 8192.0f);
            const Vec gl = zero + gainLeft, gr = zero + gainRight;

            const auto accumulate = [outLeft, outRight, gl, gr] (int i, Vec vl, Vec vr) noexcept
            {
                // Left first, then right: the two outputs may be the same block.
                Vec o;
                __builtin_memcpy (&o, outLeft + i, sizeof (o));
                o = o + gl * vl;
                __builtin_memcpy (outLeft + i, &o, sizeof (o));
                __builtin_memcpy (&o, outRight + i, sizeof (o));
                o = o + gr * vr;
                __builtin_memcpy (outRight + i, &o, sizeof (o));
            };

            if (step == 0 && (inside || left.size > kBlockSize))
            {
                // A steady delay (the usual case): one fraction for the block and consecutive
                // samples, read as whole vectors. A window across the ring's end is first copied
                // out in its two pieces.
                const Vec t = zero + static_cast<float> (p & 8191) * (1.0f / 8192.0f);
                const Vec u = one - t;
                const float* l = ringLeft + first;
                const float* r = ringRight + first;
                float windowLeft[kBlockSize + 1], windowRight[kBlockSize + 1];

                if (! inside)
                {
                    constexpr int length = kBlockSize + 1;
                    const int from = (first - 1) & left.mask;
                    const int head = left.size - from < length ? left.size - from : length;
                    const auto bytes = [] (int n)
                    { return sizeof (float) * static_cast<size_t> (n); };

                    __builtin_memcpy (windowLeft, ringLeft + from, bytes (head));
                    __builtin_memcpy (windowLeft + head, ringLeft, bytes (length - head));
                    __builtin_memcpy (windowRight, ringRight + from, bytes (head));
                    __builtin_memcpy (windowRight + head, ringRight, bytes (length - head));
                    l = windowLeft + 1;
                    r = windowRight + 1;
                }

                for (int i = 0; i < kBlockSize; i += 4)
                {
                    Vec l0, l1, r0, r1;
                    __builtin_memcpy (&l0, l + i, sizeof (l0));
                    __builtin_memcpy (&l1, l + i - 1, sizeof (l1));
                    __builtin_memcpy (&r0, r + i, sizeof (r0));
                    __builtin_memcpy (&r1, r + i - 1, sizeof (r1));
                    accumulate (i, u * l0 + t * l1, u * r0 + t * r1);
                }

                positionLeft = p;
                positionRight = p;
                return;
            }

            const IVec lane = { 0, 1, 2, 3 };
            // Across the ring's end every index is masked into the ring, as DelayItem::at does.
            const IVec wrap = (IVec {} + (inside ? -1 : left.mask));
            IVec positions = p + lane * step;

            for (int i = 0; i < kBlockSize; i += 4)
            {
                const IVec base = (start + i) + lane - (positions >> 13);
                const IVec b0 = base & wrap;
                const IVec b1 = (base - 1) & wrap;
                const Vec t = __builtin_convertvector(positions & 8191, Vec) * scale;
                const Vec u = one - t;

                const Vec l0 = { ringLeft[b0[0]], ringLeft[b0[1]], ringLeft[b0[2]], ringLeft[b0[3]] };
                const Vec l1 = { ringLeft[b1[0]], ringLeft[b1[1]], ringLeft[b1[2]], ringLeft[b1[3]] };
                const Vec r0 = { ringRight[b0[0]], ringRight[b0[1]], ringRight[b0[2]], ringRight[b0[3]] };
                const Vec r1 = { ringRight[b1[0]], ringRight[b1[1]], ringRight[b1[2]], ringRight[b1[3]] };

                accumulate (i, u * l0 + t * l1, u * r0 + t * r1);
                positions += 4 * step;
            }

            p += kBlockSize * step;

            positionLeft = p;
            positionRight = p;
        }
    };
} // namespace tw::models
