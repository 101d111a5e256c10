/*
 * Forwards sleeping, heap, memory-size and timing requests to dspplatform with small checks around
 * them, and adds a path helper and a block of locked pages. A Stopwatch needs readFrequency() and
 * start() before elapsedSeconds() gives a real time. The memory block keeps address and size as a
 * pair: ensureSize() sets them, lock() and unlock() act on them, release() clears them.
 */
#include "dsp/util/SystemServices.h"

#include "dsp/util/DspPlatform.h"

#include <algorithm>
#include <cstring>

namespace tw::dsp
{
    //==============================================================================
    void sleepMilliseconds (int ms) noexcept { dspplatform::sleepMilliseconds (ms); }
    uint64_t availablePhysicalMemory() noexcept { return dspplatform::availablePhysicalMemory(); }
    void heapFree (void* block) noexcept { dspplatform::heapFree (block); }

    void* heapAllocZeroed (int bytes) noexcept
    {
        // The test comes before the cast, since a negative int would turn into a huge size_t.
        return bytes < 0 ? nullptr : dspplatform::heapAllocZeroed (static_cast<size_t> (bytes));
    }

    void Stopwatch::readFrequency() noexcept { frequency = dspplatform::performanceFrequency(); }
    void Stopwatch::start() noexcept { startCount = dspplatform::performanceCount(); }

    float Stopwatch::elapsedSeconds() const noexcept
    {
        if (frequency <= 0)
            return 0.0f;

        return static_cast<float> (static_cast<double> (dspplatform::performanceCount() - startCount)
                                   / static_cast<double> (frequency));
    }

    void folderOfPath (char* dst, size_t dstSize, const char* src) noexcept
    {
        if (dst == nullptr || dstSize == 0)
            return;

        // Written first, so that both early returns below leave an empty string.
        dst[0] = 0;

        if (src == nullptr)
            return;

        const char* lastSeparator = nullptr;

        for (const char* p = src; *p != 0; ++p)
            if (*p == '\\' || *p == '/')
                lastSeparator = p;

        if (lastSeparator == nullptr)
            return;

        // The + 1 keeps the separator and dstSize - 1 leaves room for the terminator: "a/b/c.wav"
        // gives "a/b/", or "a/" when dstSize is 3.
        const size_t length = std::min (static_cast<size_t> (lastSeparator - src) + 1, dstSize - 1);
        std::memcpy (dst, src, length);
        dst[length] = 0;
    }

    //==============================================================================
    int LockedMemoryBlock::ensureSize (unsigned newSize) noexcept
    {
        if (address != nullptr && newSize < size)
            return 0;

        release();

        address = dspplatform::allocatePages (newSize);

        if (address == nullptr)
            return -1;

        // Set only after success; a failed allocation leaves the empty state from release().
        size = newSize;
        return 0;
    }

    void* LockedMemoryBlock::lock() noexcept
    {
        dspplatform::lockPages (address, size);
        return address;
    }

    void LockedMemoryBlock::unlock() noexcept
    {
        dspplatform::unlockPages (address, size);
    }

    void LockedMemoryBlock::release() noexcept
    {
        // Both calls need the address and size, so the fields are cleared last. A repeated release
        // then does nothing. The struct has no destructor, so its owner must call this.
        if (address != nullptr)
        {
            dspplatform::unlockPages (address, size);
            dspplatform::freePages (address, size);
        }

        address = nullptr;
        size = 0;
    }
} // namespace tw::dsp
