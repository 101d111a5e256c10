#pragma once

#include "dsp/blocks/SampleBlock.h"

#include <cstdint>

namespace tw::dsp
{
    // Rate changers for the nonlinear stages: polyphase allpass half-band interpolators and
    // decimators, short polynomial interpolators, the Oversampler that bundles them with a matching
    // dry-path delay, and a fractional-ratio resampler. All work on whole blocks with scalar loops;
    // none allocates, all process functions are for the audio thread.
    //
    // A half-band filter here is H(z) = 0.5 (A0(z^2) + z^-1 A1(z^2)) with A0 (the even branch) and
    // A1 (the odd branch) chains of first-order allpasses in the low-rate domain:
    // y = k x + s, s' = x - k y, i.e. (k + z^-1) / (1 + k z^-1).

    /** Allpass coefficients of the half-band chains. */
    namespace HalfbandCoefficients
    {
        /** 2x interpolation and decimation (32 <-> 64). */
        constexpr float even2x[3] = { 0.07472298f, 0.48801798f, 0.89916646f };
        constexpr float odd2x[2] = { 0.26194635f, 0.702383f };
        /** 4x second stage (64 -> 128) and HalfbandDecimatorB. */
        constexpr float evenStage2[2] = { 0.07076595f, 0.51316756f };
        constexpr float oddStage2[2] = { 0.2578531f, 0.81731737f };
        /** 4x decimation first stage (128 -> 64). */
        constexpr float evenDecim4x[2] = { 0.09886188f, 0.7437546f };
        constexpr float oddDecim4x[1] = { 0.36036366f };
        /** The steeper 2x interpolator. */
        constexpr float evenSteep[4] = { 0.045728147f, 0.3325011f, 0.66320205f, 0.93385583f };
        constexpr float oddSteep[3] = { 0.16808754f, 0.5044857f, 0.80378085f };
    }

    //==============================================================================
    /** 2x half-band interpolator: each input sample gives an even-branch and an odd-branch output. */
    class HalfbandUpsampler
    {
    public:
        HalfbandUpsampler() noexcept { reset(); }
        void reset() noexcept;

        /** 32 -> 64 samples with the 2x chains. */
        void upsample32 (float* out64, const float* in32) noexcept;
        /** 64 -> 128 samples with the second-stage chains. */
        void upsample64 (float* out128, const float* in64) noexcept;

    private:
        float state[7];
    };

    /** The steeper 2x half-band interpolator (four and three allpasses per branch). */
    class SteepHalfbandUpsampler
    {
    public:
        SteepHalfbandUpsampler() noexcept { reset(); }
        void reset() noexcept;

        /** n -> 2n samples. */
        void upsample (float* out, const float* in, int n) noexcept;

    private:
        float state[7];
    };

    //==============================================================================
    /** 2x half-band decimator; the odd branch's output enters one output sample later. */
    class HalfbandDecimator
    {
    public:
        HalfbandDecimator() noexcept { reset(); }
        void reset() noexcept;

        /** 2n -> n samples with the 2x chains. */
        void decimate (float* out, const float* in, int n) noexcept;
        /** 128 -> 64 samples with the first-stage chains of the 4x decimation. */
        void decimate64 (float* out64, const float* in128) noexcept;

    private:
        float state[6];
    };

    /** 2x half-band decimator with the second-stage (64 <-> 128) chains. */
    class HalfbandDecimatorB
    {
    public:
        HalfbandDecimatorB() noexcept { reset(); }
        void reset() noexcept;

        /** 2n -> n samples. */
        void decimate (float* out, const float* in, int n) noexcept;

    private:
        float state[5];
    };

    //==============================================================================
    /** A pair of decimators for the way down: A for 128 -> 64, B for every final 2x step. */
    struct Resampler2x
    {
        Resampler2x() noexcept;
        void reset() noexcept;

        alignas (16) float scratch[64];
        HalfbandDecimator decimatorA, decimatorB;
    };

    /** 64 -> 32 samples through decimator B. */
    void downsample2x (Resampler2x& resampler, float* out32, const float* in64) noexcept;
    /** 128 -> 32 samples: decimator A into the scratch buffer, then decimator B. */
    void downsample4x (Resampler2x& resampler, float* out32, const float* in128) noexcept;
    /** 32 -> 16 samples through decimator B. */
    void downsample16 (Resampler2x& resampler, float* out16, const float* in32) noexcept;

