#include "tests/framework/CoreTestSupport.h"

#include "framework/core/PluginSetupDismisser.h"
#include "tests/common/TestSupport.h"

#include <thread>

using namespace coretest;

namespace
{
    juce::AudioProcessor::BusesLayout stereoLayout()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }

    /** Dismissed test setups, each reporting its deletion, over a dismisser of three slots. */
    struct DismisserFixture : public ::testing::Test
    {
        TestSetup* makeSetup (int index, float rate = 44100.0f, float dc = 0.5f)
        {
            auto* s = new TestSetup();
            s->setBusesLayout (stereoLayout());
            s->setSampleRate (rate);
            s->engine.dc = dc;
            s->finished = false;
            s->deletedFlag = &deleted[index];
            return s;
        }

        /** One block of silence (plus `input` on every channel) on a thread of its own, as the
            host's audio thread would run it; answers the first output sample. */
        float processOnAudioThread (int numSamples, float rate = 44100.0f, float input = 0.0f)
        {
            juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples);
            in.clear();
            out.clear();
            juce::FloatVectorOperations::fill (in.getWritePointer (0), input, numSamples);
            juce::FloatVectorOperations::fill (in.getWritePointer (1), input, numSamples);

            std::thread ([&]
                         { dismisser.process (out.getArrayOfWritePointers(), in.getArrayOfReadPointers(), numSamples,
                                              stereoLayout(), rate); })
                .join();

            return out.getSample (0, 0);
        }

        bool pumpUntilDeleted (int index)
        {
            return rxb2test::pumpUntil ("deleted[index].load()", [&]
                                           { return deleted[index].load(); });
        }

        std::atomic<bool> deleted[8] {}; // outlive the dismisser, which deletes the setups
        qx::PluginSetupDismisser dismisser { 3 };
    };
}

TEST_F (DismisserFixture, AFullDismisserWithNoVictimDeletesTheNewSetupAtOnce)
{
    // Every slot holds an unfinished setup dismissed at the current time: nothing gives way.
    for (int i = 0; i < 3; ++i)
        dismisser.dismiss (makeSetup (i));

    auto* extra = makeSetup (3);
    dismisser.dismiss (extra);

    EXPECT_TRUE (deleted[3].load());
    EXPECT_EQ (dismisser.getNumHeld(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (deleted[i].load());
}

TEST_F (DismisserFixture, AFullDismisserReplacesTheSetupDismissedLongestAgo)
{
    dismisser.dismiss (makeSetup (0));
    processOnAudioThread (4410);
    dismisser.dismiss (makeSetup (1));
    processOnAudioThread (4410);
    dismisser.dismiss (makeSetup (2));
    processOnAudioThread (4410);

    dismisser.dismiss (makeSetup (3));

    ASSERT_TRUE (pumpUntilDeleted (0));
    EXPECT_FALSE (deleted[1].load() || deleted[2].load() || deleted[3].load());
    EXPECT_EQ (dismisser.getNumHeld(), 3);
}

TEST_F (DismisserFixture, ADismissedSetupSoundsOnSilenceOrOnTheInputAsAsked)
{
    dismisser.dismiss (makeSetup (0));

    // Fed silence: the engine's output is its dc alone, added to the host output.
    EXPECT_FLOAT_EQ (processOnAudioThread (64, 44100.0f, 0.25f), 0.5f);

    dismisser.setFeedSilence (false);
    EXPECT_FLOAT_EQ (processOnAudioThread (64, 44100.0f, 0.25f), 0.75f);
}

TEST_F (DismisserFixture, ABlockLongerThanTheBuffersIsProcessedWholeWithoutAllocating)
{
    auto* setup = makeSetup (0);
    dismisser.dismiss (setup);

    constexpr int numSamples = 40000; // more than two buffer lengths
    juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples);
    in.clear();
    out.clear();

    // The layout is the host's, built before the block (its arrays allocate).
    const auto layout = stereoLayout();
    long allocations = -1;
    {
        rxb2test::ScopedAllocationCounter counter;
        dismisser.process (out.getArrayOfWritePointers(), in.getArrayOfReadPointers(), numSamples, layout, 44100.0f);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    for (const int i : { 0, 16383, 16384, 32768, numSamples - 1 })
        EXPECT_FLOAT_EQ (out.getSample (1, i), 0.5f) << "sample " << i;
}

TEST_F (DismisserFixture, ASetupOfAnotherRateIsRetiredWithoutProcessing)
{
    auto* setup = makeSetup (0, 44100.0f);
    dismisser.dismiss (setup);
    const int callsBefore = setup->engine.processCalls.load();

    EXPECT_FLOAT_EQ (processOnAudioThread (64, 48000.0f), 0.0f);
    EXPECT_EQ (setup->engine.processCalls.load(), callsBefore);

    ASSERT_TRUE (pumpUntilDeleted (0));
    EXPECT_EQ (dismisser.getNumHeld(), 0);
}

TEST_F (DismisserFixture, ASetupThatReportsFinishedIsRetiredAtTheNextCheck)
{
    auto* setup = makeSetup (0);
    dismisser.dismiss (setup);
    processOnAudioThread (64);
    EXPECT_FALSE (deleted[0].load());

    setup->finished = true;
    processOnAudioThread (4500); // past the check a tenth of a second on
    ASSERT_TRUE (pumpUntilDeleted (0));
}

TEST_F (DismisserFixture, ASetupStillSoundingIsRetiredAfterThirtySeconds)
{
    auto* setup = makeSetup (0);
    dismisser.dismiss (setup);
    const int callsBefore = setup->engine.processCalls.load();

    // 29.9 s of audio in blocks of a tenth of a second: it processed every one of them (the
    // deletion would need this thread's message loop, so the setup is still there to ask).
    for (int b = 0; b < 299; ++b)
        processOnAudioThread (4410);
    EXPECT_EQ (setup->engine.processCalls.load() - callsBefore, 299);
    EXPECT_EQ (dismisser.getNumHeld(), 1);

    for (int b = 0; b < 3; ++b)
        processOnAudioThread (4410);
    ASSERT_TRUE (pumpUntilDeleted (0));
    EXPECT_EQ (dismisser.getNumHeld(), 0);
}

TEST (PluginSetupDismisser, TheDestructorDeletesTheSetupsStillHeld)
{
    std::atomic<bool> deleted { false };
    {
        qx::PluginSetupDismisser dismisser (2);
        auto* s = new TestSetup();
        s->finished = false;
        s->deletedFlag = &deleted;
        dismisser.dismiss (s);
        EXPECT_EQ (s->releasedCalls, 1);
    }
    EXPECT_TRUE (deleted.load());
}
