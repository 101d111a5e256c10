/*
 * Compresses mono, stereo or mid/side audio with a feedback detector, then colours it and blends
 * it with the dry signal. Settings arrive through applyParameter(), which stores them in three
 * Units and redesigns what depends on them. process() takes posted settings, scales the inputs,
 * raises the rate if asked and hands core() one block at a time. core() either drives the stereo
 * unit or encodes to mid and side for the other two, then mixes, meters and decodes. Units and
 * meters run at the raised rate, so a change of rate or oversampling has to go through
 * prepareInternal().
 */
#include "models/dynamics/Urei1176.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // The position of a row is its index in applyParameter() and its value in the Row enum, so the
    // three must be changed together.
    const ParameterRow Urei1176::parameterTable[Urei1176::numParameters] = {
        { ParameterCurve::LinearWithOff, -48.0f, 0.0f, "Input", "dB" },
        { ParameterCurve::LinearWithOff, -36.0f, 12.0f, "Output", "dB" },
        { ParameterCurve::Linear, 0.0f, 7.0f, "Attack", "" },
        { ParameterCurve::Linear, 0.0f, 7.0f, "Release", "" },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Ratio", "" },
        { ParameterCurve::Linear, -48.0f, 0.0f, "Side Input", "dB" },
        { ParameterCurve::Linear, -36.0f, 12.0f, "Side Output", "dB" },
        { ParameterCurve::Linear, 0.0f, 7.0f, "Side Attack", "" },
        { ParameterCurve::Linear, 0.0f, 7.0f, "Side Release", "" },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Side Ratio", "" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mode", "" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Side Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Revision", "" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Master In Level", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Master Output", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Harmonics", nullptr },
        { ParameterCurve::Linear, 0.0f, 15.0f, "LF Sens", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Oversampling", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Out level post-parallel", nullptr },
    };

    namespace
    {
        constexpr double pi = 3.14159265358979323846;
    }

    //==============================================================================
    Urei1176::Unit::Unit() noexcept
    {
        // Unity gains are set first so that a unit passes signal before any parameter reaches it;
        // prepare() then gives valid coefficients.
        inputGain.setValue (1.0f);
        outputGain.setValue (1.0f);
        prepare (44100.0f, 1);
    }

    // Takes the rate the unit really runs at, oversampling included. Both designs follow the
    // setSampleRate() calls because their coefficients depend on the rate. The detector's control
    // value is kept; reset() is what clears it.
    void Urei1176::Unit::prepare (float newRate, int channelCount) noexcept
    {
        rate = newRate;
        channels = std::clamp (channelCount, 1, 2);

        for (auto& s : stage)
            s.setSampleRate (rate);
        for (auto& f : detectorFilter)
            f.setSampleRate (rate);

        design();
        designDetector();
    }

    // Turns ratio, attack, release, revision and rate into detector coefficients and saturation
    // settings. It must run again after a change to any of these, since process() reads just the
    // results.
    void Urei1176::Unit::design() noexcept
    {
        static constexpr float offsets[5] = { -0.32f, -0.38f, -0.41f, -0.48f, -0.53f };
        static constexpr double exponents[5] = { 0.0, 0.3, 0.5, 0.7, 1.05 };
        const int r = std::clamp (ratio, 0, 4);
        // The negative offset acts as the threshold and the factor as the steepness above it.
        // Ratio 0 gives -0.32 and 1, ratio 4 gives -0.53 and about 11.2, so higher settings start
        // later but react harder.
        offset = offsets[r];
        ratioFactor = static_cast<float> (std::pow (10.0, exponents[r]));

        // The 0 to 1 position follows an exponential taper, kept between 1 % and 99 % of 5 MOhm so
        // that neither end of the track reaches zero resistance.
        double rRel = ((std::pow (30.0, static_cast<double> (release)) - 1.0) / 29.0 * 0.98 + 0.01) * 5000000.0;
        // The rest of the track lies in parallel with 270 kOhm, in series with the used part.
        // Position 0 gives about 306 kOhm and position 1 about 4.99 MOhm; with 2.2e-7 that is
        // about 67 ms and 1.1 s.
        rRel = (5000000.0 - rRel) * 270000.0 / (5000000.0 - rRel + 270000.0) + rRel;

        // The revision also sets the series resistance of the attack path, so a lower value here
        // shortens the attack.
        const double rSer = revision == 0 ? 1680.0 : (revision == 1 ? 680.0 : 280.0);
        const double rAtt = ((std::pow (30.0, static_cast<double> (attack)) - 1.0) / 29.0 * 0.98 + 0.01) * 25000.0;
        // Capacitance times rate, which turns a resistance into a time constant in samples and
        // keeps the times equal at every oversampling factor. Ratio 4 uses the smaller value, so
        // its attack and release are both a quarter shorter.
        const double cr = rate * (r == 4 ? 1.65e-7 : 2.2e-7);

        // At revision 1 and position 0 the sum is about 461 + 680 + 250 = 1391 ohms, or 0.31 ms;
        // position 1 gives about 5.6 ms. A higher attack position is therefore slower.
        attackCoefficient = 1.0 / ((((25000.0 - rAtt) * 470.0 / (25000.0 - rAtt + 470.0)) + rSer + rAtt) * cr);
        releaseCoefficient = 1.0 / (cr * rRel);

        SaturationStage& s = stage[0];
        const double fs = rate;

        if (revision == 0)
        {
            s.setVoicing (1);
            s.getPostFilter().designHighPass (35.0f);
            s.getInputFilter().designLowShelf (46.0f, 1.6f);
            s.getOutputFilter().designHighShelf (static_cast<float> (std::tan (28274.334 / fs) * fs / pi), 0.6f); // 4500 Hz prewarped
            s.setDriveScale (3.0f);
        }
        else if (revision == 1)
        {
            s.setVoicing (0);
            s.setPolynomial (0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            s.getPostFilter().designHighPass (9.23f);
            s.getInputFilter().designHighPass (9.23f);
            s.getOutputFilter().designLowPassMatched (17000.0f);
            s.setDriveScale (0.7f);
        }
        else
        {
            s.setVoicing (1);
            s.getPostFilter().designHighPass (9.23f);
            s.getInputFilter().designLowPassMatched (20000.0f);
            s.getOutputFilter().designHighShelf (static_cast<float> (std::tan (9424.778 / fs) * fs / pi), 1.23f); // 1500 Hz prewarped
            s.setDriveScale (1.0f);
        }

        // Just the first stage is designed above; copying it keeps both channels identical.
        stage[1].copySettings (stage[0]);
    }

    // Lowers the bass in the key by lfSensitivity dB, so low notes cause less reduction while the
    // audio itself stays unfiltered. 0 dB gives a gain of 1, 15 dB about 0.18.
    void Urei1176::Unit::designDetector() noexcept
    {
        detectorFilter[0].designLowShelf (90.0f, static_cast<float> (std::pow (10.0, -lfSensitivity / 20.0)));
        detectorFilter[1].copyCoefficients (detectorFilter[0]);
    }

    // Clears the signal memory and keeps the settings, so no redesign is needed afterwards.
    void Urei1176::Unit::reset() noexcept
    {
        control = 0.0;
        threshold = 0.0;

        for (auto& f : detectorFilter)
            f.clear();
        for (auto& s : stage)
            s.reset();
    }

    // Compresses one block in a feedback loop: the key is multiplied by the same gain as the audio
    // before it is detected, so each sample's gain depends on the control value left by the sample
    // before. Both channels share one control value, which holds the stereo image still.
    void Urei1176::Unit::process (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept
    {
        // Read once per block, so the input gain is constant inside the sample loop.
        const float b = inputGain.next();

        alignas (16) float k[2][kBlockSize];
        // Without a second key the first one alone controls both channels.
        const int keys = (channels == 2 && keyB != nullptr) ? 2 : 1;
        detectorFilter[0].process (k[0], keyA);
        if (keys == 2)
            detectorFilter[1].process (k[1], keyB);

        // Declared outside the loop because the meter below needs the gain of the last sample.
        float f = b;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Gain falls with the square of control: 0.1 gives b / 2, about 6 dB of reduction, and
            // 0.3 gives b / 10, which is 20 dB.
            f = control <= 0.0 ? b : static_cast<float> (b / (100.0 * control * control + 1.0));

            for (int c = 0; c < channels; ++c)
                out[c][i] = in[c][i] * f;

            // Two keys are rectified before averaging, so opposite phases in left and right do not
            // cancel in the detector.
            float sum = std::abs (k[0][i] * f);
            if (keys == 2)
                sum = 0.5f * (sum + std::abs (k[1][i] * f));

            // At ratio 0 a level of 0.5 gives (0.5 - 0.32) * 1 = 0.18, while a level below 0.32
            // goes negative and cannot start an attack.
            const double h = (static_cast<double> (sum) + offset) * ratioFactor;
            const double decay = control * releaseCoefficient;

            // The release leak also runs during an attack, so control settles somewhat below h.
            // From 0 with h = 0.18 and a coefficient of 0.074, the first step reaches about 0.013.
            if (h > control + threshold)
                control = (h - control) * attackCoefficient - decay + control;
            else
                control = control - decay;
        }

        // Each update builds on the previous value, so a NaN would otherwise stay in the loop for
        // good.
        if (! std::isfinite (control))
            control = 0.0; // a non-finite key: start the detector again

        // With the input gain still gliding up from 0 there is no reduction to show.
        const float reduction = b > 0.0f ? f / b : 1.0f;
        // Smoothed once per block. Blocks come faster at higher rates, hence the smaller step
        // above 48 kHz.
        grMeter += (reduction - grMeter) * (rate <= 48000.0f ? 0.02f : 0.01f);

        // Applied after the detector loop and ahead of the saturation stage, so this gain changes
        // how hard the stage is driven but not the amount of compression.
        const float g = outputGain.next();

        for (int c = 0; c < channels; ++c)
        {
            out[c].scale (g);
            SampleBlock scratchBlock;
            stage[c].processWithMeter (out[c], scratchBlock);
        }
    }

    // Each read moves the stored value 4 % towards 1, so the display returns to no reduction when
    // blocks stop arriving. A second reader would speed up that return.
    float Urei1176::Unit::readGainReduction() noexcept
    {
        const float value = grMeter;
        grMeter += (1.0f - grMeter) * 0.04f;
        return value;
    }

    // Takes the louder of the two stages. The floor keeps zero away from the logarithm: a level of
    // 1 reads 0, 0.1 reads -7, and anything below 0.0001 reads -10000.
    float Urei1176::Unit::readHarmonics() noexcept
    {
        const float level = std::max (stage[0].readMeter(), stage[1].readMeter());
        return level < 1.0e-4f ? -10000.0f : 7.0f * std::log10 (level);
    }

    //==============================================================================
    Urei1176::Urei1176()
    {
        masterIn.setValue (1.0f);
        masterOut.setValue (1.0f);

        for (auto* m : { &inputMeterA, &inputMeterB, &outputMeterA, &outputMeterB })
            m->setFastAttack (false);

        // The resamplers are set to 2 although the model starts at 1x, where process() bypasses
        // them.
        for (auto& o : oversamplers)
        {
            o.setFactor (2);
            o.reset();
        }

        prepare (44100.0f, 2, 2);
        reset();
    }

    void Urei1176::reset()
    {
        stereoUnit.reset();
        midUnit.reset();
        sideUnit.reset();

        for (auto& o : oversamplers)
            o.reset();
    }

    // Prepares all three units whatever the mode, so the ones not in use have valid coefficients
    // too. Mid and side are one channel each.
    void Urei1176::prepareInternal() noexcept
    {
        const float r = sampleRate * static_cast<float> (oversamplingFactor);
        stereoUnit.prepare (r, numChannels);
        midUnit.prepare (r, 1);
        sideUnit.prepare (r, 1);

        for (auto* m : { &inputMeterA, &inputMeterB, &outputMeterA, &outputMeterB })
            m->setSampleRate (r);
    }

    void Urei1176::prepare (float rate, int numInputs, int numOutputs)
    {
        // Posted settings come first, so that a new oversampling factor is known before the
        // internal rate is worked out.
        takeControls();
        numChannels = std::clamp (numInputs, 1, 2);
        outputsCount = std::clamp (numOutputs, 0, 2);
        sampleRate = units::sanitiseRate (rate);
        prepareInternal();
    }

    // Soloing one side switches off the other unit's output gain. With both solos on, or neither,
    // both units stay enabled.
    void Urei1176::updateSolo() noexcept
    {
        midUnit.outputGain.setEnabled (! (sideSolo && ! midSolo));
        sideUnit.outputGain.setEnabled (! (midSolo && ! sideSolo));
    }

    // Takes the row's value in its own units and n, its position from 0 to 1.
    void Urei1176::applyParameter (int index, float value, float n) noexcept
    {
        // The main rows go to the stereo and the mid unit alike, so a mode change finds the same
        // settings in place.
        Unit* mainUnits[2] = { &stereoUnit, &midUnit };

        switch (index)
        {
            case 0:
            {
                // The row's -48 to 0 dB becomes -24 to +24 dB of gain; off ends at -76 dB.
                const float l = std::max (value, -100.0f) + 24.0f; // the off position counts as -100 dB
                inputOffsetMain = l;
                inputMeterA.setInputGain (units::dbToGain (l - 2.0f));
                for (auto* u : mainUnits)
                    u->inputGain.setValue (units::dbToGain (l));
                break;
            }
            case 1:
            {
                const float o = units::dbToGain (value);
                for (auto* u : mainUnits)
                    u->outputGain.setValue (o);
                // Kept apart from the units because core() needs it for the dry path.
                outputMain = o;
                break;
            }
            case 2:
            case 3:
            case 4:
                for (auto* u : mainUnits)
                {
                    // design() expects attack and release as positions, so knob value 3.5 is
                    // stored as 0.5; the ratio is used as a table index.
                    if (index == 2)
                        u->attack = n;
                    else if (index == 3)
                        u->release = n;
                    else
                        u->ratio = static_cast<int> (value);
                    u->design();
                }
                break;
            case 5:
            {
                const float k = std::max (value, -100.0f) + 24.0f;
                inputOffsetSide = k;
                inputMeterB.setInputGain (units::dbToGain (k - 2.0f));
                // The side unit gets 6 dB more at its input and row 6 takes 6 dB off its output.
                // The level below threshold is unchanged, but the side signal meets the threshold
                // 6 dB sooner.
                sideUnit.inputGain.setValue (units::dbToGain (k + 6.0f));
                break;
            }
            case 6:
                sideUnit.outputGain.setValue (units::dbToGain (value - 6.0f));
                // Without the 6 dB correction, since the dry side signal never received the boost.
                outputSide = units::dbToGain (value);
                break;
            case 7:
                sideUnit.attack = n;
                sideUnit.design();
                break;
            case 8:
                sideUnit.release = n;
                sideUnit.design();
                break;
            case 9:
                sideUnit.ratio = static_cast<int> (value);
                sideUnit.design();
                break;
            case 10:
            {
                const bool on = value > 0.5f;

                // Acts on a real change only, so posting the same mode again does not prepare the
                // units anew.
                if (on != midSide)
                {
                    midSide = on;
                    ++modePrepares;
                    prepareInternal();
                }
                break;
            }
            // n is the wet share: 25 % gives 0.25 here and leaves 0.75 for the dry signal in
            // core().
            case 11: mixGain.setValueImmediately (n); break;
            case 12:
            case 13:
                for (auto* m : { &inputMeterA, &inputMeterB, &outputMeterA, &outputMeterB })
                {
                    if (index == 12)
                        m->setSensitivityDb (value);
                    else
                        m->setCeilingDb (value);
                }
                break;
            case 14:
                midSolo = value > 0.5f;
                updateSolo();
                break;
            case 15:
                sideSolo = value > 0.5f;
                updateSolo();
                break;
            case 16:
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                {
                    u->revision = static_cast<int> (value);
                    u->design();
                }
                break;
            case 17: masterIn.setValue (units::dbToGain (value)); break;
            case 18: masterOut.setValue (units::dbToGain (value)); break;
            case 19:
            {
                // The lowest position drops the drive to 0.001. Elsewhere 0.7 dB per step gives
                // about 0.3 near -15 and about 3.35 at +15.
                const float d = n < 0.001f ? 0.001f : units::dbToGain (0.7 * value);
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    for (auto& s : u->stage)
                        s.setDrive (d);
                break;
            }
            case 20:
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                {
                    u->lfSensitivity = value;
                    u->designDetector();
                }
                break;
            case 21:
            {
                const int factor = units::oversamplingFactorOf (value);

                // The resamplers are reset just when the factor differs, so a repeated value does
                // not cut their signal history.
                if (factor != oversamplingFactor)
                {
                    oversamplingFactor = factor;

                    for (auto& o : oversamplers)
                    {
                        o.setFactor (factor == 1 ? 2 : factor);
                        o.reset();
                    }
                }

                prepareInternal();
                break;
            }
            case 22: postParallel = value > 0.5f; break;
            default: break;
        }
    }

    // Processes one block at the internal rate and runs once per sub-block when oversampling, so
    // the two gains read here advance with each sub-block.
    void Urei1176::core (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept
    {
        const float e = mixGain.next();
        const float m = masterOut.next();

        if (midSide && numChannels == 2)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                // Halving here makes the plain sum and difference at the end restore the channels:
                // 0.8 and 0.2 give mid 0.5 and side 0.3, and back 0.8 and 0.2.
                mid[i] = (in[0][i] + in[1][i]) * 0.5f;
                side[i] = (in[0][i] - in[1][i]) * 0.5f;
            }

            inputMeterA.processMono (mid);
            inputMeterB.processMono (side);

            const float* kA = mid.data();
            const float* kB = side.data();

            // A single side chain keys both units as it is; a pair is encoded like the audio, so
            // each unit follows its own component.
            if (numSideChains == 1)
            {
                kA = kB = in[2].data();
            }
            else if (numSideChains == 2)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    keyMid[i] = (in[2][i] + in[3][i]) * 0.5f;
                    keySide[i] = (in[2][i] - in[3][i]) * 0.5f;
                }
                kA = keyMid.data();
                kB = keySide.data();
            }

            midUnit.process (&out[0], &mid, kA, nullptr);
            sideUnit.process (&out[1], &side, kB, nullptr);

            // The dry share gets the output level too unless postParallel is set; then that level
            // affects the compressed path alone.
            const float dryMid = (1.0f - e) * m * (postParallel ? 1.0f : outputMain);
            const float drySide = (1.0f - e) * m * (postParallel ? 1.0f : outputSide);

            for (int i = 0; i < kBlockSize; ++i)
            {
                out[0][i] = out[0][i] * e * m + mid[i] * dryMid;
                out[1][i] = out[1][i] * e * m + side[i] * drySide;
            }

            // Metered before decoding, so the readings are mid and side rather than left and
            // right.
            outputMeterA.processMono (out[0]);
            outputMeterB.processMono (out[1]);

            for (int i = 0; i < kBlockSize; ++i)
            {
                // Both values are read first because the next line overwrites out[0].
                const float wm = out[0][i], ws = out[1][i];
                out[0][i] = wm + ws;
                out[1][i] = wm - ws;
            }
            return;
        }

        inputMeterA.processMono (in[0]);
        if (numChannels == 2)
            inputMeterB.processMono (in[1]);

        // Side chains follow the main channels: in[1] for mono, in[2] for stereo. With stereo
        // audio, one side chain makes both keys in[2], and two make the second key in[3].
        const float* keyA = numSideChains > 0 ? in[numChannels].data() : in[0].data();
        const float* keyB = nullptr;

        if (numChannels == 2)
            keyB = numSideChains > 0 ? in[numSideChains + 1].data() : in[1].data();

        // in must not share memory with out, because the dry signal is read from it after the unit
        // has written its result.
        stereoUnit.process (out, in, keyA, keyB);

        const float dry = (1.0f - e) * m * (postParallel ? 1.0f : outputMain);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                out[c][i] = out[c][i] * e * m + in[c][i] * dry;

        outputMeterA.processMono (out[0]);
        if (numChannels == 2)
            outputMeterB.processMono (out[1]);
    }

    void Urei1176::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();
        // Two channels plus two side chains fill the four work blocks and resamplers, so a larger
        // count would run past them.
        numSideChains = std::clamp (numSideChains, 0, 2);

        // Advanced even while switched off, so that the glide does not lag behind when the model
        // comes back on.
        const float mi = masterIn.next();

        if (active == 0)
        {
            for (auto* m : { &inputMeterA, &inputMeterB, &outputMeterA, &outputMeterB })
                m->processSilence();

            for (int c = 0; c < numChannels; ++c)
            {
                outputs[c].copyFrom (inputs[c]);

                // Delays the bypassed signal when oversampling is on, matching the latency of the
                // processed path.
                if (oversamplingFactor > 1)
                    oversamplers[c].delayDry (outputs[c]);
            }
        }
        else
        {
            const int numBlocks = numChannels + numSideChains;

            // The side chains get the master input gain as well, so this control moves audio and
            // key together against the threshold.
            for (int b = 0; b < numBlocks; ++b)
                work[b].setScaled (inputs[b], mi);

            if (oversamplingFactor == 1)
            {
                core (outputs, work, numSideChains);
            }
            else
            {
                for (int b = 0; b < numBlocks; ++b)
                    oversamplers[b].upsample (upsampled[b], work[b]);

                // Sub-blocks run in time order, since the detector and filters carry their state
                // from one to the next.
                for (int part = 0; part < oversamplingFactor; ++part)
                {
                    for (int b = 0; b < numBlocks; ++b)
                        sub[b].load (upsampled[b] + part * kBlockSize);

                    core (subOut, sub, numSideChains);

                    for (int c = 0; c < numChannels; ++c)
                        std::copy (subOut[c].data(), subOut[c].data() + kBlockSize, results[c] + part * kBlockSize);
                }

                for (int c = 0; c < numChannels; ++c)
                    oversamplers[c].downsample (outputs[c].data(), results[c]);
            }
        }

        if (numChannels == 1 && outputsCount > 1)
            outputs[1].copyFrom (outputs[0]); // a mono input feeds both outputs
    }

    // Mid/side mode reports each component by itself. Otherwise the first meter of a pair covers
    // both channels and the second reads 0.
    float Urei1176::getMeter (int index)
    {
        const bool ms = midSide && numChannels == 2;

        auto levels = [this] (const EnvelopeDetector& a, const EnvelopeDetector& b)
        {
            // The second meter is not fed in mono, so it is left out there.
            if (numChannels == 2)
                return std::max (a.getLevelDb(), b.getLevelDb());
            return a.getLevelDb();
        };

        // The floor avoids the logarithm of zero. No reduction reads 0 dB and a gain of one half
        // about -6 dB; each call also advances the meter's own return.
        auto reduction = [] (Unit& u)
        { return 20.0f * std::log10 (std::max (u.readGainReduction(), 1.0e-30f)); };

        switch (index)
        {
            case 0: return reduction (ms ? midUnit : stereoUnit);
            case 1: return ms ? reduction (sideUnit) : 0.0f;
            case 2: return ms ? inputMeterA.getLevelDb() : levels (inputMeterA, inputMeterB);
            case 3: return ms ? inputMeterB.getLevelDb() : 0.0f;
            case 4: return ms ? outputMeterA.getLevelDb() : levels (outputMeterA, outputMeterB);
            case 5: return ms ? outputMeterB.getLevelDb() : 0.0f;
            case 6: return (ms ? midUnit : stereoUnit).readHarmonics();
            case 7: return ms ? sideUnit.readHarmonics() : 0.0f;
            default: return 0.0f;
        }
    }

    void Urei1176::advanceTime (int milliseconds)
    {
        // Covers the level meters; the gain reduction meter recovers through its reads instead.
        for (auto* m : { &inputMeterA, &inputMeterB, &outputMeterA, &outputMeterB })
            m->advanceTime (milliseconds);
    }
} // namespace tw::models
