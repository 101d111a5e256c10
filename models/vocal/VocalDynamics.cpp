/*
 * Processes audio one block at a time through a gate, a dynamic band cut, a de-esser and a
 * limiter, each holding its own state for one or two channels. The gate and the band cut share a
 * pattern: a filtered mono side chain feeds an envelope, a power law turns that into a target
 * gain, and the gain glides towards it. The de-esser instead weighs a high band against the full
 * signal and redesigns its cut filter for each sample, while the limiter derives its gain from
 * charges fed by its own output. Call prepare before process, because the coefficients and steps
 * depend on the rate.
 */
#include "models/vocal/VocalDynamics.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        // The share of the remaining distance covered per sample, such that 1 percent is left
        // after 1.05 times the given time. For 0.001 s at 44100 Hz that is about 0.095. The time
        // and rate must be above zero.
        float attackCoefficient (float seconds, float rate) noexcept
        {
            return static_cast<float> (1.0 - std::pow (10.0, -2.0 / (static_cast<double> (seconds) * 1.05 * rate)));
        }

        // As for the attack but without the 1.05, so 1 percent is left after exactly the given
        // time: 0.1 s at 44100 Hz gives about 0.00104.
        float releaseCoefficient (float seconds, float rate) noexcept
        {
            return static_cast<float> (1.0 - std::pow (10.0, -2.0 / (static_cast<double> (seconds) * rate)));
        }

        /** The side chain of the gate and the de-box: twice the left input with one channel,
        left plus right with two. */
        void sideChain (float* s, const SampleBlock* in, int channels) noexcept
        {
            // Doubling makes one channel read the same as two equal ones, so a threshold means the
            // same in both layouts.
            if (channels < 2)
                blockCopyScaled (s, in[0].data(), 2.0f);
            else
                for (int i = 0; i < kBlockSize; ++i)
                    s[i] = in[0][i] + in[1][i];
        }

        /** Moves a cue by its step towards its target without passing it. */
        void stepCue (float& cue, float target, float step) noexcept
        {
            if (std::abs (cue - target) <= 0.001f)
                return;

            cue = cue < target ? std::min (target, cue + step) : std::max (target, cue - step);
        }
    }

    //==============================================================================
    ExpanderGate::ExpanderGate() noexcept
    {
        sideFilter.designBandPass (filterFrequency, 1.0f);
        updateCoefficients();
    }

    void ExpanderGate::prepare (float rate, int numChannels) noexcept
    {
        // The process loops index per-channel data with this count, so it is held to 1 or 2.
        channels = std::clamp (numChannels, 1, 2);
        sampleRate = rate;
        // The rate goes in before the design, so the band-pass is worked out for the new rate.
        sideFilter.setSampleRate (rate);
        sideFilter.designBandPass (filterFrequency, 1.0f);
        updateCoefficients();
    }

    void ExpanderGate::reset() noexcept
    {
        sideFilter.clear();
        envelope = 0.0f;
        // Starts open; with an empty envelope the gain then glides down until a signal reaches the
        // threshold.
        gain = 1.0f;
    }

    void ExpanderGate::setThreshold (float linear) noexcept
    {
        // The floor, -120 dB, keeps the reciprocal finite when the threshold is zero or negative.
        threshold = std::max (linear, 1.0e-6f);
        inverseThreshold = 1.0f / threshold;
    }

    void ExpanderGate::updateCoefficients() noexcept
    {
        attackCoef = attackCoefficient (attackTime, sampleRate);
        releaseCoef = releaseCoefficient (releaseTime, sampleRate);
    }

    void ExpanderGate::process (SampleBlock* out, const SampleBlock* in) noexcept
    {
        alignas (16) float s[kBlockSize];
        alignas (16) float g[kBlockSize];
        sideChain (s, in, channels);
        sideFilter.processInPlace (s);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = std::abs (s[i]);
            envelope += (x - envelope) * (x > envelope ? attackCoef : releaseCoef);
            // Below the threshold the gain follows the ratio of envelope to threshold: half the
            // threshold with an exponent of 2 would give 0.25. At or above it the target is 1.
            const float target = envelope < threshold ? std::pow (envelope * inverseThreshold, exponent) : 1.0f;
            // The choice goes by the direction of the gain, not of the envelope: a falling gain
            // takes the attack coefficient, a rising one the release.
            gain += (target - gain) * (gain > target ? attackCoef : releaseCoef);
            g[i] = gain;
        }

        // The channels share one gain curve, so the stereo balance does not move as the gate
        // works.
        for (int c = 0; c < channels; ++c)
        {
            blockCopyScaled (out[c].data(), in[c].data(), 1.0f);

            for (int i = 0; i < kBlockSize; ++i)
                out[c][i] *= g[i];

            out[c].add (denormalGuardBlock);
        }
    }

    //==============================================================================
    DynamicBandCut::DynamicBandCut() noexcept
    {
        updateFilters();
        updateCoefficients();
    }

    void DynamicBandCut::prepare (float rate, int numChannels) noexcept
    {
        channels = std::clamp (numChannels, 1, 2);
        sampleRate = rate;
        sideFilter.setSampleRate (rate);
        for (auto& f : bandFilter)
            f.setSampleRate (rate);

        updateFilters();
        updateCoefficients();
        // A step per block, not per sample, as stepCue runs once per process call. With blocks of
        // 32 samples the full travel from 0 to 1 takes 0.1 s.
        cueStep = 32.0f / (0.1f * rate);
    }

    void DynamicBandCut::reset() noexcept
    {
        sideFilter.clear();
        for (auto& f : bandFilter)
            f.clear();
        envelope = 0.0f;
        gain = 1.0f;
        meterGain = 1.0f;
    }

    void DynamicBandCut::setThreshold (float linear) noexcept
    {
        threshold = std::max (linear, 1.0e-6f);
        inverseThreshold = 1.0f / threshold;
    }

    void DynamicBandCut::setFrequency (float hz) noexcept
    {
        frequency = hz;
        updateFilters();
    }

    void DynamicBandCut::setModel (float newRatio, float attack, float release, float newBandwidth) noexcept
    {
        ratio = newRatio;
        // Turns a level ratio into a gain exponent. Ratio 4 gives -0.75, so an envelope at twice
        // the threshold aims at a gain of 2^-0.75, about 0.59 or -4.5 dB. A ratio of 1 gives 0 and
        // no cut.
        exponent = 1.0f / ratio - 1.0f;
        attackTime = attack;
        releaseTime = release;
        bandwidth = newBandwidth;
        updateFilters();
        updateCoefficients();
    }

    void DynamicBandCut::updateFilters() noexcept
    {
        sideFilter.designBandPass (frequency, 1.0f);
        // The bandwidth shapes only the band that is cut; the detector keeps its fixed width.
        for (auto& f : bandFilter)
            f.designBandPass (frequency, 1.0f / bandwidth);
    }

    void DynamicBandCut::updateCoefficients() noexcept
    {
        attackCoef = attackCoefficient (attackTime, sampleRate);
        releaseCoef = releaseCoefficient (releaseTime, sampleRate);
    }

    void DynamicBandCut::process (SampleBlock* out, const SampleBlock* in) noexcept
    {
        alignas (16) float s[kBlockSize];
        alignas (16) float cueSignal[kBlockSize];
        alignas (16) float g[kBlockSize];
        sideChain (s, in, channels);
        sideFilter.processInPlace (s);
        blockCopyScaled (cueSignal, s, 1.0f);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = std::abs (s[i]);
            envelope += (x - envelope) * (x > envelope ? attackCoef : releaseCoef);
            const float target = envelope > threshold ? std::pow (envelope * inverseThreshold, exponent) : 1.0f;
            gain += (target - gain) * (gain > target ? attackCoef : releaseCoef);
            // Holds the change rather than the gain: the loop below adds this much of the band to
            // the input. At gain 1 that is nothing and the input passes unaltered; at 0.6 it takes
            // away 0.4 of the band.
            g[i] = gain - 1.0f;
        }

        meterGain = gain;

        for (int c = 0; c < channels; ++c)
        {
            float* o = out[c].data();
            const float* x = in[c].data();
            // Writes the band to the output while the input is still needed below, so out and in
            // must be different buffers.
            bandFilter[c].process (o, x);

            for (int i = 0; i < kBlockSize; ++i)
            {
                o[i] = o[i] * g[i] + x[i];
                // At cue 1 the listener hears the filtered side chain, the same mono signal on
                // each channel.
                o[i] += (cueSignal[i] - o[i]) * cue;
            }
        }

        // Moved after the channel loop, so both channels use the same cue value within a block.
        stepCue (cue, cueTarget, cueStep);
    }

    //==============================================================================
    DynamicDeEsser::DynamicDeEsser() noexcept
    {
        setTimes (0.001f, 0.1f);
        fullFollower.setHold (0.0f);
        bandFollower.setHold (0.0f);
        updateBandFilter();
        controlFilter.designLowPass (700.0f);
        for (auto& f : cutFilter)
            f.setUnity();
    }

    void DynamicDeEsser::prepare (float rate, int numChannels) noexcept
    {
        channels = std::clamp (numChannels, 1, 2);
        sampleRate = rate;
        fullFollower.setSampleRate (rate, channels);
        bandFollower.setSampleRate (rate, channels);

        for (int c = 0; c < 2; ++c)
        {
            bandFilter[c].setSampleRate (rate);
            cutFilter[c].setSampleRate (rate);
        }

        controlFilter.setSampleRate (rate);
        updateBandFilter();
        controlFilter.designLowPass (700.0f);
        // A step per sample here, unlike in the band cut, since process adds it inside its sample
        // loop.
        cueStep = 1.0f / (0.1f * rate);
    }

    void DynamicDeEsser::reset() noexcept
    {
        fullFollower.reset();
        bandFollower.reset();
        for (int c = 0; c < 2; ++c)
        {
            bandFilter[c].clear();
            cutFilter[c].clear();
        }
        controlFilter.clear();
        meterGain = 1.0f;
    }

    void DynamicDeEsser::setFrequency (float hz) noexcept
    {
        frequency = hz;
        updateBandFilter();
    }

    void DynamicDeEsser::setAmountDb (float dB) noexcept
    {
        // The extra damping at full control: 0 dB gives 0 and so no cut, 6 dB gives about 1.
        depth = static_cast<float> (std::pow (10.0, dB / 20.0) - 1.0);
    }

    void DynamicDeEsser::setTimes (float attack, float release) noexcept
    {
        for (auto* f : { &fullFollower, &bandFollower })
        {
            f->setAttack (attack);
            f->setRelease (release);
        }
    }

    void DynamicDeEsser::updateBandFilter() noexcept
    {
        bandFilter[0].designHighPass (frequency, 1.42f);
        // The channels share the design but keep separate filter memories.
        bandFilter[1].copyCoefficients (bandFilter[0]);
    }

    void DynamicDeEsser::process (SampleBlock* out, const SampleBlock* in) noexcept
    {
        // The output serves as scratch for the high band, which feeds the band follower and later
        // the cue. The input is read again afterwards, so the two must not share memory.
        for (int c = 0; c < channels; ++c)
            bandFilter[c].process (out[c].data(), in[c].data());

        SampleBlock a, b;
        fullFollower.process (a, in);
        bandFollower.process (b, out);

        alignas (16) float ctl[kBlockSize];
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float level = std::min (1.0f, 40.0f * a[i]);
            // The ratio of band to full level, less 0.1, so a small share of highs causes no cut.
            // Levels of 0.1 and 0.05 give about 0.4. Below a full level of 0.025 the squared
            // factor fades the control out; the small constant avoids a division by zero in
            // silence.
            ctl[i] = std::max (0.0f, level * level * b[i] / (a[i] + 1.0e-5f) - 0.1f);
        }

        controlFilter.processInPlace (ctl);

        float d = 0.0f;
        if (std::abs (cue - cueTarget) > 0.001f)
            d = cueTarget > cue ? cueStep : -cueStep;
        else
            cue = cueTarget;

        // H(s) = (s^2 + (W/0.7) s + W^2) / (s^2 + (1 + ctl depth)(W/0.7) s + W^2), designed per sample.
        const double w = 3.6 * M_PI * frequency;
        // w equals 2 pi times 1.8 times the frequency, so a setting of 5000 Hz centres the cut at
        // 9000 Hz.
        const double w2 = w * w, bw = w / 0.7;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // At the centre the gain is 1 / (1 + ctl * depth): a control of 0.4 with a depth of 1
            // gives about 0.71. With ctl at 0 both halves of the formula match and the filter is
            // flat.
            const double e = (1.0 + static_cast<double> (ctl[i]) * depth) * bw;
            const auto coefficients = BiquadDesign::bilinear (sampleRate, 1.0, bw, w2, 1.0, e, w2);
            cutFilter[0].setCoefficients (coefficients);

            if (channels > 1)
                cutFilter[1].copyCoefficients (cutFilter[0]);

            for (int c = 0; c < channels; ++c)
            {
                const float y = cutFilter[c].processSample (in[c][i]);
                out[c][i] = (1.0f - cue) * y + cue * out[c][i];
            }

            cue += d;
        }

        // The step may pass the target within a block, so the cue is pulled back at the end.
        if ((d > 0.0f && cue > cueTarget) || (d < 0.0f && cue < cueTarget))
            cue = cueTarget;

        // The reciprocal of the gain at the centre, taken from the block's first sample; the band
        // cut's meter holds the gain itself.
        meterGain = ctl[0] * depth + 1.0f;
    }

    //==============================================================================
    void ChargeLimiter::prepare (float rate, int numChannels) noexcept
    {
        channels = std::clamp (numChannels, 1, 2);
        // All three factors shrink as the rate rises, which keeps the charging speed per second
        // the same.
        k1 = 1.0e6f / rate;
        k2 = 1.0f / (8.0e-6f * rate);
        k3 = 1.0f / (2.0e-5f * rate);
    }

    void ChargeLimiter::setDrive (float x) noexcept
    {
        inputGain = x;
        // Gives back part of the drive: x = 2 yields about 0.86. x must be above zero, as the
        // negative power grows without bound towards it.
        outputGain = std::pow (x, -0.22f);
    }

    float ChargeLimiter::meter() const noexcept
    {
        return std::exp (-5.0f * vMain);
    }

    void ChargeLimiter::process (SampleBlock* out, const SampleBlock* in) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            // The louder channel sets the gain for both.
            const float x = channels < 2 ? std::abs (in[0][i]) : std::max (std::abs (in[0][i]), std::abs (in[1][i]));
            const float g = std::exp (-5.0f * vMain) * inputGain;

            for (int c = 0; c < channels; ++c)
                out[c][i] = in[c][i] * g;

            // x * g is the level after limiting, with g taken from the previous sample's charge,
            // so this is a feedback loop. Only the excess over the knee plus the present charge
            // feeds it.
            const float e = std::max (0.0f, x * g - knee - vMain);
            // Worked out from the old values of all three charges and kept in a local until the
            // other two have moved towards it.
            const float main = vMain + k1 * (chargeConductance * e + g2 * vMid + g3 * vSlow - leakConductance * vMain);
            vMid += (main - vMid) * k2 * g2;
            vSlow += (main - vSlow) * k3 * g3;
            vMain = main;
        }

        // Applied after the loop, so the detector does not see it.
        for (int c = 0; c < channels; ++c)
            out[c].scale (outputGain);
    }

    // Fills 120 pairs of input and output level in dB, from -96 to 23, so out needs room for 240
    // floats. Any kind but 0 is refused.
    bool ChargeLimiter::transferCurve (int kind, float* out) const noexcept
    {
        if (kind != 0 || out == nullptr)
            return false;

        const double a = 20.0 * std::log10 (std::max (inputGain, 1.0e-20f));
        const double b = 20.0 * std::log10 (std::max (outputGain, 1.0e-20f));
        const double t = 20.0 * std::log10 (static_cast<double> (knee));
        const double s = t > 0.0 ? 40.0 * std::pow (t / 24.0 + 1.0, 0.384615391) / std::sqrt (static_cast<double> (knee))
                                 : 40.0 * std::pow (0.08 * t / 6.0 + 1.0, 0.384615391) - 1.2 * t;

        auto curve = [&] (int j)
        {
            // j is the input level and a the drive, both in dB. Below the knee the curve is a
            // straight line; above it the rise flattens out.
            const double x = j + a;
            return (x < t ? x : t + s * (x - t) / (x + 80.0)) + b;
        };

        for (int i = 0; i < 120; ++i)
        {
            double sum = 0.0;
            // Averages five neighbouring points centred on i - 96, which rounds the corner at the
            // knee.
            for (int j = i - 98; j <= i - 94; ++j)
                sum += curve (j);

            out[2 * i] = static_cast<float> (i - 96);
            out[2 * i + 1] = static_cast<float> (sum / 5.0);
        }

        return true;
    }
} // namespace tw::models
