// The built modules, loaded by a JUCE-based host as a DAW would load them.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include "tests/common/TestSupport.h"

#include <dlfcn.h>
#include <random>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;

namespace
{
    class ModuleTest : public rxb2test::HostedModuleTest
    {
    protected:
        static juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
        {
            juce::AudioBuffer<float> b (numChannels, numSamples);
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    b.setSample (ch, i, 0.4f * std::sin (0.01f * (float) i * (float) (ch + 1)) + noise (random));

            return b;
        }
    };

}

TEST_P (ModuleTest, LoadsWithTheProductNameAndItsTwoBuses)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Fen RXB-2");
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);

    if (GetParam() == Format::vst3) // a VST 2 host names the buses itself
    {
        EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    }

    // Stereo by default, never the 64 channels of an unrestricted VST 2 plug-in.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST_P (ModuleTest, AcceptsMonoAndStereoLayoutsOnly)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    struct Case
    {
        int in, out;
        bool accepted;
        bool checkedByHost;
    };
    const Case cases[] = { { 1, 1, true, true }, { 1, 2, true, true }, { 2, 2, true, true },
                           // JUCE's VST 2 host accepts any narrower layout itself.
                           { 2, 1, false, false },
                           { 3, 3, false, true },
                           { 6, 6, false, true } };

    for (const auto& c : cases)
    {
        if (GetParam() == Format::vst2 && ! c.checkedByHost)
            continue;

        SCOPED_TRACE (juce::String (c.in) + " -> " + juce::String (c.out));
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.out));
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    }
}

namespace
{
    /** Finite, bounded and not silent. */
    void expectSound (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            SCOPED_TRACE (ch);
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << i;

            EXPECT_GT (b.getMagnitude (ch, 0, b.getNumSamples()), 1.0e-3f);
            EXPECT_LT (b.getMagnitude (ch, 0, b.getNumSamples()), 20.0f);
        }
    }
}

TEST_P (ModuleTest, TheHostBlockSizeDoesNotChangeTheSoundAtAnyRate)
{
    // Every sequence starts with a block that is no multiple of 32, so the plug-in runs its
    // unaligned path (with its added latency) from the first sample in both runs.
    std::vector<int> sizes { 0, 1, 31, 32, 33, 4096, 16385 };
    std::mt19937 random (42);
    for (int i = 0; i < 24; ++i)
        sizes.push_back ((int) (random() % 5000));

    int total = 0;
    for (auto n : sizes)
        total += n;

    const std::vector<int> reference ((size_t) (total / 1000 + 1), 1000);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto input = testSignal (2, total);
        juce::AudioBuffer<float> outputs[2];

        for (int run = 0; run < 2; ++run)
        {
            auto instance = load (rate, 16385);
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, rate, 16385));
            outputs[run] = PluginTestHost::process (*instance, input, run == 0 ? sizes : reference);
            instance->releaseResources();
        }

        ASSERT_EQ (outputs[0].getNumChannels(), 2);
        expectSound (outputs[0]);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST_P (ModuleTest, MonoInputReachesBothOutputs)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 1, 2, 48000.0, 1000));

    const auto input = testSignal (1, 2000);
    const auto output = PluginTestHost::process (*instance, input, { 512, 33, 455, 1000 });
    ASSERT_EQ (output.getNumChannels(), 2);
    expectSound (output);
}

TEST_P (ModuleTest, BypassPassesTheInputOnToEveryOutput)
{
    if (GetParam() == Format::vst2)
        GTEST_SKIP() << "a JUCE VST 2 host bypasses on its own side";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 1, 2, 44100.0, 512));
    ASSERT_NE (instance->getBypassParameter(), nullptr);

    const auto input = testSignal (1, 1024);
    const auto output = PluginTestHost::process (*instance, input, { 512, 512 }, true);

    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
        ASSERT_EQ (output.getSample (1, i), input.getSample (0, i)) << i;
    }
}

TEST_P (ModuleTest, AStateChunkRestoresInAnotherInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto saved = PluginTestHost::getState (*first);
    const auto chunk = PluginTestHost::pluginChunk (GetParam(), saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("setup"));
    EXPECT_TRUE (xml->hasAttribute ("setup_dirty"));
    EXPECT_TRUE (xml->hasAttribute ("bpm_source"));

    // A state that differs from the fresh one: the plug-in applies it on its message thread.
    xml->setAttribute ("source_preset_name", "Round trip");
    xml->setAttribute ("setup_dirty", 1);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    const auto restored = PluginTestHost::withPluginChunk (GetParam(), saved, changed);
    second->setStateInformation (restored.getData(), (int) restored.getSize());

    std::unique_ptr<juce::XmlElement> reread;
    PluginTestHost::waitFor ("the re-read state naming the preset \"Round trip\"", [&]
                             {
        const auto now = PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*second));
        reread = juce::AudioProcessor::getXmlFromBinary (now.getData(), (int) now.getSize());
        return reread != nullptr && reread->getStringAttribute ("source_preset_name") == "Round trip"; });

    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->getStringAttribute ("source_preset_name"), "Round trip");
    EXPECT_EQ (reread->getIntAttribute ("setup_dirty"), 1);
}

