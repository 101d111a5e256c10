/*
 * Feeds a two-channel CrossfadeFilterSet block by block and compares its output with reference
 * cascades run alongside it. setFilters hands over a new cascade, with a flag for a quick fade,
 * and process takes it up: at once if none was set, otherwise by a crossfade. getGenerationState
 * reports -1 before any filters, 0 with one settled set and 1 during a fade. The references keep
 * their own state, so they must see the same blocks in the same order as the set. The last test
 * replaces filters from one thread while another processes.
 */
#include "dsp/filters/CrossfadeFilterSet.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tw::dsp;

namespace
{
    // Returned by value, so each caller gets a cascade with a state of its own. Both sections are
    // designed at 44.1 kHz, the rate the fixture prepares its set for.
    BiquadStackNoDelay makeCascade (float lowPassHz, float peakDb)
    {
        BiquadStackNoDelay s;
        s.setSampleRate (44100.0f);
        s.getSection (0).designLowPass (lowPassHz, 0.9f);
        s.getSection (1).designPeak (peakDb, 1000.0f, 1.0f);
        return s;
    }

    void signalBlock (SampleBlock& b, int n, float phaseOffset)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Time runs on across blocks, so consecutive values of n join without a jump that
            // would excite the filters. Only the slow sine takes the phase offset, which makes the
            // two channels differ.
            const double t = n * kBlockSize + i;
            b[i] = (float) (0.5 * std::sin (0.031 * t + phaseOffset) + 0.3 * std::sin (0.77 * t));
        }
    }

    struct CrossfadeFilterSetTest : public ::testing::Test
    {
        CrossfadeFilterSet set;
        SampleBlock in[2], out[2], expected[2];
        // One reference per channel, since filter state cannot be shared. The tests pass element 0
        // to the set, and both channels are expected to use its design.
        BiquadStackNoDelay refA[2], refB[2];
        int n = 0;

        void SetUp() override
        {
            set.prepare (44100.0f, 2);
            for (int c = 0; c < 2; ++c)
            {
                refA[c] = makeCascade (3000.0f, 6.0f);
                refB[c] = makeCascade (9000.0f, -6.0f);
            }
        }

        // Call once before each process; n advances here and keeps the signal continuous.
        void nextInput()
        {
            signalBlock (in[0], n, 0.0f);
            signalBlock (in[1], n, 1.0f);
            ++n;
        }
    };
}

TEST_F (CrossfadeFilterSetTest, PassesTheAudioUnchangedUntilFiltersAreSet)
{
    for (int b = 0; b < 4; ++b)
    {
        nextInput();
        set.process (out, in);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (out[c][i], in[c][i]);
    }
    // The state stays at -1 however many blocks pass through.
    EXPECT_EQ (set.getGenerationState(), -1);
}

TEST_F (CrossfadeFilterSetTest, FirstFiltersApplyAtOnceAndALaterSetCrossfadesOverTheFadeTime)
{
    ASSERT_TRUE (set.setFilters (refA[0], false));

    for (int b = 0; b < 10; ++b)
    {
        nextInput();
        set.process (out, in);
        EXPECT_EQ (set.getGenerationState(), 0);

        for (int c = 0; c < 2; ++c)
        {
            expected[c].copyFrom (in[c]);
            refA[c].process (expected[c].data());
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_FLOAT_EQ (out[c][i], expected[c][i]);
        }
    }

    ASSERT_TRUE (set.setFilters (refB[0], false));
    // 0.2 s at 44.1 kHz: 8820 samples, a step of 32/8820 per block, so 276 blocks of fade.
    const int fadeBlocks = (int) std::ceil (1.0 / set.getFadeStep());
    EXPECT_EQ (fadeBlocks, 276);

    // The new cascades start from a cleared state in the fade's first block.
    int blocks = 0;
    do
    {
        nextInput();
        // Read before process, because the block is mixed with the position it starts from. The
        // new set has not been taken up before the first block, so that one uses t = 0; block 276
        // uses 275 * 32 / 8820 = 0.998.
        const float t = set.getGenerationState() == 1 ? set.getFadePosition() : 0.0f;
        set.process (out, in);
        ++blocks;

        for (int c = 0; c < 2; ++c)
        {
            SampleBlock a, b;
            a.copyFrom (in[c]);
            b.copyFrom (in[c]);
            // The outgoing cascade keeps filtering with the state it built up in the ten blocks
            // before, so the reference must continue too.
            refA[c].process (a.data());
            refB[c].process (b.data());
            for (int i = 0; i < kBlockSize; ++i)
                ASSERT_NEAR (out[c][i], a[i] * (1.0f - t) + b[i] * t, 1.0e-5f) << "block " << blocks;
        }
    } while (set.getGenerationState() == 1 && blocks < 1000);

    EXPECT_EQ (blocks, fadeBlocks);
    EXPECT_EQ (set.getGenerationState(), 0);
}

