/*
 * Turns a request from any thread into a handleNotification() call: directly when the caller is on
 * the message thread or no message manager exists, otherwise through a flag that the dispatcher's
 * next walk takes.
 */
#include "framework/threads/RealtimeSafeNotifier.h"
#include "framework/threads/DispatcherThread.h"

namespace qx
{

    RealtimeSafeNotifier::RealtimeSafeNotifier()
    {
        DispatcherThread::getInstance().add (this);
    }

    RealtimeSafeNotifier::RealtimeSafeNotifier (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
        DispatcherThread::getInstance().add (this);
    }

    RealtimeSafeNotifier::~RealtimeSafeNotifier()
    {
        // Once removed from the set no dispatch can reach this notifier, whatever is still queued.
        pending.store (false);
        DispatcherThread::getInstance().remove (this);
    }

    void RealtimeSafeNotifier::handleNotification()
    {
        if (callback)
            callback();
    }

    void RealtimeSafeNotifier::notify() noexcept
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr || mm->isThisTheMessageThread())
        {
            pending.store (false);
            handleNotification();
            return;
        }

        // Set before wakeUp(): the other way round, a dispatch could use up the wake and walk past
        // this notifier while its flag was still false.
        pending.exchange (true);
        DispatcherThread::getInstance().wakeUp();
    }

    void RealtimeSafeNotifier::callIfPending()
    {
        pending.store (false);
        handleNotification();
    }

} // namespace qx
