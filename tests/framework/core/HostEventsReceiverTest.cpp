/*
 * Checks how qx::HostEventsReceiver carries MIDI and state chunks from host threads to a delegate
 * on the message thread. Posts from a std::thread wait in a queue until the test pumps the message
 * loop, while posts from the message thread are delivered before the call returns. The tests join
 * the posting thread before pumping, so nothing drains the queue meanwhile and the overflow cases
 * come out the same on each run. The delegates write down what arrives, which shows both loss and
 * order.
 */
#include "tests/framework/CoreTestSupport.h"

#include "framework/core/HostEventsReceiver.h"
#include "tests/common/TestSupport.h"

#include <thread>

namespace
{
    struct RecordingDelegate : public qx::HostEventsReceiver::Delegate
    {
        void handleHostMidi (const juce::MidiMessage& m) override
        {
            // Packs note and velocity into one number that can be taken apart again, since both
            // are below 128: note 72 with velocity 2 becomes 328.
            notes.push_back (m.getNoteNumber() + 128 * m.getVelocity());
            times.push_back (m.getTimeStamp());
        }

        void applyHostState (const juce::MemoryBlock& chunk) override
        {
            chunks.push_back (chunk.toString());
        }

        std::vector<int> notes;
        std::vector<double> times;
        std::vector<juce::String> chunks;
    };

    struct OfflineProcessor : public coretest::TestCore
    {
    };
}

TEST (HostEventsReceiver, MidiBeyondThePoolIsDroppedAndTheRestArrivesInOrder)
{
    qx::HostEventsReceiver receiver;
    RecordingDelegate delegate;
    receiver.setDelegate (&delegate);

    std::thread audio ([&]
                       {
        juce::MidiBuffer buffer;

        // Posts one event more than the pool holds. The velocity starts at 1 because a note-on
        // with velocity 0 counts as a note-off, and it rises after every 128 notes, so i = 200 is
        // note 72 with velocity 2 and each event can be told from the others.
        for (int i = 0; i < qx::HostEventsReceiver::kNumMidiEvents + 1; ++i)
        {
            buffer.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) (1 + i / 128)), 7);
            receiver.postMidi (buffer);
            // postMidi empties a buffer it has taken and leaves a refused one as it was, so only
            // the last buffer still holds its event. That is why the buffer is cleared by hand
            // before the next round.
            EXPECT_EQ (buffer.isEmpty(), i < qx::HostEventsReceiver::kNumMidiEvents) << i;
            buffer.clear();
        } });
    audio.join();

    rxb2test::pumpUntil ("receiver.getNumQueued() == 0", [&]
                         { return receiver.getNumQueued() == 0; });

    ASSERT_EQ ((int) delegate.notes.size(), qx::HostEventsReceiver::kNumMidiEvents);
    for (int i = 0; i < qx::HostEventsReceiver::kNumMidiEvents; ++i)
        ASSERT_EQ (delegate.notes[(size_t) i], i % 128 + 128 * (1 + i / 128)) << i;
    // The time stamp is the sample position given to addEvent.
    EXPECT_EQ (delegate.times.front(), 7.0);
}

