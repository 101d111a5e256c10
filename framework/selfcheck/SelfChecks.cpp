/*
 * Runs the developer checks as JUCE unit tests, where each expectation is counted as a pass or a
 * failure and the run goes on after a failure. The version and tap checks feed fixed inputs to the
 * code under test and compare the results with known answers. The processor check builds a
 * processor through its factory, tallies the default and initial values of the automatable
 * parameters, and passes both tallies to checkShares, which takes its threshold from
 * getSameValueLimit.
 */
#include "framework/selfcheck/SelfChecks.h"
#include "framework/util/TapDetector.h"
#include "framework/util/TextUtilities.h"

#include <cmath>
#include <map>

namespace qx
{
    CompareVersionStringsTest::CompareVersionStringsTest()
        : juce::UnitTest ("Compare version strings", {})
    {
    }

    void CompareVersionStringsTest::runTest()
    {
        beginTest ("Compare version strings");

        struct Case
        {
            const char* a;
            const char* b;
            int sign;
        };

        constexpr Case cases[] = {
            { "1.0.0", "1.0.0", 0 },
            { "2.0.0", "1.0.0", 1 },
            { "1.0.0", "2.0.0", -1 },
            { "1.0", "1.0.0", 0 },
            { "2.0", "1.15.1", 1 },
            { "1.15.1", "2.0", -1 },
            { "2.0.11", "1.15", 1 },
            { "1.15", "2.0.11", -1 },
            { "3.2.5.1", "3.2.5", 1 },
            { "", "0.0.0", 0 },
        };

        for (const auto& c : cases)
        {
            const auto result = compareVersionStrings (c.a, c.b);
            // Reduced to -1, 0 or 1, so the check depends only on the sign of the result and not
            // on its size.
            const auto sign = result > 0 ? 1 : result < 0 ? -1
                                                          : 0;
            expectEquals (sign, c.sign, juce::String ("compareVersionStrings (\"") + c.a + "\", \"" + c.b + "\")");
        }
    }

    //==============================================================================
    TapDetectorTest::TapDetectorTest()
        : juce::UnitTest ("TapDetector", {})
    {
    }

    void TapDetectorTest::runTest()
    {
        beginTest ("Tap detector");

        // The tolerance is 2 percent of the expected value, so 60 accepts about 58.8 to 61.2.
        // Being relative, it would demand an exact match for an expected 0.
        const auto near = [this] (float value, float expected, const char* what)
        {
            expect (std::abs (value - expected) <= std::abs (expected) * 0.02f,
                    juce::String (what) + " is " + juce::String (value) + ", expected about " + juce::String (expected));
        };

        TapDetector detector;
        // The start value is arbitrary, as only the differences matter. They are in milliseconds:
        // steps of 1000 must give one tap per second.
        juce::int64 now = 1000000;

        expect (! detector.isComplete(), "a fresh detector is not complete");
        detector.tapAt (now);
        expect (! detector.isComplete(), "one tap");
        detector.tapAt (now += 1000);
        expect (! detector.isComplete(), "two taps");
        detector.tapAt (now += 1000);
        expect (detector.isComplete(), "three taps a second apart");

        near (detector.getTapsPerSecond(), 1.0f, "taps per second");
        near (detector.getTapsPerMinute(), 60.0f, "taps per minute");
        near (detector.getSecondsPerTap(), 1.0f, "seconds per tap");

        // This tap must count as the first of a new series, so two more are needed before the
        // detector is complete again.
        detector.tapAt (now += 4000);
        expect (! detector.isComplete(), "a pause of four seconds starts a new series");
        detector.tapAt (now += 100);
        expect (! detector.isComplete(), "two taps of the new series");
        detector.tapAt (now += 100);
        expect (detector.isComplete(), "three taps of the new series");

        // The rates must come from the new series alone: 100 ms between taps is 10 per second, 600
        // per minute and 0.1 seconds per tap. The earlier one-second gaps would pull these outside
        // the tolerance.
        near (detector.getTapsPerSecond(), 10.0f, "taps per second");
        near (detector.getTapsPerMinute(), 600.0f, "taps per minute");
        near (detector.getSecondsPerTap(), 0.1f, "seconds per tap");
    }

    //==============================================================================
    PluginProcessorBehaviourTest::PluginProcessorBehaviourTest (ProcessorFactory factoryToUse)
        : juce::UnitTest ("Plugin AudioProcessor behaviour", {}),
          factory (std::move (factoryToUse))
    {
    }

    // 10 parameters give 8, so 7 may share a value and 8 may not. 11 give 77 / 10 = 7, so the
    // limit drops slightly as the count passes 10.
    int PluginProcessorBehaviourTest::getSameValueLimit (int numParameters) noexcept
    {
        return numParameters <= 10 ? numParameters * 8 / 10 : numParameters * 7 / 10;
    }

    void PluginProcessorBehaviourTest::runTest()
    {
        beginTest ("automated parameters initial and default values");

        std::unique_ptr<juce::AudioProcessor> processor (factory != nullptr ? factory() : nullptr);
        expect (processor != nullptr, "the processor could not be created");

        // A failed expectation does not end the test, so the null case has to return explicitly.
        if (processor == nullptr)
            return;

        int n = 0;
        std::map<float, int> defaults, initials;
        const auto& parameters = processor->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters.getUnchecked (i);

            if (parameter == nullptr || ! parameter->isAutomatable())
                continue;

            ++n;
            const auto d = parameter->getDefaultValue();
            const auto v = parameter->getValue();

            // The index in these messages is the position in the full parameter list, including
            // the skipped ones, and not the running count n.
            expect (d >= 0.0f && d <= 1.0f, juce::String::formatted ("parameter %d, default value is: %f", i, (double) d));
            expect (v >= 0.0f && v <= 1.0f, juce::String::formatted ("parameter %d, initial value is: %f", i, (double) v));
            // An exact comparison on purpose of the rule: the initial value must be the very same
            // float as the default, not just close to it.
            expect (d == v, juce::String::formatted ("parameter %d, default (%f) and initial (%f) differ", i, (double) d, (double) v));

            // The tallies are keyed by the exact float, so values that differ by a rounding error
            // count as different.
            ++defaults[d];
            ++initials[v];
        }

        // A processor without a single automatable parameter (the fallback of a failed start)
        // would otherwise pass having checked nothing.
        expect (n > 0, "the processor has no automatable parameters");

        checkShares (defaults, n, "default");
        checkShares (initials, n, "initial");
    }

    void PluginProcessorBehaviourTest::checkShares (const std::map<float, int>& counts, int numParameters, const char* what)
    {
        // The limit follows from the number of automatable parameters, the same n the counts were
        // gathered over.
        const auto limit = getSameValueLimit (numParameters);

        for (const auto& [value, count] : counts)
        {
            logMessage (juce::String::formatted ("%d out of %d parameters have this %s value: %f", count, numParameters, what, (double) value));
            // A value only one parameter holds is never too many; for one or two parameters the
            // limit alone (0 or 1) would fail every processor.
            expect (count < limit || count == 1, juce::String::formatted ("%d out of %d parameters have the same %s value: %f. Aren't they too many?", count, numParameters, what, (double) value));
        }
    }

    //==============================================================================
    MandatoryDebugUnitTest::MandatoryDebugUnitTest (const juce::String& testName)
        : juce::UnitTest (testName, {})
    {
    }

    // JUCE calls this after runTest, so the flag says that the test ran, not that it passed.
    // Nothing here sets it back to false.
    void MandatoryDebugUnitTest::shutdown()
    {
        hasRun = true;
    }
}
