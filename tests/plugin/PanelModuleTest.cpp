// The built modules' panel as a host opens it: the full skinned panel at its size, opened and
// closed again and again while audio runs.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include "tests/common/TestSupport.h"

#include <atomic>
#include <thread>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;
using rxb2test::InstalledFolders;

namespace
{

    // The panel art is 1000 by 250 logical pixels; the toolbar adds 40 above it.
    constexpr int panelWidth = 1000, panelHeight = 250 + 40;

    // Each test gets a new fixture, so it starts with its own folders and host, and runs once for
    // each format named at the end of the file.
    class PanelModuleTest : public ::testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            // A skip in SetUp also keeps the test body from running, so openEditor is not reached
            // without a display.
            if (! PluginTestHost::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";
        }

        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto instance = host.load (GetParam(), 48000.0, 256, error);
            // EXPECT, as ASSERT cannot be used in a function that returns a value; the callers
            // assert on the null themselves.
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
            return editor;
        }

        // Declared before the host, so the folders are in place before it is built and outlive it.
        InstalledFolders installed;
        PluginTestHost host;
    };
}

TEST_P (PanelModuleTest, TheHostOpensTheFullPanelAtItsSize)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Declared after the instance, so that an early return destroys the editor before the
    // processor it belongs to.
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    // Neither the framework's placeholder (300 by 150) nor the error label: the panel's size.
    PluginTestHost::waitFor ("editor->getWidth() == panelWidth && editor->getHeight() == panelHeight", [&]
                             { return editor->getWidth() == panelWidth && editor->getHeight() == panelHeight; });
    // The wait's answer is not used: these checks run either way and print the size found against
    // 1000 by 290.
    EXPECT_EQ (editor->getWidth(), panelWidth);
    EXPECT_EQ (editor->getHeight(), panelHeight);

    editor.reset(); // while still on screen
    // Messages left over from the closing are handled here, while the instance still lives.
    rxb2test::runMessageLoopFor (100);
}

TEST_P (PanelModuleTest, OpeningAndClosingThePanelWhileAudioRunsIsSafe)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 48000.0, 256));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           float phase = 0.0f;
                           while (! stop.load())
                           {
                               // The phase runs on from block to block, so the sine has no jumps:
                               // 0.05 radians a sample is about 382 Hz at 48 kHz, roughly two
                               // periods a block.
                               for (int i = 0; i < 256; ++i, phase += 0.05f)
                                   for (int ch = 0; ch < 2; ++ch)
                                       buffer.setSample (ch, i, 0.5f * std::sin (phase));
                               instance->processBlock (buffer, midi);
                               ++blocks;
                               std::this_thread::yield();
                           } });

    for (int i = 0; i < 8; ++i)
    {
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        // Long enough for the meter timer (20 ms) to tick a few times.
        rxb2test::runMessageLoopFor (120);
        EXPECT_EQ (editor->getWidth(), panelWidth);
        editor.reset();
        rxb2test::runMessageLoopFor (20);
    }

    // The audio thread leaves its loop only on this flag, and it must be joined before
    // releaseResources, which may not run alongside processBlock.
    stop = true;
    audio.join();
    // Without this the test could pass with no block ever processed next to the panel.
    EXPECT_GT (blocks.load(), 0);
    rxb2test::runMessageLoopFor (100);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BothFormats, PanelModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
