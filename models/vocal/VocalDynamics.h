#pragma once

#include "dsp/dynamics/Detectors.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "models/DspLibrary.h"

#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** The vocal channel's downward expander: a band-passed side chain (500 Hz) drives an
    envelope; below the threshold the gain falls as (envelope / threshold)^3.
    prepare() and the setters between blocks (the owner's audio-thread block start, or while
    stopped); process() on the audio thread. Nothing allocates. */
    class ExpanderGate
    {
    public:
        ExpanderGate() noexcept;

        void prepare (float rate, int numChannels) noexcept;
        void reset() noexcept;
        /** Linear threshold (its reciprocal is kept too). */
        void setThreshold (float linear) noexcept;
        /** out = in x gain for `channels` blocks; out and in are distinct. */
        void process (SampleBlock* out, const SampleBlock* in) noexcept;

        float getGain() const noexcept { return gain; }

    private:
        void updateCoefficients() noexcept;

        int32_t channels = 1;
        float sampleRate = 44100.0f;
        BiquadSection sideFilter;
        float attackCoef = 0.0f, releaseCoef = 0.0f;
        float envelope = 0.0f, gain = 1.0f;
        float threshold = 1.0f, inverseThreshold = 1.0f;
        float exponent = 3.0f, filterFrequency = 500.0f;
        float attackTime = 0.002f, releaseTime = 0.3f;
    };

    //==============================================================================
    /** The de-box: cuts a band around its frequency by the gain a compressor law computes from
    the band-passed side chain; the rest of the spectrum passes unchanged. With the cue on, the
    output is the band-passed side chain (the cue fades over 0.1 s). Threads as ExpanderGate. */
    class DynamicBandCut
    {
    public:
        DynamicBandCut() noexcept;

        void prepare (float rate, int numChannels) noexcept;
        void reset() noexcept;
        void setThreshold (float linear) noexcept;
        void setFrequency (float hz) noexcept;
        /** Ratio, attack and release (seconds) and bandwidth of the band filter. */
        void setModel (float ratio, float attack, float release, float bandwidth) noexcept;
        void setCueTarget (float target) noexcept { cueTarget = target; }
        void process (SampleBlock* out, const SampleBlock* in) noexcept;

        /** The last block's gain (1 = no cut). */
        float meter() const noexcept { return meterGain; }
        float getCue() const noexcept { return cue; }

    private:
        void updateFilters() noexcept;
        void updateCoefficients() noexcept;

        int32_t channels = 1;
        float sampleRate = 44100.0f;
        BiquadSection sideFilter, bandFilter[2];
        float attackCoef = 0.0f, releaseCoef = 0.0f;
        float envelope = 0.0f, gain = 1.0f;
        float threshold = 1.0f, inverseThreshold = 1.0f;
        float ratio = 3.4f, exponent = 1.0f / 3.4f - 1.0f;
        float frequency = 500.0f, bandwidth = 0.4f;
        float meterGain = 1.0f;
        float attackTime = 0.02f, releaseTime = 0.5f;
        float cue = 0.0f, cueTarget = 0.0f, cueStep = 0.0f;
    };

    //==============================================================================
    /** The de-esser: a control signal from the sibilance band (a high-pass at its frequency)
    relative to the full signal sets, sample by sample, the depth of a wide dip at 1.8 times the
    frequency; a full control signal cuts by the amount in dB. With the cue on, the output is the
    sibilance band. Threads as ExpanderGate; the per-sample dip designs allocate nothing. */
    class DynamicDeEsser
    {
    public:
        DynamicDeEsser() noexcept;

        void prepare (float rate, int numChannels) noexcept;
        void reset() noexcept;
        void setFrequency (float hz) noexcept;
        /** The cut in dB at a full control signal (0 or more). */
        void setAmountDb (float dB) noexcept;
        void setTimes (float attack, float release) noexcept;
        void setCueTarget (float target) noexcept { cueTarget = target; }
        void process (SampleBlock* out, const SampleBlock* in) noexcept;

        /** 1 + control x depth of the last block's first sample (1 = no cut). */
        float meter() const noexcept { return meterGain; }

    private:
        void updateBandFilter() noexcept;

        int32_t channels = 1;
        float sampleRate = 44100.0f;
        PeakHoldFollower fullFollower, bandFollower;
        BiquadSection bandFilter[2], cutFilter[2];
        FirstOrderSection controlFilter;
        float frequency = 5000.0f, depth = 0.0f, meterGain = 1.0f;
        float cue = 0.0f, cueTarget = 0.0f, cueStep = 0.0f;
    };

    //==============================================================================
    /** The output limiter: a 1 uF capacitor charged through a diode (0.001 S above 0.8 V) by
    the limited signal and discharged into 8 uF and 20 uF stores and to ground; the gain is
    exp (-5 v). Input and output gains start at 1 (a limiter that has not been given a threshold
    still passes the signal at its own level). Threads as ExpanderGate. */
    class ChargeLimiter
    {
    public:
        ChargeLimiter() noexcept { prepare (44100.0f, 1); }

        void prepare (float rate, int numChannels) noexcept;
        void reset() noexcept { vMain = vMid = vSlow = 0.0f; }
        void setGains (float input, float output) noexcept
        {
            inputGain = input;
            outputGain = output;
        }
        /** inputGain = x, outputGain = x^-0.22. */
        void setDrive (float x) noexcept;
        void process (SampleBlock* out, const SampleBlock* in) noexcept;

        /** The present gain exp (-5 vMain). */
        float meter() const noexcept;
        /** The static curve for kind 0 (240 floats: 120 pairs of input dB and output dB); any other
        kind writes nothing. Returns whether it wrote. */
        bool transferCurve (int kind, float* out) const noexcept;

        float getInputGain() const noexcept { return inputGain; }
        float getOutputGain() const noexcept { return outputGain; }

    private:
        float g2 = 1.0e-5f, g3 = 1.0e-5f;
        [[maybe_unused]] float g4 = 4.5454544e-6f; // to ground; leakConductance holds the sum
        float k1 = 0.0f, k2 = 0.0f, k3 = 0.0f;
        float chargeConductance = 0.001f, leakConductance = 2.4545e-5f;
        float vMain = 0.0f, vMid = 0.0f, vSlow = 0.0f;
        float inputGain = 1.0f, outputGain = 1.0f;
        float knee = 0.8f;
        int32_t channels = 1;
    };
} // namespace tw::models
