/*
 * Delays one or two channels by a short fixed count. Between calls the first `delay` entries of a
 * channel's array hold the samples still to come out, oldest first, and process picks one of four
 * copy orders by comparing the delay with the block length.
 */
#include "dsp/delay/BlockDelay.h"

#include <algorithm>
#include <cstring>

namespace tw::dsp
{
    //==============================================================================
    BlockDelay::BlockDelay() noexcept
    {
        // The array has no initialiser, so without this the first output would be indeterminate.
        clear();
    }

    void BlockDelay::clear() noexcept
    {
        std::memset (buffers, 0, sizeof (buffers));
    }

    void BlockDelay::setDelay (int samples) noexcept
    {
        delay = std::clamp (samples, 0, maxDelay);
    }

    void BlockDelay::process (float** outputs, float** inputs, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        // delay and channels are public fields that can be set without the clamping setters, so
        // both are limited again here.
        const int numChannels = std::clamp (channels, 1, 2);
        const int dl = std::clamp (delay, 0, maxDelay);
        const auto bytesOf = [] (int samples)
        { return sizeof (float) * static_cast<size_t> (samples); };

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = outputs[c];
            const float* in = inputs[c];
            float* buffer = buffers[c];

            if (dl == 0)
            {
                if (out != in)
                    std::memmove (out, in, bytesOf (numSamples));
            }
            else if (dl == numSamples)
            {
                // Output the held samples and hold the new ones (inputs and outputs may be shared).
                float held[maxDelay];
                std::memcpy (held, in, bytesOf (dl));
                std::memcpy (out, buffer, bytesOf (dl));
                std::memcpy (buffer, held, bytesOf (dl));
            }
            else if (dl > numSamples)
            {
                // With 64 held and 32 new samples, entries 0 to 31 go out, 32 to 63 move to the
                // front and the new ones fill 32 to 63.
                float fresh[maxDelay];
                std::memcpy (fresh, in, bytesOf (numSamples));
                std::memcpy (out, buffer, bytesOf (numSamples));
                std::memmove (buffer, buffer + numSamples, bytesOf (dl - numSamples));
                std::memcpy (buffer + (dl - numSamples), fresh, bytesOf (numSamples));
            }
            else
            {
                // With a delay of 10 and 32 samples, in[22] to in[31] are saved first, because the
                // shifted copy into out overwrites them when the buffers are shared.
                float last[maxDelay];
                std::memcpy (last, in + (numSamples - dl), bytesOf (dl));
                std::memmove (out + dl, in, bytesOf (numSamples - dl));
                std::memcpy (out, buffer, bytesOf (dl));
                std::memcpy (buffer, last, bytesOf (dl));
            }
        }
    }
} // namespace tw::dsp
