#pragma once

#include "framework/threads/AsapUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace qx
{
    /** Carries the host's MIDI (from processBlock) and state chunks (from setStateInformation) to
        the message thread in arrival order, through fixed pools of preallocated events: 2048 MIDI
        events, each taking the MIDI buffer of one host block, and 16 state events (a chunk is
        copied on the host's state thread, which may allocate). The queue of posted events is a
        fixed ring guarded by a critical section held only to append or take out entries.

        Posting MIDI allocates nothing; MIDI that finds its pool exhausted is dropped. A state
        chunk is never dropped: with all 16 state events waiting, the oldest waiting chunk (which
        the newer ones supersede) gives way to the new one. During offline rendering (or on the
        message thread) a post is delivered before it returns. */
    class HostEventsReceiver : public AsapUpdater
    {
    public:
        static constexpr int kNumMidiEvents = 2048;
        static constexpr int kNumStateEvents = 16;
        static constexpr int kQueueCapacity = 3104;

        /** Receives the events on the message thread (or the posting thread while offline). */
        class Delegate
        {
        public:
            virtual ~Delegate() = default;
            virtual void handleHostMidi (const juce::MidiMessage& message);
            virtual void applyHostState (const juce::MemoryBlock& chunk);
        };

        /** The base of the pooled events. */
        class HostEvent
        {
        public:
            virtual ~HostEvent() = default;
            virtual void prepare (Delegate&) {}
            virtual void deliver (Delegate&) {}
        };

        /** The MIDI of one host block. */
        class HostMidiMessages : public HostEvent
        {
        public:
            HostMidiMessages();
            void deliver (Delegate&) override;
            juce::MidiBuffer buffer;
        };

        /** One state chunk. */
        class HostSetStateInformation : public HostEvent
        {
        public:
            HostSetStateInformation();
            void deliver (Delegate&) override;
            juce::MemoryBlock block;
        };

        HostEventsReceiver();
        ~HostEventsReceiver() override;

        void setDelegate (Delegate* d) noexcept { delegate = d; }

        /** Takes the block's messages by swapping buffers (the caller keeps the event's empty
            storage). Audio thread; allocates nothing. An empty buffer posts nothing. */
        void postMidi (juce::MidiBuffer& buffer);

        /** Copies one state chunk into a free state event and posts it. When all 16 wait, the
            oldest waiting chunk is taken out of the queue and its event carries this one instead,
            so the newest chunk always arrives last. Any thread. */
        void postState (const void* data, int size);

        /** Events waiting for delivery. */
        int getNumQueued() const;

        /** State chunks waiting for delivery (not counting one being delivered). Any thread. */
        int getNumStatesQueued() const;

    private:
        void post (HostEvent* event);
        void asapUpdate() override;
        void drain();
        void drainQueue();
        static int claim (std::atomic<int>* inUse, int n, int& next) noexcept;
        bool isStateEvent (const HostEvent* event) const noexcept;
        HostSetStateInformation* takeOldestWaitingState();

        Delegate* delegate = nullptr;
        juce::CriticalSection queueLock;
        std::array<HostEvent*, (size_t) kQueueCapacity> queue {};
        int queueStart = 0, queueSize = 0;
        int statesQueued = 0; // state events in `queue`, guarded by queueLock

        std::unique_ptr<HostMidiMessages[]> midiEvents;
        std::unique_ptr<std::atomic<int>[]> midiInUse;
        int nextMidiSlot = -1;
        std::unique_ptr<HostSetStateInformation[]> stateEvents;
        std::unique_ptr<std::atomic<int>[]> stateInUse;
        int nextStateSlot = -1;
        std::atomic<bool> draining { false };

        JUCE_DECLARE_NON_COPYABLE (HostEventsReceiver)
    };
}
