/*
 * Runs an equaliser in fixed blocks: input gain, program network, mid peaks and dip, cut filters,
 * output gain, optional clipper, saturation and three fixed filters. Parameter changes enter
 * through applyParameter() on the audio side, which updates the live controls and redesigns just
 * the affected filters; a second control set feeds the response curve, so display work stays off
 * the audio sections. Designs are made on channel 0 and their coefficients copied to channel 1,
 * and a design needs its section's sample rate set beforehand. The five program amounts are not
 * applied at once but move through ramps stepped in process(). The second class wraps this model
 * and exposes ten of its rows through an index map.
 */
#include "models/eq/EQPultecDSP.h"

namespace tw::models
{
    namespace
    {
        // Falls about 0.003 % short of 2 pi, so corners computed with it sit that much below the
        // table frequencies. It is used by the cut filters, the high peak and the attenuation
        // shelf.
        constexpr double omegaPerHz = 6.283; // the networks' own 2 pi

        // Turns a stepped control's float into a table index. The 0.1 tolerance lifts values that
        // arrive just under a step: 1.95 gives floor (2.05) = 2, while 1.85 still gives 1. The
        // clamp keeps the index within 0..last.
        int selection (float value, int last) noexcept
        {
            return std::clamp (static_cast<int> (std::floor (value + 0.1f)), 0, last);
        }

        // Exponential potentiometer taper for x in 0..1. It gives 0.01 at x = 0, about 0.16 at 0.5
        // and 0.99 at 1. Staying off both ends matters: the low network multiplies its terms by
        // the resulting resistances, and a zero would make its second-order terms vanish.
        double potLaw (double x) noexcept
        {
            return (std::pow (30.0, x) - 1.0) / 29.0 * 0.98 + 0.01;
        }
    }

