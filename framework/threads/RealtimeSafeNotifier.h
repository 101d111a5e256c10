#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace qx
{

    /** Lets any thread, the audio thread included, ask for a callback on the message thread.

    notify() only writes two atomic flags (no lock, no allocation, no system call); the
    process-wide DispatcherThread ("RealtimeSafeNotifier dispatcher") sees the request within
    about 20 ms and runs handleNotification() on the message thread. Several notify() calls
    before the dispatcher wakes give one callback; a notifier notified again while its callback
    runs is called again at the next wake. A notifier destroyed while a notification is pending
    is never called.

    Construct and destroy on the message thread.
*/
    class RealtimeSafeNotifier
    {
    public:
        /** Registers the notifier with the dispatcher (starting its thread when needed).
        Message thread; allocates. */
        RealtimeSafeNotifier();

        /** Builds a notifier whose base handleNotification() runs the given function. */
        explicit RealtimeSafeNotifier (std::function<void()> callbackToUse);

        /** Unregisters the notifier (stopping the dispatcher thread when it was the last one).
        A pending notification is dropped. Message thread. */
        virtual ~RealtimeSafeNotifier();

        /** The callback, run on the message thread. The base runs `callback` when it is set. */
        virtual void handleNotification();

        /** Asks for a callback. Any thread; real-time safe. On the message thread, or when there is
        no message manager, the callback runs at once and `pending` stays false. */
        void notify() noexcept;

        /** True while a notification waits for the dispatcher. Any thread. */
        bool isPending() const noexcept { return pending.load(); }

        /** Atomically clears `pending` and answers its former value. */
        bool takePending() noexcept { return pending.exchange (false); }

        /** Clears `pending` and runs handleNotification(). Message thread. */
        void callIfPending();

        /** What the base handleNotification() runs; set it on the message thread before any notify(). */
        std::function<void()> callback;

    private:
        std::atomic<bool> pending { false };

        JUCE_DECLARE_NON_COPYABLE (RealtimeSafeNotifier)
    };

} // namespace qx
