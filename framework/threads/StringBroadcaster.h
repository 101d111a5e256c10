#pragma once

#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace qx
{
    /** Sends short text messages to its listeners on the message thread: at once when broadcast
        there (or when there is no message manager), otherwise queued and delivered in arrival
        order by the message thread.

        broadcast() from another thread, the audio thread included, copies the text (a reference
        count, no allocation while fewer than 1544 messages wait) into the pending list under a
        short lock that the message thread holds only to take the list out, never while it
        delivers; the message thread is woken through a qx::RealtimeSafeNotifier.

        Construct and destroy, add and remove listeners on the message thread. */
    class StringBroadcaster
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void messageReceived (const juce::String& message) = 0;
        };

        StringBroadcaster();
        ~StringBroadcaster();

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** Any thread. On the message thread (or without message manager) the pending messages go
            first, then this one; elsewhere it is queued. */
        void broadcast (const juce::String& message);

        /** Delivers the pending messages in arrival order, each to every listener, last added
            first. Message thread. */
        void deliverPending();

        /** Number of messages waiting. Any thread. */
        int getNumPending() const;

    private:
        class AsyncStringDispatcher;

        static constexpr int pendingCapacity = 1544;

        void deliverToListeners (const juce::String& message);

        juce::Array<Listener*> listeners;
        mutable juce::SpinLock pendingLock;
        juce::StringArray pending;
        std::unique_ptr<AsyncStringDispatcher> dispatcher;

        JUCE_DECLARE_NON_COPYABLE (StringBroadcaster)
    };
}
