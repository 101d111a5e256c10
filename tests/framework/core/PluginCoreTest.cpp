/*
 * Drives the plug-in core through the calls a host makes: construction, preparing, audio blocks,
 * bypass, play head, state and deletion. Most tests build a core, prepare it with a rate, block
 * size and channel counts, run blocks and then read either the core or the test engine inside its
 * current setup. Effects inside a block can be checked as soon as the call returns, while those
 * handed to the message thread need the notifier pumped first. The shared resources and the count
 * of live instances are global to the process, so these tests depend on no core being left alive
 * by another one.
 */
#include "tests/framework/CoreTestSupport.h"

#include "framework/core/FailedAudioProcessor.h"
#include "framework/core/SetupRunner.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"
#include "tests/common/TestSupport.h"
#include "tests/framework/NotifierDispatch.h"

#include <thread>

using namespace coretest;
using qx::ParameterKey;

namespace
{
    // The counts are plain ints, so the callbacks have to run on the thread that reads them; the
    // tests pump messages on that same thread.
    struct CountingListener : public qx::PluginCore::Listener
    {
        void bpmChanged (qx::PluginCore&) override { ++bpm; }
        void busesLayoutChanged (qx::PluginCore&) override { ++layout; }
        void sampleRateChanged (qx::PluginCore&) override { ++rate; }
        int bpm = 0, layout = 0, rate = 0;
    };

    /** A play head the test sets from the test thread before each block. */
    struct TestPlayHead : public juce::AudioPlayHead
    {
        // An empty result stands for a host that gives no position for the block, which differs
        // from a position without a tempo.
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! answers)
                return {};
            return info;
        }

        bool answers = true;
        PositionInfo info;
    };

    // Runs one block on a thread other than the test's and joins it. The join makes the block's
    // writes visible to the caller, and since the caller is blocked meanwhile, anything meant for
    // the message thread stays pending until the test pumps.
    void processOn (qx::PluginCore& core, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        std::thread audio ([&]
                           { core.processBlock (buffer, midi); });
        audio.join();
    }
}

TEST (PluginCore, TheFirstInstanceCreatesTheResourcesAndTheLastDeletesThem)
{
    // The counters are static and keep counting across tests, so the expectations are relative to
    // these starting values.
    const auto created = Factories::resourcesCreated.load();
    const auto deleted = Factories::resourcesDeleted.load();

    auto first = std::make_unique<TestCore>();
    auto second = std::make_unique<TestCore>();
    EXPECT_EQ (Factories::resourcesCreated.load(), created + 1);
    EXPECT_EQ (qx::PluginCore::getNumLiveInstances(), 2);
    EXPECT_NE (first->currentSetup(), nullptr);

    // The second instance still uses the resources, so deleting the first must leave them in
    // place.
    first.reset();
    EXPECT_EQ (Factories::resourcesDeleted.load(), deleted);
    EXPECT_TRUE (qx::PluginResources::isReady());

    second.reset();
    EXPECT_EQ (Factories::resourcesDeleted.load(), deleted + 1);
    EXPECT_FALSE (qx::PluginResources::isReady());
    EXPECT_EQ (qx::PluginCore::getNumLiveInstances(), 0);
}

TEST (PluginCore, FailedResourcesLeaveTheInstanceUnlistedAndTheNextOneTriesAgain)
{
    // The flag is static, so it is raised only around this one construction; left on, it would
    // make the later instance fail too.
    Factories::resourcesFail = true;
    auto failed = std::make_unique<TestCore>();
    Factories::resourcesFail = false;

    EXPECT_EQ (failed->currentSetup(), nullptr);
    EXPECT_EQ (qx::PluginCore::getNumLiveInstances(), 0);

    // A failed instance still answers the host safely: silence, no state, neutral setters.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // One non-zero sample makes the check meaningful: the magnitude can only be 0 if processBlock
    // really silenced the buffer.
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    failed->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    juce::MemoryBlock state;
    failed->getStateInformation (state);
    EXPECT_TRUE (state.isEmpty());
    EXPECT_FALSE (failed->setParameterPlainValue (ParameterKey (names::gain), 0.5f, true).changed);

    // The host is handed the fallback, which owns the failed core from then on.
    failed->setReady();
    auto* processor = failed->getProcessor();
    EXPECT_NE (processor, static_cast<juce::AudioProcessor*> (failed.get()));
    EXPECT_NE (dynamic_cast<qx::FailedAudioProcessor*> (processor), nullptr);
    // Asking again must give the same object, because a second fallback would claim ownership of
    // the same core.
    EXPECT_EQ (failed->getProcessor(), processor);
    // The unique_ptr has to let go first. Deleting the fallback deletes the core it owns, and a
    // pointer still held here would delete it a second time.
    failed.release();
    delete processor;

    auto next = std::make_unique<TestCore>();
    EXPECT_NE (next->currentSetup(), nullptr);
    EXPECT_EQ (qx::PluginCore::getNumLiveInstances(), 1);
}

