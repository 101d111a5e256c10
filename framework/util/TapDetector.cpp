/*
 * Keeps a sliding window of tap times and derives a rate from its span. Taps fill and trim the
 * window under the lock; the rate getters take count and span through getSpan() and calculate
 * after the lock is released.
 */
#include "framework/util/TapDetector.h"

namespace qx
{

    TapDetector::TapDetector()
    {
        // One slot more than required, because tapAt() adds the new time before it drops the
        // oldest.
        times.ensureStorageAllocated (requiredTaps + 1);
    }

    TapDetector::~TapDetector() = default;

    void TapDetector::tap()
    {
        tapAt (juce::Time::currentTimeMillis());
    }

    void TapDetector::tapAt (juce::int64 nowMs)
    {
        const juce::ScopedLock sl (lock);

        if (times.isEmpty())
        {
            times.add (nowMs);
            return;
        }

        // A pause of exactly the time-out still continues the series.
        if (nowMs - times.getLast() > (juce::int64) resetTimeoutMs)
            times.clearQuick();

        times.add (nowMs);

        const auto excess = times.size() - requiredTaps;

        if (excess > 0)
            times.removeRange (0, excess);
    }

    void TapDetector::reset()
    {
        const juce::ScopedLock sl (lock);
        times.clearQuick();
    }

    bool TapDetector::isComplete() const
    {
        const juce::ScopedLock sl (lock);
        return times.size() == requiredTaps;
    }

    bool TapDetector::getSpan (int& count, juce::int64& span) const
    {
        const juce::ScopedLock sl (lock);

        // isComplete() takes the lock a second time, which works because juce::CriticalSection is
        // re-entrant.
        if (! isComplete())
            return false;

        count = times.size();
        span = times.getLast() - times.getFirst();

        // Taps within one millisecond (or a clock that went back) give no usable rate.
        return span > 0;
    }

    float TapDetector::getTapsPerSecond() const
    {
        int count = 0;
        juce::int64 span = 0;

        if (! getSpan (count, span))
            return 0.0f;

        // n taps enclose n - 1 intervals: taps at 0, 500 and 1000 ms give 2 * 1000 / 1000 = 2 per
        // second.
        return (float) ((double) (count - 1) * 1000.0 / (double) span);
    }

    float TapDetector::getTapsPerMinute() const
    {
        return getTapsPerSecond() * 60.0f;
    }

    float TapDetector::getSecondsPerTap() const
    {
        int count = 0;
        juce::int64 span = 0;

        if (! getSpan (count, span))
            return 0.0f;

        return (float) ((double) span / (double) (count - 1) / 1000.0);
    }

    void TapDetector::setRequiredTaps (int numTaps)
    {
        // With at least two taps, count - 1 cannot be zero as the divisor in getSecondsPerTap().
        if (numTaps < 2)
            return;

        const juce::ScopedLock sl (lock);
        requiredTaps = numTaps;
        times.ensureStorageAllocated (numTaps + 1);
    }

    void TapDetector::setResetTimeout (int milliseconds)
    {
        const juce::ScopedLock sl (lock);
        resetTimeoutMs = milliseconds;
    }

} // namespace qx
