/*
 * Simulates an optical compressor: a detector lights a cell, the cell's resistance sets the gain,
 * and that gain feeds back into the detector for the next sample. OpticalUnit holds this loop;
 * DynamicsLA2A runs one unit on left and right together, or one each on mid and side, with
 * harmonics, oversampling, parallel mix and meters around them. QVDynamicsLA2A is a smaller
 * wrapper around one unit, and QVDynamicsLA3A forwards to an inner model whose Model row it holds
 * at 1. Blocks must arrive in order, as cell, filters and meters carry their state onwards.
 */
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsMeters.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    const ParameterRow DynamicsLA2A::parameterTable[DynamicsLA2A::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 100.0f, "Gain", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Peak Reduction", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Comp/Limit", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Side Gain", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Side Peak Reduction", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Side Comp/Limit", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Model", "" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "In Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid-Side Mode", "" },
        { ParameterCurve::Linear, 0.0f, 480.0f, "Sidechain", "Hz" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Output", "dB" },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Harmonics", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Side Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Oversampling", nullptr },
        { ParameterCurve::Linear, -1.0f, 1.0f, "Time Constant modifier", nullptr },
    };

    namespace
    {
        const double ln10 = std::log (10.0);
        const float ln1000f = static_cast<float> (std::log (1000.0));
    }

    //==============================================================================
    OpticalUnit::OpticalUnit() noexcept
    {
        lightCurve.setup (0.35f, 0.0f, Clipper::oneSidedKnee, 0.25f, 0.0f);
        harmonicsShaper.setup (16.0f, -12.0f, Clipper::quadraticKnee, 0.0f, 0.0f);
    }

    void OpticalUnit::prepare (float rate, int numChannels) noexcept
    {
        // Stored before the design steps below, because designTimeConstants() reads it.
        sampleRate = rate;
        channels = std::clamp (numChannels, 1, 2);

        for (auto* s : { &detectorFilterA, &detectorFilterB, &colourEqA, &colourEqB, &harmonicsLowPass })
            s->setSampleRate (rate);
        for (auto* s : { &presenceFilterA, &presenceFilterB, &harmonicsHighPass })
            s->setSampleRate (rate);

        harmonicsLowPass.designLowPass (5000.0f, 1.42f);
        designSideChain();
        designTimeConstants();
        designVoicing();
    }

    void OpticalUnit::reset() noexcept
    {
        for (auto* s : { &detectorFilterA, &detectorFilterB, &colourEqA, &colourEqB, &harmonicsLowPass })
            s->clear();
        for (auto* s : { &presenceFilterA, &presenceFilterB, &harmonicsHighPass })
            s->clear();

        reductionMeter = reductionDb = 0.0f;
        harmonicsLevel = 0.0f;
        panelLevel = 0.0;
        // A dark cell: 1 Mohm gives a gain of exactly 1 in compress mode, as 1.068 * 1000000 /
        // 1068000 = 1.
        resistance = 1000000.0f;
    }

    void OpticalUnit::setGain (float n) noexcept
    {
        // Below 0.1 the gain falls in a straight line to zero, which a dB law could not reach. The
        // parts meet at 0.1, with 0.707 on the line and -3 dB on the curve; position 1 is 22.2 dB.
        makeUp.setValue (n < 0.1f ? n * 0.707f * 10.0f : units::dbToGain (28.0 * n - 5.8));
    }

    void OpticalUnit::setPeakReduction (float n) noexcept
    {
        drive.setValue (units::dbToGain (34.0 * n));
        // Kept beside the drive because limit mode uses the position itself in level().
        peakReduction = n;
    }

    void OpticalUnit::setModel (int newModel) noexcept
    {
        model = newModel;
        // The attack time depends on the voicing too: redesign it, so that the result does not
        // depend on whether "Model" was set before or after the rate.
        designTimeConstants();
        designVoicing();
    }

    void OpticalUnit::setSidechainAmount (float amount) noexcept
    {
        sidechainAmount = amount;
        designSideChain();
    }

    void OpticalUnit::setTimeModifier (float factor) noexcept
    {
        timeModifier = factor;
        designTimeConstants();
    }

    // Sets how strongly bass drives the detector. Amount 0 cuts 19 dB at 60 Hz and adds 4 dB
    // overall; amount 1 leaves a 1 dB cut at 360 Hz and no overall gain. Both key filters end with
    // the same coefficients.
    void OpticalUnit::designSideChain() noexcept
    {
        const double x = 1.0 - sidechainAmount;
        detectorFilterA.designPeak (static_cast<float> (-1.0 - 18.0 * x),
                                    static_cast<float> (60.0 * std::pow (6.0, 1.0 - x)),
                                    static_cast<float> (0.5 - 0.15 * x));
        detectorFilterA.applyGainDb (static_cast<float> (4.0 * x));
        detectorFilterB.copyCoefficients (detectorFilterA);
    }

    // Coefficients of the form 1 - 10^(-2 / N) cover 99 % of a step in N samples. The modifier
    // divides the attack time but multiplies the two releases: a modifier of 4 with model 0 gives
    // an attack of 0.03 s and releases of 4 s and 40 s.
    void OpticalUnit::designTimeConstants() noexcept
    {
        harmonicsHighPass.designHighPass (16.0f);
        presenceFilterA.designHighPass (2500.0f);
        presenceFilterB.designHighPass (2500.0f);

        const double fs = sampleRate, m = timeModifier;
        const double t = model == 1 ? 0.06 : 0.12;
        attackCoef = 1.0 - std::pow (10.0, -2.0 / (t * fs / m));
        fastReleaseCoef = 1.0 - std::pow (10.0, -2.0 / (fs * m));
        slowReleaseCoef = 1.0 - std::pow (10.0, -2.0 / (fs * 10.0 * m));
        // The reduction meter moves once per level() call, counted here as 32 samples: at 48 kHz
        // that is 1500 steps a second of about 0.027 dB, or 40 dB a second.
        meterFallStep = static_cast<float> (40.0 / (fs / 32.0));
        meterRelease = static_cast<float> (1.0 - std::pow (10.0, -2.0 / (fs / 32.0 * 1.5)));
    }

    void OpticalUnit::designVoicing() noexcept
    {
        // The sign decides what light does to the treble in level(): positive lifts the range
        // above 2.5 kHz as the cell lights up, negative lowers it.
        toneFactor = model == 1 ? 0.75f : -0.55f;
        harmonicsShaper.setup (16.0f, -12.0f, Clipper::quadraticKnee, 0.0f, 0.0f);

        if (model == 1)
        {
            colourEqA.setUnity();
            colourEqB.designPeak (0.6f, 60.0f, 0.5f);
        }
        else
        {
            colourEqA.designPeak (2.5f, 65.0f, 0.7f);
            colourEqB.designPeak (-3.2f, 63.0f, 0.6f);
        }
    }

    // Adds harmonics in place: a scaled, low-passed copy goes through the shaper, is high-passed
    // and is added back between the two colour filters. None of these filters is used by level(),
    // so one unit can do this for one signal and level another.
    void OpticalUnit::processHarmonics (float* x) noexcept
    {
        alignas (16) float h[kBlockSize];

        colourEqA.processInPlace (x);
        blockCopyScaled (h, x, (model == 1 ? 0.6f : 1.1f) * harmonicsAmount);
        harmonicsLowPass.processInPlace (h);
        harmonicsShaper.processResidual (h);
        harmonicsHighPass.processInPlace (h);
        blockAdd (x, h);
        colourEqB.processInPlace (x);

        // A leaky sum, not a plain peak: a steady peak p settles at 99.5 p with the 0.995 factor.
        // Higher rates leak less per block because their blocks last less time.
        harmonicsLevel = (blockPeak (h) * 0.5f + harmonicsLevel) * (sampleRate <= 48000.0f ? 0.995f : 0.9978f);

        // Ends the decay before it reaches denormal values, and clears a NaN or infinity that the
        // sum would otherwise keep for good.
        if (harmonicsLevel < 1.0e-8f || ! std::isfinite (harmonicsLevel))
            harmonicsLevel = 0.0f;
    }

    // Compresses one or two channels with one shared gain. A sample's gain uses the resistance
    // left by the sample before it, and the key is multiplied by a matching detector gain, so the
    // cell reacts as if fed from the output. keyB may be null and is used only with two channels.
    void OpticalUnit::level (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept
    {
        const float a = drive.next();
        const float b = makeUp.next();

        alignas (16) float d[kBlockSize], g[kBlockSize], light[kBlockSize];

        detectorFilterA.process (d, keyA);

        if (channels == 2 && keyB != nullptr)
        {
            alignas (16) float db[kBlockSize];
            detectorFilterB.process (db, keyB);
            blockMaxAbs (d, db);
        }
        else
        {
            blockAbs (d);
        }

        // The cell's resistance and the gains are float (the light level stays double).
        const float p = peakReduction;
        const double fs = sampleRate;
        // Falls from 2700 at position 0 to 810 at position 1. It keeps the limiting detector
        // sensitive when the cell is bright: at 1000 ohm and position 1 the detector gain is 0.027
        // while the audio gain is 0.016, so the light is driven harder.
        const float limitDetectorOffset = (1.0f - 0.7f * p) * 2700.0f;
        const bool limit = limitMode != 0;
        float r = resistance;
        double level = panelLevel;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // The cell forms a divider with 68000 ohm: an equal resistance gives 0.534, about
            // -5.45 dB. Limit mode comes out 1.7 % higher.
            const float gain = r * (limit ? 1.086f : 1.068f) / (r + 68000.0f);
            const float detectorGain = limit ? (r + limitDetectorOffset) * 1.068f / (r + 70700.0f) : gain;
            g[i] = gain;

            const double e = static_cast<double> (d[i] * detectorGain * a) - level;
            double k;

            // Attack applies while the demand is at or above the level. Release is fast above 0.57
            // and slow from 0.47 down; between them the time stretches as the light fades, for
            // example 10^0.5 = 3.2 s at 0.52. There expm1 keeps a tiny result accurate where 1 -
            // exp would lose digits.
            if (e >= 0.0)
                k = attackCoef;
            else if (level > 0.57)
                k = fastReleaseCoef;
            else if (level > 0.47) // 1 - 10^(-2 / (10^((0.57 - g) 10) fs)): a release of 1 to 10 s
                k = -std::expm1 (-2.0 * ln10 / (std::exp ((0.57 - level) * 10.0 * ln10) * fs));
            else
                k = slowReleaseCoef;

            level += e * k;

            if (! std::isfinite (level))
                level = 1.0e-6; // a non-finite key must not stick the cell

            const float l = lightCurve.evaluateKnee (static_cast<float> (level));
            light[i] = l;

            // o = (1 - L)^1.5 below 1, -(L - 1)^1.5 above; R = 1000 * 1000^o. A dark cell (L = 0)
            // is exactly 1 Mohm.
            if (l <= 0.0f)
            {
                r = 1000000.0f;
                continue;
            }

            // With L = 0.25, u is 0.75, o is 0.65 and R is about 88.8 kohm, which gives the next
            // sample a gain of 0.605 in compress mode.
            const float u = l < 1.0f ? 1.0f - l : l - 1.0f;
            const float o = l < 1.0f ? u * std::sqrt (u) : -u * std::sqrt (u);
            r = 1000.0f * std::exp (o * ln1000f);
        }

        // The floor keeps the stored level off zero and out of the denormal range during long
        // silence.
        panelLevel = std::max (level, 1.0e-6);
        resistance = r;

        const float reduction = 20.0f * std::log10 (std::max (g[0], 1.0e-30f));

        // More reduction is a more negative number. In that direction the meter moves by a fixed
        // step and stops at the target; on the way back it closes a fixed share of the gap per
        // call.
        if (reductionDb > reduction)
            reductionDb = std::max (reductionDb - meterFallStep, reduction);
        else
            reductionDb += (reduction - reductionDb) * meterRelease;

        reductionMeter = reductionDb;

        blockScale (light, toneFactor);

        for (int c = 0; c < channels; ++c)
        {
            alignas (16) float t[kBlockSize];
            (c == 0 ? presenceFilterA : presenceFilterB).process (t, in[c].data());
            // The high-passed signal is weighted by light and tone before it joins the input, so
            // the treble changes more the brighter the cell is.
            blockMultiply (t, light);

            float* o = out[c].data();

            for (int i = 0; i < kBlockSize; ++i)
                o[i] = (in[c][i] + t[i]) * g[i] * b;
        }
    }

    float OpticalUnit::readReductionMeter() noexcept
    {
        const float value = reductionMeter;
        // Each read shrinks the published value by 4 %, so the meter falls back to zero once
        // level() no longer runs; the next level() call overwrites it.
        reductionMeter -= reductionMeter * 0.04f;
        return value;
    }

    float OpticalUnit::readHarmonicsMeter() noexcept
    {
        // Takes 2 % off the same sum that processHarmonics() builds, so how often it is read
        // affects the value shown. A sum of 1 reads 0, 100 reads 14, and below 1e-5 it reports
        // -1000.
        harmonicsLevel -= harmonicsLevel * 0.02f;
        return harmonicsLevel < 1.0e-5f ? -1000.0f : 7.0f * std::log10 (harmonicsLevel);
    }

    //==============================================================================
    DynamicsLA2A::DynamicsLA2A()
    {
        inputGain.setValue (1.0f);

        for (auto& o : oversamplers)
        {
            o.setFactor (2);
            o.reset();
        }

        prepare (44100.0f, 2, 2);
        reset();

        for (auto& m : inputMeter)
            m.setFastAttack (false);
        for (auto& m : outputMeter)
            m.setFastAttack (false);
    }

    void DynamicsLA2A::reset()
    {
        stereoUnit.reset();
        midUnit.reset();
        sideUnit.reset();

        for (auto& o : oversamplers)
            o.reset();
    }

    void DynamicsLA2A::prepareInternal (float rate, int numInputs) noexcept
    {
        channels = std::clamp (numInputs, 1, 2);
        sampleRate = units::sanitiseRate (rate);

        // Units and meters get as many blocks per incoming block as the oversampling factor, so
        // they are designed for the higher rate: 48 kHz at factor 2 gives 96 kHz. sampleRate
        // itself keeps the outside rate.
        const float r = sampleRate * static_cast<float> (oversampling);
        stereoUnit.prepare (r, channels);
        midUnit.prepare (r, 1);
        sideUnit.prepare (r, 1);

        for (auto& m : inputMeter)
            m.setSampleRate (r);
        for (auto& m : outputMeter)
            m.setSampleRate (r);
    }

    void DynamicsLA2A::prepare (float rate, int numInputs, int numOutputs)
    {
        takeControls();
        outputsCount = std::clamp (numOutputs, 0, 2);
        prepareInternal (rate, numInputs);
    }

    // Rows 0 to 2 go to the stereo and mid units together, so Mid-Side Mode can be switched
    // without setting them again; rows 3 to 5 belong to the side unit. Model, Sidechain and the
    // time modifier go to all three units.
    void DynamicsLA2A::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0:
                stereoUnit.setGain (n);
                midUnit.setGain (n);
                break;
            case 1:
                stereoUnit.setPeakReduction (n);
                midUnit.setPeakReduction (n);
                break;
            case 2:
                stereoUnit.setLimitMode (static_cast<int> (value));
                midUnit.setLimitMode (static_cast<int> (value));
                break;
            case 3: sideUnit.setGain (n); break;
            case 4: sideUnit.setPeakReduction (n); break;
            case 5: sideUnit.setLimitMode (static_cast<int> (value)); break;
            case 6:
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->setModel (static_cast<int> (value));
                break;
            case 7: inputGain.setValue (units::dbToGain (value)); break;
            case 8: midSide = value > 0.5f; break;
            case 9:
                // The row runs against the unit's scale: 0 Hz passes amount 1, the weakest bass
                // cut, and 480 Hz passes amount 0, the strongest.
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->setSidechainAmount (1.0f - n);
                break;
            case 10: parallelMix.setValue (n); break;
            case 11: outputGain.setValue (units::dbToGain (value)); break;
            case 12:
            case 13:
                for (auto* m : { &inputMeter[0], &inputMeter[1], &outputMeter[0], &outputMeter[1] })
                {
                    if (index == 12)
                        m->setSensitivityDb (value);
                    else
                        m->setCeilingDb (value);
                }
                break;
            case 14:
            {
                // The bottom of the row drops to 0.02, about -34 dB, where its value of -15 dB
                // would still give 0.178.
                const float amount = n < 0.001f ? 0.02f : units::dbToGain (value);
                midUnit.setHarmonicsAmount (amount);
                sideUnit.setHarmonicsAmount (amount);
                break;
            }
            case 15:
            case 16:
                (index == 15 ? midSolo : sideSolo) = value > 0.5f;
                midUnit.setOutputEnabled (midSolo || ! sideSolo);
                sideUnit.setOutputEnabled (sideSolo || ! midSolo);
                break;
            case 17:
            {
                const int factor = units::oversamplingFactorOf (value);

                if (factor != oversampling)
                {
                    oversampling = factor;

                    for (auto& o : oversamplers)
                    {
                        // Factor 1 bypasses the oversamplers, so they are set to 2 instead. They
                        // are cleared only when the factor really changes, which keeps their
                        // history otherwise.
                        o.setFactor (factor == 1 ? 2 : factor);
                        o.reset();
                    }
                }

                prepareInternal (sampleRate, channels);
                break;
            }
            case 18:
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->setTimeModifier (std::pow (2.0f, 2.0f * value));
                break;
            default:
                break;
        }
    }

    // Processes one block at the working rate. The mid and side units first add harmonics to the
    // left and right copies, in stereo mode too; only then does the mode choose one linked unit or
    // the mid-side pair. The input array holds the channels followed by the side chains.
    void DynamicsLA2A::route (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept
    {
        copy[0].copyFrom (in[0]);
        midUnit.processHarmonics (copy[0].data());

        if (channels == 2)
        {
            copy[1].copyFrom (in[1]);
            sideUnit.processHarmonics (copy[1].data());
        }

        if (! midSide || channels < 2)
        {
            // The unit's input set: the copies, then the side chains.
            const float* keyA = numSideChains > 0 ? in[channels].data() : copy[0].data();
            const float* keyB = nullptr;

            // With one side chain the index is 2 + 1 - 1 = 2, the block keyA already uses, so it
            // keys both channels; with two the second channel takes in[3].
            if (channels == 2)
                keyB = numSideChains > 0 ? in[channels + numSideChains - 1].data() : copy[1].data();

            inputMeter[0].processMono (copy[0]);
            if (channels == 2)
                inputMeter[1].processMono (copy[1]);

            stereoUnit.level (out, copy, keyA, keyB);

            outputMeter[0].processMono (out[0]);
            if (channels == 2)
                outputMeter[1].processMono (out[1]);
            return;
        }

        SampleBlock& mid = work[0];
        SampleBlock& side = work[1];

        // Side is (L - R) * 2, four times the scale that pairs with this mid, so its detector gets
        // 12 dB more. L = 1 and R = 0.5 give mid 0.75 and side 1.0.
        for (int i = 0; i < kBlockSize; ++i)
        {
            mid[i] = (copy[0][i] + copy[1][i]) * 0.5f;
            side[i] = (copy[0][i] - copy[1][i]) * 2.0f;
        }

        inputMeter[0].processMono (mid);
        inputMeter[1].processMono (side);

        alignas (16) float keyMid[kBlockSize], keySide[kBlockSize];

        // A single side chain has no left and right to decode, so both units take it as it is.
        if (numSideChains == 1)
        {
            blockCopyScaled (keyMid, in[2].data(), 1.0f);
            blockCopyScaled (keySide, in[2].data(), 1.0f);
        }
        else if (numSideChains >= 2)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                keyMid[i] = (in[2][i] + in[3][i]) * 0.5f;
                keySide[i] = (in[2][i] - in[3][i]) * 2.0f;
            }
        }
        else
        {
            blockCopyScaled (keyMid, mid.data(), 1.0f);
            blockCopyScaled (keySide, side.data(), 1.0f);
        }

        midUnit.level (&out[0], &mid, keyMid, nullptr);
        sideUnit.level (&out[1], &side, keySide, nullptr);
        // Takes back the factor of four before metering and decoding: a side of 1.0 becomes 0.25,
        // and with mid at 0.75 the sum and difference return 1 and 0.5 at unity gain.
        out[1].scale (0.25f);

        outputMeter[0].processMono (out[0]);
        outputMeter[1].processMono (out[1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float m = out[0][i], s = out[1][i];
            out[0][i] = m + s;
            out[1][i] = m - s;
        }
    }

    void DynamicsLA2A::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();
        numSideChains = std::clamp (numSideChains, 0, 2);

        // Advanced on each block, even when switched off, so no ramp is left waiting for the
        // switch.
        const float i = inputGain.next();
        const float mix = parallelMix.next();
        const float o = outputGain.next();

        if (active == 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                inputMeter[c].processSilence();
                outputMeter[c].processSilence();
                outputs[c].copyFrom (inputs[c]);

                // With oversampling the bypassed signal takes the same delay as the dry path
                // below, so switching does not shift it in time.
                if (oversampling > 1)
                    oversamplers[c].delayDry (outputs[c]);
            }

            copyMonoToSecondOutput (outputs);
            return;
        }

        const int numBlocks = channels + numSideChains;

        // Side chains get the input gain too, so it raises the key along with the audio.
        for (int b = 0; b < numBlocks; ++b)
            dry[b].setScaled (inputs[b], i);

        if (oversampling == 1)
        {
            route (outputs, dry, numSideChains);
        }
        else
        {
            const int parts = oversampling;

            for (int b = 0; b < numBlocks; ++b)
                oversamplers[b].upsample (upsampled[b], dry[b]);

            // Parts run in time order, since each continues from the cell and filter state the
            // last one left.
            for (int part = 0; part < parts; ++part)
            {
                for (int b = 0; b < numBlocks; ++b)
                    sub[b].load (upsampled[b] + part * kBlockSize);

                route (subOut, sub, numSideChains);

                for (int c = 0; c < channels; ++c)
                    std::copy (subOut[c].data(), subOut[c].data() + kBlockSize, results[c] + part * kBlockSize);
            }

            for (int c = 0; c < channels; ++c)
            {
                oversamplers[c].downsample (outputs[c].data(), results[c]);
                // Delays the dry block in place to line it up with the oversampled signal for the
                // mix; this must come after the upsampler has read it.
                oversamplers[c].delayDry (dry[c]);
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            float* out = outputs[c].data();
            const float* d = dry[c].data();

            // Parallel at 25 % with an output gain of 2 gives 1.5 times dry plus 0.5 times wet.
            // The dry part already carries the input gain.
            for (int k = 0; k < kBlockSize; ++k)
                out[k] = d[k] * (1.0f - mix) * o + out[k] * mix * o;
        }

        copyMonoToSecondOutput (outputs);
    }

    void DynamicsLA2A::copyMonoToSecondOutput (SampleBlock* outputs) noexcept
    {
        // A mono input with two outputs: both carry the result (nothing else writes the second).
        if (channels == 1 && outputsCount > 1)
            outputs[1].copyFrom (outputs[0]);
    }

    float DynamicsLA2A::getMeter (int index)
    {
        switch (index)
        {
            case 6: return midUnit.readHarmonicsMeter();
            case 7: return sideUnit.readHarmonicsMeter();
            default: return readDynamicsMeter (index, midSide && channels == 2, channels, stereoUnit, midUnit, sideUnit, inputMeter, outputMeter);
        }
    }

    void DynamicsLA2A::advanceTime (int milliseconds)
    {
        for (auto* m : { &inputMeter[0], &inputMeter[1], &outputMeter[0], &outputMeter[1] })
            m->advanceTime (milliseconds);
    }

    //==============================================================================
    const ParameterRow QVDynamicsLA2A::parameterTable[QVDynamicsLA2A::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 100.0f, "Gain", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Peak Reduction", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Comp/Limit", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Sidechain", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
    };

    QVDynamicsLA2A::QVDynamicsLA2A()
    {
        prepare (44100.0f, 2, 2);
        reset();
    }

    void QVDynamicsLA2A::reset()
    {
        unit.reset();
    }

    void QVDynamicsLA2A::prepare (float rate, int numInputs, int numOutputs)
    {
        takeActiveSwitch();
        drainRows();
        channels = std::clamp (numInputs, 1, 2);
        outputsCount = std::clamp (numOutputs, 0, 2);
        unit.prepare (units::sanitiseRate (rate), channels);
    }

    void QVDynamicsLA2A::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0: unit.setGain (n); break;
            case 1: unit.setPeakReduction (n); break;
            case 2: unit.setLimitMode (static_cast<int> (value)); break;
            // Passed straight on, unlike the larger model's row: 0 is the strongest bass cut and
            // 100 the weakest.
            case 3: unit.setSidechainAmount (n); break;
            case 4: parallelMix.setValue (n); break;
            case 5: outputGain.setValue (units::dbToGain (value)); break;
            default: break;
        }
    }

    // Runs the single unit without harmonics, oversampling or a test of the active switch. The
    // inputs are read again for the parallel mix after the outputs are written, so the two must
    // not overlap.
    void QVDynamicsLA2A::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeActiveSwitch();
        drainRows();
        numSideChains = std::clamp (numSideChains, 0, 2);

        const float mix = parallelMix.next();
        const float o = outputGain.next();
        const float* keyA = numSideChains > 0 ? inputs[channels].data() : inputs[0].data();
        const float* keyB = channels == 2 ? (numSideChains > 0 ? inputs[channels + numSideChains - 1].data() : inputs[1].data()) : nullptr;

        unit.level (outputs, inputs, keyA, keyB);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                outputs[c][i] = outputs[c][i] * mix * o + inputs[c][i] * (1.0f - mix) * o;

        if (channels == 1 && outputsCount > 1)
            outputs[1].copyFrom (outputs[0]);
    }

    float QVDynamicsLA2A::getMeter (int index)
    {
        return index == 0 ? unit.readReductionMeter() : 0.0f;
    }

    //==============================================================================
    QVDynamicsLA3A::QVDynamicsLA3A()
    {
        inner.setParameter (6, 1.0f, false);
        inner.prepare (44100.0f, 2, 2); // takes the voicing at once
    }

    void QVDynamicsLA3A::reset()
    {
        // Set again on each reset, so the inner model returns to this voicing.
        inner.setParameter (6, 1.0f, false);
        inner.reset();
    }

    int QVDynamicsLA3A::latencyNow() noexcept
    {
        // The inner model is asked on each call, so the figure follows its current description.
        EffectDescription innerDescription;
        inner.describe (innerDescription);
        return innerDescription.latencySamples;
    }

    float QVDynamicsLA3A::forward (int row, float plain, float normalised) noexcept
    {
        // Row 6 selects the voicing and must stay at 1, so a write to it is dropped and answered
        // with 0.
        if (row == 6)
            return 0.0f;

        inner.setParameter (row, plain, false);
        return normalised;
    }
} // namespace tw::models
