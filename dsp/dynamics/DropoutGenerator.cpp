/*
 * Imposes occasional level dips on the audio with a four-state machine that advances once per
 * block. The states either count samples down or ramp the level. A state changes only at the end
 * of a block, so the new one first acts on the next block. While waiting, the audio passes
 * untouched and the level is ignored. The channel count given to init must match the number of
 * blocks handed to process.
 */
#include "dsp/dynamics/DropoutGenerator.h"

namespace tw::dsp
{
    DropoutGenerator::DropoutGenerator() noexcept
    {
        init (44100.0f, 1);
        restart();
    }

    void DropoutGenerator::init (float rate, int channels) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;

        channelCount = channels > 1 ? 2 : 1;
        step = 1.0f / (sampleRate * 0.1f);
    }

    void DropoutGenerator::restart() noexcept
    {
        counter = 661500;
        state = waiting;
    }

    float DropoutGenerator::nextRandom() noexcept
    {
        const uint32_t s = noiseGenerator.next();
        return static_cast<float> (s & 0x3fffffffu) * (1.0f / 1073741824.0f);
    }

    void DropoutGenerator::process (SampleBlock* blocks) noexcept
    {
        switch (state)
        {
            case waiting:
                counter -= kBlockSize;
                if (counter < 0)
                {
                    state = fadingDown;
                    // The fade up ends at the first block end at or past 1, so the level may sit
                    // slightly above 1 until it is put back here.
                    level = 1.0f;
                }
                break;

            case fadingDown:
                for (int i = 0; i < kBlockSize; ++i)
                {
                    for (int c = 0; c < channelCount; ++c)
                        blocks[c][i] *= level;
                    level -= step;
                }

                if (level < 0.15f)
                {
                    state = holding;
                    // A random value of 0.5 gives 0.85 s, which is 37485 samples at 44100 Hz.
                    counter = static_cast<int> (sampleRate * (0.5f * nextRandom() + 0.6f));
                }
                break;

            case holding:
                for (int c = 0; c < channelCount; ++c)
                    blocks[c].scale (level);

                counter -= kBlockSize;
                if (counter < 0)
                    state = fadingUp;
                break;

            default:
                for (int i = 0; i < kBlockSize; ++i)
                {
                    for (int c = 0; c < channelCount; ++c)
                        blocks[c][i] *= level;
                    level += step;
                }

                if (level >= 1.0f)
                {
                    state = waiting;
                    counter = static_cast<int> (sampleRate * (4.0f * nextRandom() + 10.0f));
                }
                break;
        }
    }
} // namespace tw::dsp
