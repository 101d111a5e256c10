#pragma once

#include "dsp/effect/TEffect.h"

#include <vector>

using namespace tw::dsp;

/** A small stateful model for the runner tests: its output depends on its whole history and on
    where the 32-sample blocks begin, so any slip in the block cutting shows.

    out0 = one-pole low pass of in0 plus a term that depends on the block's position in the
           stream and on the sample's position in the block;
    out1 = in1 + 0.5 * side chain 0 (when there is one) - 0.25 * side chain 1 (when there are two);
    further outputs: out0 * (j + 1).
    Reports a latency of `latency` samples. Never allocates in process(). */
class CoreTestEffect : public TEffect
{
public:
    explicit CoreTestEffect (int latencyToReport = 0) : latency (latencyToReport) {}

    void reset() override
    {
        state = 0.0f;
        blockCount = 0;
        ++resets;
    }

    void prepare (float rate, int inputs, int outputs) override
    {
        sampleRate = rate;
        numInputs = inputs;
        numOutputs = outputs;
        ++prepares;
    }

    const ParameterRow* describe (EffectDescription& out) override
    {
        out.rows = rows;
        out.count = 2;
        out.kind = 6;
        out.latencySamples = latency;
        return rows;
    }

    float setParameterNormalised (int index, float normalised, bool queryOnly) override
    {
        return setParameterNormalisedFromTable (rows, index, normalised, queryOnly);
    }

    float setParameter (int index, float value, bool queryOnly) override
    {
        const float n = valueToNormalised (rows[index], value);

        if (! queryOnly)
            parameters[index] = value;

        return n;
    }

    void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override
    {
        takeActiveSwitch();
        ++calls;
        lastSideChains = numSideChains;
        const float blockTerm = 1.0e-3f * static_cast<float> (blockCount % 97);
        ++blockCount;

        for (int i = 0; i < kBlockSize; ++i)
        {
            state = 0.5f * state + 0.5f * inputs[0][i];
            outputs[0][i] = state + blockTerm + 1.0e-5f * static_cast<float> (i);
        }

        if (numOutputs > 1)
        {
            const SampleBlock& second = inputs[numInputs > 1 ? 1 : 0];

            for (int i = 0; i < kBlockSize; ++i)
            {
                float v = second[i];

                if (numSideChains >= 1)
                    v += 0.5f * inputs[numInputs][i];

                if (numSideChains >= 2)
                    v -= 0.25f * inputs[numInputs + 1][i];

                outputs[1][i] = v;
            }
        }

        for (int j = 2; j < numOutputs; ++j)
            for (int i = 0; i < kBlockSize; ++i)
                outputs[j][i] = outputs[0][i] * static_cast<float> (j + 1);
    }

    float getMeter (int index) override { return static_cast<float> (index) * 2.0f; }
    void setTempo (float bpm) override { tempo = bpm; }
    void advanceTime (int ms) override { advanced += ms; }

    static constexpr ParameterRow rows[2] = {
        { ParameterCurve::Linear, 0.0f, 10.0f, "Amount", "%" },
        { ParameterCurve::Exponential, 20.0f, 20000.0f, "Cutoff", "Hz" }
    };

    int latency;
    float sampleRate = 44100.0f;
    int numInputs = 2;
    int numOutputs = 2;
    float state = 0.0f;
    long blockCount = 0;
    long calls = 0;
    int resets = 0;
    int prepares = 0;
    int lastSideChains = -1;
    float tempo = 0.0f;
    int advanced = 0;
    float parameters[2] = { 0.0f, 0.0f };
};

/** Runs `model` directly on a whole stream, 32 samples at a time, with the denormal guard added
    to the audio inputs as the runners do: the reference the runners must match. `channels`
    holds the inputs then the side chains; the stream length is padded with zeros to whole blocks
    and the outputs are cut back to `length`. */
inline std::vector<std::vector<float>> runWholeStream (TEffect& model, const std::vector<std::vector<float>>& channels,
                                                       int numInputs, int numSideChains, int numOutputs, size_t length)
{
    const size_t padded = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    std::vector<std::vector<float>> outs (static_cast<size_t> (numOutputs), std::vector<float> (padded, 0.0f));

    SampleBlock ins[4];
    SampleBlock blockOuts[8];

    for (size_t d = 0; d < padded; d += kBlockSize)
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            for (int i = 0; i < kBlockSize; ++i)
                ins[c][i] = d + static_cast<size_t> (i) < channels[c].size() ? channels[c][d + static_cast<size_t> (i)] : 0.0f;

            if (static_cast<int> (c) < numInputs)
                ins[c].add (denormalGuardBlock);
        }

        model.process (blockOuts, ins, numSideChains);

        for (int j = 0; j < numOutputs; ++j)
            for (int i = 0; i < kBlockSize; ++i)
                outs[static_cast<size_t> (j)][d + static_cast<size_t> (i)] = blockOuts[j][i];
    }

    for (auto& o : outs)
        o.resize (length);

    return outs;
}
