/*
 * Carries state chunks, parameter sets and MIDI from the host's threads to the product's hooks on
 * the message thread. Each kind has its own path: chunks wait in stateQueue until
 * drainStateQueue() applies them, parameter sets are posted to hostUpdater, and MIDI collects in
 * queuedMidi until deliverQueuedMidi() swaps it out. Producers store their data under a lock first
 * and ask for the hand-off afterwards. The hooks may call back into this class, so the drain, the
 * delivery and the parameter set each handle being entered again from inside themselves.
 */
#include "framework/core/ProAudioProcessor.h"

namespace qx
{
    // Works on a copy, as the other builders do, so calls can be chained and the settings they
    // start from stay unchanged.
    ProAudioProcessor::Settings ProAudioProcessor::Settings::withName (const juce::String& newName) const
    {
        auto s = *this;
        s.name = newName;
        return s;
    }

    ProAudioProcessor::Settings ProAudioProcessor::Settings::withAcceptsMidi (bool shouldAccept) const
    {
        auto s = *this;
        s.acceptsMidi = shouldAccept;
        return s;
    }

    ProAudioProcessor::Settings ProAudioProcessor::Settings::withProducesMidi (bool shouldProduce) const
    {
        auto s = *this;
        s.producesMidi = shouldProduce;
        return s;
    }

    ProAudioProcessor::Settings ProAudioProcessor::Settings::withBuses (const juce::AudioProcessor::BusesProperties& newBuses) const
    {
        auto s = *this;
        s.buses = newBuses;
        return s;
    }

