#include "framework/core/PluginAutomation.h"
#include "tests/common/TestSupport.h"
#include "tests/framework/CoreTestSupport.h"
#include "tests/framework/Latch.h"
#include "tests/framework/NotifierDispatch.h"

#include <thread>

namespace
{
    /** Records what reaches the core and on which thread. */
    struct RecordingAutomation : qx::PluginAutomation
    {
        RecordingAutomation (qx::PluginCore& c, float coreValueToUse = 0.5f)
            : qx::PluginAutomation (c, "fagain", "Gain", 0.5f), coreValue (coreValueToUse) {}

        bool refersTo (const qx::ParameterKey& key) const override { return key == qx::ParameterKey (coretest::names::gain); }
        void refreshFromCore() override
        {
            ++refreshes;
            setValueNotifyingHost (coreValue);
        }

        void applyHostValue (bool changed) override
        {
            ++applications;
            lastApplied = getValue();
            lastChanged = changed;
            appliedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        float coreValue;
        std::atomic<int> applications { 0 }, refreshes { 0 };
        std::atomic<float> lastApplied { -1.0f };
        std::atomic<bool> lastChanged { false }, appliedOnMessageThread { false };
    };

    /** Counts the gestures the host is told about. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0;
    };

    struct AutomationFixture : ::testing::Test
    {
        AutomationFixture()
        {
            automation = new RecordingAutomation (core);
            core.addAutomation (automation); // the processor owns it from here
            automation->addListener (&gestures);
        }

        ~AutomationFixture() override { automation->removeListener (&gestures); }

        void setFromOtherThread (std::function<void()> fn) { std::thread (std::move (fn)).join(); }

        coretest::TestCore core;
        RecordingAutomation* automation = nullptr;
        GestureCounter gestures;
    };
}

TEST_F (AutomationFixture, HostValuesOnTheMessageThreadApplyAtOnceAndUnchangedOnesAreIgnored)
{
    automation->setValue (0.75f);
    EXPECT_EQ (automation->applications.load(), 1);
    EXPECT_FLOAT_EQ (automation->lastApplied.load(), 0.75f);
    EXPECT_TRUE (automation->lastChanged.load());

    automation->setValue (0.75f);
    EXPECT_EQ (automation->applications.load(), 1);
}

TEST_F (AutomationFixture, HostValueDuringAGestureIsDroppedAndTheNextOneAppliedEvenWhenEqual)
{
    automation->beginGesture();
    automation->setValue (0.2f);
    EXPECT_EQ (automation->applications.load(), 0);
    automation->endGesture();

    automation->setValue (0.2f); // equal to the stored value, yet the first after the drag
    EXPECT_EQ (automation->applications.load(), 1);
    EXPECT_FALSE (automation->lastChanged.load());

    automation->setValue (0.2f);
    EXPECT_EQ (automation->applications.load(), 1);
}

TEST_F (AutomationFixture, TwoValuesFromTheAudioThreadGiveOneApplicationWithTheSecond)
{
    setFromOtherThread ([this]
                        { automation->setValue (0.1f); automation->setValue (0.9f); });
    EXPECT_EQ (automation->applications.load(), 0);

    ASSERT_TRUE (rxb2test::pumpUntil ("automation->applications.load() > 0", [this]
                                      { return automation->applications.load() > 0; }));

    // One more dispatch, to be sure no second application follows.
    rxb2test::waitForOneMoreNotifierDispatch();

    EXPECT_EQ (automation->applications.load(), 1);
    EXPECT_FLOAT_EQ (automation->lastApplied.load(), 0.9f);
    EXPECT_TRUE (automation->lastChanged.load());
    EXPECT_TRUE (automation->appliedOnMessageThread.load());
}

TEST_F (AutomationFixture, OfflineTheValueReachesTheCoreBeforeSetValueReturns)
{
    core.setNonRealtime (true);
    int applicationsOnReturn = -1;

    setFromOtherThread ([&]
                        { automation->setValue (0.3f); applicationsOnReturn = automation->applications.load(); });

    EXPECT_EQ (applicationsOnReturn, 1);
    EXPECT_FLOAT_EQ (automation->lastApplied.load(), 0.3f);
    EXPECT_FALSE (automation->appliedOnMessageThread.load());

    // Without keeping the deferred application, the message thread does not apply it again.
    automation->setOfflineHandling (true, false);
    setFromOtherThread ([&]
                        { automation->setValue (0.4f); applicationsOnReturn = automation->applications.load(); });
    EXPECT_FALSE (automation->isHostValuePending());
    core.setNonRealtime (false);
}

TEST_F (AutomationFixture, HostValuesAndTextsAreClampedToTheNormalisedRange)
{
    struct Case
    {
        const char* name;
        float in;
        float expect;
    };
    const Case cases[] = {
        { "above", 1.5f, 1.0f },
        { "below", -3.0f, 0.0f },
        { "+inf", std::numeric_limits<float>::infinity(), 1.0f },
        { "-inf", -std::numeric_limits<float>::infinity(), 0.0f },
        { "inside", 0.25f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        automation->setValue (c.in);
        EXPECT_EQ (automation->getValue(), c.expect);
        EXPECT_EQ (automation->lastApplied.load(), c.expect);
    }

    const int before = automation->applications.load();
    automation->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (automation->getValue(), 0.25f);
    EXPECT_EQ (automation->applications.load(), before);

    struct TextCase
    {
        const char* text;
        float expect;
    };
    const TextCase texts[] = { { "0.5", 0.5f }, { " 2.5 ", 1.0f }, { "-1", 0.0f }, { "abc", 0.0f }, { "1e30", 1.0f } };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        EXPECT_EQ (automation->getValueForText (t.text), t.expect);
    }
}

TEST_F (AutomationFixture, GesturesAreCountedSoARefreshInsideAnEditorGestureKeepsItOpen)
{
    automation->beginGesture(); // the user grabs the knob
    EXPECT_EQ (gestures.begins, 1);

    // A state load refreshes every automation inside its own counted gesture.
    automation->refreshInGesture (0);

    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0);
    EXPECT_EQ (automation->getGestureDepth(), 1);
    EXPECT_EQ (automation->applications.load(), 0); // the refresh did not bounce back to the core

    automation->endGesture();
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (automation->getGestureDepth(), 0);
}

TEST_F (AutomationFixture, EndWithoutBeginStillEndsTheHostGesture)
{
    automation->endGesture();
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (automation->getGestureDepth(), 0);
}

TEST_F (AutomationFixture, CoreChangesRefreshOnlyWhenChangedUnlessAskedAlways)
{
    const qx::ParameterKey key (coretest::names::gain);
    automation->notifyCoreValueChanged (key, { false, false });
    EXPECT_EQ (automation->refreshes.load(), 0);
    automation->notifyCoreValueChanged (key, { true, true });
    EXPECT_EQ (automation->refreshes.load(), 1);

    automation->setRefreshOnlyOnChange (false);
    automation->notifyCoreValueChanged (key, { false, false });
    EXPECT_EQ (automation->refreshes.load(), 2);
    EXPECT_TRUE (automation->describe().startsWith ("auto:Gain value:"));
}

namespace
{
    /** Refreshes the way a product's automation does (the host is told the core's value unless
        the host's value changed meanwhile), and runs `inRefresh` at one point of it. */
    struct RefreshingAutomation : RecordingAutomation
    {
        enum class Point { beforeRead, betweenReadAndReplace };

