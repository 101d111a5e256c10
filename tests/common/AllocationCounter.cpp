// Counts the heap calls of each thread of the test binary: every form of operator new and delete,
// malloc, calloc, realloc, free, aligned_alloc, posix_memalign, memalign, valloc and pvalloc.
//
// In a plain build this file defines those functions for the whole process: the executable's
// definitions take the place of the C library's for every module loaded into it (plug-in
// modules included), and each forwards to the C library's own allocator (__libc_malloc & co.),
// so nothing else changes. Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc
// and its relatives; there the counts come from the sanitizer's allocator hooks, which it runs
// for every allocation and release (ThreadSanitizer's aligned allocators excepted, which are
// counted on their way in).
#include "TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include <execinfo.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#    define RXB2_SANITIZER_OWNS_THE_HEAP 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#        define RXB2_SANITIZER_OWNS_THE_HEAP 1
#    endif
#endif

#ifndef RXB2_SANITIZER_OWNS_THE_HEAP
#    define RXB2_SANITIZER_OWNS_THE_HEAP 0
#endif

#if defined(__SANITIZE_THREAD__)
#    define RXB2_THREAD_SANITIZER 1
#elif defined(__has_feature)
#    if __has_feature(thread_sanitizer)
#        define RXB2_THREAD_SANITIZER 1
#    endif
#endif

#ifndef RXB2_THREAD_SANITIZER
#    define RXB2_THREAD_SANITIZER 0
#endif

#define RXB2_HEAP_ENTRY extern "C" __attribute__ ((visibility ("default")))

namespace
{
    thread_local long heapCallsOnThisThread = 0;

    // The code range of the module whose heap calls this thread counts (none while both are 0).
    thread_local std::uintptr_t moduleStart = 0, moduleEnd = 0;
    thread_local long moduleHeapCallsOnThisThread = 0;

    // Set while the stack is walked: what the unwinder itself allocates is not counted.
    thread_local bool walkingStack = false;

    void countIfFromModule() noexcept
    {
        if (moduleEnd == 0)
            return;

        walkingStack = true;
        void* frames[96];
        const auto depth = backtrace (frames, 96);

        for (int i = 0; i < depth; ++i)
        {
            const auto address = reinterpret_cast<std::uintptr_t> (frames[i]);
            if (address >= moduleStart && address < moduleEnd)
            {
                ++moduleHeapCallsOnThisThread;
                break;
            }
        }

        walkingStack = false;
    }

    void countHeapCall() noexcept
    {
        if (walkingStack)
            return;

        ++heapCallsOnThisThread;
        countIfFromModule();
    }
}

#if RXB2_SANITIZER_OWNS_THE_HEAP

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void countAllocation (const volatile void*, std::size_t) { countHeapCall(); }

    void countRelease (const volatile void* p)
    {
        if (p != nullptr)
            countHeapCall();
    }

    // Installed before main() runs; the sanitizer keeps the hooks for the life of the process.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, countRelease);

    void* allocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
    void* allocateAligned (std::size_t alignment, std::size_t size) noexcept { return std::aligned_alloc (alignment, size); }
    void release (void* p) noexcept { std::free (p); }
}

#    if RXB2_THREAD_SANITIZER

// ThreadSanitizer runs the hooks for malloc, calloc, realloc, free and its operator new, but not
// for its aligned allocators: these count here and go on to its own (its interceptors, which it
// exports under these names too).
extern "C" void* __interceptor_aligned_alloc (std::size_t, std::size_t);
extern "C" void* __interceptor_memalign (std::size_t, std::size_t);
extern "C" int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
extern "C" void* __interceptor_valloc (std::size_t);
extern "C" void* __interceptor_pvalloc (std::size_t);

RXB2_HEAP_ENTRY void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();
    return __interceptor_aligned_alloc (alignment, size);
}

RXB2_HEAP_ENTRY void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();
    return __interceptor_memalign (alignment, size);
}

RXB2_HEAP_ENTRY int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();
    return __interceptor_posix_memalign (result, alignment, size);
}

RXB2_HEAP_ENTRY void* valloc (std::size_t size) noexcept
{
    countHeapCall();
    return __interceptor_valloc (size);
}

RXB2_HEAP_ENTRY void* pvalloc (std::size_t size) noexcept
{
    countHeapCall();
    return __interceptor_pvalloc (size);
}

#    endif

#else

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);
extern "C" void* __libc_pvalloc (std::size_t);

namespace
{
    void* allocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
    void* allocateAligned (std::size_t alignment, std::size_t size) noexcept { return __libc_memalign (alignment, size); }

    void release (void* p) noexcept { __libc_free (p); }

    bool isPosixAlignment (std::size_t alignment) noexcept
    {
        return alignment % sizeof (void*) == 0 && (alignment & (alignment - 1)) == 0 && alignment != 0;
    }
}

