/*
 * Runs the framework's own JUCE unit tests inside GoogleTest and checks that they pass or fail
 * where they should. The cases build a check object, send it through run, which adds up what a
 * JUCE runner recorded, and compare the outcome with what they expect. The processor check takes a
 * factory, so processorWith and sharing build processors whose defaults and values are chosen to
 * keep or break one rule. Where a check that did nothing could pass for a success, the number of
 * recorded checks is tested as well.
 */
#include "framework/selfcheck/SelfChecks.h"
#include "tests/common/NullProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Checks and failures a JUCE test run counted. */
    struct Outcome
    {
        int passes = 0, failures = 0;
    };

    Outcome run (juce::UnitTest& test)
    {
        juce::UnitTestRunner runner;
        // Some cases fail on purpose, and with this left on each planned failure would also raise
        // a JUCE assertion in a debug build.
        runner.setAssertOnFailure (false);
        // A seed of 0 makes JUCE pick a random one for the run.
        runner.runTests ({ &test }, 0);

        Outcome o;
        // The runner keeps a separate result for each beginTest section, so a test with several
        // sections is only counted in full by summing them.
        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            o.passes += runner.getResult (i)->passes;
            o.failures += runner.getResult (i)->failures;
        }
        return o;
    }

    /** A host parameter whose default and current value are whatever the test says. */
    struct FixedParameter : public juce::AudioProcessorParameter
    {
        FixedParameter (float defaultToUse, float valueToUse, bool automatable = true)
            : defaultValue (defaultToUse), value (valueToUse), canAutomate (automatable)
        {
        }

        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return defaultValue; }
        juce::String getName (int) const override { return "p"; }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String&) const override { return 0.0f; }
        bool isAutomatable() const override { return canAutomate; }

        float defaultValue, value;
        bool canAutomate;
    };

    /** A processor over parameters given as (default, value) pairs. */
    juce::AudioProcessor* processorWith (const std::vector<std::pair<float, float>>& values)
    {
        auto* p = new rxb2test::NullProcessor();
        // addParameter takes ownership, so the parameters are deleted along with the processor.
        for (const auto& [d, v] : values)
            p->addParameter (new FixedParameter (d, v));
        return p;
    }

    /** n parameters of which `shared` start at 0.5, the others at distinct values. */
    std::vector<std::pair<float, float>> sharing (int n, int shared)
    {
        std::vector<std::pair<float, float>> values;
        for (int i = 0; i < n; ++i)
        {
            // With n = 45 and shared = 30, the rest run from 30 / 46 * 0.4 = 0.26 to 44 / 46 * 0.4
            // = 0.38. The factor keeps them below 0.4, so none can land on 0.5 and join the shared
            // group.
            const auto v = i < shared ? 0.5f : (float) i / (float) (n + 1) * 0.4f;
            values.push_back ({ v, v });
        }
        return values;
    }
}

TEST (SelfChecks, TheVersionAndTapDetectorChecksPassOnTheFramework)
{
    qx::CompareVersionStringsTest versions;
    qx::TapDetectorTest taps;

    for (auto* test : { static_cast<juce::UnitTest*> (&versions), static_cast<juce::UnitTest*> (&taps) })
    {
        SCOPED_TRACE (test->getName().toStdString());
        const auto o = run (*test);
        EXPECT_EQ (o.failures, 0);
        // At least ten checks must have passed, so a test that runs but checks nothing is caught.
        EXPECT_GT (o.passes, 9);
    }

    EXPECT_EQ (versions.getName(), "Compare version strings");
    EXPECT_EQ (taps.getName(), "TapDetector");
}

TEST (SelfChecks, TheSameValueLimitIsEightOrSevenTenthsOfTheParameters)
{
    struct Case
    {
        int n, limit;
    };
    // 45 gives 31.5, cut to 31, and 11 gives 7.7, cut to 7. At 10 the limit is 8 rather than 7,
    // and for 5, 1 and 0 parameters it is lower again.
    for (const auto& c : { Case { 45, 31 }, Case { 11, 7 }, Case { 10, 8 }, Case { 5, 4 }, Case { 1, 0 }, Case { 0, 0 } })
        EXPECT_EQ (qx::PluginProcessorBehaviourTest::getSameValueLimit (c.n), c.limit) << c.n;
}

TEST (SelfChecks, TheProcessorCheckFailsOnBadDefaultsAndPassesOnSoundOnes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> values;
        bool passes;
    };

    // The limit itself already fails: for 45 parameters it is 31, so 30 sharing a default pass and
    // 31 do not. A single parameter passes although its limit is 0.
    const Case cases[] = {
        { "varied defaults in range", { { 0.0f, 0.0f }, { 0.25f, 0.25f }, { 1.0f, 1.0f }, { 0.5f, 0.5f } }, true },
        { "a default above 1", { { 0.0f, 0.0f }, { 1.5f, 1.5f }, { 0.5f, 0.5f } }, false },
        { "a default below 0", { { -0.25f, -0.25f }, { 0.2f, 0.2f }, { 0.5f, 0.5f } }, false },
        { "an initial value away from the default", { { 0.0f, 0.3f }, { 0.2f, 0.2f }, { 0.5f, 0.5f } }, false },
        { "30 of 45 share a default", sharing (45, 30), true },
        { "31 of 45 share a default", sharing (45, 31), false },
        { "no automatable parameter at all", {}, false },
        { "two parameters of their own defaults", { { 0.1f, 0.1f }, { 0.9f, 0.9f } }, true },
        { "one parameter", { { 0.5f, 0.5f } }, true },
        { "two parameters sharing a default", { { 0.5f, 0.5f }, { 0.5f, 0.5f } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qx::PluginProcessorBehaviourTest check ([&c]
                                                { return processorWith (c.values); });
        const auto o = run (check);
        EXPECT_EQ (o.failures == 0, c.passes) << o.failures << " failures";
        // Without this, a check that recorded nothing would have no failures and satisfy every row
        // that expects a pass.
        EXPECT_GT (o.passes + o.failures, 0);
    }
}

TEST (SelfChecks, TheProcessorCheckSkipsParametersTheHostCannotAutomateAndFailsWithoutAProcessor)
{
    qx::PluginProcessorBehaviourTest check ([]
                                            {
        auto* p = processorWith ({ { 0.1f, 0.1f }, { 0.2f, 0.2f } });
        // Default and value are both out of range and differ from each other, so the check would
        // fail if it looked at this parameter.
        p->addParameter (new FixedParameter (3.0f, -1.0f, false));
        return p; });
    EXPECT_EQ (run (check).failures, 0);

    qx::PluginProcessorBehaviourTest none ([]
                                           { return nullptr; });
    EXPECT_GT (run (none).failures, 0);
    EXPECT_EQ (check.getName(), "Plugin AudioProcessor behaviour");
}

TEST (SelfChecks, AMandatoryCheckRecordsThatItRan)
{
    struct Mandatory : public qx::MandatoryDebugUnitTest
    {
        Mandatory() : qx::MandatoryDebugUnitTest ("mandatory") {}
        void runTest() override
        {
            beginTest ("runs");
            expect (true);
        }
    };

    Mandatory check;
    // runTest below never touches hasRun, so the flag has to be set by the base class during the
    // run.
    EXPECT_FALSE (check.hasRun);
    run (check);
    EXPECT_TRUE (check.hasRun);
}
