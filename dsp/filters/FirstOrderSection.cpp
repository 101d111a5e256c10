/*
 * Designs and runs first-order filters. A design method turns a frequency, and for some a gain
 * ratio, into an analog prototype (A s + B) / (C s + D), has it converted in double by the
 * bilinear or the matched helper, and stores the result as float; the plain low-pass and high-pass
 * write the converted form directly. Designs read the stored sample rate, so it must be set before
 * them, and changing it later does not recompute the coefficients. The block filters split the
 * equation into an input part, computed four samples at a time, and a recursion that has to run
 * sample by sample.
 */
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/filters/StereoSections.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    namespace
    {
        // The constants of the first-order designs (single-precision values of 2 pi and pi).
        constexpr double twoPi = 6.2831855;
        constexpr double pi = 3.1415927;
    }

    namespace FirstOrderDesign
    {
        FirstOrderCoefficientsD bilinear (double sampleRate, double A, double B, double C, double D) noexcept
        {
            if (C == 0.0)
                return {};

            // Substitutes s = K (1 - z^-1) / (1 + z^-1) without prewarping. The digital gain is
            // then exactly B/D at DC and A/C at the Nyquist frequency, which the matched design
            // relies on.
            const double K = 2.0 * sampleRate;
            const double norm = D + C * K;
            return { (B + A * K) / norm, (B - A * K) / norm, (C * K - D) / norm };
        }

        FirstOrderCoefficientsD matched (double sampleRate, double A, double B, double C, double D,
                                         bool rescale) noexcept
        {
            // The Nyquist frequency, sampleRate / 2, in rad/s.
            const double W = pi * sampleRate;

            // 1. Scale the prototype so that its larger asymptotic gain is 1.
            const double m = rescale ? std::max (B / D, A / C) : 1.0;
            // C and D stay unscaled, so the gain m taken out here is multiplied back into the
            // numerator in every return below.
            double a = A / m;
            const double b = B / m;

            // 2. Magnitude of the scaled prototype at the Nyquist frequency.
            const double g = std::sqrt (((W * a) * (W * a) + b * b) / ((W * C) * (W * C) + D * D));

            // 3. Zero and pole frequencies.
            const double tiny = rescale ? 1.0e-8 : 1.0e-9;
            // A plain low-pass has A = 0, and the clamp keeps b / a finite; its zero then lands
            // far above the pole and the last branch is taken. g was computed before the clamp and
            // is unaffected.
            if (std::abs (a) < tiny)
                a = tiny;

            const double z = b / a;
            const double p = D / C;
            const double r = b / D;

            if (z < 1.0e-6)
            {
                // A zero at DC: the pole moves down a little to keep the Nyquist gain.
                const double k = std::max (0.75, 1.0 - 0.075 * p / W);
                // Passing 0 for B makes b1 = -b0, so a constant input still settles to zero.
                return bilinear (sampleRate, k * g * m, 0.0, 1.0, k * g * p);
            }

            // The pole lies above the zero, as in a high shelf. DC gain is g z m / (g z / r) = r m
            // = B/D, and Nyquist gain is g m, the prototype's own magnitude there.
            if (p > z)
                return bilinear (sampleRate, g * m, g * z * m, 1.0, g * z / r);

            // k lowers the pole as it nears Nyquist, down to a floor of 0.35 reached at p = 5 W.
            // It appears in both B and D, so it cancels at DC and the gain there stays r m.
            const double k = std::max (0.35, 1.0 - 0.13 * p / W);
            return bilinear (sampleRate, g * m, r * p * k * m, 1.0, k * p);
        }
    }

    //==============================================================================
    void FirstOrderSection::setCoefficients (const FirstOrderCoefficientsD& c) noexcept
    {
        b0 = (float) c.b0;
        b1 = (float) c.b1;
        a1 = (float) c.a1;
    }

    void FirstOrderSection::copyCoefficients (const FirstOrderSection& other) noexcept
    {
        // The rate travels with the coefficients so that a later design on this section uses the
        // rate they were made for.
        sampleRate = other.sampleRate;
        b0 = other.b0;
        b1 = other.b1;
        a1 = other.a1;
    }

    void FirstOrderSection::applyGainDb (float gainDb) noexcept
    {
        // Scaling only the numerator changes the level and leaves the pole alone: 20 dB multiplies
        // b0 and b1 by 10. Repeated calls accumulate until the next design.
        const double g = std::pow (10.0, (double) gainDb / 20.0);
        b0 = (float) (b0 * g);
        b1 = (float) (b1 * g);
    }

    float FirstOrderSection::magnitudeAt (float frequency) const noexcept
    {
        const double w = 2.0 * M_PI * (double) frequency / (double) sampleRate;
        const double c = std::cos (w);
        const double num = (double) b0 * b0 + (double) b1 * b1 + 2.0 * b0 * b1 * c;
        // The cosine term is subtracted because a1 is stored with its feedback sign folded in,
        // making the denominator 1 - a1 z^-1.
        const double den = 1.0 + (double) a1 * a1 - 2.0 * a1 * c;
        return (float) std::sqrt (num / den);
    }

    //==============================================================================
    void FirstOrderSection::designLowPass (float frequency) noexcept
    {
        const double w = twoPi * frequency;
        const double K = 2.0 * (double) sampleRate;
        // This is w / (s + w) after the bilinear transform. At 44100 Hz and a 1000 Hz corner, w is
        // about 6283 and K is 88200, giving b = 0.0665 and a1 = 0.867; the DC gain 2b / (1 - a1)
        // is 1.
        const double b = w / (w + K);
        setCoefficients (FirstOrderCoefficientsD { b, b, (K - w) / (w + K) });
    }

    void FirstOrderSection::designHighPass (float frequency) noexcept
    {
        const double w = twoPi * frequency;
        const double K = 2.0 * (double) sampleRate;
        // This is s / (s + w) after the same transform. The opposite signs of b0 and b1 cancel a
        // constant input, and the Nyquist gain 2b / (1 + a1) is 1.
        const double b = K / (w + K);
        setCoefficients (FirstOrderCoefficientsD { b, -b, (K - w) / (w + K) });
    }

    void FirstOrderSection::bilinear (double A, double B, double C, double D) noexcept
    {
        setCoefficients (FirstOrderDesign::bilinear (sampleRate, A, B, C, D));
    }

    void FirstOrderSection::designFromAnalog (double A, double B, double C, double D) noexcept
    {
        setCoefficients (FirstOrderDesign::matched (sampleRate, A, B, C, D, true));
    }

    void FirstOrderSection::designLowPassMatched (float frequency) noexcept
    {
        const double w = 6.283 * frequency;
        designFromAnalog (0.0, w, 1.0, w);
    }

    void FirstOrderSection::designLowShelf (float frequency, float ratio) noexcept
    {
        // Ratios within 0.01 of 1, less than about 0.1 dB, become an exact pass-through.
        if (std::abs (ratio - 1.0f) < 0.01f)
        {
            setUnity();
            return;
        }

        const double w = twoPi * frequency;
        // Keeps the lower of the two break frequencies at w for boost and cut alike: ratio 2 puts
        // the pole at w and the zero at 2w, ratio 0.5 swaps them. The two prototypes are exact
        // inverses.
        const double e = std::min ((double) ratio, 1.0);
        designFromAnalog (e, w * ratio, e, w);
    }

    void FirstOrderSection::designHighShelf (float frequency, float ratio) noexcept
    {
        if (std::abs (ratio - 1.0f) < 0.01f)
        {
            setUnity();
            return;
        }

        const double w = twoPi * frequency;
        // Here the upper break frequency stays at w: ratio 2 gives a zero at w/2 and a pole at w,
        // ratio 0.5 the reverse.
        const double c = ratio > 1.0f ? w : w * ratio;
        designFromAnalog (ratio, c, 1.0, c);
    }

    void FirstOrderSection::designTilt (float frequency, float ratio) noexcept
    {
        if (std::abs (ratio - 1.0f) < 0.01f)
        {
            setUnity();
            return;
        }

        const double w = twoPi * frequency;
        // Half of the ratio in dB goes to each side. For ratio 4, r is 2: gain 0.5 at DC, 2 at
        // high frequencies, zero at w/2, pole at 2w, and prototype gain 1 at w.
        const double r = std::sqrt ((double) ratio);
        designFromAnalog (r, w, 1.0, r * w);
    }

    void FirstOrderSection::setTimeConstant (float rate, float seconds) noexcept
    {
        sampleRate = rate;
        // A time constant t corresponds to a corner of 1 / (2 pi t) Hz, so seconds must be greater
        // than zero. The rate is stored first because designLowPass reads it.
        designLowPass ((float) (1.0 / (6.283 * (double) seconds)));
    }

    //==============================================================================
    void FirstOrderSection::processInPlace (float* block) noexcept
    {
        process (block, block);
    }

    void FirstOrderSection::process (float* out, const float* in) noexcept
    {
        // y = b0 x + b1 x1 + a1 y1, summed left to right: the input terms for the whole block first
        // (four samples at a time), then the recursion adds a1 y1, as one sample at a time would.
        typedef float Vec __attribute__ ((vector_size (16)));

        alignas (16) float x[kBlockSize + 4];
        alignas (16) float f[kBlockSize];
        // Slot 3 holds the last input of the previous block, so reading from x + 3 gives every
        // sample its predecessor. Slots 0 to 2 are not read.
        x[3] = x1;

        // Copying the whole input first is what allows out and in to be the same buffer.
        for (int i = 0; i < kBlockSize; ++i)
            x[i + 4] = in[i];

        const Vec zero = {};
        const Vec c0 = zero + b0, c1 = zero + b1;

        for (int i = 0; i < kBlockSize; i += 4)
        {
            Vec v0, v1;
            __builtin_memcpy (&v0, x + i + 4, sizeof (v0));
            // This load starts one float off a 16-byte boundary, which memcpy permits.
            __builtin_memcpy (&v1, x + i + 3, sizeof (v1));
            const Vec sum = c0 * v0 + c1 * v1;
            __builtin_memcpy (f + i, &sum, sizeof (sum));
        }

        const float d1 = a1;
        float yp = y1;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Each output needs the one before it, so this part cannot be spread over four
            // samples.
            yp = f[i] + d1 * yp;
            out[i] = yp;
        }

        x1 = x[kBlockSize + 3];
        y1 = yp;
    }

    void FirstOrderSection::processPair (FirstOrderSection& a, float* outA, const float* inA,
                                         FirstOrderSection& b, float* outB, const float* inB) noexcept
    {
        using namespace stereo;

        alignas (16) float xa[kBlockSize + 4], xb[kBlockSize + 4];
        alignas (16) float pairs[2 * kBlockSize];
        xa[3] = a.x1;
        xb[3] = b.x1;

        for (int i = 0; i < kBlockSize; ++i)
        {
            xa[i + 4] = inA[i];
            xb[i + 4] = inB[i];
        }

        const Vec zero = {};
        const Vec pa0 = zero + a.b0, pa1 = zero + a.b1;
        const Vec pb0 = zero + b.b0, pb1 = zero + b.b1;

        // Section a's input terms go to the even slots of pairs and section b's to the odd ones,
        // so one load gives both recursions their next value.
        for (int i = 0; i < kBlockSize; i += 4)
            interleave (pairs + 2 * i, pa0 * load (xa + i + 4) + pa1 * load (xa + i + 3),
                        pb0 * load (xb + i + 4) + pb1 * load (xb + i + 3));

        // The two spare lanes have zero feedback, so nothing builds up in them.
        const Vec d1 = { a.a1, b.a1, 0.0f, 0.0f };
        Vec yp = { a.y1, b.y1, 0.0f, 0.0f };

        for (int i = 0; i < kBlockSize; ++i)
        {
            yp = loadPair (pairs + 2 * i) + d1 * yp;
            storePair (pairs + 2 * i, yp);
        }

        // Outputs are written only now, after both inputs were copied, so in-place use is
        // possible.
        deinterleave (outA, outB, pairs);

        a.x1 = xa[kBlockSize + 3];
        b.x1 = xb[kBlockSize + 3];
        a.y1 = yp[0];
        b.y1 = yp[1];
    }
} // namespace tw::dsp
