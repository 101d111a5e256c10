/*
 * Computes one run of gains per 32-sample block and applies it to one or two channels, so both
 * stereo channels are turned down alike. A block glides the input gain, filters and rectifies the
 * key, runs the gain recursion, multiplies the main signal, then equalises it and applies the
 * gliding output gain. gainState carries the recursion from block to block, and linearLaw decides
 * whether it holds nepers or a linear gain, so the two must change together. The display functions
 * read the same settings and state without altering them.
 */
#include "dsp/dynamics/CompressorCore.h"

#include <cmath>

namespace tw::dsp
{
    namespace
    {
        inline float glide (float current, float target) noexcept
        {
            // Covers 8 % of the remaining distance per call, and process() calls it once per block
            // for each gain: from 1 towards 2 the steps are 1.08, then 1.1536. Snapping tiny
            // values to 0 lets a fade to silence end exactly there.
            current += (target - current) * 0.08f;
            const double magnitude = current < 0.0f ? -static_cast<double> (current) : static_cast<double> (current);
            return magnitude < 1.0e-6 ? 0.0f : current; // compared in double, as SmoothedGain does
        }
    }

    CompressorCore::CompressorCore() noexcept
    {
        for (auto& f : outputFilter)
        {
            f.clear();
            f.setUnity();
        }

        for (auto& f : detectorFilter)
        {
            f.clear();
            f.setUnity();
        }

        gainSmoother.clear();
        linearLaw = 0;
        gainState = 1.0e-6f;
        // sampleRate is still 0 from its declaration, so this call counts as a new rate and
        // reaches the filters.
        setSampleRate (44100.0f, 2);
    }

    void CompressorCore::setSampleRate (float rate, int channels) noexcept
    {
        // Stored before the rate test, so a change of channels alone also takes effect.
        channelCount = channels;

        if (rate != sampleRate)
        {
            sampleRate = rate;
            detectorFilter[0].setSampleRate (rate);
            detectorFilter[1].setSampleRate (rate);
            gainSmoother.setSampleRate (rate);
        }
    }

    void CompressorCore::reset() noexcept
    {
        linearLaw = 0;
        gainState = 1.0e-6f;
    }

    void CompressorCore::clearState() noexcept
    {
        outputFilter[0].clear();
        outputFilter[1].clear();
        detectorFilter[0].clear();
        detectorFilter[1].clear();

        // The value that means no gain reduction in the current law: a factor of 1, or 0 nepers.
        const float start = linearLaw != 0 ? 1.0f : 0.0f;
        gainState = start;

        // Settle the smoother on the start value: previous input and output both `start`.
        const auto coefficients = gainSmoother.getCoefficients();
        gainSmoother.clear();
        // With unity coefficients a single sample sets both memories; the owner's coefficients
        // then go back in. A smoother left at zero would pull the linear gain away from 1 when
        // processing resumes.
        gainSmoother.setUnity();
        gainSmoother.processSample (start);
        gainSmoother.setCoefficients (coefficients);
    }

