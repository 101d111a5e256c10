/*
 * Turns ten control rows into gains, clipper limits and filter coefficients, then runs one or two
 * channels through the resulting chain a block at a time. applyParameter stores a row's value and,
 * where coefficients depend on it, calls redesign, which recomputes them from the stored fields.
 * prepare has to set the sample rates before it calls redesign, because the designs are made for
 * those rates. process takes up waiting rows first, then runs the chain channel by channel and
 * mixes in the crosstalk last, once both channels are finished.
 */
#include "models/tape/MixBusDSP.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // A row's position is the index applyParameter switches on, so moving a row here means moving
    // its case there.
    const ParameterRow MixBusDSP::parameterTable[MixBusDSP::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Console model", nullptr },
        { ParameterCurve::Linear, -6.0f, 6.0f, "Input Trim", "dB" },
        { ParameterCurve::Linear, -6.0f, 6.0f, "Mix Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tolerance On/Off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "VU/PPM", nullptr },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "Instance count", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Channel/Bus", nullptr },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
    };

    // Each instance reads two neighbouring groups, so sixteen instances need seventeen rows:
    // instance 15 takes rows 15 and 16. Row 0 is all ones, which leaves the left channel of
    // instance 0 at its nominal values while the right channel takes row 1.
    const float MixBusDSP::tolerances[17][4] = {
        { 1.0f, 1.0f, 1.0f, 1.0f },
        { 1.01f, 0.99f, 1.04f, 1.02f },
        { 0.96f, 0.98f, 1.02f, 1.01f },
        { 0.9634f, 0.9721f, 0.9844f, 1.0179f },
        { 0.9628f, 0.9653f, 1.0146f, 0.9856f },
        { 1.0274f, 0.9857f, 0.964f, 0.9876f },
        { 0.9624f, 0.9794f, 1.0372f, 1.027f },
        { 0.9634f, 0.9805f, 1.0049f, 1.0305f },
        { 1.0012f, 1.0086f, 1.0095f, 1.0001f },
        { 0.976f, 0.9876f, 0.9788f, 0.9632f },
        { 1.0286f, 1.0263f, 0.9764f, 1.0128f },
        { 1.0063f, 0.9835f, 1.0251f, 0.9932f },
        { 0.9667f, 1.0375f, 1.0008f, 1.0221f },
        { 0.9766f, 1.0178f, 1.0044f, 0.9799f },
        { 0.9632f, 1.0363f, 0.9883f, 1.0196f },
        { 0.9875f, 1.0322f, 0.9833f, 0.9995f },
        { 1.0371f, 0.9741f, 0.9796f, 0.9841f },
    };

    MixBusDSP::MixBusDSP()
    {
        for (auto& d : crosstalkDelay)
            d.clear();

        redesign (0);
        trimGain.setValueImmediately (1.0f);
        mixGain.setValueImmediately (1.0f);
        prepare (1.0f, 2, -1);

        for (auto& m : meters)
            m.setFastAttack (false);

        powerOn = 1;
        sagClipper.setup (0.35f, -0.35f, Clipper::hard, 0.35f, -0.35f);
    }

    // Clears signal history only: coefficients, row values and the smoothed gains stay, so
    // processing can go on without another prepare.
    void MixBusDSP::reset()
    {
        for (int c = 0; c < 2; ++c)
        {
            sagLowPass[c].clear();
            airBand[c].clear();
            modelEq[c].clear();
            dcBlockA[c].clear();
            dcBlockB[c].clear();
            emphasis[c].clear();
            deEmphasis[c].clear();
            crosstalkHighPass[c].clear();
            crosstalkDelay[c].clear();
            meters[c].reset();
        }
    }

    void MixBusDSP::prepare (float rate, int inputs, int outputs)
    {
        takeActiveSwitch();
        drainRows();

        // A rate the model cannot run at (the constructor's placeholder among them) counts as 44.1 kHz.
        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;

        for (int c = 0; c < 2; ++c)
        {
            // The coefficients are the same at any rate, so the real corner moves with it: the 3
            // Hz design sits near 6 Hz when the blocks run at 88.2 kHz.
            sagLowPass[c].setSampleRate (44100.0f); // always designed for 44.1 kHz
            for (auto* s : { &airBand[c], &modelEq[c] })
                s->setSampleRate (sampleRate);
            for (auto* s : { &dcBlockA[c], &dcBlockB[c], &emphasis[c], &deEmphasis[c], &crosstalkHighPass[c] })
                s->setSampleRate (sampleRate);
            meters[c].setSampleRate (sampleRate);
        }

        redesign (consoleModel);
    }

    void MixBusDSP::applyParameter (int index, float v) noexcept
    {
        switch (index)
        {
            case 0:
            {
                const int m = static_cast<int> (v);
                if (m != consoleModel)
                    redesign (m);
                break;
            }
            case 1:
                inputTrimDb = v;
                trimGain.setValueDb (v);
                break;
            case 2:
                mixLevelDb = v;
                mixGain.setValueDb (v);
                // The mix level enters the design twice, in the drive ceiling and in the strength
                // of the air band, so a new gain alone is not enough. The input trim above feeds
                // only trimGain and needs no redesign.
                redesign (consoleModel);
                break;
            case 3:
                toleranceOn = v > 0.5f ? 1 : 0;
                redesign (consoleModel);
                break;
            case 4:
                for (auto& m : meters)
                    m.setFastAttack (v >= 0.5f);
                break;
            case 5:
                instance = static_cast<int> (v);
                redesign (consoleModel);
                break;
            case 6: powerOn = static_cast<int> (v); break;
            case 7:
                busMode = static_cast<int> (v);
                redesign (consoleModel);
                break;
            case 8:
                for (auto& m : meters)
                    m.setSensitivityDb (v);
                break;
            case 9:
                for (auto& m : meters)
                    m.setCeilingDb (v);
                break;
            default: break;
        }
    }

    void MixBusDSP::redesign (int model) noexcept
    {
        consoleModel = std::clamp (model, 0, 2);
        const double V = std::pow (10.0, mixLevelDb / 20.0);
        // A louder mix lowers the drive ceiling through W. At 0 dB W is about 1.51 and model 0
        // gets 3.4 / 1.51 = 2.25; at +6 dB W is about 4.57 and the ceiling drops to 0.74.
        const double W = std::pow (10.0, (1.6 * mixLevelDb + 3.6) / 20.0);

        float t[2][4];
        const int group = std::clamp (instance, 0, 15);
        for (int k = 0; k < 4; ++k)
        {
            t[0][k] = toleranceOn != 0 ? tolerances[group][k] : 1.0f;
            t[1][k] = toleranceOn != 0 ? tolerances[group + 1][k] : 1.0f;
        }

        sagLowPass[0].designLowPass (3.0f, 1.0f);
        sagLowPass[1].copyCoefficients (sagLowPass[0]);

        static constexpr float sagDepths[3] = { 4.0f, 1.0f, 8.0f };
        static constexpr float driveTops[3] = { 3.4f, 2.4f, 2.8f };
        static constexpr float crosstalkHz[3] = { 100.0f, 4000.0f, 1500.0f };
        static constexpr double channelCrosstalk[3] = { -3.6, -3.0, -2.7 };
        static constexpr double busCrosstalk[3] = { -2.7, -1.8, -1.5 };

        sagDepth = sagDepths[consoleModel];
        driveCeiling = static_cast<float> (driveTops[consoleModel] / W);
        driveClipper.setup (driveCeiling, -10.0f, Clipper::sineKnee, 0.0f, -8.0f);
        // The crosstalk tables hold exponents of ten: model 0 leaks about 0.00025 as a channel and
        // 0.002 as a bus. The left channel's third tolerance factor scales the one level used in
        // both directions.
        crosstalkLevel = static_cast<float> (t[0][2] * std::pow (10.0, busMode != 0 ? busCrosstalk[consoleModel] : channelCrosstalk[consoleModel]));

        for (int c = 0; c < 2; ++c)
        {
            const float* f = t[c];

            switch (consoleModel)
            {
                case 0:
                    emphasis[c].setUnity();
                    deEmphasis[c].setUnity();
                    channelClippers[c].setup (1.52f * f[2], -1.52f, Clipper::hard, 1.42f, -1.42f);
                    modelEq[c].designDoubleShelf (150.0f, static_cast<float> (std::pow (10.0, 0.015)),
                                                  3000.0f, static_cast<float> (std::pow (10.0, -0.03)));
                    break;
                case 1:
                    // The two shelves share a corner and have reciprocal gains, so the lift before
                    // the saturation is taken back after it. With tolerance row 1 the gain is 1.98
                    // at 2727 Hz going in and 1 / 1.98 coming out.
                    emphasis[c].designHighShelf (2700.0f * f[0], 2.0f * f[1]);
                    deEmphasis[c].designHighShelf (2700.0f * f[0], 1.0f / (2.0f * f[1]));
                    channelClippers[c].setup (1.42f * f[2], -1.42f, Clipper::hard, 1.42f, -1.42f);
                    modelEq[c].designPeak (0.7f * f[2], 4000.0f * f[3], 0.4f * f[1]);
                    break;
                default:
                    emphasis[c].designHighShelf (3700.0f * f[0], 1.3f * f[1]);
                    deEmphasis[c].designHighShelf (3700.0f * f[0], 1.0f / (1.3f * f[1]));
                    channelClippers[c].setup (1.42f * f[2], -1.42f, Clipper::hard, 1.42f, -1.42f);
                    modelEq[c].setUnity();
                    break;
            }

            crosstalkHighPass[c].designHighPass (crosstalkHz[consoleModel] * f[1]);

            dcBlockA[c].designHighPass (13.0f);
            dcBlockB[c].copyCoefficients (dcBlockA[c]);

            // The air band near 19.5 kHz, prewarped. Below about twice its frequency the prewarp
            // angle passes a quarter turn and the design means nothing: the band is left out there.
            double q = (f[1] - 1.0) * 80.0 * V;
            // At 44.1 kHz a factor of 1.04 gives an angle of 1.445, still under the limit of 1.5;
            // at 32 kHz a factor of 1 already gives 1.914 and the band is dropped.
            const double angle = 3.1415927 * 19500.0 * f[2] / sampleRate;

            // The negated comparison also sends an angle that is not a number to unity. A second
            // tolerance factor of 1 makes q zero and ends here as well.
            if (! (angle < 1.5) || std::abs (q) < 0.01)
            {
                airBand[c].setUnity();
            }
            else
            {
                const double hz = std::tan (angle) * sampleRate / 3.1415927;
                // The first tolerance factor chooses between shelf and peak, and each weights cuts
                // differently. Tolerance row 1 at 0 dB mix gives q = -0.01 * 80 = -0.8; as 1.01 is
                // at least 1, it becomes a shelf of -2.0.
                if (f[0] >= 1.0f)
                {
                    if (q < 0.0)
                        q *= 2.5;
                    airBand[c].designHighShelf (static_cast<float> (q), static_cast<float> (hz), 1.0f, 1.0f);
                }
                else
                {
                    if (q < 0.0)
                        q *= 0.6;
                    airBand[c].designPeak (static_cast<float> (q), static_cast<float> (hz), 2.0f);
                }
            }
        }
    }

    void MixBusDSP::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeActiveSwitch();
        drainRows();

        // Both smoothers advance before the power test, so they keep moving while the stage is
        // switched off.
        const float gTrim = trimGain.next();
        const float gMix = mixGain.next();
        // As a channel, a fifth of the mix level in decibels reaches the gain: +6 dB adds about
        // 1.2 dB. As a bus the gain is 1, though the mix level still acts through the sag term and
        // the drive ceiling.
        const float G = busMode != 0 ? 1.0f : std::pow (gMix, 0.2f) * gTrim;

        if (powerOn == 0)
        {
            for (int c = 0; c < numInputs; ++c)
            {
                meters[c].processSilence();
                outputs[c].copyFrom (inputs[c]);
            }
        }
        else
        {
            for (int c = 0; c < numInputs; ++c)
            {
                const float* x = inputs[c].data();
                float* y = outputs[c].data();

                // y first holds the slow part of the input, turned over and limited, and then gets
                // the input added back. With model 0 and a mix gain of 1, a low-pass output of
                // 0.05 becomes -0.2, while 0.1 would give -0.4 and is held at -0.35.
                sagLowPass[c].process (y, x);
                blockScale (y, -(sagDepth * gMix));
                sagClipper.process (y, kBlockSize);
                blockAdd (y, x);

                blockScale (y, G);
                meters[c].processMono (y);

                emphasis[c].processInPlace (y);
                driveClipper.process (y, kBlockSize);
                modelEq[c].processInPlace (y);
                airBand[c].processInPlace (y);
                channelClippers[c].process (y, kBlockSize);
                dcBlockA[c].processInPlace (y);
                dcBlockB[c].processInPlace (y);
                deEmphasis[c].processInPlace (y);
            }

            if (numInputs == 2 && crosstalkLevel > 0.0f)
            {
                alignas (16) float a[kBlockSize], b[kBlockSize];
                float* L = outputs[0].data();
                float* R = outputs[1].data();
                // Both high-passes read their channel before either is changed, so neither side
                // gets its own leak back from the other.
                crosstalkHighPass[0].process (a, L);
                crosstalkHighPass[1].process (b, R);

                // Two milliseconds, or 88 samples at 44.1 kHz, limited to one block less than the
                // line's size.
                const int D = std::min (static_cast<int> (sampleRate * 0.002f), crosstalkDelay[0].getSize() - kBlockSize);

                // The leak is added with its sign turned, once directly and once D samples later
                // at 0.4 of its strength. The line stores the block after scaling, so both copies
                // have the same sign.
                blockScale (b, -crosstalkLevel);
                blockAdd (L, b);
                crosstalkDelay[0].write (b);
                crosstalkDelay[0].readAdd (L, std::max (D, 0), 0.4f);

                blockScale (a, -crosstalkLevel);
                blockAdd (R, a);
                crosstalkDelay[1].write (a);
                crosstalkDelay[1].readAdd (R, std::max (D, 0), 0.4f);
            }
        }

        // A second output with one processed channel carries the same signal.
        if (numOutputs > numInputs)
            outputs[1].copyFrom (outputs[0]);
    }

    float MixBusDSP::getMeter (int index)
    {
        if (index == 0)
            return units::meterDb (meters[0].getOutput());
        // With one input, process feeds only the first meter, so index 1 shows that one instead.
        if (index == 1)
            return units::meterDb (meters[numInputs == 2 ? 1 : 0].getOutput());
        return 0.0f;
    }

    void MixBusDSP::advanceTime (int milliseconds)
    {
        for (auto& m : meters)
            m.advanceTime (milliseconds);
    }

    TEffect* createMixBusDSP()
    {
        return new MixBusDSP();
    }
} // namespace tw::models
