/*
 * Checks two adapters that connect block-based processing to a caller's raw sample pointers. One
 * wraps an effect and runs it once per block; the other is a queue that takes calls of varying
 * length and hands out whole blocks. While the calls keep to whole blocks the queue works in
 * place, and the first odd length adds a block of delay that stays from then on.
 */
#include "dsp/effect/EffectAdapters.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/CoreTestEffect.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tw::dsp;
using dsptest::randomSignal;

TEST (EffectPointerAdapter, RunsTheEffectOnRawPointers)
{
    CoreTestEffect effect;
    effect.prepare (44100.0f, 1, 2);
    EffectPointerAdapter adapter (effect, 1, 2);

    alignas (16) float in[kBlockSize], out0[kBlockSize], out1[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
        in[i] = static_cast<float> (i) * 0.01f;

    // Only one input is declared, so the second pointer may be null.
    float* const ins[2] = { in, nullptr };
    float* const outs[2] = { out0, out1 };
    adapter.process (outs, ins);

    // With one input the effect sees it twice: out1 is the input itself.
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (out1[i], in[i]);

    EXPECT_EQ (effect.calls, 1);
}

TEST (BlockFifoAdapter, MatchesTheRunnerStreamForAnyHostBlocks)
{
    const std::vector<int> lengths = { 64, 32, 1, 31, 33, 16385, 30000, 0, 7, 512 };
    size_t total = 0;
    for (int n : lengths)
        total += static_cast<size_t> (n);

    const auto left = randomSignal (total, 5);
    const auto right = randomSignal (total, 6);
    // Filled with 9 so that a sample never written cannot pass for silence.
    std::vector<float> outL (total, 9.0f), outR (total, 9.0f);

    // The caller's processing: a stateful one-pole per channel.
    float stateL = 0.0f, stateR = 0.0f;
    BlockFifoAdapter fifo;
    size_t pos = 0;
    size_t inPlaceUntil = 0;

    {
        rxb2test::ScopedAllocationCounter counter;

        for (int n : lengths)
        {
            const float* ins[2] = { left.data() + pos, right.data() + pos };
            float* outs[2] = { outL.data() + pos, outR.data() + pos };

            if (fifo.begin (ins, outs, n))
            {
                do
                {
                    for (int i = 0; i < kBlockSize; ++i)
                    {
                        // Each state depends on all earlier samples, so one lost, repeated or
                        // misplaced block would spoil what follows; unequal factors also expose
                        // swapped channels.
                        stateL = 0.5f * stateL + fifo.input (0)[i];
                        stateR = 0.25f * stateR + fifo.input (1)[i];
                        fifo.output (0)[i] = stateL;
                        fifo.output (1)[i] = stateR;
                    }
                } while (fifo.next());
            }

            // The last aligned call is recorded. The total is a multiple of 32 again after the
            // lengths 1 and 31, so 96 also shows that the delay is not taken back.
            if (fifo.isAligned())
                inPlaceUntil = pos + static_cast<size_t> (n);

            pos += static_cast<size_t> (n);
        }

        EXPECT_EQ (counter.count(), 0);
    }

    EXPECT_EQ (inPlaceUntil, 96u) << "the first two calls run in place";

    // Reference: undelayed for the first 96 samples, then 32 zeros and the input from there on.
    std::vector<float> streamL (left.begin(), left.begin() + 96), streamR (right.begin(), right.begin() + 96);
    streamL.insert (streamL.end(), 32, 0.0f);
    streamR.insert (streamR.end(), 32, 0.0f);
    // The last 32 input samples are left out, as the delay keeps them from coming out before the
    // end; the streams keep the length total.
    streamL.insert (streamL.end(), left.begin() + 96, left.end() - 32);
    streamR.insert (streamR.end(), right.begin() + 96, right.end() - 32);

    float refL = 0.0f, refR = 0.0f;

    for (size_t i = 0; i < total; ++i)
    {
        refL = 0.5f * refL + streamL[i];
        refR = 0.25f * refR + streamR[i];
        ASSERT_EQ (outL[i], refL) << i;
        ASSERT_EQ (outR[i], refR) << i;
    }
}
