// Runs the framework's registered developer checks through JUCE's own test runner over the real
// product, as the checks panel would.
#include "tests/product/InstalledProduct.h"

#include "framework/core/FailedAudioProcessor.h"
#include "framework/selfcheck/SelfChecks.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    struct Totals
    {
        int results = 0, passes = 0, failures = 0;
    };

    Totals runChecks (const juce::Array<juce::UnitTest*>& checks)
    {
        juce::UnitTestRunner runner;
        runner.setAssertOnFailure (false);
        runner.runTests (checks, 0);

        Totals t;
        t.results = runner.getNumResults();
        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            const auto* r = runner.getResult (i);
            SCOPED_TRACE ((r->unitTestName + " / " + r->subcategoryName).toStdString());
            EXPECT_GT (r->passes, 0);
            EXPECT_EQ (r->failures, 0) << r->messages.joinIntoString ("\n");
            t.passes += r->passes;
            t.failures += r->failures;
        }
        return t;
    }

    juce::UnitTest* findCheck (const juce::String& name)
    {
        for (auto* test : qx::getRegisteredSelfChecks())
            if (test->getName() == name)
                return test;
        return nullptr;
    }
}

TEST (FrameworkSelfChecks, TheThreeRegisteredChecksPassOnTheProduct)
{
    rxb2test::InstalledProduct product;
    const auto checks = qx::getRegisteredSelfChecks();

    ASSERT_EQ (checks.size(), 3);
    for (const auto* name : { "Compare version strings", "TapDetector", "Plugin AudioProcessor behaviour" })
    {
        auto* check = findCheck (name);
        ASSERT_NE (check, nullptr) << name;
        EXPECT_TRUE (juce::UnitTest::getAllTests().contains (check)) << name << " is not in JUCE's list";
    }

    const auto totals = runChecks (checks);
    EXPECT_EQ (totals.results, 3);
    EXPECT_EQ (totals.failures, 0);
    EXPECT_GE (totals.passes, 10 + 16 + 45 * 3);
}

TEST (FrameworkSelfChecks, TheProcessorCheckFailsWhenTheProductFailsToStart)
{
    rxb2test::InstalledProduct product;
    product.remove ("box_main.bin"); // the fallback processor, without a single parameter

    std::unique_ptr<juce::AudioProcessor> probe (createPluginFilter());
    ASSERT_NE (dynamic_cast<qx::FailedAudioProcessor*> (probe.get()), nullptr);
    probe.reset();

    auto* check = findCheck ("Plugin AudioProcessor behaviour");
    ASSERT_NE (check, nullptr);

    juce::UnitTestRunner runner;
    runner.setAssertOnFailure (false);
    runner.runTests ({ check }, 0);
    ASSERT_EQ (runner.getNumResults(), 1);
    EXPECT_GT (runner.getResult (0)->failures, 0);
}
