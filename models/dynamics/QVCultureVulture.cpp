/*
 * Distorts one or two channels at four times the sample rate. Each channel is high-passed,
 * upsampled, driven through a type filter into an asymmetric clipper, filtered again, mixed with
 * its clean copy and decimated. applyParameter() stores the rows and updates gains and filters;
 * updateDriveStage() turns type, bias and drive into targets, and process() moves the actual bias
 * slowly towards its target, rebuilding the clipper shape as it goes. A new distortion type is
 * brought in through a fade that process() steps once per active block.
 */
#include "models/dynamics/QVCultureVulture.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    const ParameterRow QVCultureVulture::parameterTable[QVCultureVulture::numParameters] = {
        { ParameterCurve::Linear, -12.0f, 18.0f, "Drive", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Overdrive", nullptr },
        { ParameterCurve::Stepped, 0.0f, 9.0f, "Dist Type", nullptr },
        { ParameterCurve::Linear, 1.0f, 11.0f, "Bias", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Filter", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Output Damping", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Filter HPF", nullptr },
    };

    namespace
    {
// Each curve holds eleven points over the bias range, read by linear interpolation in
// updateDriveStage().
#define TW_CV_TYPE0_CURVE 65.0f, 64.5f, 63.5f, 63.0f, 62.0f, 61.5f, 61.0f, 57.0f, 52.0f, 46.5f, 44.5f
#define TW_CV_TYPE1_CURVE 94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f
#define TW_CV_TYPE2_CURVE 9.1f, 6.16f, 4.48f, 3.92f, 3.36f, 2.8f, 2.38f, 1.722f, 1.358f, 0.98f, 0.77f
#define TW_CV_TYPE9_CURVE 65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f
#define TW_CV_TYPE0_DRIVE 22.3f, 16.9f, 13.0f, 11.2f, 9.7f, 8.4f, 7.5f, 4.6f, 2.65f, 1.57f, 0.9f
#define TW_CV_TYPE1_DRIVE 72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f
#define TW_CV_TYPE2_DRIVE 3.612f, 1.302f, 0.875f, 0.6125f, 0.4375f, 0.35f, 0.21f, 0.1575f, 0.0875f, 0.0455f, 0.0175f
#define TW_CV_TYPE9_DRIVE 51.6f, 18.6f, 12.5f, 8.75f, 6.25f, 5.0f, 3.0f, 2.25f, 1.25f, 0.65f, 0.25f

        /** Per-type settings: bias target a b + c, drift d (1 - b), fold e b + f, type filter
        (0 dB gain: flat), output factor, knee factors. */
        struct TypeSettings
        {
            float biasSlope, biasOffset, drift, foldSlope, foldOffset;
            float filterGain, filterHz, filterQ;
            float outputFactor, upperKneeFactor, lowerKneeFactor;
        };

        // A filter gain of exactly 0 selects a pass-through, and the frequency and Q are then
        // unused. Both knee factors must stay below 1: at 1 a knee would meet its limit and
        // updateClipperShape() would divide by zero.
        constexpr TypeSettings typeSettings[10] = {
            { 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.45f, 0.25f },
            { 0.5f, 0.3f, 0.35f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.45f, 0.5f },
            { 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 0.0f, 0.0f, 5.841f, 0.6f, 0.6f },
            { 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 250.0f, 1.5f, 0.9f, 0.45f, 0.4f },
            { 0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 3.0f, 450.0f, 1.2f, 0.9f, 0.45f, 0.4f },
            { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 3.0f, 800.0f, 1.0f, 0.9f, 0.45f, 0.4f },
            { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 2000.0f, 0.8f, 0.9f, 0.45f, 0.7f },
            { 0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 4.0f, 4000.0f, 0.65f, 0.9f, 0.45f, 0.7f },
            { 0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 10.0f, 632.0f, 0.075f, 0.4f, 0.35f, 0.25f },
            { 0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 0.0f, 0.0f, 0.0f, 1.0f, 0.45f, 0.55f },
        };

        constexpr float pi = 3.14159265358979f;
    }

    // Ten types of eleven points, read at 11 * type + point. Types 3 to 8 reuse the curve of type
    // 1 and differ from it through typeSettings.
    const float QVCultureVulture::curveGainTable[110] = {
        TW_CV_TYPE0_CURVE, TW_CV_TYPE1_CURVE, TW_CV_TYPE2_CURVE, TW_CV_TYPE1_CURVE, TW_CV_TYPE1_CURVE,
        TW_CV_TYPE1_CURVE, TW_CV_TYPE1_CURVE, TW_CV_TYPE1_CURVE, TW_CV_TYPE1_CURVE, TW_CV_TYPE9_CURVE
    };

    const float QVCultureVulture::driveCurveTable[110] = {
        TW_CV_TYPE0_DRIVE, TW_CV_TYPE1_DRIVE, TW_CV_TYPE2_DRIVE, TW_CV_TYPE1_DRIVE, TW_CV_TYPE1_DRIVE,
        TW_CV_TYPE1_DRIVE, TW_CV_TYPE1_DRIVE, TW_CV_TYPE1_DRIVE, TW_CV_TYPE1_DRIVE, TW_CV_TYPE9_DRIVE
    };

    void QVCultureVulture::PrimedBiquad::processInPlace (float* x, int n) noexcept
    {
        const auto& c = coefficients;

        for (int i = 0; i < n; ++i)
        {
            // The feedback terms are added, so a1 and a2 are stored with their signs already
            // turned. The input must be saved in x1 before x[i] is overwritten.
            const float y = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
    }

    QVCultureVulture::QVCultureVulture()
    {
        curveGain.setValue (10.0f);
        dampingGain.setValue (1.0f);
        parallelGain.setValue (1.0f);
        meter.setFastAttack (false);
        prepare (44100.0f, 2, 2);
        reset();
    }

    void QVCultureVulture::reset()
    {
        for (int c = 0; c < 2; ++c)
        {
            upsamplers[c].reset();
            decimators[c].reset();
            inputHighPass[c].clear();
            toneFilter[c].clear();
            typeFilter[c].clear();
            hpfFilter[c].clear();
            // The drift state rests at a tiny positive floor, the same one clip() returns to. The
            // bias follower is not reset and carries on from where it was.
            dcDrift[c] = 1.0e-6f;
        }

        meter.reset();
        typeFade = 0;
        fadeLevel = 1.0f;
        primeHighPass = true;
    }

    void QVCultureVulture::prepare (float rate, int inputs, int outputs)
    {
        // Rows taken here may still design filters at the previous rate; the update calls at the
        // end of this method redo them at the new one.
        takeControls();
        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        numOutputs = std::clamp (outputs, 0, 2);

        for (int c = 0; c < 2; ++c)
        {
            inputHighPass[c].setSampleRate (sampleRate);
            inputHighPass[c].designHighPass (15.0f);
            // These filters run between upsampling and decimation, so they are designed for four
            // times the rate; the input high-pass runs before it, at the plain rate.
            toneFilter[c].setSampleRate (4.0f * sampleRate);
            typeFilter[c].setSampleRate (4.0f * sampleRate);
        }

        designScratch.setSampleRate (4.0f * sampleRate);
        updateToneFilters();
        updateDriveStage();
        meter.setSampleRate (sampleRate);
    }

    void QVCultureVulture::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0:
                driveDb = value;
                updateDriveStage();
                break;
            case 1:
                overdrive = value >= 0.5f;
                updateDriveStage();
                break;
            case 2:
                distType = std::clamp (static_cast<int> (value), 0, 9);
                // Starts the fade-out from the present fade level, so a second change during a
                // fade causes no jump. process() calls updateDriveStage() once silence is reached.
                typeFade = 1;
                break;
            case 3:
                biasNormalised = n;
                updateDriveStage();
                break;
            case 4:
                filterMode = static_cast<int> (value);
                updateToneFilters();
                break;
            case 5: levelGain.setValue (units::dbToGain (value)); break;
            case 6: dampingGain.setValue (value > 0.5f ? 0.1f : 1.0f); break;
            case 7: parallelGain.setValue (n); break;
            case 8: meter.setSensitivityDb (value); break;
            case 9: meter.setCeilingDb (value); break;
            case 10:
                hpfMode = static_cast<int> (value);
                updateToneFilters();
                break;
            default: break;
        }
    }

    void QVCultureVulture::updateDriveStage() noexcept
    {
        // While a type change fades out, the old type keeps sounding: the new one is taken
        // when the fade reaches silence.
        const int t = distType;
        // Scaling by 9.9 keeps k + 1 inside the eleven points. Full bias gives x = 9.9, k = 9, f =
        // 0.9, so type 0 reads 46.5 * 0.1 + 44.5 * 0.9 = 44.7.
        const float x = std::clamp (biasNormalised, 0.0f, 1.0f) * 9.9f;
        const int k = std::min (static_cast<int> (x), 9);
        const float f = x - static_cast<float> (k);

        curveGain.setValue (curveGainTable[11 * t + k] * (1.0f - f) + curveGainTable[11 * t + k + 1] * f);

        const float d0 = driveCurveTable[11 * t];
        // The drive curve relative to its first point, so it is 1 at zero bias. The power of 0.7
        // below softens its fall: for type 0 at full bias, about 0.043 becomes 0.11.
        const float dc = (driveCurveTable[11 * t + k] * (1.0f - f) + driveCurveTable[11 * t + k + 1] * f) / d0;
        driveGain.setValue (static_cast<float> (std::pow (10.0, driveDb / 20.0) * (overdrive ? 160.0 : 8.8)
                                                * std::pow (static_cast<double> (dc), 0.7) * d0 * std::pow (10.0, -0.65) * 0.4));

        const auto& s = typeSettings[t];
        const float b = biasNormalised;
        // Sets just the target; process() moves biasCurrent there in small steps. Type 0 at half
        // bias aims for 0.4 with a drift of 0.3.
        biasTarget = s.biasSlope * b + s.biasOffset;
        driftAmount = s.drift * (1.0f - b);
        foldSlope = s.foldSlope * b + s.foldOffset;

        if (s.filterGain == 0.0f)
            typeFilter[0].setCoefficients (BiquadCoefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        else
            typeFilter[0].designPeak (s.filterGain, s.filterHz, s.filterQ);

        typeFilter[1].copyCoefficients (typeFilter[0]);
        typeOutputFactor = s.outputFactor;
        // Needed here because the knee factors belong to the type: process() rebuilds the shape by
        // itself only when the bias has moved.
        updateClipperShape();
    }

    void QVCultureVulture::updateClipperShape() noexcept
    {
        const auto& s = typeSettings[distType];
        const float c = biasCurrent;

        // More bias lowers both limits, leaving less room above zero and more below. At 0.4 they
        // are 0.2 and -0.8. From 0.64 upwards the floor of 0.02 takes over, which keeps the upper
        // range positive and its inverse finite.
        upperMax = std::max (0.02f, 0.5f - 0.75f * c);
        lowerLimit = -0.5f - 0.75f * c;
        upperKnee = upperMax * s.upperKneeFactor;
        lowerKnee = lowerLimit * s.lowerKneeFactor;
        upperRange = upperMax - upperKnee;
        lowerRange = lowerLimit - lowerKnee;
        // The input at which the sine knee peaks, a quarter period past the knee. Range times
        // scale is 1, so the curve leaves the linear part with slope 1 and reaches the limit with
        // slope 0, without a corner at either end.
        upperSaturation = upperRange * pi / 2.0f + upperKnee;
        lowerSaturation = lowerRange * pi / 2.0f + lowerKnee;
        upperScale = 1.0f / upperRange;
        lowerScale = 1.0f / lowerRange;
        biasShapeFrom = c;
    }

    void QVCultureVulture::updateToneFilters() noexcept
    {
        if (filterMode == 1)
            toneFilter[0].designPeak (-9.0f, 9000.0f, 2.0f);
        else if (filterMode == 2)
            toneFilter[0].designPeak (-15.0f, 6500.0f, 2.0f);
        else
            toneFilter[0].setCoefficients (BiquadCoefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f });

        // Designed once and copied, so both channels have the same response.
        toneFilter[1].copyCoefficients (toneFilter[0]);

        if (hpfMode == 1)
        {
            designScratch.designHighPass (1000.0f, 1.8f);
            designScratch.applyGainDb (6.0f);
        }
        else if (hpfMode == 2)
        {
            designScratch.designHighPass (4000.0f, 2.0f);
            designScratch.applyGainDb (9.0f);
        }
        else
        {
            // The default mode is a first-order 30 Hz high-pass. Its coefficients go into a biquad
            // with b2 and a2 at zero, so process() can run the same filter code in every mode.
            FirstOrderSection firstOrder;
            firstOrder.setSampleRate (4.0f * sampleRate);
            firstOrder.designHighPass (30.0f);
            const auto c = firstOrder.getCoefficients();
            designScratch.setCoefficients (BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f });
        }

        hpfFilter[0].setCoefficients (designScratch.getCoefficients());
        hpfFilter[1].setCoefficients (designScratch.getCoefficients());
    }

    void QVCultureVulture::clip (float* x, int channel) noexcept
    {
        float r = dcDrift[channel];

        for (int i = 0; i < 128; ++i)
        {
            // The drift from earlier samples shifts the input upwards before it meets the curve.
            const float in = x[i] + r;
            float y, fold = 0.0f;

            // With a bias of 0.4 and type 0 the knee is 0.09 and the range 0.11, so an input of
            // 0.2 gives 0.09 + 0.11 * sin (1), about 0.183.
            if (in > upperKnee)
                y = in < upperSaturation ? upperKnee + upperRange * std::sin ((in - upperKnee) * upperScale) : upperMax;
            else if (in < lowerKnee)
            {
                if (in > lowerSaturation)
                    y = lowerKnee + lowerRange * std::sin ((in - lowerKnee) * lowerScale);
                else
                {
                    y = lowerLimit;
                    // The excess beyond full negative saturation is kept and added back upwards
                    // below, so a large negative peak folds back from the limit. The positive side
                    // stays flat.
                    fold = lowerSaturation - in;
                }
            }
            else
                y = in;

            // Grows when the curve holds the output above the input, that is, on negative
            // clipping; positive clipping adds nothing. The fold is left out of this difference.
            // Otherwise the drift decays by 0.06 % per oversampled sample.
            r = std::max (0.0f, y - in) * 0.02f * driftAmount + r * 0.9994f;
            x[i] = y + fold * foldSlope;
        }

        // Raised to the floor when smaller; a NaN input must not stick in the drift state.
        dcDrift[channel] = (r > 1.0e-6f && std::isfinite (r)) ? std::min (r, 10.0f) : 1.0e-6f;
    }

    void QVCultureVulture::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeControls();

        // The bias follower moves by at most 0.0002 per block; the clipper follows it.
        biasCurrent += std::clamp (biasTarget - biasCurrent, -0.0002f, 0.0002f);

        // At that step a bias change of 0.5 takes about 2500 blocks. Once the bias has settled,
        // the shape is left alone.
        if (biasCurrent != biasShapeFrom)
            updateClipperShape();

        // The floor protects the division by d in inputGain.
        const float d = std::max (curveGain.next(), 1.0e-6f);

        if (active == 0)
        {
            meter.processSilence();

            for (int c = 0; c < numInputs; ++c)
            {
                // The signal still passes through both resamplers when switched off, so it keeps
                // their delay and their state stays current for switching back on.
                upsamplers[c].process (wetBuffer, inputs[c].data());
                downsample4x (decimators[c], outputs[c].data(), wetBuffer);
            }
        }
        else
        {
            if (typeFade == 1)
            {
                // Fades out over 20 ms, counted in blocks of 32 samples: at 44100 Hz about 28
                // blocks. The fade back in takes 300 ms, about 414 blocks.
                fadeLevel -= 1.0f / (sampleRate * 0.02f / 32.0f);

                if (fadeLevel <= 0.0f)
                {
                    fadeLevel = 0.0f;
                    typeFade = 2;
                    // The wet signal is silent at this point, so the jump in filters and clipper
                    // shape is not heard.
                    updateDriveStage();
                }
            }
            else if (typeFade == 2)
            {
                fadeLevel += 1.0f / (sampleRate * 0.3f / 32.0f);

                if (fadeLevel >= 1.0f)
                {
                    fadeLevel = 1.0f;
                    typeFade = 0;
                }
            }

            const float g = driveGain.next();
            const float o = dampingGain.next();
            const float l = levelGain.next();
            const float p = parallelGain.next();
            const float fade2 = fadeLevel * fadeLevel;
            // The squared fade acts both before the clipper and after it, while the clean share of
            // the mix is not faded. The power of d makes up for part of the division by d in
            // inputGain.
            const float wetGain = fade2 * typeOutputFactor * std::pow (d, 0.7f) * o * (overdrive ? 0.05f : 0.08f);
            const float inputGain = fade2 * g / d;

            alignas (16) float meterInput[kBlockSize];

            // The meter reads the driven input ahead of any filter or clipping. With two channels
            // their magnitudes are averaged, so signals of opposite phase do not cancel.
            if (numInputs == 1)
                blockCopyScaled (meterInput, inputs[0].data(), inputGain);
            else
                for (int i = 0; i < kBlockSize; ++i)
                    meterInput[i] = (std::abs (inputs[0][i]) + std::abs (inputs[1][i])) * inputGain * 0.5f;

            meter.processMono (meterInput);

            for (int c = 0; c < numInputs; ++c)
            {
                // The output block serves as scratch space for the high-passed input until the
                // decimator overwrites it.
                inputHighPass[c].process (outputs[c].data(), inputs[c].data());
                upsamplers[c].process (cleanBuffer, outputs[c].data());

                for (int i = 0; i < 128; ++i)
                    wetBuffer[i] = cleanBuffer[i] * inputGain;

                // This filter takes one block per call, so the 128 oversampled samples go through
                // in four consecutive parts.
                for (int part = 0; part < 4; ++part)
                    typeFilter[c].processInPlace (wetBuffer + part * kBlockSize);

                clip (wetBuffer, c);

                // After a reset the high-pass is primed from the first clipped sample of each
                // channel. The flag is cleared after the channel loop, so that the second channel
                // is primed too.
                if (primeHighPass)
                    hpfFilter[c].prime (wetBuffer[0]);

                hpfFilter[c].processInPlace (wetBuffer, 128);

                for (int part = 0; part < 4; ++part)
                    toneFilter[c].processInPlace (wetBuffer + part * kBlockSize);

                // Both signals have been through the same upsampler and share the decimator, so
                // they mix without a resampling offset. At 100 % only the wet signal remains, at 0
                // % only the clean one.
                for (int i = 0; i < 128; ++i)
                    wetBuffer[i] = cleanBuffer[i] * (1.0f - p) + wetBuffer[i] * p * wetGain;

                downsample4x (decimators[c], outputs[c].data(), wetBuffer);
                outputs[c].scale (l);
            }

            primeHighPass = false;
        }

        // A mono input feeds both outputs, whether switched on or off.
        if (numOutputs > numInputs)
            outputs[1].copyFrom (outputs[0]);
    }

    float QVCultureVulture::getMeter (int index)
    {
        return index == 0 ? units::meterDb (meter.getOutput()) : 0.0f;
    }

    void QVCultureVulture::advanceTime (int milliseconds)
    {
        meter.advanceTime (milliseconds);
    }
} // namespace tw::models
