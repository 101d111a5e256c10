/*
 * Checks how the base processor moves work between threads: MIDI, state chunks and parameter sets
 * that arrive on another thread are queued and reach the overridable handlers on the message
 * thread, while calls made on the message thread are served before they return. A recording
 * subclass keeps what the handlers were given. The test's own thread is the message thread, so
 * queued work waits until a test pumps messages or asks for the delivery itself. The later tests
 * cover the queue of host actions, including the two cases where a post from elsewhere is applied
 * at once: offline rendering and a missing message manager.
 */
#include "framework/core/ProAudioProcessor.h"
#include "tests/common/TestSupport.h"

#include <thread>
#include <vector>

namespace
{

    // Joins before returning, so the callable may capture the test's locals by reference. The
    // calling thread is blocked meanwhile, so the callable must not wait for anything that needs
    // the message thread.
    template <typename Fn>
    void onOtherThread (Fn&& fn)
    {
        std::thread (std::forward<Fn> (fn)).join();
    }

    juce::MidiBuffer oneNoteAt (int samplePosition, int note)
    {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), samplePosition);
        return block;
    }

    /** Records what the base hands it; two host parameters. */
    class TestProcessor : public qx::ProAudioProcessor
    {
    public:
        TestProcessor()
            : qx::ProAudioProcessor (defaultSettings().withName ("Test").withAcceptsMidi (true))
        {
            // The processor takes ownership of both. Their order gives the host indexes used
            // below: "a" is 0 and "b" is 1.
            addParameter (new juce::AudioParameterFloat ("a", "A", 0.0f, 1.0f, 0.0f));
            addParameter (new juce::AudioParameterFloat ("b", "B", 0.0f, 1.0f, 0.0f));
        }

        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        float getParameter (int) override { return 0.0f; }

        void handleMidiMessage (const juce::MidiMessage& m) override
        {
            midi.push_back ({ m.getNoteNumber(), (int) m.getTimeStamp() });
            // The exchange empties the member before the old callback runs, so a delivery nested
            // inside that callback can come back here without starting it again.
            if (onFirstMidi)
                std::exchange (onFirstMidi, nullptr)();
        }

        // Records first, then tries the nested set. The flag stays on, so ending the recursion
        // depends on the base refusing a set made while another is being applied.
        void applyParameter (int index, float value, int source) override
        {
            applied.push_back ({ index, value, source });
            if (nestedSet)
                applyHostSetParameter (1, 0.75f, 1);
        }

        void getState (juce::MemoryBlock& destination, int mode) override
        {
            // The state is nothing but the mode number, which lets a test read back which mode the
            // base asked for.
            destination.append (&mode, sizeof (mode));
        }

        void applyState (const void* data, int size, int mode) override
        {
            // The size is passed along because a host chunk need not end in a null character.
            states.push_back ({ juce::String::fromUTF8 ((const char*) data, size), mode });
        }

        struct Applied
        {
            int index;
            float value;
            int source;
            // Exact float comparison is intended: values are expected to arrive unaltered.
            bool operator== (const Applied& o) const { return index == o.index && value == o.value && source == o.source; }
        };

        std::vector<std::pair<int, int>> midi; // note, time stamp
        std::function<void()> onFirstMidi;
        std::vector<Applied> applied;
        bool nestedSet = false;
        std::vector<std::pair<juce::String, int>> states;
    };

    struct ParameterEcho : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<int> changed;
    };

    /** An action that records its turn and may post a follow-up while it is applied. */
    struct RecordingAction : public qx::HostAction
    {
        RecordingAction (std::vector<int>& logToUse, int idToUse, qx::HostAsyncUpdater* postOnPerform = nullptr)
            : log (logToUse), id (idToUse), updater (postOnPerform)
        {
        }

        void perform (qx::ProAudioProcessor&) override
        {
            log.push_back (id);
            // The follow-up carries no updater, so the chain ends after one step: id 1 logs 1,
            // then 2.
            if (updater != nullptr)
                updater->post (new RecordingAction (log, id + 1));
        }

        // Held by reference, so the vector must outlive any action still queued.
        std::vector<int>& log;
        int id;
        qx::HostAsyncUpdater* updater;
    };
}

