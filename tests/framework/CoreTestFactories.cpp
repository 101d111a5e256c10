// The product factories of the framework's test binary, and the test setup behind them.
#include "CoreTestSupport.h"

#include "tests/common/TestSupport.h"

namespace coretest
{
    // Shared by the whole test binary: a test that sets it has to clear it again, or later
    // createPluginSetup() calls keep using it.
    std::function<qx::PluginSetup*()> Factories::makeSetup;
    std::atomic<int> Factories::resourcesCreated { 0 };
    std::atomic<int> Factories::resourcesDeleted { 0 };
    bool Factories::resourcesFail = false;

    namespace
    {
        // Every folder the resources open lies under temporary folders of the test process.
        const rxb2test::ScopedXdgFolders& testFolders()
        {
            // Built on first use, so the folders exist before the first TestResources passes its
            // settings to the base class.
            static const rxb2test::ScopedXdgFolders folders;
            return folders;
        }

        class TestResources : public qx::PluginResources
        {
        public:
            TestResources()
                : qx::PluginResources (Settings().setBaseFolder (testFolders().configHome()).setCheckInstallation (false))
            {
                // Done in the constructor so that the folder is there before
                // createPluginResources() calls initialise().
                getSharedDataFolder().createDirectory();
            }

            ~TestResources() override { ++Factories::resourcesDeleted; }
        };
    }

    //==============================================================================
    void RecordingEngine::process (float* const* outputs, const float* const* inputs, int numSamples)
    {
        // Counted even when the engine is unprepared and the outputs stay untouched.
        ++processCalls;

        // preparedOut starts at -1, so a call before prepare() writes nothing.
        if (preparedOut <= 0)
            return;

        for (int ch = 0; ch < preparedOut; ++ch)
        {
            // With no inputs prepared, the outputs carry dc alone and the inputs pointer is not
            // read.
            if (preparedIn <= 0)
            {
                juce::FloatVectorOperations::fill (outputs[ch], dc, numSamples);
                continue;
            }

            // Outputs beyond the last input repeat it: with 1 in and 2 out, channel 1 reads min
            // (1, 0) = 0, so a mono input reaches both sides.
            const auto* in = inputs[juce::jmin (ch, preparedIn - 1)];

            for (int i = 0; i < numSamples; ++i)
                outputs[ch][i] = in[i] * gain + dc;
        }
    }

    void RecordingEngine::prepare (float rate, int numIn, int numOut)
    {
        ++prepareCount;
        preparedRate = rate;
        preparedIn = numIn;
        preparedOut = numOut;
    }

    float RecordingEngine::setParameter (const qx::ParameterKey&, int engineIndex, float value)
    {
        // Logs calls for every index, while index 0 is the one that changes the sound.
        calls.push_back ({ engineIndex, value });

        if (engineIndex == 0)
            gain = value;

        return 0.0f;
    }

    //==============================================================================
    TestSetup::TestSetup()
        : effect ("TEST", "Test effect", -1, {}, 0.0f)
    {
        qx::ChoiceList modes;
        modes.add (0.0f, "A");
        modes.add (1.0f, "B");
        modes.add (2.0f, "C");

        effect.addParameter (qx::createEngineContinuousParameter (names::gain, "Gain", 0, 1.0f, "", {}));
        // The & applies to what setQuiet() returns, as -> binds tighter: that is a reference, and
        // addParameter() takes a pointer. The tap parameter below does the same with
        // setEngineIndex().
        effect.addParameter (&qx::createEngineBoolParameter (names::power, "Power", 10000, true, "Off", "On", {})->setQuiet());
        effect.addParameter (qx::createEngineListParameter (names::mode, "Mode", 1, 0, modes, {}));
        effect.addParameter (qx::createFloatParameter (-1, names::local, "Local", "dB", 0.0f, {}));
        effect.addParameter (&qx::createEventParameter (-1, names::tap, "Tap", 0.0f, {})->setEngineIndex (3));
        effect.addParameter (qx::createEngineSyncableParameter (-1, names::sync, "Sync", 4, 0.25f, "s", 5, 1,
                                                                { "1/4", "1/8", "1/16" }, 6, false, {}));
        effect.addParameter (qx::createStringParameter (names::label, "Label", "none", {}));
        // Drops anything logged while the setup was being built, so a test starts from an empty
        // call list.
        engine.calls.clear();
    }

