/*
 * Implements four-section filter cascades in two layouts. The NoDelay stacks hold separate section
 * objects and run the whole block through them in turn, from index 0 to 3. The pipelined stacks
 * hold one array per coefficient and per history term and advance all four filters together, lane
 * k taking what lane k+1 produced one sample earlier. Signal therefore enters at lane 3 and leaves
 * at lane 0, and up to three samples are still in flight in y1 when process returns. The lane
 * setters write coefficients and leave that history alone; clear is the separate step that drops
 * it.
 */
#include "dsp/filters/FilterStack.h"

#include <cstring>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace tw::dsp
{

    // These words are used as float bit patterns: ANDing with all ones keeps a lane, ANDing with
    // zero clears it. The 16-byte alignment is required by _mm_load_ps in the process methods.
    alignas (16) uint32_t laneShiftMask[4] = { 0u, 0xffffffffu, 0xffffffffu, 0xffffffffu };

    namespace
    {
        void writeLaneShiftMask() noexcept
        {
            laneShiftMask[0] = 0u;
            laneShiftMask[1] = laneShiftMask[2] = laneShiftMask[3] = 0xffffffffu;
        }
    }

    // Empty defaults let a stack override just the setters it supports. BilinStack inherits the
    // biquad one, so a biquad sent to it is dropped and the lane keeps its earlier coefficients.
    void FilterStack::setFirstOrder (int, const FirstOrderCoefficients&) noexcept {}
    void FilterStack::setBiquad (int, const BiquadCoefficients&) noexcept {}

    //==============================================================================
    BiquadStackNoDelay::BiquadStackNoDelay() noexcept
    {
        for (auto& s : sections)
        {
            s.setUnity();
            s.clear();
        }
    }

    void BiquadStackNoDelay::setFirstOrder (int index, const FirstOrderCoefficients& c) noexcept
    {
        // With b2 and a2 at zero the biquad equation reduces to the first-order one. The index
        // wraps instead of failing: 5 selects section 1.
        sections[index & 3].setCoefficients (BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f });
    }

    void BiquadStackNoDelay::setBiquad (int index, const BiquadCoefficients& c) noexcept
    {
        sections[index & 3].setCoefficients (c);
    }

    void BiquadStackNoDelay::setSampleRate (float rate) noexcept
    {
        for (auto& s : sections)
            s.setSampleRate (rate);
    }

    void BiquadStackNoDelay::copyCoefficients (const BiquadStackNoDelay& other) noexcept
    {
        // The history of this stack stays as it is, so a running filter carries on from its own
        // past samples with the new coefficients.
        for (int i = 0; i < numSections; ++i)
            sections[i].copyCoefficients (other.sections[i]);
    }

    void BiquadStackNoDelay::clear() noexcept
    {
        for (auto& s : sections)
            s.clear();
    }

    void BiquadStackNoDelay::process (float* block) noexcept
    {
        // Each section finishes all 32 samples before the next one reads them. As no section feeds
        // back into an earlier one, this equals passing the samples through the cascade singly.
        for (auto& s : sections)
            s.processInPlace (block);
    }

    //==============================================================================
    BilinStackNoDelay::BilinStackNoDelay() noexcept
    {
        for (auto& s : sections)
        {
            s.setUnity();
            s.clear();
        }
    }

    void BilinStackNoDelay::setFirstOrder (int index, const FirstOrderCoefficients& c) noexcept
    {
        sections[index & 3].setCoefficients (c);
    }

    void BilinStackNoDelay::setSampleRate (float rate) noexcept
    {
        for (auto& s : sections)
            s.setSampleRate (rate);
    }

    void BilinStackNoDelay::copyCoefficients (const BilinStackNoDelay& other) noexcept
    {
        for (int i = 0; i < numSections; ++i)
            sections[i].copyCoefficients (other.sections[i]);
    }

    void BilinStackNoDelay::clear() noexcept
    {
        for (auto& s : sections)
            s.clear();
    }

    void BilinStackNoDelay::process (float* block) noexcept
    {
        for (auto& s : sections)
            s.processInPlace (block);
    }

    //==============================================================================
    BiquadStack::BiquadStack() noexcept
    {
        // The mask has to hold its pattern before the first SSE process call, which reads it on
        // entry.
        writeLaneShiftMask();
        clear();
    }

    void BiquadStack::setFirstOrder (int lane, const FirstOrderCoefficients& c) noexcept
    {
        // Goes through setBiquad so that b2 and a2 are overwritten too; a lane that held a biquad
        // would otherwise keep its old second-order terms.
        setBiquad (lane, BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f });
    }

    void BiquadStack::setBiquad (int lane, const BiquadCoefficients& c) noexcept
    {
        lane &= 3;
        b0[lane] = c.b0;
        b1[lane] = c.b1;
        b2[lane] = c.b2;
        a1[lane] = c.a1;
        a2[lane] = c.a2;
    }

    void BiquadStack::setAllUnity() noexcept
    {
        for (int i = 0; i < numSections; ++i)
            setUnity (i);
    }

    void BiquadStack::clear() noexcept
    {
        // The members are arrays, so sizeof covers all four lanes, and all-zero bytes are 0.0f.
        // This also discards the samples still travelling between lanes.
        std::memset (x1, 0, sizeof (x1));
        std::memset (x2, 0, sizeof (x2));
        std::memset (y1, 0, sizeof (y1));
        std::memset (y2, 0, sizeof (y2));
    }

    void BiquadStack::process (float* block) noexcept
    {
#if defined(__SSE2__)
        // Coefficients and history live in registers for the whole block, so the loop does not see
        // a member changed while it runs.
        const __m128 mask = _mm_load_ps (reinterpret_cast<const float*> (laneShiftMask));
        const __m128 c0 = _mm_load_ps (b0), c1 = _mm_load_ps (b1), c2 = _mm_load_ps (b2);
        const __m128 d1 = _mm_load_ps (a1), d2 = _mm_load_ps (a2);
        __m128 xp1 = _mm_load_ps (x1), xp2 = _mm_load_ps (x2);
        __m128 yp1 = _mm_load_ps (y1), yp2 = _mm_load_ps (y2);

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Lane k takes lane k+1's previous output; the new sample enters lane 3.
            const __m128 kept = _mm_and_ps (yp1, mask);                                   // (0, y1, y2, y3)
            // The cleared lane 0 rotates round to lane 3, leaving a zero there for the new input
            // to be added to.
            const __m128 shifted = _mm_shuffle_ps (kept, kept, _MM_SHUFFLE (0, 3, 2, 1)); // (y1, y2, y3, 0)
            // _mm_set_ps lists the highest lane first, so block[i] lands in lane 3. With unity
            // lanes, a 1 at block[0] sits in lane 3 at i = 0, lane 2 at i = 1, lane 1 at i = 2,
            // and comes out at block[3].
            const __m128 u = _mm_add_ps (shifted, _mm_set_ps (block[i], 0.0f, 0.0f, 0.0f));

            __m128 y = _mm_mul_ps (c0, u);
            y = _mm_add_ps (y, _mm_mul_ps (c1, xp1));
            y = _mm_add_ps (y, _mm_mul_ps (c2, xp2));
            // Feedback uses the unshifted yp1, since every lane recurses on its own output; the
            // shifted copy serves only as input.
            y = _mm_add_ps (y, _mm_mul_ps (d1, yp1));
            y = _mm_add_ps (y, _mm_mul_ps (d2, yp2));

            xp2 = xp1;
            xp1 = u;
            yp2 = yp1;
            yp1 = y;
            block[i] = _mm_cvtss_f32 (y);
        }

        // Storing the registers joins this block to the next, whose first three outputs come from
        // samples that entered here.
        _mm_store_ps (x1, xp1);
        _mm_store_ps (x2, xp2);
        _mm_store_ps (y1, yp1);
        _mm_store_ps (y2, yp2);
