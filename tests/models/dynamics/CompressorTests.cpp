// The four compressors measured on their output: the gain reduction they apply against the one
// their own meter shows, and the latency of each oversampling setting against the one they
// report.

#include "tests/models/dynamics/DynamicsRig.h"

using namespace dyntest;

namespace
{
    // Measures the compressors from outside, by the tone or impulse that comes out of a Rig. The
    // gain test renders a quiet and a loud tone through separate instances and compares the change
    // in gain with the meter read after the loud run. The latency test leaves only the dry path
    // audible and finds where an impulse lands, with the model running and switched off. Both name
    // rows by index, so their case tables depend on the row order of each model.
    struct Setting
    {
        int row;
        float value;
    };

    /** Output level of a steady 1 kHz tone at `amplitude`, after `settle` seconds. */
    double steadyLevel (int type, const std::vector<Setting>& rows, double amplitude, float rate, float* meter = nullptr,
                        int meterIndex = 0)
    {
        Rig rig (createModel (type), rate);
        for (const auto& s : rows)
            rig.set (s.row, s.value);

        // Three seconds are rendered and only the last 9600 samples are measured, 0.2 s or 200
        // cycles at 48 kHz, when attack and release have had time to settle.
        const int n = static_cast<int> (rate * 3.0f);
        const auto out = rig.render (sine (n, 1000.0, rate, amplitude));

        // Read after the render, so it shows the same settled state as the measured tail.
        if (meter != nullptr)
            *meter = rig.runner.getMeter (meterIndex);

        return amplitudeAt (out[0], n - 9600, n, 1000.0, rate);
    }

    // The quiet run gives the model's fixed gain, and subtracting it in decibels leaves the
    // reduction alone. With a quiet gain of 4 dB and a loud gain of -4 dB the applied reduction is
    // -8 dB, and the meter has to read that within the tolerance.
    TEST (Compressors, AppliedGainReductionMatchesTheirMeter)
    {
        struct Case
        {
            const char* name;
            int type;
            std::vector<Setting> rows;
            double loud;
            float toleranceDb;
            // Cases that leave this out read meter 0; only the Fairchild names another.
            int meterIndex = 0;
        };
        const std::vector<Case> cases = {
            // Fairchild: threshold high, harmonics stage nearly linear, dry off.
            { "Fairchild670", 404, { { 5, 10.0f }, { 1, 10.0f }, { 20, -23.0f }, { 7, 0.0f }, { 3, 0.0f } }, 0.3, 1.0f, 1 }, // the mid unit (Lat-Vert)
            { "Urei1176 ratio 4", 406, { { 0, 0.0f }, { 1, -24.0f }, { 4, 4.0f }, { 11, 100.0f }, { 19, -15.0f } }, 0.1, 1.0f },
            { "DynamicsLA2A", 413, { { 0, 50.0f }, { 1, 80.0f }, { 10, 100.0f }, { 11, 0.0f }, { 14, -15.0f } }, 0.5, 1.0f },
            { "DynamicsSSL4000", 411, { { 0, -15.0f }, { 2, 1.0f }, { 13, 100.0f }, { 14, 0.0f } }, 0.5, 0.5f },
        };
        const float rate = 48000.0f;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const double quiet = 0.0005;
            float meter = 0.0f, quietMeter = 0.0f;
            const double quietGain = steadyLevel (c.type, c.rows, quiet, rate, &quietMeter, c.meterIndex) / quiet;
            const double loudGain = steadyLevel (c.type, c.rows, c.loud, rate, &meter, c.meterIndex) / c.loud;
            const double appliedDb = toDb (loudGain) - toDb (quietGain);

            // Any reduction at the quiet level would be hidden in the reference and make the
            // applied figure too small.
            EXPECT_GT (quietMeter, -0.5f) << "no reduction at a quiet level";
            // Without at least 3 dB of reduction, a meter stuck near 0 could agree with a model
            // that does nothing.
            EXPECT_LT (appliedDb, -3.0) << "the loud tone is compressed";
            EXPECT_NEAR (meter, appliedDb, c.toleranceDb);
        }
    }

    TEST (Compressors, LatencyOfEachOversamplingSettingIsTheDelayTheyReport)
    {
        struct Case
        {
            const char* name;
            int type;
            int oversamplingRow;
            float setting;
            int expected;
            std::vector<Setting> rows; // dry path only
        };
        const std::vector<Case> cases = {
            { "Fairchild670 off", 404, 18, 0.0f, 0, { { 8, 0.0f } } },
            { "Fairchild670 2x", 404, 18, 1.0f, 3, { { 8, 0.0f } } },
            { "Urei1176 1x", 406, 21, 0.0f, 0, { { 11, 0.0f }, { 22, 1.0f } } },
            { "Urei1176 2x", 406, 21, 1.0f, 3, { { 11, 0.0f }, { 22, 1.0f } } },
            { "Urei1176 4x", 406, 21, 2.0f, 4, { { 11, 0.0f }, { 22, 1.0f } } },
            { "DynamicsLA2A 1x", 413, 17, 0.0f, 0, { { 10, 0.0f }, { 11, 0.0f } } },
            { "DynamicsLA2A 2x", 413, 17, 1.0f, 3, { { 10, 0.0f }, { 11, 0.0f } } },
            { "DynamicsLA2A 4x", 413, 17, 2.0f, 4, { { 10, 0.0f }, { 11, 0.0f } } },
        };

        for (const auto& c : cases)
        {
            // A model that is switched off must keep its delay, or switching it would shift the
            // sound in time.
            for (bool switchedOff : { false, true })
            {
                SCOPED_TRACE (std::string (c.name) + (switchedOff ? " switched off" : ""));
                Rig rig (createModel (c.type), 44100.0f);
                for (const auto& s : c.rows)
                    rig.set (s.row, s.value);
                rig.set (c.oversamplingRow, c.setting);
                // Setters take effect inside process, so the new oversampling setting needs blocks
                // to run before its latency is read.
                rig.idle (44100);

                if (switchedOff)
                    rig.runner.setActive (0);

                EXPECT_EQ (rig.latency(), c.expected);

                const auto out = rig.render (impulse (256, 10));
                // The strict comparison keeps the first of equal peaks. A silent output leaves
                // this at 0, which gives -10 below and fails every case.
                int at = 0;
                for (int i = 0; i < 256; ++i)
                    if (std::abs (out[0][static_cast<size_t> (i)]) > std::abs (out[0][static_cast<size_t> (at)]))
                        at = i;

                EXPECT_EQ (at - 10, c.expected);
            }
        }
    }
}
