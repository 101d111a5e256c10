// The audio thread's steady state allocates nothing: every host block size up to the
// preallocated 16384 samples, with MIDI arriving and the host tempo moving.
#include "tests/framework/CoreTestSupport.h"

#include "tests/common/TestSupport.h"
#include "tests/framework/NotifierDispatch.h"

#include <mutex>
#include <random>
#include <thread>

using namespace coretest;

namespace
{
    struct MovingPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            return info;
        }

        double bpm = 120.0, ppq = 0.0;
    };
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothingAfterWarmUp)
{
    auto settings = TestCore::defaultSettings();
    settings.followTransport = true;
    TestCore core (settings);
    prepare (core, 44100.0, 16384);
    MovingPlayHead head;
    core.setPlayHead (&head);

    std::vector<int> sizes { 1, 31, 32, 33, 64, 511, 512, 4096, 8191, 16384 };
    std::mt19937 random (1234);
    for (int i = 0; i < 40; ++i)
        sizes.push_back (1 + (int) (random() % 16384));

    juce::AudioBuffer<float> buffer (2, 16384);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<long> counts;

    std::thread audio ([&]
                       {
        auto block = [&] (int n, bool count)
        {
            // What the host does before the call (filling its own buffers) is not counted.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, n % 128), 0);
            head.bpm += 0.5;
            head.ppq += 1.0;

            rxb2test::ScopedAllocationCounter counter;
            core.processBlock (view, midi);

            if (count)
                counts.push_back (counter.count());
        };

        for (auto n : sizes)   // warm-up: every size once
            block (n, false);

        for (auto n : sizes)
            block (n, true); });
    audio.join();

    ASSERT_EQ (counts.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ (counts[i], 0) << "block of " << sizes[i] << " samples";

    rxb2test::waitForOneMoreNotifierDispatch(); // what the blocks posted reaches the message thread
    core.setPlayHead (nullptr);
}

// JUCE's wrappers listen to the processor, and one told of a new latency off the message thread
// posts a message (an allocation and a lock). The audio thread only records the change: the
// listeners hear of it on the message thread, and the core answers the new value at once.
TEST (RealtimeSafety, ALatencyChangeOnTheAudioThreadReachesTheListenersOnTheMessageThread)
{
    struct LatencyListener : public juce::AudioProcessorListener
    {
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;

            const std::lock_guard<std::mutex> lock (mutex);
            latencies.push_back (p->getLatencySamples());
            onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        size_t numReports()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return latencies.size();
        }

        std::mutex mutex;
        std::vector<int> latencies;
        std::vector<bool> onMessageThread;
    };

    auto settings = TestCore::defaultSettings();
    settings.reportLatency = true;
    TestCore core (settings);
    prepare (core, 44100.0, 64);
    LatencyListener listener;
    core.addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // The test setup's latency is 32 for a block that is not a multiple of 32, else 0.
    for (const int blockSize : { 33, 64 })
    {
        SCOPED_TRACE (blockSize);
        const auto expected = blockSize % 32 == 0 ? 0 : 32;
        const auto reportsBefore = listener.numReports();
        int recorded = -1;

        std::thread ([&]
                     {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, blockSize);
            core.processBlock (block, midi);
            recorded = core.getLatencyReported(); })
            .join();

        EXPECT_EQ (recorded, expected);
        ASSERT_TRUE (rxb2test::pumpUntil ("the listener told of the block's latency", [&]
                                          { return listener.numReports() > reportsBefore; }));
        EXPECT_EQ (core.getLatencySamples(), expected);
    }

    core.removeListener (&listener);
    EXPECT_EQ (listener.latencies, (std::vector<int> { 32, 0 }));
    EXPECT_EQ (listener.onMessageThread, (std::vector<bool> { true, true }));
}
