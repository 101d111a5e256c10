#include "dsp/util/AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tw::dsp
{
    //==============================================================================
    // The heap pointer is kept whole in the pointer-sized word just before the aligned block
    // (a 4-byte slot would truncate it on 64-bit systems and free the wrong address).
    void* alignedMalloc (int bytes) noexcept
    {
        if (bytes < 0)
            return nullptr;

        constexpr size_t alignment = 16;
        constexpr size_t slot = sizeof (void*);
        void* heap = std::malloc (static_cast<size_t> (bytes) + slot + alignment - 1);

        if (heap == nullptr)
            return nullptr;

        const auto first = reinterpret_cast<uintptr_t> (heap) + slot;
        const auto aligned = (first + alignment - 1) & ~static_cast<uintptr_t> (alignment - 1);
        auto* block = reinterpret_cast<void*> (aligned);
        std::memcpy (static_cast<char*> (block) - slot, &heap, slot);
        return block;
    }

    void alignedFree (void* block) noexcept
    {
        if (block == nullptr)
            return;

        void* heap;
        std::memcpy (&heap, static_cast<char*> (block) - sizeof (void*), sizeof (void*));
        std::free (heap);
    }
} // namespace tw::dsp
