/*
 * Turns analog transfer functions in s into digital biquad coefficients. The peak and shelf
 * designers work out analog coefficients and hand them to designMatchedBiquad, which fills an
 * AnalogPrototype and runs discretise on it. That matches the prototype, maps it to powers of z^-1
 * and divides by the leading denominator term, in this order. A design that does not come out
 * finite is not written to the section.
 */
#include "dsp/design/IirDesign.h"

#include "dsp/design/EqBandMatching.h"

#include <cmath>

namespace tw::dsp
{
    namespace
    {
        /** One coefficient array through the bilinear transform: the expansion of
            sum c_i K^i (1 - z^-1)^i (1 + z^-1)^(n - i) in powers of z^-1. */
        void transformArray (const double* c, double* d, int order, double K) noexcept
        {
            // Numerator and denominator go through with the same order, so the common factor (1 +
            // z^-1)^order cancels from their ratio. For c = {1000, 1} and K = 96000, case 1 gives
            // d = {97000, -95000}, which is {1, -0.979} once divided by d[0].
            const double K2 = K * K, K3 = K2 * K, K4 = K3 * K, K5 = K4 * K;

            switch (order)
            {
                case 0:
                    d[0] = c[0];
                    break;

                case 1:
                    d[0] = c[0] + c[1] * K;
                    d[1] = c[0] - c[1] * K;
                    break;

                case 2:
                    d[0] = c[0] + c[1] * K + c[2] * K2;
                    d[1] = 2.0 * c[0] - 2.0 * c[2] * K2;
                    d[2] = c[0] - c[1] * K + c[2] * K2;
                    break;

                case 3:
                    // Negated expansion: the sign cancels in the normalisation.
                    d[0] = -(c[0] + c[1] * K + c[2] * K2 + c[3] * K3);
                    d[1] = -(3.0 * c[0] + c[1] * K - c[2] * K2 - 3.0 * c[3] * K3);
                    d[2] = -(3.0 * c[0] - c[1] * K - c[2] * K2 + 3.0 * c[3] * K3);
                    d[3] = -(c[0] - c[1] * K + c[2] * K2 - c[3] * K3);
                    break;

                case 4:
                    d[0] = c[0] + c[1] * K + c[2] * K2 + c[3] * K3 + c[4] * K4;
                    d[1] = 4.0 * c[0] + 2.0 * c[1] * K - 2.0 * c[3] * K3 - 4.0 * c[4] * K4;
                    d[2] = 6.0 * c[0] - 2.0 * c[2] * K2 + 6.0 * c[4] * K4;
                    d[3] = 4.0 * c[0] - 2.0 * c[1] * K + 2.0 * c[3] * K3 - 4.0 * c[4] * K4;
                    d[4] = c[0] - c[1] * K + c[2] * K2 - c[3] * K3 + c[4] * K4;
                    break;

                case 5:
                    d[0] = c[0] + c[1] * K + c[2] * K2 + c[3] * K3 + c[4] * K4 + c[5] * K5;
                    d[1] = 5.0 * c[0] + 3.0 * c[1] * K + c[2] * K2 - c[3] * K3 - 3.0 * c[4] * K4 - 5.0 * c[5] * K5;
                    d[2] = 10.0 * c[0] + 2.0 * c[1] * K - 2.0 * c[2] * K2 - 2.0 * c[3] * K3 + 2.0 * c[4] * K4 + 10.0 * c[5] * K5;
                    d[3] = 10.0 * c[0] - 2.0 * c[1] * K - 2.0 * c[2] * K2 + 2.0 * c[3] * K3 + 2.0 * c[4] * K4 - 10.0 * c[5] * K5;
                    d[4] = 5.0 * c[0] - 3.0 * c[1] * K + c[2] * K2 + c[3] * K3 - 3.0 * c[4] * K4 + 5.0 * c[5] * K5;
                    d[5] = c[0] - c[1] * K + c[2] * K2 - c[3] * K3 + c[4] * K4 - c[5] * K5;
                    break;

                default:
                    break;
            }
        }

        void setUnity (BiquadSection& section) noexcept { section.setUnity(); }
    } // namespace

    void bilinearTransform (const double* a, const double* b, double* ad, double* bd, int order, double sampleRate) noexcept
    {
        if (order < 0 || order > AnalogPrototype::maxOrder)
            return;

        const double K = 2.0 * sampleRate;
        transformArray (a, ad, order, K);
        transformArray (b, bd, order, K);
    }

    void normaliseDigital (double* ad, double* bd, int order) noexcept
    {
        if (order < 0)
            return;

        // Copied first, because the loop turns ad[0] itself into 1 on its first pass. A scale of 0
        // makes the quotients infinite or NaN, which designMatchedBiquad tests for.
        const double scale = ad[0];

        for (int i = 0; i <= order; ++i)
        {
            bd[i] /= scale;
            ad[i] /= scale;
        }
    }

    void discretise (AnalogPrototype& p, double sampleRate) noexcept
    {
        // Has to come first, since bilinearTransform reads the analog arrays as they stand.
        matchPrototype (p, sampleRate);
        bilinearTransform (p.analogDenominator, p.analogNumerator, p.digitalDenominator, p.digitalNumerator, p.order, sampleRate);
        // The bound keeps the loop at or below index maxOrder when p.order is higher, a case in
        // which bilinearTransform has written nothing.
        normaliseDigital (p.digitalDenominator, p.digitalNumerator, std::min (p.order, AnalogPrototype::maxOrder));
    }

