// The chorus measured on its output: mix laws, the stereo matrix, modulation present or absent
// as the depth says, the fade after switching off, the dual switch, and the envelope meters.

#include "tests/models/tape/TapeRig.h"

#include "models/tape/ChorusSections.h"
#include "models/tape/FenTesselDSP.h"
#include "models/tape/WetEqualiser.h"

using namespace tapetest;

namespace
{
    // The tests count time in blocks of 32 samples, so one second is 1500 blocks here and 5000
    // blocks last about 3.3 s.
    constexpr float rate = 48000.0f;

    // These are row numbers as passed to set. Rows 20, 42 and 64 are used below as bare numbers.
    enum Row
    {
        inputMode = 0,
        randomRow = 9,
        dualRow = 11,
        stereoRow = 12,
        mixRow = 13,
        outLevelRow = 14,
        ensemble1SpeedEnv = 18,
        ensemble1Depth = 19,
        ensemble1Amount = 22,
        dimension1Depth = 41,
        dimension1Amount = 44,
        symphonic1Depth = 63,
        symphonic1Amount = 66,
    };

    TEST (FenTesselDSP, MixLawsGiveDryAndWetAtTheirDocumentedLevels)
    {
        // The expected gains fit dry = min (1, (100 - mix) / 50) and wet = min (1, mix / 50). At
        // mix 25 that is 1.5 held to 1 for the dry share and 0.5 for the wet.
        struct Case
        {
            const char* name;
            float mix, outDb;
            // True has the wet share compared as well; only mix 0 has false, and that case ends
            // after the dry check.
            bool wetSilent;
            double dryGain, wetGain;
        };
        // Gains relative to "Out Level". With the section's amount at 0 the wet path is silent, so
        // the output is the dry share; at full amount it is compared with the wet-only output.
        const Case cases[] = {
            { "mix 0: the input times Out Level", 0.0f, 6.0f, false, 1.0, 0.0 },
            { "mix 100: only the wet signal", 100.0f, 0.0f, true, 0.0, 1.0 },
            { "mix 50: both at full level", 50.0f, -6.0f, true, 1.0, 1.0 },
            { "mix 25: wet at half level", 25.0f, 0.0f, true, 1.0, 0.5 },
            { "mix 75: dry at half level", 75.0f, 0.0f, true, 0.5, 1.0 },
        };
        const Signal in = noiseSignal (rate, 7, 0.3f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Direct silentWet (createModel (418), rate, 1, 2);
            silentWet.set (mixRow, c.mix);
            silentWet.set (outLevelRow, c.outDb);
            silentWet.set (dimension1Amount, 0.0f);
            // 400 blocks of silence let the glides settle, since the comparison below starts at
            // the first sample of the noise.
            silentWet.render ({ Signal (32 * 400, 0.0f) });
            const auto dryOnly = silentWet.render ({ in });
            // For example, +6 dB is a factor of about 1.995 and -6 dB about 0.501.
            const double outGain = std::pow (10.0, c.outDb / 20.0);
            for (size_t i = 0; i < 4096; ++i)
                ASSERT_NEAR (dryOnly[0][i], in[i] * c.dryGain * outGain, 1.0e-6) << i;

            if (! c.wetSilent)
                continue;

            // Wet share: the full output minus the dry share, against the wet-only output.
            Direct full (createModel (418), rate, 1, 2), wetOnly (createModel (418), rate, 1, 2);
            full.set (mixRow, c.mix);
            full.set (outLevelRow, c.outDb);
            // "Out Level" is not set on this model, because the comparison applies outGain to its
            // output by calculation; setting it here too would count the level twice.
            wetOnly.set (mixRow, 100.0f);
            // Both models run through the same number of blocks, so that their outputs can be
            // subtracted sample by sample.
            for (auto* d : { &full, &wetOnly })
                d->render ({ Signal (32 * 400, 0.0f) });
            const auto a = full.render ({ in });
            const auto b = wetOnly.render ({ in });
            // At mix 25 and 0 dB this reads: the full output minus the whole input equals half of
            // the wet-only output.
            for (size_t i = 0; i < 4096; ++i)
                ASSERT_NEAR (a[0][i] - in[i] * c.dryGain * outGain, b[0][i] * c.wetGain * outGain, 2.0e-5) << i;
        }
    }