    void CompressorCore::process (SampleBlock* out, const SampleBlock* in, int sideChainCount) noexcept
    {
        const bool stereo = channelCount >= 2;
        const int sides = sideChainCount > 0 ? sideChainCount : 0;

        inputGain = glide (inputGain, inputGainTarget);

        const float* main0 = in[0].data();
        const float* main1 = stereo ? in[1].data() : nullptr;
        float* out0 = out[0].data();
        float* out1 = stereo ? out[1].data() : nullptr;

        // Detector inputs: [0] and, in stereo, [1].
        const float* key0;
        const float* key1 = nullptr;

        if (stereo)
        {
            // With no side chain this is in[1], the right main channel. One side-chain block makes
            // both keys in[2]; two make them in[2] and in[3].
            key1 = in[sides + 1].data();
            key0 = sides != 0 ? in[2].data() : in[0].data();
        }
        else
        {
            key0 = sides != 0 ? in[1].data() : in[0].data();
        }

        const float threshold = thresholdLinear;
        const float ratio = ratioTerm;
        const float attack = attackCoefficient;
        const float release = releaseCoefficient;
        const float inGain = inputGain;
        float state = gainState;

        // The detector filters and the key's level do not depend on the gain, so they run over the
        // whole block first (all keys are read before any output is written: a key may be the
        // block being written); the level after the gain is then detected[n] x g, as one sample at
        // a time would give it.
        alignas (16) float detected[kBlockSize];
        alignas (16) float filtered[kBlockSize];

        if (stereo)
        {
            alignas (16) float filtered1[kBlockSize];
            FirstOrderSection::processPair (detectorFilter[0], filtered, key0, detectorFilter[1], filtered1, key1);

            // The mean of both rectified keys drives a single gain, which keeps the stereo balance
            // unchanged.
            for (int n = 0; n < kBlockSize; ++n)
                detected[n] = (std::abs (filtered1[n]) + std::abs (filtered[n])) * 0.5f;
        }
        else
        {
            detectorFilter[0].process (filtered, key0);

            for (int n = 0; n < kBlockSize; ++n)
                detected[n] = std::abs (filtered[n]);
        }

        // The gain recursion alone, sample by sample; the gains are applied afterwards.
        alignas (16) float gains[kBlockSize];

        if (linearLaw == 0)
        {
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float g = std::exp (-state) * inGain;
                gains[n] = g;
                const float level = detected[n] * g;

                // ratio is normally negative, so -(level - threshold) * ratio is the wanted
                // attenuation and e its distance from the present one. With ratio -3, threshold
                // 0.5 and level 0.6 the target is 0.3 nepers, about -2.6 dB.
                const float e = -((level - threshold) * ratio) - state;

                // Release decays towards 0 whatever the target is; attack closes the fraction 1 -
                // attack of the distance. From state 0.1 towards 0.3 with attack 0.9, the new
                // state is 0.12.
                if (e <= 0.0f)
                    state = release * state;
                else
                    state = state + (1.0f - attack) * e;
            }

            // Keeps a long release from shrinking the state into denormal numbers.
            if (state < 1.0e-6f)
                state = 1.0e-6f;
        }
        else
        {
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float g = state * inGain;
                gains[n] = g;
                const float level = detected[n] * g;

                // Above the threshold the gain shrinks by the attack factor, otherwise it returns
                // towards 1: state 0.5 with release 0.9 gives 0.55. The smoothed result is the
                // next state, so the smoother sits inside the recursion.
                const float s = level > threshold ? state * attack
                                                  : state * release + (1.0f - release);
                state = gainSmoother.processSample (s);
            }
        }

        if (stereo)
        {
            for (int n = 0; n < kBlockSize; ++n)
            {
                out0[n] = main0[n] * gains[n];
                out1[n] = main1[n] * gains[n];
            }
        }
        else
        {
            for (int n = 0; n < kBlockSize; ++n)
                out0[n] = main0[n] * gains[n];
        }

        gainState = state;

        // Applied after the detector has done its work, so the output gain does not affect the
        // compression, while the input gain does.
        outputGain = glide (outputGain, outputGainTarget);

        if (stereo)
        {
            BiquadSection::processPairInPlace (outputFilter[0], out0, outputFilter[1], out1);
            blockScale (out0, outputGain);
            blockScale (out1, outputGain);
        }
        else
        {
            outputFilter[0].processInPlace (out0);
            blockScale (out0, outputGain);
        }
    }

    float CompressorCore::staticCurve (float x) const noexcept
    {
        // Above the threshold the output rises 0.09 dB per input dB: threshold -20 and input 0
        // give -18.2.
        if (linearLaw != 0)
            return x < thresholdDb ? x : thresholdDb + (x - thresholdDb) * 0.09f;

        float r = ratioTerm;

        if (r < -5.0f)
            r = -5.0f;
        else if (r > -1.0f)
            r = -1.0f;

        // The limited ratio term maps -1 to f = 1, -3 to about 0.556 and -5 to about 0.385; a
        // smaller f flattens the curve.
        const float f = 1.0f / (1.0f - (r + 1.0f) * 0.4f);
        float k;

        // Both threshold fields are read here, while process() uses only the linear one, so the
        // owner must keep them in step.
        if (thresholdDb > 0.0f)
            k = std::pow (f, thresholdDb / 24.0f + 1.0f) * 40.0f / std::sqrt (thresholdLinear);
        else
            k = std::pow (f, thresholdDb * 0.08f / 6.0f + 1.0f) * 40.0f - thresholdDb * 1.2f;

        if (x < thresholdDb)
            return x;

        // Continuous at the threshold, where the added term is 0. The threshold must stay above
        // -80 dB to keep the divisor positive. With threshold 0 and ratio term -3, k is about 22.2
        // and an input of 20 dB gives about 4.4 dB.
        return thresholdDb + (x - thresholdDb) * k / (x + 80.0f);
    }

    void CompressorCore::transferCurve (int skip, Point* points) const noexcept
    {
        if (skip != 0)
            return;

        // The targets, not the gliding gains, so the display shows the settled curve. Both must be
        // above 0 for finite points.
        const float a = 20.0f * std::log10 (inputGainTarget);
        const float b = 20.0f * std::log10 (outputGainTarget);
        // 120 points plus the four extra values that the last five-point window needs. v[k]
        // belongs to k - 98 dB, so the window v[i] to v[i + 4] is centred on i - 96, the x of its
        // point.
        float v[124];

        for (int k = 0; k < 124; ++k)
            v[k] = staticCurve (static_cast<float> (k - 98) + a) + b;

        for (int i = 0; i < 120; ++i)
        {
            points[i].x = static_cast<float> (i - 96);
            points[i].y = (v[i] + v[i + 1] + v[i + 2] + v[i + 3] + v[i + 4]) * 0.2f;
        }
    }

    float CompressorCore::gainReductionDb() const noexcept
    {
        if (linearLaw != 0)
            return 20.0f * std::log10 (gainState);

        // Equals about -8.686 dB per neper, so a state of 0.3 reads -2.6. The input gain is not
        // included.
        return 20.0f * std::log10 (std::exp (-gainState));
    }
} // namespace tw::dsp
