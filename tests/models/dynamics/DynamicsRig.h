#pragma once

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace dyntest
{
    using namespace tw::dsp;
    using namespace tw::models;

    using Signal = std::vector<float>;

    inline Signal sine (int length, double hz, double rate, double amplitude)
    {
        Signal v (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            v[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * i / rate));
        return v;
    }

    inline Signal impulse (int length, int at = 0)
    {
        Signal v (static_cast<size_t> (length), 0.0f);
        v[static_cast<size_t> (at)] = 1.0f;
        return v;
    }

    inline double rms (const Signal& v, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (v[static_cast<size_t> (i)]) * v[static_cast<size_t> (i)];
        return std::sqrt (sum / std::max (1, to - from));
    }

    inline double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-20)); }

    /** Amplitude of the component at `hz` over [from, to) (a single DFT bin with a Hann window). */
    inline double amplitudeAt (const Signal& v, int from, int to, double hz, double rate)
    {
        double re = 0.0, im = 0.0, wsum = 0.0;
        const int n = to - from;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / n);
            const double ph = 2.0 * M_PI * hz * i / rate;
            re += w * v[static_cast<size_t> (from + i)] * std::cos (ph);
            im += w * v[static_cast<size_t> (from + i)] * std::sin (ph);
            wsum += w;
        }
        return 2.0 * std::sqrt (re * re + im * im) / wsum;
    }

    inline bool allFinite (const Signal& v)
    {
        for (float x : v)
            if (! std::isfinite (x))
                return false;
        return true;
    }

    inline float peak (const Signal& v)
    {
        float p = 0.0f;
        for (float x : v)
            p = std::max (p, std::abs (x));
        return p;
    }

    /** A model behind its block runner, rendered from whole signals in host blocks. */
    struct Rig
    {
        Rig (TEffect* m, float rate, int channels = 2, int sideChains = 0, int outputs = -1)
            : runner (m), model (m), sampleRate (rate), numChannels (outputs > 0 ? outputs : channels),
              numInputs (channels), numSideChains (sideChains)
        {
            runner.prepare (rate, channels, outputs > 0 ? outputs : channels);
            runner.setSideChainChannels (sideChains);
            runner.reset();
        }

        static std::unique_ptr<Rig> make (int type, float rate, int channels = 2)
        {
            return std::make_unique<Rig> (createModel (type), rate, channels);
        }

        void set (int row, float value) { runner.setParameter (row, value); }

        /** Renders the input channels (a missing second channel repeats the first; side chains
        follow the audio channels). */
        std::vector<Signal> render (const std::vector<Signal>& in, int block = 32)
        {
            const int n = static_cast<int> (in[0].size());
            std::vector<Signal> out (static_cast<size_t> (numChannels), Signal (static_cast<size_t> (n), 0.0f));

            for (int pos = 0; pos < n; pos += block)
            {
                const int len = std::min (block, n - pos);
                const float* ins[4] = {};
                float* outs[2] = {};

                for (int c = 0; c < numInputs + numSideChains; ++c)
                    ins[c] = in[std::min (static_cast<size_t> (c), in.size() - 1)].data() + pos;
                for (int c = 0; c < numChannels; ++c)
                    outs[c] = out[static_cast<size_t> (c)].data() + pos;

                runner.process (outs, ins, len);
            }

            return out;
        }

        std::vector<Signal> render (const Signal& mono, int block = 32) { return render (std::vector<Signal> { mono }, block); }

        /** Renders silence, in whole model blocks (the runner stays in place). */
        void idle (int samples) { render (Signal (static_cast<size_t> ((samples + 31) / 32 * 32), 0.0f)); }

        int latency() { return runner.getLatencySamples (32); }

        TPublicEffect runner;
        TEffect* model;
        float sampleRate;
        int numChannels, numInputs, numSideChains;
    };

    /** The models this build makes, by factory type. */
    constexpr int builtTypes[] = { 329, 404, 406, 409, 411, 413 };

    /** Moves every row of the rig's model to each position in turn (the changes, re-preparations
    among them, take effect inside process): the next `blocks` blocks of a constant 0.25 on every
    input and side chain, and `meters` meter reads, must allocate nothing. */
    inline void expectRowChangesAllocateNothing (Rig& rig, std::initializer_list<float> positions, int blocks = 8, int meters = 8)
    {
        EffectDescription d;
        rig.model->describe (d);

        std::vector<float> in (32, 0.25f), out0 (32), out1 (32);
        std::vector<const float*> ins (static_cast<size_t> (rig.numInputs + rig.numSideChains), in.data());
        float* outs[2] = { out0.data(), out1.data() };
        rig.runner.process (outs, ins.data(), 32);

        for (float position : positions)
        {
            for (int r = 0; r < d.count; ++r)
                rig.runner.setParameterNormalised (r, position, false);

            rxb2test::ScopedAllocationCounter counter;
            for (int b = 0; b < blocks; ++b)
                rig.runner.process (outs, ins.data(), 32);
            for (int m = 0; m < meters; ++m)
                rig.runner.getMeter (m);
            EXPECT_EQ (counter.count(), 0) << "at " << position;
        }
    }
}
