#include "framework/threads/DispatcherThread.h"
#include "framework/threads/RealtimeSafeNotifier.h"

namespace qx
{

    namespace
    {
        constexpr int pollIntervalMs = 20;
        constexpr int lastNotifierStopTimeoutMs = 5000;
        constexpr int unloadStopTimeoutMs = 10000;
    }

    DispatcherThread& DispatcherThread::getInstance()
    {
        static DispatcherThread instance;
        return instance;
    }

    DispatcherThread::DispatcherThread()
        : juce::Thread ("RealtimeSafeNotifier dispatcher"),
          shared (std::make_shared<Shared>())
    {
    }

    DispatcherThread::~DispatcherThread()
    {
        stopDispatcher (unloadStopTimeoutMs);
        shared->notifiers.clear();
    }

    void DispatcherThread::add (RealtimeSafeNotifier* notifier)
    {
        shared->notifiers.insert (notifier);

        if (! isThreadRunning())
            startThread();
    }

    void DispatcherThread::remove (RealtimeSafeNotifier* notifier)
    {
        shared->notifiers.erase (notifier);

        if (shared->notifiers.empty())
            stopDispatcher (lastNotifierStopTimeoutMs);
    }

    void DispatcherThread::stopDispatcher (int timeoutMs)
    {
        if (! isThreadRunning())
            return;

        // The thread only ever waits on its own event, so this returns within one poll at most;
        // the kill inside stopThread stays a last resort.
        signalThreadShouldExit();
        notify();

        if (! stopThread (timeoutMs))
            forcedStops.fetch_add (1);
    }

    void DispatcherThread::dispatchPending()
    {
        Shared::dispatch (*shared);
    }

    void DispatcherThread::Shared::dispatch (Shared& s)
    {
        // Cleared first: a notification arriving during the walk gets a dispatch of its own.
        s.dispatchQueued.store (false);

        // Walk by address without holding an iterator across a callback, since a callback may
        // create or destroy notifiers (itself included).
        RealtimeSafeNotifier* last = nullptr;

        for (;;)
        {
            auto it = last == nullptr ? s.notifiers.begin() : s.notifiers.upper_bound (last);

            if (it == s.notifiers.end())
                break;

            last = *it;

            if (last->takePending())
                last->callIfPending();
        }
    }

    void DispatcherThread::run()
    {
        while (! threadShouldExit())
        {
            wait (pollIntervalMs);

            if (threadShouldExit())
                break;

            // Leave `wake` set while a dispatch is still queued: that dispatch may already have
            // walked past the notifier that set it.
            if (shared->dispatchQueued.load() || ! shared->wake.exchange (false))
                continue;

            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                continue;

            shared->dispatchQueued.store (true);

            // Posted, never waited for: the message thread may be the one stopping this thread.
            // The weak token keeps a dispatch that outlives the dispatcher object harmless.
            std::weak_ptr<Shared> token (shared);

            const bool posted = juce::MessageManager::callAsync ([token]
                                                                 {
            if (auto s = token.lock())
                Shared::dispatch (*s); });

            if (! posted)
            {
                shared->dispatchQueued.store (false);
                shared->wake.store (true);
            }
        }
    }

} // namespace qx