    // A row's position here is the index that store() and applyParameter() switch on and that
    // qveqp1aRows refers to, so inserting or reordering rows means changing all three. The labels
    // cannot identify a row, since several repeat ("Boost", "Atten", "Peak Freq").
    const ParameterRow EQPultecDSP::parameterTable[EQPultecDSP::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 1.0f, "HPF/LPF On", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "In Level", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Linear, -12.0f, 1.0f, "Clipper", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid On", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "Mid Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Peak Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Peak Boost", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "DP Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "DP Boost", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Peak Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Peak Boost", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQP On", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "EQP Level", "dB" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Boost", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Atten", nullptr },
        { ParameterCurve::Stepped, 0.0f, 3.0f, "Low CPS", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Bandwidth", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Boost", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Atten", nullptr },
        { ParameterCurve::Stepped, 0.0f, 6.0f, "High Frequency KCS", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Atten Sel", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "High Cut", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Low Cut", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
        { ParameterCurve::Linear, -24.0f, 0.0f, "Calibration", nullptr },
    };

    //==============================================================================
    void EQPultecDSP::Sections::setSampleRate (float rate) noexcept
    {
        for (auto* b : { &lowCutBiquad, &highCutBiquad, &peak1, &dip, &peak2, &lowNetwork, &highPeak, &fixedPeak })
            b->setSampleRate (rate);

        for (auto* f : { &lowCutFirst, &highCutFirst, &attenShelf, &fixedLowPass, &fixedHighPass, &lowHighPass })
            f->setSampleRate (rate);
    }

    void EQPultecDSP::Sections::clear() noexcept
    {
        for (auto* b : { &lowCutBiquad, &highCutBiquad, &peak1, &dip, &peak2, &lowNetwork, &highPeak, &fixedPeak })
            b->clear();

        for (auto* f : { &lowCutFirst, &highCutFirst, &attenShelf, &fixedLowPass, &fixedHighPass, &lowHighPass })
            f->clear();
    }

    // Lets channel 1 follow channel 0 without a second design pass. A section added to the struct
    // must be listed here as well as in the two loops of setSampleRate() and clear(), or channel 1
    // would keep its old coefficients.
    void EQPultecDSP::Sections::copyCoefficients (const Sections& o) noexcept
    {
        lowCutBiquad.copyCoefficients (o.lowCutBiquad);
        highCutBiquad.copyCoefficients (o.highCutBiquad);
        peak1.copyCoefficients (o.peak1);
        dip.copyCoefficients (o.dip);
        peak2.copyCoefficients (o.peak2);
        lowNetwork.copyCoefficients (o.lowNetwork);
        highPeak.copyCoefficients (o.highPeak);
        fixedPeak.copyCoefficients (o.fixedPeak);
        lowCutFirst.copyCoefficients (o.lowCutFirst);
        highCutFirst.copyCoefficients (o.highCutFirst);
        attenShelf.copyCoefficients (o.attenShelf);
        fixedLowPass.copyCoefficients (o.fixedLowPass);
        fixedHighPass.copyCoefficients (o.fixedHighPass);
        lowHighPass.copyCoefficients (o.lowHighPass);
    }

    //==============================================================================
    EQPultecDSP::EQPultecDSP()
    {
        // The ramps must be filled before prepare() below, which designs the program section from
        // their values.
        for (int r = 0; r < numRamps; ++r)
            ramps[r] = GlideRamp (live.program[r], false, true);

        for (auto& s : saturation)
            s.setVoicing (2);

        // The same shape that row 3 sets at a threshold of 0 dB: limits at 0.9 and knees at 0.6 of
        // the threshold.
        clipper.setup (0.9f, -0.9f, Clipper::quadraticKnee, 0.6f, -0.6f);

        for (auto& o : oversampler)
            o.setFactor (2);

        prepare (44100.0f, 2, 2);
        reset();
    }

    void EQPultecDSP::reset()
    {
        // Values set since the last block take effect first (the owner runs reset while stopped).
        drainRows();

        for (int c = 0; c < 2; ++c)
        {
            sections[c].clear();
            oversampler[c].reset();
            saturation[c].reset();
        }

        clipMeter = 0.0f;
    }

    void EQPultecDSP::prepare (float rate, int numInputs, int /*numOutputs*/)
    {
        // Pending values are applied first, so that the designs below start from current controls.
        takeControls();
        // Zero inputs still count as one channel, and anything above two is cut to the two sets of
        // sections, oversamplers and saturation stages that exist.
        channels = std::clamp (numInputs, 1, 2);
        sampleRate = units::sanitiseRate (rate);
        displayRate = sampleRate;
        displayDirty = true;

        sections[0].setSampleRate (sampleRate);
        designFixed (sections[0]);
        designFilters (sections[0], live);
        designMid (sections[0], live);
        float current[numRamps];

        // The program section is designed from where the ramps stand, not from live.program, which
        // holds their targets. A glide in progress therefore continues from its present position.
        for (int r = 0; r < numRamps; ++r)
            current[r] = ramps[r].value;

        designProgram (sections[0], live, current);
        sections[1].copyCoefficients (sections[0]);

        designSaturation();
        // Per-block coefficient of a release with a time constant of 0.1 s in 32-sample blocks. At
        // 44100 Hz that is about 138 blocks, so the meter closes roughly 0.7 % of the gap per
        // block.
        meterRelease = static_cast<float> (1.0 - std::pow (2.7185, -1.0 / (0.1 * sampleRate / 32.0)));
    }

    // Writes one row into a control set, for both the live set and the display's. Levels become
    // linear gains, switches become flags at 0.5, selectors and cut positions keep the plain value
    // because they index tables, and boost, attenuation and bandwidth amounts take the normalised
    // 0..1 value. Rows without a case, such as the input and output levels, do not enter the set
    // and so do not affect the curve.
    void EQPultecDSP::store (Controls& c, int index, float v, float n) noexcept
    {
        switch (index)
        {
            case 0: c.filtersOn = v > 0.5f; break;
            case 4: c.midOn = v > 0.5f; break;
            case 5: c.midLevel = units::dbToGain (v); break;
            case 6: c.peakFreq1 = v; break;
            case 7: c.peakBoost1 = n; break;
            case 8: c.dipFreq = v; break;
            case 9: c.dipAmount = n; break;
            case 10: c.peakFreq2 = v; break;
            case 11: c.peakBoost2 = n; break;
            case 12: c.programOn = v > 0.5f; break;
            case 13: c.programLevel = units::dbToGain (v); break;
            case 14: c.program[lowBoost] = n; break;
            case 15: c.program[lowAtten] = n; break;
            case 16: c.lowCps = v; break;
            case 17: c.program[bandwidth] = n; break;
            case 18: c.program[highBoost] = n; break;
            case 19: c.program[highAtten] = n; break;
            case 20: c.highKcs = v; break;
            case 21: c.attenSel = v; break;
            case 22: c.highCut = v; break;
            case 23: c.lowCut = v; break;
            default: break;
        }
    }

    void EQPultecDSP::applyParameter (int index, float v, float n) noexcept
    {
        // Must come first: the cases below design from live or take their targets from it.
        store (live, index, v, n);

        switch (index)
        {
            case 1: inGain.target = units::dbToGain (v); break;
            case 2: outGain.target = units::dbToGain (v); break;
            case 3:
                // The table lets this row run up to 1, and anything above 0 dB switches the
                // clipper off. At -6 dB the threshold is about 0.5, giving limits near 0.45 and
                // knees near 0.3.
                clipThreshold = units::dbToGain (v);
                clipperActive = v <= 0.0f;
                clipper.setup (0.9f * clipThreshold, -0.9f * clipThreshold, Clipper::quadraticKnee,
                               0.6f * clipThreshold, -0.6f * clipThreshold);
                break;
            case 5: midLevel.target = live.midLevel; break;
            case 6:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
                // The mid section has no ramp, so its filters change in a single step at the block
                // start.
                designMid (sections[0], live);
                sections[1].copyCoefficients (sections[0]);
                break;
            case 13: programLevel.target = live.programLevel; break;
            case 14:
                // Only arms the ramp. process() steps it and redesigns the program section while
                // it moves, so nothing is designed here.
                ramps[lowBoost].target = n;
                ramps[lowBoost].active = true;
                break;
            case 15:
                ramps[lowAtten].target = n;
                ramps[lowAtten].active = true;
                break;
            case 17:
                ramps[bandwidth].target = n;
                ramps[bandwidth].active = true;
                break;
            case 18:
                ramps[highBoost].target = n;
                ramps[highBoost].active = true;
                break;
            case 19:
                ramps[highAtten].target = n;
                ramps[highAtten].active = true;
                break;
            // The selectors redesign at once, using the ramps' current values so that a running
            // glide is not cut short.
            case 16:
            case 20:
            case 21: programToChannel1(); break;
            case 22:
            case 23:
                designFilters (sections[0], live);
                sections[1].copyCoefficients (sections[0]);
                break;
            case 24:
                oversampling = v > 0.5f;
                // The saturation stage's rate depends on this switch, so its filters have to be
                // designed again.
                designSaturation();
                break;
            // A setting of -14 gives 0 dB, or unity; 0 gives -14 dB and -24 gives +10 dB. The
            // result stays above zero, which process() needs because it divides by it.
            case 25: cal = units::dbToGain (-v - 14.0); break;
            default: break;
        }
    }

    void EQPultecDSP::programToChannel1() noexcept
    {
        float current[numRamps];

        for (int r = 0; r < numRamps; ++r)
            current[r] = ramps[r].value;

        designProgram (sections[0], live, current);
        sections[1].copyCoefficients (sections[0]);
    }

    void EQPultecDSP::designSaturation() noexcept
    {
        // With oversampling the stage runs on the 64 samples at twice the rate.
        for (auto& s : saturation)
        {
            // Set before the filters, whose design calls take no rate of their own.
            s.setSampleRate (oversampling ? 2.0f * sampleRate : sampleRate);
            s.getPostFilter().designHighPass (10.0f);
            // The two shelves use reciprocal values, 10^0.3 (about 2) and 10^-0.3 (about 0.5), at
            // the same 34 Hz corner, so the output shelf undoes the input shelf's tilt around the
            // polynomial.
            s.getInputFilter().designLowShelf (34.0f, static_cast<float> (std::pow (10.0, 0.3)));
            s.getOutputFilter().designLowShelf (34.0f, static_cast<float> (std::pow (10.0, -0.3)));
            s.setPolynomial (0.008f, 0.005f, 0.005f, 0.005f, 0.0033f, 0.0025f);
            s.setDrive (1.0f);
        }
    }

    //==============================================================================
    void EQPultecDSP::designFixed (Sections& s) noexcept
    {
        s.fixedPeak.designPeak (0.7f, 42.0f, 0.56f);
        s.fixedLowPass.designLowPassMatched (32000.0f);
        s.fixedHighPass.designHighPass (9.0f);
    }

    // Designs both cuts as a biquad followed by a first-order section. Their denominators, s^2 + w
    // s + w^2 and s + w, multiply to a third-order Butterworth, so each cut falls at 18 dB per
    // octave and is 3 dB down at w.
    void EQPultecDSP::designFilters (Sections& s, const Controls& c) noexcept
    {
        // Entry n belongs to control position n, with fractions interpolated: 2.5 lies halfway
        // between 80 and 100, giving 90 Hz. Entry 0 just keeps the index aligned, as positions
        // below 1 bypass the low cut.
        static constexpr double lowCuts[11] = { 50, 50, 80, 100, 150, 250, 500, 750, 1000, 1500, 2000 };
        // The repeated last entry holds the corner at 15 kHz from position 9 up to 10, where the
        // high cut is bypassed.
        static constexpr double highCuts[11] = { 1500, 2000, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 15000, 15000 };
        const float rate = s.lowCutBiquad.getSampleRate();

        if (c.lowCut < 1.0f)
        {
            s.lowCutBiquad.setUnity();
            s.lowCutFirst.setUnity();
        }
        else
        {
            const double w = omegaPerHz * eq::interpolate (lowCuts, 11, c.lowCut);
            eq::matchedBiquad (s.lowCutBiquad, rate, 1.0, 0.0, 0.0, 1.0, w, w * w);
            s.lowCutFirst.designFromAnalog (1.0, 0.0, 1.0, w);
        }

        if (c.highCut >= 10.0f)
        {
            s.highCutBiquad.setUnity();
            s.highCutFirst.setUnity();
        }
        else
        {
            const double w = omegaPerHz * eq::interpolate (highCuts, 11, c.highCut);
            eq::matchedBiquad (s.highCutBiquad, rate, 0.0, 0.0, w * w, 1.0, w, w * w);
            s.highCutFirst.designFromAnalog (0.0, w, 1.0, w);
        }
    }

    // Designs two resonant boosts and a dip from component values. Each table row is an inductance
    // and a capacitance that set the centre at 1 / (2 pi sqrt (L K)): 0.56 and 1e-6 give about 213
    // Hz. Amounts below 0.02 make the section unity.
    void EQPultecDSP::designMid (Sections& s, const Controls& c) noexcept
    {
        static constexpr double peak1Parts[5][2] = { { 0.56, 1e-6 }, { 0.42, 6.8e-7 }, { 0.28, 3.3e-7 }, { 0.2, 2.7e-7 }, { 0.12, 2e-7 } };
        static constexpr double dipParts[11][2] = { { 0.42, 1.515e-6 }, { 0.277, 1e-6 }, { 0.145, 6.8e-7 }, { 0.145, 3.3e-7 }, { 0.1, 2.2e-7 }, { 0.061, 1.7e-7 }, { 0.034, 1.7e-7 }, { 0.034, 8.2e-8 }, { 0.034, 4.7e-8 }, { 0.032, 2.7e-8 }, { 0.03, 1.85e-8 } };
        static constexpr double peak2Parts[5][2] = { { 0.5, 2.25e-8 }, { 0.375, 1.3666667e-8 }, { 0.36, 8.166667e-9 }, { 0.36, 4.2666667e-9 }, { 0.36, 2.6666667e-9 } };
        const float rate = s.peak1.getSampleRate();

        if (c.peakBoost1 < 0.02f)
            s.peak1.setUnity();
        else
        {
            const double L = peak1Parts[selection (c.peakFreq1, 4)][0];
            const double K = peak1Parts[selection (c.peakFreq1, 4)][1];
            // a and d are the two sides of a 2500 ohm control. More boost shrinks a, and the
            // centre gain is 800 / (a + 800): at full boost a = 25, giving -0.3 dB, which the
            // make-up gain below raises to about +12 dB.
            const double a = ((1.0 - (0.98 * c.peakBoost1 + 0.02)) * 0.98 + 0.01) * 2500.0;
            const double d = 2500.0 - a;

            // Away from resonance the network passes 800 / 3300, or -12.3 dB, and the make-up gain
            // returns that to unity. It is applied only on success: a failed design leaves the old
            // coefficients, which already include it, and the gain would pile up.
            if (eq::matchedBiquad (s.peak1, rate, 800.0 * K * L, 800.0 * K * d, 800.0, K * L * (a + d + 800.0),
                                   K * d * (a + 800.0), a + d + 800.0))
                s.peak1.applyGainDb (12.3f);
        }

        if (c.dipAmount < 0.02f)
            s.dip.setUnity();
        else
        {
            const double L = dipParts[selection (c.dipFreq, 10)][0];
            const double K = dipParts[selection (c.dipFreq, 10)][1];
            // l grows with the amount while l + r stays 2500. At full amount l is about 2450 and
            // the centre sits near -15 dB, or -10 dB after the 5 dB make-up. That make-up cancels
            // the 12.5 / 22.25 loss far from the centre.
            const double l = ((0.97 * c.dipAmount + 0.02) * 0.98 + 0.01) * 2500.0;
            const double r = 2500.0 - l;
            const double R = l + r;

            if (eq::matchedBiquad (s.dip, rate, 5000.0 * K * L * R, K * (1350000.0 * R + 5000.0 * l * r), 5000.0 * R,
                                   K * L * (6500000.0 + 6300.0 * R), K * (8201000.0 * l + 1.755e9 + 1701000.0 * r + 6300.0 * l * r),
                                   6300.0 * R + 6500000.0))
                s.dip.applyGainDb (5.0f);
        }

        if (c.peakBoost2 < 0.02f)
            s.peak2.setUnity();
        else
        {
            const double L = peak2Parts[selection (c.peakFreq2, 4)][0];
            const double K = peak2Parts[selection (c.peakFreq2, 4)][1];
            // Here v grows with the boost and e is the rest of 10000, giving a centre gain of 3500
            // / (e + 3500). At full boost e = 100, which ends near +11.5 dB once the 3500 / 13500
            // loss is made up by 11.7 dB.
            const double v = ((0.98 * c.peakBoost2 + 0.02) * 0.98 + 0.01) * 10000.0;
            const double e = 10000.0 - v;

            if (eq::matchedBiquad (s.peak2, rate, 3500.0 * K * L, 3500.0 * K * v, 3500.0, K * L * (v + e + 3500.0),
                                   K * v * (e + 3500.0), v + e + 3500.0))
                s.peak2.applyGainDb (11.7f);
        }
    }

    // Takes the five amounts separately from the controls, so the audio path can pass ramp
    // positions and the display its targets. Only the selectors are read from c.
    void EQPultecDSP::designProgram (Sections& s, const Controls& c, const float* program) noexcept
    {
        static constexpr double capacitors[4][2] = { { 3.05e-6, 1.83e-7 }, { 1.8933333e-6, 1.0735199e-7 }, { 1.2672728e-6, 6.919e-8 }, { 7.2931033e-7, 4.5936e-8 } };
        static constexpr double highPeaks[7] = { 3040, 4060, 5050, 7900, 10100, 12000, 16000 };
        static constexpr double attenCorners[3] = { 800, 1600, 3200 };
        const float rate = s.highPeak.getSampleRate();

        const int cps = selection (c.lowCps, 3);
        const double c1 = capacitors[cps][0];
        const double c2 = capacitors[cps][1];
        const double boost = program[lowBoost];
        // l follows the attenuation, 1000 to 99000 ohm, and m the boost, 65 to 6435 ohm.
        const double l = potLaw (program[lowAtten]) * 100000.0;
        const double m = potLaw (boost) * 6500.0;

        // At high frequencies the ratio tends to 350000 / 373000, about -0.6 dB, whatever l and m
        // are, so these controls act on the lows alone. At zero frequency, full boost without
        // attenuation gives about +19 dB, and full attenuation without boost about -14 dB.
        s.lowNetwork.designFromAnalog (3.5e-5 * (1e10 * c1 * c2 * m * l),
                                       3.5e-5 * (1e10 * c1 * m + 1e10 * c2 * l + 3e7 * c2 * m * l),
                                       3.5e-5 * (1e4 * m * l + 3e7 * m + 1e10),
                                       1e-6 * c1 * c2 * m * l * (3.2e10 + 3.41e11),
                                       1e-6 * (c1 * m * (3.2e10 + 3.41e11) + c1 * m * l * (1.21e8 + 1.1e7) + c2 * l * (3.41e11 + 3.2e10) + c2 * m * l * (6.2e7 + 3e6)),
                                       1e-6 * (l * (1.1e7 + 1.21e8) + 3.73e11 + m * (6.2e7 + 3e6) + m * l * (22000.0 + 1000.0)));

        static constexpr double highPassBase[4][2] = { { 4, 7 }, { 5, 8 }, { 5, 9 }, { 6, 10 } };
        s.lowHighPass.designHighPass (static_cast<float> (highPassBase[cps][0] * boost + highPassBase[cps][1]));

        const double bw = program[bandwidth];
        const double hb = program[highBoost];
        const double w = omegaPerHz * highPeaks[selection (c.highKcs, 6)];
        // Over the 0..1 range q stays positive, from 0.275 to 2.025, so the divisions by it hold.
        // A wider bandwidth lowers q, and more boost raises it.
        const double q = (1.35 - 0.8 * bw) * (hb + 0.5);
        // g is the gain at the centre, since only the middle terms differ there. Full boost gives
        // 16.6 dB at bandwidth 0 and 10.6 dB at bandwidth 1; with no boost g = 1, numerator and
        // denominator match and the response is flat.
        const double g = std::pow (10.0, (16.6 - 6.0 * bw) * hb / 20.0);
        eq::matchedBiquad (s.highPeak, rate, 1.0, g * w / q, w * w, 1.0, w / q, w * w);

        const double wa = omegaPerHz * attenCorners[selection (c.attenSel, 2)];
        // The attenuation goes with the square of the control: half way gives -3.8 dB, full gives
        // -15.1 dB. The shelf below is unity at low frequencies and approaches k well above wa.
        const double k = std::pow (10.0, -15.1 * program[highAtten] * program[highAtten] / 20.0);
        s.attenShelf.designFromAnalog (k / wa, 1.0, 1.0 / wa, 1.0);
    }

    //==============================================================================
    void EQPultecDSP::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeControls();

        // The calibration is multiplied in here and divided out in outCal. Everything between is
        // linear, so once settled it cancels before the clipper, and its remaining effect is
        // through w.
        const float inCal = inGain.next() * cal;
        const float outCal = outGain.next() / cal;
        const float mid = midLevel.next();
        const float program = programLevel.next();
        // The fourth root of the input gain, used to change how hard the saturation is driven
        // without oversampling: an inCal of 16 gives w = 2. The floor keeps 1 / w finite.
        const float w = std::max (std::pow (inCal, 0.25f), 1.0e-6f);

        bool moved = false;

        for (auto& r : ramps)
            moved = r.step() || moved;

        if (moved)
            programToChannel1();

        // Gains and ramps have already advanced by this point, so controls keep gliding while the
        // model is switched off.
        if (active == 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                // latencyNow() reports 3 samples while oversampling, and a plain copy would arrive
                // ahead of that delay.
                if (oversampling)
                    oversampler[c].processBypassed (outputs[c], inputs[c]);
                else
                    outputs[c].copyFrom (inputs[c]);
            }

            return;
        }

