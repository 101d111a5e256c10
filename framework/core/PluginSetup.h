#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/parameters/ParameterChange.h"
#include "framework/parameters/ParameterKey.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qx
{
    class Parameter;
    class SetupRunner;

    /** One complete configuration of the plug-in's effect: its parameters (addressed by
        qx::ParameterKey), the preset it came from, its own tempo, the layout and sample rate its
        engine was prepared for, and the DSP behind it (its Engine).

        Threads: the setters, pushParameterToEngine, setSampleRate, setBusesLayout and loadXml run
        on the message thread; process, sendPositionToEngine and getLatency run on the audio
        thread; sendTempoToEngine runs on either (the host's tempo arrives with a block, the
        panel's own tempo and a change of tempo source come from the message thread).
        requestSideChainChannels may be called from any thread. An engine takes what the message
        thread hands it (parameters, tempo, switches) as posted values at its next block start, as
        the effect models do; it never writes one piece of its state from two threads.

        Every getter and setter by key answers neutrally (false, 0, an empty text, no change) for a
        key the setup does not hold. */
    class PluginSetup
    {
    public:
        /** The interface between a setup and its DSP. prepare() runs on the message thread while no
            block is processed; process() on the audio thread and must not allocate or lock. */
        class Engine
        {
        public:
            virtual ~Engine() = default;

            /** Processes numSamples samples (0 or more) from inputs into outputs. Audio thread. */
            virtual void process (float* const* outputs, const float* const* inputs, int numSamples);

            /** Prepares for a sample rate (Hz, 11025..192000) and the main buses' channel counts. */
            virtual void prepare (float sampleRate, int numInputChannels, int numOutputChannels);

            virtual void setSideChainChannels (int numChannels);

            /** Tempo in beats per minute. Audio or message thread, also while a block runs: the
                engine posts it and takes it at its next block start. */
            virtual void setTempo (float bpm);

            /** Transport position in whole notes. Audio thread, before the block it belongs to. */
            virtual void setPosition (double wholeNotes);

            /** Latency in samples for host blocks of blockSize samples. */
            virtual int getLatency (int blockSize);

            /** Hands one parameter value (plain units, or 0/1 for switches) to the DSP under the
                parameter's engine index; answers the model's normalised value (unused). */
            virtual float setParameter (const ParameterKey& key, int engineIndex, float value);

            virtual void advanceTime (int milliseconds);
        };

        /** Reads state documents away from the setup it came from, so that a host thread can
            learn what a document would give before the message thread applies it. A reader
            never touches a live setup; it is used by one thread at a time (the caller keeps it
            so) and allocates. */
        class StateReader
        {
        public:
            virtual ~StateReader() = default;

            /** Checks a "setup" element as loadXml (mode) would and takes its values in; answers
                an empty text when loadXml would accept it, otherwise loadXml's error. */
            virtual juce::String read (const juce::XmlElement& xml, int mode) = 0;

            /** After a successful read: the normalised value the document gives the key. False
                when the reader cannot tell (the key is unknown or the document leaves it). */
            virtual bool getNormalisedValue (const ParameterKey& key, float& value) const = 0;
        };

        PluginSetup();
        virtual ~PluginSetup();

        /** A reader for this kind of setup's documents. The base reads into a setup of its own
            from createPluginSetup() (null when that gives none); a setup can offer a lighter one.
            Message thread; allocates. */
        virtual std::unique_ptr<StateReader> createStateReader();

        /** Writes the host's normalised value of a key into a state document this setup wrote
            (or a host chunk for it): as the parameter's value when `asValue` (the host set it and
            the setup has not had it yet), and in every case so that a reader gives the host
            exactly this value back while the parameter holds the value it stands for. The base
            writes nothing. Any thread; reads the setup's parameter description only; allocates. */
        virtual void writeHostValue (juce::XmlElement& document, const ParameterKey& key, float normalisedValue, bool asValue);

        //==============================================================================
        /** A spilled-over setup is retired once this answers true (the base: at once). Audio thread. */
        virtual bool isFinished();

        /** Called once when the setup leaves the current slot. */
        virtual void released();

        /** Called by every setter after the parameter took the value: pushes it to the engine and
            returns the result unchanged. */
        virtual ParameterChange applyParameterChange (const ParameterKey& key, ParameterChange result);

        /** The parameter for a key, or null when the setup has none. */
        virtual Parameter* getParameter (const ParameterKey& key) = 0;

        /** Sends one parameter's value(s) to the engine, by the parameter's kind. Message thread. */
        virtual void pushParameterToEngine (const ParameterKey& key);

        /** The "setup" element of the state document; owned by the caller. */
        virtual std::unique_ptr<juce::XmlElement> saveXml() = 0;

        /** Reads a "setup" element; error stays empty on success, else holds the failure text. */
        virtual void loadXml (juce::String& error, const juce::XmlElement& xml, int mode) = 0;

        /** The engine, or null when the setup has none (then nothing reaches any DSP). */
        virtual Engine* getEngine() = 0;

        //==============================================================================
        bool hasParameter (const ParameterKey& key);
        int getParameterKind (const ParameterKey& key);
        bool getParameterBoolValue (const ParameterKey& key);
        float getParameterNormalisedValue (const ParameterKey& key);
        float getParameterPlainValue (const ParameterKey& key);
        int getParameterIndexValue (const ParameterKey& key);
        int getParameterNumStates (const ParameterKey& key);
        bool isParameterSynced (const ParameterKey& key);
        float getParameterDefaultNormalisedValue (const ParameterKey& key);
        float getParameterDefaultPlainValue (const ParameterKey& key);
        juce::String getParameterTextValue (const ParameterKey& key);
        juce::String getParameterValueText (const ParameterKey& key, bool withUnit);
        juce::String getParameterUnit (const ParameterKey& key);
        juce::String getParameterStateText (const ParameterKey& key, int index);
        juce::String getParameterDisplayName (const ParameterKey& key);
        /** The parameter's annotations; one shared empty set for an unknown key. */
        const juce::PropertySet& getParameterProperties (const ParameterKey& key);
        bool isParameterPersistent (const ParameterKey& key);
        bool isParameterQuiet (const ParameterKey& key);

        //==============================================================================
        ParameterChange setParameterBoolValue (const ParameterKey& key, bool value);
        ParameterChange setParameterNormalisedValue (const ParameterKey& key, float value);
        ParameterChange setParameterPlainValue (const ParameterKey& key, float value);
        ParameterChange setParameterIndexValue (const ParameterKey& key, int index);
        ParameterChange setParameterSynced (const ParameterKey& key, bool synced);
        ParameterChange setParameterTextValue (const ParameterKey& key, const juce::String& text);

        //==============================================================================
        /** Stores the setup's own tempo (bpm) when it differs; answers whether it changed. Does
            not reach the engine. */
        bool setTempo (float bpm);
        float getTempo() const noexcept { return tempo; }

        /** Hands a tempo to the engine. Audio or message thread (see the class note). */
        void sendTempoToEngine (float bpm);
        /** Hands the transport position to the engine. Audio thread. */
        void sendPositionToEngine (double wholeNotes);
        int getLatency (int blockSize);

        /** Stores the rate and prepares the engine when it differs from the stored one. */
        void setSampleRate (float newSampleRate);
        float getSampleRate() const noexcept { return sampleRate; }

        /** Stores the layout and prepares the engine when its inputs or outputs differ. */
        void setBusesLayout (const juce::AudioProcessor::BusesLayout& layout);
        const juce::AudioProcessor::BusesLayout& getBusesLayout() const noexcept { return busesLayout; }

        /** Asks for n side-chain channels; applied by the audio thread before the next block. */
        void requestSideChainChannels (int n);

        /** One block through the engine. Audio thread; allocates nothing. */
        void process (float* const* outputs, const float* const* inputs, int numSamples);

        /** Marks the setup released and calls released(). */
        void releaseFromCurrentSlot();
        bool isReleased() const noexcept { return isReleasedFlag; }

        int64_t getSamplesProcessed() const noexcept { return samplesProcessed.load (std::memory_order_relaxed); }

        bool setSourceBankName (const juce::String& name);
        bool setSourcePresetName (const juce::String& name);
        bool setSourcePresetId (const juce::String& presetId);
        const juce::String& getSourceBankName() const noexcept { return sourceBankName; }
        const juce::String& getSourcePresetName() const noexcept { return sourcePresetName; }
        const juce::String& getSourcePresetId() const noexcept { return sourcePresetId; }

        /** The rate handed to the engine for a stored rate: 44100 for 0 (or a value that is not a
            finite number), otherwise the rate clamped to 11025..192000. */
        static float effectiveSampleRate (float storedRate) noexcept;

    private:
        void prepareEngine();
        void applySideChains();
        template <typename Setter>
        ParameterChange setWith (const ParameterKey& key, Setter&& setter);

        juce::String sourceBankName, sourcePresetName, sourcePresetId;
        float tempo = 120.0f;
        std::atomic<int> sideChainChannels { 0 };
        std::atomic<bool> sideChainChanged { false };
        juce::AudioProcessor::BusesLayout busesLayout;
        float sampleRate = 0.0f;
        bool isReleasedFlag = false;
        std::atomic<int64_t> samplesProcessed { 0 };

        // Intrusive link of the lock-free retirement list (see LockFreeGarbageCollection).
        std::atomic<PluginSetup*> nextRetired { nullptr };
        template <typename, int>
        friend class LockFreeGarbageCollection;

        JUCE_DECLARE_NON_COPYABLE (PluginSetup)
    };
}

/** Product factory: a fresh setup of the product (the core's first setup, a state load into a new
    setup, the content of an empty preset slot). Message thread. */
qx::PluginSetup* createPluginSetup();
