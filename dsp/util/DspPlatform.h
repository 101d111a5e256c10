#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::dsp
{
    /** The DSP library's thin layer over the operating system: process heap, sleeping, the
    high-resolution counter, locked memory pages, free physical memory and the processor's
    denormal modes. POSIX (Linux) implementations. */
    namespace dspplatform
    {
        /** Zeroed bytes from the process heap (calloc); null on failure. Not for the audio thread. */
        void* heapAllocZeroed (size_t bytes) noexcept;
        /** Frees heapAllocZeroed memory; null does nothing. */
        void heapFree (void* block) noexcept;

        /** Sleeps the calling thread for about ms milliseconds (0 or less returns at once). */
        void sleepMilliseconds (int ms) noexcept;

        /** The monotonic high-resolution counter and its frequency in counts per second. */
        int64_t performanceCount() noexcept;
        int64_t performanceFrequency() noexcept;

        /** Bytes of free physical memory (0 when the system does not say). */
        uint64_t availablePhysicalMemory() noexcept;

        /** Reserves and commits `bytes` of private read-write pages (null on failure). Linux offers
        no uncached user pages; the pages are ordinary cached memory. */
        void* allocatePages (size_t bytes) noexcept;
        void freePages (void* address, size_t bytes) noexcept;
        /** Locks / unlocks the pages in physical memory; false when the system refuses (for
        example over RLIMIT_MEMLOCK). */
        bool lockPages (void* address, size_t bytes) noexcept;
        void unlockPages (void* address, size_t bytes) noexcept;
    }

    /** Sets flush-to-zero and denormals-are-zero for the calling thread while alive and restores
    the previous mode afterwards. Used around the audio path; costs two register accesses. */
    class ScopedFlushDenormals
    {
    public:
        ScopedFlushDenormals() noexcept;
        ~ScopedFlushDenormals() noexcept;

        ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
        ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

    private:
        uintptr_t previous = 0;
    };
} // namespace tw::dsp
