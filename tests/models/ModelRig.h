/*
 * Runs the tapped delay offline for the tests: whole signals go in, are cut into host blocks, pass
 * through the block runner and come back as whole output channels. Settings go through the runner
 * by row number, while the model pointer is there to look at internal state such as the fade. The
 * delay's state carries over from one render to the next, so tests first idle until the gains have
 * settled and then send an impulse or a tone. The free functions make those signals and measure
 * the result.
 */
#pragma once

#include "dsp/effect/TPublicEffect.h"
#include "models/delay/TwAdaStd1.h"

#include <cmath>
#include <vector>

using namespace tw::dsp;
using namespace tw::models;

namespace modeltest
{
    /** Parameter rows of the tapped delay used by the tests. */
    enum Row
    {
        /* These values are positions in the model's parameter table and must move with it. Rows 8
           to 31 are left out because tapAssignRow and tapPowerRow compute them. */
        inLevel = 0,
        inputMode = 1,
        dryL = 2,
        dryR = 3,
        wetL = 4,
        wetR = 5,
        outLevel = 6,
        age = 7,
        regenPower = 32,
        quantize = 33,
        regenLevel = 34,
        regenHiCut = 35,
        regenTap = 36,
        stereoMode = 37,
        delayMode = 38,
        syncDivision = 39,
        delayFixed = 40,
        cvMix = 41,
        delaySweep = 42,
        delayMod = 43
    };

    /* Taps count from 0 to 5. The last right tap gives 20 + 2 x 5 = 30, with its switch at 31,
       just below regenPower. */
    inline int tapAssignRow (int tap, bool right) { return (right ? 20 : 8) + 2 * tap; }
    inline int tapPowerRow (int tap, bool right) { return tapAssignRow (tap, right) + 1; }

    /** A tapped delay behind its block runner, rendered from whole signals in host blocks of a
        chosen size. */
    struct Rig
    {
        explicit Rig (float rate, int inputs = 2, int outputs = 2)
            : runner (new TwAdaStd1()), sampleRate (rate), numOutputs (outputs)
        {
            /* The cast holds because the runner was built on a TwAdaStd1 just above. The Rig never
               deletes this pointer; it only looks into the model the runner works with. */
            model = static_cast<TwAdaStd1*> (runner.getModel());
            runner.prepare (rate, inputs, outputs);
        }

        void set (int row, float value) { runner.setParameter (row, value); }

        /** Only the wet path, steady delay control, no rate variation. */
        void wetOnly()
        {
            set (dryL, 0.0f);
            set (dryR, 0.0f);
            set (wetL, 100.0f);
            set (wetR, 100.0f);
            set (cvMix, 0.0f);
            set (delayMod, 0.0f);
        }

        void switchTaps (std::initializer_list<int> onLeft, std::initializer_list<int> onRight)
        {
            /* Everything goes off first, so only the listed taps sound afterwards, whatever was on
               before. */
            for (int k = 0; k < 6; ++k)
            {
                set (tapPowerRow (k, false), 0.0f);
                set (tapPowerRow (k, true), 0.0f);
            }

            for (int k : onLeft)
                set (tapPowerRow (k, false), 1.0f);
            for (int k : onRight)
                set (tapPowerRow (k, true), 1.0f);
        }

        /** Renders two input channels (the second may be empty: silence) in host blocks of
            `block` samples; returns the output channels. */
        std::vector<std::vector<float>> render (const std::vector<float>& left,
                                                const std::vector<float>& right, int block)
        {
            /* The left signal sets the length; a right signal that is not empty must be at least
               as long, since it is read over the same range. */
            const int n = static_cast<int> (left.size());
            std::vector<std::vector<float>> out (static_cast<size_t> (numOutputs > 0 ? numOutputs : 1),
                                                 std::vector<float> (static_cast<size_t> (n), 0.0f));
            std::vector<float> silence (static_cast<size_t> (n), 0.0f);
            const std::vector<float>& r = right.empty() ? silence : right;

            /* The last block may be shorter: 100 samples in blocks of 32 run as 32, 32, 32 and 4.
               The block size must be above zero or the loop would not advance. */
            for (int pos = 0; pos < n; pos += block)
            {
                const int len = std::min (block, n - pos);
                const float* ins[2] = { left.data() + pos, r.data() + pos };
                /* Room for eight outputs at most, so a Rig must not be made with more. */
                float* outs[8] = {};

                for (size_t c = 0; c < out.size(); ++c)
                    outs[c] = out[c].data() + pos;

                runner.process (outs, ins, len);
            }

            return out;
        }

        /** Renders silence. */
        void idle (int samples, int block = 32)
        {
            std::vector<float> zero (static_cast<size_t> (samples), 0.0f);
            render (zero, zero, block);
        }

        /** Samples of delay the runner adds for this host block size. */
        int runnerLatency (int block) { return runner.getLatencySamples (block); }

        TPublicEffect runner;
        TwAdaStd1* model = nullptr;
        float sampleRate;
        int numOutputs;
    };

    inline std::vector<float> impulse (int length, int at, float amplitude)
    {
        std::vector<float> v (static_cast<size_t> (length), 0.0f);
        v[static_cast<size_t> (at)] = amplitude;
        return v;
    }

    inline std::vector<float> sine (int length, float frequency, float rate, float amplitude)
    {
        std::vector<float> v (static_cast<size_t> (length));

        /* The phase is computed afresh from i in double precision, so rounding errors do not build
           up over a long signal. */
        for (int i = 0; i < length; ++i)
            v[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * i / rate));

        return v;
    }

    /* Returns the first of equal peaks, and `from` itself when the range is empty or silent, so an
       index alone does not prove there was a signal. A negative `to` means the end; any other is
       not clipped and must lie within v. */
    inline int peakIndex (const std::vector<float>& v, int from = 0, int to = -1)
    {
        if (to < 0)
            to = static_cast<int> (v.size());

        int best = from;

        for (int i = from; i < to; ++i)
            if (std::abs (v[static_cast<size_t> (i)]) > std::abs (v[static_cast<size_t> (best)]))
                best = i;

        return best;
    }

    /* Clips `to` to the signal and returns 0 for an empty range. A NaN loses the comparison in
       std::max and goes unnoticed, so finiteness needs a check of its own. */
    inline float peakIn (const std::vector<float>& v, int from, int to)
    {
        float p = 0.0f;

        for (int i = from; i < to && i < static_cast<int> (v.size()); ++i)
            p = std::max (p, std::abs (v[static_cast<size_t> (i)]));

        return p;
    }
}
