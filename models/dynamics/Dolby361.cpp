/*
 * Splits each channel into four bands, compresses each with its own envelope, and sums them
 * through a final limiter. The bands are fed a copy at the Compression input gain; the encoded
 * result is averaged with the untouched input, made up in level and joined by the dry signal. Both
 * channels use the same gains for a block, while filters and envelopes belong to the channel.
 * Inputs must not overlap outputs, as the input is read again after encoding.
 */
#include "models/dynamics/Dolby361.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    const ParameterRow Dolby361::parameterTable[Dolby361::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dry", "%" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Vocal Mod", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Compression", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wet", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Level", "dB" },
    };

    Dolby361::Channel::Channel() noexcept
    {
        for (int b = 0; b < 4; ++b)
        {
            bands[b].limiter.setup (0.5f, -0.5f, Clipper::quadraticKnee, 0.2f, -0.2f);
            // The two upper bands attack and release in half the time of the lower two.
            bands[b].fast = b >= 2 ? 1 : 0;
        }

        outputLimiter.setup (1.0f, -1.0f, Clipper::quadraticKnee, 0.7f, -0.7f);
    }

    void Dolby361::Channel::prepare (float rate) noexcept
    {
        for (auto* s : { &lowSplit, &midSplit, &highSplit })
            s->setSampleRate (rate);

        lowSplit.designLowPass (80.0f, 2.0f);
        midSplit.designHighPass (3000.0f, 2.0f);
        highSplit.designHighPass (9000.0f, 2.0f);

        for (auto& b : bands)
        {
            b.attackCoef = units::timeCoefficient (rate, b.fast != 0 ? 0.01 : 0.02);
            b.releaseCoef = units::timeCoefficient (rate, b.fast != 0 ? 0.06 : 0.12);
        }
    }

    void Dolby361::Channel::reset() noexcept
    {
        lowSplit.clear();
        midSplit.clear();
        highSplit.clear();

        for (auto& b : bands)
            b.envelope = 0.0f;
    }

    // Compresses one band in place by feedback: the envelope tracks the output, and the gain falls
    // in a straight line from 10 at envelope 0 through 4.5 at 0.05 to its floor of 0.01 just above
    // 0.09. The limiter then runs over the finished block.
    void Dolby361::Band::process (float* x) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            // The gain comes from the envelope before this sample.
            const float y = x[i] * std::max (0.01f, 10.0f - 110.0f * envelope);
            const float a = std::abs (y);

            if (envelope < a)
            {
                // Squaring makes big jumps attack much faster: 0.4 over the envelope adds 0.16 *
                // attackCoef, 0.1 over adds 0.01 * attackCoef.
                const float d = a - envelope;
                envelope += d * d * attackCoef;
            }
            else
            {
                // The target lies 0.08 under the output: with the envelope at 0.12, an output of
                // 0.1 releases towards 0.02, and one of 0.08 or less towards zero.
                envelope += (std::max (0.0f, a - 0.08f) - envelope) * releaseCoef;
            }

            if (! std::isfinite (envelope))
                envelope = 1.0f; // a runaway key holds the band at its lowest gain

            x[i] = y;
        }

        limiter.process (x, kBlockSize);
    }

    void Dolby361::Channel::encode (float* out, const float* in) noexcept
    {
        alignas (16) float low[kBlockSize], high[kBlockSize], top[kBlockSize];

        lowSplit.process (low, in);
        midSplit.process (high, in);
        highSplit.process (top, in);

        // The middle band is what the low and high splits leave, so those three add back to the
        // input before their gains. The top band overlaps the high band and comes as an extra.
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = in[i] - low[i] - high[i];

        // All four bands run in both modes, so their envelopes stay current when Vocal Mod is
        // switched.
        bands[0].process (low);
        bands[1].process (out);
        bands[2].process (high);
        bands[3].process (top);

        if (vocalMod == 0)
        {
            for (int i = 0; i < kBlockSize; ++i)
                out[i] += low[i] + high[i] + top[i];
        }
        else
        {
            // Overwrites the middle band held in out; the low band is left out as well.
            for (int i = 0; i < kBlockSize; ++i)
                out[i] = high[i] + top[i];
        }

        outputLimiter.process (out, kBlockSize);
    }

    Dolby361::Dolby361()
    {
        prepare (44100.0f, 1, 1);
        reset();
        vocalMod = 0;
        makeUpGain = 1.0f;
        inputGain = 1.0f;
        dryGain.setValue (0.5f);
        wetGain.setValue (0.5f);
        levelGain.setValue (1.0f);
    }

    void Dolby361::reset()
    {
        for (auto& c : channels)
            c.reset();
    }

    void Dolby361::prepare (float sampleRate, int inputs, int outputs)
    {
        takeActiveSwitch();
        drainRows();

        const float rate = units::sanitiseRate (sampleRate);

        for (auto& c : channels)
            c.prepare (rate);

        numInputs = std::clamp (inputs, 1, 2);
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;
    }

    void Dolby361::applyParameter (int index, float value, float n) noexcept
    {
        switch (index)
        {
            case 0: dryGain.setValue (value / 100.0f); break;
            case 1:
                vocalMod = value >= 0.5f ? 1 : 0;
                for (auto& c : channels)
                    c.vocalMod = vocalMod;
                break;
            case 2:
                // -24 dB in and +18 dB out at 0 %, 0 dB in and -2 dB out at 100 %.
                inputGain = units::dbToGain (24.0 * n - 24.0);
                makeUpGain = units::dbToGain (18.0 - 20.0 * n);
                break;
            case 3: wetGain.setValue (value / 100.0f); break;
            case 4: levelGain.setValue (units::dbToGain (value)); break;
            default: break;
        }
    }

    void Dolby361::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeActiveSwitch();
        drainRows();

        const float l = levelGain.next();
        const float d = dryGain.next();
        const float w = wetGain.next();

        for (int c = 0; c < std::min (numOutputs, 2); ++c)
        {
            // With one input both channels take it: there is no second input block to read.
            const float* in = inputs[std::min (c, numInputs - 1)].data();
            float* out = outputs[c].data();
            alignas (16) float t[kBlockSize];

            // The gain goes on a copy because the sums below need the input at its own level.
            blockCopyScaled (t, in, inputGain);
            channels[c].encode (out, t);
            blockAdd (out, in);
            // The 0.5 averages the encoded signal and the input, and the make-up gain raises both.
            // Compression at 50 % means -12 dB in and +8 dB out.
            blockScale (out, l * w * 0.5f * makeUpGain);
            blockAddScaled (out, in, d * l);
        }
    }
} // namespace tw::models
