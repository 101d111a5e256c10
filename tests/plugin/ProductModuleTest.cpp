// The product as a host sees it: its 45 parameters in order with their ids, defaults and texts,
// and its latency.
#include "PluginTestHost.h"

#include "tests/common/TestSupport.h"

#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;

namespace
{
    struct InstalledFolders
    {
        explicit InstalledFolders (bool withSkin = true)
        {
            const auto installed = folders.dataHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
            installed.createDirectory();
            rxb2test::buildDir().getChildFile ("data").copyDirectoryTo (installed);

            if (! withSkin)
                installed.getChildFile ("box_main.bin").deleteFile();
        }

        rxb2test::ScopedXdgFolders folders;
    };

    std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
    {
        return PluginTestHost::formatName (info.param);
    }

    /** Records every latency the host is told of (on whichever thread the plug-in reports). */
    class LatencyRecorder : private juce::AudioProcessorListener
    {
    public:
        explicit LatencyRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~LatencyRecorder() override { processor.removeListener (this); }

        std::vector<int> take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return std::exchange (latencies, {});
        }

    private:
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                latencies.push_back (p->getLatencySamples());
            }
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        juce::AudioProcessor& processor;
        std::mutex mutex;
        std::vector<int> latencies;
    };

    class ProductModuleTest : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto instance = host.load (GetParam(), 44100.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        PluginTestHost host;
    };

    // Position of a value on an exponential control (lo..hi).
    float exponentialPosition (double value, double lo, double hi)
    {
        return (float) (std::log (value / lo) / std::log (hi / lo));
    }

    // What a host sees of each parameter, in host order: the identifier of its automation ("fa"
    // followed by the name), its display name, its normalised default and the text at that default.
    //
    // The host parameters format no value text of their own (the panel shows the units: "0.0 dB",
    // "5.00 kHz", "Stereo", "1/16" ...); a host gets JUCE's generic text, the normalised value with
    // two decimals, and reads a typed value back as such a decimal number.
    struct Expected
    {
        const char* name;
        const char* displayName;
        float normalisedDefault;
        const char* text;
    };

    const Expected expectedParameters[] = {
        { "power", "Power", 1.0f, "1.00" },
        { "in_level", "In Level", 28.0f / 46.0f, "0.61" }, // 0 dB of -28..18
        { "input_mode", "Input Mode", 1.0f, "1.00" },      // Stereo
        { "dry_left", "Dry Left", 1.0f, "1.00" },          // 100 %
        { "dry_right", "Dry Right", 1.0f, "1.00" },
        { "wet_left", "Wet Left", 0.25f, "0.25" },
        { "wet_right", "Wet Right", 0.25f, "0.25" },
        { "out_level", "Output Level", 28.0f / 46.0f, "0.61" },
        { "age", "Age", 0.5f, "0.50" },
        { "quantize", "Quantize", 0.0f, "0.00" },
        { "regen_power", "Regen Power", 0.0f, "0.00" }, // Off
        { "regen_level", "Regen Level", 0.2f, "0.20" },
        { "regen_hicut", "Regen Hi Cut", exponentialPosition (5000.0, 900.0, 10000.0), "0.71" },
        { "regen_tap", "Regen Tap", 1.0f, "1.00" },                 // tap 6, last of four
        { "regen_stereo_mode", "Regen Stereo Mode", 0.0f, "0.00" }, // Mono
        { "delay_mode", "Delay Mode", 0.0f, "0.00" },               // Standard
        { "delay_fixed", "Delay Fixed", 0.0f, "0.00" },             // 1 of 1..5
        { "delay_mix", "Delay Mix", 0.0f, "0.00" },
        { "delay_sweep", "Delay Sweep", exponentialPosition (1.0, 0.04, 10.0), "0.58" },
        { "delay_sweep_mode", "Delay Sweep Mode", 0.0f, "0.00" },
        { "tap_assign_1L", "Tap 1L Assign", 0.0f, "0.00" }, // Left
        { "tap_power_1L", "Tap 1L ON", 1.0f, "1.00" },
        { "tap_assign_1R", "Tap 1R Assign", 0.0f, "0.00" },
        { "tap_power_1R", "Tap 1R ON", 1.0f, "1.00" },
        { "tap_assign_2L", "Tap 2L Assign", 1.0f, "1.00" }, // Right
        { "tap_power_2L", "Tap 2L ON", 1.0f, "1.00" },
        { "tap_assign_2R", "Tap 2R Assign", 1.0f, "1.00" },
        { "tap_power_2R", "Tap 2R ON", 1.0f, "1.00" },
        { "tap_assign_3L", "Tap 3L Assign", 0.0f, "0.00" },
        { "tap_power_3L", "Tap 3L ON", 1.0f, "1.00" },
        { "tap_assign_3R", "Tap 3R Assign", 0.0f, "0.00" },
        { "tap_power_3R", "Tap 3R ON", 1.0f, "1.00" },
        { "tap_assign_4L", "Tap 4L Assign", 1.0f, "1.00" },
        { "tap_power_4L", "Tap 4L ON", 1.0f, "1.00" },
        { "tap_assign_4R", "Tap 4R Assign", 1.0f, "1.00" },
        { "tap_power_4R", "Tap 4R ON", 1.0f, "1.00" },
        { "tap_assign_5L", "Tap 5L Assign", 0.0f, "0.00" },
        { "tap_power_5L", "Tap 5L ON", 1.0f, "1.00" },
        { "tap_assign_5R", "Tap 5R Assign", 0.0f, "0.00" },
        { "tap_power_5R", "Tap 5R ON", 1.0f, "1.00" },
        { "tap_assign_6L", "Tap 6L Assign", 1.0f, "1.00" },
        { "tap_power_6L", "Tap 6L ON", 1.0f, "1.00" },
        { "tap_assign_6R", "Tap 6R Assign", 1.0f, "1.00" },
        { "tap_power_6R", "Tap 6R ON", 1.0f, "1.00" },
        { "delay_synced", "Delay Division", 0.0f, "0.00" }, // 1/16, first of 11
    };

    // The id a JUCE VST 3 host gives: the plug-in's parameter id as a number, which JUCE's VST 3
    // wrapper makes from the automation's identifier as its 31-multiplier string hash with the top
    // bit cleared. The identifier itself does not reach the host; this is all it can check of it.
    juce::String vst3ParameterId (const juce::String& identifier)
    {
        juce::uint32 hash = 0;
        for (auto p = identifier.getCharPointer(); ! p.isEmpty();)
            hash = 31u * hash + (juce::uint32) p.getAndAdvance();

        return juce::String (hash & 0x7fffffffu);
    }
}

