#pragma once

#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    /** The three coefficients of a first-order section, feedback sign folded in:
    y = b0 * x + b1 * x1 + a1 * y1. */
    struct FirstOrderCoefficients
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    };

    /** The same three coefficients in double precision (design results before storage). */
    struct FirstOrderCoefficientsD
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    //==============================================================================
    /** Design helpers shared by the float and double first-order sections. All compute in double
    and allocate nothing. K = 2 * sampleRate throughout. */
    namespace FirstOrderDesign
    {
        /** Plain bilinear transform of (A s + B) / (C s + D); unity when C is exactly 0. */
        FirstOrderCoefficientsD bilinear (double sampleRate, double A, double B, double C, double D) noexcept;

        /** Bilinear design matched to the prototype's DC gain and (approximately) its magnitude at
        the Nyquist frequency. `rescale` selects the float section's variant (prototype scaled by
        m = max (B/D, A/C), A clamped at 1e-8) over the double one (no scaling, 1e-9). */
        FirstOrderCoefficientsD matched (double sampleRate, double A, double B, double C, double D,
                                         bool rescale) noexcept;
    }

    //==============================================================================
    /** A first-order IIR section in float, processing 32-sample blocks.

    Designs run on whichever thread changes a control (in double, stored as float); they never
    touch the state, so a section can be redesigned between blocks without a click. The block
    filters run on the audio thread. Nothing here allocates.
*/
    class FirstOrderSection
    {
    public:
        FirstOrderSection() noexcept = default;

        /** Zeroes the state (previous input and output). */
        void clear() noexcept
        {
            x1 = 0.0f;
            y1 = 0.0f;
        }

        /** The rate used by the designs, in Hz. */
        void setSampleRate (float newRate) noexcept { sampleRate = newRate; }
        float getSampleRate() const noexcept { return sampleRate; }

        /** b0 = 1, b1 = a1 = 0: passes the signal unchanged. */
        void setUnity() noexcept
        {
            b0 = 1.0f;
            b1 = 0.0f;
            a1 = 0.0f;
        }

        void setCoefficients (const FirstOrderCoefficients& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            a1 = c.a1;
        }
        void setCoefficients (const FirstOrderCoefficientsD& c) noexcept;
        FirstOrderCoefficients getCoefficients() const noexcept { return { b0, b1, a1 }; }

        /** Copies the sample rate and the coefficients of another section (not its state). */
        void copyCoefficients (const FirstOrderSection& other) noexcept;

        /** Multiplies the numerator by 10^(dB/20). */
        void applyGainDb (float gainDb) noexcept;

        /** Magnitude of the digital response at a frequency in Hz. */
        float magnitudeAt (float frequency) const noexcept;

        //==============================================================================
        /** Low-pass with corner f Hz (plain bilinear). */
        void designLowPass (float frequency) noexcept;
        /** High-pass with corner f Hz (plain bilinear). */
        void designHighPass (float frequency) noexcept;
        /** Plain bilinear design of (A s + B) / (C s + D), rad/s; unity when C is exactly 0. */
        void bilinear (double A, double B, double C, double D) noexcept;
        /** Nyquist-matched design of (A s + B) / (C s + D), rad/s: keeps the prototype's DC gain. */
        void designFromAnalog (double A, double B, double C, double D) noexcept;
        /** Nyquist-matched low-pass at f Hz. */
        void designLowPassMatched (float frequency) noexcept;
        /** Shelf with gain `ratio` at DC and 1 at high frequencies (matched); unity near ratio 1. */
        void designLowShelf (float frequency, float ratio) noexcept;
        /** Shelf with gain 1 at DC and `ratio` at high frequencies (matched); unity near ratio 1. */
        void designHighShelf (float frequency, float ratio) noexcept;
        /** Tilt: gain 1/sqrt(ratio) at DC and sqrt(ratio) at high frequencies, centred on f. */
        void designTilt (float frequency, float ratio) noexcept;
        /** Sets the rate and designs a smoother with time constant t seconds. */
        void setTimeConstant (float rate, float seconds) noexcept;

        //==============================================================================
        /** One sample through the section. Audio thread. */
        inline float processSample (float x) noexcept
        {
            const float y = b0 * x + b1 * x1 + a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }

        /** Filters 32 samples in place. */
        void processInPlace (float* block) noexcept;
        /** Filters 32 samples from `in` into `out` (they may be the same). */
        void process (float* out, const float* in) noexcept;
        /** Filters the block in place. */
        void processBlock (SampleBlock& block) noexcept { processInPlace (block.data()); }

        /** Filters 32 samples from `inA` into `outA` through `a` and from `inB` into `outB` through
        `b` in one pass (the two recursions share a vector register); each output is exactly what
        its section's process would give. The sections must be distinct; an output may be its
        own input. */
        static void processPair (FirstOrderSection& a, float* outA, const float* inA,
                                 FirstOrderSection& b, float* outB, const float* inB) noexcept;

    private:
        float sampleRate = 44100.0f;
        float x1 = 0.0f, y1 = 0.0f;
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    };
} // namespace tw::dsp