        float clipSum = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            auto& out = outputs[c];
            auto& s = sections[c];
            out.copyFrom (inputs[c]);
            out.scale (inCal);

            if (live.programOn)
            {
                s.lowNetwork.processBlock (out);
                s.highPeak.processBlock (out);
                s.attenShelf.processBlock (out);
                out.scale (program);
            }

            if (live.midOn)
            {
                s.peak1.processBlock (out);
                s.dip.processBlock (out);
                s.peak2.processBlock (out);
                out.scale (mid);
            }

            if (live.filtersOn)
            {
                s.lowCutBiquad.processBlock (out);
                s.highCutBiquad.processBlock (out);
                s.lowCutFirst.processBlock (out);
                s.highCutFirst.processBlock (out);
            }

            out.scale (outCal);

            if (oversampling)
            {
                oversampler[c].upsample (work, out);

                if (clipperActive)
                    clipSum += clipper.processAndMeasure (work, 2 * kBlockSize) / 64.0f;

                // The stage works on one block at a time and carries filter state, so the doubled
                // block goes through as two halves in time order.
                SampleBlock first (work), second (work + kBlockSize);
                saturation[c].process (first, scratch);
                saturation[c].process (second, scratch);
                oversampler[c].downsample (out.data(), work);
            }
            else
            {
                if (clipperActive)
                    clipSum += clipper.processAndMeasure (out.data(), kBlockSize) / 32.0f;

                out.scale (w);
                saturation[c].process (out, scratch);
                out.scale (1.0f / w);
            }