TEST (ProAudioProcessor, SettingsAnswerTheHostsRoutineQuestions)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Test");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // The input bus has a stereo default layout but starts switched off.
    EXPECT_FALSE (p.getBus (true, 0)->isEnabledByDefault());

    juce::MemoryBlock state;
    p.getStateInformation (state);
    ASSERT_EQ (state.getSize(), sizeof (int));
    // The host's request for state reached getState with mode 2, the same mode that incoming host
    // chunks carry.
    EXPECT_EQ (*static_cast<const int*> (state.getData()), 2);
}

TEST (ProAudioProcessor, MidiQueuedOverThreeBlocksArrivesOffsetByTheBlocksBeforeIt)
{
    TestProcessor p;

    onOtherThread ([&]
                   {
        p.queueMidiBlock (oneNoteAt (0, 60), 512);
        p.queueMidiBlock (oneNoteAt (0, 61), 512);
        p.queueMidiBlock (oneNoteAt (0, 62), 512); });

    ASSERT_TRUE (rxb2test::pumpUntil ("p.midi.size() == 3", [&]
                                         { return p.midi.size() == 3; }));
    // Positions count from the start of the oldest undelivered block: note 62 sits at 0 in the
    // third block and arrives at 512 + 512 + 0 = 1024.
    const std::vector<std::pair<int, int>> expected { { 60, 0 }, { 61, 512 }, { 62, 1024 } };
    EXPECT_EQ (p.midi, expected);

    // After the delivery the offsets start again at 0; an empty block changes nothing.
    onOtherThread ([&]
                   {
        p.queueMidiBlock (juce::MidiBuffer(), 512);
        p.queueMidiBlock (oneNoteAt (3, 63), 512); });
    ASSERT_TRUE (rxb2test::pumpUntil ("p.midi.size() == 4", [&]
                                         { return p.midi.size() == 4; }));
    // The empty block's 512 samples are not added, so the note arrives at 3 and not at 515.
    EXPECT_EQ (p.midi.back(), std::make_pair (63, 3));
}

TEST (ProAudioProcessor, TheAudioThreadQueuesMidiWhileADeliveryIsInProgress)
{
    TestProcessor p;

    // While the first message is being handled the "audio thread" queues two more blocks; join()
    // would never return if the delivery held the MIDI lock.
    p.onFirstMidi = [&]
    { onOtherThread ([&]
                     {
        p.queueMidiBlock (oneNoteAt (1, 71), 256);
        p.queueMidiBlock (oneNoteAt (1, 72), 256); }); };

    onOtherThread ([&]
                   { p.queueMidiBlock (oneNoteAt (0, 70), 256); });

    ASSERT_TRUE (rxb2test::pumpUntil ("p.midi.size() == 3", [&]
                                         { return p.midi.size() == 3; }));
    // Note 70's block had already been taken for delivery, so its 256 samples no longer count: 71
    // arrives at 1 and 72 at 256 + 1 = 257.
    const std::vector<std::pair<int, int>> expected { { 70, 0 }, { 71, 1 }, { 72, 257 } };
    EXPECT_EQ (p.midi, expected);
}

TEST (ProAudioProcessor, MidiQueuedAndDeliveredFromInsideADeliveryArrivesOnceInOrder)
{
    TestProcessor p;
    p.onFirstMidi = [&]
    {
        // On the message thread this asks for a delivery at once: a nested one, which must not
        // hand out the batch in progress a second time.
        p.queueMidiMessage (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 1));
    };

    onOtherThread ([&]
                   {
        p.queueMidiBlock (oneNoteAt (0, 80), 64);
        p.queueMidiBlock (oneNoteAt (0, 82), 64); });
    // Called directly on the message thread, so the whole delivery, nested request included, is
    // over when it returns.
    p.deliverQueuedMidi();

    // 82 was taken out together with 80, so it comes before 81, which joined the queue only while
    // 80 was being handled.
    const std::vector<std::pair<int, int>> expected { { 80, 0 }, { 82, 64 }, { 81, 0 } };
    EXPECT_EQ (p.midi, expected);
}