    TEST (FenTesselDSP, StereoSetsTheWidthMatrix)
    {
        const Signal left = noiseSignal (9600, 8, 0.3f), right = noiseSignal (9600, 9, 0.3f);
        // Each call builds a new model and feeds it the same input after the same silence, so the
        // three results differ only by the stereo row. Mix 100 keeps the dry signal out of the
        // matrix sums.
        auto wet = [&] (float stereo)
        {
            Direct d (createModel (418), rate, 2, 2);
            d.set (mixRow, 100.0f);
            d.set (stereoRow, stereo);
            d.render ({ Signal (32 * 400, 0.0f) });
            return d.render ({ left, right });
        };

        // -100 % gives (L + R)/2 on both sides (the mix's glide leaves a dry share near 1e-7).
        const auto narrow = wet (-100.0f);
        for (size_t i = 0; i < narrow[0].size(); ++i)
            ASSERT_NEAR (narrow[0][i], narrow[1][i], 1.0e-6) << i;

        // 0 % is the matrix 1.0325 / -0.0325 of the section's outputs: L' + R' = L + R and
        // L' - R' = 1.065 (L - R); at +100 % the difference is 2.13 (L - R), twice as large.
        const auto zero = wet (0.0f), full = wet (100.0f);
        for (size_t i = 0; i < zero[0].size(); ++i)
        {
            // The width changes only the difference of the channels, so the sum must be the same
            // as in the narrow setting.
            ASSERT_NEAR (zero[0][i] + zero[1][i], narrow[0][i] + narrow[1][i], 1.0e-5) << i;
            ASSERT_NEAR (2.0 * (zero[0][i] - zero[1][i]), full[0][i] - full[1][i], 1.0e-5) << i;
        }
        // The equations above would also hold if both channels carried the same signal, as each
        // difference would be 0. This check rules that out.
        EXPECT_GT (rms (zero[0], 4800, 9600) - rms (narrow[0], 4800, 9600), 1.0e-4) << "wider than mono";
    }