    //==============================================================================
    /** 2x interpolation with the four-point kernel (-1, 9, 9, -1)/16: the output is the input
    delayed by one input sample (3 output samples after the half-sample shift), exact for
    cubic signals. */
    class Upsampler2x
    {
    public:
        Upsampler2x() noexcept { reset(); }
        void reset() noexcept { history[0] = history[1] = history[2] = 0.0f; }

        /** n -> 2n samples (n >= 0). */
        void process (float* out, const float* in, int n) noexcept;

    private:
        float history[3];
    };

    /** 4x interpolation by Catmull-Rom cubics; two input samples of latency. */
    class CubicUpsampler4x
    {
    public:
        CubicUpsampler4x() noexcept { reset(); }
        void reset() noexcept { history[0] = history[1] = history[2] = 0.0f; }

        /** 32 -> 128 samples. */
        void process (float* out128, const float* in32) noexcept;

    private:
        float history[3];
    };

    /** 4x linear interpolation; one input sample of latency. */
    class LinearUpsampler4x
    {
    public:
        void reset() noexcept { previous = 0.0f; }

        /** 32 -> 128 samples. */
        void process (float* out128, const float* in32) noexcept;

    private:
        float previous = 0.0f;
    };

    //==============================================================================
    /** Up- and down-sampling by 2 or 4 around a nonlinear stage, with the matching dry-path delay
    (3 samples at factor 2, 4 at factor 4). Call reset() before use (message thread). */
    class Oversampler
    {
    public:
        Oversampler() noexcept;

        /** 2 or 4 (anything else counts as 2). */
        void setFactor (int newFactor) noexcept;
        int getFactor() const noexcept { return factor; }
        /** The dry-path delay in samples: 3 at factor 2, 4 at factor 4. */
        int getLatency() const noexcept { return factor == 4 ? 4 : 3; }

        /** Clears the ring, the history, the scratch buffer and every filter. */
        void reset() noexcept;

        /** 32 samples -> 64 (factor 2) or 128 (factor 4) into `out`. */
        void upsample (float* out, const SampleBlock& in) noexcept;
        /** 64 or 128 samples back to 32. */
        void downsample (float* out32, const float* in) noexcept;
        /** Delays the block in place by the latency. */
        void delayDry (SampleBlock& block) noexcept;
        /** The bypassed path: `out` is `in` delayed by the latency (from the kept history); every
        filter, the ring and the scratch start cleared, so switching back on starts clean. */
        void processBypassed (SampleBlock& out, const SampleBlock& in) noexcept;

    private:
        alignas (16) float scratch[64];
        HalfbandUpsampler stage1, stage2;
        Resampler2x down;
        int32_t factor = 2;
        float ring[4];
        float history[4];
    };

    //==============================================================================
    /** A fractional-ratio resampler (ratio = input samples per output sample) with four kernels
    chosen by the ratio: cubic (Catmull-Rom), linear, and two short anti-aliasing kernels
    (narrow, wide) for ratios above 1. The fractional phase stays in [0, 1) between calls.

    Set the ratio on the message thread or between blocks. resample() and process() run on
    the audio thread; nothing allocates.
*/
    class RatioResampler
    {
    public:
        /** Ratios outside [0, maxRatio] are clamped; NaN counts as 1. */
        void setRatio (float newRatio) noexcept;
        float getRatio() const noexcept { return ratio; }
        float getPhase() const noexcept { return phase; }
        void setPhase (float newPhase) noexcept;

        /** Clears the phase, the history and `consumed`. */
        void reset() noexcept;

        /** trunc (count * ratio + phase): the input samples `count` outputs advance over. */
        int computeConsumed (int count) const noexcept;

        /** `count` outputs from `in` (which must hold computeConsumed (count) + 4 samples);
        stores and returns `consumed`. */
        int resample (float* out, const float* in, int count) noexcept;

        /** 32 outputs. The caller leaves four free slots in[0..3] in front of the new samples;
        they receive the history. Afterwards the history becomes in[consumed .. consumed + 3]:
        set `consumed` (setConsumed (computeConsumed (32))) for the block first; `in` must hold
        consumed + 4 samples. */
        void process (SampleBlock& out, float* in) noexcept;

        void setConsumed (int newConsumed) noexcept { consumed = newConsumed > 0 ? newConsumed : 0; }
        int getConsumed() const noexcept { return consumed; }

        static constexpr float maxRatio = 1024.0f;

    private:
        float phase = 0.0f;
        float ratio = 1.0f;
        float history[4] = {};
        int32_t consumed = 0;
    };
} // namespace tw::dsp
