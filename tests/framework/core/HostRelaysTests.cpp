/*
 * Tests the relays that take MIDI, values, transport and layout data from the audio thread to
 * listeners on the message thread. A post from another thread waits for the message loop, so those
 * tests pump until the listener has what it should. A post or update made on the message thread is
 * delivered before it returns, unless a delivery is already running, in which case it follows in
 * the same pass. The two trackers report twice, once directly from update() and once on the
 * message thread.
 */
#include "framework/core/HostRelays.h"
#include "tests/common/TestSupport.h"

#include <thread>
#include <vector>

namespace
{

    // Runs fn on a new thread and returns only when it has finished. The relay sees a thread other
    // than the message thread, yet the test never runs alongside it and needs no locking of its
    // own.
    template <typename Fn>
    void onAudioThread (Fn&& fn)
    {
        std::thread (std::forward<Fn> (fn)).join();
    }

    juce::MidiBuffer oneNoteAt (int samplePosition, int note)
    {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), samplePosition);
        return block;
    }

    // Keeps the note and its time stamp cut to a whole sample number. The onFirst hook lets a test
    // act from inside a delivery.
    struct RecordingMidiListener : public qx::MidiRelay::Listener
    {
        void relayedMidi (const juce::MidiMessage& m) override
        {
            received.push_back ({ m.getNoteNumber(), (int) m.getTimeStamp() });
            // The hook is emptied before it is called, so it runs once even if it causes another
            // relayedMidi call while it is still running.
            if (onFirst)
                std::exchange (onFirst, nullptr)();
        }

        std::vector<std::pair<int, int>> received; // note, time stamp
        std::function<void()> onFirst;
    };

    // The position is whatever the test last wrote into info; fields left unset reach the tracker
    // as missing values.
    struct FakePlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    // The Now lists fill from the direct callbacks and the Later lists from the Async ones, so the
    // two routes can be checked apart.
    struct TransportRecorder : public qx::TransportTracker::Listener
    {
        void transportTempoChanged (float bpm) override { tempoNow.push_back (bpm); }
        void transportPositionChanged (double bars) override { positionNow.push_back (bars); }
        void transportTempoChangedAsync (float bpm) override { tempoLater.push_back (bpm); }
        void transportPositionChangedAsync (double bars) override { positionLater.push_back (bars); }
        std::vector<float> tempoNow, tempoLater;
        std::vector<double> positionNow, positionLater;
    };
}

TEST (MidiRelay, BlocksArriveInOrderShiftedByTheSamplesPostedSinceTheRelayWasEmptied)
{
    qx::MidiRelay relay;
    RecordingMidiListener listener;
    relay.setListener (&listener);

    onAudioThread ([&]
                   {
        // The first block starts at offset 0, so its note keeps time 10. The empty block delivers
        // nothing but still moves time on by its 512 samples, which puts the third block's note at
        // 512 + 512 + 10 = 1034.
        relay.post (oneNoteAt (10, 60), 512);
        relay.post (juce::MidiBuffer(), 512);
        relay.post (oneNoteAt (10, 62), 512); });

    ASSERT_TRUE (rxb2test::pumpUntil ("listener.received.size() == 2", [&]
                                         { return listener.received.size() == 2; }));
    EXPECT_EQ (listener.received[0], std::make_pair (60, 10));
    EXPECT_EQ (listener.received[1], std::make_pair (62, 1034));

    // Emptied: the offsets start again at 0.
    onAudioThread ([&]
                   { relay.post (oneNoteAt (5, 64), 512); });
    ASSERT_TRUE (rxb2test::pumpUntil ("listener.received.size() == 3", [&]
                                         { return listener.received.size() == 3; }));
    EXPECT_EQ (listener.received[2], std::make_pair (64, 5));
}

TEST (MidiRelay, TheAudioThreadPostsWhileADeliveryIsInProgress)
{
    qx::MidiRelay relay;
    RecordingMidiListener listener;
    relay.setListener (&listener);

    // Inside the first delivery the "audio thread" posts the next block and must get through:
    // join() would never return if the delivery held the relay's lock.
    listener.onFirst = [&]
    { onAudioThread ([&]
                     { relay.post (oneNoteAt (1, 70), 256); }); };

    onAudioThread ([&]
                   { relay.post (oneNoteAt (0, 69), 256); });

    ASSERT_TRUE (rxb2test::pumpUntil ("listener.received.size() == 2", [&]
                                         { return listener.received.size() == 2; }));
    EXPECT_EQ (listener.received[0], std::make_pair (69, 0));
    EXPECT_EQ (listener.received[1], std::make_pair (70, 1)); // a fresh queue: offset 0
}

TEST (MidiRelay, ABlockPostedOnTheMessageThreadDuringADeliveryFollowsInTheSamePass)
{
    qx::MidiRelay relay;
    RecordingMidiListener listener;
    relay.setListener (&listener);
    // Runs on the message thread in the middle of the first delivery, where a relay that delivered
    // directly would nest.
    listener.onFirst = [&]
    { relay.post (oneNoteAt (2, 91), 64); };

    relay.post (oneNoteAt (0, 90), 64); // message thread: delivered before post returns

    // The second note has time 2 and not 64 + 2 = 66: the queue had already been emptied when it
    // was posted, so the offset began again at 0.
    const std::vector<std::pair<int, int>> expected { { 90, 0 }, { 91, 2 } };
    EXPECT_EQ (listener.received, expected);
}

