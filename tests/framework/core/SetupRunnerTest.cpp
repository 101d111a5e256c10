/*
 * Checks what happens to a setup after another replaces it: it moves to a spillover slot, where
 * its output is added to the current one's until it finishes, runs out of time, is evicted or the
 * sample rate changes, and then it is deleted. The fixture plays host, installing setups and
 * processing blocks on the test's own thread, and flags tell when a setup is gone. The remaining
 * tests take two helpers alone: a queue that passes objects to the message thread for deletion,
 * and a rendezvous that runs a swap between audio blocks, or on the caller's thread when no block
 * comes.
 */
#include "tests/framework/CoreTestSupport.h"

#include "framework/core/SetupRunner.h"
#include "tests/common/NullProcessor.h"
#include "tests/common/TestSupport.h"

#include <thread>

using namespace coretest;

namespace
{
    struct RunnerFixture : public ::testing::Test
    {
        RunnerFixture()
        {
            // Has to come first: makeSetup copies the core's layout and rate into new setups.
            prepare (core, 48000.0, 512);
        }

        // The caller gets a raw pointer that the runner owns once the setup is handed over, so it
        // may be used only until the deleted flag is set.
        TestSetup* makeSetup (float dc, bool finished, std::atomic<bool>* deletedFlag = nullptr)
        {
            auto* s = new TestSetup();
            s->setBusesLayout (core.getBusesLayout());
            s->setSampleRate ((float) core.getSampleRate());
            s->engine.dc = dc;
            s->finished = finished;
            s->deletedFlag = deletedFlag;
            return s;
        }

        void replaceWith (TestSetup* s)
        {
            core.getRunner()->setPendingSetup (s, 1);
            core.getRunner()->installPendingSetup (&core);
        }

        /** Processes silence; answers the first output sample of the last block. */
        float run (int numSamples, int numBlocks = 1)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            juce::MidiBuffer midi;

            for (int b = 0; b < numBlocks; ++b)
            {
                // Blocks are processed in place, so without clearing, one block's output would
                // become the next one's input.
                buffer.clear();
                core.processBlock (buffer, midi);
            }

            // Taken from channel 1 at the end of the block.
            return buffer.getSample (1, numSamples - 1);
        }

        int numActiveSpillovers()
        {
            int n = 0;
            for (int i = 0; i < core.getRunner()->getNumSpilloverSlots(); ++i)
                n += core.getRunner()->getSpilloverSlot (i).active.load() ? 1 : 0;
            return n;
        }

        std::atomic<bool> deleted[8] {}; // outlives the core, whose runner deletes the setups
        TestCore core;
    };
}

TEST_F (RunnerFixture, AReplacedSetupKeepsSoundingOnSilenceUntilItFinishes)
{
    auto* first = makeSetup (0.5f, false, &deleted[0]);
    replaceWith (first);
    run (512); // the first check retires the original setup, which reports finished at once
    EXPECT_EQ (numActiveSpillovers(), 0);
    replaceWith (makeSetup (0.0f, false));

    // Being replaced releases the setup once but does not delete it, so first can still be used
    // here.
    EXPECT_EQ (first->releasedCalls, 1);
    EXPECT_TRUE (first->isReleased());
    EXPECT_EQ (numActiveSpillovers(), 1);
    // The current setup adds 0, so the whole 0.5 comes from the replaced one.
    EXPECT_FLOAT_EQ (run (512, 3), 0.5f); // the tail is added to the current setup's output

    first->finished = true;
    // At 48000 the interval is 4800 samples, so 4801 are sure to reach a check. From here on first
    // may be gone, and only its flag is read.
    run (4800 + 1); // the next check comes at most rate / 10 samples later
    run (512);
    EXPECT_EQ (numActiveSpillovers(), 0);
    EXPECT_TRUE (deleted[0].load());
    EXPECT_FLOAT_EQ (run (512), 0.0f);
}