TEST_P (ProductModuleTest, OffersItsFortyFiveParametersInOrderWithTheirIdsDefaultsAndTexts)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    const int numOwn = (int) std::size (expectedParameters);
    // A VST 3 host also sees what JUCE's wrapper adds after the plug-in's own: its bypass
    // parameter and the hidden parameters that carry MIDI controllers.
    if (GetParam() == Format::vst3)
        ASSERT_GT (parameters.size(), numOwn);
    else
        ASSERT_EQ (parameters.size(), numOwn);

    juce::StringArray vst3Ids;

    for (int i = 0; i < numOwn; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (juce::String (i) + " " + e.name);
        auto* p = parameters[i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);

        EXPECT_EQ (p->getName (100), juce::String (e.displayName));
        EXPECT_NEAR (p->getValue(), e.normalisedDefault, 1.0e-4f);
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (e.text));

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (hosted->getParameterID(), vst3ParameterId (juce::String ("fa") + e.name));
            vst3Ids.add (hosted->getParameterID());
            EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-4f);
            EXPECT_EQ (p->getText (p->getDefaultValue(), 100), juce::String (e.text));
        }
        else
        {
            // VST 2 numbers its parameters; it has no defaults, and only the current value has a
            // text (JUCE's VST 2 host formats any other value itself).
            EXPECT_EQ (hosted->getParameterID(), juce::String (i));
        }
    }

    // No two identifiers hash alike (a host keys automation by these ids).
    if (GetParam() == Format::vst3)
    {
        vst3Ids.removeDuplicates (false);
        EXPECT_EQ (vst3Ids.size(), numOwn);
    }
}