        using RecordingAutomation::RecordingAutomation;

        void refreshFromCore() override
        {
            ++refreshes;

            if (point == Point::beforeRead && inRefresh)
                inRefresh();

            const auto current = getValue();

            if (point == Point::betweenReadAndReplace && inRefresh)
                inRefresh();

            if (replaceValueIf (current, coreValue))
                sendValueChangedMessageToListeners (getValue());
        }

        Point point = Point::beforeRead;
        std::function<void()> inRefresh;
    };
}

// A state load refreshes each automation inside a gesture of its own; a host thread sets values
// while the message thread is at a given point of that refresh (forced with latches). The host's
// last value reaches the core and is the value the host reads, whatever the interleaving.
TEST (PluginAutomationRefresh, AHostValueSetDuringARefreshReachesTheCoreAndTheLastOneWins)
{
    using Point = RefreshingAutomation::Point;

    struct Case
    {
        const char* name;
        Point point;
        std::vector<float> hostValues;
        bool pendingBefore; // a host value already waits for the message thread when the refresh starts
    };

    const Case cases[] = {
        { "set before the refresh reads the value", Point::beforeRead, { 0.8f }, false },
        { "set between the refresh's read and its replace", Point::betweenReadAndReplace, { 0.8f }, false },
        { "two values set during the refresh", Point::betweenReadAndReplace, { 0.2f, 0.8f }, false },
        { "one waiting before the refresh, one set during it", Point::beforeRead, { 0.8f }, true },
        { "one waiting before the refresh", Point::beforeRead, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        coretest::TestCore core;
        auto* automation = new RefreshingAutomation (core, 0.3f);
        core.addAutomation (automation);
        automation->point = c.point;

        float last = c.hostValues.empty() ? 0.0f : c.hostValues.back();

        if (c.pendingBefore)
        {
            const float waiting = c.hostValues.empty() ? 0.9f : 0.1f;
            std::thread ([&] { automation->setValue (waiting); }).join();
            ASSERT_TRUE (automation->isHostValuePending());

            if (c.hostValues.empty())
                last = waiting;
        }

        rxb2test::Latch refreshing (1), hostDone (1);
        std::thread hostThread ([&]
                                {
                                    refreshing.wait();
                                    for (const float v : c.hostValues)
                                        automation->setValue (v);
                                    hostDone.countDown();
                                });

        automation->inRefresh = [&]
        {
            refreshing.countDown();
            hostDone.wait();
        };

        automation->refreshInGesture (0);
        hostThread.join();

        EXPECT_EQ (automation->getValue(), last) << "the host reads what it set last";
        ASSERT_TRUE (automation->isHostValuePending()) << "the host's value was not handed on";
        ASSERT_TRUE (rxb2test::pumpUntil ("the host value applied to the core", [&] { return automation->applications.load() > 0; }))
            << "the host's value never reached the core";
        rxb2test::waitForOneMoreNotifierDispatch();

        EXPECT_EQ (automation->lastApplied.load(), last);
        EXPECT_EQ (automation->getValue(), last);
        EXPECT_FALSE (automation->isHostValueUnapplied());

        // A refresh once the value has reached the core tells the host the core's value again.
        automation->inRefresh = nullptr;
        automation->refreshInGesture (0);
        EXPECT_EQ (automation->getValue(), 0.3f);
    }
}

// A chunk the host sets on another thread while a state load refreshes the automation (forced
// with latches at each point of the refresh) gives the value the host reads; the older state's
// refresh leaves it. The value a chunk gave before the refreshed state was taken is refreshed.
TEST (PluginAutomationRefresh, AChunkSetDuringARefreshOfAnOlderStateKeepsItsValue)
{
    using Point = RefreshingAutomation::Point;

    for (const auto point : { Point::beforeRead, Point::betweenReadAndReplace })
    {
        SCOPED_TRACE (point == Point::beforeRead ? "before the read" : "between read and replace");
        coretest::TestCore core;
        auto* automation = new RefreshingAutomation (core, 0.3f);
        core.addAutomation (automation);
        automation->point = point;

        rxb2test::Latch refreshing (1), hostDone (1);
        std::thread hostThread ([&]
                                {
                                    refreshing.wait();
                                    automation->takeRestoredValue (0.6f, 5);
                                    hostDone.countDown();
                                });

        automation->inRefresh = [&]
        {
            refreshing.countDown();
            hostDone.wait();
        };

        automation->refreshInGesture (4);
        hostThread.join();
        EXPECT_EQ (automation->getValue(), 0.6f);

        // A refresh of a state taken after that chunk tells the host the core's value.
        automation->inRefresh = nullptr;
        automation->refreshInGesture (5);
        EXPECT_EQ (automation->getValue(), 0.3f);
    }
}
