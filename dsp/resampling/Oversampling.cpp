/*
 * Changes sample rates block by block, by whole factors and by a variable ratio. The halfband
 * steps split the signal over two allpass chains, and the 4x paths of Oversampler run two such
 * steps in a row; the plain upsamplers interpolate with fixed weights instead. Oversampler also
 * delays a dry signal and keeps the tail of its input for the bypassed path. RatioResampler walks
 * a fractional read position through its source and picks the interpolation by ratio. States and
 * histories carry over between calls, so one object serves one stream, with its blocks in order.
 */
#include "dsp/resampling/Oversampling.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tw::dsp
{
    namespace
    {
        /** One pass through a chain of N first-order allpasses with their states. */
        template <int N>
        inline float allpassChain (const float (&k)[N], float* s, float x) noexcept
        {
            // Each section computes H(z) = (k + z^-1) / (1 + k z^-1) with a single state: s holds
            // x - k y from the previous sample. The output of one section feeds the next, so the
            // order of states must match that of the coefficients.
            for (int i = 0; i < N; ++i)
            {
                const float y = k[i] * x + s[i];
                s[i] = x - k[i] * y;
                x = y;
            }

            return x;
        }

        using namespace HalfbandCoefficients;

        /** 2n -> n through the given chains; state = even states, odd states, then b_prev. */
        template <int E, int O>
        inline void decimateWith (const float (&even)[E], const float (&odd)[O], float* state,
                                  float* out, const float* in, int n) noexcept
        {
            float* evenState = state;
            float* oddState = state + E;
            float previousOdd = state[E + O];

            // Even inputs go through one chain and odd inputs through the other, both at the low
            // rate. The odd result is used one output late, so out[i] joins the branches of in[2i]
            // and in[2i - 1]; the factor 0.5 keeps the gain at 1 for a constant signal. The state
            // array needs E + O + 1 floats, the last for that held value.
            for (int i = 0; i < n; ++i)
            {
                const float a = allpassChain (even, evenState, in[2 * i]);
                const float b = allpassChain (odd, oddState, in[2 * i + 1]);
                out[i] = 0.5f * (a + previousOdd);
                previousOdd = b;
            }

            state[E + O] = previousOdd;
        }

        template <int E, int O>
        inline void interpolateWith (const float (&even)[E], const float (&odd)[O], float* state,
                                     float* out, const float* in, int n) noexcept
        {
            // Both chains take the same input and supply alternate outputs, so a constant signal
            // keeps its level without a factor of 2. The state needs E + O floats. out must not
            // overlap in: out[1] is written before in[1] is read.
            float* evenState = state;
            float* oddState = state + E;

            for (int i = 0; i < n; ++i)
            {
                const float x = in[i];
                out[2 * i] = allpassChain (even, evenState, x);
                out[2 * i + 1] = allpassChain (odd, oddState, x);
            }
        }

        /** Catmull-Rom between c and d at t, with b before c and a after d. */
        inline float catmullRom (float b, float c, float d, float a, float t) noexcept
        {
            // Cubic coefficients in t, evaluated by Horner's rule. The curve gives c at t = 0 and
            // d at t = 1; halfway it gives (9 (c + d) - a - b) / 16.
            const float e = 0.5f * (3.0f * (c - d) - b + a);
            const float f = 2.0f * d + b - 0.5f * (5.0f * c + a);
            const float g = 0.5f * (d - b);
            return ((e * t + f) * t + g) * t + c;
        }
    }

    //==============================================================================
    void HalfbandUpsampler::reset() noexcept { std::memset (state, 0, sizeof (state)); }

    // Shares its state with upsample64 but uses other coefficients, so an object should keep to
    // one of the two, as stage1 and stage2 of Oversampler do.
    void HalfbandUpsampler::upsample32 (float* out64, const float* in32) noexcept
    {
        interpolateWith (even2x, odd2x, state, out64, in32, 32);
    }

    void HalfbandUpsampler::upsample64 (float* out128, const float* in64) noexcept
    {
        interpolateWith (evenStage2, oddStage2, state, out128, in64, 64);
    }

    void SteepHalfbandUpsampler::reset() noexcept { std::memset (state, 0, sizeof (state)); }

    void SteepHalfbandUpsampler::upsample (float* out, const float* in, int n) noexcept
    {
        interpolateWith (evenSteep, oddSteep, state, out, in, n);
    }

    //==============================================================================
    void HalfbandDecimator::reset() noexcept { std::memset (state, 0, sizeof (state)); }

    void HalfbandDecimator::decimate (float* out, const float* in, int n) noexcept
    {
        decimateWith (even2x, odd2x, state, out, in, n);
    }

    // Uses the same state as decimate with different chains, so the two must not be mixed on one
    // object's stream.
    void HalfbandDecimator::decimate64 (float* out64, const float* in128) noexcept
    {
        decimateWith (evenDecim4x, oddDecim4x, state, out64, in128, 64);
    }

    void HalfbandDecimatorB::reset() noexcept { std::memset (state, 0, sizeof (state)); }

    void HalfbandDecimatorB::decimate (float* out, const float* in, int n) noexcept
    {
        decimateWith (evenStage2, oddStage2, state, out, in, n);
    }

    //==============================================================================
    Resampler2x::Resampler2x() noexcept
    {
        reset();
    }

    void Resampler2x::reset() noexcept
    {
        std::memset (scratch, 0, sizeof (scratch));
        decimatorA.reset();
        decimatorB.reset();
    }

    // Decimator B is the last step down to the host rate in every path, so it uses the steeper
    // 2x chains (about 71 dB of rejection above 0.6 of the high rate's Nyquist frequency, against
    // about 51 dB for the second-stage chains).
    void downsample2x (Resampler2x& r, float* out32, const float* in64) noexcept
    {
        r.decimatorB.decimate (out32, in64, 32);
    }

    void downsample4x (Resampler2x& r, float* out32, const float* in128) noexcept
    {
        // 128 samples become 64 in scratch, then 32. The two decimators keep separate states
        // because they run at different rates.
        r.decimatorA.decimate64 (r.scratch, in128);
        r.decimatorB.decimate (out32, r.scratch, 32);
    }

    void downsample16 (Resampler2x& r, float* out16, const float* in32) noexcept
    {
        // Advances the same decimator state as downsample2x and downsample4x, so a Resampler2x
        // should serve just one of these paths between resets.
        r.decimatorB.decimate (out16, in32, 16);
    }

    //==============================================================================
    void Upsampler2x::process (float* out, const float* in, int n) noexcept
    {
        float x3 = history[0], x2 = history[1], x1 = history[2]; // x[m-3], x[m-2], x[m-1]

        for (int m = 0; m < n; ++m)
        {
            const float x0 = in[m];
            // The even output is the midpoint between x2 and x1 with weights of 9/16 and -1/16,
            // which add up to 1 over the four taps. The odd output is x1 unchanged. Waiting for x0
            // makes an input sample come out three output samples after its own position 2m.
            out[2 * m] = 0.5625f * (x2 + x1) - 0.0625f * (x3 + x0);
            out[2 * m + 1] = x1;
            x3 = x2;
            x2 = x1;
            x1 = x0;
        }

        history[0] = x3;
        history[1] = x2;
        history[2] = x1;
    }

    void CubicUpsampler4x::process (float* out128, const float* in32) noexcept
    {
        // b, c and d are the three inputs before the current one, oldest first. The segment from c
        // to d needs a as its right neighbour, so in32[i] itself comes out at index 4 (i + 2),
        // eight output samples late.
        float b = history[0], c = history[1], d = history[2];

        for (int i = 0; i < 32; ++i)
        {
            const float a = in32[i];
            out128[4 * i] = c;
            out128[4 * i + 1] = catmullRom (b, c, d, a, 0.25f);
            out128[4 * i + 2] = catmullRom (b, c, d, a, 0.5f);
            out128[4 * i + 3] = catmullRom (b, c, d, a, 0.75f);
            b = c;
            c = d;
            d = a;
        }

        history[0] = b;
        history[1] = c;
        history[2] = d;
    }

    void LinearUpsampler4x::process (float* out128, const float* in32) noexcept
    {
        // The line runs from the previous input to the current one, a delay of one input or four
        // output samples. A step from 0 to 1 gives 0, 0.25, 0.5, 0.75, and the 1 opens the next
        // group.
        float p = previous;

        for (int i = 0; i < 32; ++i)
        {
            const float x = in32[i];
            out128[4 * i] = p;
            out128[4 * i + 1] = 0.75f * p + 0.25f * x;
            out128[4 * i + 2] = 0.5f * (p + x);
            out128[4 * i + 3] = 0.25f * p + 0.75f * x;
            p = x;
        }

        previous = p;
    }

    //==============================================================================
    Oversampler::Oversampler() noexcept
    {
        down.reset();
        std::memset (scratch, 0, sizeof (scratch));
        std::memset (ring, 0, sizeof (ring));
        std::memset (history, 0, sizeof (history));
    }

    void Oversampler::setFactor (int newFactor) noexcept
    {
        // Any value other than 4 becomes 2, so the tests for 4 elsewhere cover both cases. Filter
        // states and delay lines are left as they are.
        factor = newFactor == 4 ? 4 : 2;
    }

    void Oversampler::reset() noexcept
    {
        std::memset (ring, 0, sizeof (ring));
        std::memset (history, 0, sizeof (history));
        std::memset (scratch, 0, sizeof (scratch));
        stage1.reset();
        stage2.reset();
        down.reset();
    }

    void Oversampler::upsample (float* out, const SampleBlock& in) noexcept
    {
        const float* x = in.data();
        // Keeps the last four inputs although this path does not use them: processBypassed starts
        // its output from them, so a switch to bypass continues the signal. out receives 128
        // floats at factor 4 and 64 at factor 2.
        std::memcpy (history, x + kBlockSize - 4, sizeof (history));

        if (factor == 4)
        {
            stage1.upsample32 (scratch, x);
            stage2.upsample64 (out, scratch);
        }
        else
        {
            stage1.upsample32 (out, x);
        }
    }

    void Oversampler::downsample (float* out32, const float* in) noexcept
    {
        if (factor == 4)
            downsample4x (down, out32, in);
        else
            downsample2x (down, out32, in);
    }

    void Oversampler::delayDry (SampleBlock& block) noexcept
    {
        float* x = block.data();
        // At factor 4 a sample is written to the slot just read and returns four samples later. At
        // factor 2 it goes one slot back, (r + 3) & 3, and returns after three. The index can
        // restart at 0 each block because the block size is a multiple of 4.
        const int writeOffset = factor == 4 ? 0 : 3;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const int readIndex = i & 3;
            const float delayed = ring[readIndex];
            ring[(readIndex + writeOffset) & 3] = x[i];
            x[i] = delayed;
        }
    }

    void Oversampler::processBypassed (SampleBlock& out, const SampleBlock& in) noexcept
    {
        const int delay = getLatency();
        float* y = out.data();
        const float* x = in.data();

        // `out` may be `in`: keep this block's tail before writing.
        float tail[4];
        std::memcpy (tail, x + kBlockSize - 4, sizeof (tail));

        // The shifted input must be moved first, since out may be in and the next line overwrites
        // its start; memmove copes with the overlap. With a delay of 3, y[3] to y[31] take x[0] to
        // x[28], and y[0] to y[2] take history[1] to history[3]. The delay must not exceed the
        // four samples kept.
        std::memmove (y + delay, x, sizeof (float) * (size_t) (kBlockSize - delay));
        std::memcpy (y, history + 4 - delay, sizeof (float) * (size_t) delay);
        std::memcpy (history, tail, sizeof (history));

        // The filters and the dry delay see no input during bypass, so they are cleared to start
        // from silence later. history is kept because the next block needs it.
        stage1.reset();
        stage2.reset();
        down.reset();
        std::memset (ring, 0, sizeof (ring));
        std::memset (scratch, 0, sizeof (scratch));
    }

    //==============================================================================
    namespace
    {
        // Kernel steps: s is the source, k the read position, b the phase in [0, 1).
        inline float wideKernel (const float* s, float b) noexcept
        {
            // A three-tap smoother of about 0.246, 0.507, 0.246, interpolated linearly between two
            // neighbouring positions. At b = 0 it is centred on s[1] and at b = 1 on s[2]; the
            // weights add up to about 1 for any b.
            return (0.24649934f - 0.24649934f * b) * s[0] + (0.507f - 0.26050067f * b) * s[1]
                   + (0.24649934f + 0.26050067f * b) * s[2] + 0.24649934f * b * s[3];
        }

        inline float narrowKernel (const float* s, float b) noexcept
        {
            // Built like wideKernel with a heavier centre tap of 0.5926, so it smooths less.
            return (0.2037347f - 0.2037347f * b) * s[0] + (0.5926f - 0.3888653f * b) * s[1]
                   + (0.2037347f + 0.3888653f * b) * s[2] + 0.2037347f * b * s[3];
        }

        enum class Kernel
        {
            cubic,
            linear,
            narrow,
            wide
        };

        /** Moves the integer part of b into k (b >= 0 and bounded, as the clamped ratio keeps it). */
        inline void carry (int& k, float& b) noexcept
        {
            // The blend weights hold for a phase below 1, so whole steps move to the read
            // position: k = 2, b = 1.25 becomes k = 3, b = 0.25.
            if (b >= 1.0f)
            {
                const float whole = std::floor (b);
                k += (int) whole;
                b -= whole;
            }
        }

        // Writes count samples and leaves the final phase for the next call. Every kernel places
        // its output between p[1] and p[2] at fraction b, so a change of kernel between blocks
        // does not shift the signal in time. The position k starts at 0 on each call and is not
        // returned, so the caller must advance the source itself.
        void runKernel (Kernel kernel, float* out, const float* s, int count, float ratio, float& phase) noexcept
        {
            int k = 0;
            float b = phase;

            for (int i = 0; i < count; ++i)
            {
                const float* p = s + k;

                switch (kernel)
                {
                    case Kernel::wide:
                        out[i] = wideKernel (p, b);
                        k += 2;
                        // Two whole samples are taken by k, so the ratio must be at least 2 to
                        // keep b from going negative. With b = 0.5 and ratio 2.75, b becomes 1.25
                        // and carry turns that into a total step of 3 and b = 0.25.
                        b += ratio - 2.0f;
                        carry (k, b);
                        break;

                    case Kernel::narrow:
                    case Kernel::linear:
                    {
                        out[i] = kernel == Kernel::narrow ? narrowKernel (p, b) : p[1] + (p[2] - p[1]) * b;
                        // Needs a ratio from 1 up to 2: c then stays from 0 to below 2, and one
                        // subtraction is enough without floor. With b = 0.75 and ratio 1.5, c is
                        // 1.25, so k advances by 2 and b becomes 0.25.
                        const float c = b + ratio - 1.0f;

                        if (c >= 1.0f)
                        {
                            k += 2;
                            b = c - 1.0f;
                        }
                        else
                        {
                            k += 1;
                            b = c;
                        }
                        break;
                    }

                    case Kernel::cubic:
                        out[i] = catmullRom (p[0], p[1], p[2], p[3], b);
                        b += ratio;
                        carry (k, b);
                        break;
                }
            }

            phase = b;
        }
    }

    void RatioResampler::setRatio (float newRatio) noexcept
    {
        // NaN fails both comparisons of the clamp and would pass through it, so it is replaced
        // first. Infinities are caught by the clamp.
        if (std::isnan (newRatio))
            newRatio = 1.0f;

        ratio = newRatio < 0.0f ? 0.0f : (newRatio > maxRatio ? maxRatio : newRatio);
    }

    void RatioResampler::setPhase (float newPhase) noexcept
    {
        // NaN fails the comparisons too and gives 0, so the stored phase is in the range the
        // kernels need.
        phase = newPhase >= 0.0f && newPhase < 1.0f ? newPhase : 0.0f;
    }

    void RatioResampler::reset() noexcept
    {
        phase = 0.0f;
        consumed = 0;
        std::memset (history, 0, sizeof (history));
    }

    int RatioResampler::computeConsumed (int count) const noexcept
    {
        // Whole source samples passed in count outputs: 32 at ratio 1.5 from phase 0.25 gives
        // 48.25, so 48, with 0.25 left as phase. The negated test below also catches NaN, and the
        // limit matters because converting a double too large for int is undefined.
        const double v = (double) count * (double) ratio + (double) phase;

        if (! (v > 0.0))
            return 0;

        constexpr double limit = (double) std::numeric_limits<int32_t>::max();
        return v >= limit ? std::numeric_limits<int32_t>::max() : (int) v;
    }

    int RatioResampler::resample (float* out, const float* in, int count) noexcept
    {
        // Must come before runKernel, which replaces the starting phase. The caller advances its
        // source by the returned count; this form neither reads nor updates history.
        consumed = computeConsumed (count);

        if (count <= 0)
            return consumed;

        // The ranges satisfy the step rules in runKernel: linear and narrow get ratios between 1
        // and 2, wide gets 2 and up. The limits differ from those in process(): a ratio of 1.1 is
        // cubic here and linear there.
        const Kernel kernel = ratio <= 1.25f  ? Kernel::cubic
                              : ratio >= 2.0f ? Kernel::wide
                              : ratio > 1.5f  ? Kernel::narrow
                                              : Kernel::linear;
        runKernel (kernel, out, in, count, ratio, phase);
        return consumed;
    }

    void RatioResampler::process (SampleBlock& out, float* in) noexcept
    {
        // The front of in is room for the saved samples and is overwritten; the caller's new
        // samples belong behind it. consumed is read below but not computed here, so it must
        // already match this block's ratio and starting phase.
        std::memcpy (in, history, sizeof (history));

        const Kernel kernel = ratio < 1.0f    ? Kernel::cubic
                              : ratio >= 2.0f ? Kernel::wide
                              : ratio > 1.25f ? Kernel::narrow
                                              : Kernel::linear;
        runKernel (kernel, out.data(), in, kBlockSize, ratio, phase);

        // The samples from the new read position onwards become the front of the next block, so in
        // must hold consumed samples plus the size of history.
        std::memcpy (history, in + consumed, sizeof (history));
    }
} // namespace tw::dsp
