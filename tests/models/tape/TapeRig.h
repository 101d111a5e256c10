#pragma once

#include "tests/models/dynamics/DynamicsRig.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cmath>
#include <vector>

namespace tapetest
{
    using namespace dyntest;

    /** The largest magnitude over [from, to). */
    inline float peakIn (const Signal& v, int from, int to)
    {
        float p = 0.0f;
        for (int i = std::max (0, from); i < to && i < static_cast<int> (v.size()); ++i)
            p = std::max (p, std::abs (v[static_cast<size_t> (i)]));
        return p;
    }

    /** Standard deviation of the periods between rising zero crossings over [from, to), relative
    to their mean: 0 for a steady tone, larger the more its pitch moves. */
    inline double periodSpread (const Signal& v, int from, int to)
    {
        std::vector<double> crossings;
        for (int i = from + 1; i < to; ++i)
        {
            const double a = v[static_cast<size_t> (i - 1)], b = v[static_cast<size_t> (i)];
            if (a < 0.0 && b >= 0.0)
                crossings.push_back (i - 1 + a / (a - b));
        }
        if (crossings.size() < 3)
            return 0.0;
        double sum = 0.0, sum2 = 0.0;
        const size_t n = crossings.size() - 1;
        for (size_t i = 0; i < n; ++i)
        {
            const double p = crossings[i + 1] - crossings[i];
            sum += p;
            sum2 += p * p;
        }
        const double mean = sum / n;
        return std::sqrt (std::max (0.0, sum2 / n - mean * mean)) / mean;
    }

    /** A model driven block by block without a runner (which adds its denormal guard to every
    input), for the paths that must pass the input bit for bit. */
    struct Direct
    {
        Direct (TEffect* m, float rate, int inputs, int outputs) : model (m), numInputs (inputs), numOutputs (outputs)
        {
            model->prepare (rate, inputs, outputs);
            model->reset();
        }

        void set (int row, float value) { model->setParameter (row, value, false); }

        /** Renders whole blocks of the input channels (the second input repeats the first when
        missing). */
        std::vector<Signal> render (const std::vector<Signal>& in)
        {
            const size_t n = in[0].size() / kBlockSize * kBlockSize;
            std::vector<Signal> out (static_cast<size_t> (numOutputs), Signal (n, 0.0f));
            SampleBlock ins[2], outs[2];

            for (size_t pos = 0; pos < n; pos += kBlockSize)
            {
                for (int c = 0; c < numInputs; ++c)
                    ins[c].load (in[std::min (static_cast<size_t> (c), in.size() - 1)].data() + pos);
                model->process (outs, ins, 0);
                for (int c = 0; c < numOutputs; ++c)
                    std::copy (outs[c].data(), outs[c].data() + kBlockSize, out[static_cast<size_t> (c)].begin() + static_cast<long> (pos));
            }
            return out;
        }

        std::unique_ptr<TEffect> model;
        int numInputs, numOutputs;
    };

    inline Signal noiseSignal (int length, unsigned seed, float amplitude)
    {
        Signal v (static_cast<size_t> (length));
        uint32_t s = seed * 2654435761u + 1u;
        for (auto& x : v)
        {
            s = s * 1664525u + 1013904223u;
            x = amplitude * (static_cast<float> (s >> 8) / 8388608.0f - 1.0f);
        }
        return v;
    }
}