TEST (PluginCore, ControllerValuesAreKeptAndOutOfRangeNumbersAnswerMinusOne)
{
    TestCore core;
    // -1 also answers for a controller that has not been received yet.
    EXPECT_EQ (core.getMidiControllerValue (7), -1);

    core.handleHostMidi (juce::MidiMessage::controllerEvent (1, 7, 100));
    EXPECT_EQ (core.getMidiControllerValue (7), 100);

    // MIDI controller numbers run from 0 to 127, so -1 and 128 are the nearest values outside on
    // each side.
    for (int n : { -1, 128, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (core.getMidiControllerValue (n), -1) << n;
}

TEST (PluginCore, MidiOfABlockReachesTheMessageThreadAndLeavesTheHostBufferEmpty)
{
    TestCore core;
    prepare (core, 44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 42), 3);

    processOn (core, buffer, midi);
    EXPECT_TRUE (midi.isEmpty());

    // The block ran on another thread, so the value arrives only once messages are pumped. The
    // result is not checked here; the expectation below shows the actual value if the wait times
    // out.
    rxb2test::pumpUntil ("core.getMidiControllerValue (11) == 42", [&]
                         { return core.getMidiControllerValue (11) == 42; });
    EXPECT_EQ (core.getMidiControllerValue (11), 42);
}

TEST (PluginCore, BypassCopiesAMonoInputToEveryOutput)
{
    TestCore core;
    prepare (core, 44100.0, 32, 1, 2);
    ASSERT_EQ (core.getTotalNumInputChannels(), 1);

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    // A ramp gives each sample its own value, so a shifted or partial copy would show, as would an
    // output channel left at zero.
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, (float) i);

    juce::MidiBuffer midi;
    core.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), (float) i);
        EXPECT_EQ (buffer.getSample (1, i), (float) i);
    }
}

TEST (PluginCore, BypassDoesNotTrustAStaleClearedFlag)
{
    TestCore core;
    prepare (core, 44100.0, 32, 1, 2);

    // A host buffer written through pointers taken before clear(): flagged clear, but not silent.
    juce::AudioBuffer<float> buffer (2, 32);
    // The order matters: fetching write pointers resets the buffer's cleared flag, so they are
    // taken before clear() and then used directly, which leaves the flag set.
    auto* const* channels = buffer.getArrayOfWritePointers();
    buffer.clear();
    // Channel 0 is the mono input, and channel 1 holds huge leftovers. A copy that believed the
    // flag could skip the work and leave 1.0e30 in the output.
    for (int i = 0; i < 32; ++i)
        channels[0][i] = 0.25f, channels[1][i] = 1.0e30f;
    ASSERT_TRUE (buffer.hasBeenCleared());

    juce::MidiBuffer midi;
    core.processBlockBypassed (buffer, midi);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (channels[1][i], 0.25f) << i;
}

TEST (PluginCore, AnEmptyBlockRunsTheChecksButNotTheSetup)
{
    TestCore core;
    prepare (core, 44100.0, 64);
    auto& engine = core.setup()->engine;
    const auto before = engine.processCalls.load();

    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    core.processBlock (buffer, midi);

    EXPECT_EQ (engine.processCalls.load(), before);
    EXPECT_FALSE (core.isAudioThreadActive (100000));

    // A single sample is the shortest block that must reach the engine and mark the audio thread
    // as active.
    juce::AudioBuffer<float> one (2, 1);
    core.processBlock (one, midi);
    EXPECT_EQ (engine.processCalls.load(), before + 1);
    EXPECT_TRUE (core.isAudioThreadActive (100000));
}

