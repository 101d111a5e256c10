#pragma once

#include <atomic>
#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** A lock-free hand-over of a plain record from one writer thread to one reader thread
    (a triple buffer).

    The writer fills writeSlot() completely and calls publish(); the reader calls acquire() at
    the start of its work and then reads current() until its next acquire(). The reader always
    sees a record that the writer finished, never one being written, and neither side waits or
    allocates. A publish that the reader has not yet taken is replaced by a later one.

    T must be copyable without allocation (a plain record of numbers).
*/
    template <typename T>
    class SnapshotExchange
    {
    public:
        SnapshotExchange() noexcept = default;

        SnapshotExchange (const SnapshotExchange&) = delete;
        SnapshotExchange& operator= (const SnapshotExchange&) = delete;

        /** The writer's slot; not visible to the reader until publish(). Writer thread. */
        T& writeSlot() noexcept { return slots[back]; }

        /** Copies the record into the writer's slot and publishes it. Writer thread. */
        void publish (const T& record) noexcept
        {
            slots[back] = record;
            publish();
        }

        /** Hands the writer's slot over to the reader. Writer thread. */
        void publish() noexcept
        {
            back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
        }

        /** Takes the latest published record when there is a new one; returns whether there was.
        Reader thread. */
        bool acquire() noexcept
        {
            if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
                return false;

            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
            return true;
        }

        /** Whether a record was published that acquire() would take. Reader thread. */
        bool hasFresh() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

        /** The record the reader holds. Reader thread. */
        const T& current() const noexcept { return slots[front]; }

    private:
        static constexpr uint32_t freshBit = 4;
        static constexpr uint32_t indexMask = 3;

        T slots[3] {};
        std::atomic<uint32_t> middle { 1 };
        uint32_t back = 2;  // the writer's
        uint32_t front = 0; // the reader's
    };
} // namespace tw::dsp
