#pragma once

#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    /** A delay line with up to 32 taps at whole-sample delays, each with its own gain, summed into
    one output block.

    allocate and free on the message thread while stopped; setTaps between blocks; process and
    readDelayed on the audio thread (no allocation). Tap delays are kept within 0 to size - 32
    samples so a tap never reads the block being written.
*/
    class MultiTapDelay
    {
    public:
        static constexpr int maxTaps = 32;

        MultiTapDelay() noexcept = default;
        ~MultiTapDelay();

        MultiTapDelay (const MultiTapDelay&) = delete;
        MultiTapDelay& operator= (const MultiTapDelay&) = delete;

        /** A ring of `size` samples rounded up to a power of two (at least 64), zeroed. Returns false
        (leaving no buffer) when the heap fails or size is not positive. */
        bool allocate (int size);
        void free() noexcept;
        /** writeIndex 0, ring zeroed. */
        void clear() noexcept;

        /** Up to 32 taps (more are ignored); delays in samples, clamped to 0 .. size - 32. */
        void setTaps (int count, const int* delays, const float* gains) noexcept;

        /** Writes `in`, then out = the sum of the taps. Silence without a buffer. Audio thread. */
        void process (SampleBlock& out, const SampleBlock& in) noexcept;
        /** The 32 samples `delay` samples behind the write position (clamped as the taps). */
        void readDelayed (SampleBlock& out, int delay) const noexcept;

        int getSize() const noexcept { return size; }
        int getTapCount() const noexcept { return tapCount; }
        int getTapDelay (int tap) const noexcept { return delays[tap & (maxTaps - 1)]; }

    private:
        int clampDelay (int d) const noexcept;
        void readAdd (float* out, int delay, float gain) const noexcept;

        int delays[maxTaps] {};
        float gains[maxTaps] {};
        int size = 0;
        int tapCount = 0;
        int writeIndex = 0;
        float* buffer = nullptr;
    };
} // namespace tw::dsp
