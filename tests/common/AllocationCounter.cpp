// Replaces the global allocation functions of the test binary to count allocations per thread.
#include "TestSupport.h"

#include <cstdlib>
#include <new>

#include <execinfo.h>
#include <link.h>

namespace
{
    thread_local long allocationsOnThisThread = 0;

    // The code range of the module whose allocations this thread counts (none while both are 0).
    thread_local std::uintptr_t moduleStart = 0, moduleEnd = 0;
    thread_local long moduleAllocationsOnThisThread = 0;
    thread_local bool walkingStack = false;

    void countIfFromModule() noexcept
    {
        if (moduleEnd == 0 || walkingStack)
            return;

        walkingStack = true;
        void* frames[96];
        const auto depth = backtrace (frames, 96);

        for (int i = 0; i < depth; ++i)
        {
            const auto address = reinterpret_cast<std::uintptr_t> (frames[i]);
            if (address >= moduleStart && address < moduleEnd)
            {
                ++moduleAllocationsOnThisThread;
                break;
            }
        }

        walkingStack = false;
    }

    void* countedAllocate (std::size_t size)
    {
        ++allocationsOnThisThread;
        countIfFromModule();
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
    {
        ++allocationsOnThisThread;
        countIfFromModule();
        const auto align = static_cast<std::size_t> (alignment);
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
        if (auto* p = std::aligned_alloc (align, rounded))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace rxb2test
{
    ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (allocationsOnThisThread) {}
    ScopedAllocationCounter::~ScopedAllocationCounter() noexcept = default;
    long ScopedAllocationCounter::count() const noexcept { return allocationsOnThisThread - start; }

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
        start = moduleAllocationsOnThisThread;
    }

    ScopedModuleAllocationCounter::~ScopedModuleAllocationCounter() noexcept
    {
        moduleStart = moduleEnd = 0;
    }

    long ScopedModuleAllocationCounter::count() const noexcept { return moduleAllocationsOnThisThread - start; }
    bool ScopedModuleAllocationCounter::foundModule() const noexcept { return moduleEnd != 0; }
}
