/*
 * Compresses by about 2:1 in a feedback loop: the gain for a sample comes from the logarithmic
 * level of the weighted outputs before it. For each block process() applies posted parameter
 * values, advances the smoothed gains, runs each channel's loop into the output, scales that and
 * adds the dry input. Input and output blocks must not overlap, because the input is read again
 * after the output is written.
 */
#include "models/dynamics/DBX180A.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    const ParameterRow DBX180A::parameterTable[DBX180A::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dry", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wet", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Compression", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Level", "dB" },
    };

    DBX180A::DBX180A()
    {
        prepare (44100.0f, 1, 1);
        reset();
        dryGain.setValue (0.5f);
        wetGain.setValue (0.5f);
        levelGain.setValue (1.0f);
        driveGain = 1.0f;
        outputFactor = 1.0f;
        meter.setFastAttack (true);
    }

    void DBX180A::Channel::prepare (float rate) noexcept
    {
        sampleRate = rate;
        inputHighPass.setSampleRate (rate);
        inputHighPass.designHighPass (16.0f);

        for (auto* s : { &preHighPass, &preEmphasis, &detectorHighPass, &detectorWeighting })
            s->setSampleRate (rate);

        preHighPass.designHighPass (16.0f, 1.2f);
        // (0.42 s + 1000) / (0.42 s + 4000) times 125660 / (s + 125660)
        preEmphasis.designFirstOrderPair (0.42, 1000.0, 0.42, 4000.0, 0.0, 125660.0, 1.0, 125660.0);
        detectorHighPass.designHighPass (16.0f, 1.2f);
        // (0.0396 s + 400) / (0.0396 s + 3400) times s / (s + 314.15)
        detectorWeighting.designFirstOrderPair (0.0396, 400.0, 0.0396, 3400.0, 1.0, 0.0, 1.0, 314.15);

        attackCoef = units::timeCoefficient (rate, 0.015);
        releaseCoef = units::timeCoefficient (rate, 0.15);
    }

    void DBX180A::Channel::reset() noexcept
    {
        inputHighPass.clear();
        preHighPass.clear();
        preEmphasis.clear();
        detectorHighPass.clear();
        detectorWeighting.clear();
        logLevel = -5.0f;
        // Must match the level just set: exp(-0.5 * -5) = 12.18, as the loop would compute it.
        gain = std::exp (2.5f);
    }

    void DBX180A::Channel::process (float* y, const float* x, float drive, float factor) noexcept
    {
        preHighPass.process (y, x);
        inputHighPass.processInPlace (y);
        preEmphasis.processInPlace (y);

        const float inputScale = 4.0f * drive;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // The detector hears the sample after the gain. Where the weighting is flat, a steady
            // scaled input of 0.25 settles at gain 2 and output 0.5.
            const float s = gain * (y[i] * inputScale);
            y[i] = s;

            const float r = detectorWeighting.processSample (detectorHighPass.processSample (s));
            // The 1e-7 keeps the logarithm finite at silence. The floor of -5, an amplitude of
            // about 0.082, caps the gain for quiet signals at 12.18.
            const float e = std::max (-5.0f, std::log (r * r + 1.0e-7f));
            const float d = e - logLevel;

            // Attack grows with the square of the distance: 2 above the level moves it by 4 *
            // attackCoef, 0.5 above by only 0.25 * attackCoef. Release is a plain one-pole step.
            if (e > logLevel)
                logLevel += d * d * attackCoef;
            else
                logLevel += d * releaseCoef;

            // A runaway (an infinite key) must not leave the compander stuck at NaN.
            if (! std::isfinite (logLevel))
                logLevel = -5.0f;

            // The level is the logarithm of a squared amplitude, so the factor of one half makes
            // the gain the reciprocal of that amplitude.
            gain = std::exp (-0.5f * logLevel);
        }

        blockScale (y, factor * 0.08f);
    }

    void DBX180A::reset()
    {
        for (auto& c : channels)
            c.reset();

        meter.reset();
    }

    void DBX180A::prepare (float sampleRate, int inputs, int outputs)
    {
        takeActiveSwitch();
        drainRows();

        const float rate = units::sanitiseRate (sampleRate);

        for (auto& c : channels)
            c.prepare (rate);

        meter.setSampleRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        // Without a positive output count the outputs follow the inputs.
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;
    }

    void DBX180A::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0: dryGain.setValue (value / 100.0f); break;
            case 1: wetGain.setValue (value / 100.0f); break;
            case 2:
                // Drive and output run in opposite directions: position 0 gives -16 dB in and +9
                // dB out, position 1 gives +16 dB in and -9 dB out.
                driveGain = units::dbToGain (32.0 * n - 16.0);
                outputFactor = units::dbToGain (9.0 - 18.0 * n);
                break;
            case 3: levelGain.setValue (units::dbToGain (value)); break;
            default: break;
        }
    }

    void DBX180A::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeActiveSwitch();
        drainRows();

        // Taken before the active test, so the ramps also advance while the effect is switched
        // off.
        const float l = levelGain.next();
        const float d = dryGain.next();
        const float w = wetGain.next();

        if (active == 0)
        {
            meter.processSilence();
            return;
        }

        for (int c = 0; c < std::min (numOutputs, 2); ++c)
        {
            // With one input both channels take it: there is no second input block to read.
            const SampleBlock& in = inputs[std::min (c, numInputs - 1)];
            float* out = outputs[c].data();
            channels[c].process (out, in.data(), driveGain, outputFactor);
            blockScale (out, w * l);

            // Read before the dry signal is added, and from the first channel only.
            if (c == 0)
                meter.processMono (out);

            blockAddScaled (out, in.data(), d * l);
        }
    }

    float DBX180A::getMeter (int /*index*/)
    {
        return units::meterDb (meter.getOutput());
    }

    void DBX180A::advanceTime (int milliseconds)
    {
        meter.advanceTime (milliseconds);
    }
} // namespace tw::models
