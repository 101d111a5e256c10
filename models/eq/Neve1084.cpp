/*
 * Models a channel strip with an input gain, an optional drive stage, four equaliser bands, an
 * output stage that adds second harmonic, and high-pass and low-pass filters, then wraps it in a
 * second model with its own control ranges. applyParameter() stores a control and redesigns the
 * filter it belongs to, except for low gain and low frequency, which only receive a target that
 * process() glides towards block by block. The design methods compute analog coefficients on
 * channel 0 and copy the result to channel 1. The cue control affects both sides: it changes what
 * the band designs produce and which single band process() runs, so the two must agree on its
 * numbering.
 */
#include "models/eq/Neve1084.h"

#include "dsp/design/PolePairing.h"

namespace tw::models
{
    using eq::twoPi;

    namespace
    {
        /** A cubic in rising powers, scaled by `scale`, as the pole pairing's polynomial. */
        Polynomial cubic (double c0, double c1, double c2, double c3, double scale) noexcept
        {
            // The coefficients are worked out in double and can reach 1e12 or more, so they are
            // scaled before being narrowed to float. A numerator and its denominator must be given
            // the same scale, or the gain of the filter changes.
            Polynomial p;
            p.c[0] = static_cast<float> (c0 / scale);
            p.c[1] = static_cast<float> (c1 / scale);
            p.c[2] = static_cast<float> (c2 / scale);
            p.c[3] = static_cast<float> (c3 / scale);
            p.count = 4;
            p.trim();
            return p;
        }

        /** Segment and fraction of a control spread over `segments` (x = (1 - control) segments). */
        void segment (double x, int& i, double& t) noexcept
        {
            // A control at 0 lands exactly on the last boundary, giving an index one past the last
            // segment with t = 0. The design methods cover it with their default values, which
            // equal the end of the last segment.
            i = static_cast<int> (std::floor (x));
            t = x - i;
        }
    }

    // applyParameter() switches on the row position. The rows of the two mid bands lie four apart
    // (4 to 7 and 8 to 11) in the same order, which lets it handle each pair in one case.
    const ParameterRow Neve1084::parameterTable[Neve1084::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 1.0f, "Gain", "dB" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "High Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "High Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid1 Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid1 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Low Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Low Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "HPF Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "HPF Mute", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "LPF Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "LPF Mute", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Cue", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Phase", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ Power", nullptr },
        { ParameterCurve::Linear, -16.0f, 16.0f, "Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
    };

    // GlideRamp's coarse additive step is the low band's glide step.
    static_assert (Neve1084::lowGlideStep == 0.01f);

    Neve1084::Neve1084()
    {
        driveClipper.setup (1.2f, -1.2f, Clipper::quadraticKnee, 0.7f, -0.7f);
        outputClipper.setup (1.4f, -1.4f, Clipper::quadraticKnee, 0.7f, -0.7f);

        for (int c = 0; c < 2; ++c)
        {
            // The work buffers and loops in process() count on 2 * kBlockSize samples, so the
            // factor cannot be changed here alone.
            driveOversampler[c].setFactor (2);
            outputOversampler[c].setFactor (2);
        }

        prepare (44100.0f, 2, 2);
        reset();
    }

    void Neve1084::reset()
    {
        // Values set since the last block take effect first (the owner runs reset while stopped).
        drainRows();

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &lowBiquad[c], &mid[0][c], &mid[1][c], &highBiquad[c], &hpBiquad[c], &lpBiquad[c],
                             &harmonicLowPass[0][c], &harmonicLowPass[1][c] })
                s->clear();

            for (auto* s : { &lowFirst[c], &hpFirst[c], &lpFirst[c], &dcHighPass[0][c], &dcHighPass[1][c] })
                s->clear();

