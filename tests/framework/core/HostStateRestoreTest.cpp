// A state the host restores, as hosts restore it: on their own threads, right after setting
// parameters of their own, and read back at once.
#include "tests/framework/CoreTestAutomation.h"

#include "framework/threads/RealtimeSafeNotifier.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace coretest;
using qx::ParameterKey;

namespace
{
    const ParameterKey gain (names::gain), mode (names::mode);

    /** Runs the message thread until everything a host thread handed over so far has been
        dealt with: a notifier notified from another thread now is called after every host value
        and state chunk posted before it. */
    void runMessageThreadPastHostEvents()
    {
        std::atomic<bool> reached { false };
        qx::RealtimeSafeNotifier marker ([&]
                                         { reached.store (true); });
        std::thread ([&]
                     { marker.notify(); })
            .join();
        ASSERT_TRUE (rxb2test::pumpUntil ("reached.load()", [&]
                                             { return reached.load(); }));
    }

    /** A test core with host parameters on gain and mode, whose state differs from the default. */
    struct HostedCore
    {
        HostedCore()
        {
            core.addAutomation (gainHost = new TestAutomation (core, names::gain));
            core.addAutomation (modeHost = new TestAutomation (core, names::mode));
            core.setParameterNormalisedValue (gain, 0.3f, true);
            core.setParameterIndexValue (mode, 2);
            core.getStateInformation (saved);

            // The host parameters follow the setters only during gestures: bring them in line.
            (void) core.loadStateFromMemory (saved.getData(), (int) saved.getSize(), 0);
            savedGain = core.currentSetup()->getParameterNormalisedValue (gain);
            savedMode = core.currentSetup()->getParameterNormalisedValue (mode);
        }

        juce::MemoryBlock stateNow()
        {
            juce::MemoryBlock b;
            core.getStateInformation (b);
            return b;
        }

        void restore (const juce::MemoryBlock& chunk) { core.setStateInformation (chunk.getData(), (int) chunk.getSize()); }

        TestCore core;
        TestAutomation* gainHost = nullptr;
        TestAutomation* modeHost = nullptr;
        juce::MemoryBlock saved;
        float savedGain = 0.0f, savedMode = 0.0f;
    };
}

TEST (HostStateRestore, AStateRestoredFromAHostThreadWinsOverTheHostsEarlierValuesAtOnceAndLater)
{
    HostedCore hosted;
    ASSERT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);

    float gainAtOnce = -1.0f, modeAtOnce = -1.0f;
    juce::MemoryBlock readBackAtOnce;

    std::thread host ([&]
                      {
        hosted.gainHost->setValue (0.9f);
        hosted.modeHost->setValue (0.0f);
        hosted.restore (hosted.saved);
        gainAtOnce = hosted.gainHost->getValue();
        modeAtOnce = hosted.modeHost->getValue();
        readBackAtOnce = hosted.stateNow(); });
    host.join();

    EXPECT_FLOAT_EQ (gainAtOnce, hosted.savedGain);
    EXPECT_FLOAT_EQ (modeAtOnce, hosted.savedMode);
    EXPECT_EQ (readBackAtOnce, hosted.saved);

    // The host values set before the state never reach the core after it.
    runMessageThreadPastHostEvents();
    auto* s = hosted.core.currentSetup();
    EXPECT_FLOAT_EQ (s->getParameterNormalisedValue (gain), hosted.savedGain);
    EXPECT_FLOAT_EQ (s->getParameterNormalisedValue (mode), hosted.savedMode);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);
    EXPECT_FLOAT_EQ (hosted.modeHost->getValue(), hosted.savedMode);
    EXPECT_FALSE (hosted.gainHost->isHostValuePending());
    EXPECT_EQ (hosted.stateNow(), hosted.saved);
}

TEST (HostStateRestore, OnTheMessageThreadAPendingHostValueDoesNotOutliveTheState)
{
    HostedCore hosted;

    // A value from the audio thread waits for the message thread when the state arrives there.
    std::thread ([&]
                 { hosted.gainHost->setValue (0.9f); })
        .join();
    ASSERT_TRUE (hosted.gainHost->isHostValuePending());

    hosted.restore (hosted.saved);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);

    runMessageThreadPastHostEvents();
    EXPECT_FLOAT_EQ (hosted.core.currentSetup()->getParameterNormalisedValue (gain), hosted.savedGain);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);
    EXPECT_EQ (hosted.stateNow(), hosted.saved);
}

