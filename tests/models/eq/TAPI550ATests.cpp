// The 550-style equaliser measured on its output: detent frequencies and gain law at the band
// centres, the cue's band-pass, the low-gain glide and the drive meter.

#include "tests/models/eq/EqRig.h"

#include "models/eq/TAPI550A.h"

using namespace eqtest;

namespace
{
    constexpr int type = 410;
    constexpr float rate = 44100.0f;

    enum Row
    {
        gain = 0,
        highFreq = 2,
        highGain = 3,
        highMode = 4,
        highPower = 5,
        mid1Freq = 6,
        mid1Gain = 7,
        mid2Freq = 9,
        mid2Gain = 10,
        mid2Power = 11,
        lowFreq = 12,
        lowGain = 13,
        lowMode = 14,
        cue = 17
    };

    TEST (TAPI550A, AFreshModelIsFlatApartFromTheDcBlocker)
    {
        const std::vector<double> hz = { 200.0, 1000.0, 5000.0, 12000.0 };
        const auto db = response (type, rate, {}, hz);

        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_NEAR (db[i], 0.0, 0.05) << hz[i];
    }

    // Bells (mode 0) at their knob's detent frequency, gain by the gain law, relative to flat.
    TEST (TAPI550A, BellsPeakAtTheKnobsFrequencyWithTheGainLaw)
    {
        struct Case
        {
            const char* name;
            Settings settings;
            double hz, expectDb;
        };

        const Case cases[] = {
            { "high 0.75 is 12 kHz, knob 1 is +12 dB", { { highMode, 0 }, { highFreq, 0.75f }, { highGain, 1.0f } }, 12000.0, 12.0 },
            { "high 1.0 is 15 kHz, knob 0 is -12 dB", { { highMode, 0 }, { highFreq, 1.0f }, { highGain, 0.0f } }, 15000.0, -12.0 },
            { "mid 1 at 0.3 is 922 Hz, knob 0.8 is +6 dB", { { mid1Freq, 0.3f }, { mid1Gain, 0.8f } }, 922.0, 6.0 },
            { "mid 2 at 0.5 is 1450 Hz, knob 0.2 is -6 dB", { { mid2Freq, 0.5f }, { mid2Gain, 0.2f } }, 1450.0, -6.0 },
            { "low 0.25 is 100 Hz, knob 1 is +12 dB", { { lowMode, 0 }, { lowFreq, 0.25f }, { lowGain, 1.0f } }, 100.0, 12.0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const double flat = responseAt (type, rate, {}, c.hz);
            EXPECT_NEAR (responseAt (type, rate, c.settings, c.hz) - flat, c.expectDb, 0.3);

            auto lower = responseAt (type, rate, c.settings, c.hz * 0.7) - flat;
            auto upper = responseAt (type, rate, c.settings, c.hz / 0.7) - flat;
            EXPECT_LT (std::abs (lower), std::abs (c.expectDb)) << "the peak is at the centre";
            EXPECT_LT (std::abs (upper), std::abs (c.expectDb));
        }
    }

    TEST (TAPI550A, ShelvesReachTheirLevelAwayFromTheCorner)
    {
        const double flatLow = responseAt (type, rate, {}, 20.0);
        EXPECT_GT (responseAt (type, rate, { { lowGain, 1.0f } }, 20.0) - flatLow, 10.5);
        EXPECT_LT (responseAt (type, rate, { { lowGain, 0.0f } }, 20.0) - flatLow, -10.5);
        EXPECT_NEAR (responseAt (type, rate, { { lowGain, 1.0f } }, 5000.0), 0.0, 0.3) << "leaves the top alone";
        EXPECT_GT (responseAt (type, rate, { { highGain, 1.0f }, { highFreq, 0.0f } }, 18000.0), 9.0);
    }

    // Cue 2: the mid 2 band alone, as a band-pass peaking at +9 dB, even with its power off.
    TEST (TAPI550A, CueTwoOutputsTheMidTwoBandPassWhateverItsPowerSwitch)
    {
        for (float power : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (power);
            const Settings s = { { cue, 2.0f }, { mid2Power, power }, { mid2Freq, 0.5f } };
            EXPECT_NEAR (responseAt (type, rate, s, 1450.0), 9.0, 0.3);
            EXPECT_LT (responseAt (type, rate, s, 100.0), -6.0);
            EXPECT_LT (responseAt (type, rate, s, 15000.0), -6.0);
        }
    }

    // The other cues: the low band as a low-pass (shelf mode), the high band as a high-pass.
    TEST (TAPI550A, CuesOneAndFourTurnTheShelvesIntoFilters)
    {
        const Settings low = { { cue, 1.0f } }, high = { { cue, 4.0f } };
        EXPECT_NEAR (responseAt (type, rate, low, 20.0), 0.0, 0.5);
        EXPECT_LT (responseAt (type, rate, low, 5000.0), -12.0); // first order from 876 Hz
        EXPECT_NEAR (responseAt (type, rate, high, 18000.0), 0.0, 1.0);
        EXPECT_LT (responseAt (type, rate, high, 300.0), -12.0); // first order from 2052 Hz
    }

    // The saturation path adds 0.125 s^2 and smaller terms: the share of second harmonic grows
    // 6 dB per doubling of the level.
    TEST (TAPI550A, SecondHarmonicGrowsWithTheLevel)
    {
        for (float oversampling : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (oversampling);
            auto quiet = makeRig (createModel (type), rate, { { 18, oversampling } }, 100);
            auto loud = makeRig (createModel (type), rate, { { 18, oversampling } }, 100);
            const double a = secondHarmonicDb (*quiet, 300.0, 0.1), b = secondHarmonicDb (*loud, 300.0, 0.2);
            EXPECT_NEAR (b - a, 6.02, 0.5);
            EXPECT_LT (a, -30.0);
        }
    }

    // The low gain moves 0.001 of its range per block: 0.5 to 1 takes 500 blocks, and the glided
    // design is bit for bit the one made at once (reset, message thread).
    TEST (TAPI550A, LowGainGlidesInFiveHundredBlocksToTheDesignMadeAtOnce)
    {
        auto atOnce = std::make_unique<Rig> (createModel (type), rate);
        atOnce->set (lowGain, 1.0f);
        atOnce->runner.reset();
        atOnce->idle (32 * 500);
        const auto reference = impulseResponse (*atOnce, 4096);

        for (int blocks : { 499, 500 })
        {
            SCOPED_TRACE (blocks);
            Rig glided (createModel (type), rate);
            glided.set (lowGain, 1.0f);
            glided.idle (32 * blocks);
            EXPECT_EQ (identical (impulseResponse (glided, 4096), reference), blocks == 500);
        }
    }

    TEST (TAPI550A, DriveMeterIsZeroWhenQuietAndFullWhenDriven)
    {
        Rig quiet (createModel (type), rate);
        quiet.render (sine (8192, 200.0, rate, 0.1));
        EXPECT_EQ (quiet.runner.getMeter (0), 0.0f);

        Rig driven (createModel (type), rate);
        driven.set (gain, 15.0f);
        driven.render (sine (8192, 200.0, rate, 0.9));
        EXPECT_EQ (driven.runner.getMeter (0), 1.0f);
    }

    // The wrapper's physical units reach the same knob positions.
    TEST (TAPI550A, TheWrapperMapsHertzAndDecibelsOntoTheKnobs)
    {
        auto wrapped = makeRig (new QV_API550A(), rate, { { 6, 922.0f }, { 7, 6.0f } });
        const auto ir = impulseResponse (*wrapped);
        const double flat = responseAt (type, rate, {}, 922.0);
        const double direct = responseAt (type, rate, { { mid1Freq, static_cast<float> (std::log (922.0 / 400.0) / std::log (12.5)) }, { mid1Gain, 0.75f } }, 922.0);
        EXPECT_NEAR (responseDb (ir, 922.0, rate, 0.01) - flat, direct - flat, 0.01);
    }
} // namespace