TEST_F (RunnerFixture, ASetupThatNeverFinishesIsRetiredAfterTenSecondsOfAudio)
{
    replaceWith (makeSetup (0.25f, false, &deleted[0]));
    replaceWith (makeSetup (0.0f, false));

    // 99 blocks of 4800 samples make 475200, just short of the 480000 that last ten seconds.
    run (4800, 99); // 9.9 s
    EXPECT_FALSE (deleted[0].load());
    // Three more bring the total to 489600, or 10.2 s, which leaves room for the limit to be
    // noticed at a later check.
    run (4800, 3);
    EXPECT_TRUE (deleted[0].load());
}

TEST_F (RunnerFixture, WithEverySpilloverSlotBusyTheOldestIsEvicted)
{
    // This pushes the core's original setup into a spillover slot, ahead of the test's own.
    replaceWith (makeSetup (0.0f, false, &deleted[0]));

    for (int i = 1; i < 5; ++i)
        replaceWith (makeSetup (0.0f, false, &deleted[i]));

    // Five setups have been replaced by now, the original and numbers 0 to 3, and number 4 is
    // current. With four slots the original had to go, which leaves 0 as the oldest.
    EXPECT_EQ (numActiveSpillovers(), 4);
    EXPECT_FALSE (deleted[0].load());

    replaceWith (makeSetup (0.0f, false));
    EXPECT_TRUE (deleted[0].load());
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE (deleted[i].load()) << i;
}

TEST_F (RunnerFixture, ARateChangeRetiresEverySpilloverInTheNextBlock)
{
    replaceWith (makeSetup (0.0f, false));
    replaceWith (makeSetup (0.0f, false));
    replaceWith (makeSetup (0.0f, false));
    EXPECT_EQ (numActiveSpillovers(), 3);

    prepare (core, 96000.0, 512);
    // 64 samples are far less than a regular check interval, and two of the three setups never
    // finish, so it is the new rate that clears the slots.
    run (64);
    EXPECT_EQ (numActiveSpillovers(), 0);
}

TEST_F (RunnerFixture, ACurrentSlotWithoutASetupGivesSilence)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    core.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 10), 1.0f); // pass-through setup

    // setSetup hands back the setup it replaces, which the test then owns and must delete.
    delete core.getRunner()->getCurrentSlot().setSetup (nullptr);

    // Filled with ones so that silence has to be written; leaving the buffer untouched would fail.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.0f), buffer.setSample (1, i, 1.0f);

    core.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST_F (RunnerFixture, HostBlocksLongerThanTheBuffersArePassedOnWhole)
{
    // Two full buffers and 7 samples more, so the block has to be split and ends in a short piece.
    const int n = qx::SetupRunner::kMaxBlockSize * 2 + 7;
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;

    // The channels differ in sign and repeat after 101 and 13 samples, so swapped channels or
    // misplaced pieces show up.
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, (float) (i % 101)), buffer.setSample (1, i, -(float) (i % 13));

    // Copied beforehand, because processBlock overwrites the buffer.
    juce::AudioBuffer<float> expected (buffer);
    core.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}

//==============================================================================
TEST (LockFreeGarbageCollection, AFullQueueStillDeletesEveryObjectOnTheMessageThread)
{
    constexpr int numObjects = 150; // more than twice what the FIFO can hold
    // The setups keep pointers to these flags, so the vector is given its full size at once and
    // must not grow.
    std::vector<std::atomic<bool>> deleted (numObjects);
    std::vector<TestSetup*> objects;

    for (int i = 0; i < numObjects; ++i)
    {
        objects.push_back (new TestSetup());
        objects.back()->deletedFlag = &deleted[(size_t) i];
    }

    {
        qx::LockFreeGarbageCollection<qx::PluginSetup, 64> garbage;
        std::thread audio ([&]
                           { for (auto* o : objects) garbage.add (o); });
        audio.join();

        // 63 of the 64 places can be filled, so the other 87 objects go to the overflow. Nothing
        // has been collected yet, since this thread was waiting in join.
        EXPECT_EQ (garbage.getNumWaiting(), 63);
        EXPECT_TRUE (garbage.hasOverflow());

        rxb2test::pumpUntil ("garbage.getNumWaiting() == 0 && ! garbage.hasOverflow()", [&]
                             { return garbage.getNumWaiting() == 0 && ! garbage.hasOverflow(); });
        EXPECT_EQ (garbage.getNumWaiting(), 0);
    }

    for (int i = 0; i < numObjects; ++i)
        EXPECT_TRUE (deleted[(size_t) i].load()) << i;
}

