/*
 * Measures signal level in three ways: an envelope with a ceiling and block-rate smoothing, an
 * attack and release follower that runs per sample or per block, and a peak kept until it is read.
 * Times are stored beside the coefficients derived from them, so a new sample rate can recompute
 * everything. Both envelopes live in their objects and continue from one block to the next.
 * Sections that are stepped once per block are given the sample rate divided by 32, so their
 * corner frequencies stay in real Hz.
 */
#include "dsp/dynamics/Detectors.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    namespace
    {
        // The base of the detectors' exponentials: a four-decimal e, kept as it stands.
        constexpr double detectorBase = 2.7185;

        /** Makes a section output `value` from now on and remember it as its last input and
        output, without touching its coefficients. */
        void settleSection (FirstOrderSection& section, float value) noexcept
        {
            // Must be read before setUnity() replaces the coefficients.
            const auto coefficients = section.getCoefficients();
            section.setUnity();
            section.processSample (value);
            section.setCoefficients (coefficients);
        }
    }

    //==============================================================================
    float EnvelopeDetector::timeToCoefficient (double rate, double seconds) noexcept
    {
        // The fraction of the distance covered per sample: 0.001 s at 44100 Hz is 44.1 samples and
        // gives about 0.022. A time of 0 makes the exponent minus infinity and the power 0, so the
        // coefficient is 1 and the step is immediate.
        return static_cast<float> (1.0 - std::pow (detectorBase, -1.0 / (rate * seconds)));
    }

    EnvelopeDetector::EnvelopeDetector() noexcept
    {
        inputGain = 1.0f;
        // Set directly and first, because the setters below compute their coefficients from it.
        sampleRate = 44100.0f;
        smoothing.setSampleRate (sampleRate / 32.0f);
        setAttack (0.001f);
        setRelease (0.1f);
        // Has the last word on the times: the detector starts with 0.023 s attack and 0.67 s
        // release.
        setFastAttack (false);
        reset();
        sensitivity = 4.05f;
        fastFactor = 5.2f;
        ceiling = 2.0f;
    }

    void EnvelopeDetector::setSampleRate (float rate) noexcept
    {
        // The negated comparisons also reject NaN. A change of 1 Hz or less is ignored and keeps
        // the coefficients.
        if (! (rate > 0.0f) || ! (std::abs (rate - sampleRate) > 1.0f))
            return;

        sampleRate = rate;
        smoothing.setSampleRate (rate / 32.0f);
        setAttack (attackTime);
        setRelease (releaseTime);
    }

    void EnvelopeDetector::setAttack (float seconds) noexcept
    {
        attackTime = seconds;
        attackCoef = timeToCoefficient (sampleRate, seconds);

        // 1/(2.5 t) Hz; a zero time would ask for an infinite corner and fill the section with
        // NaN, so the output simply follows the level then.
        if (seconds > 0.0f)
            smoothing.designLowPass (1.0f / (2.5f * seconds));
        else
            smoothing.setUnity();
    }

    void EnvelopeDetector::setRelease (float seconds) noexcept
    {
        releaseTime = seconds;
        releaseCoef = timeToCoefficient (sampleRate, seconds);
    }

    void EnvelopeDetector::setFastAttack (bool on) noexcept
    {
        // Besides the times, this flag makes the process functions use fastFactor instead of
        // sensitivity. Both times are overwritten, so custom ones must be set after this call.
        fast = on;
        setAttack (on ? 0.0014f : 0.023f);
        setRelease (0.67f);
    }

    void EnvelopeDetector::setCeilingDb (float gainDb) noexcept
    {
        ceiling = std::pow (10.0f, gainDb / 20.0f);
    }

    void EnvelopeDetector::setSensitivityDb (float gainDb) noexcept
    {
        // A higher setting makes the detector less sensitive: -14 dB gives the constructor's 4.05,
        // +6 dB gives 0.405.
        sensitivity = std::pow (10.0f, (-14.0f - gainDb) / 20.0f) * 4.05f;
    }

    void EnvelopeDetector::setInputGainDb (float gainDb) noexcept
    {
        inputGain = std::pow (10.0f, gainDb / 20.0f);
    }

    void EnvelopeDetector::reset() noexcept
    {
        level = 0.0f;
        smoothing.clear();
        output = 1.0e-6f;
    }

    void EnvelopeDetector::finishBlock() noexcept
    {
        // The floor is written back to level, so a long release cannot run into denormal numbers
        // and the next block starts from it.
        if (level < 1.0e-6f)
            level = 1.0e-6f;

        // One smoother step per block, so each audio block must reach this exactly once.
        output = smoothing.processSample (level);
    }

    namespace
    {
        // One sample of the level follower: rise towards a higher target by the attack coefficient
        // (never above the ceiling), otherwise fall by the release factor.
        inline float followLevel (float level, float target, float attack, float release, float ceiling) noexcept
        {
            // The ceiling limits only rising steps. After it has been lowered, a level above it
            // falls by release, or drops to it at the next rise.
            if (level < target)
                return std::min (level + (target - level) * attack, ceiling);

            // Falls towards 0, not towards the target, so it can pass below the target and rise
            // again on the next sample.
            return level * release;
        }
    }

    float EnvelopeDetector::processStereo (const float* left, const float* right) noexcept
    {
        // The 0.5 averages the channels, so equal channels match the mono result: 0.2 on both with
        // sensitivity 4.05 and input gain 1 gives a target of 0.81 either way.
        const float factor = (fast ? fastFactor : sensitivity) * 0.5f * inputGain;
        // releaseCoef is the fraction lost per sample; the follower needs the fraction kept.
        const float release = 1.0f - releaseCoef;
        float l = level;

        // The targets do not depend on the level: all of them first (a loop that vectorises),
        // then the follower.
        float targets[kBlockSize];

        for (int i = 0; i < kBlockSize; ++i)
            targets[i] = factor * (std::abs (left[i]) + std::abs (right[i]));

        for (int i = 0; i < kBlockSize; ++i)
            l = followLevel (l, targets[i], attackCoef, release, ceiling);

        level = l;
        finishBlock();
        return output;
    }

    float EnvelopeDetector::processMono (const float* samples) noexcept
    {
        const float factor = (fast ? fastFactor : sensitivity) * inputGain;
        const float release = 1.0f - releaseCoef;
        float l = level;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float t = factor * std::abs (samples[i]);

            l = followLevel (l, t, attackCoef, release, ceiling);
        }

        level = l;
        finishBlock();
        return output;
    }

    float EnvelopeDetector::processSilence() noexcept
    {
        // The closed form of 32 release steps, which is what a block of zeros would do to the
        // level.
        level *= std::pow (1.0f - releaseCoef, 32.0f);
        finishBlock();
        return output;
    }

    void EnvelopeDetector::advanceTime (int milliseconds) noexcept
    {
        // Decays by elapsed time without audio: with a release of 0.67 s, 670 ms leave about 37 %
        // of the level.
        level *= static_cast<float> (std::exp (-static_cast<double> (milliseconds) * 0.001 / releaseTime));

        if (level < 1.0e-6f)
            level = 1.0e-6f;

        // Without this the smoother would still remember the level from before the gap and lift
        // the next output.
        settleSection (smoothing, level);
        output = level;
    }

    float EnvelopeDetector::getLevelDb() const noexcept
    {
        // Below 1e-4, which is -80 dB, a fixed very low value stands for silence and keeps the
        // logarithm away from 0.
        if (output < 1.0e-4f)
            return -10000.0f;

        return 20.0f * std::log10 (output);
    }

    //==============================================================================
    PeakHoldFollower::PeakHoldFollower() noexcept
    {
        envelope = 0.0f;
        holdCounter = 0;
        attackTime = 0.001f;
        releaseTime = 0.1f;
        holdTime = 0.0f;
        // Comes last because it derives all coefficients from the times set above.
        setSampleRate (44100.0f, 1);
    }

    void PeakHoldFollower::setSampleRate (float rate, int numChannels) noexcept
    {
        // An invalid rate keeps the previous one, but the channel count and coefficients are still
        // updated.
        if (rate > 0.0f)
            sampleRate = rate;

        channels = numChannels >= 2 ? 2 : 1;
        smoothingA.setSampleRate (sampleRate);
        // smoothingB advances once per block, in processBlockPeak().
        smoothingB.setSampleRate (sampleRate / 32.0f);
        setAttack (attackTime);
        setRelease (releaseTime);
        setHold (holdTime);
    }

    void PeakHoldFollower::setAttack (float seconds) noexcept
    {
        attackTime = seconds;

        if (seconds != 0.0f)
        {
            attackCoef = static_cast<float> (1.0 - std::pow (detectorBase, -1.0 / (static_cast<double> (sampleRate) * seconds)));
            // One block step equals 32 sample steps: 0.001 s at 44100 Hz gives about 0.516,
            // against about 0.022 per sample.
            attackCoefBlock = static_cast<float> (1.0 - std::pow (detectorBase, -32.0 / (static_cast<double> (sampleRate) * seconds)));
            smoothingA.designLowPass (1.0f / (2.5f * seconds));
            smoothingB.designLowPass (1.0f / (2.5f * seconds));
        }
        else
        {
            // Coefficient 1 makes the envelope jump to its input. The sections become unity
            // because the corner 1 / (2.5 t) would be infinite.
            attackCoef = 1.0f;
            attackCoefBlock = 1.0f;
            smoothingA.setUnity();
            smoothingB.setUnity();
        }
    }

    void PeakHoldFollower::setRelease (float seconds) noexcept
    {
        releaseTime = seconds;
        // A time of 0 needs no branch: the power becomes 0 and both coefficients 1.
        releaseCoef = static_cast<float> (1.0 - std::pow (detectorBase, -1.0 / (static_cast<double> (sampleRate) * seconds)));
        releaseCoefBlock = static_cast<float> (1.0 - std::pow (detectorBase, -32.0 / (static_cast<double> (sampleRate) * seconds)));
    }

    void PeakHoldFollower::setHold (float seconds) noexcept
    {
        holdTime = seconds;
        const float samples = sampleRate * seconds; // single precision: 44100 * 0.01f gives 441

        // The negated test sends zero, negative and NaN products to 0. Very large ones saturate,
        // since converting a float outside the int32 range is undefined.
        if (! (samples > 0.0f))
            holdSamples = 0;
        else if (samples >= 2147483520.0f) // the largest float below 2^31
            holdSamples = 2147483647;
        else
            holdSamples = static_cast<int32_t> (samples);
    }

    void PeakHoldFollower::reset() noexcept
    {
        envelope = 0.0f;
        holdCounter = 0;
        smoothingA.clear();
        smoothingB.clear();
    }

    void PeakHoldFollower::process (float* out, const float* const* inputs) noexcept
    {
        float e = envelope;
        const float up = attackCoef;
        const float down = releaseCoef;

        if (channels >= 2)
        {
            const float* left = inputs[0];
            const float* right = inputs[1];

            for (int i = 0; i < kBlockSize; ++i)
            {
                const float x = 0.5f * (std::abs (left[i]) + std::abs (right[i]));
                // Moves a fraction of the way to x: from 0.5 towards 1 with a coefficient of 0.1
                // gives 0.55. Inputs are read before out[i] is written, so out may be one of the
                // input buffers.
                e += (x - e) * (x > e ? up : down);
                out[i] = e;
            }
        }
        else
        {
            const float* in = inputs[0];

            for (int i = 0; i < kBlockSize; ++i)
            {
                const float x = std::abs (in[i]);
                e += (x - e) * (x > e ? up : down);
                out[i] = e;
            }
        }

        // Cleared only between blocks, to stop the decay before denormal numbers; the samples
        // already written keep their values.
        if (e < 1.0e-8f)
            e = 0.0f;

        envelope = e;
    }

    void PeakHoldFollower::process (SampleBlock& out, const SampleBlock* inputs) noexcept
    {
        // In mono the first block fills both slots, so inputs[1] is not touched and need not
        // exist.
        const float* pointers[2] = { inputs[0].data(), channels >= 2 ? inputs[1].data() : inputs[0].data() };
        process (out.data(), pointers);
    }

    float PeakHoldFollower::processBlockPeak (const float* const* inputs) noexcept
    {
        // The two peaks may fall on different samples, so this can exceed the largest per-sample
        // mean that process() would follow.
        const float p = channels >= 2 ? 0.5f * (blockPeak (inputs[0]) + blockPeak (inputs[1]))
                                      : blockPeak (inputs[0]);
        // The same envelope that process() advances, so use one of the two per block. Only the
        // returned value is smoothed.
        envelope += (p - envelope) * (p > envelope ? attackCoefBlock : releaseCoefBlock);
        return smoothingB.processSample (envelope);
    }

    float PeakHoldFollower::processBlockPeak (const SampleBlock* inputs) noexcept
    {
        const float* pointers[2] = { inputs[0].data(), channels >= 2 ? inputs[1].data() : inputs[0].data() };
        return processBlockPeak (pointers);
    }

    //==============================================================================
    void PeakMeter::update (const float* block) noexcept
    {
        const float p = blockPeak (block);

        // Keeps the largest peak since the last read; a NaN fails the comparison and is not
        // stored.
        if (p > peak)
            peak = p;
    }

    void PeakMeter::update (const SampleBlock& block) noexcept
    {
        update (block.data());
    }

    float PeakMeter::readDbAndReset() noexcept
    {
        // Copied before clearing, so each reading covers only the blocks since the previous one.
        const float p = peak;
        peak = 0.0f;

        if (p < 1.0e-4f)
            return -10000.0f;

        return 20.0f * std::log10 (p);
    }
} // namespace tw::dsp
