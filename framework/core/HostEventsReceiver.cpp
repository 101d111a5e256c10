#include "framework/core/HostEventsReceiver.h"

namespace qx
{
    void HostEventsReceiver::Delegate::handleHostMidi (const juce::MidiMessage&) {}
    void HostEventsReceiver::Delegate::applyHostState (const juce::MemoryBlock&) {}

    //==============================================================================
    HostEventsReceiver::HostMidiMessages::HostMidiMessages()
    {
        // The host's buffer and the pool's buffers trade storage on every post, so give each some
        // room: the host's next block then rarely needs to grow the buffer it got back.
        buffer.ensureSize (1024);
    }

    void HostEventsReceiver::HostMidiMessages::deliver (Delegate& d)
    {
        for (const auto metadata : buffer)
        {
            auto message = metadata.getMessage();
            message.setTimeStamp ((double) metadata.samplePosition);
            d.handleHostMidi (message);
        }
    }

    HostEventsReceiver::HostSetStateInformation::HostSetStateInformation() = default;

    void HostEventsReceiver::HostSetStateInformation::deliver (Delegate& d)
    {
        d.applyHostState (block);
    }

    //==============================================================================
    HostEventsReceiver::HostEventsReceiver()
        : midiEvents (new HostMidiMessages[(size_t) kNumMidiEvents]),
          midiInUse (new std::atomic<int>[(size_t) kNumMidiEvents]),
          stateEvents (new HostSetStateInformation[(size_t) kNumStateEvents]),
          stateInUse (new std::atomic<int>[(size_t) kNumStateEvents])
    {
        for (int i = 0; i < kNumMidiEvents; ++i)
            midiInUse[(size_t) i].store (0);

        for (int i = 0; i < kNumStateEvents; ++i)
            stateInUse[(size_t) i].store (0);
    }

    HostEventsReceiver::~HostEventsReceiver()
    {
        cancelPendingUpdate();
    }

    int HostEventsReceiver::claim (std::atomic<int>* inUse, int n, int& next) noexcept
    {
        const auto start = juce::jlimit (0, n - 1, next);
        auto i = start;

        do
        {
            if (inUse[i].fetch_or (1) == 0)
            {
                next = i;
                return i;
            }

            i = (i + 1) % n;
        } while (i != start);

        return -1;
    }

    void HostEventsReceiver::postMidi (juce::MidiBuffer& buffer)
    {
        if (buffer.isEmpty())
            return;

        const auto index = claim (midiInUse.get(), kNumMidiEvents, nextMidiSlot);

        if (index < 0)
            return; // every event is waiting: these messages are dropped

        auto& event = midiEvents[(size_t) index];
        event.buffer.clear();
        event.buffer.swapWith (buffer);
        post (&event);
    }

    void HostEventsReceiver::postState (const void* data, int size)
    {
        if (data == nullptr || size <= 0)
            return;

        const auto index = claim (stateInUse.get(), kNumStateEvents, nextStateSlot);
        auto* event = index >= 0 ? &stateEvents[(size_t) index] : takeOldestWaitingState();

        if (event == nullptr)
            return; // every state event is claimed by a poster or being delivered: nothing waits to give way

        event->block.replaceAll (data, (size_t) size);
        post (event);
    }

    bool HostEventsReceiver::isStateEvent (const HostEvent* event) const noexcept
    {
        const auto* first = stateEvents.get();
        return event >= first && event < first + kNumStateEvents;
    }

    HostEventsReceiver::HostSetStateInformation* HostEventsReceiver::takeOldestWaitingState()
    {
        // The event leaves the queue but stays claimed: it belongs to this poster from here on.
        // The entries behind it move up one place, so everything else keeps its order.
        const juce::ScopedLock sl (queueLock);

        for (int i = 0; i < queueSize; ++i)
        {
            auto* event = queue[(size_t) ((queueStart + i) % kQueueCapacity)];

            if (! isStateEvent (event))
                continue;

            for (int k = i; k + 1 < queueSize; ++k)
                queue[(size_t) ((queueStart + k) % kQueueCapacity)] = queue[(size_t) ((queueStart + k + 1) % kQueueCapacity)];

            --queueSize;
            --statesQueued;
            return static_cast<HostSetStateInformation*> (event);
        }

        return nullptr;
    }

    void HostEventsReceiver::post (HostEvent* event)
    {
        if (delegate != nullptr)
            event->prepare (*delegate);

        {
            const juce::ScopedLock sl (queueLock);

            // The pools hold fewer events than the ring has places, so this never overflows.
            jassert (queueSize < kQueueCapacity);
            queue[(size_t) ((queueStart + queueSize) % kQueueCapacity)] = event;
            ++queueSize;

            if (isStateEvent (event))
                ++statesQueued;
        }

        triggerAsapUpdate();
    }

    int HostEventsReceiver::getNumQueued() const
    {
        const juce::ScopedLock sl (queueLock);
        return queueSize;
    }

    int HostEventsReceiver::getNumStatesQueued() const
    {
        const juce::ScopedLock sl (queueLock);
        return statesQueued;
    }

    void HostEventsReceiver::asapUpdate()
    {
        drain();
    }

    void HostEventsReceiver::drain()
    {
        // One drain at a time: an event posted while an event is being delivered (a delegate that
        // posts, or another thread) is delivered by the running drain after the current one, never
        // inside it. The queue is looked at again after the flag is lowered, so nothing is left
        // behind by a drain that gave way.
        for (;;)
        {
            if (draining.exchange (true))
                return;

            drainQueue();
            draining.store (false);

            if (getNumQueued() == 0)
                return;
        }
    }

    void HostEventsReceiver::drainQueue()
    {
        for (;;)
        {
            HostEvent* event = nullptr;

            {
                const juce::ScopedLock sl (queueLock);

                if (queueSize == 0)
                    return;

                event = queue[(size_t) queueStart];
                queueStart = (queueStart + 1) % kQueueCapacity;
                --queueSize;

                if (isStateEvent (event))
                    --statesQueued;
            }

            if (delegate != nullptr)
                event->deliver (*delegate);

            // Give the pool entry back.
            if (auto* m = dynamic_cast<HostMidiMessages*> (event))
            {
                m->buffer.clear();
                midiInUse[(size_t) (m - midiEvents.get())].exchange (0);
            }
            else if (auto* s = dynamic_cast<HostSetStateInformation*> (event))
            {
                stateInUse[(size_t) (s - stateEvents.get())].exchange (0);
            }
        }
    }
}