TEST (ProAudioProcessor, QueueingMidiOnTheAudioThreadAllocatesNothing)
{
    TestProcessor p;
    // Built ahead of the counter, so that only the queueing itself is measured.
    const auto block = oneNoteAt (7, 60);
    // Starts at -1 so that a count that was never written cannot pass for zero.
    long allocations = -1;

    onOtherThread ([&]
                   {
        rxb2test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            p.queueMidiBlock (block, 32);
        allocations = counter.count(); });

    EXPECT_EQ (allocations, 0);
    ASSERT_TRUE (rxb2test::pumpUntil ("p.midi.size() == 100", [&]
                                         { return p.midi.size() == 100; }));
    // The last of the 100 blocks has 99 blocks of 32 samples before it and its note at 7: 3175.
    EXPECT_EQ (p.midi.back().second, 99 * 32 + 7);
}

TEST (ProAudioProcessor, HostChunksAreAppliedInArrivalOrderInModeTwoAndEmptyOnesIgnored)
{
    TestProcessor p;

    onOtherThread ([&]
                   {
        p.setStateInformation ("first", 5);
        p.setStateInformation ("ignored", 0);
        // A null pointer with a size above 0 has to be ignored as well, so checking the size alone
        // is not enough.
        p.setStateInformation (nullptr, 4);
        p.setStateInformation ("second", 6); });

    ASSERT_TRUE (rxb2test::pumpUntil ("p.states.size() == 2", [&]
                                         { return p.states.size() == 2; }));
    EXPECT_EQ (p.states[0], std::make_pair (juce::String ("first"), 2));
    EXPECT_EQ (p.states[1], std::make_pair (juce::String ("second"), 2));

    // On the message thread the chunk is applied before the call returns.
    p.setStateInformation ("third", 5);
    ASSERT_EQ (p.states.size(), 3u);
    EXPECT_EQ (p.states[2].first, "third");
}

TEST (ProAudioProcessor, AHostParameterSetArrivesWithSourceTwoWithoutEchoAndNestedSetsAreIgnored)
{
    TestProcessor p;
    ParameterEcho echo;
    p.addListener (&echo);
    p.nestedSet = true;

    onOtherThread ([&]
                   {
        // The host's entry point is marked deprecated in JUCE; the warning is silenced for this
        // one call.
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        p.setParameter (0, 0.5f);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE });

    ASSERT_TRUE (rxb2test::pumpUntil ("! p.applied.empty()", [&]
                                         { return ! p.applied.empty(); }));
    ASSERT_EQ (p.applied.size(), 1u); // the nested set from inside applyParameter did nothing
    EXPECT_EQ (p.applied[0], (TestProcessor::Applied { 0, 0.5f, 2 }));
    // The host made this change itself, so its listeners are not told of it again.
    EXPECT_TRUE (echo.changed.empty());

    // A set from elsewhere (source 1) tells the host's listeners.
    p.nestedSet = false;
    p.applyHostSetParameter (1, 0.25f, 1);
    EXPECT_EQ (echo.changed, std::vector<int> { 1 });
    EXPECT_EQ (p.applied.back(), (TestProcessor::Applied { 1, 0.25f, 1 }));
    // echo was declared after p and is destroyed first, so it has to leave the listener list
    // before that.
    p.removeListener (&echo);
}

