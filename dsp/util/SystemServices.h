#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    // Operating-system services (see DspPlatform.h for the layer underneath).

    /** Sleeps the calling thread for about ms milliseconds. Never on the audio thread. */
    void sleepMilliseconds (int ms) noexcept;

    /** Zeroed bytes from the process heap; null on failure or a negative size. */
    void* heapAllocZeroed (int bytes) noexcept;
    void heapFree (void* block) noexcept;

    /** Bytes of free physical memory reported by the system (0 when unknown). */
    uint64_t availablePhysicalMemory() noexcept;

    /** Measures elapsed time with the high-resolution performance counter. */
    class Stopwatch
    {
    public:
        Stopwatch() noexcept = default;
        /** Stores the counter frequency (counts per second). */
        void readFrequency() noexcept;
        /** Stores the current count. */
        void start() noexcept;
        /** Seconds since start(); 0 before readFrequency(). */
        float elapsedSeconds() const noexcept;

        int64_t frequency = 0;
        int64_t startCount = 0;
    };

    /** Copies the folder part of `src`, including its trailing separator (a backslash, or on this
    platform a slash), into dst (at most dstSize bytes, zero-terminated; cut short when it does
    not fit). An empty string when src holds no separator. */
    void folderOfPath (char* dst, size_t dstSize, const char* src) noexcept;

    /** A block of read-write memory pages locked in physical memory. Not for the audio thread. */
    struct LockedMemoryBlock
    {
        void* address = nullptr;
        unsigned size = 0;

        /** Keeps the block when it is at least `newSize` bytes; otherwise unlocks and releases it
        and commits a new block of that size. 0 on success, -1 when the allocation fails. */
        int ensureSize (unsigned newSize) noexcept;
        /** Locks the pages in memory; returns the address (null without a block). */
        void* lock() noexcept;
        void unlock() noexcept;
        void release() noexcept;
    };
} // namespace tw::dsp