    void discretise (BaseFilter& filter, double sampleRate) noexcept
    {
        // True when all four vectors have an entry n, that is n + 1 coefficients. A negative order
        // is refused before any size is compared.
        const auto held = [&filter] (int n)
        {
            return n >= 0 && (int) filter.analogDenominator.size() > n && (int) filter.analogNumerator.size() > n
                   && (int) filter.digitalDenominator.size() > n && (int) filter.digitalNumerator.size() > n;
        };

        if (filter.order <= AnalogPrototype::maxOrder)
        {
            if (! held (filter.order))
                return;

            AnalogPrototype p;
            p.copyFrom (filter);
            discretise (p, sampleRate);
            p.copyTo (filter);
            return;
        }

        // Orders the transform does not cover: only the normalisation runs.
        if (held (filter.order))
            normaliseDigital (filter.digitalDenominator.data(), filter.digitalNumerator.data(), filter.order);
    }

    //==============================================================================
    bool designMatchedBiquad (BiquadSection& section, float sampleRate, float b2, float b1, float b0,
                              float a2, float a1, float a0) noexcept
    {
        AnalogPrototype p;
        p.order = 2;
        // The digit in a parameter name is the power of s, so b0 is the constant term; in
        // BiquadCoefficients below it is the power of z^-1.
        p.analogNumerator[0] = b0;
        p.analogNumerator[1] = b1;
        p.analogNumerator[2] = b2;
        p.analogDenominator[0] = a0;
        p.analogDenominator[1] = a1;
        p.analogDenominator[2] = a2;
        discretise (p, (double) sampleRate);

        // The section takes the denominator terms negated and without the leading 1: for 1 - 1.8
        // z^-1 + 0.81 z^-2 it receives a1 = 1.8 and a2 = -0.81.
        const BiquadCoefficients c { (float) p.digitalNumerator[0], (float) p.digitalNumerator[1], (float) p.digitalNumerator[2],
                                     (float) -p.digitalDenominator[1], (float) -p.digitalDenominator[2] };

        // Tested after narrowing, so a value beyond the float range is caught along with the
        // results of a zero denominator.
        for (float v : { c.b0, c.b1, c.b2, c.a1, c.a2 })
            if (! std::isfinite (v))
                return false;

        section.setCoefficients (c);
        return true;
    }

    void designMatchedPeak (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz, float q) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity (section);
            return;
        }

        const float w = 6.2831855f * frequencyHz;

        if (gainDb > 0.0f)
        {
            // At s = jw the s^2 and w^2 terms cancel, so the gain there is the ratio of the two
            // middle terms. For 6 dB that ratio is A = 1.995.
            const float A = std::pow (10.0f, gainDb / 20.0f);
            designMatchedBiquad (section, sampleRate, 1.0f, A * w / q, w * w, 1.0f, w / q, w * w);
        }
        else
        {
            // The negated exponent keeps A above 1, and A moves to the denominator: -6 dB also
            // gives A = 1.995, and the gain at s = jw is 1 / A = 0.501.
            const float A = std::pow (10.0f, -gainDb / 20.0f);
            designMatchedBiquad (section, sampleRate, 1.0f, w / q, w * w, 1.0f, A * w / q, w * w);
        }
    }

    void designMatchedShelf (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz,
                             float zeroQ, float poleQ) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity (section);
            return;
        }

        const float w = 2.0f * frequencyHz * 3.1415927f;
        // g is the square root of the linear gain A: 12 dB gives g = 1.995 and A = 3.98. The
        // middle term of the numerator is scaled by g, halfway in dB between the end terms.
        const float g = std::pow (10.0f, gainDb / 40.0f);
        const float A = g * g;

        // The cut is the boost of opposite gain turned upside down and multiplied through by A, so
        // poleQ shapes its numerator and zeroQ its denominator. For -12 dB, g = 0.501 and A =
        // 0.251: the s^2 terms give 0.251 at high frequencies, the constant terms A w^2 / (A w^2)
        // = 1 at DC.
        if (g > 1.0f)
            designMatchedBiquad (section, sampleRate, A, g * w / zeroQ, w * w, 1.0f, w / poleQ, w * w);
        else
            designMatchedBiquad (section, sampleRate, A, A * w / poleQ, A * w * w, 1.0f, g * w / zeroQ, A * w * w);
    }

    void designMatchedLowShelf (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz,
                                float zeroQ, float poleQ) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity (section);
            return;
        }

        const float w = 2.0f * frequencyHz * 3.1415927f;
        const float g = std::pow (10.0f, gainDb / 40.0f);
        const float A = g * g;

        // Here the constant terms carry the gain: A w^2 / w^2 = A at DC in both branches. In the
        // cut A multiplies both s^2 terms, so their ratio stays 1, and the two Q values change
        // sides as in designMatchedShelf.
        if (g > 1.0f)
            designMatchedBiquad (section, sampleRate, 1.0f, g * w / zeroQ, A * w * w, 1.0f, w / poleQ, w * w);
        else
            designMatchedBiquad (section, sampleRate, A, A * w / poleQ, A * w * w, A, g * w / zeroQ, w * w);
    }

    float sectionLeadingCoefficient (const BiquadSection& section, int bypassed) noexcept
    {
        return bypassed != 0 ? 0.0f : section.getCoefficients().b0;
    }
} // namespace tw::dsp
