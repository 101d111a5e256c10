/*
 * Feeds millisecond tap times to the detector and checks when a series counts as complete and
 * which rates come out. The table test uses a new detector for each row, while the second test
 * keeps one detector, so its steps depend on the taps and settings left by the steps before.
 */
#include "framework/util/TapDetector.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST (TapDetector, RatesFromTapSeries)
{
    struct Case
    {
        const char* name;
        std::vector<juce::int64> taps;
        bool complete;
        float perSecond, perMinute, secondsPerTap;
    };

    // The rate is the number of intervals over the time from the oldest to the newest kept tap.
    // For 0, 1000, 2000, 2500 the kept taps span 1000 to 2500: two intervals in 1500 ms give 0.75
    // s per tap, or 80 a minute.
    const Case cases[] = {
        { "one tap", { 0 }, false, 0, 0, 0 },
        { "two taps", { 0, 1000 }, false, 0, 0, 0 },
        { "three taps a second apart", { 0, 1000, 2000 }, true, 1.0f, 60.0f, 1.0f },
        { "a pause over the time-out restarts: two more taps are not enough", { 0, 1000, 2000, 6000, 6100 }, false, 0, 0, 0 },
        { "the third tap after the restart completes", { 0, 1000, 2000, 6000, 6100, 6200 }, true, 10.0f, 600.0f, 0.1f },
        { "a fourth tap drops the oldest", { 0, 1000, 2000, 2500 }, true, 2.0f / 1.5f, 80.0f, 0.75f },
        { "a pause of exactly the time-out continues the series", { 0, 3000, 6000 }, true, 1.0f / 3.0f, 20.0f, 3.0f },
        { "a pause 1 ms over the time-out restarts", { 0, 3001, 3500 }, false, 0, 0, 0 },
        { "three taps in one millisecond give no rate", { 5, 5, 5 }, true, 0, 0, 0 },
        { "a clock that went back gives no rate", { 5000, 4000, 3000 }, true, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qx::TapDetector detector;

        // The offset makes the times as large as real clock values, which do not fit in 32 bits
        // and as floats would lose the gaps between taps.
        for (auto t : c.taps)
            detector.tapAt (t + 1700000000000LL);

        EXPECT_EQ (detector.isComplete(), c.complete);
        EXPECT_NEAR (detector.getTapsPerSecond(), c.perSecond, std::abs (c.perSecond) * 0.02f + 1e-6f);
        EXPECT_NEAR (detector.getTapsPerMinute(), c.perMinute, std::abs (c.perMinute) * 0.02f + 1e-6f);
        EXPECT_NEAR (detector.getSecondsPerTap(), c.secondsPerTap, std::abs (c.secondsPerTap) * 0.02f + 1e-6f);
        EXPECT_TRUE (std::isfinite (detector.getTapsPerSecond()));
    }
}

TEST (TapDetector, RequiredTapsTimeoutAndReset)
{
    qx::TapDetector detector;
    detector.setRequiredTaps (1); // ignored
    for (auto t : { 0, 100, 200 })
        detector.tapAt (t);
    EXPECT_TRUE (detector.isComplete());

    detector.setRequiredTaps (4);
    EXPECT_FALSE (detector.isComplete());
    // The three earlier taps were kept, so this one completes four: three intervals in 300 ms, or
    // 10 a second.
    detector.tapAt (300);
    EXPECT_TRUE (detector.isComplete());
    EXPECT_NEAR (detector.getTapsPerSecond(), 10.0f, 0.2f);

    // Fewer required taps: the next tap trims the series to the last two.
    detector.setRequiredTaps (2);
    EXPECT_FALSE (detector.isComplete());
    detector.tapAt (350);
    EXPECT_TRUE (detector.isComplete());
    EXPECT_NEAR (detector.getSecondsPerTap(), 0.05f, 0.001f);

    detector.setResetTimeout (40);
    detector.tapAt (400); // a 50 ms pause is now a restart
    EXPECT_FALSE (detector.isComplete());

    detector.reset();
    EXPECT_FALSE (detector.isComplete());
    // Two taps on the real clock, with no time-out that a stalled machine could reach between them.
    detector.setResetTimeout (std::numeric_limits<int>::max());
    // The reset keeps the required count of two. Both taps may share a millisecond, so the rate is
    // checked just for being finite.
    detector.tap();
    detector.tap();
    EXPECT_TRUE (detector.isComplete());
    EXPECT_TRUE (std::isfinite (detector.getTapsPerSecond()));
}
