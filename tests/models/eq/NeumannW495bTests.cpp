// The W495b measured on its output: the flat setting against its fixed networks, mirror-image
// mid cuts and boosts, the filters, and the second-harmonic stage between the gains.

#include "tests/models/eq/EqRig.h"

using namespace eqtest;

namespace
{
    constexpr int type = 405;
    constexpr float rate = 44100.0f;

    enum Row
    {
        highFreq = 0,
        highGain = 1,
        midFreq = 2,
        midGain = 3,
        lowGain = 6,
        hpf = 7,
        lpf = 8,
        inGain = 9,
        outLevel = 10
    };

    double analogDb (std::complex<double> h) { return toDb (std::abs (h)); }

    // Gains at 5, HPF 0 and LPF 4: only the high shelf, the 56.5 kHz low-pass and the 7.23 Hz
    // high-pass colour the response (the gains 0.892 and 1.122 cancel).
    TEST (NeumannW495b, FlatSettingLeavesOnlyTheFixedNetworks)
    {
        const std::vector<double> hz = { 100.0, 1000.0, 5000.0, 10000.0 };
        const auto db = response (type, rate, { { lpf, 4.0f } }, hz);

        for (size_t i = 0; i < hz.size(); ++i)
        {
            const std::complex<double> s (0.0, 2.0 * M_PI * hz[i]);
            const double r = 680.0;
            const auto shelf = (1.2139310e-5 * s + 1.0) / (1.5580206e-5 * s + 1.0);
            const auto lowPass = 1000.0 / (1.71396e-14 * r * r * s * s + 4.14e-6 * r * s + 1000.0) / (4.13e-9 * r * s + 1.0);
            const auto highPass = s / (s + 2.0 * M_PI * 7.23);
            EXPECT_NEAR (db[i], analogDb (shelf * lowPass * highPass) + toDb (0.892 * 1.122), 0.25) << hz[i];
        }
    }

    TEST (NeumannW495b, MidCutAndBoostAtTheSameFrequencyAreMirrorImages)
    {
        for (int step : { 2, 5, 8 })
        {
            SCOPED_TRACE (step);
            const double centre = 1.0e8 / (2.0 * M_PI * std::array<double, 11> { 90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870 }[static_cast<size_t> (step)]);
            const std::vector<double> hz = { centre / 3.0, centre, centre * 2.0 };
            const auto flat = response (type, rate, { { midFreq, static_cast<float> (step) } }, hz);
            const auto cut = response (type, rate, { { midFreq, static_cast<float> (step) }, { midGain, 0.0f } }, hz);
            const auto boost = response (type, rate, { { midFreq, static_cast<float> (step) }, { midGain, 10.0f } }, hz);

            for (size_t i = 0; i < hz.size(); ++i)
                EXPECT_NEAR ((boost[i] - flat[i]) + (cut[i] - flat[i]), 0.0, 0.15) << hz[i];

            EXPECT_GT (boost[1] - flat[1], 6.0) << "a boost at the centre";
        }
    }

    TEST (NeumannW495b, BandsAndFiltersCutAndBoostWhereTheirStepsSay)
    {
        struct Case
        {
            const char* name;
            Settings settings;
            double hz;
            double minDb, maxDb; // relative to the flat setting
        };

        const Case cases[] = {
            { "low boost", { { lpf, 4.0f }, { lowGain, 10.0f } }, 40.0, 6.0, 20.0 },
            { "low cut", { { lpf, 4.0f }, { lowGain, 0.0f } }, 40.0, -20.0, -6.0 },
            { "high boost", { { lpf, 4.0f }, { highGain, 10.0f } }, 12000.0, 4.0, 20.0 },
            { "high cut", { { lpf, 4.0f }, { highGain, 0.0f } }, 12000.0, -20.0, -4.0 },
            { "high-pass 3 below 79 Hz", { { lpf, 4.0f }, { hpf, 3.0f } }, 30.0, -40.0, -6.0 },
            { "low-pass 0 above 6.2 kHz", { { lpf, 0.0f } }, 15000.0, -40.0, -6.0 },
            { "low-pass 0 passes 1 kHz", { { lpf, 0.0f } }, 1000.0, -0.5, 0.5 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const double db = responseAt (type, rate, c.settings, c.hz) - responseAt (type, rate, { { lpf, 4.0f } }, c.hz);
            EXPECT_GT (db, c.minDb);
            EXPECT_LT (db, c.maxDb);
        }
    }

    // The in gain drives the square-law stage, the out level follows it: only the first changes
    // the share of second harmonic; doubling the level raises it by 6 dB.
    TEST (NeumannW495b, InGainSetsTheSecondHarmonicAndOutLevelDoesNot)
    {
        const auto h2 = [] (const Settings& s, double amplitude)
        {
            auto rig = makeRig (createModel (type), rate, s, 200);
            return secondHarmonicDb (*rig, 1000.0, amplitude);
        };

        const double base = h2 ({}, 0.1);
        EXPECT_NEAR (h2 ({}, 0.2) - base, 6.02, 0.3);
        EXPECT_NEAR (h2 ({ { inGain, 10.0f } }, 0.1) - base, 10.0, 0.3);
        EXPECT_NEAR (h2 ({ { outLevel, 10.0f } }, 0.1) - base, 0.0, 0.1);
        EXPECT_LT (base, -20.0);
        EXPECT_GT (base, -60.0);
    }
} // namespace