//==============================================================================
using DummyProcessor = rxb2test::NullProcessor;

TEST (AudioThreadRendezvous, WithNothingPostedABlockOnlyMarksTheAudioThread)
{
    qx::AudioThreadRendezvous r;
    int runs = 0;
    r.setSwapFunction ([&]
                       { ++runs; return true; });
    DummyProcessor p;
    r.serviceFromAudioThread (&p, true);
    EXPECT_EQ (runs, 0);
    // Done means that no swap is pending, not that one has run.
    EXPECT_TRUE (r.isDone());
}

TEST (AudioThreadRendezvous, ASwapPostedWhileBlocksRunHappensOnTheAudioThreadForItsProcessorOnly)
{
    qx::AudioThreadRendezvous r;
    DummyProcessor mine, other;
    std::atomic<bool> stop { false };
    std::atomic<int> otherBlocks { 0 };
    std::thread::id swapThread;

    r.setSwapFunction ([&]
                       { swapThread = std::this_thread::get_id(); return true; });

    std::thread audio ([&]
                       {
        // Blocks of another processor first: they must not run the swap.
        while (! r.isPosted() && ! stop.load())
            std::this_thread::yield();

        for (int i = 0; i < 5; ++i, ++otherBlocks)
            r.serviceFromAudioThread (&other, true);

        // Goes on offering blocks until runOnAudioThread has returned and stop is set.
        while (! stop.load())
        {
            r.serviceFromAudioThread (&mine, true);
            std::this_thread::yield();
        } });

    // Read before join, after which the thread object no longer has an id.
    const auto audioId = audio.get_id();
    r.runOnAudioThread (&mine);
    stop = true;
    audio.join();

    EXPECT_TRUE (r.isDone());
    EXPECT_EQ (otherBlocks.load(), 5);
    EXPECT_EQ (swapThread, audioId);
}

TEST (AudioThreadRendezvous, AHostThatStoppedProcessingGetsTheSwapUnderTheCallbackLock)
{
    qx::AudioThreadRendezvous r;
    DummyProcessor p;
    // Found out from a second thread, because juce::CriticalSection is re-entrant and would let
    // its holder in again.
    bool lockHeld = false;
    std::thread::id swapThread;

    r.setSwapFunction ([&]
                       {
        swapThread = std::this_thread::get_id();
        // The swap runs while this thread holds the callback lock: another thread cannot take it.
        std::thread probe ([&] { lockHeld = ! p.getCallbackLock().tryEnter(); if (! lockHeld) p.getCallbackLock().exit(); });
        // Joined before the swap returns, so the probe runs while the lock is still held.
        probe.join();
        return true; });

    r.serviceFromAudioThread (&p, true); // one block was seen, then the host went quiet

    // A short time-out of its own: the message side waits it out for blocks, then swaps itself.
    constexpr juce::uint32 timeoutMs = 20;
    r.setTimeoutMs (timeoutMs);
    const auto start = juce::Time::getMillisecondCounter();
    r.runOnAudioThread (&p);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_TRUE (r.isDone());
    EXPECT_EQ (swapThread, std::this_thread::get_id());
    EXPECT_TRUE (lockHeld);
    // Only the lower bound is checked, as scheduling can make the wait longer.
    EXPECT_GE (elapsed, timeoutMs);
}