#else
        for (int i = 0; i < kBlockSize; ++i)
        {
            // This snapshot takes the neighbours' outputs before the update loop overwrites y1;
            // reading them later would remove the one-sample step between lanes.
            const float u[4] = { y1[1], y1[2], y1[3], block[i] };
            float y[4];

            for (int k = 0; k < 4; ++k)
                y[k] = b0[k] * u[k] + b1[k] * x1[k] + b2[k] * x2[k] + a1[k] * y1[k] + a2[k] * y2[k];

            for (int k = 0; k < 4; ++k)
            {
                // The older history entry must be written first, or x2 and y2 would receive the
                // new values.
                x2[k] = x1[k];
                x1[k] = u[k];
                y2[k] = y1[k];
                y1[k] = y[k];
            }

            block[i] = y[0];
        }
#endif
    }

    //==============================================================================
    BilinStack::BilinStack() noexcept
    {
        writeLaneShiftMask();
        clear();
    }

    void BilinStack::setFirstOrder (int lane, const FirstOrderCoefficients& c) noexcept
    {
        lane &= 3;
        b0[lane] = c.b0;
        b1[lane] = c.b1;
        a1[lane] = c.a1;
    }

    void BilinStack::setAllUnity() noexcept
    {
        for (int i = 0; i < numSections; ++i)
            setUnity (i);
    }

    void BilinStack::clear() noexcept
    {
        std::memset (x1, 0, sizeof (x1));
        std::memset (y1, 0, sizeof (y1));
    }

    // The same pipeline as BiquadStack::process without the second-order terms, with the same lane
    // order and delay.
    void BilinStack::process (float* block) noexcept
    {
#if defined(__SSE2__)
        const __m128 mask = _mm_load_ps (reinterpret_cast<const float*> (laneShiftMask));
        const __m128 c0 = _mm_load_ps (b0), c1 = _mm_load_ps (b1), d1 = _mm_load_ps (a1);
        __m128 xp1 = _mm_load_ps (x1), yp1 = _mm_load_ps (y1);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const __m128 kept = _mm_and_ps (yp1, mask);
            const __m128 shifted = _mm_shuffle_ps (kept, kept, _MM_SHUFFLE (0, 3, 2, 1));
            const __m128 u = _mm_add_ps (shifted, _mm_set_ps (block[i], 0.0f, 0.0f, 0.0f));

            __m128 y = _mm_mul_ps (c0, u);
            y = _mm_add_ps (y, _mm_mul_ps (c1, xp1));
            y = _mm_add_ps (y, _mm_mul_ps (d1, yp1));

            xp1 = u;
            yp1 = y;
            block[i] = _mm_cvtss_f32 (y);
        }

        _mm_store_ps (x1, xp1);
        _mm_store_ps (y1, yp1);
#else
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float u[4] = { y1[1], y1[2], y1[3], block[i] };

            // One loop is enough here: u already holds the neighbours' old outputs, so overwriting
            // y1[k] cannot disturb a later lane.
            for (int k = 0; k < 4; ++k)
            {
                const float y = b0[k] * u[k] + b1[k] * x1[k] + a1[k] * y1[k];
                x1[k] = u[k];
                y1[k] = y;
            }

            block[i] = y1[0];
        }
#endif
    }
} // namespace tw::dsp