RXB2_HEAP_ENTRY void* malloc (std::size_t size) noexcept
{
    countHeapCall();
    return __libc_malloc (size);
}

RXB2_HEAP_ENTRY void* calloc (std::size_t count, std::size_t size) noexcept
{
    countHeapCall();
    return __libc_calloc (count, size);
}

RXB2_HEAP_ENTRY void* realloc (void* p, std::size_t size) noexcept
{
    countHeapCall();
    return __libc_realloc (p, size);
}

RXB2_HEAP_ENTRY void free (void* p) noexcept
{
    if (p != nullptr)
        countHeapCall();

    __libc_free (p);
}

RXB2_HEAP_ENTRY void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

RXB2_HEAP_ENTRY void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();
    return __libc_memalign (alignment, size);
}

RXB2_HEAP_ENTRY int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    countHeapCall();

    if (! isPosixAlignment (alignment))
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

RXB2_HEAP_ENTRY void* valloc (std::size_t size) noexcept
{
    countHeapCall();
    return __libc_valloc (size);
}

RXB2_HEAP_ENTRY void* pvalloc (std::size_t size) noexcept
{
    countHeapCall();
    return __libc_pvalloc (size);
}

#endif

// operator new and delete in every form. In a plain build each counts once and reaches the C
// library's allocator directly; under a sanitizer the hooks count them (through malloc and free).
namespace
{
    void noteOperatorCall() noexcept
    {
        if constexpr (! RXB2_SANITIZER_OWNS_THE_HEAP)
            countHeapCall();
    }

    void* countedNewNoThrow (std::size_t size) noexcept
    {
        noteOperatorCall();
        return allocate (size);
    }

    void* countedNewAlignedNoThrow (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteOperatorCall();
        const auto align = static_cast<std::size_t> (alignment);
        return allocateAligned (align, ((size == 0 ? 1 : size) + align - 1) / align * align);
    }

    void* countedNew (std::size_t size)
    {
        if (auto* p = countedNewNoThrow (size))
            return p;
        throw std::bad_alloc();
    }

    void* countedNewAligned (std::size_t size, std::align_val_t alignment)
    {
        if (auto* p = countedNewAlignedNoThrow (size, alignment))
            return p;
        throw std::bad_alloc();
    }

    void countedDelete (void* p) noexcept
    {
        if (p != nullptr)
            noteOperatorCall();

        release (p);
    }
}

void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedNewNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedNewNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return countedNewAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedNewAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return countedNewAlignedNoThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return countedNewAlignedNoThrow (size, a); }
void operator delete (void* p) noexcept { countedDelete (p); }
void operator delete[] (void* p) noexcept { countedDelete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { countedDelete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { countedDelete (p); }
void operator delete (void* p, std::size_t) noexcept { countedDelete (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedDelete (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedDelete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedDelete (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedDelete (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedDelete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedDelete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedDelete (p); }

namespace rxb2test
{
    ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (heapCallsOnThisThread) {}
    ScopedAllocationCounter::~ScopedAllocationCounter() noexcept = default;
    long ScopedAllocationCounter::count() const noexcept { return heapCallsOnThisThread - start; }

    namespace
    {
        struct ModuleSearch
        {
            juce::File target;
            std::uintptr_t start = 0, end = 0;
        };

        int findModuleRange (dl_phdr_info* info, size_t, void* data)
        {
            auto& search = *static_cast<ModuleSearch*> (data);
            const juce::File loaded (juce::String::fromUTF8 (info->dlpi_name));

            if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/'
                || ! (loaded == search.target || loaded.isAChildOf (search.target)))
                return 0;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;

                const auto from = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
                const auto to = from + (std::uintptr_t) segment.p_memsz;
                search.start = search.start == 0 ? from : juce::jmin (search.start, from);
                search.end = juce::jmax (search.end, to);
            }

            return 1;
        }
    }

    ScopedModuleAllocationCounter::ScopedModuleAllocationCounter (const juce::File& moduleOrBundle) noexcept
    {
        // The unwinder loads its library on first use: let that happen before counting starts.
        void* frames[4];
        (void) backtrace (frames, 4);

        ModuleSearch search { moduleOrBundle };
        dl_iterate_phdr (findModuleRange, &search);
        moduleStart = search.start;
        moduleEnd = search.end;
        start = moduleHeapCallsOnThisThread;
    }

    ScopedModuleAllocationCounter::~ScopedModuleAllocationCounter() noexcept
    {
        moduleStart = moduleEnd = 0;
    }

    long ScopedModuleAllocationCounter::count() const noexcept { return moduleHeapCallsOnThisThread - start; }
    bool ScopedModuleAllocationCounter::foundModule() const noexcept { return moduleEnd != 0; }
}
