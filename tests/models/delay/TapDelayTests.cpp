#include "tests/models/ModelRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tw::dsp;
using namespace tw::models;

using namespace modeltest;

namespace
{
    /** The wet path's own delay (filters and half-band rate change) on top of a tap's delay:
        a few samples, more at higher rates; the runner's FIFO adds its 32 samples separately. */
    int colourDelayLimit (float rate) { return 4 + static_cast<int> (8.0f * rate / 96000.0f); }

    struct TapCase
    {
        const char* what;
        float rate;
        int hostBlock;
        std::function<void (Rig&)> setup;
        int tap;           // 0..5, the only left tap switched on
        double expected;   // delay in samples
        double meter = -1; // the tap meter's delay in samples, when it differs (the meter does not halve)
    };

    void standard (Rig& r) { r.set (delayFixed, 4.0f); } // fixed base 2
    void wide (Rig& r)
    {
        r.set (delayMode, 1.0f);
        r.set (delayFixed, 4.0f);
    } // base 60
    void sync (Rig& r)
    {
        r.set (delayMode, 2.0f);
        r.set (syncDivision, 6.0f);
        r.runner.setTempo (120.0f);
    }

    TEST (TwAdaStd1Taps, TapPositionsInEveryDelayMode)
    {
        const TapCase cases[] = {
            // Standard: d = tapTime x fixed base; tapTime = pattern x rate / 300000.
            { "standard tap 6", 44100.0f, 32, standard, 5, 489.51 * 2.0 },
            { "standard tap 6 odd", 44100.0f, 37, standard, 5, 489.51 * 2.0 },
            { "standard tap 1", 44100.0f, 32, standard, 0, 58.359 * 2.0 },
            { "standard tap 6 96k", 96000.0f, 32, standard, 5, 1065.6 * 2.0 },
            { "standard tap 3 96k", 96000.0f, 45, standard, 2, 1195.0 * 0.32 * 2.0 },
            { "quantized tap 1", 44100.0f, 32, [] (Rig& r)
              { standard (r); r.set (quantize, 100.0f); },
              0, 555.0 * 0.147 * 2.0 },
            { "half quantized tap 2", 96000.0f, 32, [] (Rig& r)
              { standard (r); r.set (quantize, 50.0f); },
              1, (663.0 + 1110.0) * 0.5 * 0.32 * 2.0 },
            { "fixed 1 tap 6", 44100.0f, 32, [] (Rig& r)
              { r.set (delayFixed, 1.0f); },
              5, 489.51 * 5.0 },
            // Wide: d = tapTime x (fixed base x 30 + D), D = 0 with "Delay CV Mix" 0.
            { "wide tap 6", 44100.0f, 32, wide, 5, 489.51 * 60.0 },
            { "wide tap 6 odd 96k", 96000.0f, 31, wide, 5, 1065.6 * 60.0 },
            { "wide tap 1", 44100.0f, 32, wide, 0, 58.359 * 60.0 },
            // Wide at 192 kHz, base 150: 2131.2 x 150 = 319680 > 262080 is halved.
            { "wide halved 192k", 192000.0f, 32, [] (Rig& r)
              { r.set (delayMode, 1.0f); r.set (delayFixed, 1.0f); },
              5, 319680.0 * 0.5, 319680.0 },
            // Sync at 120 BPM, 1/4: the regeneration tap (6) lies one quarter note after the input.
            { "sync tap 6", 44100.0f, 32, sync, 5, 22050.0 },
            { "sync tap 6 odd", 44100.0f, 33, sync, 5, 22050.0 },
            { "sync tap 6 96k", 96000.0f, 32, sync, 5, 48000.0 },
            { "sync 1/8 T 96k", 96000.0f, 32, [] (Rig& r)
              { sync (r); r.set (syncDivision, 2.0f); },
              5, 0.0833333 * 2.0 * 96000.0 },
            // "Delay Fixed" set while the change to Wide is still fading is not lost.
            { "wide then fixed", 44100.0f, 32, [] (Rig& r)
              { r.set (delayMode, 1.0f); r.idle (32 * 10); r.set (delayFixed, 2.0f); },
              5, 489.51 * 120.0 },
            // Regen Tap 2.9 truncates to 2 (tap 4): tap 4 then lies one division after the input.
            { "sync regen tap 4", 44100.0f, 32, [] (Rig& r)
              { sync (r); r.set (regenTap, 2.9f); },
              3, 22050.0 },
            { "sync regen tap 7", 44100.0f, 32, [] (Rig& r)
              { sync (r); r.set (regenTap, 7.0f); },
              5, 22050.0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            Rig rig (c.rate);
            rig.wetOnly();
            rig.switchTaps ({ c.tap }, {});
            c.setup (rig);

            // The model starts (and every change above restarts) with a fade: wait for it.
            rig.idle (32 * 600, c.hostBlock);
            ASSERT_EQ (rig.model->getFadeState(), 0);

            const int length = (static_cast<int> (c.expected) / 32 + 128) * 32;
            auto out = rig.render (impulse (length, 0, 0.05f), {}, c.hostBlock);

            const int latency = rig.runnerLatency (c.hostBlock);
            const int peak = peakIndex (out[0]) - latency;
            EXPECT_GE (peak, static_cast<int> (std::floor (c.expected)));
            EXPECT_LE (peak, static_cast<int> (std::floor (c.expected)) + colourDelayLimit (c.rate));
            EXPECT_GT (std::abs (out[0][static_cast<size_t> (peak + latency)]), 0.005f);

            // Nothing reaches the wet output before the tap's delay.
            EXPECT_LT (peakIn (out[0], 0, static_cast<int> (c.expected) + latency - 2), 1.0e-6f);

            // The tap's meter: delay in seconds (the base without the sweep).
            const double meter = (c.meter > 0 ? c.meter : c.expected) / c.rate;
            EXPECT_NEAR (rig.runner.getMeter (c.tap + 1), meter, 2.0e-4 * meter);
        }
    }
}