    TEST (FenTesselDSP, ModulationIsPresentOrAbsentAsTheDepthSays)
    {
        // kind is the value for the input mode row and picks the section: 0 dimension, 1 ensemble,
        // 2 symphonic. depthRow must belong to the same section, or the depth would act on one
        // that is not heard.
        struct Case
        {
            const char* name;
            int kind, depthRow;
            float depth;
            bool moving;
        };
        const Case cases[] = {
            { "ensemble, depth 0: a fixed 0.5 ms", 1, ensemble1Depth, 0.0f, false },
            { "ensemble, full depth", 1, ensemble1Depth, 100.0f, true },
            { "dimension, depth 0", 0, dimension1Depth, 0.0f, false },
            { "dimension, full depth", 0, dimension1Depth, 100.0f, true },
            { "symphonic, full depth", 2, symphonic1Depth, 100.0f, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Rig rig (createModel (418), rate, 1, 0, 2);
            rig.set (inputMode, static_cast<float> (c.kind));
            // Only the wet signal may reach the output, as an unmodulated dry tone would mask the
            // movement of the period.
            rig.set (mixRow, 100.0f);
            rig.set (randomRow, 0.0f);
            rig.set (c.depthRow, c.depth);
            // These three rows directly follow the depth rows 19, 41 and 63. They are set to 0 in
            // every case, whichever section it picks.
            rig.set (20, 0.0f);
            rig.set (42, 0.0f);
            rig.set (64, 0.0f);
            rig.idle (static_cast<int> (rate));
            const int n = static_cast<int> (rate * 3);
            const auto out = rig.render (sine (n, 700.0, rate, 0.05));
            // A fixed delay leaves the sine's period constant, while a moving one stretches and
            // shortens it, so the spread of the periods shows modulation. The first of the three
            // seconds is left out.
            const double spread = periodSpread (out[0], n / 3, n);
            // The two limits lie a factor of ten apart, so a spread between them fails in either
            // case.
            if (c.moving)
                EXPECT_GT (spread, 2.0e-3);
            else
                EXPECT_LT (spread, 2.0e-4);
        }
    }

    TEST (FenTesselDSP, SwitchingOffFadesToTheInputOverUpTo5000Blocks)
    {
        Direct d (createModel (418), rate, 1, 2);
        d.set (mixRow, 100.0f);
        // 6000 blocks are 1000 more than the longest fade, which leaves a stretch after its end to
        // compare.
        const Signal in = noiseSignal (32 * 6000, 10, 0.3f);
        d.render ({ Signal (32 * 100, 0.0f) });
        d.model->setActive (0);
        const auto out = d.render ({ in });

        // Early on the output is still mostly wet; after 5000 blocks it is the input exactly.
        double early = 0.0;
        // Blocks 10 to 19 after the switch: one sample that differs clearly from the input is
        // enough to show that the effect was not cut off at once.
        for (size_t i = 32 * 10; i < 32 * 20; ++i)
            early = std::max (early, static_cast<double> (std::abs (out[0][i] - in[i])));
        EXPECT_GT (early, 0.05);
        // The comparison is exact, so even a tiny remainder of the wet signal would fail. It
        // starts one block after the 5000.
        for (size_t i = 32 * 5001; i < 32 * 6000; ++i)
            ASSERT_EQ (out[0][i], in[i]) << i;

        // Switching back on fades the effect in again, without a reset.
        d.model->setActive (1);
        const auto back = d.render ({ in });
        double late = 0.0;
        // The last 500 blocks lie beyond 5000, the length allowed for the fade when switching off.
        for (size_t i = 32 * 5500; i < 32 * 6000; ++i)
            late = std::max (late, static_cast<double> (std::abs (back[0][i] - in[i])));
        EXPECT_GT (late, 0.05);
    }

    TEST (FenTesselDSP, DualBeforeTheFirstBlockTakesTheRightChannelAtOnceAndFadesInAfter)
    {
        // The caller owns the returned model, hence the unique_ptr at both uses. The cast is not
        // checked at run time and relies on type 418 creating a FenTesselDSP.
        auto model = []
        { return static_cast<FenTesselDSP*> (createModel (418)); };
        {
            std::unique_ptr<FenTesselDSP> chorus (model());
            // The row is set before prepare, and the fade must already stand at its end without a
            // single call of process.
            chorus->setParameter (dualRow, 1.0f, false);
            chorus->prepare (rate, 1, 2);
            EXPECT_EQ (chorus->getDualFade(), 1.0f);
        }
        {
            std::unique_ptr<FenTesselDSP> chorus (model());
            chorus->prepare (rate, 1, 2);
            SampleBlock in[1], out[2];
            in[0].fill (0);
            // This one block has to run before the switch is set; otherwise the change would count
            // as made before the start and skip the fade.
            chorus->process (out, in, 0);
            chorus->setParameter (dualRow, 1.0f, false);
            // 0.2 s at 48 kHz are 9600 samples, or 300 blocks.
            const int blocks = static_cast<int> (0.2f * rate / 32.0f);
            // After 150 of the 300 blocks the fade should stand at one half; the tolerance of 0.05
            // equals 15 blocks.
            for (int b = 0; b < blocks / 2; ++b)
                chorus->process (out, in, 0);
            EXPECT_NEAR (chorus->getDualFade(), 0.5f, 0.05f);
            // With these 300 blocks the total is 450, well past the end, so the fade must stop at
            // exactly 1 and not run on.
            for (int b = 0; b < blocks; ++b)
                chorus->process (out, in, 0);
            EXPECT_EQ (chorus->getDualFade(), 1.0f);
        }
    }

    TEST (FenTesselDSP, TheTypeCreatorsPresetTheInputMode)
    {
        struct Case
        {
            TEffect* (*create)();
            int kind;
        };
        const Case cases[] = { { createFenTesselSymphonic, 2 }, { createFenTesselEnsemble, 1 }, { createFenTesselDimension, 0 } };
        const Signal in = noiseSignal (9600, 12, 0.3f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.kind);
            Direct made (c.create(), rate, 1, 2), set (createModel (418), rate, 1, 2);
            set.set (inputMode, static_cast<float> (c.kind));
            // No silence is rendered first, so the preset mode must already act on the first
            // block. The outputs have to be equal bit for bit.
            EXPECT_EQ (made.render ({ in }), set.render ({ in }));
        }
    }

