#include "tests/models/ModelRig.h"

#include "models/dynamics/AltecCompr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace tw::dsp;
using namespace tw::models;

using namespace modeltest;

namespace
{
    constexpr int settleSamples = 32 * 600;

    //==============================================================================
    // Host tempi of 0, negative or not a number used to make the synchronised base infinite
    // (and the halving loop endless on the audio thread).
    TEST (TwAdaStd1Faults, UnusableTemposAreIgnored)
    {
        const float bad[] = { 0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1.0e-45f /* positive, but the base would overflow to infinity */ };

        for (float rate : { 44100.0f, 96000.0f })
        {
            Rig rig (rate);
            rig.wetOnly();
            rig.set (delayMode, 2.0f);
            rig.set (syncDivision, 6.0f);
            rig.runner.setTempo (120.0f);
            rig.idle (settleSamples);

            const float base = rig.model->getRequestedBase();
            EXPECT_NEAR (base, 0.25 * 240.0 * rate / 120.0 / (3330.0 * rate / 300000.0), 1.0e-3); // 45.045

            for (float tempo : bad)
            {
                rig.runner.setTempo (tempo);
                rig.idle (32); // a posted tempo is taken at the next block start
                if (! (tempo > 0.0f) || ! std::isfinite (tempo))
                {
                    EXPECT_EQ (rig.model->getTempo(), 120.0f) << tempo;
                }

                EXPECT_EQ (rig.model->getRequestedBase(), base) << tempo;
            }

            // No fade was started; the regeneration tap stays one quarter note after the input.
            auto out = rig.render (impulse ((static_cast<int> (rate / 2) / 32 + 64) * 32, 0, 0.05f), {}, 32);
            EXPECT_EQ (rig.model->getFadeState(), 0);
            EXPECT_NEAR (rig.runner.getMeter (6), 0.5, 1.0e-4);
            const int p = peakIndex (out[0]);
            EXPECT_GE (p, static_cast<int> (rate / 2));
            EXPECT_LE (p, static_cast<int> (rate / 2) + 20);

            // A valid tempo is taken.
            rig.runner.setTempo (60.0f);
            rig.idle (32);
            EXPECT_NEAR (rig.model->getRequestedBase(), 2.0f * base, 1.0e-3f);
        }
    }

    TEST (TwAdaStd1Faults, AHugeSynchronisedBaseIsHalvedBelowTheLineLength)
    {
        // A tiny but valid tempo gives a finite, enormous base: the halving must end and keep
        // every tap inside the line.
        Rig rig (44100.0f);
        rig.wetOnly();
        rig.switchTaps ({ 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 });
        rig.set (delayMode, 2.0f);
        rig.runner.setTempo (1.0e-30f);
        rig.idle (32);
        EXPECT_TRUE (std::isfinite (rig.model->getRequestedBase()));

        auto tone = sine (settleSamples, 200.0f, 44100.0f, 0.3f);
        auto out = rig.render (tone, tone, 32);
        EXPECT_EQ (rig.model->getFadeState(), 0);

        for (const auto& channel : out)
            for (float s : channel)
                ASSERT_TRUE (std::isfinite (s));
    }

    //==============================================================================
    // The release coefficient is per sample: it must follow a later change of rate.
    TEST (AltecComprTest, ReleaseFollowsTheRateAndTheParametersMapAsSpecified)
    {
        AltecCompr compressor;
        compressor.prepare (44100.0f, 2, -1);
        compressor.setParameter (1, 1.0f, false);
        EXPECT_FLOAT_EQ (compressor.getCore().releaseCoefficient, static_cast<float> (std::pow (2.718, -1.0 / 44100.0)));

        struct Case
        {
            float rate;
            float release;
        };
        const Case cases[] = { { 96000.0f, 1.0f }, { 48000.0f, 1.0f }, { 192000.0f, 2.5f }, { 44100.0f, 0.4f } };

        for (const auto& c : cases)
        {
            compressor.setParameter (1, c.release, false);
            compressor.prepare (c.rate, 2, -1);
            EXPECT_FLOAT_EQ (compressor.getCore().releaseCoefficient,
                             static_cast<float> (std::pow (2.718, -1.0 / (c.rate * c.release))))
                << c.rate;
            EXPECT_FLOAT_EQ (compressor.getCore().attackCoefficient,
                             static_cast<float> (std::pow (10.0, -2.0 / (c.rate * 0.02))))
                << c.rate;
        }

        EXPECT_FLOAT_EQ (compressor.getCore().thresholdDb, -9.0f);
        EXPECT_FLOAT_EQ (compressor.getCore().thresholdLinear, static_cast<float> (std::pow (10.0, -0.45)));

        struct Row
        {
            int index;
            float value;
            float normalised;
        };
        const Row rows[] = { { 2, 0.0f, 0.0f }, { 2, 10.0f, 1.0f }, { 2, 3.0f, 0.3f }, { 0, 9.0f, 0.25f }, { 3, -4.0f, 20.0f / 24.0f }, { 2, 50.0f, 1.0f } };

        for (const auto& r : rows)
            EXPECT_NEAR (compressor.setParameter (r.index, r.value, false), r.normalised, 1.0e-6f);

        EXPECT_FLOAT_EQ (compressor.getCore().ratioTerm, -5.0f); // the last Ratio, clamped to 10
        compressor.setParameter (2, 0.0f, false);
        EXPECT_FLOAT_EQ (compressor.getCore().ratioTerm, -1.0f);
        EXPECT_FLOAT_EQ (compressor.getCore().inputGainParameter, static_cast<float> (std::pow (10.0, 9.0 / 20.0)));
        EXPECT_FLOAT_EQ (compressor.getCore().outputGainParameter, static_cast<float> (std::pow (10.0, -4.0 / 20.0)));

        EffectDescription description;
        EXPECT_EQ (compressor.describe (description), AltecCompr::parameterTable);
        EXPECT_EQ (description.count, 4);
        EXPECT_EQ (description.kind, 6);
        EXPECT_EQ (description.flags, 0x4000);
        EXPECT_STREQ (AltecCompr::parameterTable[1].unit, "sec");
    }

