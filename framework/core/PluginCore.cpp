/*
 * Connects the host, the editor and the sound-producing setup through one JUCE processor, and
 * keeps the parameter state consistent across the threads that use it. An audio block first lets a
 * waiting setup swap in, then passes tempo and position to the current setup and lets the runner
 * render. The parameter setters change the setup inside a ScopedStateEdit and go through
 * finishSetter, which marks the state edited and tells listeners. A host chunk is recorded under
 * hostStateLock, posted to the receiver and landed in applyHostState; until then saves answer with
 * that chunk. Without process-wide resources a core has no runner, so runner and currentSetup()
 * can be null.
 */
#include "framework/core/PluginCore.h"

#include "gui/editor/PluginEditorComponent.h"

#include "framework/threads/AsapUpdater.h"
#include "framework/core/FailedAudioProcessor.h"
#include "framework/parameters/Parameter.h"
#include "framework/core/PluginAutomation.h"
#include "framework/core/PluginResources.h"
#include "framework/threads/RealtimeSafeNotifier.h"
#include "framework/core/SetupRunner.h"
#include "framework/state/UntrustedXml.h"
#include "framework/util/VstRunPath.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/preferences/StandardPreferences.h"
#include "rxb2/ProductIdentity.h"

#include <cmath>

// juce::ListenerList links a stack iterator into the list while it calls the listeners (that is
// what makes removal during a call safe); GCC 12 reports that as a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#    pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace qx
{
    namespace
    {
        // The live, listed instances of the process, ordered by address, and their lock. The
        // first instance to be listed creates the process-wide resources, the last one to leave
        // deletes them; both happen inside one lock scope.
        juce::CriticalSection& instanceLock()
        {
            // A function-local static is built on first use, and the language makes that safe
            // between threads, so the lock exists whichever instance or thread comes first.
            static juce::CriticalSection lock;
            return lock;
        }

        juce::SortedSet<PluginCore*>& liveInstances()
        {
            // The set holds plain pointers and owns none of the instances. Callers take
            // instanceLock() before touching it.
            static juce::SortedSet<PluginCore*> instances;
            return instances;
        }

        // Compares the buses one by one and in order, so a change on the input side alone counts,
        // as does the same pair of buses in another order.
        bool sameBuses (const juce::AudioProcessor::BusesLayout& a, const juce::AudioProcessor::BusesLayout& b)
        {
            return a.inputBuses == b.inputBuses && a.outputBuses == b.outputBuses;
        }
    }

    //==============================================================================
    class PluginCore::BpmNotifier final : public RealtimeSafeNotifier
    {
    public:
        // The core owns its notifiers, so the reference stays valid as long as the notifier
        // exists.
        explicit BpmNotifier (PluginCore& c) : core (c) {}
        void handleNotification() override
        {
            // The call carries only the core and not the tempo that triggered it; a listener that
            // asks the core gets the value of that moment.
            core.listeners.call ([this] (Listener& l)
                                 { l.bpmChanged (core); });
        }

    private:
        PluginCore& core;
    };

    // Tells listeners about a new bus layout outside checkLayout(), which may run on whatever
    // thread the host uses for its layout calls.
    class PluginCore::LayoutNotifier final : public AsapUpdater
    {
    public:
        explicit LayoutNotifier (PluginCore& c) : core (c) {}
        // Cancelled here and not left to the base class: once this part of the object is gone, a
        // late update could no longer reach asapUpdate().
        ~LayoutNotifier() override { cancelPendingUpdate(); }
        void asapUpdate() override
        {
            core.listeners.call ([this] (Listener& l)
                                 { l.busesLayoutChanged (core); });
        }

    private:
        PluginCore& core;
    };

    // The counterpart for the sample rate: checkSampleRate() triggers it, and the listeners are
    // called from the update instead of from inside the host's prepare call.
    class PluginCore::RateNotifier final : public AsapUpdater
    {
    public:
        explicit RateNotifier (PluginCore& c) : core (c) {}
        ~RateNotifier() override { cancelPendingUpdate(); }
        void asapUpdate() override
        {
            core.listeners.call ([this] (Listener& l)
                                 { l.sampleRateChanged (core); });
        }

    private:
        PluginCore& core;
    };

    //==============================================================================
    PluginCore::Settings::Settings()
        : buses (juce::AudioProcessor::BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
    {
    }

    // Works on a copy, like the other methods of this kind below, so calls can be chained and the
    // settings they start from stay as they are.
    PluginCore::Settings PluginCore::Settings::withLatencyReporting() const
    {
        auto s = *this;
        s.reportLatency = true;
        return s;
    }
    PluginCore::Settings PluginCore::Settings::withoutUndoAtGestureEnd() const
    {
        auto s = *this;
        s.undoAtGestureEnd = false;
        return s;
    }
    PluginCore::Settings PluginCore::Settings::withoutTransportFollowing() const
    {
        auto s = *this;
        s.followTransport = false;
        return s;
    }
    // The number goes to the SetupRunner as given; no range is applied here or in the constructor.
    PluginCore::Settings PluginCore::Settings::withSpilloverSlots (int n) const
    {
        auto s = *this;
        s.numSpilloverSlots = n;
        return s;
    }

    // Replaces the whole bus description, including the default stereo input and output, instead
    // of adding buses to it.
    PluginCore::Settings PluginCore::Settings::withBuses (const juce::AudioProcessor::BusesProperties& otherBuses) const
    {
        auto s = *this;
        s.buses = otherBuses;
        return s;
    }

    //==============================================================================
    PluginCore::PluginCore (const Settings& settings)
        : juce::AudioProcessor (settings.buses),
          reportLatency (settings.reportLatency),
          followTransport (settings.followTransport),
          undoAtGestureEnd (settings.undoAtGestureEnd)
    {
        // -1 means that no value has arrived for a controller yet. It cannot be mistaken for a
        // real one, because MIDI controller values run from 0 to 127.
        for (auto& v : controllerValues)
            v.store (-1);

        {
            // The lock spans the test, the creation and the listing. If it were released in
            // between, two instances built on two threads could both find the list empty and both
            // create the resources.
            const juce::ScopedLock sl (instanceLock());

            if (liveInstances().isEmpty() && ! PluginResources::isReady())
            {
                // Creation can fail, so the result is judged by asking isReady() again below.
                createPluginResources();

                // The record is the VST 2 module's: the VST 3 module (the same framework in
                // another bundle) must not overwrite it with its own folder.
                if (PluginResources::isReady() && wrapperType == juce::AudioProcessor::wrapperType_VST)
                    writeVstRunPath (rxb2::identity::makerName, rxb2::identity::productName);
            }

            // Returning here leaves the runner, the state reader and the notifiers null. Methods
            // that can still be called on such an instance test for that, and getProcessor() gives
            // the host a FailedAudioProcessor in its place.
            if (! PluginResources::isReady())
                return; // unlisted, without a setup: the next instance tries again

            // The listed flag tells the destructor whether this instance counts towards the shared
            // resources. An unlisted one must neither remove itself nor delete them.
            liveInstances().add (this);
            listed = true;
        }

        // The first setup is installed directly, before the swap function exists; later ones come
        // in through the rendezvous. It has to be current before the undo history, the state
        // reader and the first publication below, which all start from it.
        runner = std::make_unique<SetupRunner> (*this, settings.numSpilloverSlots);
        runner->setPendingSetup (createPluginSetup(), 1);
        runner->installPendingSetup (nullptr);
        runner->getRendezvous().setSwapFunction ([this]
                                                 { return runner->installPendingSetup (this); });

        // The first entry of the history is the state before any edit, so the first undo has
        // something to return to.
        resetUndoHistory ("Default state");

        // setStateInformation() checks incoming chunks with this reader, on whatever thread the
        // host calls. It does not go through the current setup, which may be swapped at that time.
        if (auto* first = currentSetup())
            stateReader = first->createStateReader();

        // From here on the receiver can deliver MIDI and state to this core, so the runner and the
        // reader are built before it is connected.
        receiver.setProcessor (this);
        receiver.setDelegate (this);

        bpmNotifier = std::make_unique<BpmNotifier> (*this);
        busesLayoutNotifier = std::make_unique<LayoutNotifier> (*this);
        sampleRateNotifier = std::make_unique<RateNotifier> (*this);

        // JUCE's wrappers post a message (an allocation and a lock) when the latency changes on
        // another thread than the message thread, so the audio thread only records the new value.
        latencyNotifier = std::make_unique<RealtimeSafeNotifier> ([this]
                                                                  { setLatencySamples (latencySamples.load()); });

        // A save from another thread than the message thread takes the published state, so there
        // has to be one before the first edit.
        publishState();
    }

    PluginCore::~PluginCore()
    {
        // Disconnected first, so that nothing is delivered to a core that is already being taken
        // apart.
        receiver.setDelegate (nullptr);

        if (listed)
        {
            // The setups go before the shared resources can be deleted below, and before the
            // instance lock is taken, so tearing them down does not hold up other instances.
            runner.reset();
            stateReader.reset(); // its setup or effect copy goes with the other setups

            const juce::ScopedLock sl (instanceLock());
            liveInstances().removeValue (this);
            // Gives the array's memory back when the list shrinks; after the last instance the
            // static set holds no heap block.
            liveInstances().minimiseStorageOverheads();

            // Still under the lock: an instance created at the same moment finds either a list
            // with entries and the resources alive, or an empty list and the resources gone.
            if (liveInstances().isEmpty())
                delete PluginResources::getInstance();
        }
    }

    int PluginCore::getNumLiveInstances()
    {
        // The number can be out of date as soon as the lock is released, because instances come
        // and go on other threads.
        const juce::ScopedLock sl (instanceLock());
        return liveInstances().size();
    }

    //==============================================================================
    juce::Component* PluginCore::createEditorContent()
    {
        // The component is created with a plain new and handed over, so the caller has to own it.
        // It gets its size here and not from the caller.
        auto* label = new juce::Label ("editorContent", "Editor Content");
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff8b0000));
        label->setSize (300, 150);
        return label;
    }

    bool PluginCore::shouldConfirmLosingChanges()
    {
        // Without preferences, as on an instance whose resources could not be created, the answer
        // is to ask the user, since losing changes silently is the worse outcome.
        auto* preferences = PluginResources::findPreferences();
        return preferences == nullptr || preferences->getBoolValue (PreferenceIds::confirmLosingChanges);
    }

    // This and the next method work as a pair for finishSetter(): with true here, a change to a
    // parameter the setup calls quiet leaves the dirty flag alone.
    bool PluginCore::ignoresQuietParameterChanges() { return true; }
    bool PluginCore::quietParameterChangesDirtyState() { return ! ignoresQuietParameterChanges(); }
    // handleHostMidi() does not use the result, so returning true does not keep a message from the
    // MIDI listeners.
    bool PluginCore::handleMidiMessage (const juce::MidiMessage&) { return false; }
    void PluginCore::stateLoaded (int) {}
    void PluginCore::setupWillChange (int, PluginSetup*) {}
    void PluginCore::setupChanged (int, PluginSetup*) {}

    //==============================================================================
    const juce::String PluginCore::getName() const { return rxb2::identity::productName; }
    void PluginCore::releaseResources() {}
    // A tail of zero tells the host that it may stop calling soon after the input falls silent.
    double PluginCore::getTailLengthSeconds() const { return 0.0; }
    bool PluginCore::acceptsMidi() const { return true; }
    bool PluginCore::producesMidi() const { return false; }
    // The wrapper that asks for the editor owns it, hence the plain new.
    juce::AudioProcessorEditor* PluginCore::createEditor() { return new PluginEditorComponent (*this); }
    bool PluginCore::hasEditor() const { return true; }
    // JUCE expects at least one program, so a single nameless one is reported and switching does
    // nothing.
    int PluginCore::getNumPrograms() { return 1; }
    int PluginCore::getCurrentProgram() { return 0; }
    void PluginCore::setCurrentProgram (int) {}
    const juce::String PluginCore::getProgramName (int) { return {}; }
    void PluginCore::changeProgramName (int, const juce::String&) {}
    // No layout is refused; checkLayout() passes whatever the host settled on to the setup.
    bool PluginCore::isBusesLayoutSupported (const BusesLayout&) const { return true; }

    juce::pointer_sized_int PluginCore::handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float)
    {
        return 0;
    }

    // The rate argument is unused because the wrappers store it before this call and
    // checkSampleRate() reads it back with getSampleRate(). Layout and rate reach the setup before
    // it is asked for its latency, so the answer is based on the new values.
    void PluginCore::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
    {
        checkLayout();
        checkSampleRate();
        // The wrappers read the latency as soon as this returns, whatever the thread.
        if (checkLatency (maximumExpectedSamplesPerBlock))
            setLatencySamples (latencySamples.load());
    }

    void PluginCore::processorLayoutsChanged()
    {
        checkLayout();
    }

    void PluginCore::checkLayout()
    {
        const auto layout = getBusesLayout();

        // Hosts may prepare repeatedly with the same layout; this keeps those calls from reaching
        // the setup and the listeners.
        if (sameBuses (layout, channelLayout))
            return;

        // The host changes layouts only while it does not process, so the audio thread never
        // reads channelLayout while it is written here.
        channelLayout = layout;

        // The setup is told directly, so it knows the layout before the next block; listeners hear
        // of it through the notifier.
        if (auto* s = currentSetup())
            s->setBusesLayout (layout);

        // The notifier is null on an instance whose constructor returned early.
        if (busesLayoutNotifier != nullptr)
            busesLayoutNotifier->triggerAsapUpdate();
    }

    void PluginCore::checkSampleRate()
    {
        // Converted to float before the comparison, so the test sees the same rounding as the
        // stored value. The usual rates, such as 44100 or 96000, are exact in float.
        const auto rate = (float) getSampleRate();

        if (rate == sampleRate)
            return;

        sampleRate = rate;

        if (auto* s = currentSetup())
            s->setSampleRate (rate);

        if (sampleRateNotifier != nullptr)
            sampleRateNotifier->triggerAsapUpdate();
    }

    // Returns true only for the call that changes the stored latency. Storing and comparing are a
    // single exchange, so two threads cannot both report the same change. For example, with 0
    // stored and a setup that reports 64, the first call returns true and the next one false.
    // Negative reports count as 0, as does having no setup.
    bool PluginCore::checkLatency (int hostBlockSize)
    {
        if (! reportLatency)
            return false;

        auto* s = currentSetup();
        const auto latency = s != nullptr ? juce::jmax (0, s->getLatency (hostBlockSize)) : 0;
        return latencySamples.exchange (latency) != latency;
    }

    // Tempo that cannot be used gives the fallback and tempo out of range is clamped: NaN, 0 and
    // -5 return the fallback, 0.5 becomes 1 and 5000 becomes 1000. The fallback itself is returned
    // unchecked.
    float PluginCore::sanitiseBpm (double bpm, float fallback) noexcept
    {
        if (! std::isfinite (bpm) || bpm <= 0.0)
            return fallback;

        return (float) juce::jlimit (1.0, 1000.0, bpm);
    }

    void PluginCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        const auto numSamples = buffer.getNumSamples();
        // Null until getProcessor() has been called; this core then stands in for the pointer.
        auto* processor = processorForHost.load();

        if (processor == nullptr)
            processor = this;

        // Comes before anything that reads the setup: servicing can install a new one, and a
        // pointer fetched earlier could refer to the setup just replaced.
        if (runner != nullptr)
            runner->getRendezvous().serviceFromAudioThread (processor, true);

        // Asked in each block, since both a swapped setup and another block size can change the
        // answer. Only a change notifies.
        if (checkLatency (numSamples) && latencyNotifier != nullptr)
            latencyNotifier->notify();

        auto* setup = currentSetup();

        if (auto* head = getPlayHead())
        {
            if (const auto position = head->getPosition())
            {
                // The two fallbacks differ: a host that gives no tempo counts as 120, while a
                // tempo that cannot be used keeps the last good one.
                const auto bpm = sanitiseBpm (position->getBpm().orFallback (120.0), hostBpm.load());

                if (bpm != hostBpm.load())
                {
                    // Stored whatever the source, so that setBpmSource() finds the host's current
                    // tempo when it switches back to it. Only source 0 passes it to the setup.
                    hostBpm.store (bpm);

                    if (bpmSource.load() == 0 && setup != nullptr)
                        setup->sendTempoToEngine (bpm);

                    // Listeners hear of a new host tempo even while another source drives the
                    // setup.
                    if (bpmNotifier != nullptr)
                        bpmNotifier->notify();
                }

                if (followTransport && (position->getIsPlaying() || position->getIsRecording()))
                {
                    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
                    {
                        // JUCE gives the position in quarter notes and the setup gets whole notes:
                        // 6.0 quarter notes become 1.5.
                        const auto wholeNotes = *ppq * 0.25;

                        if (wholeNotes != transportPosition.load())
                        {
                            // Kept for every source, like the tempo, but sent only when the host's
                            // tempo is in use. A position equal to the last one is not sent again.
                            transportPosition.store (wholeNotes);

                            if (bpmSource.load() == 0 && setup != nullptr)
                                setup->sendPositionToEngine (wholeNotes);
                        }
                    }
                }
            }
        }

        // AudioBuffer::clear() does nothing on a buffer already flagged as clear. With a stale
        // flag the silence written below would be skipped and the host would get old samples.
        buffer.setNotClear();

        if (numSamples > 0)
        {
            // 0 is reserved for "no block yet" in isAudioThreadActive(), so a counter that happens
            // to read 0 is stored as 1.
            lastBlockTime.store (juce::jmax ((juce::uint32) 1, juce::Time::getApproximateMillisecondCounter()));

            // Both pointer arrays lead to the same channels, so the runner works in place: writing
            // an output channel overwrites the input of the same number.
            if (runner != nullptr)
                runner->process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), numSamples,
                                 channelLayout, sampleRate, buffer.getNumChannels());
            else
                buffer.clear();
        }

        // The messages are only posted here. Storing controllers, learning and calling listeners
        // happen in handleHostMidi(), away from the rendering.
        if (acceptsMidi() && ! midi.isEmpty())
            receiver.postMidi (midi);

        // The host reads this buffer back as output, and the plugin declares that it produces no
        // MIDI.
        midi.clear();
    }

    void PluginCore::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        // The copy does not depend on the buffer's "cleared" flag: JUCE's wrappers reuse scratch
        // buffers whose flag can be stale, and skipping the copy would hand the host whatever the
        // extra channels held. A buffer that really is clear gives silence either way.
        const auto numIn = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
        // Both counts are limited to the channels the buffer really has, since the declared buses
        // can be wider than what the host passes.
        const auto numOut = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
        const auto numSamples = buffer.getNumSamples();
        auto* const* channels = buffer.getArrayOfWritePointers();

        if (numSamples <= 0)
            return;

        // Inputs already sit in the outputs of the same number, so the loop starts behind them.
        // With 1 input and 2 outputs, channel 1 becomes a copy of channel 0; with 2 and 2 nothing
        // runs; with no input every output is cleared.
        for (int ch = juce::jmax (0, numIn); ch < numOut; ++ch)
        {
            if (numIn > 0)
                juce::FloatVectorOperations::copy (channels[ch], channels[0], numSamples);
            else
                juce::FloatVectorOperations::clear (channels[ch], numSamples);
        }
    }

    // Answers from one of three sources: the host's own chunk while it waits to be applied, the
    // live state on the message thread, or else the state published last.
    void PluginCore::getStateInformation (juce::MemoryBlock& destData)
    {
        bool fromHostChunk = false;

        {
            // A host that saves right after it loads gets what it loaded, applied yet or not.
            const juce::ScopedLock sl (hostStateLock);

            if (hostStatePending)
            {
                destData = hostState;
                fromHostChunk = true;
            }
        }

        // Only the copy was made under the lock; parsing and rewriting happen here, outside it, so
        // they do not block a thread that sets a chunk.
        if (fromHostChunk)
        {
            // What the host set after that chunk goes on top of it.
            const auto chunkSerial = hostStateSerial.load();

            // If the host set nothing later, its bytes go back exactly as they came, without a
            // trip through XML.
            if (hostSetValuesAfter (chunkSerial))
            {
                juce::String error;

                // A chunk that cannot be parsed is returned unchanged, because destData still
                // holds the copy.
                if (auto xml = parseUntrustedBinaryXml (destData.getData(), destData.getSize(), error))
                {
                    // Only values newer than the chunk are written: with the chunk numbered 5, a
                    // value numbered 7 replaces the one in the XML and a value numbered 4 does
                    // not. Parameters being moved in the editor are left out.
                    for (auto* a : automations)
                        if (a->getHostValueSerial() > chunkSerial && ! a->isEditorGestureOpen())
                            a->writeStateValue (*xml, true);

                    destData.reset();
                    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
                }
            }

            return;
        }

        // Only the message thread changes the state, so only there, between its operations,
        // may the live state be read. Anywhere else the save takes the state it published last.
        const auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        // The thread is tested first, so stateEditDepth is read only on the message thread or
        // where no message manager exists. A depth above zero means that an edit is half done, for
        // example when a listener causes the save.
        if ((mm == nullptr || mm->isThisTheMessageThread()) && stateEditDepth == 0)
            getStateData (destData, 0);
        else
            writePublishedState (destData);

        const juce::ScopedLock sl (hostStateLock);

        // The core may write a loaded state with other bytes than the host supplied. If chunk A
        // loads and is written as B, a save that yields B returns A, so the host sees no
        // difference; after an edit the save yields C and C is returned.
        if (! stateAfterHostLoad.isEmpty() && destData == stateAfterHostLoad)
            destData = hostState; // nothing changed since the host's chunk landed
    }

    void PluginCore::setStateInformation (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return;

        // One chunk at a time, so that chunks from several host threads are read, numbered and
        // posted in the same order.
        const juce::ScopedLock writing (hostStateWriteLock);

        // The write lock guards the reader too: read() takes the chunk in and readStateValue()
        // fetches values from it below, so a second chunk in between would mix two states. Without
        // a setup there is no reader, and the chunk is posted as it is.
        if (stateReader != nullptr)
        {
            juce::String error;
            const auto xml = parseUntrustedBinaryXml (data, (size_t) sizeInBytes, error);

            // What the setup would refuse changes nothing: not posted, not answered back.
            if (xml == nullptr || stateReader->read (*xml, 0).isNotEmpty())
                return;

            // Drawn once the chunk is accepted and before its values are taken over. What the host
            // sets afterwards gets a later number and so wins over the chunk in applyHostState()
            // and in saves.
            const auto serial = nextHostEventSerial();
            hostStateSerial.store (serial);

            // On the message thread the chunk lands before this returns and the load tells the
            // host as always (an editor pasting a state comes this way). From another thread
            // the host reads the values it set here, so the load need not tell it again.
            const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            const auto toldWhenLanded = mm == nullptr || mm->isThisTheMessageThread();

            // The host reads its parameters as soon as this returns: they show the chunk now,
            // and what the host set before it is superseded.
            for (auto* a : automations)
            {
                float value = 0.0f;

                // A parameter the chunk gives no value for keeps the one it has.
                if (a->readStateValue (*stateReader, value))
                    a->takeRestoredValue (value, toldWhenLanded ? 0 : serial);
            }

            {
                // Recorded before the chunk is posted, so a save from any thread in between
                // returns the new chunk. The comparison bytes belong to the previous chunk and are
                // dropped with it.
                const juce::ScopedLock sl (hostStateLock);
                hostState.replaceAll (data, (size_t) sizeInBytes);
                hostStatePending = true;
                stateAfterHostLoad.reset();

                // Until it is queued, the message thread learns from this that a newer chunk is
                // on its way. Not posted under the lock: on the message thread (or offline) the
                // post applies the chunk before it returns, and a host thread saving meanwhile
                // must not wait for that.
                hostStatePoster = juce::Thread::getCurrentThreadId();
                postingHostState = true;
            }

            // Called without hostStateLock, which applyHostState() takes itself.
            receiver.postState (data, sizeInBytes);

            // Cleared only after the post has returned. Until then the flag covers the gap between
            // recording the chunk and seeing it in the receiver's queue.
            const juce::ScopedLock sl (hostStateLock);
            postingHostState = false;
            return;
        }

        receiver.postState (data, sizeInBytes);
    }

    // Looks at both the queue and a post in progress. The poster's own thread is left out: if a
    // chunk is being applied there during the post, it is that very chunk and not a newer one.
    bool PluginCore::isNewerHostStateOnItsWay() const
    {
        // hostStateLock is held by the caller.
        return receiver.getNumStatesQueued() > 0
               || (postingHostState && hostStatePoster != juce::Thread::getCurrentThreadId());
    }

    //==============================================================================
    void PluginCore::handleHostMidi (const juce::MidiMessage& message)
    {
        // Controller values are recorded before the learning test, so getMidiControllerValue()
        // stays current while a controller is being learned.
        if (message.isController())
        {
            const auto number = message.getControllerNumber();

            if (number >= 0 && number < 128)
                controllerValues[(size_t) number].store (message.getControllerValue());
        }

        // While learning, the message ends here and reaches neither handleMidiMessage() nor the
        // listeners, so the controller the user moves does not also act on the sound.
        if (midiLearner.isLearning())
        {
            midiLearner.captureMessage (message);
            return;
        }

        handleMidiMessage (message);
        midiListeners.call ([this, &message] (MidiListener& l)
                            { l.hostMidiReceived (*this, message); });
    }

    void PluginCore::runMidiLearn (juce::Component& window, std::function<void (int)> onFinished)
    {
        midiLearner.runModal (window, std::move (onFinished));
    }

    // The comparison is strict: a value that carries the same number as the chunk does not count
    // as set after it.
    bool PluginCore::hostSetValuesAfter (juce::uint64 serial) const noexcept
    {
        for (auto* a : automations)
            if (a->getHostValueSerial() > serial)
                return true;

        return false;
    }

    void PluginCore::applyHostState (const juce::MemoryBlock& chunk)
    {
        {
            // A chunk with another one queued behind it is superseded by that one: applying it
            // would only show the host's parameters an older state until the newer one lands.
            const juce::ScopedLock sl (hostStateLock);

            if (isNewerHostStateOnItsWay())
                return;
        }

        // Host values the host set after its last chunk go on top of the chunk instead of being
        // overwritten by it, whether or not the message thread has applied them already.
        const auto chunkSerial = hostStateSerial.load();
        // Stays empty when the load fails or the host has set later values. getStateInformation()
        // then has nothing to compare with and answers with the state itself.
        juce::String error;
        juce::MemoryBlock written;

        {
            // Published before the wait ends (the scope closes first), so that a host saving
            // meanwhile never sees a gap: until then its saves return the chunk itself.
            const ScopedStateEdit edit (*this);
            // Set only for the duration of the load. The flag beside it records whether a later
            // host value was kept, in which case the result no longer represents the chunk alone.
            keepHostValuesAfter = chunkSerial;
            hostValuesKeptDuringLoad = false;
            // The loader takes an int, so larger sizes are limited to its maximum instead of
            // wrapping to a negative number.
            error = loadStateFromMemory (chunk.getData(), (int) juce::jmin ((size_t) std::numeric_limits<int>::max(), chunk.getSize()), 0);
            keepHostValuesAfter = 0;

            // The document stands for the chunk alone: once the host has set a value after the
            // chunk (it is in the document, applied or not), the chunk's bytes are no longer the
            // answer.
            if (error.isEmpty() && ! hostValuesKeptDuringLoad && ! hostSetValuesAfter (chunkSerial))
            {
                getStateData (written, 0);

                // Asked a second time, because a host thread can set a value while the state is
                // being written; the bytes could then contain it.
                if (hostSetValuesAfter (chunkSerial))
                    written.reset();
            }
        }

        const juce::ScopedLock sl (hostStateLock);

        // Only the last chunk the host set ends the wait, and only when no other chunk (an
        // equal one set again) is on its way behind it.
        if (hostStatePending && chunk == hostState && ! isNewerHostStateOnItsWay())
        {
            // The wait ends after a failed load too. Otherwise saves would go on returning a chunk
            // that was never applied.
            hostStatePending = false;
            stateAfterHostLoad = std::move (written);
        }
    }

    //==============================================================================
    juce::AudioProcessor* PluginCore::getProcessor()
    {
        // The choice is made on the first call and later calls return the same pointer, so the
        // host does not see the processor change if conditions do.
        if (processorForHost.load() == nullptr)
        {
            if (ready && PluginResources::isReady() && runner != nullptr)
                processorForHost.store (this);
            else
                processorForHost.store (new FailedAudioProcessor (this)); // it owns this core now
        }

        return processorForHost.load();
    }

    PluginSetup* PluginCore::currentSetup() const noexcept
    {
        return runner != nullptr ? runner->getCurrentSetup() : nullptr;
    }

    int PluginCore::getMidiControllerValue (int number) const noexcept
    {
        // Out-of-range numbers give the same -1 as a controller that has not sent anything, so a
        // caller need not check first.
        if (number < 0 || number >= 128)
            return -1;

        return controllerValues[(size_t) number].load();
    }

    bool PluginCore::isAudioThreadActive (juce::uint32 milliseconds) const noexcept
    {
        const auto last = lastBlockTime.load();
        // The unsigned subtraction stays right when the millisecond counter wraps: from 4294967280
        // to 16 it gives 32. The test for 0 keeps a core that never ran from looking active.
        return last != 0 && juce::Time::getApproximateMillisecondCounter() - last < milliseconds;
    }

    void PluginCore::setSpilloversGetSilence (bool shouldGetSilence) noexcept
    {
        if (runner != nullptr)
            runner->setSpilloversGetSilence (shouldGetSilence);
    }

    //==============================================================================
    // Setters
    ParameterChange PluginCore::finishSetter (const ParameterKey& key, ParameterChange result, bool notify,
                                              const void* source, bool syncChange)
    {
        // The setup already holds the new value at this point. Automations in an open gesture are
        // told even when nothing changed, which is why this comes before the test below.
        const auto open = openGestures.find (key);

        if (open != openGestures.end())
        {
            const auto members = open->second; // a host callback may close the gesture meanwhile

            for (auto* a : members)
                a->notifyCoreValueChanged (key, result);
        }

        // Everything from here on is for real changes only: setting the value already held neither
        // marks the state nor calls listeners.
        if (! result.changed)
            return result;

        // A value the host set needs no new publication of the state (a save off the message
        // thread puts what the host set since the last one on top of it), so host automation
        // costs the message thread nothing more; every other change does.
        if (isApplyingHostValue (key))
            hostValuesUnpublished = true;
        else
            stateEdited = true;

        auto* setup = currentSetup();

        // A quiet parameter skips only the dirty flag; the state still counts as edited above, and
        // listeners still hear of the value.
        if (result.stateChanged && setup != nullptr
            && (! setup->isParameterQuiet (key) || quietParameterChangesDirtyState()))
            setDirty (true, notify);

        if (notify)
        {
            // The source pointer goes along so that a listener can recognise a change it made
            // itself.
            if (syncChange)
                listeners.call ([&] (Listener& l)
                                { l.parameterSyncChangedBy (*this, key, source); });
            else
                listeners.call ([&] (Listener& l)
                                { l.parameterValueChangedBy (*this, key, source); });
        }

        return result;
    }

    ParameterChange PluginCore::setParameterTextValue (const ParameterKey& key, const juce::String& value, const void* source)
    {
        // The scope spans the setup's change and the callbacks in finishSetter(), so a save made
        // by a listener meanwhile takes the published state. Without a setup the setter returns an
        // empty result and tells no one.
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();
        return s != nullptr ? finishSetter (key, s->setParameterTextValue (key, value), true, source, false) : ParameterChange();
    }

    ParameterChange PluginCore::setParameterIndexValue (const ParameterKey& key, int index, const void* source)
    {
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();
        return s != nullptr ? finishSetter (key, s->setParameterIndexValue (key, index), true, source, false) : ParameterChange();
    }

    // The true at the end makes finishSetter() call parameterSyncChangedBy() instead of the value
    // callback.
    ParameterChange PluginCore::setParameterSynced (const ParameterKey& key, bool synced, const void* source)
    {
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();
        return s != nullptr ? finishSetter (key, s->setParameterSynced (key, synced), true, source, true) : ParameterChange();
    }

    ParameterChange PluginCore::setParameterBoolValue (const ParameterKey& key, bool value, bool notify, const void* source)
    {
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();
        return s != nullptr ? finishSetter (key, s->setParameterBoolValue (key, value), notify, source, false) : ParameterChange();
    }

    ParameterChange PluginCore::setParameterPlainValue (const ParameterKey& key, float value, bool notify, const void* source)
    {
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();

        // Plain values are not clamped here, so infinities are refused along with NaN before they
        // can reach the setup.
        if (s == nullptr || ! std::isfinite (value))
            return {};

        return finishSetter (key, s->setParameterPlainValue (key, value), notify, source, false);
    }

    ParameterChange PluginCore::setParameterNormalisedValue (const ParameterKey& key, float value, bool notify)
    {
        const ScopedStateEdit edit (*this);
        auto* s = currentSetup();

        // Only NaN needs refusing, since jlimit would let it through. The rest is clamped: 1.3
        // becomes 1 and minus infinity becomes 0.
        if (s == nullptr || std::isnan (value))
            return {};

        return finishSetter (key, s->setParameterNormalisedValue (key, juce::jlimit (0.0f, 1.0f, value)), notify, nullptr, false);
    }

    //==============================================================================
    // Gestures
    bool PluginCore::isApplyingHostValue (const ParameterKey& key) const
    {
        // Several automations can refer to the same key; one that is passing on a host value is
        // enough for finishSetter() to take the cheaper path.
        for (auto* a : automations)
            if (a->isApplyingHostValue() && a->refersTo (key))
                return true;

        return false;
    }

    void PluginCore::beginParameterGesture (const ParameterKey& key, bool notify)
    {
        // While an editor gesture is open a save leaves the host's value out, so the state
        // published for saves must hold the values the host set before it.
        if (hostValuesUnpublished && stateEditDepth == 0)
            publishState();

        // The set is kept in openGestures, so finishSetter() notifies and endParameterGesture()
        // ends the automations that were begun here, even if others refer to the key by then.
        std::set<PluginAutomation*> members;

        for (auto* a : automations)
            if (a->refersTo (key))
                members.insert (a);

        if (! members.empty())
        {
            for (auto* a : members)
                a->beginGesture();

            openGestures[key] = std::move (members);
            // Removing the key before adding it keeps it in the list once, with the gesture opened
            // last at the back.
            gestureOrder.erase (std::remove (gestureOrder.begin(), gestureOrder.end(), key), gestureOrder.end());
            gestureOrder.push_back (key);
        }

        if (notify)
            listeners.call ([&] (Listener& l)
                            { l.parameterGestureBegan (*this, key); });
    }

    void PluginCore::endParameterGesture (const ParameterKey& key, bool notify)
    {
        const auto open = openGestures.find (key);

        if (open != openGestures.end())
        {
            // Moved out and erased before the automations are called, so a host callback from
            // endGesture() already finds the gesture closed and cannot invalidate the set being
            // walked.
            const auto members = std::move (open->second);
            openGestures.erase (open);
            gestureOrder.erase (std::remove (gestureOrder.begin(), gestureOrder.end(), key), gestureOrder.end());

            for (auto* a : members)
                a->endGesture();
        }

        // A whole drag becomes one undo step, since the snapshot is taken at its end and not for
        // each value. This also applies to keys without an automation.
        if (undoAtGestureEnd)
        {
            auto* s = currentSetup();
            pushUndoSnapshot (s != nullptr ? s->getParameterDisplayName (key) : juce::String(), true);
        }

        if (notify)
            listeners.call ([&] (Listener& l)
                            { l.parameterGestureEnded (*this, key); });
    }

    bool PluginCore::isGestureOpen (const ParameterKey& key) const
    {
        return openGestures.find (key) != openGestures.end();
    }

    //==============================================================================
    void PluginCore::setDirty (bool isDirty, bool notify)
    {
        // Listeners hear of transitions only, so a long run of edits causes one dirtyChanged()
        // call.
        if (isDirty == dirty)
            return;

        const ScopedStateEdit edit (*this);
        stateEdited = true;
        dirty = isDirty;

        if (notify)
            listeners.call ([this] (Listener& l)
                            { l.dirtyChanged (*this); });
    }

    void PluginCore::setPresetSource (const juce::String& bankName, const juce::String& presetName, const juce::String& presetId)
    {
        auto* s = currentSetup();

        if (s == nullptr)
            return;

        const ScopedStateEdit edit (*this);
        auto changed = s->setSourceBankName (bankName);
        // The setter stands to the left of || on purpose: with the operands swapped, a changed
        // bank name would short-circuit the expression and the preset name would not be stored.
        changed = s->setSourcePresetName (presetName) || changed;
        changed = s->setSourcePresetId (presetId) || changed;
        stateEdited = stateEdited || changed;

        if (changed)
            listeners.call ([this] (Listener& l)
                            { l.presetSourceChanged (*this); });
    }

    float PluginCore::getEffectiveBpm() const
    {
        // Source 0 is the host's tempo, 1 the internal one and 2 the tempo stored in the setup.
        // Other values, and source 2 without a setup, give 120, which is also what processBlock()
        // assumes when the host names no tempo.
        switch (bpmSource.load())
        {
            case 0: return hostBpm.load();
            case 1: return internalBpm;
            case 2:
                if (auto* s = currentSetup())
                    return s->getTempo();
                return 120.0f;
            default: return 120.0f;
        }
    }

    void PluginCore::setSetupBpm (float bpm, bool notify)
    {
        auto* s = currentSetup();
        const ScopedStateEdit edit (*this);

        if (s == nullptr || ! s->setTempo (bpm))
            return;

        // Set explicitly because setDirty() returns early on a state that is already dirty and
        // would then not mark this edit.
        stateEdited = true;
        setDirty (true, notify);

        // Sends the tempo the setup now holds rather than the argument, so the engine and the
        // stored state agree.
        if (bpmSource.load() == 2)
            s->sendTempoToEngine (s->getTempo());

        if (notify)
            listeners.call ([this] (Listener& l)
                            { l.bpmChanged (*this); });

        if (undoAtGestureEnd)
            pushUndoSnapshot ("Setup BPM", notify);
    }

    void PluginCore::setInternalBpm (float bpm, bool notify)
    {
        if (bpm == internalBpm)
            return;

        // Unlike the setup's tempo, this one counts as a state edit but does not make the preset
        // dirty.
        const ScopedStateEdit edit (*this);
        stateEdited = true;
        internalBpm = bpm;

        // With another source in use the new value is only stored; setBpmSource() sends it when
        // the internal tempo is chosen.
        if (bpmSource.load() == 1)
            if (auto* s = currentSetup())
                s->sendTempoToEngine (bpm);

        if (notify)
            listeners.call ([this] (Listener& l)
                            { l.bpmChanged (*this); });

        if (undoAtGestureEnd)
            pushUndoSnapshot ("Internal BPM", notify);
    }

    // Returns false when the host provides the tempo, since there is nothing here to set. True
    // means that the value was passed to a setter, which may still find it unchanged.
    bool PluginCore::setBpm (float bpm, bool notify)
    {
        switch (bpmSource.load())
        {
            case 1: setInternalBpm (bpm, notify); return true;
            case 2: setSetupBpm (bpm, notify); return true;
            default: return false;
        }
    }

    void PluginCore::setBpmSource (int source, bool notify)
    {
        if (source == bpmSource.load())
            return;

        const ScopedStateEdit edit (*this);
        stateEdited = true;
        // Stored before getEffectiveBpm() is called below, which reads it to pick the tempo to
        // send.
        bpmSource.store (source);

        if (auto* s = currentSetup())
            s->sendTempoToEngine (getEffectiveBpm());

        if (notify)
            listeners.call ([this] (Listener& l)
                            { l.bpmChanged (*this); });

        if (undoAtGestureEnd)
            pushUndoSnapshot ("BPM source", notify);
    }

    //==============================================================================
    void PluginCore::addAutomation (PluginAutomation* automation)
    {
        if (automation == nullptr)
            return;

        // From here on the JUCE processor owns the automation, so the caller must not delete it.
        // registered() comes last, when the parameter is in both lists.
        addParameter (automation);
        automations.add (automation);
        automation->registered();
    }

    // Turns one control event into a complete gesture: begin, at most one change, end. With
    // undoAtGestureEnd set, each event is therefore one undo step. A negative value means that the
    // event carries none, and then only its step flag can act.
    void PluginCore::dispatchControlEvent (const ParameterKey& key, const ControlEvent& event, bool notify)
    {
        auto* s = currentSetup();

        if (s == nullptr)
            return;

        const ScopedStateEdit edit (*this);
        beginParameterGesture (key, notify);

        const auto hasValue = event.value >= 0.0f;
        // A position that is not finite becomes 0 before clamping, because jlimit would pass NaN
        // on.
        const auto position = juce::jlimit (0.0f, 1.0f, std::isfinite (event.position) ? event.position : 0.0f);

        auto nextState = [&]
        {
            // Moves to the next state and wraps around, as a normalised value: with 4 states,
            // index 1 gives 2/3 and index 3 gives 0. With one state or fewer the division by n - 1
            // is avoided and 0.5 is sent.
            const auto n = s->getParameterNumStates (key);
            const auto i = s->getParameterIndexValue (key);

            if (n <= 1)
                setParameterNormalisedValue (key, 0.5f, notify);
            else
                setParameterNormalisedValue (key, (float) ((i + 1) % n) / (float) (n - 1), notify);
        };

        switch (s->getParameterKind (key))
        {
            case 2:
                // This kind reacts to values only; a bare step leaves it unchanged.
                if (hasValue)
                    setParameterNormalisedValue (key, position, notify);
                break;

            case 4:
            case 5:
                // A value switches at the half-way point, so 0.49 is off and 0.5 is on, while a
                // bare step inverts the current state.
                if (hasValue)
                    setParameterBoolValue (key, position >= 0.5f, notify);
                else if (event.step)
                    setParameterBoolValue (key, ! s->getParameterBoolValue (key), notify);
                break;

            case 7:
            case 9:
                if (hasValue)
                    setParameterNormalisedValue (key, position, notify);
                else if (event.step)
                    nextState();
                break;

            case 10:
                // A step means different things here: a synced parameter has states to move
                // through, a free one is set by tapping.
                if (hasValue)
                    setParameterNormalisedValue (key, position, notify);
                else if (event.step && s->isParameterSynced (key))
                    nextState();
                else if (event.step)
                    tap (key, notify);
                break;

            case 13:
                if (hasValue)
                    setParameterPlainValue (key, position, notify);
                else if (event.step)
                    setParameterPlainValue (key, 1.0f, notify);
                break;

            default:
                break;
        }

        // Also reached for kinds that handle nothing, so the gesture opened above is closed in
        // every case. A return inside the switch would leave it open.
        endParameterGesture (key, notify);
    }

    void PluginCore::tap (const ParameterKey& key, bool notify)
    {
        // Taps on another parameter start a new series, so times are not measured across two
        // controls. The empty name covers the first tap, before a key has been stored.
        if (tapKey.getParameterName().isEmpty() || ! (tapKey == key))
        {
            tapKey = key;
            tapDetector.reset();
        }

        tapDetector.tap();

        // Early taps only feed the detector; the parameter stays as it is until there are enough
        // of them.
        if (! tapDetector.isComplete())
            return;

        auto* s = currentSetup();
        const auto unit = s != nullptr ? s->getParameterUnit (key) : juce::String();

        // The unit decides how the taps are read: taps half a second apart set 0.5 on a parameter
        // in seconds and 2 on one in Hz. Other units are left alone.
        if (unit == "s")
            setParameterPlainValue (key, tapDetector.getSecondsPerTap(), notify);
        else if (unit == "Hz")
            setParameterPlainValue (key, tapDetector.getTapsPerSecond(), notify);
    }

    bool PluginCore::overwritePreset (PresetManager& manager, int bank, int index)
    {
        // The slot's present name is copied and passed along, so overwriting replaces the content
        // and keeps the name.
        return savePresetFromCore (manager, *this, bank, index, manager.copyPresetName (bank, index));
    }

    void PluginCore::addListener (Listener* l)
    {
        if (l != nullptr)
            listeners.add (l);
    }

    void PluginCore::removeListener (Listener* l)
    {
        if (l != nullptr)
            listeners.remove (l);
    }

    //==============================================================================
    // Undo history
    void PluginCore::pushUndoSnapshot (const juce::String& description, bool notify)
    {
        // Snapshots are written with the same mode, 2, that undo() and redo() load with, while
        // host saves use 0. The two sides have to stay matched.
        auto xml = getStateXml (2);

        if (xml == nullptr)
            return;

        // The history takes over ownership of the XML.
        undoHistory.push (xml.release(), description);

        if (notify)
            listeners.call ([this] (Listener& l)
                            { l.undoHistoryChanged (*this); });
    }

    void PluginCore::resetUndoHistory (const juce::String& description)
    {
        // Cleared before the push, so the current state becomes the new starting point and older
        // steps cannot be reached.
        undoHistory.clear();
        pushUndoSnapshot (description, true);
    }

    bool PluginCore::canUndo() const { return undoHistory.canUndo(); }
    bool PluginCore::canRedo() const { return undoHistory.canRedo(); }

    void PluginCore::undo()
    {
        if (! undoHistory.canUndo())
            return;

        if (auto* snapshot = undoHistory.undo())
        {
            // The load works on its own copy, so it does not depend on the snapshot staying alive
            // in the history while the state changes and listeners run.
            const juce::XmlElement copy (*snapshot);
            (void) loadStateXml (copy, 2);
        }
    }

    void PluginCore::redo()
    {
        if (! undoHistory.canRedo())
            return;

        if (auto* snapshot = undoHistory.redo())
        {
            // Copied for the same reason as in undo().
            const juce::XmlElement copy (*snapshot);
            (void) loadStateXml (copy, 2);
        }
    }
}
