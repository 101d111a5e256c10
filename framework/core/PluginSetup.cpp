/*
 * Carries parameter changes, timing and audio from a plug-in setup to its sound engine. A setter
 * finds the parameter by key, changes it through setWith() and passes the result to
 * applyParameterChange(), which pushes the value to the engine in the form its kind needs. The
 * getters use the same lookup and answer with neutral values for unknown keys. Sample rate and bus
 * layout are kept here and trigger prepareEngine(), whereas side-chain requests are left in
 * atomics and picked up at the start of process(). The engine may be absent, so calls to it follow
 * a null test.
 */
#include "framework/core/PluginSetup.h"

#include "framework/parameters/Parameter.h"
#include "framework/parameters/ParameterKinds.h"

#include <cmath>

namespace qx
{
    //==============================================================================
    void PluginSetup::Engine::process (float* const*, const float* const*, int) {}
    void PluginSetup::Engine::prepare (float, int, int) {}
    void PluginSetup::Engine::setSideChainChannels (int) {}
    void PluginSetup::Engine::setTempo (float) {}
    void PluginSetup::Engine::setPosition (double) {}
    // Zero here is the same answer PluginSetup::getLatency() gives when there is no engine at all.
    int PluginSetup::Engine::getLatency (int) { return 0; }
    float PluginSetup::Engine::setParameter (const ParameterKey&, int, float) { return 0.0f; }
    void PluginSetup::Engine::advanceTime (int) {}

    //==============================================================================
    PluginSetup::PluginSetup() = default;
    PluginSetup::~PluginSetup() = default;

    bool PluginSetup::isFinished() { return true; }
    void PluginSetup::released() {}

    ParameterChange PluginSetup::applyParameterChange (const ParameterKey& key, ParameterChange result)
    {
        // The push does not depend on result.changed: setting a parameter to the value it already
        // has sends that value to the engine again.
        pushParameterToEngine (key);
        return result;
    }

    void PluginSetup::pushParameterToEngine (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        auto* engine = getEngine();

        // Without an engine the new value simply stays in the parameter; nothing is queued for
        // later.
        if (p == nullptr || engine == nullptr)
            return;

        // One key stands for three engine values here: the switch, the unsynced value and the
        // synced one. All three are sent on each push, whichever of them changed, and the return
        // skips the switch on kinds below.
        if (auto* syncable = dynamic_cast<EngineSyncableParameter*> (p))
        {
            auto* syncSwitch = &syncable->getSyncSwitch();
            auto* unsynced = &syncable->getUnsyncedValue();
            auto* synced = &syncable->getSyncedValue();

            engine->setParameter (key, syncSwitch->getEngineIndex(), syncSwitch->getBoolValue() ? 1.0f : 0.0f);
            engine->setParameter (key, unsynced->getEngineIndex(), unsynced->getPlainValue());
            (void) unsynced->getNormalisedValue();
            // The synced value travels as its index, so index 3 reaches the engine as 3.0.
            engine->setParameter (key, synced->getEngineIndex(), (float) synced->getIndexValue());
            return;
        }

        // For constants and events a negative index means there is nothing to send. The other
        // engine kinds forward the index untested, so they need a valid one.
        const auto index = p->getEngineIndex();

        switch (p->getKind())
        {
            case 1: // constant
                if (index >= 0)
                    engine->setParameter (key, index, p->getPlainValue());
                break;

            case 2: // engine continuous
                engine->setParameter (key, index, p->getPlainValue());
                (void) p->getNormalisedValue();
                break;

            case 5: // engine bool
                // The engine takes floats only, so a bool is sent as exactly 1 or 0.
                engine->setParameter (key, index, p->getBoolValue() ? 1.0f : 0.0f);
                break;

            case 7: // engine discrete
            case 9: // engine list
                engine->setParameter (key, index, p->getPlainValue());
                break;

            case 13: // event: a momentary value, sent once and then cleared
                if (index >= 0)
                {
                    const auto v = p->getPlainValue();

                    // Zero is the resting state and is not sent. A value of 1 is sent once and
                    // reset to 0, so the next push sends nothing.
                    if (v != 0.0f)
                    {
                        engine->setParameter (key, index, v);
                        // Cleared on the parameter itself and not through
                        // setParameterPlainValue(), which would come back into this method.
                        p->setPlainValue (0.0f);
                    }
                }
                break;

            // A new kind that the engine must hear about needs its own case, or its changes end
            // here without notice.
            default: // float, bool, discrete, list, string: they live in the setup only
                break;
        }
    }

    //==============================================================================
    namespace
    {
        // Reads documents into a setup that nothing else sees: exactly what a load would give,
        // at the cost of a whole setup (and its engine) per reader.
        class ScratchSetupReader final : public PluginSetup::StateReader
        {
        public:
            // Takes ownership of the raw pointer; the setup is deleted together with the reader.
            explicit ScratchSetupReader (PluginSetup* setupToUse) : scratch (setupToUse) {}