TEST (HostEventsReceiver, WhenSixteenChunksWaitTheOldestGivesWayAndTheRestApplyInOrder)
{
    qx::HostEventsReceiver receiver;
    RecordingDelegate delegate;
    receiver.setDelegate (&delegate);

    std::thread host ([&]
                      {
        for (int i = 0; i < 20; ++i)
        {
            const auto text = "chunk " + juce::String (i);
            receiver.postState (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        } });
    host.join();

    rxb2test::pumpUntil ("receiver.getNumQueued() == 0", [&]
                         { return receiver.getNumQueued() == 0; });

    // A newer chunk supersedes the older ones, so the newest is never the one lost.
    ASSERT_EQ (delegate.chunks.size(), 16u);
    // Of 20 chunks the first four, 0 to 3, gave way, so index 0 holds "chunk 4" and index 15 holds
    // "chunk 19".
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (delegate.chunks[(size_t) i], "chunk " + juce::String (i + 4));

    // The pool is free again.
    receiver.postState ("again", 5);
    // This post came from the message thread, so the chunk is there without pumping.
    EXPECT_EQ (delegate.chunks.back(), "again");
}

TEST (HostEventsReceiver, AChunkThatGivesWayLeavesTheMidiAroundItInPlace)
{
    qx::HostEventsReceiver receiver;

    // Notes and chunks go into one list, because separate lists could not show their order
    // relative to each other.
    struct Log : public qx::HostEventsReceiver::Delegate
    {
        void handleHostMidi (const juce::MidiMessage& m) override { events.add ("note " + juce::String (m.getNoteNumber())); }
        void applyHostState (const juce::MemoryBlock& chunk) override { events.add (chunk.toString()); }
        juce::StringArray events;
    } delegate;

    receiver.setDelegate (&delegate);
    juce::StringArray expected;

    std::thread host ([&]
                      {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100), 0);
        receiver.postMidi (midi);

        // Chunk 0 is queued between the two notes. The seventeenth chunk then finds all 16 places
        // taken and pushes chunk 0 out, which must leave note 1 and note 2 in order ahead of chunk
        // 1.
        for (int i = 0; i < 17; ++i)
        {
            const auto text = "chunk " + juce::String (i);
            receiver.postState (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

            if (i == 0)
            {
                // The first post emptied the buffer, so it now carries note 2 alone.
                midi.addEvent (juce::MidiMessage::noteOn (1, 2, (juce::uint8) 100), 0);
                receiver.postMidi (midi);
            }
        } });
    host.join();

    rxb2test::pumpUntil ("receiver.getNumQueued() == 0", [&]
                            { return receiver.getNumQueued() == 0; });

    expected.add ("note 1");
    expected.add ("note 2");
    for (int i = 1; i < 17; ++i)
        expected.add ("chunk " + juce::String (i));

    EXPECT_EQ (delegate.events.joinIntoString (","), expected.joinIntoString (","));
}

TEST (HostEventsReceiver, AnEmptyMidiBufferPostsNothing)
{
    qx::HostEventsReceiver receiver;
    RecordingDelegate delegate;
    receiver.setDelegate (&delegate);
    juce::MidiBuffer empty;
    receiver.postMidi (empty);
    EXPECT_EQ (receiver.getNumQueued(), 0);
    EXPECT_TRUE (delegate.notes.empty());
}

TEST (HostEventsReceiver, OfflineAChunkIsAppliedBeforeThePostReturns)
{
    // In non-realtime mode the receiver does not leave the chunk to the message thread, which it
    // learns from the processor handed to setProcessor.
    coretest::TestCore processor;
    processor.setNonRealtime (true);
    qx::HostEventsReceiver receiver;
    RecordingDelegate delegate;
    receiver.setDelegate (&delegate);
    receiver.setProcessor (&processor);

    std::thread host ([&]
                      {
        receiver.postState ("offline", 7);
        // The message thread is blocked in join() at this point, so the chunk can't have come
        // through the message loop.
        EXPECT_EQ (delegate.chunks.size(), 1u); });
    host.join();
    EXPECT_EQ (delegate.chunks.size(), 1u);
}

TEST (HostEventsReceiver, AnEventPostedDuringADeliveryFollowsItInsteadOfNestingInIt)
{
    qx::HostEventsReceiver receiver;

    // Posts again from inside its own callback. Nested delivery would log "begin second" before
    // "end first"; the expected log has each begin followed by its own end.
    struct Reposting : public qx::HostEventsReceiver::Delegate
    {
        void applyHostState (const juce::MemoryBlock& chunk) override
        {
            log.add ("begin " + chunk.toString());
            if (chunk.toString() == "first")
                owner->postState ("second", 6);
            log.add ("end " + chunk.toString());
        }

        qx::HostEventsReceiver* owner = nullptr;
        juce::StringArray log;
    } delegate;

    delegate.owner = &receiver;
    receiver.setDelegate (&delegate);
    receiver.postState ("first", 5); // on the message thread: delivered at once

    EXPECT_EQ (delegate.log.joinIntoString (","), "begin first,end first,begin second,end second");
    EXPECT_EQ (receiver.getNumQueued(), 0);
}
