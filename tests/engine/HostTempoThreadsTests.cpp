// The product as a host drives it in "Sync": the host's tempo and transport move with every block
// on the audio thread while the panel moves the delay rows, the power switch and the tempo
// source on the message thread. Both threads hand a tempo to the delay model; under
// ThreadSanitizer any state the two write at once is reported.

#include "tests/product/InstalledProduct.h"
#include "tests/engine/HostAudioThread.h"

#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    /** A playing transport whose tempo changes with every block it is asked about. */
    class AutomatedTempo : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            const int n = asked++;
            PositionInfo info;
            info.setBpm (80.0 + (n % 7) * 13.0);
            info.setIsPlaying (true);
            info.setPpqPosition (0.05 * n);
            info.setTimeInSamples (96 * (juce::int64) n);
            return info;
        }

        mutable std::atomic<int> asked { 0 };
    };

    class HostTempo : public ::testing::Test
    {
    protected:
        rxb2test::InstalledProduct product;
    };
}

TEST_F (HostTempo, TempoAutomationInSyncWhileThePanelMovesRows)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();

    AutomatedTempo playHead;
    core->setPlayHead (&playHead);
    core->setRateAndBufferSizeDetails (48000.0, 96);
    core->prepareToPlay (48000.0, 96);
    core->setParameterIndexValue (key ("delay_mode"), 2); // Sync
    core->setParameterBoolValue (key ("regen_power"), true, true);

    // The audio thread: an impulse every block through the product, as a host's wrapper runs it
    // (under the callback lock), checking that nothing but finite numbers comes out.
    std::atomic<bool> allFinite { true };
    {
        rxb2test::HostAudioThread audio (
            *core, 0, [&] (const juce::AudioBuffer<float>& buffer)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const float* p = buffer.getReadPointer (c);
                    allFinite = allFinite && std::all_of (p, p + 96, [] (float x)
                                                          { return std::isfinite (x); });
                } },
            [] (juce::AudioBuffer<float>& buffer)
            {
                buffer.clear();
                buffer.setSample (0, 0, 0.5f);
                buffer.setSample (1, 48, -0.5f); });

        audio.waitForBlocks (10);

        const char* moving[] = { "delay_synced", "regen_tap", "quantize", "delay_fixed", "regen_hicut", "age", "wet_left" };

        for (int round = 0; round < 60; ++round)
        {
            for (auto* name : moving)
                core->setParameterNormalisedValue (key (name), (float) ((round * 7 + (int) std::strlen (name)) % 10) / 9.0f, true);

            core->setParameterBoolValue (key ("power"), round % 9 != 4, true);

            // The tempo from the message thread: a change of source and the panel's own tempo.
            core->setBpmSource (round % 3, true);
            core->setBpm (100.0f + (float) (round % 5) * 10.0f, true);

            audio.waitForBlocks (1);
        }

        core->setBpmSource (0, true);
        audio.waitForBlocks (10);
    }

    EXPECT_TRUE (allFinite.load());
    EXPECT_GT (playHead.asked.load(), 60);
    core->setPlayHead (nullptr);
    core->releaseResources();
}
