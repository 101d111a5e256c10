#include "tests/models/vocal/VocalRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vocaltest
{
    TEST (FenWarblerResponses, EveryResponseDecodesToItsSampleCountAndDecays)
    {
        for (int m = 0; m < FenWarbler::numResponses; ++m)
        {
            SCOPED_TRACE (testing::Message() << "response " << m);
            const int n = FenWarbler::responseLengths[m];
            ASSERT_EQ (FenWarbler::responseLength (m), n);

            Signal left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
            ASSERT_EQ (FenWarbler::decodeResponse (m, left.data(), right.data(), n), n);
            EXPECT_EQ (FenWarbler::decodeResponse (m, left.data(), right.data(), n - 1), -1); // too little room

            for (const auto* channel : { &left, &right })
            {
                EXPECT_TRUE (allFinite (*channel));
                EXPECT_LT (peak (*channel), 4.0f);
                // The tail is far below the start: the first tenth against the last tenth.
                EXPECT_GT (toDb (rms (*channel, 0, n / 10)) - toDb (rms (*channel, n - n / 10, n)), 30.0);
            }

            // The two sides are decorrelated.
            double lr = 0.0, ll = 0.0, rr = 0.0;
            for (size_t i = 0; i < left.size(); ++i)
            {
                lr += static_cast<double> (left[i]) * right[i];
                ll += static_cast<double> (left[i]) * left[i];
                rr += static_cast<double> (right[i]) * right[i];
            }
            EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.5);
        }

        EXPECT_EQ (FenWarbler::responseLength (-1), -1);
        EXPECT_EQ (FenWarbler::responseLength (25), -1);
    }

    TEST (FenWarblerResponses, ALongerReverbTimeKeepsMoreOfTheTail)
    {
        auto tailEnergy = [] (float percent)
        {
            auto rig = makeRig (44100.0f, 1, { 6 });
            rig->set (spaceModel, 19.0f);
            rig->set (reverbTime, percent);
            rig->set (spaceAmount, 5.0f);
            rig->idle (44100); // past the crossfade from the first response
            const auto out = rig->render (impulse (44100 * 3, 0));
            return rms (out[0], 44100, 44100 * 3);
        };

        EXPECT_GT (tailEnergy (200.0f), 2.0 * tailEnergy (50.0f));
    }

    TEST (FenWarblerResponses, APrepareForAnotherRateAndTwoOutputsGivesAStereoSpaceAtThatRate)
    {
        // The response loaded at construction (44.1 kHz, one channel) is built again by prepare.
        for (float rate : { 48000.0f, 96000.0f })
        {
            SCOPED_TRACE (rate);
            auto rig = makeRig (rate, 2, { 6 });
            rig->set (spaceAmount, 5.0f);
            rig->idle (static_cast<int> (rate));
            const auto in = impulse (16384, 64);
            const auto out = rig->render (std::vector<Signal> { in, in });

            double difference = 0.0;
            for (size_t i = 0; i < out[0].size(); ++i)
                difference += std::abs (out[0][i] - out[1][i]);
            EXPECT_GT (difference, 1.0e-3); // each side has its own response

            // The wet onset is as early as at 44.1 kHz in time: within a few milliseconds.
            int first = -1;
            for (int i = 65; i < 16384 && first < 0; ++i)
                if (std::abs (out[0][static_cast<size_t> (i)]) > 1.0e-5f)
                    first = i;
            EXPECT_GT (first, 0);
            EXPECT_LT (first - 64, static_cast<int> (0.01f * rate));
        }
    }

    TEST (FenWarblerResponses, ChangingTheSpaceModelWhileBlocksRunIsClean)
    {
        // The audio thread runs blocks without pause; every 50 ms of its audio (69 blocks) the
        // message thread selects another response, for 10 s of audio. The loads prepare on the
        // message thread and hand over wait-free; the sanitiser builds check nothing is shared.
        FenWarbler w;
        w.prepare (44100.0f, 2, 2);
        w.setParameter (powerRows[6], 1.0f, false);
        w.setParameter (spaceAmount, 8.0f, false);

        constexpr int blocksPerChange = 69, changes = 200;
        std::atomic<int> blocksDone { 0 };
        std::atomic<bool> stop { false }, finite { true };

        std::thread audio ([&]
                           {
                               SampleBlock in[2], out[2];
                               int b = 0;
                               while (! stop.load (std::memory_order_acquire) || b < blocksPerChange * changes)
                               {
                                   in[0].fill (2);
                                   in[1].fill (2);
                                   w.process (out, in, 0);
                                   for (int i = 0; i < kBlockSize; ++i)
                                       if (! std::isfinite (out[0][i]) || ! std::isfinite (out[1][i]))
                                           finite.store (false);
                                   blocksDone.store (++b, std::memory_order_release);
                               } });

        for (int k = 0; k < changes; ++k)
        {
            while (blocksDone.load (std::memory_order_acquire) < k * blocksPerChange)
                std::this_thread::yield();

            w.setParameter (spaceModel, static_cast<float> ((k * 7) % 25), false);
            if (k % 10 == 0)
                w.setParameter (reverbTime, 10.0f + static_cast<float> (k % 190), false);
        }

        stop.store (true, std::memory_order_release);
        audio.join();
        EXPECT_TRUE (finite.load());
        EXPECT_GE (blocksDone.load(), blocksPerChange * changes);
    }
}