TEST_P (ProductModuleTest, HostParameterValuesComeBackFromASavedChunk)
{
    InstalledFolders installed;
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    struct Change
    {
        int index;
        float value;
    };
    const Change changes[] = { { 5, 0.7f }, { 8, 0.2f }, { 15, 1.0f }, { 21, 0.0f } }; // wet left, age, delay mode, tap 1L

    for (const auto& c : changes)
        first->getParameters()[c.index]->setValueNotifyingHost (c.value);

    // The plug-in applies host values on its own message thread: wait until its state has them
    // (70 % wet on the left).
    juce::MemoryBlock saved;
    const auto applied = PluginTestHost::waitFor ("the state holding wet_left at 70", [&]
                                                  {
        saved = PluginTestHost::getState (*first);
        const auto chunk = PluginTestHost::pluginChunk (GetParam(), saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return xml != nullptr && xml->toString().contains ("name=\"wet_left\" user_value=\"70"); });
    ASSERT_TRUE (applied);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto restored = PluginTestHost::waitFor ("the restored values in the second instance", [&]
                                                   {
        for (const auto& c : changes)
            if (std::abs (second->getParameters()[c.index]->getValue() - c.value) > 1.0e-3f)
                return false;
        return true; });

    EXPECT_TRUE (restored);
    for (const auto& c : changes)
        EXPECT_NEAR (second->getParameters()[c.index]->getValue(), c.value, 1.0e-3f) << c.index;
}

namespace
{
    constexpr int numOwnParameters = (int) std::size (expectedParameters);
    static_assert (numOwnParameters == PluginTestHost::numOwnParameters, "the test host counts the product's parameters as this table does");

    /** A value in 0..1 well away from `current`. */
    float awayFrom (float current, std::mt19937& random)
    {
        std::uniform_real_distribution<float> offset (0.2f, 0.8f);
        return std::fmod (current + offset (random), 1.0f);
    }

    enum class Caller
    {
        messageThread,
        otherThread
    };

    const char* callerName (Caller c) { return c == Caller::messageThread ? "message thread" : "other thread"; }

    /** Calls setStateInformation, from the host's message thread or from a thread of its own
        (the message loop keeps running meanwhile: a JUCE host takes the message manager's lock),
        and runs `atOnce` on the calling thread right after it returns. */
    void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state, Caller caller,
                  std::function<void()> atOnce = {})
    {
        auto call = [&]
        {
            instance.setStateInformation (state.getData(), (int) state.getSize());
            if (atOnce)
                atOnce();
        };

        if (caller == Caller::messageThread)
            call();
        else
            PluginTestHost::callOnHostThread (call);
    }

    /** The "parameter" elements of a plug-in chunk by name, as text. */
    std::map<juce::String, juce::String> parametersOf (const juce::MemoryBlock& chunk)
    {
        std::map<juce::String, juce::String> result;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
            if (auto* effect = xml->getChildByName ("effect"))
                if (auto* list = effect->getChildByName ("parameters"))
                    for (auto* p : list->getChildWithTagNameIterator ("parameter"))
                        result[p->getStringAttribute ("name")] = p->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
        return result;
    }

    /** Sets Wet Left through the host and waits until the plug-in's state has it: the host value
        goes through the same hand-over to the plug-in's message thread as every host value and
        chunk before it, so once it has landed, so has everything posted earlier. */
    bool landMarker (juce::AudioPluginInstance& instance, PluginTestHost::Format format, float value, const juce::String& expectedText)
    {
        instance.getParameters()[5]->setValueNotifyingHost (value);
        return PluginTestHost::waitFor ("the state holding the marker value of wet_left", [&]
                                        {
            const auto chunk = PluginTestHost::pluginChunk (format, PluginTestHost::getState (instance));
            return parametersOf (chunk)["wet_left"].contains (expectedText); });
    }
}

