#pragma once

#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    /** Direct convolution of 32-sample blocks with a short impulse response: the one held in the
    object, one given per block, or two given ones crossfaded across the block under a tapering
    window (raised-cosine tapers over the first and last quarter of the taps).

    The constructor and setKernel (when the length changes) allocate: message thread, while
    stopped. The process functions run on the audio thread and allocate nothing.
*/
    class WindowedFir
    {
    public:
        /** 16 taps, a zero kernel and history, and a window of zeros (so the crossfading form is
        silent until setKernel gives it a length). */
        WindowedFir();
        ~WindowedFir();

        WindowedFir (const WindowedFir&) = delete;
        WindowedFir& operator= (const WindowedFir&) = delete;

        /** Stores `count` taps of `response` (response[0] acts on the newest sample). A new length
        reallocates, clears the history and rebuilds the window. Returns false, changing nothing,
        when count < 1, response is null or the heap fails. */
        bool setKernel (int count, const float* response);

        /** Zeroes the history. */
        void clear() noexcept;

        /** out = the input convolved with the stored response. Audio thread. */
        void process (SampleBlock& out, const SampleBlock& in) noexcept;

        /** The same with an outside response of getLength() taps, in natural order. */
        void processWithResponse (SampleBlock& out, const SampleBlock& in, const float* response) noexcept;

        /** out[i] = sum over k of ((1 - t) kernelA[k] + t kernelB[k]) window[k] history[i + k],
        t = i / 32: the two kernels of getLength() taps are in stored (reversed) order. */
        void processCrossfade (SampleBlock& out, const SampleBlock& in, const float* kernelA, const float* kernelB) noexcept;

        int getLength() const noexcept { return length; }
        const float* getWindow() const noexcept { return window; }
        /** The stored kernel, reversed (kernel[k] = response[length - 1 - k]). */
        const float* getKernel() const noexcept { return kernel; }

    private:
        /** Appends the block behind the last length - 1 inputs. */
        void loadHistory (const SampleBlock& in) noexcept;
        /** Keeps the last length - 1 inputs at the front for the next block. */
        void shiftHistory() noexcept;

        float* history = nullptr;
        float* kernel = nullptr;
        float* window = nullptr;
        int length = 0;
    };
} // namespace tw::dsp