    //==============================================================================
    // A design made on the message thread reaches the audio side whole, at a block boundary.
    TEST (TwAdaStd1Faults, DesignsReachTheAudioSideOnlyAtABlockBoundary)
    {
        Rig rig (44100.0f);
        rig.idle (32);

        const auto preBefore = rig.model->getAppliedPreLowPass();
        const auto regenBefore = rig.model->getAppliedRegenFilter();

        rig.set (age, 100.0f);
        rig.set (regenHiCut, 900.0f);

        // The message thread's calls returned at once (queries stay synchronous) ...
        EXPECT_NEAR (rig.model->setParameter (age, 100.0f, true), 1.0f, 1.0e-6f);

        // ... but the running block's sections are untouched until the next block starts.
        EXPECT_EQ (rig.model->getAppliedPreLowPass().b0, preBefore.b0);
        EXPECT_EQ (rig.model->getAppliedPreLowPass().a1, preBefore.a1);
        EXPECT_EQ (rig.model->getAppliedRegenFilter().b0, regenBefore.b0);

        rig.idle (32);

        // Age 100 %: the analog low-pass w1^2 / (s^2 + (2/3) w1 s + w1^2), w1 = 59639.996 / 2.1.
        BiquadSection reference;
        reference.setSampleRate (44100.0f);
        const double w1 = 59639.996 / 2.1;
        reference.designFromAnalogFactored (0.0, 0.0, w1 * w1, 1.0, 2.0 / 3.0 * w1, w1 * w1);
        const auto applied = rig.model->getAppliedPreLowPass();
        EXPECT_EQ (applied.b0, reference.getCoefficients().b0);
        EXPECT_EQ (applied.a2, reference.getCoefficients().a2);
        EXPECT_NE (rig.model->getAppliedRegenFilter().b0, regenBefore.b0);

        // Regen HiCut at its bottom: the high cut's gain at 0 Hz is k = 0.42.
        BiquadSection regen;
        const auto c = rig.model->getAppliedRegenFilter();
        regen.setCoefficients (c);
        EXPECT_NEAR ((c.b0 + c.b1 + c.b2) / (1.0f - c.a1 - c.a2), 0.42f, 1.0e-3f);
    }

    TEST (TwAdaStd1Faults, ConcurrentParameterChangesNeverDisturbABlock)
    {
        // The message thread redesigns filters and moves the taps while the audio thread runs;
        // both start together at a latch and run to the end without waiting on each other.
        Rig rig (48000.0f);
        rig.switchTaps ({ 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 });
        rig.set (regenPower, 1.0f);
        rig.set (regenLevel, 100.0f);
        rig.set (stereoMode, 2.0f);

        std::mutex mutex;
        std::condition_variable cv;
        int ready = 0;
        auto arrive = [&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            ++ready;
            cv.notify_all();
            cv.wait (lock, [&]
                     { return ready == 2; });
        };

        std::atomic<bool> audioDone { false };
        bool finite = true;

        std::thread audio ([&]
                           {
            auto tone = sine (32, 500.0f, 48000.0f, 0.5f);
            std::vector<float> l (32), r (32);
            float* outs[2] = { l.data(), r.data() };
            const float* ins[2] = { tone.data(), tone.data() };
            arrive();

            for (int i = 0; i < 20000; ++i)
            {
                rig.runner.process (outs, ins, 32);

                for (int j = 0; j < 32; ++j)
                    finite = finite && std::isfinite (l[static_cast<size_t> (j)]) && std::abs (l[static_cast<size_t> (j)]) < 100.0f;
            }

            audioDone = true; });

        arrive();

        for (int i = 0; ! audioDone; ++i)
        {
            rig.set (age, static_cast<float> (i % 101));
            rig.set (regenHiCut, 900.0f + static_cast<float> ((i * 37) % 9100));
            rig.set (delayFixed, 1.0f + static_cast<float> (i % 5));
            rig.set (delayMode, static_cast<float> (i % 3));
            rig.set (quantize, static_cast<float> ((i * 13) % 101));
            rig.runner.setTempo (60.0f + static_cast<float> (i % 120));
        }

        audio.join();
        EXPECT_TRUE (finite);

        // The last design is the one in force after the next block.
        rig.set (age, 100.0f);
        rig.idle (32);
        BiquadSection reference;
        reference.setSampleRate (48000.0f);
        const double w1 = 59639.996 / 2.1;
        reference.designFromAnalogFactored (0.0, 0.0, w1 * w1, 1.0, 2.0 / 3.0 * w1, w1 * w1);
        EXPECT_EQ (rig.model->getAppliedPreLowPass().b0, reference.getCoefficients().b0);
    }

    TEST (TwAdaStd1Faults, UnusableRatesKeepTheRateInForce)
    {
        Rig rig (48000.0f);
        rig.set (cvMix, 0.0f);
        rig.idle (settleSamples);

        for (float rate : { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            rig.runner.prepare (rate, 2, 2);
            EXPECT_NEAR (rig.runner.getMeter (6), 3330.0 / 300000.0 * 2.0, 1.0e-6) << rate;
        }

        auto tone = sine (32 * 100, 200.0f, 48000.0f, 0.3f);
        auto out = rig.render (tone, tone, 32);

        for (float s : out[0])
            ASSERT_TRUE (std::isfinite (s));
    }
}
