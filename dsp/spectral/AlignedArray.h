#pragma once

#include "dsp/util/AlignedMemory.h"

#include <new>
#include <utility>

namespace tw::dsp
{
    /** An owned, zeroed array of T from alignedMalloc (16-byte aligned), freed with alignedFree.
    allocate() throws std::bad_alloc when the heap fails. Only allocate() allocates: never call
    it on the audio thread. */
    template <typename T>
    class AlignedArray
    {
    public:
        AlignedArray() noexcept = default;
        explicit AlignedArray (int initialCount) { allocate (initialCount); }
        ~AlignedArray() { alignedFree (items); }

        AlignedArray (AlignedArray&& other) noexcept
            : items (std::exchange (other.items, nullptr)),
              count (std::exchange (other.count, 0))
        {
        }

        AlignedArray& operator= (AlignedArray&& other) noexcept
        {
            std::swap (items, other.items);
            std::swap (count, other.count);
            return *this;
        }

        AlignedArray (const AlignedArray&) = delete;
        AlignedArray& operator= (const AlignedArray&) = delete;

        /** Frees the old contents and allocates `newCount` zeroed items. */
        void allocate (int newCount)
        {
            alignedFree (items);
            items = nullptr;
            count = 0;

            if (newCount <= 0)
                return;

            auto* block = static_cast<T*> (alignedMalloc (newCount * static_cast<int> (sizeof (T))));

            if (block == nullptr)
                throw std::bad_alloc();

            for (int i = 0; i < newCount; ++i)
                block[i] = T {};

            items = block;
            count = newCount;
        }

        T* get() noexcept { return items; }
        const T* get() const noexcept { return items; }
        T& operator[] (int i) noexcept { return items[i]; }
        const T& operator[] (int i) const noexcept { return items[i]; }
        int size() const noexcept { return count; }

        /** Sets every item to T {}. */
        void clear() noexcept
        {
            for (int i = 0; i < count; ++i)
                items[i] = T {};
        }

    private:
        T* items = nullptr;
        int count = 0;
    };
} // namespace tw::dsp
