// Replaces the global allocation functions of the test binary to count allocations per thread.
#include "TestSupport.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local long allocationsOnThisThread = 0;

    void* countedAllocate (std::size_t size)
    {
        ++allocationsOnThisThread;
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
    {
        ++allocationsOnThisThread;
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
}