            juce::String read (const juce::XmlElement& xml, int mode) override
            {
                // The text is whatever loadXml() writes into it, so it stays empty if nothing is
                // reported.
                juce::String error;
                scratch->loadXml (error, xml, mode);
                return error;
            }

            bool getNormalisedValue (const ParameterKey& key, float& value) const override
            {
                // On an unknown key value is left untouched and false is returned, which keeps
                // "not there" apart from a real 0.
                if (! scratch->hasParameter (key))
                    return false;

                value = scratch->getParameterNormalisedValue (key);
                return true;
            }

        private:
            std::unique_ptr<PluginSetup> scratch;
        };
    }

    void PluginSetup::writeHostValue (juce::XmlElement&, const ParameterKey&, float, bool) {}

    std::unique_ptr<PluginSetup::StateReader> PluginSetup::createStateReader()
    {
        if (auto* scratch = createPluginSetup())
            return std::make_unique<ScratchSetupReader> (scratch);

        // When no setup can be made the result is a null pointer, so callers must test it before
        // reading.
        return {};
    }

    bool PluginSetup::hasParameter (const ParameterKey& key) { return getParameter (key) != nullptr; }

    int PluginSetup::getParameterKind (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        // Kind 0 stands for an unknown key; pushParameterToEngine() has no case for it.
        return p != nullptr ? p->getKind() : 0;
    }

