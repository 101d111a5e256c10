#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/delay/DelayLine.h"

#include <cstdint>

namespace tw::dsp
{
    /** A delay whose length follows a tick frequency: the time between ticks, summed over the last
    `intervalCount` ticks, becomes the delay of a comb without feedback (whose delay glides to
    each new value within the block).

    Times are kept in 64-bit nanoseconds, so sums of many long intervals do not overflow. The
    delay is kept within the comb's 16384 samples. Constructor allocates; setters and reset
    between blocks; process on the audio thread (no allocation).
*/
    class TickDelay
    {
    public:
        static constexpr int maxIntervals = 1024;
        static constexpr int combSize = 16384;

        /** 44.1 kHz, no intervals counted yet (the delay starts at 0). */
        TickDelay();

        void setSampleRate (float rate) noexcept;
        /** How many of the latest tick intervals make up the delay (1 to 1024); the sum is
        recomputed over the slots then in use. */
        void setIntervalCount (int count) noexcept;
        /** Every interval half a sample long, sums and time zero, comb cleared at 1600 samples. */
        void reset() noexcept;

        /** out = in delayed by the current sum of intervals. A tick frequency that is not a
        positive number leaves the intervals as they are. Audio thread. */
        void process (SampleBlock& out, const SampleBlock& in, float tickFrequency) noexcept;

        int64_t getIntervalSum() const noexcept { return intervalSum; }
        /** The delay the comb was last asked for, in samples. */
        float getDelaySamples() const noexcept { return delaySamples; }

    private:
        int64_t intervals[maxIntervals] {};
        int intervalCount = 0;
        int64_t intervalSum = 0;
        int nextSlot = 0;
        int64_t elapsed = 0;
        float sampleRate = 44100.0f;
        int64_t nanosecondsPerSample = 22675;
        float delaySamples = 0.0f;
        CombVariable comb;
    };
} // namespace tw::dsp
