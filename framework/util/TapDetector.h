#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    /** Turns taps (a button pressed in rhythm, or a MIDI event) into a rate. Keeps the time stamps of
    the last taps; a pause longer than the time-out starts a new series; a rate is reported only
    once the required number of taps is held.

    Threads: any; every access takes the object's lock (so not for the audio thread). tap() may
    allocate while the series grows.
*/
    class TapDetector
    {
    public:
        /** 3 taps, 3000 ms time-out. */
        TapDetector();
        ~TapDetector();

        /** Records one tap at the current time (juce::Time::currentTimeMillis). */
        void tap();

        /** Records one tap at the given time in milliseconds (the clock tap() reads). */
        void tapAt (juce::int64 nowMs);

        /** Forgets every time stamp. */
        void reset();

        /** True when exactly the required number of taps is held. */
        bool isComplete() const;

        /** (n - 1) * 1000 / (last - first); 0 when incomplete or when the taps share one millisecond. */
        float getTapsPerSecond() const;
        /** getTapsPerSecond() * 60. */
        float getTapsPerMinute() const;
        /** (last - first) / (n - 1) / 1000 seconds; 0 when incomplete or the taps share one millisecond. */
        float getSecondsPerTap() const;

        /** Ignored below 2. Entries already held are not trimmed (the next tap trims them). */
        void setRequiredTaps (int numTaps);
        /** The pause (ms) after which a tap starts a new series. */
        void setResetTimeout (int milliseconds);

    private:
        /** Count, first and last under one lock; false when the series is incomplete or spans no time. */
        bool getSpan (int& count, juce::int64& span) const;

        int requiredTaps = 3;
        int resetTimeoutMs = 3000;
        juce::CriticalSection lock;
        juce::Array<juce::int64> times;

        JUCE_DECLARE_NON_COPYABLE (TapDetector)
    };

} // namespace qx
