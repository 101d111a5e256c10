/*
 * Mixes delayed, scaled copies of a block stream from one circular buffer. Each process call
 * stores the input at writeIndex, adds the taps relative to it and only then advances by one
 * block. The power-of-two size lets a mask wrap the indices, and clamped delays keep reads inside
 * the ring.
 */
#include "dsp/delay/MultiTapDelay.h"

#include "dsp/util/AlignedMemory.h"

#include <algorithm>
#include <cstring>

namespace tw::dsp
{
    MultiTapDelay::~MultiTapDelay()
    {
        free();
    }

    bool MultiTapDelay::allocate (int newSize)
    {
        free();

        // The cap keeps the byte count within int: 2^28 floats take 2^30 bytes.
        if (newSize <= 0 || newSize > (1 << 28))
            return false;

        int s = 2 * kBlockSize;
        while (s < newSize)
            s <<= 1;

        buffer = static_cast<float*> (alignedMalloc (s * (int) sizeof (float)));

        if (buffer == nullptr)
            return false;

        size = s;
        for (int t = 0; t < tapCount; ++t)
            delays[t] = clampDelay (delays[t]);
        clear();
        return true;
    }

    void MultiTapDelay::free() noexcept
    {
        alignedFree (buffer);
        buffer = nullptr;
        size = 0;
        writeIndex = 0;
    }

    void MultiTapDelay::clear() noexcept
    {
        writeIndex = 0;
        if (buffer != nullptr)
            std::memset (buffer, 0, (size_t) size * sizeof (float));
    }

    int MultiTapDelay::clampDelay (int d) const noexcept
    {
        return std::clamp (d, 0, std::max (0, size - kBlockSize));
    }

    void MultiTapDelay::setTaps (int count, const int* newDelays, const float* newGains) noexcept
    {
        tapCount = std::clamp (count, 0, maxTaps);

        for (int t = 0; t < tapCount; ++t)
        {
            // With size 0 clampDelay would turn every delay into 0, so the request is kept for
            // allocate to clamp.
            delays[t] = size > 0 ? clampDelay (newDelays[t]) : std::max (0, newDelays[t]);
            gains[t] = newGains[t];
        }
    }

    void MultiTapDelay::readAdd (float* out, int delay, float gain) const noexcept
    {
        const int mask = size - 1;
        const int start = (writeIndex + size - delay) & mask;
        // Splits the read at the ring's end: with size 64, writeIndex 0 and delay 10, start is 54,
        // so 10 samples come from there and 22 from index 0.
        const int first = std::min (kBlockSize, size - start);

        for (int i = 0; i < first; ++i)
            out[i] += gain * buffer[start + i];
        for (int i = first; i < kBlockSize; ++i)
            out[i] += gain * buffer[i - first];
    }

    void MultiTapDelay::process (SampleBlock& out, const SampleBlock& in) noexcept
    {
        // Runs before in is read, so out must be a different block.
        out.fill (0);

        if (buffer == nullptr)
            return;

        // The ring is a multiple of 32, so a block never straddles its end.
        std::memcpy (buffer + writeIndex, in.data(), kBlockSize * sizeof (float));

        for (int t = 0; t < tapCount; ++t)
            readAdd (out.data(), delays[t], gains[t]);

        writeIndex = (writeIndex + kBlockSize) & (size - 1);
    }

    void MultiTapDelay::readDelayed (SampleBlock& out, int delay) const noexcept
    {
        out.fill (0);

        // After process, writeIndex has moved on, so the newest block sits at delay 32.
        if (buffer != nullptr)
            readAdd (out.data(), clampDelay (delay), 1.0f);
    }
} // namespace tw::dsp
