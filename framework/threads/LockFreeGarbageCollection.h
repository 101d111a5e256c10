#pragma once

#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace qx
{
    /** A fixed lock-free queue of objects to be deleted on the message thread.

        add() may be called from the audio thread: it stores the pointer in a preallocated
        juce::AbstractFifo (which holds at most capacity - 1 entries) and requests the deletion
        pass through the notifier (which runs at once when add() is called on the message thread).
        It never allocates, locks or deletes.

        When the FIFO is full the object goes onto an intrusive lock-free list instead (the object
        type provides an atomic `nextRetired` link), so a retired object is always deleted on the
        message thread and never leaked.

        Producers: one thread at a time (the audio thread, or the message thread while it holds the
        processor's callback lock). Consumer: the message thread. */
    template <typename ObjectType, int capacity>
    class LockFreeGarbageCollection : public RealtimeSafeNotifier
    {
    public:
        static_assert (capacity > 1, "the FIFO needs at least two places");

        LockFreeGarbageCollection()
        {
            objects.fill (nullptr);
        }

        /** Deletes everything still queued. Message thread. */
        ~LockFreeGarbageCollection() override
        {
            collectNow();
        }

        /** Queues an object for deletion (null is ignored). Any thread; allocates nothing. */
        void add (ObjectType* object) noexcept
        {
            if (object == nullptr)
                return;

            int start1, size1, start2, size2;
            fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 > 0)
                objects[(size_t) start1] = object;
            else if (size2 > 0)
                objects[(size_t) start2] = object;
            else
                pushOverflow (object);

            fifo.finishedWrite (size1 + size2);
            notify();
        }

        /** Deletes every queued object now. Message thread. */
        void collectNow()
        {
            while (fifo.getNumReady() > 0)
            {
                int start1, size1, start2, size2;
                fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

                for (int i = 0; i < size1; ++i)
                    deleteAt (start1 + i);

                for (int i = 0; i < size2; ++i)
                    deleteAt (start2 + i);

                fifo.finishedRead (size1 + size2);
            }

            auto* o = overflowHead.exchange (nullptr);

            while (o != nullptr)
            {
                auto* next = o->nextRetired.load();
                delete o;
                o = next;
            }
        }

        /** Objects waiting in the FIFO (not counting the overflow list). */
        int getNumWaiting() const noexcept { return fifo.getNumReady(); }

        /** True when objects wait on the overflow list. */
        bool hasOverflow() const noexcept { return overflowHead.load() != nullptr; }

        void handleNotification() override { collectNow(); }

    private:
        void deleteAt (int index)
        {
            auto*& slot = objects[(size_t) index];
            delete slot;
            slot = nullptr;
        }

        void pushOverflow (ObjectType* object) noexcept
        {
            auto* head = overflowHead.load();

            do
            {
                object->nextRetired.store (head);
            } while (! overflowHead.compare_exchange_weak (head, object));
        }

        juce::AbstractFifo fifo { capacity };
        std::array<ObjectType*, (size_t) capacity> objects;
        std::atomic<ObjectType*> overflowHead { nullptr };

        JUCE_DECLARE_NON_COPYABLE (LockFreeGarbageCollection)
    };
}
