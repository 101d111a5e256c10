/*
 * Checks that a two-channel delay returns its input exactly, a set number of samples late, however
 * the stream is cut into calls. Seeded noise goes through process in pieces of random length, once
 * into separate output buffers and once over the input itself. The untouched originals then serve
 * as the reference for a sample-by-sample comparison, so the state kept between calls must be
 * right at each cut.
 */
#include "dsp/delay/BlockDelay.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/CoreTestEffect.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tw::dsp;
using dsptest::randomSignal;

TEST (BlockDelay, DelaysByExactlyTheSetSamplesForAnyCallLength)
{
    for (int delay : { 0, 1, 17, 32, 63, 64 })
    {
        for (bool shared : { false, true })
        {
            SCOPED_TRACE (std::to_string (delay) + (shared ? " shared buffers" : ""));
            BlockDelay d;
            d.setChannels (2);
            d.setDelay (delay);

            const auto left = randomSignal (3000, 1);
            const auto right = randomSignal (3000, 2);
            auto workL = left, workR = right;
            std::vector<float> outL (3000), outR (3000);
            std::mt19937 rng (3);
            size_t pos = 0;

            while (pos < left.size())
            {
                // Lengths run from 1 to 100, so calls both shorter and longer than the longest
                // delay of 64 occur; the minimum trims the last call to what is left.
                const size_t n = std::min<size_t> (1 + rng() % 100, left.size() - pos);
                float* ins[2] = { workL.data() + pos, workR.data() + pos };
                // In shared mode the outputs are the input pointers, so process must save samples
                // before it overwrites them.
                float* outs[2] = { shared ? workL.data() + pos : outL.data() + pos,
                                   shared ? workR.data() + pos : outR.data() + pos };
                d.process (outs, ins, static_cast<int> (n));
                pos += n;
            }

            const auto& gotL = shared ? workL : outL;
            const auto& gotR = shared ? workR : outR;

            for (size_t i = 0; i < left.size(); ++i)
            {
                // With a delay of 17, output 16 is still the initial silence and output 17 is
                // left[0].
                const float expectL = i >= static_cast<size_t> (delay) ? left[i - static_cast<size_t> (delay)] : 0.0f;
                const float expectR = i >= static_cast<size_t> (delay) ? right[i - static_cast<size_t> (delay)] : 0.0f;
                ASSERT_EQ (gotL[i], expectL) << i;
                ASSERT_EQ (gotR[i], expectR) << i;
            }
        }
    }
}
