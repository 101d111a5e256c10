/*
 * Compresses audio with a feedback detector, either on one or two linked channels or on a mid and
 * a side signal with settings of their own. Each unit turns its key into charge on simulated
 * capacitors, lets that charge lower its own detector gain, and applies one gain curve to its
 * channels. applyParameter spreads the rows over three such units, and process runs either the
 * stereo unit or the mid and side pair, then blends in the uncompressed signal. Controls are taken
 * before any audio is handled. The setters write coefficients and capacitor charge that compress
 * also uses, so they must not overlap it.
 */
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/dynamics/DynamicsMeters.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // The position in this table is the index that applyParameter switches on, so rows cannot be
    // reordered here alone. Rows 5 to 9 repeat rows 0 to 4 for the side unit, which is what makes
    // the "index - 5" mapping there work.
    const ParameterRow DynamicsSSL4000::parameterTable[DynamicsSSL4000::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "Threshold", "dB" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Attack", "" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Ratio", "" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Release", "" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Make-up", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Side Threshold", "dB" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Side Attack", "" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Side Ratio", "" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Side Release", "" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Side Make-up", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Gain", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mode", "" },
        { ParameterCurve::Linear, 0.0f, 480.0f, "Sidechain", "Hz" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Output", "dB" },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Linear, -24.0f, 0.0f, "Fondo scala gain reduction", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Side Solo", "" },
    };

    // The same 20 rows in the same order, except that attack, ratio and release (rows 1 to 3 and 6
    // to 8) carry physical ranges on exponential curves instead of plain 0 to 1 positions.
    const ParameterRow QVDynamicsSSL4000::parameterTable[QVDynamicsSSL4000::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "Threshold", "dB" },
        { ParameterCurve::Exponential, 0.1f, 30.0f, "Attack", "mSec" },
        { ParameterCurve::Exponential, 2.0f, 10.0f, "Ratio", "" },
        { ParameterCurve::Exponential, 0.1f, 1.3f, "Release", "Sec" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Make-up", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Side Threshold", "dB" },
        { ParameterCurve::Exponential, 0.1f, 30.0f, "Side Attack", "mSec" },
        { ParameterCurve::Exponential, 2.0f, 10.0f, "Side Ratio", "" },
        { ParameterCurve::Exponential, 0.1f, 1.3f, "Side Release", "Sec" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Side Make-up", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Gain", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mode", "" },
        { ParameterCurve::Linear, 0.0f, 480.0f, "Sidechain", "Hz" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Parallel", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Output", "dB" },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Linear, -24.0f, 0.0f, "Fondo scala gain reduction", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid Solo", "" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Side Solo", "" },
    };

    //==============================================================================
    BusCompressorUnit::BusCompressorUnit() noexcept
    {
        // The setters may run in any order here, although each timing setter also uses the other's
        // resistance: prepare comes last and recomputes the coefficients from the final values.
        // The 10 Hz side-chain setting lies below the 20 Hz limit, so the filter starts as a
        // pass-through.
        drive.setValueImmediately (1.0f);
        makeUp.setValueImmediately (1.0f);
        setThreshold (0.5f);
        setRatio (0.5f);
        setAttack (0.5f);
        setRelease (0.5f);
        sidechainHz = 10.0f;
        prepare (44100.0f, 2);
    }

    void BusCompressorUnit::prepare (float rate, int numChannels) noexcept
    {
        // The rate has to be stored before updateTiming, and given to the filters before they are
        // designed, because both calculations depend on it.
        sampleRate = rate;
        channels = std::clamp (numChannels, 1, 2);

        for (auto* s : { &controlFilter, &sidechainFilterA, &sidechainFilterB })
            s->setSampleRate (rate);

        controlFilter.designLowPassMatched (15000.0f);
        designSideChain();
        updateTiming();
    }

    void BusCompressorUnit::reset() noexcept
    {
        // Settings, coefficients and the release mode survive; only signal state is cleared. With
        // control at 0 the next block starts without gain reduction.
        controlFilter.clear();
        sidechainFilterA.clear();
        sidechainFilterB.clear();
        capacitor1 = capacitor2 = 0.0;
        control = 0.0f;
        reductionMeter = 0.0f;
    }

    void BusCompressorUnit::setThreshold (float n) noexcept
    {
        thresholdSlope = 0.042f;
        // A higher position gives a larger term, which compress turns into less detector gain and
        // so a higher threshold. At n = 1 the term is 0.2291, or -38.0 dB at the detector; at n =
        // 0 it is -0.0071, or +1.2 dB.
        thresholdTerm = static_cast<float> ((std::pow (static_cast<double> (n), 1.1) * 12.37 - 0.37) * 0.25454545 * 0.075);
    }

    void BusCompressorUnit::setAttack (float n) noexcept
    {
        // Five segments joined end to end. The factor 4.995 keeps n = 1 inside the last one (k =
        // 4, f = 0.995). For n = 0.5, b = 2.4975, so k = 2, f = 0.4975 and r is about 17553 ohms.
        // Each segment starts at the resistance and knee offset where the previous one ends, so
        // sweeping the control causes no jump.
        const double b = 4.995 * n;
        const int k = std::clamp (static_cast<int> (b), 0, 4);
        const double f = b - k;
        double r = 0.0, d = 0.0, e = 0.06 * f;

        switch (k)
        {
            case 0:
                r = 820.0 + 1880.0 * f;
                d = 0.6;
                e = 0.05 * f;
                break;
            case 1:
                r = 2700.0 + 5500.0 * f;
                d = 0.55;
                break;
            case 2:
                r = 8200.0 + 18800.0 * f;
                d = 0.49;
                break;
            case 3:
                r = 27000.0 + 55000.0 * f;
                d = 0.43;
                break;
            default:
                r = 82000.0 + 188000.0 * f;
                d = 0.37;
                break;
        }

        attackResistance = static_cast<float> (r);
        // Over n from 0 to 1 this falls from 0.3 to about 0.0103, so the knee stays positive.
        // Changing d or e in one segment must preserve that, and the match with its neighbours.
        const float g = static_cast<float> (d - e - 0.3);
        attackKnee.setup (2.0f * g, 0.0f, Clipper::oneSidedKnee, g, 0.0f);
        updateTiming();
    }

    void BusCompressorUnit::setRatio (float n) noexcept
    {
        // With n up to 1, b stays below 2, which leaves two segments. They meet at a gain of 14
        // and d = 0.07: the lower one ends at 7 + 7 and 0.0035 * 20, and the upper one starts
        // there.
        const double b = 1.998 * n;
        const int k = static_cast<int> (b);
        const double f = b - k;
        double d;

        if (k == 1)
        {
            ratioGain = static_cast<float> (30.0 * f * f + 14.0);
            d = 0.12 * f + 0.07;
        }
        else
        {
            ratioGain = static_cast<float> (7.0 * f * f + 7.0);
            d = 0.0035 * std::pow (20.0, f);
        }

        ratioKnee.setup (static_cast<float> (d), 0.0f, Clipper::oneSidedKnee, static_cast<float> (0.6 * d), 0.0f);
    }

    void BusCompressorUnit::setRelease (float n) noexcept
    {
        // Three resistance segments run from 180k to 1.2M ohms, then the top of the range is a
        // fixed 750k with automatic release. That begins at b = 1, so at n of about 0.866.
        const double b = 1.155 * n;
        const double r = 3.0 * b;
        const int k = static_cast<int> (r);
        const double f = r - k;
        double resistanceOhms;

        switch (k)
        {
            case 1: resistanceOhms = 270000.0 + 290000.0 * f; break;
            case 2: resistanceOhms = 560000.0 + 640000.0 * f; break;
            case 3: resistanceOhms = 750000.0; break;
            default: resistanceOhms = 180000.0 + 90000.0 * f; break;
        }

        releaseResistance = static_cast<float> (resistanceOhms);

        // Acts only on a change of mode, since repeating it would split the charge again. Sharing
        // it 90 to 10 keeps the sum equal to the old capacitor1, so the control value does not
        // jump.
        if (b >= 1.0 && ! autoRelease)
        {
            autoRelease = true;
            capacitor2 = 0.1 * capacitor1;
            capacitor1 = 0.9 * capacitor1;
        }
        else if (b < 1.0 && autoRelease)
        {
            // The manual mode reads capacitor1 alone, so the second charge is folded into it to
            // keep the control value continuous.
            autoRelease = false;
            capacitor1 += capacitor2;
        }

        updateTiming();
    }

    void BusCompressorUnit::setSidechainHz (float hz) noexcept
    {
        sidechainHz = hz;
        designSideChain();
    }

    void BusCompressorUnit::updateTiming() noexcept
    {
        // Per-sample steps of 1 / (R C fs), with C of 0.47 and 6.8 microfarads. At 820 ohms and
        // 44100 Hz, attackCharge is about 0.0588. The larger capacitor charges about 14.5 times
        // more slowly and drains with a fixed 0.6188 s constant, whatever the release setting.
        // Call this after any change of rate or resistance.
        const double fs = sampleRate;
        attackCharge = 1.0 / (attackResistance * 0.00000047 * fs);
        autoCharge = 1.0 / (attackResistance * 0.0000068 * fs);
        releaseDischarge = 1.0 / (releaseResistance * 0.00000047 * fs);
        autoDischarge = 1.0 / (fs * 0.6188);
    }

    void BusCompressorUnit::designSideChain() noexcept
    {
        // Settings up to and including 20 Hz switch the high-pass off. Filter B takes the same
        // coefficients so that both keys are weighted alike.
        if (sidechainHz > 20.0f)
            sidechainFilterA.designHighPass (sidechainHz);
        else
            sidechainFilterA.setUnity();

        sidechainFilterB.copyCoefficients (sidechainFilterA);
    }

    void BusCompressorUnit::compress (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept
    {
        // Both gains advance once per block and hold for all its samples, so compress should run
        // once per block for their smoothing to progress.
        const float a = drive.next();
        const float m = makeUp.next();

        alignas (16) float sA[kBlockSize], sB[kBlockSize], v[kBlockSize];
        // Without a second key, a two-channel unit is steered by the first key alone.
        const bool twoKeys = channels == 2 && keyB != nullptr;

        sidechainFilterA.process (sA, keyA);
        if (twoKeys)
            sidechainFilterB.process (sB, keyB);

        // Each sample's detector gain depends on the control value of the sample before, so this
        // loop must run in order. One unit of control lowers the detector gain by 0.042 * 166,
        // about 7 dB.
        for (int i = 0; i < kBlockSize; ++i)
        {
            // 10^((slope control + term) (-166) / 20), with the previous sample's control.
            const float h = std::exp ((thresholdSlope * control + thresholdTerm) * (-166.0f / 20.0f * 2.30258509f)) * 8.0f * a;
            float l = std::abs (sA[i] * h);

            // The louder key decides, and both channels later get the same gain, which keeps the
            // stereo balance steady.
            if (twoKeys)
                l = std::max (l, std::abs (sB[i] * h));

            // The cap at 11 bounds the drive to the attack stage however loud the key is.
            const float t = std::min (ratioKnee.evaluateKnee (l) * ratioGain, 11.0f);
            double u;

            if (autoRelease)
            {
                // The difference is taken once, before either capacitor moves, so both charge from
                // the same value. The small one follows short peaks and drains at the release
                // rate; the large one gathers sustained level and lets go slowly.
                const double w = attackKnee.evaluateKnee (t) - (capacitor1 + capacitor2);
                capacitor1 += w * attackCharge - releaseDischarge * capacitor1;
                capacitor2 += w * autoCharge - autoDischarge * capacitor2;
                u = capacitor1 + capacitor2;
            }
            else
            {
                const double w = attackKnee.evaluateKnee (t) - capacitor1;

                // In manual mode capacitor2 does not enter the control value; its leftover charge
                // fades while the unit charges, and setRelease overwrites it when automatic
                // release returns.
                if (w > 0.0)
                    capacitor2 *= 0.9;

                capacitor1 += w * attackCharge - capacitor1 * releaseDischarge;
                u = capacitor1;
            }

            if (! std::isfinite (u))
            {
                // A non-finite key: start the network again rather than hold NaN for ever.
                capacitor1 = capacitor2 = 0.000001;
                u = 0.0;
            }

            // The feedback uses this unfiltered value; the 15 kHz low-pass below smooths only the
            // copy that becomes the audio gain.
            control = static_cast<float> (u);
            v[i] = control;
        }

        // A tiny positive floor stops the charge from decaying towards subnormal numbers in
        // silence. Its effect on the gain is under 0.00002 dB.
        capacitor1 = std::max (capacitor1, 0.000001);
        capacitor2 = std::max (capacitor2, 0.000001);

        controlFilter.processInPlace (v);
        // Must come before the next loop, which overwrites v with gains. The meter takes the first
        // sample of the block at -7.68 dB per unit of control, the same law as the gain (20 *
        // 0.384), leaving out drive and make-up.
        reductionMeter = v[0] * -7.68f;

        for (int i = 0; i < kBlockSize; ++i)
            v[i] = std::exp (-0.384f * 2.30258509f * v[i]) * a * m; // 10^(-0.384 v)

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                out[c][i] = in[c][i] * v[i];
    }

    float BusCompressorUnit::readReductionMeter() noexcept
    {
        // Each read shrinks the stored value, so -10 dB is followed by -9.6 dB. While compress
        // runs, every block replaces it; the fall shows once compress stops being called.
        const float value = reductionMeter;
        reductionMeter -= reductionMeter * 0.04f;
        return value;
    }

    //==============================================================================
    DynamicsSSL4000::DynamicsSSL4000()
    {
        // Gives a usable stereo model at 44.1 kHz before the owner calls prepare with the real
        // format.
        prepare (44100.0f, 2, 2);
        reset();

        for (auto& m : inputMeter)
            m.setFastAttack (false);
        for (auto& m : outputMeter)
            m.setFastAttack (false);
    }

    void DynamicsSSL4000::reset()
    {
        stereoUnit.reset();
        midUnit.reset();
        sideUnit.reset();
    }

    void DynamicsSSL4000::prepare (float rate, int numInputs, int numOutputs)
    {
        // Controls are taken before the units are prepared, so coefficients a setter computes at
        // the old rate are computed again at the new one.
        takeControls();
        channels = std::clamp (numInputs, 1, 2);
        outputsCount = std::clamp (numOutputs, 0, 2);
        sampleRate = units::sanitiseRate (rate);
        stereoUnit.prepare (sampleRate, channels);
        // Mid and side are single signals, so these units have one channel whatever the input
        // format.
        midUnit.prepare (sampleRate, 1);
        sideUnit.prepare (sampleRate, 1);
        // The detectors keep their own rate.
    }

    void DynamicsSSL4000::applyParameter (int index, float value, float n) noexcept
    {
        // Rows 0 to 4 go to the stereo and mid units together, so switching "Mode" finds both with
        // the same settings. Side rows are shifted down by 5: index 7 becomes row 2, the ratio of
        // the side unit.
        BusCompressorUnit* mainUnits[2] = { &stereoUnit, &midUnit };
        const bool side = index >= 5 && index <= 9;
        const int row = side ? index - 5 : index;

        if (index <= 9)
        {
            for (int u = 0; u < (side ? 1 : 2); ++u)
            {
                BusCompressorUnit& unit = side ? sideUnit : *mainUnits[u];

                switch (row)
                {
                    case 0: unit.setThreshold (n); break;
                    case 1: unit.setAttack (n); break;
                    case 2: unit.setRatio (n); break;
                    case 3: unit.setRelease (n); break;
                    default: unit.getMakeUp().setValue (units::dbToGain (value)); break;
                }
            }
            return;
        }

        switch (index)
        {
            case 10:
            {
                // The drive acts inside the units, on both detector and audio, while the input
                // meters are fed the raw input and so need the same gain separately. The
                // uncompressed share of the mix does not receive it.
                const float g = units::dbToGain (value);

                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->getDrive().setValue (g);

                inputMeter[0].setInputGain (g);
                inputMeter[1].setInputGain (g);
                break;
            }
            case 11: midSide = value > 0.5f; break;
            case 12:
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->setSidechainHz (value);
                break;
            case 13: parallelMix.setValue (n); break;
            case 14: outputGain.setValue (units::dbToGain (value)); break;
            case 15:
            case 16:
                for (auto* m : { &inputMeter[0], &inputMeter[1], &outputMeter[0], &outputMeter[1] })
                {
                    if (index == 15)
                        m->setSensitivityDb (value);
                    else
                        m->setCeilingDb (value);
                }
                break;
            case 17:
                // The row runs from -24 to 0 dB; the units get it as a positive number.
                for (auto* u : { &stereoUnit, &midUnit, &sideUnit })
                    u->setMeterFullScale (-value);
                break;
            case 18:
            case 19:
                (index == 18 ? midSolo : sideSolo) = value > 0.5f;
                // Each enable depends on both solo flags, so either row updates both units. With
                // neither or both soloed, both stay on; with one soloed, the other's make-up is
                // disabled.
                midUnit.getMakeUp().setEnabled (midSolo || ! sideSolo);
                sideUnit.getMakeUp().setEnabled (sideSolo || ! midSolo);
                break;
            default:
                break;
        }
    }

    void DynamicsSSL4000::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();
        numSideChains = std::clamp (numSideChains, 0, 2);

        // Advanced ahead of the branches, so the smoothing moves on in either mode and while the
        // model is inactive.
        const float p = parallelMix.next();
        const float o = outputGain.next();

        if (! midSide || channels < 2)
        {
            for (int c = 0; c < channels; ++c)
                inputMeter[c].processMono (inputs[c]);

            if (active != 0)
            {
                // External keys follow the audio channels in inputs. For stereo, one side-chain
                // puts inputs[2] on both keys and two give inputs[2] and inputs[3]; with none, the
                // audio keys itself. A mono unit uses just the first key.
                const float* keyA = numSideChains > 0 ? inputs[channels].data() : inputs[0].data();
                const float* keyB = nullptr;

                if (channels == 2)
                    keyB = numSideChains > 0 ? inputs[channels + numSideChains - 1].data() : inputs[1].data();

                stereoUnit.compress (outputs, inputs, keyA, keyB);

                // At p = 0.25 a quarter is compressed and three quarters dry, both times the
                // output gain. The input is read again after compress has written outputs, so the
                // dry share relies on the two not sharing memory.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < kBlockSize; ++i)
                        outputs[c][i] = outputs[c][i] * p * o + inputs[c][i] * (1.0f - p) * o;
            }
            else
            {
                // An inactive model passes the input on without the output gain.
                for (int c = 0; c < channels; ++c)
                    outputs[c].copyFrom (inputs[c]);
            }

            for (int c = 0; c < channels; ++c)
                outputMeter[c].processMono (outputs[c]);

            if (channels == 1 && outputsCount > 1)
                outputs[1].copyFrom (outputs[0]); // a mono input feeds both outputs
            return;
        }

        // These names refer to the output blocks themselves, which hold mid and side until the
        // final loop decodes them.
        SampleBlock& mid = outputs[0];
        SampleBlock& side = outputs[1];
        SampleBlock ms[2];

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Mid is halved here but side is not, so the side detector and input meter see the
            // full difference. Left 1 and right 0.5 give mid 0.75 and side 0.5.
            ms[0][i] = (inputs[0][i] + inputs[1][i]) * 0.5f;
            ms[1][i] = inputs[0][i] - inputs[1][i];
        }

        inputMeter[0].processMono (ms[0]);
        inputMeter[1].processMono (ms[1]);

        if (active != 0)
        {
            alignas (16) float keyMid[kBlockSize], keySide[kBlockSize];

            for (int i = 0; i < kBlockSize; ++i)
            {
                // A single external key drives both units as it is; a pair is encoded with the
                // same scaling as the audio, so thresholds act alike on internal and external
                // keys.
                if (numSideChains == 1)
                    keyMid[i] = keySide[i] = inputs[2][i];
                else if (numSideChains == 2)
                {
                    keyMid[i] = (inputs[2][i] + inputs[3][i]) * 0.5f;
                    keySide[i] = inputs[2][i] - inputs[3][i];
                }
                else
                {
                    keyMid[i] = ms[0][i];
                    keySide[i] = ms[1][i];
                }
            }

            midUnit.compress (&mid, &ms[0], keyMid, nullptr);
            sideUnit.compress (&side, &ms[1], keySide, nullptr);

            for (int i = 0; i < kBlockSize; ++i)
            {
                mid[i] = mid[i] * p * o + ms[0][i] * (1.0f - p) * o;
                side[i] = side[i] * p * o + ms[1][i] * (1.0f - p) * o;
            }
        }
        else
        {
            mid.copyFrom (ms[0]);
            side.copyFrom (ms[1]);
        }

        // Supplies the half left out when encoding, in the inactive case too. Continuing the
        // example, side 0.5 becomes 0.25, and 0.75 plus or minus 0.25 restores 1 and 0.5.
        side.scale (0.5f);
        outputMeter[0].processMono (mid);
        outputMeter[1].processMono (side);

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Both values are copied first because outputs[0] is mid: writing the left sample
            // would otherwise corrupt the right one.
            const float m = mid[i], s = side[i];
            outputs[0][i] = m + s;
            outputs[1][i] = m - s;
        }
    }

    float DynamicsSSL4000::getMeter (int index)
    {
        // Repeats the test process uses to choose its path; otherwise a mono model with "Mode" on
        // would report the idle mid and side units.
        return readDynamicsMeter (index, midSide && channels == 2, channels, stereoUnit, midUnit, sideUnit, inputMeter, outputMeter);
    }

    void DynamicsSSL4000::advanceTime (int milliseconds)
    {
        // Only the level detectors are moved on by time; the reduction meters fall when they are
        // read.
        for (auto* m : { &inputMeter[0], &inputMeter[1], &outputMeter[0], &outputMeter[1] })
            m->advanceTime (milliseconds);
    }

    //==============================================================================
} // namespace tw::models
