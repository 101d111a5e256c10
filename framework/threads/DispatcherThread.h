#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <set>

namespace qx
{

    class RealtimeSafeNotifier;

    /** The one process-wide thread ("RealtimeSafeNotifier dispatcher") that turns pending
    RealtimeSafeNotifier requests into calls on the message thread.

    Every 20 ms it takes the `wake` flag; when it was set and a message manager exists, it posts
    one dispatch to the message thread, which walks the live notifiers in address order and calls
    each one whose pending flag it takes. At most one dispatch is queued or running at a time, so
    dispatches never overlap.

    The thread never blocks on the message thread: it posts asynchronously, and the posted
    dispatch holds a liveness token to the shared state, not to the thread object. So stopping the
    thread from the message thread (when the last notifier goes) returns promptly and never has to
    kill it, even while a dispatch is queued.

    The notifier set is changed and read on the message thread only.
*/
    class DispatcherThread : private juce::Thread
    {
    public:
        /** The process-wide instance, created on first use. */
        static DispatcherThread& getInstance();

        /** Stops the thread (waiting up to 10000 ms) and releases the set. Module unload. */
        ~DispatcherThread() override;

        /** Registers a notifier and starts the thread when it is not running. Message thread. */
        void add (RealtimeSafeNotifier* notifier);

        /** Unregisters a notifier; when none is left, stops the thread (waiting up to 5000 ms).
        Message thread. */
        void remove (RealtimeSafeNotifier* notifier);

        /** Marks that some notifier is pending. Any thread; real-time safe. */
        void wakeUp() noexcept { shared->wake.store (true); }

        /** The dispatch function: calls every live notifier whose pending flag it takes, in address
        order. A notifier removed during a callback is not visited. Message thread. */
        void dispatchPending();

        /** True while the dispatcher's thread runs. */
        bool isDispatcherRunning() const noexcept { return isThreadRunning(); }

        /** True while a posted dispatch has not yet started on the message thread. Any thread. */
        bool isDispatchQueued() const noexcept { return shared->dispatchQueued.load(); }

        /** How many notifiers are registered. Message thread. */
        int getNumNotifiers() const noexcept { return (int) shared->notifiers.size(); }

        /** How often a stop had to kill the thread after its time-out (0 unless something is badly
        wrong). */
        int getNumForcedStops() const noexcept { return forcedStops.load(); }

    private:
        struct Shared
        {
            std::atomic<bool> wake { false };
            std::atomic<bool> dispatchQueued { false };
            std::set<RealtimeSafeNotifier*> notifiers;
            static void dispatch (Shared&);
        };

        DispatcherThread();
        void run() override;
        void stopDispatcher (int timeoutMs);

        std::shared_ptr<Shared> shared;
        std::atomic<int> forcedStops { 0 };

        JUCE_DECLARE_NON_COPYABLE (DispatcherThread)
    };

} // namespace qx