    TEST (FenTesselDSP, EnvelopeMetersFollowTheSignOfTheirRow)
    {
        for (float env : { 100.0f, -100.0f, 0.0f })
        {
            SCOPED_TRACE (env);
            Rig rig (createModel (418), rate, 1, 0, 2);
            rig.set (ensemble1SpeedEnv, env);
            rig.render (sine (9600, 300.0, rate, 0.5));
            auto* chorus = static_cast<FenTesselDSP*> (rig.model);
            // With an envelope of 0 the meter check below would hold for any sign, so the envelope
            // must first be shown to have risen.
            EXPECT_GT (chorus->getEnvelope(), 0.01f);
            // The meter has the same number as its row. At -100 it shows the negated envelope, at
            // 0 it stays at 0.
            EXPECT_FLOAT_EQ (rig.runner.getMeter (18), env / 100.0f * chorus->getEnvelope());
        }
    }
}

namespace
{
    // The ends of the Q controls switch a band to a shelf (bottom) or a resonant pass filter whose
    // gain sets the damping (top): 0.707 at 0 dB, so the corner stands 1/0.707 (+3 dB) high, and
    // 0.707 * 0.1^(15/30) at +15 dB (+13 dB).
    TEST (WetEqualiser, TheEndsOfTheQControlsGiveShelvesAndPassFilters)
    {
        struct Case
        {
            const char* name;
            float gain, q;
            int band;
            float probeHz;
            double expectDb;
        };
        // No frequency is set, so the probes rely on the corners of a fresh equaliser, 400 Hz for
        // band 1 and 2 kHz for band 2. The shelves are probed far from them, where the full gain
        // is reached. At 40 Hz, a decade below the corner, a second-order high-pass is down by 40
        // dB.
        const Case cases[] = {
            { "band 1, Q at the bottom: low shelf", 9.0f, 0.0f, 1, 20.0f, 9.0 },
            { "band 1, Q at the top: high-pass, +3 dB at its corner", 0.0f, 1000.0f, 1, 400.0f, 3.01 },
            { "band 1, Q at the top, +15 dB: a sharper resonance", 15.0f, 1000.0f, 1, 400.0f, 13.01 },
            { "band 1, Q at the top: high-pass stops the lows", 0.0f, 1000.0f, 1, 40.0f, -40.0 },
            { "band 2, Q at the bottom: high shelf", -6.0f, 0.0f, 2, 20000.0f, -6.0 },
            { "band 2, Q at the top: low-pass at its corner", 0.0f, 1000.0f, 2, 2000.0f, 3.01 },
            { "a peak between the ends", 6.0f, 2.0f, 1, 400.0f, 6.0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            WetEqualiser eq;
            // Half of 96 kHz leaves the 20 kHz probe well below the upper limit of the digital
            // filters.
            eq.setSampleRate (96000.0f);
            eq.on = true;
            (c.band == 1 ? eq.gain1 : eq.gain2) = c.gain;
            (c.band == 1 ? eq.q1 : eq.q2) = c.q;
            // The fields are plain values; the sections take them over in design, which therefore
            // follows each change, also that of the on switch below.
            eq.design();
            // A reference, not a copy: after the second design it shows the new coefficients.
            const auto& section = c.band == 1 ? eq.band1[0] : eq.band2[0];
            EXPECT_NEAR (toDb (section.magnitudeAt (c.probeHz)), c.expectDb, 0.35);
            EXPECT_EQ (eq.band1[1].getCoefficients().b0, eq.band1[0].getCoefficients().b0) << "the right band copies the left";

            eq.on = false;
            eq.design();
            EXPECT_EQ (section.magnitudeAt (c.probeHz), 1.0f) << "off is unity";
        }
    }
}

namespace
{
    TEST (DimensionChorus, ModeSwitchesPickTheDelayConstants)
    {
        struct Case
        {
            const char* name;
            std::vector<int> on; // mode switches 1 to 4
            float baseDelay;
        };
        // Switch 2 takes precedence over 1, and 1 has its own delay only without 3. Switches 3 and
        // 4 give the same base delay as none at all.
        const std::vector<Case> cases = {
            { "none", {}, 0.0041f },
            { "mode 1", { 1 }, 0.006576f },
            { "mode 2 wins over 1", { 1, 2 }, 0.003265f },
            { "mode 3 with 1: the default constants", { 1, 3 }, 0.0041f },
            { "mode 4", { 4 }, 0.0041f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A new object for each case, so that no switch stays on from the case before.
            DimensionChorus chorus;
            for (int m : c.on)
                chorus.setMode (m - 1, true);
            // The base delay is read straight after the switches, without processing a block.
            EXPECT_FLOAT_EQ (chorus.getBaseDelay(), c.baseDelay);
        }
    }
}
