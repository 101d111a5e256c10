/*
 * Carries changes from the thread that sees them to the message thread, in two ways. The trackers
 * keep just the newest state in atomics, so several changes before an update arrive as one call;
 * the relays queue under a lock, so every queued item is handed on separately. A producer call
 * with something to deliver ends in triggerAsapUpdate(), and asapUpdate() then makes the listener
 * calls.
 */
#include "framework/core/HostRelays.h"

namespace qx
{
    TransportTracker::~TransportTracker()
    {
        // Cancelled while the derived object is still whole: asapUpdate() is virtual and reads
        // members that no longer exist once the base destructor runs.
        cancelPendingUpdate();
    }

    void TransportTracker::update (juce::AudioPlayHead* playHead)
    {
        if (playHead == nullptr)
            return;

        const auto position = playHead->getPosition();

        if (! position.hasValue())
            return;

        const auto newBpm = (float) position->getBpm().orFallback (120.0);
        // Loaded once, so both immediate calls below go to the same listener even if setListener()
        // swaps it meanwhile.
        auto* l = listener.load();
        bool changed = false;

        if (followTransport.load() && (position->getIsPlaying() || position->getIsRecording()))
        {
            // PPQ counts quarter notes, so 6.0 becomes 1.5 whole notes, whatever the time
            // signature.
            const auto bars = position->getPpqPosition().orFallback (0.0) * 0.25;

            if (bars != barPosition.load())
            {
                barPosition.store (bars);

                if (l != nullptr)
                    l->transportPositionChanged (bars);

                if (trackPosition.load())
                {
                    positionChanged.store (true);
                    changed = true;
                }
            }
        }

        if (newBpm != bpm.load())
        {
            bpm.store (newBpm);

            if (l != nullptr)
                l->transportTempoChanged (newBpm);

            // Raised after the value is stored, so an asapUpdate() that takes the flag reads this
            // tempo or a newer one.
            bpmChanged.store (true);
            changed = true;
        }

        if (changed)
            triggerAsapUpdate();
    }

    void TransportTracker::asapUpdate()
    {
        auto* l = listener.load();
        // Flags are cleared before the values are read: a change landing in between raises its
        // flag again for a later update. They are cleared without a listener too, so one set later
        // gets no old changes.
        const bool tempo = bpmChanged.exchange (false);
        const bool moved = positionChanged.exchange (false);

        if (l == nullptr)
            return;

        if (tempo)
            l->transportTempoChangedAsync (bpm.load());
        if (moved)
            l->transportPositionChangedAsync (barPosition.load());
    }

    //==============================================================================
    LayoutTracker::~LayoutTracker()
    {
        cancelPendingUpdate();
    }

    void LayoutTracker::update (const juce::AudioProcessor::BusesLayout& layout, double newSampleRate)
    {
        const int in = layout.inputBuses.isEmpty() ? 0 : layout.inputBuses.getReference (0).size();
        const int out = layout.outputBuses.isEmpty() ? 0 : layout.outputBuses.getReference (0).size();
        const auto rate = (float) newSampleRate;

        // Compared as float, the stored type; comparing the double could report a change on every
        // call.
        if (in == numInputs.load() && out == numOutputs.load() && rate == sampleRate.load())
            return;

        // Stored before the listener is called, since layoutChangedAsync() carries no values and
        // the getters must already give the new ones.
        numInputs.store (in);
        numOutputs.store (out);
        sampleRate.store (rate);

        if (auto* l = listener.load())
            l->layoutChanged (in, out, rate);

        triggerAsapUpdate();
    }

    void LayoutTracker::asapUpdate()
    {
        if (auto* l = listener.load())
            l->layoutChangedAsync();
    }

    //==============================================================================
    MidiRelay::MidiRelay()
    {
        pending.ensureSize (bufferBytes);
        delivering.ensureSize (bufferBytes);
    }

    MidiRelay::~MidiRelay()
    {
        cancelPendingUpdate();
    }

    void MidiRelay::post (const juce::MidiBuffer& block, int numSamples)
    {
        bool any = false;

        {
            const juce::ScopedLock sl (lock);

            if (! block.isEmpty())
            {
                // The -1 takes events up to the block's end. After two blocks of 512 samples, an
                // event at 10 is stored at 1034.
                pending.addEvents (block, 0, -1, samplesPosted);
                any = true;
            }

            samplesPosted += juce::jmax (0, numSamples);
        }

        if (any)
            triggerAsapUpdate();
    }

    void MidiRelay::asapUpdate()
    {
        // The lock is re-entrant: another thread waits here, while a nested call on the same
        // thread passes and meets the flag below.
        const juce::ScopedLock delivery (deliveryLock);

        if (deliveringNow)
        {
            // Asked for from inside a delivery (a post on the message thread): it goes round again.
            deliverAgain = true;
            return;
        }

        const juce::ScopedValueSetter<bool> inDelivery (deliveringNow, true);

        do
        {
            deliverAgain = false;

            // A swap of two buffers that keep their storage: the audio thread waits for nothing
            // more.
            {
                const juce::ScopedLock sl (lock);
                pending.swapWith (delivering);
                // Reset under the same lock as the swap, so no post can add events with an offset
                // belonging to the buffer just taken.
                samplesPosted = 0;
            }

            if (auto* l = listener.load())
            {
                for (const auto metadata : delivering)
                {
                    auto message = metadata.getMessage();
                    message.setTimeStamp (metadata.samplePosition);
                    l->relayedMidi (message);
                }
            }

            delivering.clear();
        } while (deliverAgain);
    }

    //==============================================================================
    ValueRelay::ValueRelay()
    {
        pairs.ensureStorageAllocated (1024);
    }

    ValueRelay::~ValueRelay()
    {
        cancelPendingUpdate();
    }

    void ValueRelay::post (int id, float value)
    {
        if (listener.load() == nullptr)
            return;

        {
            const juce::ScopedLock sl (lock);
            pairs.add ({ id, value });
        }

        triggerAsapUpdate();
    }

    void ValueRelay::asapUpdate()
    {
        const juce::ScopedLock sl (lock); // recursive: a listener may post from inside

        // The lock is open during listener calls, so a second call can get here; the running loop
        // rereads the size and picks up its pairs.
        if (delivering)
            return;

        delivering = true;
        int i = 0;

        for (; i < pairs.size(); ++i)
        {
            // Copied, because a post during the unlocked call may move the array's storage.
            const auto pair = pairs.getUnchecked (i);

            if (auto* l = listener.load())
            {
                const juce::ScopedUnlock unlocked (lock);
                l->relayedValue (pair.id, pair.value);
            }
        }

        // The lock has been held since the last size check, so this removes delivered pairs only.
        pairs.removeRange (0, i);
        delivering = false;
    }
}
