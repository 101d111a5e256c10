/*
 * Filters blocks by summing products over a sliding stretch of input. The history buffer holds the
 * last length - 1 inputs followed by the current block, oldest first, so output i needs the
 * entries from i to i + length - 1. The three process forms share this buffer, load it before
 * their sums and shift it afterwards, and differ in where the taps come from. setKernel may
 * replace the buffers, so it must not overlap a process call.
 */
#include "dsp/filters/WindowedFir.h"

#include "dsp/util/AlignedMemory.h"

#include <cmath>
#include <cstring>
#include <new>

namespace tw::dsp
{
    namespace
    {
        float* allocateFloats (int count) noexcept
        {
            return static_cast<float*> (alignedMalloc (count * (int) sizeof (float)));
        }
    }

    WindowedFir::WindowedFir()
    {
        history = allocateFloats (16 + kBlockSize);
        kernel = allocateFloats (16);
        window = allocateFloats (16);

        // The destructor does not run for an object whose constructor throws, so whatever was
        // obtained is released here.
        if (history == nullptr || kernel == nullptr || window == nullptr)
        {
            alignedFree (history);
            alignedFree (kernel);
            alignedFree (window);
            throw std::bad_alloc();
        }

        length = 16;
        std::memset (history, 0, (size_t) (length + kBlockSize) * sizeof (float));
        std::memset (kernel, 0, (size_t) length * sizeof (float));
        std::memset (window, 0, (size_t) length * sizeof (float));
    }

    WindowedFir::~WindowedFir()
    {
        alignedFree (history);
        alignedFree (kernel);
        alignedFree (window);
    }

    bool WindowedFir::setKernel (int count, const float* response)
    {
        if (count < 1 || response == nullptr || count > (1 << 20))
            return false;

        // With an unchanged length the history and window are kept and only the taps are
        // overwritten, so past input still counts after a change of response. Otherwise all three
        // new buffers are obtained before the old ones are freed, which leaves the object intact
        // on failure.
        if (count != length)
        {
            auto* newHistory = allocateFloats (count + kBlockSize);
            auto* newKernel = allocateFloats (count);
            auto* newWindow = allocateFloats (count);

            if (newHistory == nullptr || newKernel == nullptr || newWindow == nullptr)
            {
                alignedFree (newHistory);
                alignedFree (newKernel);
                alignedFree (newWindow);
                return false;
            }

            alignedFree (history);
            alignedFree (kernel);
            alignedFree (window);
            history = newHistory;
            kernel = newKernel;
            window = newWindow;
            length = count;
            std::memset (history, 0, (size_t) (length + kBlockSize) * sizeof (float));

            for (int i = 0; i < length; ++i)
                window[i] = 1.0f;

            // Raised-cosine tapers over the first and last quarter, rising towards the middle.
            const int quarter = length / 4;

            // For length 32, quarter is 8: i = 0 sets window[7] and window[24] to 1, and i = 7
            // sets window[0] and window[31] to about 0.04. Below 4 taps quarter is 0 and the loop,
            // with its division, does not run.
            for (int i = 0; i < quarter; ++i)
            {
                const float w = (float) ((std::cos (i * 3.1415 / quarter) + 1.0) / 2.0);
                window[quarter - 1 - i] = w;
                window[3 * quarter + i] = w;
            }
        }

        // response[0] lands in the last slot, opposite the newest sample, so the sum can walk both
        // arrays forwards.
        for (int i = 0; i < length; ++i)
            kernel[i] = response[length - 1 - i];

        return true;
    }

    void WindowedFir::clear() noexcept
    {
        std::memset (history, 0, (size_t) length * sizeof (float));
    }

    void WindowedFir::loadHistory (const SampleBlock& in) noexcept
    {
        std::memcpy (history + length - 1, in.data(), kBlockSize * sizeof (float));
    }

    void WindowedFir::shiftHistory() noexcept
    {
        // The two ranges overlap once length - 1 exceeds 32, hence memmove. For length 16, entries
        // 32 to 46, which are in[17] to in[31], move to 0 to 14.
        std::memmove (history, history + kBlockSize, (size_t) (length - 1) * sizeof (float));
    }

    void WindowedFir::process (SampleBlock& out, const SampleBlock& in) noexcept
    {
        // The input is copied before any output is written, so out and in may be the same block.
        loadHistory (in);
        const float* __restrict h = history;
        const float* __restrict k = kernel;

        for (int i = 0; i < kBlockSize; ++i)
        {
            float sum = 0.0f;
            for (int j = 0; j < length; ++j)
                sum += h[i + j] * k[j];
            out[i] = sum;
        }

        shiftHistory();
    }

    void WindowedFir::processWithResponse (SampleBlock& out, const SampleBlock& in, const float* response) noexcept
    {
        loadHistory (in);
        const float* __restrict h = history;
        const int last = length - 1;

        for (int i = 0; i < kBlockSize; ++i)
        {
            float sum = 0.0f;
            for (int j = 0; j < length; ++j)
                sum += h[i + j] * response[last - j];
            out[i] = sum;
        }

        shiftHistory();
    }

    void WindowedFir::processCrossfade (SampleBlock& out, const SampleBlock& in, const float* kernelA, const float* kernelB) noexcept
    {
        loadHistory (in);
        const float* __restrict h = history;
        const float* __restrict w = window;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // t runs from 0 to 31/32, so a following block that takes this kernelB as its kernelA
            // carries on where the fade ends.
            const float t = (float) i / (float) kBlockSize;
            float sum = 0.0f;
            for (int k = 0; k < length; ++k)
                sum += (kernelA[k] * (1.0f - t) + kernelB[k] * t) * h[i + k] * w[k];
            out[i] = sum;
        }

        shiftHistory();
    }
} // namespace tw::dsp
