#pragma once

// Fixtures for the plug-in core's tests: a small setup over a recording engine, switchable
// product factories and a test core.
#include "framework/parameters/Effect.h"
#include "framework/parameters/ParameterFactories.h"
#include "framework/core/PluginCore.h"
#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace coretest
{
    /** Records what reaches the DSP; processes by copying input channel min(i, in - 1) to output
        i, times `gain`, plus `dc`. */
    struct RecordingEngine : public qx::PluginSetup::Engine
    {
        struct Call
        {
            int engineIndex;
            float value;
        };

        void process (float* const* outputs, const float* const* inputs, int numSamples) override;
        void prepare (float rate, int numIn, int numOut) override;
        void setSideChainChannels (int n) override { sideChains = n; }
        void setTempo (float bpm) override
        {
            tempo = bpm;
            ++tempoCalls;
        }
        void setPosition (double p) override { position = p; }
        int getLatency (int blockSize) override { return blockSize % 32 == 0 ? 0 : unalignedLatency; }
        float setParameter (const qx::ParameterKey&, int engineIndex, float value) override;

        std::vector<Call> calls;
        int prepareCount = 0;
        float preparedRate = 0.0f;
        int preparedIn = -1, preparedOut = -1;
        int sideChains = -1;
        std::atomic<float> tempo { 0.0f };
        std::atomic<int> tempoCalls { 0 };
        std::atomic<double> position { -1.0 };
        int unalignedLatency = 32;
        float gain = 1.0f;
        float dc = 0.0f; // added to every output sample
        std::atomic<int> processCalls { 0 };
    };

    /** A setup with one of each parameter kind that matters to the core, over a RecordingEngine. */
    class TestSetup : public qx::PluginSetup
    {
    public:
        TestSetup();
        ~TestSetup() override;

        bool isFinished() override { return finished.load(); }
        void released() override { ++releasedCalls; }
        qx::Parameter* getParameter (const qx::ParameterKey& key) override;
        std::unique_ptr<juce::XmlElement> saveXml() override;
        void loadXml (juce::String& error, const juce::XmlElement& xml, int mode) override;
        Engine* getEngine() override { return &engine; }

        RecordingEngine engine;
        qx::Effect effect;
        std::atomic<bool> finished { true };
        int releasedCalls = 0;
        int loadCalls = 0;
        std::atomic<bool>* deletedFlag = nullptr;
    };

    /** Names of the test setup's parameters. */
    namespace names
    {
        inline const char* const gain = "gain";   // engine continuous, engine index 0
        inline const char* const power = "power"; // engine bool, index 10000, quiet
        inline const char* const mode = "mode";   // engine list of 3 states, index 1
        inline const char* const local = "local"; // plain float (setup only)
        inline const char* const tap = "tap";     // event, index 3
        inline const char* const sync = "sync";   // engine syncable (4 unsynced, 5 synced, 6 switch)
        inline const char* const label = "label"; // string
    }

    /** Switches of the product factories the test binary defines. */
    struct Factories
    {
        static std::function<qx::PluginSetup*()> makeSetup; // null: a new TestSetup
        static std::atomic<int> resourcesCreated;
        static std::atomic<int> resourcesDeleted;
        static bool resourcesFail;
    };

    /** A core over a TestSetup with the product's usual settings: stereo buses, latency reported,
        no undo at gesture end, no transport following (unless said otherwise). */
    class TestCore : public qx::PluginCore
    {
    public:
        explicit TestCore (const Settings& s = defaultSettings());
        static Settings defaultSettings();
        TestSetup* setup() const { return dynamic_cast<TestSetup*> (currentSetup()); }
        bool isBusesLayoutSupported (const BusesLayout& l) const override;
        void stateLoaded (int mode) override { lastStateLoadedMode = mode; }
        int lastStateLoadedMode = -1;
    };

    /** Prepares a core as a host would: layout, rate and block size. */
    void prepare (qx::PluginCore& core, double rate, int blockSize, int numIn = 2, int numOut = 2);
}