    bool PluginSetup::getParameterBoolValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr && p->getBoolValue();
    }

    float PluginSetup::getParameterNormalisedValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        // An unknown key and a parameter at its minimum can both give 0; hasParameter() tells them
        // apart.
        return p != nullptr ? p->getNormalisedValue() : 0.0f;
    }

    float PluginSetup::getParameterPlainValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getPlainValue() : 0.0f;
    }

    int PluginSetup::getParameterIndexValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getIndexValue() : 0;
    }

    int PluginSetup::getParameterNumStates (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getNumStates() : 0;
    }

    bool PluginSetup::isParameterSynced (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr && p->isSynced();
    }

    float PluginSetup::getParameterDefaultNormalisedValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getDefaultNormalisedValue() : 0.0f;
    }

    float PluginSetup::getParameterDefaultPlainValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getDefaultPlainValue() : 0.0f;
    }

    juce::String PluginSetup::getParameterTextValue (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getTextValue() : juce::String();
    }

    juce::String PluginSetup::getParameterValueText (const ParameterKey& key, bool withUnit)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getValueText (withUnit) : juce::String();
    }

    juce::String PluginSetup::getParameterUnit (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getUnit() : juce::String();
    }

    juce::String PluginSetup::getParameterStateText (const ParameterKey& key, int index)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getStateText (index) : juce::String();
    }

    juce::String PluginSetup::getParameterDisplayName (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr ? p->getDisplayName() : juce::String();
    }

    const juce::PropertySet& PluginSetup::getParameterProperties (const ParameterKey& key)
    {
        if (auto* p = getParameter (key))
            return p->getProperties();

        // The method returns a reference, so the empty set must outlive the call; a static one
        // serves every unknown key.
        static const juce::PropertySet none;
        return none;
    }

    bool PluginSetup::isParameterPersistent (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr && p->isPersistent();
    }

    bool PluginSetup::isParameterQuiet (const ParameterKey& key)
    {
        auto* p = getParameter (key);
        return p != nullptr && p->isQuiet();
    }

    //==============================================================================
    template <typename Setter>
    ParameterChange PluginSetup::setWith (const ParameterKey& key, Setter&& setter)
    {
        auto* p = getParameter (key);

        // An unknown key yields a default result and never reaches applyParameterChange().
        if (p == nullptr)
            return {};

        ParameterChange result;
        result.changed = setter (*p);
        // The state counts as changed only if the value really changed and the parameter is
        // persistent. Changing a non-persistent one gives changed = true and stateChanged = false.
        result.stateChanged = result.changed && p->isPersistent();
        return applyParameterChange (key, result);
    }

    ParameterChange PluginSetup::setParameterBoolValue (const ParameterKey& key, bool value)
    {
        return setWith (key, [value] (Parameter& p)
                        { return p.setBoolValue (value); });
    }

    ParameterChange PluginSetup::setParameterNormalisedValue (const ParameterKey& key, float value)
    {
        return setWith (key, [value] (Parameter& p)
                        { return p.setNormalisedValue (value); });
    }

    ParameterChange PluginSetup::setParameterPlainValue (const ParameterKey& key, float value)
    {
        return setWith (key, [value] (Parameter& p)
                        { return p.setPlainValue (value); });
    }

    ParameterChange PluginSetup::setParameterIndexValue (const ParameterKey& key, int index)
    {
        return setWith (key, [index] (Parameter& p)
                        { return p.setIndexValue (index); });
    }

    ParameterChange PluginSetup::setParameterSynced (const ParameterKey& key, bool synced)
    {
        return setWith (key, [synced] (Parameter& p)
                        { return p.setSynced (synced); });
    }

    ParameterChange PluginSetup::setParameterTextValue (const ParameterKey& key, const juce::String& text)
    {
        // Capturing by reference is enough because setWith() runs the setter before it returns,
        // while text is still alive.
        return setWith (key, [&text] (Parameter& p)
                        { return p.setTextValue (text); });
    }

    //==============================================================================
    bool PluginSetup::setTempo (float bpm)
    {
        // Only stores the tempo and reports whether it differs. The engine hears of it through
        // sendTempoToEngine(), which in turn does not touch the stored value.
        if (bpm == tempo)
            return false;

        tempo = bpm;
        return true;
    }

    void PluginSetup::sendTempoToEngine (float bpm)
    {
        if (auto* e = getEngine())
            e->setTempo (bpm);
    }

    void PluginSetup::sendPositionToEngine (double wholeNotes)
    {
        if (auto* e = getEngine())
            e->setPosition (wholeNotes);
    }

    int PluginSetup::getLatency (int blockSize)
    {
        auto* e = getEngine();
        return e != nullptr ? e->getLatency (blockSize) : 0;
    }

    float PluginSetup::effectiveSampleRate (float storedRate) noexcept
    {
        // Zero, NaN and infinity mean there is no usable rate, and 44100 is used instead.
        if (storedRate == 0.0f || ! std::isfinite (storedRate))
            return 44100.0f;

        // Any other rate is clamped: 8000 becomes 11025, 384000 becomes 192000, and 48000 passes
        // unchanged.
        return juce::jlimit (11025.0f, 192000.0f, storedRate);
    }

    void PluginSetup::setSampleRate (float newSampleRate)
    {
        if (newSampleRate == sampleRate)
            return;

        // The rate is stored as given and corrected only in prepareEngine(), so the test above
        // compares what callers actually passed.
        sampleRate = newSampleRate;
        prepareEngine();
    }

    void PluginSetup::setBusesLayout (const juce::AudioProcessor::BusesLayout& layout)
    {
        // Both bus lists must match for the call to be skipped, which avoids preparing the engine
        // again for the same layout.
        if (layout.inputBuses == busesLayout.inputBuses && layout.outputBuses == busesLayout.outputBuses)
            return;

        busesLayout = layout;
        prepareEngine();
    }

    void PluginSetup::prepareEngine()
    {
        auto* e = getEngine();

        if (e == nullptr)
            return;

        // Bus 0 is the main bus on each side; a side without buses counts as 0 channels.
        const auto numIn = busesLayout.inputBuses.isEmpty() ? 0 : busesLayout.inputBuses.getReference (0).size();
        const auto numOut = busesLayout.outputBuses.isEmpty() ? 0 : busesLayout.outputBuses.getReference (0).size();

        e->prepare (effectiveSampleRate (sampleRate), numIn, numOut);
        // Preparing does not pass on the side chain, and a new layout may have changed how many
        // channels it can have, so the count is sent again.
        applySideChains();
    }

    void PluginSetup::applySideChains()
    {
        auto* e = getEngine();

        if (e == nullptr)
            return;

        // The side chain is the second input bus. A request for 2 channels gives 1 on a mono bus
        // and 0 when that bus is missing.
        const auto available = busesLayout.inputBuses.size() > 1 ? busesLayout.inputBuses.getReference (1).size() : 0;
        e->setSideChainChannels (juce::jmin (sideChainChannels.load(), available));
    }

    void PluginSetup::requestSideChainChannels (int n)
    {
        // The count is stored before the flag is raised, so a process() call that sees the flag
        // also sees the new count. Repeating the same count raises nothing, and several requests
        // between two blocks end in one update with the latest count.
        if (sideChainChannels.exchange (n) != n)
            sideChainChanged.exchange (true);
    }

    void PluginSetup::process (float* const* outputs, const float* const* inputs, int numSamples)
    {
        // The flag is cleared before the count is read. A request that arrives in between raises
        // it again and is handled in the next block, so none is lost.
        if (sideChainChanged.exchange (false))
            applySideChains();

        if (auto* e = getEngine())
            e->process (outputs, inputs, numSamples);

        // Samples are counted even without an engine. Relaxed order makes the addition atomic but
        // gives readers no guarantee about other data written by this thread.
        samplesProcessed.fetch_add (numSamples, std::memory_order_relaxed);
    }

    void PluginSetup::releaseFromCurrentSlot()
    {
        // Set before the hook runs, so released() already finds the setup marked as released.
        isReleasedFlag = true;
        released();
    }

    bool PluginSetup::setSourceBankName (const juce::String& name)
    {
        // As with the two setters below, false means nothing changed, which lets a caller skip any
        // follow-up work.
        if (name == sourceBankName)
            return false;

        sourceBankName = name;
        return true;
    }

    bool PluginSetup::setSourcePresetName (const juce::String& name)
    {
        if (name == sourcePresetName)
            return false;

        sourcePresetName = name;
        return true;
    }

    bool PluginSetup::setSourcePresetId (const juce::String& presetId)
    {
        if (presetId == sourcePresetId)
            return false;

        sourcePresetId = presetId;
        return true;
    }
}
