// The program equaliser measured on its output: the fixed sections with everything off, the cut
// filters' corners, the mid networks and the program section at their nominal frequencies, the
// glide of the program controls, the clipper and its meter, the display and the wrapper.

#include "tests/models/eq/EqRig.h"

#include "models/eq/EQPultecDSP.h"

using namespace eqtest;

namespace
{
    constexpr int type = 419;
    constexpr float rate = 44100.0f;

    // Row numbers of the model's parameter table, in an unscoped enum so they convert to int
    // inside Settings lists. The gaps are rows without a name here; 13, 16, 17 and 24 appear below
    // as plain numbers.
    enum Row
    {
        filtersOn = 0,
        inLevel = 1,
        clipperRow = 3,
        midOn = 4,
        peakFreq1 = 6,
        peakBoost1 = 7,
        dipFreq = 8,
        dipBoost = 9,
        peakFreq2 = 10,
        peakBoost2 = 11,
        programOn = 12,
        lowBoost = 14,
        lowAtten = 15,
        highBoost = 18,
        highAtten = 19,
        highKcs = 20,
        attenSel = 21,
        highCut = 22,
        lowCut = 23,
        calibration = 25
    };

    // Covers the three section switches and the calibration only. The input level and the clipper
    // row are not part of it, so a test that depends on those must set them itself.
    const Settings allOff = { { filtersOn, 0.0f }, { midOn, 0.0f }, { programOn, 0.0f }, { calibration, -14.0f } };

    // Takes the base list by value, so the shared constant stays unchanged. A row present in both
    // lists ends up there twice with the added value last, and the program cases below need that
    // later value to win.
    Settings with (Settings s, const Settings& more)
    {
        s.insert (s.end(), more.begin(), more.end());
        return s;
    }

    // All sections off at calibration -14 dB: the gain chain, the saturation stage and the fixed
    // 42 Hz peak, 32 kHz low-pass and 9 Hz high-pass.
    TEST (EQPultecDSP, WithEverySectionOffOnlyTheFixedSectionsRemain)
    {
        // Builds the fixed sections again as a reference, from the same filter classes but outside
        // the model. The sample rate is set before the designs because the coefficients depend on
        // it.
        BiquadSection peak;
        FirstOrderSection lowPass, highPass;
        peak.setSampleRate (rate);
        lowPass.setSampleRate (rate);
        highPass.setSampleRate (rate);
        peak.designPeak (0.7f, 42.0f, 0.56f);
        lowPass.designLowPassMatched (32000.0f);
        highPass.designHighPass (9.0f);

        // The points cover the low end where the high-pass starts to act, the centre of the 42 Hz
        // peak, the flat middle and the start of the low-pass slope.
        const std::vector<double> hz = { 20.0, 42.0, 200.0, 1000.0, 8000.0 };
        const auto db = response (type, rate, allOff, hz);

        for (size_t i = 0; i < hz.size(); ++i)
        {
            const auto f = static_cast<float> (hz[i]);
            // Sections in series multiply their magnitudes, so the product is taken before the
            // conversion to dB. The comparison is absolute: a gain error in the chain would show
            // up as the same offset at every frequency.
            EXPECT_NEAR (db[i], toDb (peak.magnitudeAt (f) * lowPass.magnitudeAt (f) * highPass.magnitudeAt (f)), 0.3) << hz[i];
        }
    }

    // Cut filters alone, relative to their bypass positions: -3 dB at the table's corners.
    TEST (EQPultecDSP, CutFiltersAreThreeDecibelsDownAtTheirTableCorners)
    {
        // low and high are positions of the two cut rows, not frequencies; hz is where the
        // response is measured.
        struct Case
        {
            const char* name;
            float low, high;
            double hz, expectDb;
        };

        // In each case at least one of the filters sits at its bypass position (low cut 0 or 0.5,
        // high cut 10), so a single corner is measured at a time. The -3.01 is 20 log10 of
        // 1/sqrt(2), the gain at a corner.
        const Case cases[] = {
            { "low cut 0.5 bypasses", 0.5f, 10.0f, 100.0, 0.0 },
            { "low cut 10 is 2000 Hz", 10.0f, 10.0f, 2000.0, -3.01 },
            { "low cut 9.5 is 1750 Hz", 9.5f, 10.0f, 1750.0, -3.01 },
            { "low cut 3 is 100 Hz", 3.0f, 10.0f, 100.0, -3.01 },
            { "high cut 0 is 1500 Hz", 0.0f, 0.0f, 1500.0, -3.01 },
            { "high cut 4.5 is 5500 Hz", 0.0f, 4.5f, 5500.0, -3.01 },
            { "high cut 10 bypasses", 0.0f, 10.0f, 12000.0, 0.0 },
        };

        // Leaves out filtersOn, so the cases need the model to start with its filter section
        // switched on.
        const Settings filtersOnly = { { midOn, 0.0f }, { programOn, 0.0f }, { calibration, -14.0f } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The reference is taken at the same frequency as the measurement, so the fixed
            // sections, which also shape the response there, cancel in the difference.
            const double bypassed = responseAt (type, rate, with (filtersOnly, { { lowCut, 0.0f }, { highCut, 10.0f } }), c.hz);
            const double db = responseAt (type, rate, with (filtersOnly, { { lowCut, c.low }, { highCut, c.high } }), c.hz);
            EXPECT_NEAR (db - bypassed, c.expectDb, 0.35);
        }
    }

