/*
 * Turns a block into chorus by reading it through modulated delay lines, in three variants that
 * share one calling pattern. Each block, process steps the gliding gains, sets the LFO rates from
 * speed and envelope, turns the LFO values into delay times held within the ring, and mixes the
 * delayed copies, with filtering before or after the delay. It does not add the input to the
 * output itself, so a dry mix has to be made elsewhere. The constructors set LFOs and feedback
 * before calling prepare and reset; a new sample rate needs prepare again, because filters and
 * delay times depend on it.
 */
#include "models/tape/ChorusSections.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        /** x held in lo..hi; NaN gives lo. */
        inline float hold (float x, float lo, float hi) noexcept
        {
            return x >= lo ? (x <= hi ? x : hi) : lo;
        }

        /** A delay time in seconds as samples the ring can give (at least 2). */
        inline float ringDelay (float seconds, float rate) noexcept
        {
            // The envelope and the random value can push a computed time below zero or far up, so
            // each delay time passes through here before it reaches a ring. The limits are 2 and
            // 16320 samples: -0.001 s gives 2, and 0.005 s at 44100 Hz gives 220.5.
            return hold (seconds * rate, 2.0f, static_cast<float> (chorusRingSize - 64));
        }

        /** A design frequency kept below the Nyquist frequency at low rates. */
        inline float belowNyquist (float hz, float rate) noexcept
        {
            // For a wanted 12000 Hz the limit takes over below a rate of about 26.7 kHz: at 22050
            // Hz the result is 9922.5.
            return std::min (hz, 0.45f * rate);
        }

        /** The rate of a block-rate oscillator: at least a tiny positive value. */
        inline float lfoRate (float hz) noexcept
        {
            return hold (hz, 0.0f, 1000.0f);
        }

        // The envelope amounts start at zero, so the env argument of process has no effect until
        // the owner sets them.
        inline void initialise (ChorusControls& c, float speed) noexcept
        {
            c.speed = speed;
            c.speedEnv.setValueImmediately (0.0f);
            c.depthEnv.setValueImmediately (0.0f);
            c.amountEnv.setValueImmediately (0.0f);
        }
    }

    //==============================================================================
    DimensionChorus::DimensionChorus()
    {
        initialise (controls, 0.51f);
        amount.setValueImmediately (1.0f);
        lfo.set (0.51f, 0.5f, 0);
        delayLeft.setFeedback (0.0f);
        delayRight.setFeedback (0.0f);
        prepare (44100.0f, 2, 2);
        reset();
    }

    // The switches may be on together, so the order of the tests decides: 2 or 3 beats 1, and 1
    // beats 0. With no switch on, the constants are those of switches 2 and 3, so the section
    // never runs without a valid delay. Switch 3 differs from switch 2 only in the cross-mix
    // factor that process picks.
    void DimensionChorus::updateMode() noexcept
    {
        if (mode[2] != 0 || mode[3] != 0)
        {
            baseDelay = 0.0041f;
            modDepth = 0.00298f;
            speedFactor = 1.0f;
        }
        else if (mode[1] != 0)
        {
            baseDelay = 0.003265f;
            modDepth = 0.004807f;
            speedFactor = 0.53f;
        }
        else if (mode[0] != 0)
        {
            baseDelay = 0.006576f;
            modDepth = 0.003356f;
            speedFactor = 0.48f;
        }
        else
        {
            baseDelay = 0.0041f;
            modDepth = 0.00298f;
            speedFactor = 1.0f;
        }
    }

    void DimensionChorus::setMode (int index, bool on) noexcept
    {
        // The mask wraps the index into the four switches instead of rejecting it, so index 5
        // changes switch 1.
        mode[index & 3] = on ? 1 : 0;
        updateMode();
    }

    void DimensionChorus::prepare (float rate, int inputs, int outputs) noexcept
    {
        sampleRate = rate;
        numInputs = inputs;
        numOutputs = outputs;
        updateMode();

        for (int c = 0; c < 2; ++c)
            for (auto* s : { &highPass[c], &lowPassA[c], &lowPassB[c], &dip[c] })
                s->setSampleRate (rate);

        const double pi = 3.141592653589793;
        // Shifts a corner frequency up by the tangent law of the bilinear transform: at 44100 Hz,
        // 8000 Hz becomes about 8996 Hz. The angle is capped at 1.5, just under a quarter turn,
        // because beyond that the tangent would jump to negative values; for 8000 Hz the cap acts
        // at rates below about 16.8 kHz.
        auto warped = [rate, pi] (double hz)
        {
            const double angle = std::min (pi * hz / rate, 1.5);
            return static_cast<float> (rate / pi * std::tan (angle));
        };

        highPass[0].designHighPass (110.0f, 1.6f);
        lowPassA[0].designLowPass (warped (8000.0), 1.25f);
        lowPassB[0].designLowPass (warped (8300.0), 1.25f);
        dip[0].designPeak (-4.0f, 330.0f, 1.0f);
        // Only the left filters are designed. The right ones take their coefficients, so a changed
        // design needs editing in one place and both sides keep the same tone.
        highPass[1].copyCoefficients (highPass[0]);
        lowPassA[1].copyCoefficients (lowPassA[0]);
        lowPassB[1].copyCoefficients (lowPassB[0]);
        dip[1].copyCoefficients (dip[0]);
        lfo.setSampleRate (rate);
    }

    void DimensionChorus::reset() noexcept
    {
        lfo.setPhase (0.0f);
        delayLeft.clear();
        delayRight.clear();
        for (int c = 0; c < 2; ++c)
            for (auto* s : { &highPass[c], &lowPassA[c], &lowPassB[c], &dip[c] })
                s->clear();
    }

    // One control with two meanings. Above zero it raises the feedback, up to 0.6 at s = 1; at
    // zero or below it removes the feedback and uses -s as the LFO skew. The positive branch keeps
    // whatever skew was set before, so s = -0.3 followed by s = 0.5 leaves the skew at 0.3. The
    // rate of 1 Hz set here does not last, because process sets the rate before it reads the LFO.
    void DimensionChorus::setShape (float s) noexcept
    {
        if (s > 0.0f)
        {
            delayLeft.setFeedback (0.6f * s);
            delayRight.setFeedback (0.6f * s);
            lfo.set (lfo.getRate(), lfo.getSkew(), 0);
        }
        else
        {
            delayLeft.setFeedback (0.0f);
            delayRight.setFeedback (0.0f);
            lfo.set (1.0f, -s, 6);
        }
    }

    void DimensionChorus::process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept
    {
        const float speedEnv = controls.speedEnv.next();
        const float depthEnv = controls.depthEnv.next();
        const float amountEnv = controls.amountEnv.next();
        const float amt = amount.next();

        const float m = hold (speedEnv * env, -1.0f, 1.0f);
        // A whole note lasts 240 / tempo seconds, so the synced rate is the inverse of that,
        // divided by the division: 120 bpm gives 0.5 Hz for 1 and 2 Hz for 0.25. A division of 0
        // has no usable rate. The envelope factor before it lies between 1/4 and 4, since m is
        // held to -1..1.
        const float sp = controls.sync ? controls.tempo / (controls.division * 240.0f) : controls.speed;
        lfo.setRate (lfoRate (std::pow (4.0f, m) * speedFactor * sp));
        // Moves the LFO from -1..1 to 0..1. The random part may carry x outside that range, which
        // ringDelay catches later.
        const float x = (lfo.next() + 1.0f) / 2.0f + 0.45f * rnd;
        const float o = hold (depthEnv * env + depth, 0.0f, 3.0f);

        alignas (16) float workL[kBlockSize], workR[kBlockSize];
        const float* inL = in[0].data();
        const float* inR = in[numInputs > 1 ? 1 : 0].data();

        delayLeft.process (workL, inL, ringDelay (modDepth * x * o + baseDelay, sampleRate));
        lowPassA[0].processInPlace (workL);
        lowPassB[0].processInPlace (workL);
        dip[0].processInPlace (workL);
        // The squared term bends the two halves of the wave differently: 0.4 becomes 0.44 and -0.4
        // becomes -0.36. That adds a second harmonic but also a constant offset, so the high-pass
        // has to come after it to take the offset out.
        for (auto& s : workL)
            s += 0.25f * s * s;
        highPass[0].processInPlace (workL);

        // The right side uses 1 - x, so one delay grows as the other shrinks. With x = 0.75, o = 1
        // and the default constants, left is 6.335 ms and right 4.845 ms.
        delayRight.process (workR, inR, ringDelay (modDepth * (1.0f - x) * o + baseDelay, sampleRate));
        lowPassA[1].processInPlace (workR);
        lowPassB[1].processInPlace (workR);
        dip[1].processInPlace (workR);
        for (auto& s : workR)
            s += 0.25f * s * s;
        highPass[1].processInPlace (workR);

        const float A = hold ((amountEnv * env + amt) * 1.1f, 0.0f, 3.0f);
        const float k = mode[3] != 0 ? -0.56f : -0.2f;
        float* outL = out[0].data();

        // Each output takes its own side inverted and the opposite side at 0.75. By now both
        // inputs have been read into the work buffers, so writing out cannot disturb what the
        // delays read.
        for (int i = 0; i < kBlockSize; ++i)
            outL[i] = A * (k * workL[i] + 0.75f * workR[i]);

        if (numOutputs > 1)
        {
            float* outR = out[1].data();
            for (int i = 0; i < kBlockSize; ++i)
                outR[i] = A * (k * workR[i] + 0.75f * workL[i]);
        }
    }

    //==============================================================================
    EnsembleChorus::EnsembleChorus()
    {
        initialise (controls, 1.0f);
        depth.setValueImmediately (0.5f);
        amount.setValueImmediately (1.0f);
        for (auto& l : lfos)
            l.set (1.0f, 0.5f, 3);
        for (auto& v : voices)
            v.setFeedback (0.0f);
        prepare (44100.0f, 1, 2);
        reset();
    }

    void EnsembleChorus::prepare (float rate, int inputs, int outputs) noexcept
    {
        sampleRate = rate;
        numInputs = inputs;
        numOutputs = outputs;

        for (int c = 0; c < 2; ++c)
            for (auto* s : { &bandPass[c], &dip[c], &presence[c] })
                s->setSampleRate (rate);

        bandPass[0].designFromAnalog (0.0, 18849.0, 0.0, 1.0, 19351.64, 9474262.0);
        dip[0].designPeak (-3.0f, 300.0f, 1.0f);
        presence[0].designPeak (2.4f, belowNyquist (8000.0f, rate), 2.0f);
        bandPass[1].copyCoefficients (bandPass[0]);
        dip[1].copyCoefficients (dip[0]);
        presence[1].copyCoefficients (presence[0]);

        for (auto& l : lfos)
            l.setSampleRate (rate);
    }

    void EnsembleChorus::reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (auto* s : { &bandPass[c], &dip[c], &presence[c] })
                s->clear();
        for (auto& v : voices)
            v.clear();
        // The starting phases run from 0 to 0.5 in steps of 0.1. Voices are numbered 3 * channel +
        // voice, so each right voice starts 0.3 of a cycle ahead of the left voice with the same
        // rate; equal phases would make the two sides move together.
        for (int i = 0; i < 6; ++i)
            lfos[i].setPhase (0.1f * static_cast<float> (i));
    }

    // Above zero the control sets feedback, otherwise it sets the LFO skew to 1 + s, so s = 0
    // gives 1 and s = -1 gives 0. The zero rate written in that branch is replaced by process
    // before the LFO is next read.
    void EnsembleChorus::setShape (float s) noexcept
    {
        for (int i = 0; i < 6; ++i)
        {
            if (s > 0.0f)
            {
                voices[i].setFeedback (0.6f * s);
                lfos[i].set (lfos[i].getRate(), lfos[i].getSkew(), 3);
            }
            else
            {
                voices[i].setFeedback (0.0f);
                lfos[i].set (0.0f, 1.0f + s, 6);
            }
        }
    }

    void EnsembleChorus::process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept
    {
        const float speedEnv = controls.speedEnv.next();
        const float depthEnv = controls.depthEnv.next();
        const float amountEnv = controls.amountEnv.next();
        const float dep = depth.next();
        const float amt = amount.next();

        const float f = std::pow (3.0f, hold (speedEnv * env, -1.0f, 1.0f)) * controls.speed;
        // The three voices run at fixed ratios to f, about 3.88, 4.8 and 1.3 times, so at a speed
        // of 1 Hz with no envelope these are also their rates in Hz.
        const float rates[3] = { f * 5.04f / 1.3f, f * 6.24f / 1.3f, f * 1.3f };
        static constexpr float spans[3] = { 0.32f, 0.5f, 0.26f };

        const float H = 0.002f * hold (depthEnv * env + dep, 0.0f, 3.0f);
        const float K = 1.6f * rnd;
        const float A = hold ((amountEnv * env + amt) * 0.4f, 0.0f, 1.2f);

        alignas (16) float filtered[kBlockSize], voice[kBlockSize];

        for (int ch = 0; ch < std::min (numOutputs, 2); ++ch)
        {
            // With one input, the second pass reads in[0] again after out[0] has been written, so
            // out must not share that block with in.
            bandPass[ch].process (filtered, in[numInputs > 1 ? ch : 0].data());
            dip[ch].processInPlace (filtered);
            presence[ch].processInPlace (filtered);
            float* y = out[ch].data();

            for (int v = 0; v < 3; ++v)
            {
                BlockLfo& lfo = lfos[3 * ch + v];
                lfo.setRate (lfoRate (rates[v]));
                const float l = lfo.next();
                // With depth 0.5 and no envelope or random part, H is 0.001, so the middle voice
                // sweeps from 0.5 ms at l = -1 to 1.5 ms at l = 1. A depth of zero leaves a fixed
                // 0.5 ms.
                const float d = ringDelay ((K + (l + 1.0f) * spans[v]) * H + 0.0005f, sampleRate);
                // The first voice writes straight into the output and the others are added to it,
                // which overwrites old contents without a separate clear. The order matters: voice
                // 0 has to run first.
                voices[3 * ch + v].process (v == 0 ? y : voice, filtered, d);
                if (v > 0)
                    blockAdd (y, voice);
            }

            blockScale (y, A);
        }
    }

    //==============================================================================
    SymphonicChorus::SymphonicChorus()
    {
        initialise (controls, 0.7f);
        depth.setValueImmediately (0.5f);
        amount.setValueImmediately (1.0f);
        lfoA.set (0.7f / 7.42f, 0.5f, 2);
        lfoB.set (0.7f, 0.5f, 2);
        for (auto* d : { &mainLeft, &secondLeft, &mainRight, &secondRight })
            d->setFeedback (0.0f);
        prepare (44100.0f, 1, 2);
        reset();
    }

    // Blends a cosine with a triangle over one cycle of x in 0..1. Both are 1 at the ends and -1
    // in the middle, so the blend changes the curve but not its turning points: at x = 0.125 the
    // cosine gives 0.707, the triangle 0.5, and a blend of 0.5 about 0.604.
    float SymphonicChorus::shape (float x) const noexcept
    {
        return std::cos (6.283f * x) * (1.0f - shapeBlend) + (2.0f * std::abs (2.0f * x - 1.0f) - 1.0f) * shapeBlend;
    }

    void SymphonicChorus::prepare (float rate, int inputs, int outputs) noexcept
    {
        sampleRate = rate;
        numInputs = inputs;
        numOutputs = outputs;
        lfoA.setSampleRate (rate);
        lfoB.setSampleRate (rate);
        toneFilter[0].setSampleRate (rate);
        toneFilter[1].setSampleRate (rate);
        toneFilter[0].designLowPass (belowNyquist (12000.0f, rate), 1.8f);
        toneFilter[1].copyCoefficients (toneFilter[0]);
    }

    void SymphonicChorus::reset() noexcept
    {
        lfoA.setPhase (0.0f);
        lfoB.setPhase (0.0f);
        for (auto* d : { &mainLeft, &secondLeft, &mainRight, &secondRight })
            d->clear();
        toneFilter[0].clear();
        toneFilter[1].clear();
    }

    void SymphonicChorus::setShape (float s) noexcept
    {
        const float fb = s > 0.0f ? 0.6f * s : 0.0f;
        for (auto* d : { &mainLeft, &secondLeft, &mainRight, &secondRight })
            d->setFeedback (fb);
        shapeBlend = s > 0.0f ? 0.0f : -s;
    }

    void SymphonicChorus::process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept
    {
        const float speedEnv = controls.speedEnv.next();
        const float depthEnv = controls.depthEnv.next();
        const float amountEnv = controls.amountEnv.next();
        const float dep = depth.next();
        const float amt = amount.next();

        const float f = std::pow (4.0f, hold (speedEnv * env, -1.0f, 1.0f)) * controls.speed;
        lfoA.setRate (lfoRate (f / 7.42f));
        lfoB.setRate (lfoRate (f));

        const float a = (lfoA.next() + 1.0f) / 2.0f;
        const float b = (lfoB.next() + 1.0f) / 2.0f;
        float as[3] = { a, a + 0.3f, a + 0.68f };
        float bs[3] = { b, b + 0.32f, b + 0.66f };
        // The phases start within 0..1 and the largest offset is 0.68, so one subtraction is
        // enough to wrap: a = 0.5 gives 0.5, 0.8 and 0.18.
        for (int i = 0; i < 3; ++i)
        {
            if (as[i] > 1.0f)
                as[i] -= 1.0f;
            if (bs[i] > 1.0f)
                bs[i] -= 1.0f;
        }

        const float q = hold (depthEnv * env + dep, 0.0f, 3.0f);
        float d[3];

        for (int i = 0; i < 3; ++i)
        {
            const float A = shape (as[i]);
            const float B = shape (bs[i]);
            const float sa = std::sin (6.283f * A), sb = std::sin (6.283f * B);
            // Below a depth of 1 only the swing grows, around a centre of 3.9 ms. From 1 on the
            // centre grows with it, because the two sines can together take away 3.5 ms * q;
            // without a random part the delay thus stays at 0.4 ms or more. Both forms agree at q
            // = 1, so there is no jump there.
            const float seconds = q < 1.0f ? 0.002f * q * sa + 0.0039f + 0.0015f * q * sb + 0.0032f * q * rnd
                                           : (0.002f * sa + 0.0035f + 0.0015f * sb + 0.0032f * rnd) * q + 0.0004f;
            d[i] = ringDelay (seconds, sampleRate);
        }

        alignas (16) float second[kBlockSize];
        float* outL = out[0].data();
        // The input is read a second time after the first delay has written out[0], so out needs
        // blocks separate from in. The middle delay time d[1] serves both sides, while d[0] and
        // d[2] set them apart.
        mainLeft.process (outL, in[0].data(), d[0]);
        secondLeft.process (second, in[0].data(), d[1]);
        blockAdd (outL, second);

        if (numOutputs > 1)
        {
            const float* inR = in[numInputs > 1 ? 1 : 0].data();
            float* outR = out[1].data();
            mainRight.process (outR, inR, d[2]);
            secondRight.process (second, inR, d[1]);
            blockAdd (outR, second);
        }

        const float K = hold ((amountEnv * env + amt) * 0.7f, 0.0f, 2.0f);
        for (int ch = 0; ch < std::min (numOutputs, 2); ++ch)
        {
            toneFilter[ch].processInPlace (out[ch].data());
            blockScale (out[ch].data(), K);
        }
    }
} // namespace tw::models
