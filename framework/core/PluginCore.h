#pragma once

#include "framework/core/HostEventsReceiver.h"
#include "framework/core/MidiLearner.h"
#include "framework/parameters/ParameterChange.h"
#include "framework/parameters/ParameterKey.h"
#include "framework/core/PluginSetup.h"
#include "framework/util/TapDetector.h"
#include "framework/state/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qx
{
    class PluginAutomation;
    class PresetManager;
    class SetupRunner;
    class RealtimeSafeNotifier;
    class AsapUpdater;

    /** The plug-in instance object: the juce::AudioProcessor JUCE's VST 2 and VST 3 wrappers
        drive. It owns the setup runner (which runs the current qx::PluginSetup on the audio
        thread), the host-events receiver, the undo history, the listeners and the host
        automations.

        Threads: processBlock and processBlockBypassed run on the audio thread and take no lock,
        allocate nothing and log nothing; everything else runs on the message thread unless said.
        The first live instance of the process creates the process-wide resources
        (createPluginResources), the last one deletes them. */
    class PluginCore : public juce::VSTCallbackHandler,
                       public juce::AudioProcessor,
                       public HostEventsReceiver::Delegate
    {
    public:
        /** What a product passes to the constructor. Each builder returns a modified copy. */
        struct Settings
        {
            Settings();

            Settings withLatencyReporting() const;
            Settings withoutUndoAtGestureEnd() const;
            Settings withoutTransportFollowing() const;
            Settings withBuses (const juce::AudioProcessor::BusesProperties& otherBuses) const;
            Settings withSpilloverSlots (int numSlots) const;

            juce::AudioProcessor::BusesProperties buses;
            bool followTransport = true;
            bool undoAtGestureEnd = true;
            bool reportLatency = false;
            int numSpilloverSlots = 4;
        };

        /** Told about tempo, layout, rate, undo, state loads, the preset source, the dirty flag
            and parameter changes; always on the message thread. Listeners are called last added
            first; one may remove itself (or another) while being called. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void bpmChanged (PluginCore&) {}
            virtual void busesLayoutChanged (PluginCore&) {}
            virtual void sampleRateChanged (PluginCore&) {}
            virtual void undoHistoryChanged (PluginCore&) {}
            virtual void stateLoaded (PluginCore&, int /*mode*/) {}
            virtual void stateChangeActivityChanged (PluginCore&, bool /*idle*/) {}
            virtual void presetSourceChanged (PluginCore&) {}
            virtual void dirtyChanged (PluginCore&) {}
            /** source: the object the caller named as the origin of the change, or null. */
            virtual void parameterValueChangedBy (PluginCore& core, const ParameterKey& key, const void* /*source*/)
            {
                parameterValueChanged (core, key);
            }
            virtual void parameterValueChanged (PluginCore&, const ParameterKey&) {}
            virtual void parameterSyncChangedBy (PluginCore& core, const ParameterKey& key, const void* /*source*/)
            {
                parameterSyncChanged (core, key);
            }
            virtual void parameterSyncChanged (PluginCore&, const ParameterKey&) {}
            virtual void parameterGestureBegan (PluginCore&, const ParameterKey&) {}
            virtual void parameterGestureEnded (PluginCore&, const ParameterKey&) {}
        };

        /** Told about every MIDI message the host sends (message thread). */
        class MidiListener
        {
        public:
            virtual ~MidiListener() = default;
            virtual void hostMidiReceived (PluginCore& core, const juce::MidiMessage& message) = 0;
        };

        /** What a learned controller or a tap button sends: value (negative: none), a position
            0..1 and a step flag. */
        struct ControlEvent
        {
            float value = -1.0f;
            float position = 0.0f;
            bool step = false;
        };

        explicit PluginCore (const Settings& settings);
        ~PluginCore() override;

        //==============================================================================
        // Product hooks.
        /** The editor's content; the base shows a red placeholder label. Owned by the caller. */
        virtual juce::Component* createEditorContent();
        /** The "confirmLosingChanges" preference; true without preferences. */
        virtual bool shouldConfirmLosingChanges();
        virtual bool ignoresQuietParameterChanges();
        virtual bool quietParameterChangesDirtyState();
        virtual bool handleMidiMessage (const juce::MidiMessage& message);
        /** Called at the end of every state load. */
        virtual void stateLoaded (int mode);
        virtual void setupWillChange (int mode, PluginSetup* incoming);
        virtual void setupChanged (int mode, PluginSetup* outgoing);

        //==============================================================================
        // juce::AudioProcessor
        const juce::String getName() const override;
        void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
        void releaseResources() override;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
        void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
        double getTailLengthSeconds() const override;
        bool acceptsMidi() const override;
        bool producesMidi() const override;
        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override;
        int getNumPrograms() override;
        int getCurrentProgram() override;
        void setCurrentProgram (int) override;
        const juce::String getProgramName (int) override;
        void changeProgramName (int, const juce::String&) override;
        /** The state document in full mode. Any thread. While a chunk the host set has not been
            applied yet, it is that chunk; afterwards, as long as nothing has changed the state
            since, it is still that chunk byte for byte.

            Always one whole state: on the message thread between operations it is written from
            the live state; on any other thread (or during an operation) it is the state the
            message thread published at the end of its last operation, with the values the host
            has set since on top. It never reads what the message thread is changing. May
            allocate; never waits for the message thread. */
        void getStateInformation (juce::MemoryBlock& destData) override;

        /** Any thread. A chunk the setup would refuse changes nothing. Otherwise every host
            parameter takes the chunk's value before this returns, host values still waiting for
            the message thread are dropped, and the chunk is posted to the message thread, which
            applies it (at once when called there or while rendering offline). Never waits for the
            message thread; may allocate. */
        void setStateInformation (const void* data, int sizeInBytes) override;
        void processorLayoutsChanged() override;
        bool isBusesLayoutSupported (const BusesLayout&) const override;

        //==============================================================================
        // juce::VSTCallbackHandler (JUCE's behaviour)
        juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float) override;

        //==============================================================================
        // HostEventsReceiver::Delegate
        void handleHostMidi (const juce::MidiMessage& message) override;
        void applyHostState (const juce::MemoryBlock& chunk) override;

        //==============================================================================
        void setReady() noexcept { ready = true; }
        bool isReady() const noexcept { return ready; }

        /** The processor to hand the host: this core once it is ready and the process-wide
            resources are initialised, otherwise a new qx::FailedAudioProcessor that owns this
            core. The first answer stands. Message thread (it may allocate). */
        juce::AudioProcessor* getProcessor();

        /** The setup of the current slot; null when the resources failed to initialise. */
        PluginSetup* currentSetup() const noexcept;
        SetupRunner* getRunner() const noexcept { return runner.get(); }

        /** State loads apply to the current setup (the default) instead of a new one. */
        void enableInPlaceStateLoad() noexcept { inPlaceStateLoads = true; }

        /** By default an in-place load holds the processor's callback lock, so no block runs
            meanwhile. A product whose setups hand a loaded state to the audio thread in one piece
            (and write nothing else the audio thread reads) switches it off: blocks then go on
            during a load. Construction only. */
        void disableStateLoadLock() noexcept { stateLoadLock = false; }
        juce::NamedValueSet& getUiState() noexcept { return uiState; }

        /** The last value of a MIDI controller, -1 before one arrived or outside 0..127. */
        int getMidiControllerValue (int number) const noexcept;
        bool isAudioThreadActive (juce::uint32 milliseconds) const noexcept;
        double getTransportPosition() const noexcept { return transportPosition.load(); }
        float getHostBpm() const noexcept { return hostBpm.load(); }
        float getInternalBpm() const noexcept { return internalBpm; }
        int getBpmSource() const noexcept { return bpmSource.load(); }
        bool isUndoAtGestureEnd() const noexcept { return undoAtGestureEnd; }
        bool isIdle() const noexcept { return stateChangeDepth == 0; }
        bool isLoadingState() const noexcept { return loadingState; }
        void setSpilloversGetSilence (bool shouldGetSilence) noexcept;
        /** The latency the setup needs at the last block size, which the host has been or is
            about to be told (a change the audio thread finds reaches the host from the message
            thread). Any thread. */
        int getLatencyReported() const noexcept { return latencySamples.load(); }

        /** MIDI learn: while the window runs, host MIDI goes to the learner only (see
            qx::MidiLearner::runModal). Message thread. */
        void runMidiLearn (juce::Component& window, std::function<void (int)> onFinished = {});
        bool hasMidiLearnCaptures() const noexcept { return midiLearner.hasCapturedMessages(); }
        const MidiPresetTrigger& getLearnedMidiTrigger() const noexcept { return midiLearner.getAssignment(); }

        void addMidiListener (MidiListener* l) { midiListeners.add (l); }
        void removeMidiListener (MidiListener* l) { midiListeners.remove (l); }

        /** Number of live, listed instances in the process. */
        static int getNumLiveInstances();

        /** The next number of the series that orders host values and host state chunks. Any
            thread; real-time safe. */
        juce::uint64 nextHostEventSerial() noexcept { return hostEventSerial.fetch_add (1) + 1; }

        //==============================================================================
        /** One operation of the message thread that changes what the state document holds.
            While the outermost scope is open, a save on another thread returns the state from
            before it; when it closes after a change (markChanged(), or any of the core's own
            setters and loads inside it), the new state is published for those saves. An
            operation made of several steps (a preset load and its preset source, say) holds
            one scope around all of them. Scopes nest. Message thread; the publication
            allocates. */
        class ScopedStateEdit
        {
        public:
            explicit ScopedStateEdit (PluginCore& coreToEdit) noexcept;
            ~ScopedStateEdit();

            /** The operation has changed the document (the core's setters say so themselves). */
            void markChanged() noexcept { core.stateEdited = true; }

        private:
            PluginCore& core;
            JUCE_DECLARE_NON_COPYABLE (ScopedStateEdit)
        };

        //==============================================================================
        // The state document (modes: 0 full, 1 setup only, 2 setup and tempo). These three read
        // the live state and so run on the message thread only; another thread saves through
        // getStateInformation.
        std::unique_ptr<juce::XmlElement> getStateXml (int mode);
        void writeStateToMemory (juce::MemoryBlock& dest, int mode);
        void getStateData (juce::MemoryBlock& dest, int mode);

        /** Applies a document; empty on success, else the error text. A document the setup
            rejects changes neither the dirty flag, the preset source, the tempo nor the undo
            history. */
        juce::String loadStateXml (const juce::XmlElement& xml, int mode);

        /** Reads a binary-XML chunk through the safe loader, then loadStateXml. A chunk that
            does not read back is an error and changes nothing. size 0 does nothing. */
        juce::String loadStateFromMemory (const void* data, int size, int mode);

        /** Loads a state file in setup-only mode; on success the preset source becomes
            ("", "Initial Preset", presetId), the state is clean and the undo history restarts.
            A failure changes nothing and reports its text. */
        juce::Result loadStateFromFile (const juce::File& file, const juce::String& presetId);

        //==============================================================================
        // Setters (message thread). source is the caller's object, passed to listeners.
        ParameterChange setParameterTextValue (const ParameterKey& key, const juce::String& value, const void* source = nullptr);
        ParameterChange setParameterIndexValue (const ParameterKey& key, int index, const void* source = nullptr);
        ParameterChange setParameterSynced (const ParameterKey& key, bool synced, const void* source = nullptr);
        ParameterChange setParameterBoolValue (const ParameterKey& key, bool value, bool notify, const void* source = nullptr);
        ParameterChange setParameterPlainValue (const ParameterKey& key, float value, bool notify, const void* source = nullptr);
        /** value is clamped to 0..1; a value that is not a number changes nothing. */
        ParameterChange setParameterNormalisedValue (const ParameterKey& key, float value, bool notify);

        void beginParameterGesture (const ParameterKey& key, bool notify);
        void endParameterGesture (const ParameterKey& key, bool notify);
        bool isGestureOpen (const ParameterKey& key) const;

        void setDirty (bool isDirty, bool notify);
        bool isDirty() const noexcept { return dirty; }

        void setPresetSource (const juce::String& bankName, const juce::String& presetName, const juce::String& presetId);

        float getEffectiveBpm() const;
        void setSetupBpm (float bpm, bool notify);
        void setInternalBpm (float bpm, bool notify);
        bool setBpm (float bpm, bool notify);
        void setBpmSource (int source, bool notify);

        /** Registers a host parameter (the processor owns it from then on). Construction only. */
        void addAutomation (PluginAutomation* automation);
        const juce::Array<PluginAutomation*>& getAutomations() const noexcept { return automations; }

        void dispatchControlEvent (const ParameterKey& key, const ControlEvent& event, bool notify);

        /** Saves the current state into a preset slot under the slot's stored name; answers
            whether the database took it. */
        bool overwritePreset (PresetManager& manager, int bank, int index);

        void addListener (Listener* l);
        void removeListener (Listener* l);
        using juce::AudioProcessor::addListener; // the host's processor listeners stay reachable
        using juce::AudioProcessor::removeListener;

        //==============================================================================
        // Undo history (snapshots in setup-and-tempo mode).
        void pushUndoSnapshot (const juce::String& description, bool notify);
        void resetUndoHistory (const juce::String& description);
        bool canUndo() const;
        bool canRedo() const;
        void undo();
        void redo();
        UndoHistory& getUndoHistory() noexcept { return undoHistory; }

    private:
        class BpmNotifier;
        class LayoutNotifier;
        class RateNotifier;

        void checkLayout();
        void checkSampleRate();
        /** Records the setup's latency for the block size; answers whether it changed. Any
            thread, real-time safe: the caller tells the host. */
        bool checkLatency (int hostBlockSize);
        ParameterChange finishSetter (const ParameterKey& key, ParameterChange result, bool notify,
                                      const void* source, bool syncChange);
        void changeStateDepth (int delta);
        bool isNewerHostStateOnItsWay() const;
        /** The live state for the saves off the message thread. Message thread. */
        void publishState();
        /** The last published state with the host values set since on top. Any thread. */
        void writePublishedState (juce::MemoryBlock& dest) const;
        /** True while a host value for the key is being handed to the setup. */
        bool isApplyingHostValue (const ParameterKey& key) const;
        /** True when the host has set a value since the event with this serial (a chunk). Any thread. */
        bool hostSetValuesAfter (juce::uint64 serial) const noexcept;
        void tap (const ParameterKey& key, bool notify);
        static float sanitiseBpm (double bpm, float fallback) noexcept;

        bool ready = false;
        bool inPlaceStateLoads = true;
        bool stateLoadLock = true;
        bool dirty = false;
        juce::NamedValueSet uiState;
        juce::ListenerList<Listener> listeners;
        juce::ListenerList<MidiListener> midiListeners;
        ParameterKey tapKey;
        TapDetector tapDetector;
        std::array<std::atomic<int>, 128> controllerValues;
        bool reportLatency;
        // Written by prepareToPlay and the audio thread; the message thread reports it to the
        // host (setLatencySamples), through latencyNotifier when the audio thread changed it.
        std::atomic<int> latencySamples { 0 };
        std::unique_ptr<RealtimeSafeNotifier> latencyNotifier;
        juce::AudioProcessor::BusesLayout channelLayout;
        std::unique_ptr<LayoutNotifier> busesLayoutNotifier;
        float sampleRate = 0.0f;
        std::unique_ptr<RateNotifier> sampleRateNotifier;
        std::atomic<int> bpmSource { 0 };
        float internalBpm = 120.0f;
        std::atomic<float> hostBpm { 120.0f };
        std::unique_ptr<BpmNotifier> bpmNotifier;
        bool followTransport;
        std::atomic<double> transportPosition { 0.0 };
        std::atomic<juce::uint32> lastBlockTime { 0 };
        bool loadingState = false;
        std::unique_ptr<SetupRunner> runner;
        HostEventsReceiver receiver;
        MidiLearner midiLearner;
        UndoHistory undoHistory;
        bool undoAtGestureEnd;
        juce::Array<PluginAutomation*> automations;
        std::map<ParameterKey, std::set<PluginAutomation*>> openGestures;
        std::vector<ParameterKey> gestureOrder;
        std::atomic<juce::AudioProcessor*> processorForHost { nullptr };
        int stateChangeDepth = 0;
        bool listed = false;

        // The host's state chunks. setStateInformation reads each one with `stateReader` under
        // `hostStateWriteLock` (host threads, in turn); `hostState`, `hostStatePending`,
        // `stateAfterHostLoad` and the poster fields are shared with getStateInformation and the
        // message thread under `hostStateLock`, which is only held to copy or compare them.
        // Neither lock is ever taken on the audio thread.
        std::unique_ptr<PluginSetup::StateReader> stateReader;
        juce::CriticalSection hostStateWriteLock, hostStateLock;
        juce::MemoryBlock hostState;          // the last chunk the host set that reads as a state
        bool hostStatePending = false;        // hostState waits for the message thread
        juce::MemoryBlock stateAfterHostLoad; // the document written right after hostState landed
        std::atomic<juce::uint64> hostEventSerial { 0 };
        std::atomic<juce::uint64> hostStateSerial { 0 }; // serial of the last chunk the host set
        juce::uint64 keepHostValuesAfter = 0;            // during a host chunk's load: its serial
        bool hostValuesKeptDuringLoad = false;
        bool postingHostState = false; // a chunk is being posted (guarded by hostStateLock)
        juce::Thread::ThreadID hostStatePoster = {};

        // The state the saves off the message thread return. The message thread writes a new
        // record after each operation that changed the document and swaps it in under
        // `publishedStateLock`, which is only held to swap or copy the pointer; a record is
        // never changed once published. Neither is ever touched on the audio thread.
        struct PublishedState;
        std::shared_ptr<const PublishedState> publishedState;
        mutable juce::SpinLock publishedStateLock;
        int stateEditDepth = 0;             // open ScopedStateEdit scopes (message thread)
        bool stateEdited = false;           // the document changed inside them
        bool hostValuesUnpublished = false; // host values reached the setup since the last publication

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCore)
    };
}
