/*
 * Compresses one or two channels with two units, each a variable-gain cell steered by a capacitor
 * network, followed by a saturating output stage. Each block first takes waiting controls, then
 * routes the audio as mono, left-right or mid-side, at the plain or doubled rate. For each channel
 * gainCell runs before outputStage, because it returns the block's level gain, which the output
 * stage divides out around its clipper. The capacitor voltages and filter states carry over from
 * block to block, so blocks and half blocks must be processed in time order. The result is then
 * mixed with the dry input.
 */
#include "models/dynamics/Fairchild670.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // The row position is the index applyParameter switches on, so rows can't be reordered without
    // changing its cases. Right/side rows drive unitB and left/mid rows drive unitA.
    const ParameterRow Fairchild670::parameterTable[Fairchild670::numParameters] = {
        { ParameterCurve::Linear, -6.0f, 14.0f, "Right/Side Gain", "dB" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Right/Side Threshold", "" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Right/Side DC Threshold", "" },
        { ParameterCurve::Stepped, 0.0f, 5.0f, "Right/Side Mode", "" },
        { ParameterCurve::Linear, -6.0f, 14.0f, "Left/Mid Gain", "dB" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Left/Mid Threshold", "" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Left/Mid DC Threshold", "" },
        { ParameterCurve::Stepped, 0.0f, 5.0f, "Left/Mid Mode", "" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel Mix", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Lat-Vert On/Off", "" },
        { ParameterCurve::Linear, 30.0f, 480.0f, "Sidechain Right/Side", "Hz" },
        { ParameterCurve::Linear, 30.0f, 480.0f, "Sidechain Left/Mid", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Right/Side Level", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Left/Mid Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Model", nullptr },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Stereo Link", nullptr },
        { ParameterCurve::Linear, -23.0f, 15.0f, "Harmonics", nullptr },
    };

    //==============================================================================
    Fairchild670::Unit::Unit() noexcept
    {
        unitLevel.setValueImmediately (1.0f);
        inputMeter.setFastAttack (false);
        outputMeter.setFastAttack (false);
        setRate (44100.0f);
        designModel();
    }

    // The rate goes to the filters before the designs run, since those designs depend on it.
    // Capacitor voltages are left as they are; reset() clears them.
    void Fairchild670::Unit::setRate (float newRate) noexcept
    {
        rate = newRate;

        for (auto* s : { &outputEq, &eqA, &eqB })
            s->setSampleRate (rate);
        highPass.setSampleRate (rate);
        sideChainFilter.setSampleRate (rate);
        inputMeter.setSampleRate (rate);
        outputMeter.setSampleRate (rate);

        designTimeConstant();
        designSideChain();
        designModel();
    }

    // Turns the selected position into per-sample step sizes. The steps shrink as the rate grows,
    // so times in seconds hold at any rate: at position 0 in model 0 the discharge time constant
    // is 1.1 * 2e-6 / 1.614e-5, about 0.136 s. Model 1 shortens it by the factor 1.15 and model 2
    // lengthens it by the same factor.
    void Fairchild670::Unit::designTimeConstant() noexcept
    {
        double b = rate * 1.1;

        if (model == 1)
            b /= 1.15;
        else if (model == 2)
            b *= 1.15;

        const double d = 1.0 / (b * 2e-6), f = 1.0 / (b * 4e-6), e = 1.0 / (b * 8e-6);
        fixedTerm = 0.00125;
        // Positions 0 to 3 leave these at zero, which cuts va and vb off from vc: they hold their
        // charge and have no influence. Position 4 couples va in, and the last position couples
        // both for a release that depends on how long the compression lasted.
        c0 = c1 = k2 = k3 = 0.0;

        switch (timeConstant)
        {
            case 0:
                k = d;
                g = 1.6143613586465194e-05;
                break;
            case 1:
                k = d;
                g = 6.673117346768543e-06;
                break;
            case 2:
                k = f;
                g = 6.666666666666667e-06;
                break;
            case 3:
                k = f;
                g = 4.5454545454545455e-06;
                break;
            case 4:
                k = f;
                g = 4.5454545454545455e-06;
                c0 = 1e-05;
                k2 = e;
                break;
            default:
                k = d;
                g = 4.5454545454545455e-06;
                c0 = 1e-05;
                c1 = 1e-05;
                k2 = e;
                k3 = 1.0 / (b * 2e-5);
                break;
        }
    }

    // Voices the filters and clippers for the chosen model. It reads model and isSecondUnit, so
    // both must be set before the call. In models 1 and 2 the two units get slightly different
    // limits and knees; in the default model they match.
    void Fairchild670::Unit::designModel() noexcept
    {
        const bool s = isSecondUnit != 0;
        float limit = 1.25f, knee = 0.7f, controlKnee = -0.06f;

        switch (model)
        {
            case 1:
                highPass.designHighPass (21.69f);
                outputEq.designHighShelf (-0.8f, 6000.0f, 1.2f, 1.2f);
                eqA.designPeak (1.5f, 70.0f, 1.0f);
                eqB.setUnity();
                limit = s ? 1.3f : 1.35f;
                knee = s ? 0.8f : 0.85f;
                evenHarmonics = 0.15f;
                break;
            case 2:
                highPass.designHighPass (45.0f);
                if (s)
                    outputEq.designHighShelf (1.0f, 5000.0f, 1.42f, 1.42f);
                else
                    outputEq.setUnity();
                eqA.setUnity();
                eqB.designPeak (1.2f, 1000.0f, 0.6f);
                limit = s ? 1.15f : 1.2f;
                knee = s ? 0.6f : 0.55f;
                controlKnee = -0.07f;
                evenHarmonics = 0.35f;
                break;
            default:
                highPass.designHighPass (21.69f);
                outputEq.designHighShelf (0.8f, 8000.0f, 1.2f, 1.2f);
                eqA.designPeak (3.0f, 45.0f, 1.0f);
                eqB.designPeak (-2.5f, 45.0f, 1.0f);
                evenHarmonics = 0.25f;
                break;
        }

        stageClipper.setup (limit, -limit, Clipper::quadraticKnee, knee, -knee);
        controlClipper.setup (0.0f, 0.0f, Clipper::oneSidedKnee, controlKnee, 0.0f);
    }

    void Fairchild670::Unit::designSideChain() noexcept
    {
        // The bottom of the knob, which starts at 30 Hz, acts as off: below 32 Hz the key passes
        // unfiltered.
        if (sideChainFrequency < 32.0f)
            sideChainFilter.setUnity();
        else
            sideChainFilter.designHighPass (sideChainFrequency);
    }

    // Clears only signal state. Knob values and filter designs survive, so no redesign is needed
    // afterwards.
    void Fairchild670::Unit::reset() noexcept
    {
        vc = va = vb = 0.0;

        for (auto* s : { &outputEq, &eqA, &eqB })
            s->clear();
        highPass.clear();
        sideChainFilter.clear();
        inputMeter.reset();
        outputMeter.reset();
        gainReductionDb = 0.0f;
        harmonicsMeter = 0.0f;
    }

    // Applies gain to one block while updating the control voltage sample by sample, and returns
    // the level gain used. The level is fixed for the block and doesn't enter the control path, so
    // turning it leaves the compression unchanged.
    float Fairchild670::Unit::gainCell (float* out, const float* in, const float* key) noexcept
    {
        const float level = unitLevel.next();
        inputMeter.processMono (in);

        const float cellDrive = model == 1 ? drive * 1.2f : drive;
        const float dc = model == 1 ? 0.8f * dcThreshold : dcThreshold;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // A higher vc means less gain: vc = 0.05 with a drive of 1 gives 0.5, about 6 dB down.
            // Above vc = 0.1 the expression would turn negative and invert the signal, so the
            // floor keeps it positive.
            const float gain = std::max (static_cast<float> (1.0 - 10.0 * vc) * cellDrive, 0.001f);
            out[i] = level * gain * in[i];

            const float y = sideChainFilter.processSample (key[i]);
            // The key is scaled by the current gain, so the detector sees roughly what the cell
            // puts out, and a growing vc lowers its own charging. With both knobs halfway
            // (threshold 1.75, dc 0.25), a key of 1 at unit gain and vc = 0 exceeds by 1.05 - 0.25
            // = 0.8.
            const double q = controlClipper.evaluateKnee (std::abs (y) * gain * 0.6f * threshold - dc - static_cast<float> (vc));

            // All three new voltages are computed from the old ones before any is stored.
            // Assigning them one at a time would mix old and new values and change the timing.
            const double newVa = (vc - va) * k2 * c0 + va;
            const double newVc = vc + (q * fixedTerm + (va - vc) * c0 + (vb - vc) * c1 - vc * g) * k;
            const double newVb = (vc - vb) * k3 * c1 + vb;
            va = newVa;
            vc = newVc;
            vb = newVb;
        }

        // Each voltage is computed from its previous value, so one non-finite result would
        // otherwise persist through all later blocks. One check per block is enough to recover.
        if (! std::isfinite (vc) || ! std::isfinite (va) || ! std::isfinite (vb))
            vc = va = vb = 0.0; // a non-finite key: start the network again

        // The meter takes the voltage at the end of the block and leaves the drive out, so it
        // shows compression alone, down to -60 dB at the floor.
        gainReductionDb = 20.0f * std::log10 (std::max (static_cast<float> (1.0 - 10.0 * vc), 0.001f));
        outputEq.processInPlace (out);
        return level;
    }

    // Saturates the block at a strength set by the harmonics gain. Dividing by the level first and
    // multiplying it back afterwards keeps the level knob from changing the distortion; the small
    // floor on the level avoids a division by zero.
    void Fairchild670::Unit::outputStage (float* x, float level) noexcept
    {
        const float l = std::max (level, 1.0e-6f);

        blockScale (x, harmonics / l);
        stageClipper.process (x, kBlockSize);
        eqA.processInPlace (x);

        for (int i = 0; i < kBlockSize; ++i)
        {
            // The squared term makes the wave asymmetric, which adds even harmonics: with a factor
            // of 0.25, an input of 1 becomes 1.25 and -1 becomes -0.75. It also adds an offset,
            // which the high-pass below removes.
            work[i] = evenHarmonics * x[i] * x[i];
            x[i] += work[i];
        }

        blockScale (x, l / harmonics);
        highPass.processInPlace (x);
        eqB.processInPlace (x);
        outputMeter.processMono (x);

        // A leaky sum of block peaks of the squared term: at rates up to 48 kHz a constant peak p
        // settles near 132.5 p. The slower decay at higher rates makes up for blocks passing more
        // quickly.
        harmonicsMeter = (0.8f * blockPeak (work) + harmonicsMeter) * (rate <= 48000.0f ? 0.994f : 0.997f);

        // Ends the decay at exactly zero, which getMeter tests for to report silence.
        if (harmonicsMeter < 1.0e-8f)
            harmonicsMeter = 0.0f;
    }

    // Reading changes the meter: -10 dB is returned once and leaves -9.6 dB. While the model is
    // active gainCell writes a new value each block, so this decay matters mainly when it is
    // switched off and the display must fall back.
    float Fairchild670::Unit::readGainReduction() noexcept
    {
        const float value = gainReductionDb;
        gainReductionDb -= gainReductionDb * 0.04f;
        return value;
    }

    //==============================================================================
    Fairchild670::Fairchild670()
    {
        levelGain.setValueImmediately (1.0f);
        mixGain.setValueImmediately (1.0f);
        // The flag has to be set before the design, which picks the second unit's limits from it.
        unitB.isSecondUnit = 1;
        unitB.designModel();

        for (auto& o : oversamplers)
        {
            o.setFactor (2);
            o.reset();
        }

        prepare (44100.0f, 2, 2);
        reset();
    }

    void Fairchild670::reset()
    {
        unitA.reset();
        unitB.reset();

        for (auto& o : oversamplers)
            o.reset();
    }

    // With oversampling on the units run on doubled-rate samples, so their filters and timing must
    // be designed for twice the host rate.
    void Fairchild670::prepareUnits() noexcept
    {
        const float r = oversampling ? sampleRate * 2.0f : sampleRate;
        unitA.setRate (r);
        unitB.setRate (r);
    }

    void Fairchild670::prepare (float rate, int numInputs, int numOutputs)
    {
        // Waiting controls come first because they can switch oversampling, which decides the rate
        // prepareUnits hands to the units below.
        takeControls();
        numChannels = std::clamp (numInputs, 1, 2);
        outputsCount = std::clamp (numOutputs, 0, 2);
        sampleRate = units::sanitiseRate (rate);
        prepareUnits();
    }

    // Applies one row; value is in the row's own units and n is its 0 to 1 position. Rows that
    // feed a filter or the timing network redesign only what depends on them.
    void Fairchild670::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0: unitB.drive = units::dbToGain (value); break;
            case 1: unitB.threshold = 3.5f * n; break;
            // The range is 0.05 to 0.45, so some threshold remains even at the bottom of the knob.
            case 2: unitA.dcThreshold = unitB.dcThreshold = 0.4f * n + 0.05f; break;
            case 3:
                unitB.timeConstant = static_cast<int> (value);
                unitB.designTimeConstant();
                break;
            case 4: unitA.drive = units::dbToGain (value); break;
            case 5: unitA.threshold = 3.5f * n; break;
            case 6: break; // stored by the host only: the DC threshold row of the right unit sets both
            case 7:
                unitA.timeConstant = static_cast<int> (value);
                unitA.designTimeConstant();
                break;
            case 8: mixGain.setValue (n); break;
            case 9: levelGain.setValue (units::dbToGain (value)); break;
            case 10: latVert = value > 0.5f; break;
            case 11:
                unitB.sideChainFrequency = value;
                unitB.designSideChain();
                break;
            case 12:
                unitA.sideChainFrequency = value;
                unitA.designSideChain();
                break;
            case 13: unitB.unitLevel.setValue (units::dbToGain (value)); break;
            case 14: unitA.unitLevel.setValue (units::dbToGain (value)); break;
            case 15:
                for (auto* u : { &unitA, &unitB })
                {
                    // The model and the unit flag are stored first, since both designs below read
                    // them.
                    u->model = static_cast<int> (value);
                    u->isSecondUnit = u == &unitB ? 1 : 0;
                    u->designTimeConstant();
                    u->designModel();
                }
                break;
            case 16:
                for (auto* u : { &unitA, &unitB })
                {
                    u->meterCalibration = value;
                    u->inputMeter.setSensitivityDb (value);
                    u->outputMeter.setSensitivityDb (value);
                }
                break;
            case 17:
                unitA.inputMeter.setCeilingDb (value);
                unitB.inputMeter.setCeilingDb (value);
                break;
            case 18:
            {
                const bool on = value > 0.5f;

                // The resampling filters are cleared only on a real change, so old samples aren't
                // heard after a switch and a repeated value doesn't interrupt the sound.
                if (on != oversampling)
                {
                    oversampling = on;

                    for (auto& o : oversamplers)
                        o.reset();
                }

                prepareUnits();
                break;
            }
            case 19: stereoLink = value > 0.5f; break;
            case 20: unitA.harmonics = unitB.harmonics = units::dbToGain (value); break;
            default: break;
        }
    }

    // Runs the units on one block. The input blocks hold the audio channels first and the
    // side-chain blocks after them, which the key indices below rely on.
    void Fairchild670::route (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept
    {
        if (numChannels == 1)
        {
            // Without a side chain the index is 0 and the input keys itself; otherwise the last
            // side-chain block is the key.
            const float l = unitA.gainCell (out[0].data(), in[0].data(), in[numSideChains].data());
            unitA.outputStage (out[0].data(), l);
            return;
        }

        if (latVert)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                // The side is three times the usual half difference, so it reaches its threshold
                // sooner, and decoding divides by 3 again. Left 1 and right 0.5 give mid 0.75 and
                // side 0.75; with no gain change the side returns to 0.25 and the outputs to 1 and
                // 0.5.
                mid[i] = (in[0][i] + in[1][i]) * 0.5f;
                side[i] = (in[0][i] - in[1][i]) * 1.5f;
            }

            const float* keyA = mid.data();
            const float* keyB = side.data();

            if (numSideChains == 1)
            {
                // A single side chain has no side signal to derive, so it keys both units
                // directly.
                keyA = keyB = in[2].data();
            }
            else if (numSideChains == 2)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    keyMid[i] = (in[2][i] + in[3][i]) * 0.5f;
                    keySide[i] = (in[2][i] - in[3][i]) * 1.5f;
                }

                keyA = keyMid.data();
                keyB = keySide.data();
            }

            const float la = unitA.gainCell (out[0].data(), mid.data(), keyA);
            const float lb = unitB.gainCell (out[1].data(), side.data(), keyB);

            for (int i = 0; i < kBlockSize; ++i)
            {
                const float m = out[0][i], s = out[1][i] / 3.0f;
                out[0][i] = m + s;
                out[1][i] = m - s;
            }

            // After decoding, each channel holds a blend of both units' levels, so the output
            // stages share the larger one as their reference. They work on left and right here,
            // not on mid and side.
            const float l = std::max (la, lb);
            unitA.outputStage (out[0].data(), l);
            unitB.outputStage (out[1].data(), l);
            return;
        }

        const float* key0 = numSideChains > 0 ? in[2].data() : in[0].data();
        // One side chain gives index 2, the same block as key0; two give index 3.
        const float* key1 = numSideChains > 0 ? in[numSideChains + 1].data() : in[1].data();

        // Linking shares only the key. Each unit keeps its own drive, threshold and capacitors, so
        // the two gains match only when those do. The mid-side path returns earlier and ignores
        // this switch.
        if (stereoLink)
        {
            for (int i = 0; i < kBlockSize; ++i)
                keyMid[i] = (key0[i] + key1[i]) * 0.5f;

            key0 = key1 = keyMid.data();
        }

        const float la = unitA.gainCell (out[0].data(), in[0].data(), key0);
        const float lb = unitB.gainCell (out[1].data(), in[1].data(), key1);
        unitA.outputStage (out[0].data(), la);
        unitB.outputStage (out[1].data(), lb);
    }

    void Fairchild670::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();
        numSideChains = std::clamp (numSideChains, 0, 2);

        // Both smoothers advance even while the model is inactive, so their ramps don't stall
        // until it is switched on again.
        const float lv = levelGain.next();
        const float mx = mixGain.next();

        if (active == 0)
        {
            for (auto* u : { &unitA, &unitB })
            {
                u->inputMeter.processSilence();
                u->outputMeter.processSilence();
            }

            for (int c = 0; c < numChannels; ++c)
            {
                outputs[c].copyFrom (inputs[c]);

                // The active path is late by the resampling filters, so the bypassed signal is
                // delayed too and switching doesn't shift it in time.
                if (oversampling)
                    oversamplers[c].delayDry (outputs[c]);
            }
        }
        else
        {
            const int numBlocks = numChannels + numSideChains;

            for (int c = 0; c < numChannels; ++c)
                dry[c].copyFrom (inputs[c]);

            if (oversampling)
            {
                // Side-chain blocks are upsampled along with the audio, so key and signal stay
                // aligned sample for sample.
                for (int b = 0; b < numBlocks; ++b)
                    oversamplers[b].upsample (upsampled[b], inputs[b]);

                // The doubled-rate block is two normal blocks long and the units take one at a
                // time. The first half must go first, because the second continues from its filter
                // states and capacitor voltages.
                for (int part = 0; part < 2; ++part)
                {
                    for (int b = 0; b < numBlocks; ++b)
                        sub[b].load (upsampled[b] + part * kBlockSize);

                    route (subOut, sub, numSideChains);

                    for (int c = 0; c < numChannels; ++c)
                        std::copy (subOut[c].data(), subOut[c].data() + kBlockSize, results[c] + part * kBlockSize);
                }

                for (int c = 0; c < numChannels; ++c)
                {
                    oversamplers[c].downsample (outputs[c].data(), results[c]);
                    // The dry copy gets the same delay as the resampled signal; without it the
                    // parallel mix would cancel some frequencies.
                    oversamplers[c].delayDry (dry[c]);
                }
            }
            else
            {
                route (outputs, inputs, numSideChains);
            }

            // The level gain applies after the mix, to dry and compressed signal alike: a mix of
            // 0.25 gives three quarters dry and one quarter compressed, then both are scaled.
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < kBlockSize; ++i)
                    outputs[c][i] = lv * ((1.0f - mx) * dry[c][i] + mx * outputs[c][i]);
        }

        if (numChannels == 1 && outputsCount > 1)
            outputs[1].copyFrom (outputs[0]); // a mono input feeds both outputs
    }

    // Even indices read unitB and odd ones unitA. Reading 0 or 1 also lowers that meter, so a
    // second reader would make it fall faster.
    float Fairchild670::getMeter (int index)
    {
        // The input meter measures ahead of the cell, so the drive is added in dB to show the
        // level that enters it.
        auto inputLevel = [] (Unit& u)
        { return units::meterDb (u.inputMeter.getOutput()) + 20.0f * std::log10 (u.drive); };
        // 7 log10 (0) would be minus infinity: silence reads -1000.
        auto harmonicsLevel = [] (const Unit& u)
        { return u.harmonicsMeter > 0.0f ? 7.0f * std::log10 (u.harmonicsMeter) : -1000.0f; };

        switch (index)
        {
            case 0: return unitB.readGainReduction();
            case 1: return unitA.readGainReduction();
            case 2: return inputLevel (unitB) - (latVert ? 3.0f : 0.0f);
            case 3: return inputLevel (unitA);
            case 4: return units::meterDb (unitB.outputMeter.getOutput());
            case 5: return units::meterDb (unitA.outputMeter.getOutput());
            case 6: return harmonicsLevel (unitB);
            case 7: return harmonicsLevel (unitA);
            default: return 0.0f;
        }
    }

    float Fairchild670::getReadout (int kind, int, int index, int)
    {
        return kind == 3 ? getMeter (index) : 0.0f;
    }

    void Fairchild670::advanceTime (int milliseconds)
    {
        for (auto* u : { &unitA, &unitB })
        {
            u->inputMeter.advanceTime (milliseconds);
            u->outputMeter.advanceTime (milliseconds);
        }
    }
} // namespace tw::models
