/* A shared object that calls the heap from its own code, as a plug-in module does: the module
   allocation counter's test (AllocationCounterTest.cpp) counts these calls by the module's code
   range. Each call is followed by a store, so the compiler cannot turn it into a tail call that
   leaves this module's frame off the stack. */
#include <stdlib.h>

static void* volatile lastBlock;

__attribute__ ((visibility ("default"))) void* rxb2HeapCallingModuleAllocate (size_t size)
{
    void* p = malloc (size);
    lastBlock = p;
    return p;
}

__attribute__ ((visibility ("default"))) void rxb2HeapCallingModuleRelease (void* p)
{
    free (p);
    lastBlock = NULL;
}