TEST (PluginCore, LatencyFollowsTheBlockSizeOnlyWhenReported)
{
    struct Case
    {
        const char* name;
        bool report;
        int blockSize;
        int expected;
    };
    const Case cases[] = { { "aligned", true, 64, 0 }, { "unaligned", true, 33, 32 }, { "not reported", false, 33, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = TestCore::defaultSettings();
        settings.reportLatency = c.report;
        TestCore core (settings);
        // Each case prepares with 64, so the expected latency comes from the block actually
        // processed: 33 samples give 32 when reported, and 0 when not.
        prepare (core, 44100.0, 64);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        core.processBlock (buffer, midi);
        EXPECT_EQ (core.getLatencySamples(), c.expected);
    }
}

TEST (PluginCore, HostTempoReachesTheSetupAndTheListenersOnlyWhenItChanges)
{
    TestCore core;
    prepare (core, 44100.0, 64);
    CountingListener listener;
    core.addListener (&listener);
    TestPlayHead head;
    core.setPlayHead (&head);
    auto& engine = core.setup()->engine;

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    head.info.setBpm (140.0);
    processOn (core, buffer, midi);
    EXPECT_EQ (core.getHostBpm(), 140.0f);
    EXPECT_EQ (engine.tempo.load(), 140.0f);
    rxb2test::pumpUntil ("listener.bpm == 1", [&]
                         { return listener.bpm == 1; });
    EXPECT_EQ (listener.bpm, 1);

    // The engine is called directly within the block, so its call count can be compared without
    // pumping; an equal tempo must add no call.
    const auto calls = engine.tempoCalls.load();
    processOn (core, buffer, midi);
    EXPECT_EQ (engine.tempoCalls.load(), calls);

    // Hostile tempi and a silent play head leave the tempo alone.
    for (double bad : { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        head.info.setBpm (bad);
        processOn (core, buffer, midi);
        EXPECT_EQ (core.getHostBpm(), 140.0f) << bad;
    }

    head.answers = false;
    processOn (core, buffer, midi);
    EXPECT_EQ (core.getHostBpm(), 140.0f);

    rxb2test::waitForOneMoreNotifierDispatch(); // a notification of these blocks would have come by now
    EXPECT_EQ (listener.bpm, 1);
    // The play head and the listener are declared after the core and destroyed before it, so both
    // are detached while they still exist.
    core.setPlayHead (nullptr);
    core.removeListener (&listener);
}

TEST (PluginCore, TheTransportPositionFollowsOnlyWhilePlaying)
{
    auto settings = TestCore::defaultSettings();
    settings.followTransport = true;
    TestCore core (settings);
    prepare (core, 44100.0, 64);
    TestPlayHead head;
    core.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    head.info.setIsPlaying (true);
    head.info.setPpqPosition (8.0);
    core.processBlock (buffer, midi);
    // The host position counts quarter notes, and the core's is a quarter of that number: 8.0
    // becomes 2.0.
    EXPECT_EQ (core.getTransportPosition(), 2.0);
    EXPECT_EQ (core.setup()->engine.position.load(), 2.0);

    head.info.setIsPlaying (false);
    // If a stopped transport were followed, 12.0 would move the position to 3.0.
    head.info.setPpqPosition (12.0);
    core.processBlock (buffer, midi);
    EXPECT_EQ (core.getTransportPosition(), 2.0);
    core.setPlayHead (nullptr);
}

TEST (PluginCore, LayoutAndRateChangesPrepareTheSetupAndTellTheListeners)
{
    TestCore core;
    CountingListener listener;
    // Added before the first prepare so that its notifications are counted. They are expected
    // without pumping, so they must arrive before prepare returns.
    core.addListener (&listener);

    prepare (core, 48000.0, 128, 1, 2);
    auto& engine = core.setup()->engine;
    EXPECT_EQ (engine.preparedIn, 1);
    EXPECT_EQ (engine.preparedOut, 2);
    EXPECT_EQ (engine.preparedRate, 48000.0f);
    EXPECT_EQ (listener.layout, 1);
    EXPECT_EQ (listener.rate, 1);

    // Repeating the same layout and rate must not notify again.
    prepare (core, 48000.0, 128, 1, 2);
    EXPECT_EQ (listener.layout, 1);
    EXPECT_EQ (listener.rate, 1);
    core.removeListener (&listener);
}

TEST (PluginCore, TheHostProcessorIsTheCoreOnceReady)
{
    // A raw pointer, because the processor handed out is the core itself and is deleted through
    // that pointer, as a host would do it.
    auto* core = new TestCore();
    core->setReady();
    auto* processor = core->getProcessor();
    EXPECT_EQ (processor, static_cast<juce::AudioProcessor*> (core));
    EXPECT_EQ (core->getProcessor(), processor);
    EXPECT_EQ (core->getName(), "Fen RXB-2");
    delete processor;
}

TEST (PluginCore, LosingChangesIsConfirmedAsThePreferenceSays)
{
    TestCore core;
    // The preferences belong to the shared resources, which exist only while an instance lives, so
    // the core is created first.
    auto* preferences = qx::PluginResources::getInstance()->getPreferences();
    ASSERT_NE (preferences, nullptr);

    // Both values are set explicitly, so the outcome does not depend on the preference's default.
    preferences->setValue (qx::PreferenceIds::confirmLosingChanges, false, false, false);
    EXPECT_FALSE (core.shouldConfirmLosingChanges());
    preferences->setValue (qx::PreferenceIds::confirmLosingChanges, true, false, false);
    EXPECT_TRUE (core.shouldConfirmLosingChanges());
}
