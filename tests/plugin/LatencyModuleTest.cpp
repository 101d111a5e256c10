// A block size that changes the latency, on a processing thread of the host's own: the module
// makes no heap call on that thread, and the host is told the new latency.
#include "ModuleTestSupport.h"

#include <random>
#include <thread>

using rxb2test::PluginTestHost;

namespace
{
    class LatencyModuleTest : public rxb2test::HostedModuleTest
    {
    };
}

// JUCE's wrappers post a message when they are told of a new latency off their message thread:
// the post takes the lock of the plug-in's message queue, and allocates whenever that queue has to
// grow. Each round starts with the host's loop drained and changes the latency in its first
// block, the one change a fresh instance makes (the block runner keeps its added latency from
// then on).
TEST_P (LatencyModuleTest, AnUnalignedBlockChangesTheLatencyWithoutAHeapCallAndTheHostIsTold)
{
    constexpr int maxBlock = 768; // a multiple of 32: the preparation reports no latency
    const auto module = PluginTestHost::moduleFile (GetParam());

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        auto instance = load (44100.0, maxBlock);
        ASSERT_NE (instance, nullptr);

        ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 44100.0, maxBlock));
        ASSERT_EQ (instance->getLatencySamples(), 0);
        rxb2test::drainMessages();

        // The first block is not a multiple of 32 and moves the latency to 32; random sizes up
        // to 700 follow.
        std::vector<int> sizes { 100 };
        std::mt19937 random ((unsigned) (700 + round));
        for (int i = 0; i < 40; ++i)
            sizes.push_back (1 + (int) (random() % 700));

        std::vector<long> heapCalls (sizes.size(), -1);
        bool foundModule = false;

        std::thread audio ([&]
                           {
            juce::AudioBuffer<float> buffer (2, maxBlock);
            juce::MidiBuffer midi;
            std::mt19937 noiseSource (5);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

            for (size_t b = 0; b < sizes.size(); ++b)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, sizes[b]);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < sizes[b]; ++i)
                        block.setSample (ch, i, noise (noiseSource));

                const rxb2test::ScopedModuleAllocationCounter counter (module);
                foundModule = counter.foundModule();
                instance->processBlock (block, midi);
                heapCalls[b] = counter.count();
            } });
        audio.join();

        ASSERT_TRUE (foundModule);
        for (size_t b = 0; b < sizes.size(); ++b)
            EXPECT_EQ (heapCalls[b], 0) << "block " << b << " of " << sizes[b] << " samples";

        EXPECT_TRUE (PluginTestHost::waitFor ("the host told of a latency of 32", [&]
                                              { return instance->getLatencySamples() == 32; }));
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, LatencyModuleTest, ::testing::Values (PluginTestHost::Format::vst3, PluginTestHost::Format::vst2),
                          rxb2test::formatLabel);
