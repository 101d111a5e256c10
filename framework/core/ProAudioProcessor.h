#pragma once

#include "framework/core/HostAsyncUpdater.h"
#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <memory>

namespace qx
{
    /** A simpler base for plug-in processors than qx::PluginCore: it answers the host's routine
        questions from a small settings record and moves what must not run on the host's threads
        to the message thread. State chunks the host sets are queued and applied later
        (applyState, in mode 2), parameter sets from the host are queued as host actions
        (applyParameter, source 2), and MIDI received on the audio thread is queued with
        queueMidiBlock and handed to handleMidiMessage afterwards.

        The product supplies prepareToPlay, releaseResources, processBlock, createEditor and the
        pure operations below.

        Threads: construct and destroy on the message thread. queueMidiBlock and queueMidiMessage
        run on the audio thread (a short lock, no allocation while the preallocated queue has
        room); setStateInformation and setParameter on any host thread. */
    class ProAudioProcessor : public juce::AudioProcessor
    {
    public:
        /** What a product passes to the constructor. Each builder returns a modified copy. */
        struct Settings
        {
            /** One stereo input bus "Input" and one stereo output bus "Output", both created with
                the activated-by-default flag off. */
            static juce::AudioProcessor::BusesProperties defaultBuses();

            juce::String name;
            bool acceptsMidi = false;
            bool producesMidi = false;
            juce::AudioProcessor::BusesProperties buses = defaultBuses();

            Settings withName (const juce::String& newName) const;
            Settings withAcceptsMidi (bool shouldAccept) const;
            Settings withProducesMidi (bool shouldProduce) const;
            Settings withBuses (const juce::AudioProcessor::BusesProperties& newBuses) const;
        };

        /** No name, no MIDI, the default buses. */
        static Settings defaultSettings() { return {}; }

        /** Told (processor, value) by notifyProcessorListeners, last added first. */
        class ProcessorListener
        {
        public:
            virtual ~ProcessorListener() = default;
            virtual void processorChanged (ProAudioProcessor& processor, int what) = 0;
        };

        explicit ProAudioProcessor (const Settings& settings);
        /** The same with juce::AudioProcessor's default buses. */
        ProAudioProcessor (const juce::String& name, bool acceptsMidi, bool producesMidi);
        ~ProAudioProcessor() override;

        //==============================================================================
        // Product hooks.
        /** One queued MIDI message, on the message thread; its time stamp is its sample offset
            since the queue was last emptied. */
        virtual void handleMidiMessage (const juce::MidiMessage& message) = 0;
        /** A parameter set to apply (source 2: the host). Message thread. */
        virtual void applyParameter (int parameterIndex, float value, int source) = 0;
        /** Writes the state in the given mode. */
        virtual void getState (juce::MemoryBlock& destination, int mode) = 0;
        /** A state chunk to load, on the message thread. */
        virtual void applyState (const void* data, int sizeInBytes, int mode) = 0;

        //==============================================================================
        // juce::AudioProcessor
        const juce::String getName() const override { return name; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return acceptsMidiFlag; }
        bool producesMidi() const override { return producesMidiFlag; }
        bool hasEditor() const override { return true; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        /** getState (destination, 2). */
        void getStateInformation (juce::MemoryBlock& destination) override;
        /** Queues a copy of the chunk (mode 2) for the message thread; size 0 or less is ignored.
            Any host thread; allocates. */
        void setStateInformation (const void* data, int sizeInBytes) override;

        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        /** The legacy host parameter read, left to the product. */
        float getParameter (int parameterIndex) override = 0;
        /** The legacy host parameter set: queued as a HostSetParameter. Any host thread. */
        void setParameter (int parameterIndex, float newValue) override;
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        //==============================================================================
        /** Queues the events of one host block, shifted by the samples queued before them since
            the queue was last emptied, and asks for a delivery. An empty block changes nothing.
            Audio thread: a short lock that no delivery holds while it calls handleMidiMessage. */
        void queueMidiBlock (const juce::MidiBuffer& block, int numSamples);
        /** Queues one message at the current offset and asks for a delivery. Audio thread. */
        void queueMidiMessage (const juce::MidiMessage& message);
        /** Hands every queued message, in order, to handleMidiMessage, then starts the offsets
            again at 0. The queue is taken out under the lock and delivered outside it. Message
            thread. */
        void deliverQueuedMidi();

        /** Applies a parameter set once: a set made from inside applyParameter is ignored. A
            source other than 2 (the host) also tells the host's listeners. Message thread. */
        void applyHostSetParameter (int parameterIndex, float value, int source);

        HostAsyncUpdater& getHostUpdater() noexcept { return *hostUpdater; }

        //==============================================================================
        juce::PropertySet& getProperties() noexcept { return properties; }
        /** Byte `index` of the flag table; 0 outside it. */
        juce::uint8 getFlag (int index) const noexcept;
        void setFlags (const juce::Array<juce::uint8>& newFlags) { flagTable = newFlags; }
        const juce::String& getDisplayText() const noexcept { return displayText; }
        void setDisplayText (const juce::String& text) { displayText = text; }

        /** Ignores null and a listener already added. */
        void addProcessorListener (ProcessorListener* listener);
        /** Removes the first match. */
        void removeProcessorListener (ProcessorListener* listener);
        /** Tells every processor listener, last added first. Message thread. */
        void notifyProcessorListeners (int what);

    private:
        struct QueuedState
        {
            juce::MemoryBlock data;
            int mode;
        };

        /** Chunks set by the host, applied on the message thread in arrival order. */
        struct StateQueue
        {
            explicit StateQueue (std::function<void()> drain);
            /** The notifier goes first, so no drain can start on a half-destroyed queue. */
            ~StateQueue();

            juce::CriticalSection lock;
            std::deque<QueuedState> messages;
            std::unique_ptr<RealtimeSafeNotifier> notifier;
        };

        void drainStateQueue();

        static constexpr size_t midiQueueBytes = 32768;

        juce::String name;
        bool acceptsMidiFlag = false, producesMidiFlag = false;
        int midiOffset = 0;
        juce::MidiBuffer queuedMidi, deliveringMidi;
        juce::CriticalSection midiLock;
        juce::CriticalSection deliveryLock; // one delivery at a time
        bool deliveringMidiNow = false;     // a delivery asked for from inside one returns at once
        bool deliverMidiAgain = false;      // ... and makes the one in progress go round again
        std::unique_ptr<MidiAsyncUpdater> midiUpdater;
        std::unique_ptr<HostAsyncUpdater> hostUpdater;
        int hostSetDepth = 0;
        std::unique_ptr<StateQueue> stateQueue;
        juce::PropertySet properties { false };
        juce::Array<juce::uint8> flagTable;
        juce::String displayText;
        juce::Array<ProcessorListener*> processorListeners;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProAudioProcessor)
    };
}