TEST_F (CrossfadeFilterSetTest, QuickFadeEndsWithinOneBlockAtAnyRate)
{
    // A quick fade has to fit in one block even at 192 kHz. Only state and position are checked,
    // so it does not matter that the cascades were designed for 44.1 kHz.
    for (float rate : { 44100.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);
        CrossfadeFilterSet quick;
        quick.prepare (rate, 2);
        ASSERT_TRUE (quick.setFilters (refA[0], false));
        nextInput();
        quick.process (out, in);
        ASSERT_EQ (quick.getGenerationState(), 0);

        ASSERT_TRUE (quick.setFilters (refB[0], true));
        nextInput();
        quick.process (out, in);
        EXPECT_EQ (quick.getGenerationState(), 0);
        EXPECT_EQ (quick.getFadePosition(), 0.0f);
    }
}

TEST_F (CrossfadeFilterSetTest, SetsArrivingDuringAFadeQueueAndTheNewestWins)
{
    ASSERT_TRUE (set.setFilters (refA[0], false));
    nextInput();
    set.process (out, in);
    ASSERT_TRUE (set.setFilters (refB[0], false));
    nextInput();
    set.process (out, in);
    ASSERT_EQ (set.getGenerationState(), 1);

    // Two more while fading: the second replaces the first in the queue.
    ASSERT_TRUE (set.setFilters (makeCascade (500.0f, 0.0f), false));
    nextInput();
    set.process (out, in);
    ASSERT_TRUE (set.setFilters (makeCascade (2000.0f, 3.0f), false));

    int fades = 0, blocks = 0;
    int previousState = set.getGenerationState();
    // Two fades of 276 blocks need about 552, well below the cap of 2000, which stops the loop if
    // a fade never ends.
    while (blocks < 2000 && ! (set.getGenerationState() == 0 && fades > 0))
    {
        nextInput();
        const float before = set.getFadePosition();
        set.process (out, in);
        ++blocks;
        // The position rises during a fade, so a drop marks the end of one. Reaching a count of 2
        // needs the queued set to start fading in the same call that ends the running fade; a
        // visible state of 0 between them would end the loop at 1.
        if (set.getFadePosition() < before)
            ++fades;
        previousState = set.getGenerationState();
    }

    // The running fade and then exactly one fade into the queued (newest) generation.
    EXPECT_EQ (fades, 2);
    EXPECT_EQ (previousState, 0);
}

TEST_F (CrossfadeFilterSetTest, ProcessAllocatesNothingAndRetiredFiltersAreFreedOffTheAudioThread)
{
    // The audio thread runs blocks while this thread keeps replacing the filters; ASan and the
    // allocation counter see every generation freed here, none on the audio thread.
    std::atomic<bool> stop { false };
    // Starts at -1, so a result that was never stored cannot pass for zero allocations.
    std::atomic<long> audioAllocations { -1 };
    std::atomic<int> audioBlocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
                       {
                           SampleBlock ain[2], aout[2];
                           signalBlock (ain[0], 0, 0.0f);
                           signalBlock (ain[1], 0, 1.0f);
                           // Created inside the audio thread, after the buffers are filled, so
                           // that it covers the processing loop alone.
                           rxb2test::ScopedAllocationCounter counter;
                           // Runs at least 200 blocks even if the other thread finishes its
                           // replacements before this one gets going.
                           while (! stop.load() || audioBlocks.load() < 200)
                           {
                               set.process (aout, ain);
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < kBlockSize; ++i)
                                       if (! std::isfinite (aout[c][i]))
                                           finite = false;
                               ++audioBlocks;
                           }
                           audioAllocations = counter.count(); });

    for (int k = 0; k < 2000; ++k)
    {
        // The periods 2, 3 and 7 mix both designs with quick and normal fades and with clear
        // requests in changing combinations.
        ASSERT_TRUE (set.setFilters (k % 2 == 0 ? refA[0] : refB[0], k % 3 == 0));
        if (k % 7 == 0)
            set.requestClear();
        std::this_thread::yield();
    }

    stop = true;
    // The join comes before the results are read, since the allocation count is stored as the
    // thread's last act.
    audio.join();

    EXPECT_EQ (audioAllocations.load(), 0);
    EXPECT_TRUE (finite.load());
}
