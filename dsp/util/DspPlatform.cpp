/*
 * Wraps libc and Linux calls in small functions that report a failed allocation or lock as null or
 * false, and switches the processor's denormal handling for the length of a scope. The page
 * functions belong together: a mapping is made, optionally locked, and released with the size it
 * was made with. The counter and its frequency form a pair, so dividing one by the other gives
 * seconds.
 */
#include "dsp/util/DspPlatform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#    include <xmmintrin.h>
#endif

namespace tw::dsp
{

    namespace dspplatform
    {
        void* heapAllocZeroed (size_t bytes) noexcept
        {
            // calloc may return null for a size of 0, which would look like a failure, so at least
            // one byte is requested.
            return std::calloc (bytes == 0 ? 1 : bytes, 1);
        }

        void heapFree (void* block) noexcept
        {
            std::free (block);
        }

        void sleepMilliseconds (int ms) noexcept
        {
            if (ms <= 0)
                return;

            // 1500 ms becomes 1 s and 500000000 ns; nanosleep refuses a nanosecond field of a full
            // second or more.
            timespec request { ms / 1000, static_cast<long> (ms % 1000) * 1000000L };
            timespec remaining {};

            // A signal ends nanosleep early and leaves the unslept time in `remaining`, so only
            // the rest is slept next; other errors end the loop.
            while (nanosleep (&request, &remaining) != 0 && errno == EINTR)
                request = remaining;
        }

        int64_t performanceCount() noexcept
        {
            timespec now {};
            clock_gettime (CLOCK_MONOTONIC, &now);
            return static_cast<int64_t> (now.tv_sec) * 1000000000LL + now.tv_nsec;
        }

        int64_t performanceFrequency() noexcept
        {
            return 1000000000LL;
        }

        uint64_t availablePhysicalMemory() noexcept
        {
            const long pages = sysconf (_SC_AVPHYS_PAGES);
            const long pageSize = sysconf (_SC_PAGESIZE);

            // sysconf gives -1 for a value it cannot tell, which the unsigned product would turn
            // into a huge size.
            if (pages <= 0 || pageSize <= 0)
                return 0;

            return static_cast<uint64_t> (pages) * static_cast<uint64_t> (pageSize);
        }

        void* allocatePages (size_t bytes) noexcept
        {
            if (bytes == 0)
                return nullptr;

            void* address = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // mmap reports failure as MAP_FAILED, which is not null.
            return address == MAP_FAILED ? nullptr : address;
        }

        void freePages (void* address, size_t bytes) noexcept
        {
            if (address != nullptr)
                munmap (address, bytes);
        }

        bool lockPages (void* address, size_t bytes) noexcept
        {
            return address != nullptr && mlock (address, bytes) == 0;
        }

        void unlockPages (void* address, size_t bytes) noexcept
        {
            if (address != nullptr)
                munlock (address, bytes);
        }
    }

    //==============================================================================
    ScopedFlushDenormals::ScopedFlushDenormals() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        const unsigned int mode = _mm_getcsr();
        previous = mode;
        _mm_setcsr (mode | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        uint64_t fpcr;
        asm volatile("mrs %0, fpcr"
                     : "=r"(fpcr));
        previous = static_cast<uintptr_t> (fpcr);
        const uint64_t flushed = fpcr | (1ull << 24); // FZ
        asm volatile("msr fpcr, %0"
                     :
                     : "r"(flushed));
#endif
    }

    ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // Writes back the whole saved register of the current thread, so the object must end on
        // the thread that made it.
        _mm_setcsr (static_cast<unsigned int> (previous));
#elif defined(__aarch64__)
        const uint64_t fpcr = previous;
        asm volatile("msr fpcr, %0"
                     :
                     : "r"(fpcr));
#endif
    }
} // namespace tw::dsp
