#pragma once

#include <cstddef>

namespace tw::dsp
{
    //==============================================================================
    // Aligned memory. Every DSP buffer comes from here.

    /** A heap block of `bytes` bytes starting on a 16-byte boundary; the heap pointer is kept in
    the pointer-sized word just before the returned address. Null when the heap fails or bytes
    is negative. Allocates: never call it on the audio thread. */
    void* alignedMalloc (int bytes) noexcept;

    /** Frees a block from alignedMalloc (null does nothing). */
    void alignedFree (void* block) noexcept;
} // namespace tw::dsp