TEST_P (ModuleTest, DamagedChunksChangeNothing)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Offline, the plug-in applies a host's state before setStateInformation returns: each chunk
    // below has been dealt with when the next line runs, with nothing to wait for.
    instance->setNonRealtime (true);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512));
    const auto before = PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance));

    juce::MemoryBlock junk;
    std::mt19937 random (3);
    for (int i = 0; i < 300; ++i)
        junk.append (&i, 1);

    const auto saved = PluginTestHost::getState (*instance);
    for (const auto& chunk : { junk, juce::MemoryBlock (before.getData(), before.getSize() / 2), juce::MemoryBlock() })
    {
        const auto state = PluginTestHost::withPluginChunk (GetParam(), saved, chunk);
        instance->setStateInformation (state.getData(), (int) state.getSize());
    }

    EXPECT_EQ (PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance)), before);

    // A sound chunk set the same way is in place at once, so the damaged ones were applied and
    // refused rather than still on their way.
    auto xml = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("source_preset_name", "After the damaged ones");
    juce::MemoryBlock sound;
    juce::AudioProcessor::copyXmlToBinary (*xml, sound);
    const auto state = PluginTestHost::withPluginChunk (GetParam(), saved, sound);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    const auto now = PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance));
    auto reread = juce::AudioProcessor::getXmlFromBinary (now.getData(), (int) now.getSize());
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->getStringAttribute ("source_preset_name"), "After the damaged ones");
}

TEST_P (ModuleTest, OnlyTheVst2ModuleRecordsTheFolderItWasLoadedFrom)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // The maker's store of run paths, in the user's configuration folder.
    const auto store = installed.folders.configHome().getChildFile ("Tarnwick").getChildFile ("registry.xml");

    if (GetParam() == Format::vst3)
    {
        EXPECT_FALSE (store.exists()) << store.loadFileAsString();
        return;
    }

    const auto xml = juce::parseXML (store);
    ASSERT_NE (xml, nullptr) << store.getFullPathName();
    const auto folder = PluginTestHost::moduleFile (Format::vst2).getParentDirectory().getFullPathName();

    for (const auto* keyPath : { "HKEY_CURRENT_USER\\SOFTWARE\\Tarnwick", "HKEY_CURRENT_USER\\SOFTWARE\\Tarnwick\\Fen RXB-2" })
    {
        SCOPED_TRACE (keyPath);
        const auto* key = xml->getChildByAttribute ("path", keyPath);
        ASSERT_NE (key, nullptr);
        const auto* value = key->getChildByAttribute ("name", "VSTRunPath32");
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getStringAttribute ("value"), folder);
    }
}

TEST_P (ModuleTest, ASecondLiveInstanceRecordsNoFolderAndTheFirstAfterAllHaveGoneDoes)
{
    // The VST 2 module's record is written by an instance that finds no other live one; the
    // VST 3 module writes none at all.
    const auto store = installed.folders.configHome().getChildFile ("Tarnwick").getChildFile ("registry.xml");
    const auto writes = GetParam() == Format::vst2;

    // JUCE's host unloads the module once its last instance has gone; a host may keep it
    // loaded. The test keeps it loaded, so the rule is seen to hold within one load of the
    // module too, not only across fresh loads.
    struct ModulePin
    {
        void* handle;
        ~ModulePin()
        {
            if (handle != nullptr)
                dlclose (handle);
        }
    };
    const ModulePin pin { writes ? dlopen (PluginTestHost::moduleFile (Format::vst2).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL) : nullptr };
    if (writes)
    {
        ASSERT_NE (pin.handle, nullptr) << dlerror();
    }

    auto first = load();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (store.existsAsFile(), writes);
    ASSERT_TRUE (store.deleteFile());

    // Instances made while another lives write nothing, also after the first has gone.
    auto second = load();
    ASSERT_NE (second, nullptr);
    EXPECT_FALSE (store.exists()) << "a second live instance wrote the record";
    first.reset();
    auto third = load();
    ASSERT_NE (third, nullptr);
    EXPECT_FALSE (store.exists()) << "an instance made while another lived wrote the record";

    second.reset();
    third.reset();
    auto next = load();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (store.existsAsFile(), writes) << "the first instance after all had gone wrote no record";
}

TEST_P (ModuleTest, OpensItsEditorAndClosesItWhileOnScreen)
{
    if (! PluginTestHost::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    PluginTestHost::waitFor ("editor->isShowing()", [&]
                             { return editor->isShowing(); });
    rxb2test::drainMessages(); // the window's first events (mapping, exposure) reach it

    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    editor.reset();            // while still on screen
    rxb2test::drainMessages(); // what the closing posted runs against the deleted editor
}

INSTANTIATE_TEST_SUITE_P (BothFormats, ModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