    // Measures each band as the change against a base setting at one frequency, which leaves the
    // fixed sections and the overall gain out of the result.
    TEST (EQPultecDSP, MidAndProgramBandsActAtTheirNominalFrequencies)
    {
        struct Case
        {
            const char* name;
            Settings settings;
            double hz, expectDb;
        };

        // Each base switches off the sections not under test. The program base also sets its four
        // boost and attenuation rows to 0, so its reference has no lift or cut of its own, while
        // the mid base relies on the model's starting values.
        const Settings mid = { { filtersOn, 0.0f }, { programOn, 0.0f }, { calibration, -14.0f } };
        const Settings program = { { filtersOn, 0.0f }, { midOn, 0.0f }, { calibration, -14.0f }, { lowBoost, 0.0f }, { lowAtten, 0.0f }, { highBoost, 0.0f }, { highAtten, 0.0f } };

        // The shelf is measured at 10000 Hz although its name says 800 Hz, because a shelf reaches
        // its full depth only well above its corner. The peaks and the dip are measured at their
        // centres.
        const Case cases[] = {
            { "peak 1 at 523 Hz, full boost", with (mid, { { peakFreq1, 2.0f }, { peakBoost1, 10.0f } }), 523.6, 12.0 },
            { "dip at 1073 Hz, full amount", with (mid, { { dipFreq, 4.0f }, { dipBoost, 10.0f } }), 1073.0, -10.1 },
            { "peak 2 at 2935 Hz, full boost", with (mid, { { peakFreq2, 2.0f }, { peakBoost2, 10.0f } }), 2935.0, 11.45 },
            { "high peak at 7900 Hz, full boost, narrow", with (program, { { highKcs, 3.0f }, { highBoost, 10.0f }, { 17, 0.0f } }), 7900.0, 16.6 },
            { "attenuation shelf at 800 Hz, full", with (program, { { attenSel, 0.0f }, { highAtten, 10.0f } }), 10000.0, -14.3 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The first letter of the name picks the base: 'h' and 'a' mean program, anything else
            // means mid. A new or renamed case has to keep to this, or it is compared with the
            // wrong reference.
            const double reference = responseAt (type, rate, c.name[0] == 'h' || c.name[0] == 'a' ? program : mid, c.hz);
            EXPECT_NEAR (responseAt (type, rate, c.settings, c.hz) - reference, c.expectDb, 0.6);
        }
    }

    // "Boost" from 0 to 10 moves 0.01 per block: the 100th block after the change (the first
    // block of the impulse here) runs at the target, the 99th not yet.
    TEST (EQPultecDSP, ProgramBoostGlidesToItsTargetInOneHundredBlocks)
    {
        // Counts in blocks of 32 samples. The 200 idle blocks outlast any glide down to 0, which
        // takes at most 100, so the change to 10 starts from a settled state. A new rig for each
        // call keeps the runs independent.
        const auto glided = [] (int blocks)
        {
            Rig rig (createModel (type), rate);
            rig.set (lowBoost, 0.0f);
            rig.runner.reset();
            rig.idle (32 * 200);
            rig.set (lowBoost, 10.0f);
            rig.idle (32 * blocks);
            return impulseResponse (rig, 4096);
        };

        // 150 blocks lie well past the end of the glide, so this response stands for the target in
        // both comparisons.
        const auto settled = glided (150);
        EXPECT_TRUE (identical (glided (99), settled));
        // Without this check, a glide that is too short, or a jump straight to the target, would
        // pass as well.
        EXPECT_FALSE (identical (glided (98), settled));
    }

    // Drives the model hard, with the input level at 15 and a 0.9 sine, so a clipper that was
    // active would have something to clip.
    TEST (EQPultecDSP, ClipperAtOneDecibelStaysOffAndItsMeterAtZero)
    {
        // Each call builds its own rig, so the meter cannot carry a reading over from an earlier
        // clip setting.
        const auto meterAfterLoud = [] (float clip)
        {
            Rig rig (createModel (type), rate);
            rig.set (clipperRow, clip);
            rig.set (inLevel, 15.0f);
            rig.render (sine (8192, 200.0, rate, 0.9));
            return rig.runner.getMeter (0);
        };

        // Exactly 0 is asked for, not nearly 0: at this position the clipper must not touch the
        // meter at all. At -12 the reading has to lie above 0 and no higher than 1.
        EXPECT_EQ (meterAfterLoud (1.0f), 0.0f);
        EXPECT_GT (meterAfterLoud (-12.0f), 0.0f);
        EXPECT_LE (meterAfterLoud (-12.0f), 1.0f);
    }

    // With all three sections off, the second harmonic comes from the stages that always run. The
    // two amplitudes are 20 dB apart, and the test asks for more than 6 dB of growth, which a
    // purely linear path would not show.
    TEST (EQPultecDSP, HarmonicsGrowWithTheLevel)
    {
        const auto h2 = [] (double amplitude)
        {
            auto rig = makeRig (createModel (type), rate, allOff, 100);
            return secondHarmonicDb (*rig, 500.0, amplitude);
        };

        const double quiet = h2 (0.05), loud = h2 (0.5);
        EXPECT_GT (loud - quiet, 6.0);
        EXPECT_LT (quiet, -40.0);
    }

    // The display follows the rows at once (recomputed after every change) and matches the
    // change measured on the output.
    TEST (EQPultecDSP, DisplayCurveFollowsTheRowsAndTheOutput)
    {
        // The model is used without a runner and never processes audio, so its curve has to come
        // from the row values alone.
        EQPultecDSP model;
        constexpr int n = 200;
        std::vector<float> positions (n, 0.0f);
        // Request 5 converts positions to frequencies in place. Entry 0 holds position 0 and must
        // become 22 Hz; the last entry holds position n, one past the last index, and must become
        // 20000 Hz.
        positions[n - 1] = static_cast<float> (n);
        EXPECT_EQ (model.getDisplayData (5, positions.data(), n), n);
        EXPECT_NEAR (positions[0], 22.0f, 0.01f);
        EXPECT_NEAR (positions[n - 1], 20000.0f, 1.0f);
        EXPECT_EQ (model.getDisplayData (4, positions.data(), n), 0);

        std::vector<float> before (n), after (n);
        model.setParameter (lowCut, 0.0f, false);
        model.setParameter (highCut, 10.0f, false);
        ASSERT_EQ (model.getDisplayData (6, before.data(), n), n);
        model.setParameter (lowCut, 10.0f, false);
        model.getDisplayData (6, after.data(), n);

        // Request 3 goes the other way, from a frequency to a position on the curve.
        positions.assign (n, 2000.0f);
        model.getDisplayData (3, positions.data(), n);
        const int i = static_cast<int> (std::lround (positions[0]));
        // The rounded index rarely falls on 2000 Hz exactly, so the frequency of that point is
        // worked out again for the measurement. With n = 200, 2000 Hz lies near position 132.4, i
        // becomes 132 and f is about 1973 Hz.
        const double f = 22.0 * std::pow (909.0909, static_cast<double> (i) / n);
        // Both the drawn and the measured values are differences between the same two low cut
        // positions, so constant offsets between the display and the output drop out.
        const double measured = responseAt (type, rate, { { lowCut, 10.0f }, { highCut, 10.0f } }, f)
                                - responseAt (type, rate, { { lowCut, 0.0f }, { highCut, 10.0f } }, f);
        EXPECT_NEAR (after[static_cast<size_t> (i)] - before[static_cast<size_t> (i)], measured, 0.3);

        for (float v : after)
            EXPECT_TRUE (std::isfinite (v));
    }

    // The wrapper is the embedded model with only the program section on, at unity calibration.
    TEST (EQPultecDSP, TheWrapperIsTheProgramSectionAlone)
    {
        // The last three entries, 5, 1 and 3, are the values the wrapper gets below through its
        // own rows 2, 4 and 6. The clipper at 1 is its off position, and row 24, oversampling, is
        // off so that both paths have equal delay.
        const Settings embedded = { { filtersOn, 0.0f }, { clipperRow, 1.0f }, { midOn, 0.0f }, { programOn, 1.0f }, { 13, 0.0f }, { 24, 0.0f }, { calibration, -14.0f }, { lowBoost, 5.0f }, { 16, 1.0f }, { highBoost, 3.0f } };
        auto direct = makeRig (createModel (type), rate, embedded);
        auto wrapped = makeRig (new QVEQP1A(), rate, { { 2, 5.0f }, { 4, 1.0f }, { 6, 3.0f } });
        const auto tone = sine (8192, 120.0, rate, 0.3);
        // Identical samples are required, not merely close ones: the wrapper has to run the same
        // model with the same settings.
        EXPECT_TRUE (identical (direct->render (tone)[0], wrapped->render (tone)[0]));
    }
} // namespace
