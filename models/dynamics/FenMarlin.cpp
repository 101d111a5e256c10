/*
 * Runs each block through one of two encoders, picked by the model row, and scales the result by a
 * smoothed output level. Waiting rows are taken at the start of prepare() and process() and end up
 * in applyParameter(), which sends the dry and wet amounts to both members, so the idle one is up
 * to date when it is selected. While switched off, the input is copied to the output.
 */
#include "models/dynamics/FenMarlin.h"

#include <algorithm>

namespace tw::models
{
    const ParameterRow FenMarlin::parameterTable[FenMarlin::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dry", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wet", "%" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Vocal Mod", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Compression", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Level", "dB" },
    };

    FenMarlin::FenMarlin()
    {
        prepare (44100.0f, 1, 1);
        levelGain.setValue (1.0f);
        reset();
    }

    void FenMarlin::reset()
    {
        dolby.reset();
        dbx.reset();
    }

    void FenMarlin::prepare (float sampleRate, int inputs, int outputs)
    {
        takeControls();
        dolby.prepare (sampleRate, inputs, outputs);
        dbx.prepare (sampleRate, inputs, outputs);
        numInputs = std::clamp (inputs, 1, 2);
        // Zero or fewer outputs means as many as there are inputs: (2, 0) gives 2, while (1, 5) is
        // clamped to 2.
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;
    }

    void FenMarlin::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0:
            {
                const int m = static_cast<int> (value);

                // Posting the model already in use changes nothing. A real change clears the
                // member about to run, so it starts without state left from its last use.
                if (m != model)
                {
                    model = m;

                    if (model == 0)
                        dolby.reset();
                    else
                        dbx.reset();
                }
                break;
            }
            case 1:
                // Squaring gives finer control near zero: 50 % sends 0.25.
                dolby.setParameterNormalised (0, n * n, false);
                dbx.setParameterNormalised (0, n * n, false);
                break;
            case 2:
                // Kept because the Dolby's row 3 depends on this row and on row 4: wet squared
                // times a factor from 0.3 to 0.9. With both at 50 % it is 0.25 * 0.6 = 0.15.
                wetAmount = n;
                dolby.setParameterNormalised (3, n * n * (0.6f * compressionAmount + 0.3f), false);
                dbx.setParameterNormalised (1, n * n, false);
                break;
            case 3:
                dolby.setParameter (1, value, false);
                break;
            case 4:
                // The DBX180A's own compression stays at its neutral 50 %.
                compressionAmount = n;
                dolby.setParameterNormalised (2, n, false);
                dolby.setParameterNormalised (3, wetAmount * wetAmount * (0.6f * n + 0.3f), false);
                break;
            case 5:
                levelGain.setValue (units::dbToGain (value));
                break;
            default:
                break;
        }
    }

    void FenMarlin::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();

        if (active != 0)
        {
            // Taken once per block, so both channels get the same gain.
            const float l = levelGain.next();

            if (model == 0)
                dolby.process (outputs, inputs, numSideChains);
            else
                dbx.process (outputs, inputs, numSideChains);

            outputs[0].scale (l);

            // A second output is written by the member whenever there is one (a mono input feeds both).
            if (numOutputs > 1)
                outputs[1].scale (l);

            return;
        }

        dbx.process (outputs, inputs, numSideChains); // inactive too: only its meter decays

        for (int c = 0; c < numInputs; ++c)
            outputs[c].copyFrom (inputs[c]);
    }

    float FenMarlin::getMeter (int /*index*/)
    {
        return dbx.getMeter (0);
    }

    void FenMarlin::advanceTime (int milliseconds)
    {
        dbx.advanceTime (milliseconds);
    }
} // namespace tw::models