            s.fixedPeak.processBlock (out);
            s.fixedLowPass.processBlock (out);
            s.fixedHighPass.processBlock (out);
        }

        // Turns the sum into the mean of the two channels; a single channel needs no scaling.
        if (channels == 2)
            clipSum *= 0.5f;

        // Rises to a higher reading at once and falls gradually by meterRelease.
        if (clipSum > clipMeter)
            clipMeter = clipSum;
        else
            clipMeter += (clipSum - clipMeter) * meterRelease;

        // Ends the exponential fall, which would otherwise approach zero without reaching it.
        if (clipMeter < 1.0e-4f)
            clipMeter = 0.0f;
    }

    float EQPultecDSP::getMeter (int index)
    {
        // Full scale is reached when clipMeter is 1/15, about 0.067.
        return index == 0 ? std::min (15.0f * clipMeter, 1.0f) : 0.0f;
    }

    //==============================================================================
    int EQPultecDSP::getDisplayData (int kind, float* data, int count)
    {
        if (data == nullptr || count <= 0)
            return 0;

        // 909.0909 is 20000 / 22, so the logarithmic axis spans 22 Hz to 20 kHz.
        const double span = std::log (909.0909);

        if (kind == 3)
        {
            // Converts in place: 22 Hz maps to 0 and 20 kHz to count. The floor of 0.001 keeps the
            // logarithm defined for zero or negative input.
            for (int i = 0; i < count; ++i)
                data[i] = static_cast<float> (count * std::log (std::max (data[i], 1.0e-3f) / 22.0) / span);

            return count;
        }

        if (kind == 5)
        {
            for (int i = 0; i < count; ++i)
                data[i] = static_cast<float> (22.0 * std::pow (909.0909, static_cast<double> (data[i]) / count));

            return count;
        }

        if (kind != 6)
            return 0;

        // Requests longer than the cache are computed afresh and leave the stored curve and its
        // dirty flag alone.
        const bool cacheable = count <= maxDisplayPoints;

        // The stored curve is reused only for the same point count and while neither a parameter
        // nor prepare() has marked it dirty.
        if (cacheable && ! displayDirty && displayCount == count)
        {
            std::copy (displayCurve, displayCurve + count, data);
            return count;
        }

        // A separate set of sections, designed from shown, so the message thread does not touch
        // the ones the audio thread is filtering with. The rate goes in before the designs read
        // it.
        auto& s = displaySections;
        s.setSampleRate (displayRate);
        designFixed (s);
        designFilters (s, shown);
        designMid (s, shown);
        designProgram (s, shown, shown.program);

        for (int i = 0; i < count; ++i)
        {
            // The same mapping as kind 5, so point i lies at axis position i and the last point is
            // one step short of 20 kHz.
            const auto f = static_cast<float> (22.0 * std::pow (909.0909, static_cast<double> (i) / count));
            double m = std::sqrt (static_cast<double> (s.fixedPeak.magnitudeAt (f)) * s.fixedLowPass.magnitudeAt (f))
                       * s.lowHighPass.magnitudeAt (f);

            if (shown.programOn)
                m *= std::pow (static_cast<double> (s.lowNetwork.magnitudeAt (f)), 0.8) * s.highPeak.magnitudeAt (f)
                     * s.attenShelf.magnitudeAt (f) * shown.programLevel;

            if (shown.midOn)
                m *= static_cast<double> (s.peak1.magnitudeAt (f)) * s.dip.magnitudeAt (f) * s.peak2.magnitudeAt (f) * shown.midLevel;

            if (shown.filtersOn)
                m *= static_cast<double> (s.lowCutBiquad.magnitudeAt (f)) * s.lowCutFirst.magnitudeAt (f)
                     * s.highCutBiquad.magnitudeAt (f) * s.highCutFirst.magnitudeAt (f);

            // The floor limits the curve to -200 dB and keeps the logarithm finite.
            data[i] = static_cast<float> (20.0 * std::log10 (std::max (m, 1.0e-10)));
        }

        if (cacheable)
        {
            std::copy (data, data + count, displayCurve);
            displayCount = count;
            displayDirty = false;
        }

        return count;
    }

    //==============================================================================
    const ParameterRow QVEQP1A::parameterTable[QVEQP1A::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "In Level", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Boost", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Atten", nullptr },
        { ParameterCurve::Stepped, 0.0f, 3.0f, "Low CPS", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Bandwidth", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Boost", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Atten", nullptr },
        { ParameterCurve::Stepped, 0.0f, 6.0f, "High Frequency KCS", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Atten Sel", nullptr },
    };

    namespace
    {
        // Entry i is the inner model's row for this model's row i: row 4, "Low CPS", goes to inner
        // row 16. The order must match the table above, and the ranges must agree too, because
        // plain values are passed on unchanged.
        constexpr int qveqp1aRows[QVEQP1A::numParameters] = { 1, 2, 14, 15, 16, 17, 18, 19, 20, 21 };
    }

    QVEQP1A::QVEQP1A()
    {
        // Pairs of inner row and plain value. Row 3 at 1 is above 0 dB and so disables the
        // clipper, row 12 keeps the program section on, and row 25 at -14 makes the calibration
        // gain exactly 1. The mid rows 5 to 11 can be left alone because row 4 switches their
        // section off.
        static constexpr float settings[][2] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 0 }, { 12, 1 }, { 13, 0 }, { 24, 0 }, { 25, -14 } };

        for (const auto& s : settings)
            inner.setParameter (static_cast<int> (s[0]), s[1], false);

        inner.prepare (44100.0f, 2, 2); // applies them
        inner.reset();
    }

    // Hands the inner model the plain value, from which it derives its own normalised position,
    // and returns the caller's normalised value untouched.
    float QVEQP1A::forward (int row, float plain, float normalised) noexcept
    {
        inner.setParameter (qveqp1aRows[row], plain, false);
        return normalised;
    }
} // namespace tw::models