TEST_P (ProductModuleTest, ARestoredStateWinsOverTheHostsEarlierValuesAtOnceFromEitherThread)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_GE (instance->getParameters().size(), numOwnParameters);

    const auto saved = PluginTestHost::getState (*instance);
    const auto savedChunk = PluginTestHost::pluginChunk (GetParam(), saved);
    ASSERT_GT (savedChunk.getSize(), 0u);
    const auto savedValues = PluginTestHost::ownValues (*instance);
    std::mt19937 random (19);

    for (auto caller : { Caller::messageThread, Caller::otherThread })
    {
        for (int i = 0; i < numOwnParameters; ++i)
        {
            SCOPED_TRACE (juce::String (callerName (caller)) + ", " + expectedParameters[i].name);
            auto* p = instance->getParameters()[i];
            ASSERT_FLOAT_EQ (p->getValue(), savedValues[(size_t) i]);
            p->setValueNotifyingHost (awayFrom (savedValues[(size_t) i], random));

            float atOnce = -1.0f;
            juce::MemoryBlock readBack;
            restore (*instance, saved, caller, [&]
                     {
                atOnce = p->getValue();
                readBack = PluginTestHost::getState (*instance); });

            EXPECT_FLOAT_EQ (atOnce, savedValues[(size_t) i]);
            EXPECT_FLOAT_EQ (p->getValue(), savedValues[(size_t) i]);
            EXPECT_EQ (PluginTestHost::pluginChunk (GetParam(), readBack), savedChunk);
        }
    }

    EXPECT_EQ (PluginTestHost::ownValues (*instance), savedValues);
    EXPECT_EQ (PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance)), savedChunk);
}

TEST_P (ProductModuleTest, AHostValueSetJustBeforeARestoreNeverShowsUpAfterIt)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto saved = PluginTestHost::getState (*instance);
    const auto savedChunk = PluginTestHost::pluginChunk (GetParam(), saved);
    const auto savedValues = PluginTestHost::ownValues (*instance);
    std::mt19937 random (23);

    for (auto caller : { Caller::messageThread, Caller::otherThread })
    {
        SCOPED_TRACE (callerName (caller));

        for (int i = 0; i < numOwnParameters; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (awayFrom (savedValues[(size_t) i], random));

        restore (*instance, saved, caller);
        EXPECT_EQ (PluginTestHost::ownValues (*instance), savedValues);

        // Let the plug-in's message thread catch up, then look again: nothing of the host's
        // earlier values may arrive late.
        ASSERT_TRUE (landMarker (*instance, GetParam(), 0.7f, "user_value=\"70"));
        const auto now = PluginTestHost::ownValues (*instance);
        const auto chunkNow = parametersOf (PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance)));
        const auto chunkSaved = parametersOf (savedChunk);
        ASSERT_EQ (chunkNow.size(), chunkSaved.size());

        for (int i = 0; i < numOwnParameters; ++i)
        {
            if (i == 5)
                continue; // the marker
            SCOPED_TRACE (expectedParameters[i].name);
            EXPECT_FLOAT_EQ (now[(size_t) i], savedValues[(size_t) i]);
            EXPECT_EQ (chunkNow.at (expectedParameters[i].name), chunkSaved.at (expectedParameters[i].name));
        }

        // Back to the saved state for the next round.
        restore (*instance, saved, Caller::messageThread);
    }
}