    TestSetup::~TestSetup()
    {
        // Lets a test learn of the deletion without touching the dead object; the flag has to
        // outlive the setup.
        if (deletedFlag != nullptr)
            deletedFlag->store (true);
    }

    qx::Parameter* TestSetup::getParameter (const qx::ParameterKey& key)
    {
        // The setup holds a single effect, so a key with another effect index finds nothing, even
        // if the parameter name exists.
        if (key.getEffectIndex() != 0)
            return nullptr;

        return effect.findParameter (key.getParameterName());
    }

    std::unique_ptr<juce::XmlElement> TestSetup::saveXml()
    {
        auto xml = std::make_unique<juce::XmlElement> ("setup");
        xml->setAttribute ("setup_bpm", (double) getTempo());
        // The parent element takes ownership of the child, so the returned pointer covers the
        // whole tree.
        xml->addChildElement (effect.createXml());
        return xml;
    }

    void TestSetup::loadXml (juce::String& error, const juce::XmlElement& xml, int)
    {
        // Counted before the checks, so rejected XML counts as a load too.
        ++loadCalls;

        if (! xml.hasTagName ("setup"))
        {
            error = "wrong setup tag";
            return;
        }

        auto* e = xml.getChildByName ("effect");

        // Like the wrong tag above, a missing effect returns before anything is changed: the
        // parameters keep their values and the engine gets no calls.
        if (e == nullptr)
        {
            error = "missing effect";
            return;
        }

        error = effect.loadXml (*e, 0);

        // Runs whether or not effect.loadXml() reported an error, so the engine follows whatever
        // values the effect holds afterwards.
        for (int i = 0; i < effect.getNumParameters(); ++i)
            pushParameterToEngine (qx::ParameterKey (0, effect.getParameter (i)->getName()));
    }

    //==============================================================================
    TestCore::TestCore (const Settings& s) : qx::PluginCore (s) {}

    qx::PluginCore::Settings TestCore::defaultSettings()
    {
        // The inner Settings object serves only to turn the bus properties into a buses value,
        // which the outer chain then takes over.
        return Settings().withoutTransportFollowing().withoutUndoAtGestureEnd().withLatencyReporting().withBuses (Settings().withBuses (juce::AudioProcessor::BusesProperties()
                                                                                                                                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                                                                                                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
                                                                                                                      .buses);
    }

    bool TestCore::isBusesLayoutSupported (const BusesLayout& l) const
    {
        // Mono to mono, mono to stereo and stereo to stereo pass. Stereo to mono is refused, and
        // so is a layout without a main input.
        const auto i = l.getMainInputChannels(), o = l.getMainOutputChannels();
        return (i == 1 && o == 1) || (i == 1 && o == 2) || (i == 2 && o == 2);
    }

    void prepare (qx::PluginCore& core, double rate, int blockSize, int numIn, int numOut)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numIn));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOut));
        // The layout and the rate go in before prepareToPlay(), so that the core already knows its
        // channels and block size when it prepares.
        core.setBusesLayout (layout);
        core.setRateAndBufferSizeDetails (rate, blockSize);
        core.prepareToPlay (rate, blockSize);
    }
}

qx::PluginResources* createPluginResources()
{
    // Lets a test act out resources that cannot be created; neither counter moves.
    if (coretest::Factories::resourcesFail)
        return nullptr;

    auto* r = new coretest::TestResources();

    if (! r->initialise())
    {
        delete r;
        // The delete has just raised the counter for an object that was never counted as created.
        // Taking that back keeps created minus deleted equal to the number of live objects this
        // factory handed out.
        --coretest::Factories::resourcesDeleted;
        return nullptr;
    }

    ++coretest::Factories::resourcesCreated;
    return r;
}

qx::PluginSetup* createPluginSetup()
{
    // Whatever makeSetup returns is passed on, null included, with no fallback to a TestSetup.
    if (coretest::Factories::makeSetup)
        return coretest::Factories::makeSetup();

    return new coretest::TestSetup();
}
