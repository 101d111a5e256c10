#pragma once

#include "dsp/filters/FirstOrderSection.h"
#include "dsp/blocks/SampleBlock.h"

#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** A block-rate level detector: per sample, a one-pole attack towards the rectified input
    (capped at a ceiling) or a one-pole release; after each 32-sample block the level (floored
    at 1e-6) passes one step of a low-pass running at the block rate, whose output is the
    detector's result.

    Time constants t become per-sample coefficients 1 - 2.7185^(-1/(rate * t)) (the base is a
    four-decimal e, used as it stands). Setters on the message thread between blocks, process
    calls on the audio thread. Nothing allocates or locks.
*/
    class EnvelopeDetector
    {
    public:
        /** 44100 Hz, attack 0.023 s, release 0.67 s, normal mode, sensitivity 4.05, fast factor
        5.2, ceiling 2.0, input gain 1, and a reset state. */
        EnvelopeDetector() noexcept;

        /** Takes a new rate (Hz) only when it differs from the current one by more than 1 Hz;
        then recomputes both coefficients and the block-rate low-pass. */
        void setSampleRate (float rate) noexcept;

        /** Attack time in seconds; also sets the output low-pass to 1/(2.5 t) Hz at the block rate
        (a time of 0 or less leaves the low-pass passing the level unchanged). */
        void setAttack (float seconds) noexcept;

        /** Release time in seconds. */
        void setRelease (float seconds) noexcept;

        /** Fast mode: attack 0.0014 s and the fast input factor; normal mode: attack 0.023 s and
        the sensitivity. The release becomes 0.67 s in both. */
        void setFastAttack (bool on) noexcept;

        void setCeilingDb (float gainDb) noexcept;
        /** sensitivity = 10^((-14 - dB)/20) * 4.05. */
        void setSensitivityDb (float gainDb) noexcept;
        void setInputGainDb (float gainDb) noexcept;

        void setSensitivity (float factor) noexcept { sensitivity = factor; }
        void setFastFactor (float factor) noexcept { fastFactor = factor; }
        void setCeiling (float linear) noexcept { ceiling = linear; }
        void setInputGain (float linear) noexcept { inputGain = linear; }

        /** Level 0, low-pass state 0, output 1e-6. */
        void reset() noexcept;

        /** One block of two channels (32 samples each); returns the smoothed level. Audio thread. */
        float processStereo (const float* left, const float* right) noexcept;
        float processStereo (const SampleBlock& left, const SampleBlock& right) noexcept
        {
            return processStereo (left.data(), right.data());
        }

        /** One block of one channel; returns the smoothed level. Audio thread. */
        float processMono (const float* samples) noexcept;
        float processMono (const SampleBlock& block) noexcept { return processMono (block.data()); }

        /** One block of silence: the release applied 32 times at once. Audio thread. */
        float processSilence() noexcept;

        /** Catches up after `milliseconds` without processing: the level releases by
        exp (-ms / 1000 / releaseTime) and the low-pass is settled on it (no smoothing). */
        void advanceTime (int milliseconds) noexcept;

        /** 20 log10 (output), or -10000 when the output is below 1e-4. */
        float getLevelDb() const noexcept;

        float getOutput() const noexcept { return output; }
        float getLevel() const noexcept { return level; }
        float getSampleRate() const noexcept { return sampleRate; }
        float getAttackTime() const noexcept { return attackTime; }
        float getReleaseTime() const noexcept { return releaseTime; }
        float getAttackCoefficient() const noexcept { return attackCoef; }
        float getReleaseCoefficient() const noexcept { return releaseCoef; }
        float getSensitivity() const noexcept { return sensitivity; }
        float getFastFactor() const noexcept { return fastFactor; }
        float getCeiling() const noexcept { return ceiling; }
        float getInputGain() const noexcept { return inputGain; }
        bool isFast() const noexcept { return fast; }

        /** Sets the per-sample level directly (tests, and owners that restore a state). */
        void setLevel (float newLevel) noexcept { level = newLevel; }

        /** 1 - 2.7185^(-1/(rate * seconds)), computed in double. */
        static float timeToCoefficient (double rate, double seconds) noexcept;

    private:
        void finishBlock() noexcept;

        float sampleRate = 44100.0f;
        float level = 0.0f;
        float attackTime = 0.023f;
        float attackCoef = 0.0f;
        FirstOrderSection smoothing;
        float releaseTime = 0.67f;
        float releaseCoef = 0.0f;
        float output = 1.0e-6f;
        bool fast = false;
        float sensitivity = 4.05f;
        float fastFactor = 5.2f;
        float ceiling = 2.0f;
        float inputGain = 1.0f;
    };

    //==============================================================================
    /** A peak follower with separate per-sample and per-block coefficients, for one or two
    channels (two are averaged), and a hold time kept for its owner's gate logic.
    Setters on the message thread, process calls on the audio thread; nothing allocates.
*/
    class PeakHoldFollower
    {
    public:
        /** Attack 0.001 s, release 0.1 s, hold 0, 44100 Hz, one channel. */
        PeakHoldFollower() noexcept;

        /** Rate in Hz and channel count (1 or 2); recomputes attack, release and hold. */
        void setSampleRate (float rate, int numChannels) noexcept;

        /** A time of 0 makes the attack immediate (coefficients 1, smoothing sections unity). */
        void setAttack (float seconds) noexcept;
        void setRelease (float seconds) noexcept;
        /** holdSamples = trunc (rate * seconds). */
        void setHold (float seconds) noexcept;

        /** Envelope, hold counter and both smoothing states 0. */
        void reset() noexcept;

        /** Per-sample follower over one block: `inputs` points at numChannels consecutive blocks;
        out receives the envelope of every sample. Audio thread. */
        void process (SampleBlock& out, const SampleBlock* inputs) noexcept;
        void process (float* out, const float* const* inputs) noexcept;

        /** Block-rate follower: follows the block peak (the mean of both channels' peaks in
        stereo) and returns it through the block-rate smoothing section. Audio thread. */
        float processBlockPeak (const SampleBlock* inputs) noexcept;
        float processBlockPeak (const float* const* inputs) noexcept;

        float getEnvelope() const noexcept { return envelope; }
        int getHoldSamples() const noexcept { return holdSamples; }
        int getHoldCounter() const noexcept { return holdCounter; }
        void setHoldCounter (int count) noexcept { holdCounter = count; }
        int getNumChannels() const noexcept { return channels; }
        float getAttackCoefficient() const noexcept { return attackCoef; }
        float getAttackCoefficientBlock() const noexcept { return attackCoefBlock; }
        float getReleaseCoefficient() const noexcept { return releaseCoef; }
        float getReleaseCoefficientBlock() const noexcept { return releaseCoefBlock; }

        /** The sample-rate smoothing section (designed with the attack; for the owner's use). */
        FirstOrderSection& getSampleSmoothing() noexcept { return smoothingA; }

    private:
        float sampleRate = 44100.0f;
        int32_t channels = 1;
        float envelope = 0.0f;
        float attackTime = 0.001f;
        float attackCoef = 1.0f, attackCoefBlock = 1.0f;
        FirstOrderSection smoothingA, smoothingB;
        float releaseTime = 0.1f;
        float releaseCoef = 1.0f, releaseCoefBlock = 1.0f;
        float holdTime = 0.0f;
        int32_t holdSamples = 0;
        int32_t holdCounter = 0;
    };

    //==============================================================================
    /** Keeps the largest block peak until it is read. Audio thread; no allocation. */
    class PeakMeter
    {
    public:
        void update (const SampleBlock& block) noexcept;
        void update (const float* block) noexcept;

        /** 20 log10 (peak), or -10000 below 1e-4; the peak then starts again from 0. */
        float readDbAndReset() noexcept;

        float getPeak() const noexcept { return peak; }

    private:
        float peak = 0.0f;
    };
} // namespace tw::dsp
