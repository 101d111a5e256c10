// The heap-call counters behind every "allocates nothing" test see each way into the heap: a
// counter that misses one lets an allocation on the audio path pass unseen.
#include "tests/common/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>
#include <new>
#include <optional>

#include <dlfcn.h>

// Both functions live in a module apart from the test's own code: the last test needs heap calls
// that come from somewhere else than itself.
extern "C" void* rxb2HeapCallingModuleAllocate (size_t size);
extern "C" void rxb2HeapCallingModuleRelease (void* p);

namespace
{
    // Where the cases leave their results, so that the compiler cannot drop a heap call it could
    // see through.
    void* volatile sink = nullptr;
    volatile int sinkValue = 0;

    // An alignment of 64 is above the default for operator new on common platforms, so new and
    // delete for this type pick the overloads that take an alignment.
    struct alignas (64) AlignedBlock
    {
        float samples[16];
    };

    // One kind of heap call: setUp and tearDown run outside the counter (an allocation to release,
    // a release of what was allocated), counted runs inside it and answers what tearDown gets.
    struct HeapCase
    {
        const char* name;
        void* (*setUp)();
        // Its result replaces the one from setUp. A case that releases its block in here therefore
        // returns null, so that tearDown cannot release it a second time.
        void* (*counted) (void*);
        void (*tearDown) (void*);
    };

    void* nothing() { return nullptr; }
    void* someBytes() { return std::malloc (10); }
    void releaseBytes (void* p) { std::free (p); }
    void leaveAlone (void*) {}

    juce::File heapCallingModuleFile()
    {
        // dladdr() looks up which loaded file an address belongs to and returns 0 if there is
        // none. The empty File returned then fails the existsAsFile() check in the test.
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&rxb2HeapCallingModuleAllocate), &info) == 0 || info.dli_fname == nullptr)
            return {};

        return juce::File (juce::String::fromUTF8 (info.dli_fname));
    }
}

TEST (AllocationCounter, CountsEveryKindOfHeapCallOnItsThread)
{
    const HeapCase cases[] = {
        { "a juce::Array that grows", nothing, [] (void*) -> void*
          {
              // The array is created and destroyed inside the counter, so both its growth and its
              // release are seen.
              juce::Array<int> values;
              for (int i = 0; i < 1000; ++i)
                  values.add (i);
              sinkValue = values.getLast();
              return nullptr;
          },
          leaveAlone },
        { "an AudioBuffer<float> (2, 4096)", []() -> void*
          { return new std::optional<juce::AudioBuffer<float>>(); },
          [] (void* p)
          {
              // The optional itself was allocated in setUp, outside the counter. What emplace()
              // adds to the count is thus the buffer's storage and not the wrapper around it.
              static_cast<std::optional<juce::AudioBuffer<float>>*> (p)->emplace (2, 4096);
              return p;
          },
          [] (void* p)
          { delete static_cast<std::optional<juce::AudioBuffer<float>>*> (p); } },
        { "a juce::MemoryBlock (100000)", []() -> void*
          { return new std::optional<juce::MemoryBlock>(); },
          [] (void* p)
          {
              static_cast<std::optional<juce::MemoryBlock>*> (p)->emplace (100000);
              return p;
          },
          [] (void* p)
          { delete static_cast<std::optional<juce::MemoryBlock>*> (p); } },
        { "malloc", nothing, [] (void*)
          { return std::malloc (100); },
          releaseBytes },
        { "calloc", nothing, [] (void*)
          { return std::calloc (10, 100); },
          releaseBytes },
        { "realloc", someBytes, [] (void* p)
          { return std::realloc (p, 100000); },
          releaseBytes },
        { "aligned_alloc", nothing, [] (void*)
          { return std::aligned_alloc (64, 256); },
          releaseBytes },
        { "posix_memalign", nothing, [] (void*)
          {
              void* p = nullptr;
              // The block comes back through p, while the result is only a status; p goes on to
              // tearDown to be freed.
              sinkValue = posix_memalign (&p, 64, 256);
              return p;
          },
          releaseBytes },
        { "free", someBytes, [] (void* p) -> void*
          {
              std::free (p);
              return nullptr;
          },
          leaveAlone },
        { "operator new with an alignment", nothing, [] (void*) -> void*
          { return new AlignedBlock(); },
          [] (void* p)
          { delete static_cast<AlignedBlock*> (p); } },
        { "operator delete with an alignment", []() -> void*
          { return new AlignedBlock(); },
          [] (void* p) -> void*
          {
              // The cast matters: the compiler chooses the aligned operator delete from the type
              // of the pointer.
              delete static_cast<AlignedBlock*> (p);
              return nullptr;
          },
          leaveAlone },
        { "operator new[] (nothrow)", nothing, [] (void*) -> void*
          { return new (std::nothrow) char[100]; },
          [] (void* p)
          { delete[] static_cast<char*> (p); } },
#if defined(__cpp_sized_deallocation) // clang before 19 leaves it off unless asked
        { "sized operator delete", []() -> void*
          { return ::operator new (100); },
          [] (void* p) -> void*
          {
              ::operator delete (p, 100);
              return nullptr;
          },
          leaveAlone },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sink = c.setUp();
        long calls = 0;
        {
            // The inner scope ends the counter before tearDown and the expectation run, as their
            // heap calls are not part of the case. The count has to be read before the scope
            // closes.
            const rxb2test::ScopedAllocationCounter counter;
            sink = c.counted (sink);
            calls = counter.count();
        }
        c.tearDown (sink);
        // At least one, not exactly one: the array that grows to 1000 elements reallocates several
        // times on the way.
        EXPECT_GE (calls, 1);
    }

    // Releasing nothing is no heap call.
    const rxb2test::ScopedAllocationCounter counter;
    // free() and delete read the null back from the volatile sink, so the compiler cannot treat it
    // as a known null and drop the calls.
    std::free (sink = nullptr);
    delete static_cast<AlignedBlock*> (sink);
    EXPECT_EQ (counter.count(), 0);
}

TEST (AllocationCounter, TheModuleCounterCountsOnlyCallsFromTheModulesCode)
{
    const auto module = heapCallingModuleFile();
    // Stops the test here, as the module counter would have no file to look for.
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();

    long fromModule = 0, ownCalls = 0;
    {
        const rxb2test::ScopedModuleAllocationCounter counter (module);
        // If the module were not found, the counts below would say nothing about whose calls are
        // counted.
        ASSERT_TRUE (counter.foundModule());

        auto* block = rxb2HeapCallingModuleAllocate (100);
        sink = block;
        rxb2HeapCallingModuleRelease (block);
        // Read before the test makes its own calls, so that the difference to the next reading is
        // theirs alone: still 2 after them gives 2 - 2 = 0.
        fromModule = counter.count();

        sink = std::malloc (100);
        std::free (sink);
        ownCalls = counter.count() - fromModule;
    }

    EXPECT_EQ (fromModule, 2) << "the module's malloc and free";
    EXPECT_EQ (ownCalls, 0) << "the test's own malloc and free";
}