TEST (HostStateRestore, HostValuesSetAfterTheStateApplyOnTopOfIt)
{
    HostedCore hosted;

    std::thread ([&]
                 {
        hosted.restore (hosted.saved);
        hosted.gainHost->setValue (0.8f); })
        .join();

    runMessageThreadPastHostEvents();
    EXPECT_FLOAT_EQ (hosted.core.currentSetup()->getParameterNormalisedValue (gain), 0.8f);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), 0.8f);
    EXPECT_FLOAT_EQ (hosted.core.currentSetup()->getParameterNormalisedValue (mode), hosted.savedMode);
    EXPECT_NE (hosted.stateNow(), hosted.saved); // the state changed after it was set
}

TEST (HostStateRestore, TheLastOfTwentyChunksSetInABurstFromAHostThreadIsTheOneThatLands)
{
    HostedCore hosted;
    std::vector<juce::MemoryBlock> chunks;
    float lastGain = 0.0f;

    for (int i = 0; i < 20; ++i)
    {
        hosted.core.setParameterNormalisedValue (gain, (float) i / 20.0f, true);
        lastGain = hosted.core.currentSetup()->getParameterNormalisedValue (gain);
        chunks.push_back (hosted.stateNow());
    }

    hosted.core.setParameterNormalisedValue (gain, 0.99f, true);
    juce::MemoryBlock readBackAtOnce;
    float gainAtOnce = -1.0f;

    std::thread ([&]
                 {
        for (const auto& c : chunks)
            hosted.restore (c);
        gainAtOnce = hosted.gainHost->getValue();
        readBackAtOnce = hosted.stateNow(); })
        .join();

    EXPECT_FLOAT_EQ (gainAtOnce, lastGain);
    EXPECT_EQ (readBackAtOnce, chunks.back());

    runMessageThreadPastHostEvents();
    EXPECT_FLOAT_EQ (hosted.core.currentSetup()->getParameterNormalisedValue (gain), lastGain);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), lastGain);
    EXPECT_EQ (hosted.stateNow(), chunks.back());
}

TEST (HostStateRestore, ADamagedChunkFromAHostThreadChangesNeitherTheHostValuesNorTheStateReadBack)
{
    HostedCore hosted;
    const auto before = hosted.stateNow();
    const juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    const char junk[] = "not a state at all";
    juce::MemoryBlock readBackAtOnce;

    std::thread ([&]
                 {
        hosted.restore (truncated);
        hosted.core.setStateInformation (junk, (int) sizeof (junk));
        readBackAtOnce = hosted.stateNow(); })
        .join();

    EXPECT_EQ (readBackAtOnce, before);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);

    runMessageThreadPastHostEvents();
    EXPECT_EQ (hosted.stateNow(), before);
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);
}

TEST (HostStateRestore, AfterTheHostsChunkLandsTheHostHearsNothingBackOfTheValuesItAlreadyReads)
{
    // Told again from the message thread, a host queues the values and sends them back later,
    // when they may be stale.
    HostedCore hosted;
    HostRecorder host;
    hosted.core.addListener (&host);

    std::thread ([&]
                 { hosted.restore (hosted.saved); })
        .join();
    runMessageThreadPastHostEvents();

    EXPECT_EQ (host.events.joinIntoString (","), "");
    EXPECT_FLOAT_EQ (hosted.gainHost->getValue(), hosted.savedGain);

    // On the message thread (an editor pasting a state, say) the host is told as always.
    hosted.restore (hosted.saved);
    EXPECT_EQ (host.events.joinIntoString (","), "begin,value,end,begin,value,end");
    hosted.core.removeListener (&host);
}

TEST (HostStateRestore, ChunksSupersededBeforeTheMessageThreadGetsToThemAreNotApplied)
{
    HostedCore hosted;

    struct LoadCounter : public qx::PluginCore::Listener
    {
        void stateLoaded (qx::PluginCore&, int) override { ++loads; }
        int loads = 0;
    } counter;

    hosted.core.addListener (&counter);

    std::thread ([&]
                 {
        for (int i = 0; i < 5; ++i)
            hosted.restore (hosted.saved); })
        .join();
    runMessageThreadPastHostEvents();

    EXPECT_EQ (counter.loads, 1);
    EXPECT_EQ (hosted.stateNow(), hosted.saved);
    hosted.core.removeListener (&counter);
}
