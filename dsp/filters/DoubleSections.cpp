/*
 * Designs first- and second-order filters from analog prototypes and runs them in double
 * precision. A design call computes digital coefficients from the sampleRate held at that moment,
 * so the rate must be set first. Processing steps processSample through a block in order, since
 * past samples feed the recursion. The float-to-double, in-place and double-to-float variants let
 * sections be chained without rounding to float in between.
 */
#include "dsp/filters/DoubleSections.h"

#include <cmath>

namespace tw::dsp
{
    void DoubleFirstOrderSection::bilinear (double A, double B, double C, double D) noexcept
    {
        setCoefficients (FirstOrderDesign::bilinear (sampleRate, A, B, C, D));
    }

    // Uses the matched design, whereas the biquad's method of the same name is plain bilinear.
    void DoubleFirstOrderSection::designFromAnalog (double A, double B, double C, double D) noexcept
    {
        setCoefficients (FirstOrderDesign::matched (sampleRate, A, B, C, D, false));
    }

    // Closed form of |b0 + b1 z^-1| / |1 - a1 z^-1| on the unit circle; a1 is subtracted because
    // its feedback sign is folded in. With b0 = 1, b1 = 0, a1 = 0.5 at 0 Hz it gives sqrt(1 /
    // 0.25) = 2.
    double DoubleFirstOrderSection::magnitudeAt (double frequency) const noexcept
    {
        const double c = std::cos (2.0 * M_PI * frequency / (double) sampleRate);
        return std::sqrt ((b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * c) / (1.0 + a1 * a1 - 2.0 * a1 * c));
    }

    void DoubleFirstOrderSection::process (float* out, const double* in) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = (float) processSample (in[i]);
    }

    void DoubleFirstOrderSection::process (double* out, const float* in) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = processSample ((double) in[i]);
    }

    void DoubleFirstOrderSection::processInPlace (double* block) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = processSample (block[i]);
    }

    //==============================================================================
    void DoubleBiquadSection::setCoefficients (const BiquadCoefficientsD& c) noexcept
    {
        // Writes coefficients only, so past samples carry on into the new response.
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void DoubleBiquadSection::designFromAnalog (double a, double b, double c, double d, double e, double f) noexcept
    {
        setCoefficients (BiquadDesign::bilinear (sampleRate, a, b, c, d, e, f));
    }

    void DoubleBiquadSection::designFromAnalogFactored (double a, double b, double c, double d, double e, double f) noexcept
    {
        setCoefficients (BiquadDesign::factored (sampleRate, a, b, c, d, e, f, false));
    }

    void DoubleBiquadSection::designFirstOrderPair (double A1, double B1, double C1, double D1,
                                                    double A2, double B2, double C2, double D2) noexcept
    {
        setCoefficients (BiquadDesign::multiply (FirstOrderDesign::matched (sampleRate, A1, B1, C1, D1, false),
                                                 FirstOrderDesign::matched (sampleRate, A2, B2, C2, D2, false)));
    }

    double DoubleBiquadSection::magnitudeAt (double frequency) const noexcept
    {
        const double w = 2.0 * M_PI * frequency / sampleRate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        // Real and imaginary parts of numerator and denominator at z = e^(jw). With b0, b1, b2 =
        // 1, 2, 1 and no feedback, Nyquist gives 1 - 2 + 1 = 0 and 0 Hz gives 4.
        const double nr = b0 + b1 * c1 + b2 * c2;
        const double ni = -(b1 * s1 + b2 * s2);
        const double dr = 1.0 - a1 * c1 - a2 * c2;
        const double di = a1 * s1 + a2 * s2;
        return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }

    void DoubleBiquadSection::process (float* out, const double* in) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = (float) processSample (in[i]);
    }

    void DoubleBiquadSection::process (double* out, const float* in) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = processSample ((double) in[i]);
    }

    void DoubleBiquadSection::processInPlace (double* block) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = processSample (block[i]);
    }
} // namespace tw::dsp
