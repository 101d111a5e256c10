/*
 * Hands text messages to listeners on the message thread, or on the calling thread when there is
 * no message manager. Messages from other threads collect in a list guarded by a spin lock, and a
 * nested notifier calls deliverPending() to empty it. The listener list has no lock, so it relies
 * on being used from one thread.
 */
#include "framework/threads/StringBroadcaster.h"

namespace qx
{
    /** Wakes the message thread for the broadcaster; any thread may notify it. */
    class StringBroadcaster::AsyncStringDispatcher : public RealtimeSafeNotifier
    {
    public:
        explicit AsyncStringDispatcher (StringBroadcaster& ownerToUse) : owner (ownerToUse) {}
        void handleNotification() override { owner.deliverPending(); }

    private:
        StringBroadcaster& owner;
    };

    StringBroadcaster::StringBroadcaster()
    {
        pending.ensureStorageAllocated (pendingCapacity);
        dispatcher = std::make_unique<AsyncStringDispatcher> (*this);
    }

    StringBroadcaster::~StringBroadcaster()
    {
        dispatcher.reset();
    }

    void StringBroadcaster::addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    void StringBroadcaster::removeListener (Listener* listener)
    {
        listeners.removeFirstMatchingValue (listener);
    }

    void StringBroadcaster::broadcast (const juce::String& message)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr || mm->isThisTheMessageThread())
        {
            // Messages queued earlier go out first, so this one does not overtake them.
            deliverPending();
            deliverToListeners (message);
            return;
        }

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            pending.add (message);
        }

        dispatcher->notify();
    }

    void StringBroadcaster::deliverPending()
    {
        // Cleared before the list is taken, so a later notify() sets the flag anew; if its message
        // already went out with this batch, the extra call finds the list empty and returns.
        dispatcher->takePending();

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);

            if (pending.isEmpty())
                return;
        }

        // The replacement list is reserved outside the lock, so the lock covers only the swap.
        juce::StringArray batch;
        batch.ensureStorageAllocated (pendingCapacity);

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            pending.swapWith (batch);
        }

        for (const auto& message : batch)
            deliverToListeners (message);
    }

    int StringBroadcaster::getNumPending() const
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        return pending.size();
    }

    void StringBroadcaster::deliverToListeners (const juce::String& message)
    {
        // A listener may remove itself (or others) while it is called.
        for (int i = listeners.size(); --i >= 0;)
        {
            listeners.getUnchecked (i)->messageReceived (message);
            // With three listeners, when the one at index 2 removes itself the size drops to 2, i
            // stays 2 and the loop goes on at index 1; when all are removed, i becomes 0 and the
            // loop ends.
            i = juce::jmin (i, listeners.size());
        }
    }
}
