/*
 * Runs one seeded dropout from the first wait through fade, hold and return, and compares block
 * counts and gain range with a replay of the same random draws. The shared noise generator is
 * seeded before the run and restored afterwards.
 */
#include "dsp/dynamics/DropoutGenerator.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw::dsp;

namespace
{
    float randomFrom (uint32_t& s)
    {
        // The state is advanced through the reference, so successive calls give successive draws,
        // scaled from 30 bits to 0 to 1.
        s = NoiseGenerator::step (s);
        return (float) (s & 0x3fffffffu) / 1073741824.0f;
    }
}

TEST (DropoutGenerator, SeededDropoutFallsHoldsAndReturnsOnTime)
{
    constexpr uint32_t seed = 987654321u;
    const uint32_t savedState = noiseGenerator.getState();
    noiseGenerator.seed (seed);

    DropoutGenerator dropout;
    dropout.init (44100.0f, 2);
    SampleBlock blocks[2];

    struct Phase
    {
        int state;
        int blocks = 0;
        float lowest = 1.0f, highest = 0.0f;
    };
    Phase phases[5] = { { DropoutGenerator::waiting }, { DropoutGenerator::fadingDown }, { DropoutGenerator::holding }, { DropoutGenerator::fadingUp }, { DropoutGenerator::waiting } };
    int phase = 0;
    int nextWait = 0;

    {
        rxb2test::ScopedAllocationCounter counter;

        for (int n = 0; n < 40000 && phase < 4; ++n)
        {
            // A block counts for the state it starts in, since process may change the state on the
            // way.
            const int stateBefore = dropout.getState();
            if (stateBefore != phases[phase].state)
                ++phase;
            if (phase >= 4)
                break;

            // With ones as input the output is the gain itself.
            blocks[0].fill (1);
            blocks[1].fill (1);
            dropout.process (blocks);
            auto& p = phases[phase];
            ++p.blocks;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                {
                    p.lowest = std::min (p.lowest, blocks[c][i]);
                    p.highest = std::max (p.highest, blocks[c][i]);
                }

            // The counter is read right after the block that ends the fade, before another block
            // can reduce it.
            if (phase == 3 && dropout.getState() == DropoutGenerator::waiting)
                nextWait = dropout.getCounter();
        }

        const long allocations = counter.count();
        EXPECT_EQ (allocations, 0);
    }

    noiseGenerator.seed (savedState);

    uint32_t s = seed;
    // The draws must keep this order: hold first, 0.6 to 1.1 s, then the next wait, 10 to 14 s.
    const int hold = (int) (44100.0f * (0.5f * randomFrom (s) + 0.6f));
    const int wait = (int) (44100.0f * (4.0f * randomFrom (s) + 10.0f));

    ASSERT_EQ (phase, 4);
    // 661500 samples of waiting: the counter goes below 0 in block 20672.
    EXPECT_EQ (phases[0].blocks, 20672);
    EXPECT_EQ (phases[0].lowest, 1.0f);
    // 0.1 s fades: 32 samples of 1/4410 per block, below 0.15 after 118 blocks.
    EXPECT_EQ (phases[1].blocks, 118);
    // The counter has to go below 0, so an exact multiple of the block size also takes one more
    // block.
    EXPECT_EQ (phases[2].blocks, hold / kBlockSize + 1);
    // The fade stops at 1 - 118 * 32 / 4410, about 0.144.
    EXPECT_GT (phases[2].lowest, 0.14f);
    EXPECT_LT (phases[2].highest, 0.15f);
    EXPECT_EQ (phases[3].blocks, 118);
    EXPECT_EQ (nextWait, wait);
    EXPECT_GE (wait, 441000);
    EXPECT_LE (wait, 617400);
}
