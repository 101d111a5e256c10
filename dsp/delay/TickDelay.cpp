#include "dsp/delay/TickDelay.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    TickDelay::TickDelay() : comb (combSize)
    {
        comb.setFeedback (0.0f);
        setSampleRate (44100.0f);
        reset();
    }

    void TickDelay::setSampleRate (float rate) noexcept
    {
        if (! (rate > 0.0f))
            return;

        sampleRate = rate;
        nanosecondsPerSample = static_cast<int64_t> (1.0e9 / rate);
    }

    void TickDelay::setIntervalCount (int count) noexcept
    {
        intervalCount = std::clamp (count, 1, maxIntervals);
        nextSlot %= intervalCount;
        intervalSum = 0;

        for (int i = 0; i < intervalCount; ++i)
            intervalSum += intervals[i];
    }

    void TickDelay::reset() noexcept
    {
        nextSlot = 0;
        elapsed = 0;
        intervalSum = 0;

        for (int i = 0; i < maxIntervals; ++i)
            intervals[i] = nanosecondsPerSample / 2;

        for (int i = 0; i < intervalCount; ++i)
            intervalSum += intervals[i];

        comb.clear();
    }

    void TickDelay::process (SampleBlock& out, const SampleBlock& in, float tickFrequency) noexcept
    {
        elapsed += nanosecondsPerSample * kBlockSize;

        // A frequency of 0 (or below, or not a number) has no period: no tick is counted.
        if (tickFrequency > 0.0f && std::isfinite (tickFrequency))
        {
            const int64_t period = std::max<int64_t> (1, static_cast<int64_t> (1.0e9 / (double) tickFrequency));

            if (elapsed > period)
            {
                // As many ticks as fit while more than a period is left; only the last
                // intervalCount of them can still be in the slots, so at most that many are written.
                const int64_t ticks = (elapsed - 1) / period;
                elapsed -= ticks * period;

                if (intervalCount > 0)
                {
                    const int written = static_cast<int> (std::min<int64_t> (ticks, intervalCount));
                    nextSlot = static_cast<int> ((nextSlot + (ticks - written)) % intervalCount);

                    for (int k = 0; k < written; ++k)
                    {
                        intervalSum += period - intervals[nextSlot];
                        intervals[nextSlot] = period;
                        nextSlot = (nextSlot + 1) % intervalCount;
                    }
                }
            }
        }

        const double samples = (double) intervalSum / 1.0e9 * sampleRate;
        delaySamples = (float) std::clamp (samples, 0.0, (double) (combSize - 2));
        comb.process (out.data(), in.data(), delaySamples);
    }
} // namespace tw::dsp
