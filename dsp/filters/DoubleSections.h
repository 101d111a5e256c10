#pragma once

#include "dsp/filters/BiquadSection.h"

namespace tw::dsp
{
    /** Double-precision twin of FirstOrderSection: the same designs and difference equation,
    computed and stored in double. Its Nyquist-matched design skips the prototype rescaling.
    Block filters over 32 samples; audio thread; nothing allocates. */
    class DoubleFirstOrderSection
    {
    public:
        void clear() noexcept
        {
            x1 = 0.0;
            y1 = 0.0;
        }
        void setSampleRate (float newRate) noexcept { sampleRate = newRate; }
        float getSampleRate() const noexcept { return sampleRate; }
        void setUnity() noexcept { setCoefficients ({}); }
        void setCoefficients (const FirstOrderCoefficientsD& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            a1 = c.a1;
        }
        FirstOrderCoefficientsD getCoefficients() const noexcept { return { b0, b1, a1 }; }

        /** Plain bilinear design of (A s + B) / (C s + D); unity when C is exactly 0. */
        void bilinear (double A, double B, double C, double D) noexcept;
        /** Nyquist-matched design of (A s + B) / (C s + D), without rescaling the prototype. */
        void designFromAnalog (double A, double B, double C, double D) noexcept;
        /** Magnitude of the digital response at a frequency in Hz. */
        double magnitudeAt (double frequency) const noexcept;

        inline double processSample (double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }

        /** 32 samples: double in, float out. */
        void process (float* out, const double* in) noexcept;
        /** 32 samples: float in, double out. */
        void process (double* out, const float* in) noexcept;
        /** 32 samples in place. */
        void processInPlace (double* block) noexcept;

    private:
        float sampleRate = 44100.0f;
        double x1 = 0.0, y1 = 0.0;
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };

    //==============================================================================
    /** Double-precision twin of BiquadSection (direct form I, feedback signs folded in).
    Block filters over 32 samples; audio thread; nothing allocates. */
    class DoubleBiquadSection
    {
    public:
        void clear() noexcept { x1 = x2 = y1 = y2 = 0.0; }
        void setSampleRate (double newRate) noexcept { sampleRate = newRate; }
        double getSampleRate() const noexcept { return sampleRate; }
        void setUnity() noexcept { setCoefficients ({}); }
        void setCoefficients (const BiquadCoefficientsD& c) noexcept;
        BiquadCoefficientsD getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

        /** Plain bilinear design of (a s^2 + b s + c) / (d s^2 + e s + f). */
        void designFromAnalog (double a, double b, double c, double d, double e, double f) noexcept;
        /** Split into two matched first-order factors when both quadratics have real roots. */
        void designFromAnalogFactored (double a, double b, double c, double d, double e, double f) noexcept;
        /** The product of two matched first-order designs (double twin variant). */
        void designFirstOrderPair (double A1, double B1, double C1, double D1,
                                   double A2, double B2, double C2, double D2) noexcept;
        double magnitudeAt (double frequency) const noexcept;

        inline double processSample (double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        void process (float* out, const double* in) noexcept;
        void process (double* out, const float* in) noexcept;
        void processInPlace (double* block) noexcept;

    private:
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double sampleRate = 44100.0;
    };
} // namespace tw::dsp