TEST_P (ProductModuleTest, TwentyChunksSetInABurstFromAHostThreadLeaveTheLastOneApplied)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto saved = PluginTestHost::getState (*instance);
    auto xml = juce::AudioProcessor::getXmlFromBinary (PluginTestHost::pluginChunk (GetParam(), saved).getData(),
                                                       (int) PluginTestHost::pluginChunk (GetParam(), saved).getSize());
    ASSERT_NE (xml, nullptr);
    juce::XmlElement* wetLeft = nullptr;
    for (auto* p : xml->getChildByName ("effect")->getChildByName ("parameters")->getChildWithTagNameIterator ("parameter"))
        if (p->getStringAttribute ("name") == "wet_left")
            wetLeft = p;
    ASSERT_NE (wetLeft, nullptr);

    // Twenty states, each with its own name and its own Wet Left (0 %, 5 % ... 95 %).
    std::vector<juce::MemoryBlock> states;
    for (int k = 0; k < 20; ++k)
    {
        xml->setAttribute ("source_preset_name", "Burst " + juce::String (k));
        wetLeft->setAttribute ("user_value", 5.0 * k);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        states.push_back (PluginTestHost::withPluginChunk (GetParam(), saved, chunk));
    }

    float atOnce = -1.0f;
    PluginTestHost::callOnHostThread ([&]
                                      {
        for (const auto& s : states)
            instance->setStateInformation (s.getData(), (int) s.getSize());
        atOnce = instance->getParameters()[5]->getValue(); });
    EXPECT_NEAR (atOnce, 0.95f, 1.0e-4f);

    // After the plug-in's message thread has dealt with everything (the marker is another
    // parameter, Age), the last state is the one in place.
    instance->getParameters()[8]->setValueNotifyingHost (0.1f);
    std::unique_ptr<juce::XmlElement> now;
    ASSERT_TRUE (PluginTestHost::waitFor ("the state holding age at 10", [&]
                                          {
        const auto chunk = PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance));
        now = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        return now != nullptr && parametersOf (chunk)["age"].contains ("user_value=\"10"); }));
    EXPECT_EQ (now->getStringAttribute ("source_preset_name"), "Burst 19");
    EXPECT_TRUE (parametersOf (PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (*instance)))["wet_left"].contains ("user_value=\"95"));
    EXPECT_NEAR (instance->getParameters()[5]->getValue(), 0.95f, 1.0e-4f);
}

TEST_P (ProductModuleTest, ReportsTheLatencyOfUnalignedBlocks)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    LatencyRecorder reports (*instance);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512));
    EXPECT_EQ (instance->getLatencySamples(), 0);

    juce::AudioBuffer<float> silence (2, 1000);
    silence.clear();
    PluginTestHost::process (*instance, silence, { 64, 33, 100 });
    // The plug-in reports from its own message thread; let the host's loop see it.
    PluginTestHost::waitFor ("instance->getLatencySamples() == 32", [&]
                             { return instance->getLatencySamples() == 32; });
    EXPECT_EQ (instance->getLatencySamples(), 32);

    // Reports come in order, so any report of the preparation or the aligned blocks came before
    // this one: there was none.
    EXPECT_EQ (reports.take(), std::vector<int> { 32 });
}

TEST_P (ProductModuleTest, AnImpulseComesBackLaterThroughTheTaps)
{
    InstalledFolders installed;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512));

    // One second of silence first, so that whatever the host sends at start-up has settled.
    const int start = 44032, total = 44100 * 5;
    juce::AudioBuffer<float> impulse (2, total);
    impulse.clear();
    impulse.setSample (0, start, 1.0f);
    impulse.setSample (1, start, 1.0f);

    const auto output = PluginTestHost::process (*instance, impulse, std::vector<int> ((size_t) (total / 512), 512));

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // The dry impulse first (aligned blocks: no added latency), then the echoes.
        EXPECT_GT (output.getMagnitude (ch, start, 64), 0.5f);
        EXPECT_GT (output.getMagnitude (ch, start + 2048, total - start - 2048 - 512), 1.0e-3f);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << i;
    }
}

TEST_P (ProductModuleTest, ADamagedInstallationGivesTheSilentFallback)
{
    InstalledFolders installed (false);
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    const int numSamples = 1280;
    juce::AudioBuffer<float> input (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        input.setSample (0, i, 0.5f), input.setSample (1, i, -0.5f);

    // Exact silence on every output channel, in every block, whatever the block's size. (The
    // channel must be named: getMagnitude (start, num) is over all channels.)
    const auto output = PluginTestHost::process (*instance, input, { 512, 1, 255, 512 });
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), numSamples);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        EXPECT_EQ (output.getMagnitude (ch, 0, numSamples), 0.0f);

        int numNonZero = 0; // also counts NaNs, which a magnitude may skip
        for (int i = 0; i < numSamples; ++i)
            if (output.getSample (ch, i) != 0.0f)
                ++numNonZero;

        EXPECT_EQ (numNonZero, 0);
    }

    // The fallback has none of the product's parameters.
    for (auto* p : instance->getParameters())
        EXPECT_NE (p->getName (100), "Power");
}

INSTANTIATE_TEST_SUITE_P (BothFormats, ProductModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