TEST (ValueRelay, PairsPostedDuringADeliveryArriveInTheSamePassAndNothingWithoutAListener)
{
    struct Listener : public qx::ValueRelay::Listener
    {
        // Answers the first pair with a post of its own. Only id 1 does so, which keeps the pass
        // from feeding itself forever.
        void relayedValue (int id, float value) override
        {
            received.push_back ({ id, value });
            if (id == 1)
                relay->post (3, 0.3f); // on the message thread: queued behind the pass in progress
        }
        qx::ValueRelay* relay = nullptr;
        std::vector<std::pair<int, float>> received;
    };

    qx::ValueRelay relay;
    relay.post (9, 0.9f); // no listener yet: dropped

    Listener listener;
    listener.relay = &relay;
    relay.setListener (&listener);

    // Both pairs are queued before the loop runs, so the pair posted while handling id 1 has to
    // come after id 2.
    onAudioThread ([&]
                   {
        relay.post (1, 0.1f);
        relay.post (2, 0.2f); });

    ASSERT_TRUE (rxb2test::pumpUntil ("listener.received.size() == 3", [&]
                                         { return listener.received.size() == 3; }));
    const std::vector<std::pair<int, float>> expected { { 1, 0.1f }, { 2, 0.2f }, { 3, 0.3f } };
    EXPECT_EQ (listener.received, expected);
}

TEST (TransportTracker, TempoAndPositionReachTheListenerAtOnceAndAgainOnTheMessageThread)
{
    qx::TransportTracker tracker;
    TransportRecorder recorder;
    tracker.setListener (&recorder);
    // Following the transport and tracking the position are separate switches, and both are turned
    // on before the first update.
    tracker.setFollowTransport (true);
    tracker.setTrackPosition (true);

    FakePlayHead head;
    head.info.setBpm (90.0);
    // Position is reported in bars: 8 quarter notes at four to a bar give 2.0. The play head sets
    // no time signature.
    head.info.setPpqPosition (8.0);
    head.info.setIsPlaying (true);

    onAudioThread ([&]
                   { tracker.update (&head); });

    // The loop has not been pumped yet, so these entries come from the direct callbacks made
    // during update() on the audio thread.
    EXPECT_EQ (recorder.tempoNow, std::vector<float> { 90.0f });
    EXPECT_EQ (recorder.positionNow, std::vector<double> { 2.0 });
    ASSERT_TRUE (rxb2test::pumpUntil ("! recorder.tempoLater.empty() && ! recorder.positionLater.empty()", [&]
                                         { return ! recorder.tempoLater.empty() && ! recorder.positionLater.empty(); }));
    EXPECT_EQ (recorder.tempoLater, std::vector<float> { 90.0f });
    EXPECT_EQ (recorder.positionLater, std::vector<double> { 2.0 });

    // Stopped: the position is left alone; a host without tempo means 120.
    head.info.setIsPlaying (false);
    // While playing this would be reported as 4.0 bars; the list staying at one entry shows that a
    // stopped transport is not followed.
    head.info.setPpqPosition (16.0);
    head.info.setBpm ({});
    tracker.update (&head); // message thread: the second operations run at once
    EXPECT_EQ (recorder.positionNow.size(), 1u);
    EXPECT_EQ (recorder.tempoLater, (std::vector<float> { 90.0f, 120.0f }));
    EXPECT_FLOAT_EQ (tracker.getBpm(), 120.0f);
}

TEST (LayoutTracker, AChangeIsReportedAtOnceAndOnTheMessageThreadOnlyWhenSomethingChanged)
{
    // Keeps what each direct report said, but only counts the later ones, which carry no
    // arguments.
    struct Listener : public qx::LayoutTracker::Listener
    {
        void layoutChanged (int in, int out, float rate) override { now.push_back ({ in, out, rate }); }
        void layoutChangedAsync() override { ++later; }
        struct Seen
        {
            int in, out;
            float rate;
        };
        std::vector<Seen> now;
        int later = 0;
    };

    qx::LayoutTracker tracker;
    Listener listener;
    tracker.setListener (&listener);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    // The second call repeats the same layout and rate, so it must add neither a direct nor a
    // later report.
    tracker.update (layout, 48000.0);
    tracker.update (layout, 48000.0);

    ASSERT_EQ (listener.now.size(), 1u);
    EXPECT_EQ (listener.now[0].in, 1);
    EXPECT_EQ (listener.now[0].out, 2);
    EXPECT_FLOAT_EQ (listener.now[0].rate, 48000.0f);
    // No pumping is needed because update() was called on the message thread.
    EXPECT_EQ (listener.later, 1);

    // Here only the layout changes and the rate stays the same, which is still enough for a new
    // report.
    tracker.update (juce::AudioProcessor::BusesLayout(), 48000.0); // no buses: 0 channels
    EXPECT_EQ (listener.now.size(), 2u);
    EXPECT_EQ (tracker.getNumInputs(), 0);
    EXPECT_EQ (listener.later, 2);
}
