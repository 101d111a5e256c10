// A host saving on a thread of its own while states are set on another: every save through either
// built module is one whole state, and none takes the host down.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;

namespace
{
    /** What tells the two states apart in a plug-in chunk: tempo, preset source, "power",
        "age" and the scribbles' texts, as one line. */
    juce::String signatureOf (const juce::MemoryBlock& chunk)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return "(no state document)";

        juce::String text;
        text << "tempo " << xml->getDoubleAttribute ("setup_bpm") << ", \"" << xml->getStringAttribute ("source_bank_name")
             << "\" / \"" << xml->getStringAttribute ("source_preset_name") << "\"";

        if (auto* effect = xml->getChildByName ("effect"))
            if (auto* list = effect->getChildByName ("parameters"))
                for (auto* p : list->getChildWithTagNameIterator ("parameter"))
                    if (juce::StringArray { "power", "age" }.contains (p->getStringAttribute ("name")))
                        text << ", " << p->getStringAttribute ("name") << " " << p->getDoubleAttribute ("user_value");

        text << ", scribbles";
        if (auto* list = xml->getChildByName ("scribbles"))
            for (auto* s : list->getChildWithTagNameIterator ("scribble"))
                text << " " << s->getStringAttribute ("text");
        return text;
    }

    /** The plug-in chunk `base` made into one of the two states: twelve scribbles named after
        it, its own preset and bank names, tempo, "age" and "power". */
    juce::MemoryBlock stateChunk (const juce::MemoryBlock& base, const juce::String& name, double bpm, double age, bool power)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
        if (xml == nullptr)
            return {};

        xml->setAttribute ("source_bank_name", "Bank " + name);
        xml->setAttribute ("source_preset_name", name);
        xml->setAttribute ("setup_bpm", bpm);

        if (auto* list = xml->getChildByName ("scribbles"))
        {
            list->deleteAllChildElements();
            for (int i = 1; i <= 12; ++i)
            {
                auto* s = list->createNewChildElement ("scribble");
                s->setAttribute ("id", i);
                s->setAttribute ("text", name + " " + juce::String (i));
                s->setAttribute ("x", 10 * i);
                s->setAttribute ("y", 20 * i);
                s->setAttribute ("height", 20.0);
            }
        }

        if (auto* effect = xml->getChildByName ("effect"))
            if (auto* parameters = effect->getChildByName ("parameters"))
                for (auto* p : parameters->getChildWithTagNameIterator ("parameter"))
                {
                    if (p->getStringAttribute ("name") == "age")
                        p->setAttribute ("user_value", age);
                    else if (p->getStringAttribute ("name") == "power")
                        p->setAttribute ("user_value", power ? 1.0 : 0.0);
                }

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        return chunk;
    }

    /** The signature of what the instance saves now. */
    juce::String signatureNow (juce::AudioPluginInstance& instance, Format format)
    {
        return signatureOf (PluginTestHost::pluginChunk (format, PluginTestHost::getState (instance)));
    }

    /** The instance's host state as it loaded, and states A and B made from its plug-in chunk. */
    struct TwoStates
    {
        TwoStates (juce::AudioPluginInstance& instance, Format f)
            : format (f), saved (PluginTestHost::getState (instance))
        {
            const auto base = PluginTestHost::pluginChunk (format, saved);
            chunkA = stateChunk (base, "A", 100.0, 50.0, true);
            chunkB = stateChunk (base, "B", 140.0, 100.0, false);
            signatureA = signatureOf (chunkA);
            signatureB = signatureOf (chunkB);
        }

        /** The loaded host state carrying `chunk` as its plug-in chunk. */
        juce::MemoryBlock hostState (const juce::MemoryBlock& chunk) const
        {
            return PluginTestHost::withPluginChunk (format, saved, chunk);
        }

        Format format;
        juce::MemoryBlock saved, chunkA, chunkB;
        juce::String signatureA, signatureB;
    };

    /** A host's thread that saves in a loop from construction until finish(), noting every
        save that is neither of two states. Each save holds `hostCalls`, the host's own lock
        around its calls into the plug-in. */
    class HostSaver
    {
    public:
        HostSaver (juce::AudioPluginInstance& instance, Format format, const juce::String& a, const juce::String& b,
                   std::mutex& hostCalls)
            : thread ([this, &instance, format, a, b, &hostCalls]
                      {
                          while (! stop.load())
                          {
                              juce::MemoryBlock state;
                              {
                                  const std::lock_guard<std::mutex> lock (hostCalls);
                                  state = PluginTestHost::getState (instance);
                              }
                              const auto signature = signatureOf (PluginTestHost::pluginChunk (format, state));
                              ++numSaves;
                              if (signature != a && signature != b && others.size() < 5)
                                  others.push_back (signature);
                          } })
        {
        }

        ~HostSaver() { finish(); }

        /** Stops the loop and returns once the last save has, running the message loop
            meanwhile (a JUCE host's save may need it). Then others and numSaves may be read. */
        void finish()
        {
            if (! thread.joinable())
                return;

            stop = true;
            PluginTestHost::callOnHostThread ([this] { thread.join(); }, "the host thread's last save to return");
        }

        std::vector<juce::String> others; // the saves that were neither state
        int numSaves = 0;

    private:
        std::atomic<bool> stop { false };
        std::thread thread; // last: it starts in the constructor
    };

    class SaveWhileLoadingModuleTest : public rxb2test::HostedModuleTest
    {
    };
}

