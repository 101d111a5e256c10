#pragma once

namespace tw::dsp
{
    /** A short fixed delay of up to 64 samples for one or two channels. Audio thread. */
    class BlockDelay
    {
    public:
        static constexpr int maxDelay = 64;

        BlockDelay() noexcept;

        /** Delays each channel by `delay` samples; inputs and outputs may be the same buffers. */
        void process (float** outputs, float** inputs, int count) noexcept;

        /** Zeroes both buffers. */
        void clear() noexcept;

        void setDelay (int samples) noexcept;
        void setChannels (int n) noexcept { channels = n < 1 ? 1 : (n > 2 ? 2 : n); }

        int delay = 0;
        int channels = 1;

    private:
        float buffers[2][maxDelay];
    };
} // namespace tw::dsp
