#pragma once

#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    /** Random level dropouts, as worn tape gives them: about every 10 to 14 seconds the level
    falls over 100 ms to 15 %, stays there 0.6 to 1.1 s and comes back over 100 ms. The random
    lengths come from the shared noiseGenerator.

    init between blocks; process on the audio thread. Nothing allocates.
*/
    class DropoutGenerator
    {
    public:
        /** 44.1 kHz, one channel, waiting for the first dropout 15 s (661500 samples) ahead. */
        DropoutGenerator() noexcept;

        /** The sample rate and channel count (1 or 2); the fades take 0.1 s at that rate. */
        void init (float rate, int channels) noexcept;
        /** Waits 661500 samples for the next dropout, from the waiting state. */
        void restart() noexcept;

        /** Changes the channels' blocks in place (channel count as given to init). Audio thread. */
        void process (SampleBlock* blocks) noexcept;

        enum State
        {
            waiting = 0,
            fadingDown = 1,
            holding = 2,
            fadingUp = 3
        };

        int getState() const noexcept { return state; }
        int getCounter() const noexcept { return counter; }
        float getLevel() const noexcept { return level; }

    private:
        /** Advances the shared generator once: a value in [0, 1) from its low 30 bits. */
        static float nextRandom() noexcept;

        float sampleRate = 44100.0f;
        int channelCount = 1;
        int counter = 661500;
        int state = waiting;
        float step = 1.0f / 4410.0f;
        float level = 1.0f;
    };
} // namespace tw::dsp
