/*
 * Drives a CompressorCore through the effect interface: a table of four rows turns parameter
 * values into the core's gains, ratio term and release factor, and audio blocks go straight to the
 * core. The release factor depends on both the kept release time and the core's sample rate, so it
 * is worked out again when either is set. For this prepare() gives the core its rate first and
 * computes the release last.
 */
#include "models/dynamics/AltecCompr.h"

#include "dsp/effect/ModelUnits.h"

#include <cmath>

namespace tw::models
{
    const ParameterRow AltecCompr::parameterTable[AltecCompr::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 36.0f, "Sustain", "dB" },
        { ParameterCurve::Exponential, 0.4f, 2.5f, "Release", "sec" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Ratio", nullptr },
        { ParameterCurve::Linear, -24.0f, 0.0f, "Level", "dB" }
    };

    void AltecCompr::reset()
    {
        core.clearState();
    }

    void AltecCompr::prepare (float sampleRate, int numInputs, int /*numOutputs*/)
    {
        takeActiveSwitch();
        core.setSampleRate (sampleRate, numInputs);

        core.thresholdDb = -9.0f;
        // 10^-0.45 is 0.355, the linear form of the -9 dB above; the two must change together.
        core.thresholdLinear = static_cast<float> (std::pow (10.0, -0.45));
        // Over the samples in 0.02 s (960 at 48 kHz) this factor compounds to 10^-2, or 1 %.
        core.attackCoefficient = static_cast<float> (std::pow (10.0, -2.0 / (static_cast<double> (sampleRate) * 0.02)));

        core.gainSmoother.designLowPass (157.00002f);

        core.detectorFilter[0].designHighPass (200.0f);
        core.detectorFilter[1].copyCoefficients (core.detectorFilter[0]);

        core.reset();

        for (auto& section : core.outputFilter)
        {
            section.setSampleRate (sampleRate);
            section.designDoubleShelf (100.0f, 0.85f, 18000.0f, 0.85f);
        }

        // The release coefficient is per sample: it follows the rate.
        updateReleaseCoefficient();
    }

    const ParameterRow* AltecCompr::describe (EffectDescription& out)
    {
        return describeTable (out, parameterTable, numParameters, 6, 0, 0);
    }

    float AltecCompr::setParameterNormalised (int index, float normalised, bool queryOnly)
    {
        return setParameterNormalisedFromTable (parameterTable, numParameters, index, normalised, queryOnly);
    }

    float AltecCompr::setParameter (int index, float value, bool queryOnly)
    {
        float v = value, n = 0.0f;
        // When the table lookup fails, -1 is returned before the core is touched.
        if (! normaliseFromTable (parameterTable, numParameters, index, v, n))
            return -1.0f;

        if (queryOnly)
            return n;

        switch (index)
        {
            case 0:
                core.inputGainParameter = units::dbToGain (v);
                core.updateInputGainTarget();
                break;

            case 1:
                releaseTime = v;
                updateReleaseCoefficient();
                break;

            case 2:
                // Runs from -1 at position 0 to -5 at position 1: a Ratio of 5 is position 0.5 and
                // gives -3.
                core.ratioTerm = -1.0f - 4.0f * n;
                break;

            case 3:
                core.outputGainParameter = units::dbToGain (v);
                core.updateOutputGainTarget();
                break;

            default:
                break;
        }

        return n;
    }

    void AltecCompr::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeActiveSwitch();
        core.process (outputs, inputs, numSideChains);
    }

    void AltecCompr::updateReleaseCoefficient() noexcept
    {
        // An unset release time or a rate that is not positive would give a zero or negative
        // sample count, so the core keeps its present factor. The negated test also catches a NaN
        // rate.
        if (releaseTime <= 0.0f || ! (core.sampleRate > 0.0f))
            return;

        // 2.718 as it stands (not e).
        const double samples = static_cast<double> (core.sampleRate) * static_cast<double> (releaseTime);
        // After releaseTime seconds the factor has compounded to 1 / 2.718; 0.4 s at 48 kHz is
        // 19200 samples.
        core.releaseCoefficient = static_cast<float> (std::pow (2.718, -1.0 / samples));
    }

    TEffect* createAltecCompr()
    {
        return new AltecCompr();
    }
} // namespace tw::models
