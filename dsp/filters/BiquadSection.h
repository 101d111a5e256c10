#pragma once

#include "dsp/filters/FirstOrderSection.h"

namespace tw::dsp
{
    /** The five coefficients of a biquad, feedback signs folded in:
    y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2. */
    struct BiquadCoefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    /** The same five coefficients in double precision. */
    struct BiquadCoefficientsD
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Design helpers shared by the float and double biquads; all in double, no allocation. */
    namespace BiquadDesign
    {
        /** Plain bilinear transform (K = 2 * sampleRate, no prewarping) of
        (a s^2 + b s + c) / (d s^2 + e s + f), rad/s. */
        BiquadCoefficientsD bilinear (double sampleRate, double a, double b, double c,
                                      double d, double e, double f) noexcept;

        /** The product of two first-order sections. */
        BiquadCoefficientsD multiply (const FirstOrderCoefficientsD& first, const FirstOrderCoefficientsD& second) noexcept;

        /** Splits (a s^2 + b s + c) / (d s^2 + e s + f) into two real first-order factors, each
        designed by the Nyquist-matched first-order design, when both quadratics have real roots;
        otherwise the plain bilinear design. `rescale` as FirstOrderDesign::matched. */
        BiquadCoefficientsD factored (double sampleRate, double a, double b, double c,
                                      double d, double e, double f, bool rescale) noexcept;
    }

    //==============================================================================
    /** A direct-form-I biquad in float, processing 32-sample blocks.

    Designs compute in double and store float coefficients; they never touch the state. The
    block filters run on the audio thread. Nothing here allocates.
*/
    class BiquadSection
    {
    public:
        BiquadSection() noexcept = default;

        /** Zeroes the state. */
        void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

        void setSampleRate (float newRate) noexcept { sampleRate = newRate; }
        float getSampleRate() const noexcept { return sampleRate; }

        /** b0 = 1, the rest 0. */
        void setUnity() noexcept { setCoefficients (BiquadCoefficients {}); }
        /** All five coefficients 0 (the output is silent). */
        void setZero() noexcept { setCoefficients (BiquadCoefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }); }

        void setCoefficients (const BiquadCoefficients& c) noexcept;
        void setCoefficients (const BiquadCoefficientsD& c) noexcept;
        BiquadCoefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

        /** Copies the sample rate and coefficients of another section (not its state). */
        void copyCoefficients (const BiquadSection& other) noexcept;

        /** Multiplies the numerator by 10^(dB/20). */
        void applyGainDb (float gainDb) noexcept;

        /** Magnitude of the digital response at a frequency in Hz. */
        float magnitudeAt (float frequency) const noexcept;

        //==============================================================================
        // Designs from analog prototypes, s in rad/s. Plain bilinear unless said otherwise.

        /** (a s^2 + b s + c) / (d s^2 + e s + f), plain bilinear. */
        void designFromAnalog (double a, double b, double c, double d, double e, double f) noexcept;
        /** As designFromAnalog, but split into two Nyquist-matched first-order factors when both
        quadratics have real roots. */
        void designFromAnalogFactored (double a, double b, double c, double d, double e, double f) noexcept;
        /** The product of two Nyquist-matched first-order designs (A s + B) / (C s + D). */
        void designFirstOrderPair (double A1, double B1, double C1, double D1,
                                   double A2, double B2, double C2, double D2) noexcept;
        /** The product of two plain bilinear first-order designs (C = 0 gives unity). */
        void designFirstOrderPairBilinear (double A1, double B1, double C1, double D1,
                                           double A2, double B2, double C2, double D2) noexcept;
        /** A plain bilinear first-order section held in the biquad (b2 = a2 = 0). */
        void setFirstOrderFromAnalog (double A, double B, double C, double D) noexcept;

        void designLowPass (float frequency, float damping) noexcept;
        void designHighPass (float frequency, float damping) noexcept;
        void designBandPass (float frequency, float bandwidth) noexcept;
        void designNotch (float frequency, float damping) noexcept;
        /** Band-pass from a first-order high-pass at f1 and a prewarped first-order low-pass at f2. */
        void designBandPassPair (float f1, float f2) noexcept;
        /** Peaking band; boosts and cuts are mirror images. Unity within 0.01 dB of 0 dB. */
        void designPeak (float gainDb, float frequency, float q) noexcept;
        /** The boost form of designPeak for any gain. */
        void designPeakPlain (float gainDb, float frequency, float q) noexcept;
        /** Gain 10^(dB/20) at DC, 1 at high frequencies. */
        void designLowShelf (float gainDb, float frequency, float qA, float qB) noexcept;
        /** Gain 1 at DC, 10^(dB/20) at high frequencies. */
        void designHighShelf (float gainDb, float frequency, float qA, float qB) noexcept;
        /** Gain 10^(-dB/40) at DC, 10^(dB/40) at high frequencies. */
        void designTilt (float gainDb, float frequency, float qA, float qB) noexcept;
        /** Gain r1 at DC and r2 at high frequencies with corners near f1 and f2 (plain bilinear). */
        void designDoubleShelf (float f1, float r1, float f2, float r2) noexcept;
        /** Digital peaking band with the Nyquist gain of its analog counterpart (Orfanidis, "Digital
        parametric equalizer design with prescribed Nyquist-frequency gain", JAES 1997). The peak
        gain G is exact at f, the band edges (at gain sqrt(G)) lie w0/Q apart. */
        void designPeakNyquist (float gainDb, float frequency, float q) noexcept;

        //==============================================================================
        /** One sample. Audio thread. */
        inline float processSample (float x) noexcept
        {
            const float y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        /** Filters 32 samples in place. */
        void processInPlace (float* block) noexcept;
        /** Filters 32 samples from `in` into `out` (they may be the same). */
        void process (float* out, const float* in) noexcept;
        /** Filters the block in place. */
        void processBlock (SampleBlock& block) noexcept { processInPlace (block.data()); }

        /** Filters 32 samples of `blockA` through `a` and of `blockB` through `b` in place, in one
        pass (the two recursions share a vector register); each block gets exactly what its
        section's processInPlace would give. The sections must be distinct. */
        static void processPairInPlace (BiquadSection& a, float* blockA, BiquadSection& b, float* blockB) noexcept;

    private:
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float sampleRate = 44100.0f;
    };

    //==============================================================================
    /** A two-pole band-pass in the constant-skirt form y = g (x - x2) + a1 y1 + a2 y2.
    Audio thread for processInPlace; no allocation. */
    class BandPassSection
    {
    public:
        void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
        void setCoefficients (float gain, float newA1, float newA2) noexcept
        {
            g = gain;
            a1 = newA1;
            a2 = newA2;
        }

        /** Filters 32 samples in place. */
        void processInPlace (float* block) noexcept;

    private:
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        float g = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
} // namespace tw::dsp