    juce::AudioProcessor::BusesProperties ProAudioProcessor::Settings::defaultBuses()
    {
        return juce::AudioProcessor::BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), false)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), false);
    }

    //==============================================================================
    ProAudioProcessor::StateQueue::StateQueue (std::function<void()> drain)
        : notifier (std::make_unique<RealtimeSafeNotifier> (std::move (drain)))
    {
    }

    ProAudioProcessor::StateQueue::~StateQueue()
    {
        notifier.reset();
    }

    //==============================================================================
    ProAudioProcessor::ProAudioProcessor (const Settings& settings)
        : juce::AudioProcessor (settings.buses),
          name (settings.name),
          acceptsMidiFlag (settings.acceptsMidi),
          producesMidiFlag (settings.producesMidi)
    {
        // Both buffers get the same size because deliverQueuedMidi() swaps them: each in turn is
        // the one the audio thread fills.
        queuedMidi.ensureSize (midiQueueBytes);
        deliveringMidi.ensureSize (midiQueueBytes);
        stateQueue = std::make_unique<StateQueue> ([this]
                                                   { drainStateQueue(); });
        midiUpdater = std::make_unique<MidiAsyncUpdater> (this);
        hostUpdater = std::make_unique<HostAsyncUpdater> (this);
    }

    ProAudioProcessor::ProAudioProcessor (const juce::String& processorName, bool shouldAcceptMidi, bool shouldProduceMidi)
        : name (processorName),
          acceptsMidiFlag (shouldAcceptMidi),
          producesMidiFlag (shouldProduceMidi)
    {
        queuedMidi.ensureSize (midiQueueBytes);
        deliveringMidi.ensureSize (midiQueueBytes);
        stateQueue = std::make_unique<StateQueue> ([this]
                                                   { drainStateQueue(); });
        midiUpdater = std::make_unique<MidiAsyncUpdater> (this);
        hostUpdater = std::make_unique<HostAsyncUpdater> (this);
    }

    ProAudioProcessor::~ProAudioProcessor()
    {
        // The hand-offs go before the members they would reach.
        stateQueue.reset();
        hostUpdater.reset();
        midiUpdater.reset();
    }

    //==============================================================================
    void ProAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
    {
        // Mode 2 is also what setStateInformation() attaches to a chunk, so the host's saves and
        // loads use the same mode.
        getState (destination, 2);
    }

    void ProAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 0)
            return;

        {
            const juce::ScopedLock sl (stateQueue->lock);
            // The block copies the bytes, so the host's memory need not outlive this call.
            stateQueue->messages.push_back ({ juce::MemoryBlock (data, (size_t) sizeInBytes), 2 });
        }

        // Notified once the chunk is in the queue and the lock is free, so the drain it causes
        // finds the chunk.
        stateQueue->notifier->notify();
    }

    void ProAudioProcessor::drainStateQueue()
    {
        // Held throughout: a chunk the host sets meanwhile waits until the queue has been applied.
        const juce::ScopedLock sl (stateQueue->lock);

        // The lock is re-entrant, so applyState() may set another chunk on this thread without a
        // deadlock. The queue is tested afresh on each turn because such a call can lengthen or
        // empty it.
        while (! stateQueue->messages.empty())
        {
            // Taken out first: a chunk set from inside applyState (same thread) is applied by the
            // nested drain, never twice.
            auto message = std::move (stateQueue->messages.front());
            // With A and B queued and C set while A is applied, a nested drain takes B and then C,
            // and this loop then finds the queue empty.
            stateQueue->messages.pop_front();
            // The pointer stays valid for the whole call because `message` is a local that owns
            // the data, whatever happens to the queue meanwhile.
            applyState (message.data.getData(), (int) message.data.getSize(), message.mode);
        }
    }

    void ProAudioProcessor::setParameter (int parameterIndex, float newValue)
    {
        // Nothing is applied on the calling thread; the set is only posted.
        hostUpdater->postSetParameter (parameterIndex, newValue);
    }

    //==============================================================================
    void ProAudioProcessor::queueMidiBlock (const juce::MidiBuffer& block, int numSamples)
    {
        if (block.isEmpty())
            return;

        {
            const juce::ScopedLock sl (midiLock);

            // An empty queue starts a new count, so positions are relative to the first block
            // queued since then.
            if (queuedMidi.isEmpty())
                midiOffset = 0;

            // The range 0, -1 takes in all events of the block. After a queued block of 512
            // samples, an event at 10 in the next one is stored at 522.
            queuedMidi.addEvents (block, 0, -1, midiOffset);
            midiOffset += juce::jmax (0, numSamples);
        }

        midiUpdater->trigger();
    }

    void ProAudioProcessor::queueMidiMessage (const juce::MidiMessage& message)
    {
        {
            const juce::ScopedLock sl (midiLock);

            if (queuedMidi.isEmpty())
                midiOffset = 0;

            // The offset is not moved on, as a single message spans no samples. After a block of
            // 512 it lands at 512, behind that block's events, and further messages at the same
            // position keep their order.
            queuedMidi.addEvent (message, midiOffset);
        }

        midiUpdater->trigger();
    }

    // Two guards work together: deliveryLock makes another thread wait, while a call from inside
    // handleMidiMessage() passes that re-entrant lock and is caught by the flag. Without the flag,
    // the nested call would swap the buffer the outer loop is still iterating over.
    void ProAudioProcessor::deliverQueuedMidi()
    {
        const juce::ScopedLock delivery (deliveryLock);

        if (deliveringMidiNow)
        {
            // Asked for from inside handleMidiMessage: the delivery in progress goes round again.
            deliverMidiAgain = true;
            return;
        }

        // Restores the flag on every way out, so a later delivery is not mistaken for a nested
        // one.
        const juce::ScopedValueSetter<bool> deliveringNow (deliveringMidiNow, true);

        do
        {
            // Reset before the swap, so a request made during this round leads to another one,
            // which picks up whatever was queued in the meantime.
            deliverMidiAgain = false;

            // Both buffers keep their storage, so the swap allocates nothing; the audio thread
            // waits at most for the swap, never for the delivery.
            {
                const juce::ScopedLock sl (midiLock);
                queuedMidi.swapWith (deliveringMidi);
                midiOffset = 0;
            }

            for (const auto metadata : deliveringMidi)
            {
                auto message = metadata.getMessage();
                message.setTimeStamp (metadata.samplePosition);
                handleMidiMessage (message);
            }

            // The next swap makes this buffer the queue, so messages left in it would be delivered
            // a second time.
            deliveringMidi.clear();
        } while (deliverMidiAgain);
    }

    //==============================================================================
    void ProAudioProcessor::applyHostSetParameter (int parameterIndex, float value, int source)
    {
        // The outer call raises the depth from 0 to 1 and does the work. A nested one sees 1,
        // skips the work and puts the depth back to 1. This covers calls made by the host's
        // listeners as well as by applyParameter().
        if (hostSetDepth++ == 0)
        {
            // A set that came from the host is not reported back to it.
            if (source != 2)
            {
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
                sendParamChangeMessageToListeners (parameterIndex, value);
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            }

            applyParameter (parameterIndex, value, source);
        }

        --hostSetDepth;
    }

    //==============================================================================
    juce::uint8 ProAudioProcessor::getFlag (int index) const noexcept
    {
        // The test rejects negative indices too, which makes the unchecked access valid.
        return juce::isPositiveAndBelow (index, flagTable.size()) ? flagTable.getUnchecked (index) : (juce::uint8) 0;
    }

    void ProAudioProcessor::addProcessorListener (ProcessorListener* listener)
    {
        if (listener != nullptr)
            processorListeners.addIfNotAlreadyThere (listener);
    }

    void ProAudioProcessor::removeProcessorListener (ProcessorListener* listener)
    {
        processorListeners.removeFirstMatchingValue (listener);
    }

    // Runs backwards by index because a callback may remove listeners. If five are registered and
    // the last one's callback leaves two, i drops from 4 to 2 and the loop goes on at index 1,
    // inside the array.
    void ProAudioProcessor::notifyProcessorListeners (int what)
    {
        for (int i = processorListeners.size(); --i >= 0;)
        {
            processorListeners.getUnchecked (i)->processorChanged (*this, what);
            i = juce::jmin (i, processorListeners.size());
        }
    }
}