            driveOversampler[c].reset();
            outputOversampler[c].reset();
        }

        // Draining the rows above can start a glide, so this check comes last. Processing is
        // stopped and nothing can click, so the glide jumps to its end, and the redesign is needed
        // because the coefficients still belong to the value it had reached.
        if (lowGain.active || lowFreq.active)
        {
            lowGain.jumpToTarget();
            lowFreq.jumpToTarget();
            designLow();
        }
    }

    void Neve1084::prepare (float rate, int numInputs, int /*numOutputs*/)
    {
        // Values waiting since the last block are stored first, so the redesigns at the end of
        // this method include them at the new rate.
        takeControls();
        channels = std::clamp (numInputs, 1, 2);
        sampleRate = units::sanitiseRate (rate);

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &lowBiquad[c], &mid[0][c], &mid[1][c], &highBiquad[c], &hpBiquad[c], &lpBiquad[c] })
                s->setSampleRate (sampleRate);

            for (auto* s : { &lowFirst[c], &hpFirst[c], &lpFirst[c], &dcHighPass[0][c], &dcHighPass[1][c] })
                s->setSampleRate (sampleRate);

            dcHighPass[0][c].designHighPass (11.0f);
            dcHighPass[1][c].designHighPass (11.0f);
        }

        designBands();
        designLowPass();
        designHighPass();
        // Sets its own sections' rate, which may be the doubled one; that is why the loops above
        // leave harmonicLowPass out.
        designHarmonicLowPass();
    }

    void Neve1084::applyParameter (int index, float v, float n) noexcept
    {
        switch (index)
        {
            case 0:
                // The two ranges meet at a silent stretch between 0.4 and 0.6, as on the unit's model.
                if (n <= 0.4f)
                {
                    drive = false;
                    // Each range spans -12 to +12 dB over 0.4 of the control: n = 0 gives -12, 0.2
                    // gives 0 and 0.4 gives +12. The upper range repeats this from 0.6 to 1 with
                    // the drive stage switched in.
                    gainMagnitude = units::dbToGain (60.0 * n - 12.0);
                }
                else if (n >= 0.6f)
                {
                    drive = true;
                    gainMagnitude = units::dbToGain (60.0 * (n - 0.6) - 12.0);
                }
                else
                {
                    drive = false;
                    gainMagnitude = 0.0f;
                }
                break;
            case 1:
                highFreq = n;
                designHigh();
                break;
            case 2:
                highGain = n;
                designHigh();
                break;
            case 3:
                highOff = n < 0.5f;
                designHigh();
                break;
            case 4:
            case 8:
                // The comparison serves as the band index: false, or 0, for the first mid band and
                // true, or 1, for the second.
                midFreq[index == 8] = n;
                designMid (index == 8);
                break;
            case 5:
            case 9:
                midGain[index == 9] = n;
                designMid (index == 9);
                break;
            case 6:
            case 10:
                midQ[index == 10] = n;
                designMid (index == 10);
                break;
            case 7:
            case 11:
                midOff[index == 11] = n < 0.5f;
                designMid (index == 11);
                break;
            case 12:
                // Only the target is set here. process() moves the value and redesigns the low
                // band, so turning this control does not switch the coefficients in one jump.
                lowFreq.target = n;
                lowFreq.active = true;
                break;
            case 13:
                lowGain.target = n;
                lowGain.active = true;
                break;
            case 14:
                lowOff = n < 0.5f;
                designLow();
                break;
            case 15:
                hpfFreq = n;
                designHighPass();
                break;
            case 16:
                hpfMuted = n > 0.5f;
                designHighPass();
                break;
            case 17:
                lpfFreq = n;
                designLowPass();
                break;
            case 18:
                lpfMuted = n > 0.5f;
                designLowPass();
                break;
            case 19:
                cue = static_cast<int32_t> (v);
                // All bands are redesigned because the band that was cued must return to its
                // normal response and the new one must take on its cue response.
                designBands();
                break;
            case 20: phaseSign = n < 0.5f ? 1.0f : -1.0f; break;
            case 21: eqOff = n < 0.5f; break;
            case 22: outputLevel.target = units::dbToGain (v); break;
            case 23:
                oversampling = n > 0.5f;
                designHarmonicLowPass();
                break;
            default: break;
        }

        // Runs after any row, so magnitude and polarity are always combined from their latest
        // values, whichever of the two changed. In the silent stretch the product stays zero for
        // either sign.
        inputGain.target = gainMagnitude * phaseSign;
    }

    //==============================================================================
    void Neve1084::designBands() noexcept
    {
        designLow();
        designMid (0);
        designMid (1);
        designHigh();
    }

    void Neve1084::designHarmonicLowPass() noexcept
    {
        for (auto& stage : harmonicLowPass)
            for (auto& s : stage)
            {
                // The rate follows the samples the section will see: the doubled block with
                // oversampling, the plain one without. Both stages and both channels get the same
                // design, since one switch governs them.
                s.setSampleRate (oversampling ? 2.0f * sampleRate : sampleRate);
                s.designLowPass (oversampling ? 6500.0f : 5000.0f, 1.42f);
            }
    }

    void Neve1084::designHigh() noexcept
    {
        // A cued band is designed even when its power switch is off, so it can still be
        // auditioned. The numbers must match the switch in process(): 1 is low, 2 the second mid,
        // 3 the first mid and 4 high.
        const bool cued = cue == 4;

        if (highOff && ! cued)
            highBiquad[0].setUnity();
        else
        {
            const double g = (1.0 - highFreq) * 2.2e-8 + 1e-8;
            // The control moves a wiper from h = 9000 at 0 to 1000 at 1, and e takes the rest of
            // the 10000. At 0.5 both are 5000, numerator and denominator are equal and the band is
            // flat. Cueing ignores the control and uses a fixed boost position.
            const double h = cued ? 2060.0 : ((1.0 - highGain) * 0.8 + 0.1) * 10000.0;
            const double e = 10000.0 - h;
            const double a2 = g * g * h * (75729.9 + 1.116 * e);
            const double a1 = 7.44e7 * g * g * (e + h) + 75729.9 * g + 1.116 * g * (h + e);
            const double a0 = 1.488e8 * g + 1.116;

            if (cued)
                eq::matchedBiquad (highBiquad[0], sampleRate, 75729.9 * g * g * (e - h), 0.0, 0.0, a2, a1, a0);
            else
                eq::matchedBiquad (highBiquad[0], sampleRate, g * g * e * (75729.9 + 1.116 * h), a1, a0, a2, a1, a0);
        }

        highBiquad[1].copyCoefficients (highBiquad[0]);
    }

    void Neve1084::designMid (int k) noexcept
    {
        // The two entries are the left and right copies of one band, not two stages in series.
        auto* sections = mid[k];
        const bool cued = cue == (k == 0 ? 3 : 2);

        if (midOff[k] && ! cued)
            sections[0].setUnity();
        else
        {
            int i = 0;
            double t = 0.0;
            // The control is turned round, so 1 starts at x = 1 and 0 ends at x = 6, where the
            // default values apply. Neighbouring segments share their end values, for instance F =
            // 0.45 and 22 nF between 3 and 4, so the frequency moves without jumps.
            segment ((1.0 - midFreq[k]) * 5.0 + 1.0, i, t);
            double F = 2.0, Cp = 1e-7;

            switch (i)
            {
                case 0:
                    F = 0.2;
                    Cp = (1.22 * t + 1.2) * 1e-9;
                    break;
                case 1:
                    F = 0.2;
                    Cp = (2.28 * t + 2.42) * 1e-9;
                    break;
                case 2:
                    F = 0.2;
                    Cp = (7.5 * t + 4.7) * 1e-9;
                    break;
                case 3:
                    F = 0.25 * t + 0.2;
                    Cp = (9.8 * t + 12.2) * 1e-9;
                    break;
                case 4:
                    F = 0.65 * t + 0.45;
                    Cp = (25.0 * t + 22.0) * 1e-9;
                    break;
                case 5:
                    F = 0.9 * t + 1.1;
                    Cp = (53.0 * t + 47.0) * 1e-9;
                    break;
                default: break;
            }

            // The wiper stays between 100 and 9900 and never reaches either end. At 0.5, b and l
            // are both 5000 and the band is flat.
            const double b = cued ? 2060.0 : ((1.0 - midGain[k]) * 0.98 + 0.01) * 10000.0;
            const double l = 10000.0 - b;
            const double q = 6800.0 - 3233.0 * midQ[k];
            // The ratio a0 / a2 is 1 / (Cp F), so neither gain nor Q moves the centre. At control
            // 1, F = 0.2 and Cp = 2.42e-9 give about 7.2 kHz; at control 0, F = 2 and Cp = 1e-7
            // give about 356 Hz.
            const double a2 = 6800.0 * Cp * F * (l + b);
            const double a0 = 6800.0 * (l + b);
            // Appears in both s terms, and a larger value both broadens the band and weakens it.
            // The Q control lowers q from 6800 to 3567, so at full gain the peak grows from about
            // +12.4 dB to +16.7 dB as the band narrows.
            const double shared = 6800.0 * Cp * q * (l + b) + 6800.0 * Cp * b * l;
            const double a1 = 1.5776e8 * Cp * b + shared;

            if (cued)
                eq::matchedBiquad (sections[0], sampleRate, 0.0, 1.5776e8 * Cp * (l - b), 0.0, a2, a1, a0);
            else
                eq::matchedBiquad (sections[0], sampleRate, a2, 1.5776e8 * Cp * l + shared, a0, a2, a1, a0);
        }

        sections[1].copyCoefficients (sections[0]);
    }

    void Neve1084::designLow() noexcept
    {
        const bool cued = cue == 1;

        if (lowOff && ! cued)
        {
            // process() runs both sections of this band in series, so both have to become neutral.
            lowBiquad[0].setUnity();
            lowFirst[0].setUnity();
        }
        else
        {
            // Built from the current glided value, not the target, as process() calls this while
            // the glide moves. The result runs from 49000 at control 0 to 500 at control 1, so
            // neither end of the 50000 track is reached.
            const double r = cued ? 10300.0 : (1.0 - (0.97 * lowGain.value + 0.02)) * 50000.0;
            const double l = 50000.0 - r;
            int i = 0;
            double t = 0.0;
            // The factor 0.96 keeps x at 0.12 or above, so control 1 stops at about 18.8 nF
            // instead of 15 nF. Control 0 gives x = 3, the last branch, 200 nF.
            segment ((1.0 - 0.96 * lowFreq.value) * 3.0, i, t);
            const double o = i <= 0 ? (32.0 * t + 15.0) * 1e-9 : i == 1 ? (53.0 * t + 47.0) * 1e-9
                                                             : i == 2   ? (100.0 * t + 100.0) * 1e-9
                                                                        : 2e-7;
            const double H = 8.36256e11 * o;
            const double J = 2.6354608e8 * o;
            // Unchanged when r and l are exchanged, so numerator and denominator can share it; the
            // boost or cut comes only from the terms added below.
            const double symmetric1 = H * r + 1.3488e8 * o * r * l + H * l + 2.6354608e8 + 2.0232 * r * l;
            const double n0 = 1.3488e8 * l + 8.36256e11;
            const double n1 = symmetric1 + 30368.232 * l + 24683.04 * r;
            const double d0 = 1.3488e8 * r + 8.36256e11;
            const double d1 = symmetric1 + 30368.232 * r + 24683.04 * l;
            const double c2 = H * o * r * l + J * r + 55051.273 * o * r * l + J * l;
            const double c3 = J * o * r * l;

            // The top two coefficients are shared, so the gain returns to unity at high
            // frequencies. At DC it is n0 / d0: control 1 gives 7.51e12 / 9.04e11, about +18 dB.
            // The divisor d0 cannot be zero, thanks to its constant part.
            const auto den = cubic (d0, d1, c2, c3, d0);
            // When cued, the denominator is subtracted from the numerator; the shared c2 and c3
            // vanish and only the low-frequency part added by the band is heard.
            const auto num = cued ? cubic (n0 - d0, n1 - d1, 0.0, 0.0, d0) : cubic (n0, n1, c2, c3, d0);
            // A third-order response is split into a biquad and a first-order section, so neither
            // is meaningful alone and process() has to run both.
            designCascadeFromAnalog (lowBiquad[0], lowFirst[0], num, den);
        }

        lowBiquad[1].copyCoefficients (lowBiquad[0]);
        lowFirst[1].copyCoefficients (lowFirst[0]);
    }

    void Neve1084::designHighPass() noexcept
    {
        if (hpfMuted)
        {
            hpBiquad[0].setUnity();
            // Muting removes the filter but keeps a very low first-order high-pass in place,
            // unlike the low-pass, whose muted state is fully neutral.
            hpFirst[0].designHighPass (7.23f);
        }
        else
        {
            int i = 0;
            double t = 0.0;
            // Control 1 starts the first segment with the smallest parts and the highest cut-off.
            // The segments join end to end, and control 0 lands on the default values, d = 10 and
            // c = 1e-6.
            segment ((1.0 - hpfFreq) * 3.0, i, t);
            double d = 10.0, c = 1e-6;

            switch (i)
            {
                case 0:
                    d = 1.7 * t + 1.3;
                    c = (0.12 * t + 0.1) * 1e-6;
                    break;
                case 1:
                    d = 4.0 * t + 3.0;
                    c = (0.25 * t + 0.22) * 1e-6;
                    break;
                case 2:
                    d = 3.0 * t + 7.0;
                    c = (0.53 * t + 0.47) * 1e-6;
                    break;
                default: break;
            }

            // The numerator holds only this cubic term, which the denominator repeats, so high
            // frequencies pass at unity and the slope is third order. The inverse cube root of it
            // gives the average pole frequency: about 39 Hz at control 0 and 356 Hz at control 1.
            const double top = 6900.0 * c * c * d;
            designCascadeFromAnalog (hpBiquad[0], hpFirst[0], cubic (0.0, 0.0, 0.0, top, 1.0),
                                     cubic (1.0, 6900.0 * c, 2.0 * c * d + 9.18e6 * c * c, top, 1.0));
        }

        hpBiquad[1].copyCoefficients (hpBiquad[0]);
        hpFirst[1].copyCoefficients (hpFirst[0]);
    }

    void Neve1084::designLowPass() noexcept
    {
        if (lpfMuted)
        {
            lpBiquad[0].setUnity();
            lpFirst[0].setUnity();
        }
        else
        {
            int i = 0;
            double t = 0.0;
            segment ((1.0 - lpfFreq) * 4.0, i, t);
            double d = 0.2, c = 6.8e-9;

            switch (i)
            {
                case 0:
                    d = 0.03 * t + 0.05;
                    c = 3.3e-9;
                    break;
                case 1:
                    d = 0.02 * t + 0.08;
                    c = (2.2 * t + 3.3) * 1e-9;
                    break;
                case 2:
                    d = 0.06 * t + 0.1;
                    // Here c falls while d rises, yet c^2 d, the cubic term of the denominator,
                    // still grows from 3.0e-18 to 3.5e-18, so the cut-off keeps moving down.
                    c = (5.5 - 0.8 * t) * 1e-9;
                    break;
                case 3:
                    d = 0.04 * t + 0.16;
                    c = (2.1 * t + 4.7) * 1e-9;
                    break;
                default: break;
            }

            // Dividing by 6900 makes both constants 1, so DC passes at unity. The average pole
            // frequency, from the inverse cube root of the cubic term, is about 17.7 kHz at
            // control 1 and 6.9 kHz at control 0.
            designCascadeFromAnalog (lpBiquad[0], lpFirst[0], cubic (6900.0, 0.0, 0.0, 0.0, 6900.0),
                                     cubic (6900.0, 1.836e7 * c + d, 6900.0 * c * d, 9.18e6 * c * c * d, 6900.0));
        }

        lpBiquad[1].copyCoefficients (lpBiquad[0]);
        lpFirst[1].copyCoefficients (lpFirst[0]);
    }

    //==============================================================================
    void Neve1084::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeControls();

        // The gains and glides advance before the bypass check, so they go on moving while the
        // model is switched off.
        const float gIn = inputGain.next();
        const float gOut = outputLevel.next();
        // Stepped on its own line because || stops at the first true value: with both calls in one
        // condition, a moving first glide would hold back the second. The low band is then
        // redesigned at most once per block for both.
        const bool glided = lowGain.step();

        if (lowFreq.step() || glided)
            designLow();

        if (active == 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                if (oversampling)
                {
                    // Active processing passes through two oversamplers in series, so the bypass
                    // passes through the same two, with scratch carrying the signal between them.
                    driveOversampler[c].processBypassed (scratch, inputs[c]);
                    outputOversampler[c].processBypassed (outputs[c], scratch);
                }
                else
                    outputs[c].copyFrom (inputs[c]);
            }

            return;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto& out = outputs[c];
            out.copyFrom (inputs[c]);
            out.scale (gIn);

            // Cue plays one band and the output level only; the drive, the harmonic stage and the
            // other filters are skipped. With the equaliser off, the cue selection has no effect
            // and the normal path runs.
            if (cue != 0 && ! eqOff)
            {
                switch (cue)
                {
                    case 1:
                        lowBiquad[c].processBlock (out);
                        lowFirst[c].processBlock (out);
                        break;
                    case 2: mid[1][c].processBlock (out); break;
                    case 3: mid[0][c].processBlock (out); break;
                    default: highBiquad[c].processBlock (out); break;
                }

                out.scale (gOut);
                continue;
            }

            // The gain control switches this stage in and out. With oversampling on, the other
            // branch delays the signal instead, so its timing stays the same when the control
            // crosses between ranges.
            if (drive)
            {
                if (oversampling)
                {
                    driveOversampler[c].upsample (work, out);
                    driveClipper.process (work, 2 * kBlockSize);
                    // The harmonic is made from a low-passed copy, as the clipped signal itself
                    // must keep its full bandwidth.
                    std::copy (work, work + 2 * kBlockSize, copy);
                    harmonicLowPass[0][c].processInPlace (copy);
                    harmonicLowPass[0][c].processInPlace (copy + kBlockSize);

                    for (int i = 0; i < 2 * kBlockSize; ++i)
                        work[i] += 0.2f * copy[i] * copy[i];

                    // The whole signal comes back down, not just the harmonic, since clipping has
                    // changed the main path as well.
                    driveOversampler[c].downsample (out.data(), work);
                }
                else
                {
                    driveClipper.processBlock (out);
                    harmonicLowPass[0][c].process (scratch.data(), out.data());

                    for (int i = 0; i < kBlockSize; ++i)
                        out[i] += 0.2f * scratch[i] * scratch[i];
                }

                // The added square has a constant part, which would otherwise shift the signal off
                // centre before the bands and the output stage.
                dcHighPass[0][c].processBlock (out);
            }
            else if (oversampling)
                driveOversampler[c].delayDry (out);

            if (! eqOff)
            {
                lowBiquad[c].processBlock (out);
                lowFirst[c].processBlock (out);
                mid[0][c].processBlock (out);
                mid[1][c].processBlock (out);
                highBiquad[c].processBlock (out);
            }

            if (oversampling)
            {
                outputOversampler[c].upsample (work, out);
                harmonicLowPass[1][c].processInPlace (work);
                harmonicLowPass[1][c].processInPlace (work + kBlockSize);
                outputClipper.process (work, 2 * kBlockSize);

                for (float& u : work)
                    u *= u;

                outputOversampler[c].downsample (scratch.data(), work);
                // Unlike in the drive stage, only the harmonic branch is resampled; out keeps its
                // own samples and is delayed to line up with scratch.
                outputOversampler[c].delayDry (out);
            }
            else
            {
                outputClipper.processBlock (out);
                harmonicLowPass[1][c].process (scratch.data(), out.data());

                for (int i = 0; i < kBlockSize; ++i)
                    scratch[i] *= scratch[i];
            }

            out.addScaled (scratch, 0.2f);
            // Removes the constant part of the harmonic just added. It runs even with the
            // equaliser off, because the harmonic stage does too.
            dcHighPass[1][c].processBlock (out);

            // The equaliser switch covers the four bands and these two filters; input gain, drive,
            // harmonic stage and output level stay in the path.
            if (! eqOff)
            {
                hpFirst[c].processBlock (out);
                hpBiquad[c].processBlock (out);
                lpFirst[c].processBlock (out);
                lpBiquad[c].processBlock (out);
            }

            out.scale (gOut);
        }
    }

    //==============================================================================
    const ParameterRow QV1084::parameterTable[QV1084::numParameters] = {
        { ParameterCurve::Linear, -12.0f, 12.0f, "Gain", "dB" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "High Freq", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "High Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Enable", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid1 Freq", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Mid1 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Enable", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Enable", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Low Freq", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Low Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Enable", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "HPF Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "HPF Mute", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "LPF Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "LPF Mute", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Cue", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Phase", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ Power", nullptr },
        { ParameterCurve::Linear, -6.0f, 14.0f, "Right/Side Gain", "dB" },
    };

    // Translates this model's rows into the inner model's, row for row, and hands the normalised
    // position back unchanged, even for the rows that go nowhere.
    float QV1084::forward (int row, float plain, float normalised) noexcept
    {
        switch (row)
        {
            // This row shows -12 to 12 dB, and the inner gain covers the same span over its first
            // 0.4: 0 dB is normalised 0.5, becomes 0.2, and gives 60 * 0.2 - 12 = 0 dB.
            case 0: inner.setParameter (0, 0.4f * normalised, false); break; // the lower gain range only
            case 2:
            case 5:
            // These rows show -15 to 15, while the inner controls run from 0 to 1, so the position
            // is passed on instead of the shown value; 0 arrives as 0.5.
            case 13: inner.setParameter (row, normalised, false); break;
            case 8:
            case 9:
            case 10:
            case 11: break; // the mid 2 rows reach nothing, as in the unit's wrapper
            // The remaining rows use the same units on both sides. The last one shows -6 to 14 dB,
            // which fits inside the inner level's -16 to 16.
            default: inner.setParameter (row, plain, false); break;
        }

        return normalised;
    }
} // namespace tw::models