TEST (ProAudioProcessor, ProcessorListenersAreToldLastAddedFirstAndNullOrTwiceIsIgnored)
{
    struct Listener : public qx::ProAudioProcessor::ProcessorListener
    {
        Listener (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
        // Packs listener and event into one number: listener 2 told of 5 logs 25.
        void processorChanged (qx::ProAudioProcessor&, int what) override { log.push_back (id * 10 + what); }
        std::vector<int>& log;
        int id;
    };

    std::vector<int> log;
    // Declared before the processor, so both listeners outlive it.
    Listener a (log, 1), b (log, 2);
    TestProcessor p;
    p.addProcessorListener (&a);
    p.addProcessorListener (&b);
    // The repeated add neither doubles a's call nor moves it to the end: the log stays 25, 15.
    p.addProcessorListener (&a);
    p.addProcessorListener (nullptr);
    p.notifyProcessorListeners (5);
    EXPECT_EQ (log, (std::vector<int> { 25, 15 }));

    p.removeProcessorListener (&b);
    p.notifyProcessorListeners (1);
    EXPECT_EQ (log.back(), 11);
    EXPECT_EQ (p.getFlag (0), 0);
    EXPECT_EQ (p.getFlag (-1), 0);
}

//==============================================================================
TEST (HostAsyncUpdater, AnActionPostedDuringAFlushIsAppliedInTheSameFlushAfterTheFirst)
{
    TestProcessor p;
    qx::HostAsyncUpdater updater (&p);
    std::vector<int> log;

    updater.post (new RecordingAction (log, 1, &updater)); // message thread: applied at once

    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (updater.getNumQueued(), 0);
}

TEST (HostAsyncUpdater, PostsFromAnotherThreadAreAppliedInOrderOnTheMessageThread)
{
    TestProcessor p;
    qx::HostAsyncUpdater updater (&p);
    long allocations = -1;

    onOtherThread ([&]
                   {
        rxb2test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            updater.postSetParameter (i % 2, (float) i / 10.0f);
        allocations = counter.count(); });

    EXPECT_EQ (allocations, 0); // pooled actions, preallocated queue, a real-time safe wake-up
    // The posting thread has finished, yet nothing is applied until this thread pumps messages.
    EXPECT_TRUE (p.applied.empty());
    ASSERT_TRUE (rxb2test::pumpUntil ("p.applied.size() == 10", [&]
                                         { return p.applied.size() == 10; }));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (p.applied[(size_t) i], (TestProcessor::Applied { i % 2, (float) i / 10.0f, 2 }));
}

TEST (HostAsyncUpdater, WhileRenderingOfflineAPostIsAppliedBeforeItReturns)
{
    TestProcessor p;
    p.setNonRealtime (true);
    size_t seen = 0;

    onOtherThread ([&]
                   {
        p.getHostUpdater().postSetParameter (1, 0.5f);
        // Read on the posting thread right after the post, which shows that the action was applied
        // there without any pumping.
        seen = p.applied.size(); });

    EXPECT_EQ (seen, 1u);
}

namespace
{
    /** Removes the message manager, then posts; exits 0 when both posts were applied at once. */
    [[noreturn]] void postWithoutMessageManager()
    {
        // Done before the processor exists, so that its construction, posts and destruction all
        // run without a message manager.
        juce::MessageManager::deleteInstance();
        bool ok = false;
        {
            TestProcessor p;
            std::vector<int> log;
            p.getHostUpdater().post (new RecordingAction (log, 1, &p.getHostUpdater()));
            p.getHostUpdater().postSetParameter (1, 0.5f);
            ok = log == std::vector<int> { 1, 2 } && p.applied.size() == 1 && p.applied[0].source == 2;
        }
        // _Exit runs no destructors or exit handlers, so the status depends on ok alone. The scope
        // above has already destroyed the processor, so a crash there would fail the test too.
        std::_Exit (ok ? 0 : 1);
    }
}

TEST (HostAsyncUpdater, WithoutAMessageManagerAPostIsAppliedBeforeItReturns)
{
    // In a fresh process of its own, so that removing the message manager disturbs no other test.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (postWithoutMessageManager(), ::testing::ExitedWithCode (0), "");
}

TEST (HostAsyncUpdater, ActionsStillQueuedAreDeletedWithTheUpdater)
{
    struct Counted : public qx::HostAction
    {
        explicit Counted (int& c) : count (c) {}
        ~Counted() override { ++count; }
        void perform (qx::ProAudioProcessor&) override {}
        int& count;
    };

    TestProcessor p;
    int deletedCount = 0;
    {
        // Lives in an inner scope so that its destructor runs before the counter is read.
        qx::HostAsyncUpdater updater (&p);
        onOtherThread ([&]
                       {
            updater.post (new Counted (deletedCount));
            updater.postSetParameter (0, 1.0f); });
        EXPECT_EQ (updater.getNumQueued(), 2);
    }
    // Two actions were queued, but only the Counted one adds to the counter. Deleting does not
    // perform them, so the parameter set never reaches the processor.
    EXPECT_EQ (deletedCount, 1);
    EXPECT_TRUE (p.applied.empty());
}