TEST_P (SaveWhileLoadingModuleTest, EverySaveOnAHostThreadWhileStatesAreSetIsOneOfThem)
{
    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    const TwoStates states (*instance, GetParam());
    ASSERT_FALSE (states.chunkA.isEmpty());
    const auto hostStateA = states.hostState (states.chunkA), hostStateB = states.hostState (states.chunkB);
    ASSERT_NE (states.signatureA, states.signatureB);

    instance->setStateInformation (hostStateA.getData(), (int) hostStateA.getSize());
    ASSERT_TRUE (PluginTestHost::waitFor ("the plug-in's state to be A", [&]
                                          { return signatureNow (*instance, GetParam()) == states.signatureA; }));

    // One host thread sets A and B in turn, another saves in a loop meanwhile, each call under
    // the host's own lock (a VST 2 host must not set a chunk while it still copies the last one
    // it was given); the plug-in lands each chunk on its own message thread meanwhile. This
    // thread keeps the message loop running (a JUCE host takes the message manager's lock for
    // some calls).
    constexpr int rounds = 40;
    std::mutex hostCalls;
    HostSaver saver (*instance, GetParam(), states.signatureA, states.signatureB, hostCalls);

    PluginTestHost::callOnHostThread ([&]
                                      {
        for (int round = 0; round < rounds; ++round)
            for (const auto* state : { &hostStateB, &hostStateA, &hostStateB })
            {
                const std::lock_guard<std::mutex> lock (hostCalls);
                instance->setStateInformation (state->getData(), (int) state->getSize());
            } });

    saver.finish();
    for (const auto& o : saver.others)
        ADD_FAILURE() << "a save is neither state: " << o;
    EXPECT_GT (saver.numSaves, 0);

    // The last state set is the one in place once the plug-in has dealt with everything.
    EXPECT_TRUE (PluginTestHost::waitFor ("the plug-in's state to be B", [&]
                                          { return signatureNow (*instance, GetParam()) == states.signatureB; }));
}

INSTANTIATE_TEST_SUITE_P (BothFormats, SaveWhileLoadingModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);

namespace
{
    // Driven through the display's pointer like the editor and toolbar tests (and run apart
    // from the other tests with them).
    class SaveWhileAbEditorModuleTest : public SaveWhileLoadingModuleTest
    {
    };
}

TEST_P (SaveWhileAbEditorModuleTest, EverySaveOnAHostThreadWhileTheEditorSwitchesAAndBIsOneOfThem)
{
    if (! PluginTestHost::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    rxb2test::Pointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTEST extension to drive the pointer";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    const TwoStates states (*instance, GetParam());
    auto current = [&]
    { return signatureNow (*instance, GetParam()); };
    auto set = [&] (const juce::MemoryBlock& chunk)
    {
        const auto state = states.hostState (chunk);
        instance->setStateInformation (state.getData(), (int) state.getSize());
    };

    auto editor = rxb2test::openEditorForPointer (*instance, "the product's panel on screen", 300);
    ASSERT_NE (editor, nullptr);

    rxb2test::answerPresetCheckMessage (pointer);

    const auto origin = editor->getScreenPosition();
    auto click = [&] (juce::Point<int> local)
    { rxb2test::clickAt (pointer, origin + local); };

    // The toolbar's A and B buttons (30 pixels square from x 503 and 565, 5 pixels down).
    const juce::Point<int> buttonA { 518, 20 }, buttonB { 580, 20 };

    // Slot A takes B (set, then switched away from), slot B then shows A.
    set (states.chunkB);
    ASSERT_TRUE (PluginTestHost::waitFor ("the live state to be B", [&]
                                          { return current() == states.signatureB; }));
    click (buttonB);
    ASSERT_TRUE (PluginTestHost::waitFor ("the editor's B button to switch away from B", [&]
                                          { return current() != states.signatureB; }));
    set (states.chunkA);
    ASSERT_TRUE (PluginTestHost::waitFor ("the live state to be A", [&]
                                          { return current() == states.signatureA; }));

    std::mutex hostCalls;
    HostSaver saver (*instance, GetParam(), states.signatureA, states.signatureB, hostCalls);
    constexpr int switches = 6;
    for (int i = 0; i < switches; ++i)
    {
        click (buttonA);
        ASSERT_TRUE (PluginTestHost::waitFor ("the editor's A button to show B", [&]
                                              { return current() == states.signatureB; }));
        click (buttonB);
        ASSERT_TRUE (PluginTestHost::waitFor ("the editor's B button to show A", [&]
                                              { return current() == states.signatureA; }));
    }

    saver.finish();
    for (const auto& o : saver.others)
        ADD_FAILURE() << "a save is neither state: " << o;
    EXPECT_GT (saver.numSaves, 0);

    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (BothFormats, SaveWhileAbEditorModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
