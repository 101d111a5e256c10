/*
 * Designs second-order sections and runs them one block at a time. Most designs write an analog
 * transfer function (a s^2 + b s + c) / (d s^2 + e s + f) and pass it through the bilinear
 * transform; others multiply two first-order sections or compute digital coefficients directly.
 * Design work is done in double precision and narrowed to float when stored. The feedback
 * coefficients are kept with their signs flipped, so processing adds them. Setting coefficients
 * leaves the sample histories alone, and the processing functions carry those histories from one
 * block to the next.
 */
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/StereoSections.h"

#include <cmath>

namespace tw::dsp
{
    namespace
    {
        constexpr double twoPi = 6.2831855;
    }

    namespace BiquadDesign
    {
        BiquadCoefficientsD bilinear (double sampleRate, double a, double b, double c,
                                      double d, double e, double f) noexcept
        {
            // Substitutes s = K (z - 1) / (z + 1) and multiplies through by (z + 1)^2. With K = 1,
            // 1 / (s + 1)^2 has d0 = 4 and becomes b = 0.25, 0.5, 0.25 with a1 = a2 = 0, which
            // keeps the DC gain of 1. There is no prewarping, so analog corners land somewhat
            // lower, increasingly so towards Nyquist.
            const double K = 2.0 * sampleRate;
            const double K2 = K * K;
            const double n0 = a * K2 + b * K + c;
            const double d0 = d * K2 + e * K + f;

            return { n0 / d0,
                     2.0 * (c - a * K2) / d0,
                     (a * K2 - b * K + c) / d0,
                     -2.0 * (f - d * K2) / d0,
                     -(d * K2 - e * K + f) / d0 };
        }

        BiquadCoefficientsD multiply (const FirstOrderCoefficientsD& p, const FirstOrderCoefficientsD& q) noexcept
        {
            // The denominators are 1 - a1 z^-1, so their product has the sum of the poles as its
            // added first term and minus their product as the second. Poles at 0.5 and 0.2 give a1
            // = 0.7 and a2 = -0.1.
            return { p.b0 * q.b0,
                     p.b0 * q.b1 + p.b1 * q.b0,
                     p.b1 * q.b1,
                     p.a1 + q.a1,
                     -(p.a1 * q.a1) };
        }

        BiquadCoefficientsD factored (double sampleRate, double a, double b, double c,
                                      double d, double e, double f, bool rescale) noexcept
        {
            const double numDisc = b * b - 4.0 * a * c;
            const double denDisc = e * e - 4.0 * d * f;

            // Complex roots cannot be split into real first-order factors, so those cases take the
            // bilinear route. Written as a negation, the test also sends NaN discriminants there.
            if (! (numDisc >= 0.0 && denDisc >= 0.0))
                return bilinear (sampleRate, a, b, c, d, e, f);

            // Factors are written (s + p): p is the negated root.
            const double denRoot = std::sqrt (denDisc);
            // For s^2 + 3 s + 2 the discriminant is 1, giving p1 = 2 and p2 = 1. d must not be 0.
            const double p1 = (e + denRoot) / (2.0 * d);
            const double p2 = (e - denRoot) / (2.0 * d);

            FirstOrderCoefficientsD first, second;

            if (a != 0.0)
            {
                const double numRoot = std::sqrt (numDisc);
                const double z1 = (b + numRoot) / (2.0 * a);
                const double z2 = (b - numRoot) / (2.0 * a);
                // The leading coefficients a and d go into the first factor only; in both factors
                // they would count twice in the product.
                first = FirstOrderDesign::matched (sampleRate, a, a * z1, d, d * p1, rescale);
                second = FirstOrderDesign::matched (sampleRate, 1.0, z2, 1.0, p2, rescale);
            }
            else
            {
                // Without an s^2 term there is one zero at most and 2a cannot be a divisor. The
                // whole numerator b s + c goes into the first factor, and the second has a
                // constant 1 on top.
                first = FirstOrderDesign::matched (sampleRate, b, c, d, d * p1, rescale);
                second = FirstOrderDesign::matched (sampleRate, 0.0, 1.0, 1.0, p2, rescale);
            }

            return multiply (first, second);
        }
    }

    //==============================================================================
    void BiquadSection::setCoefficients (const BiquadCoefficients& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void BiquadSection::setCoefficients (const BiquadCoefficientsD& c) noexcept
    {
        // Narrowing happens only here, after the design arithmetic, so rounding does not build up
        // through the intermediate steps.
        b0 = (float) c.b0;
        b1 = (float) c.b1;
        b2 = (float) c.b2;
        a1 = (float) c.a1;
        a2 = (float) c.a2;
    }

    void BiquadSection::copyCoefficients (const BiquadSection& other) noexcept
    {
        // The sample rate comes along so that later designs and magnitudeAt fit the copied
        // coefficients. The histories are not copied.
        sampleRate = other.sampleRate;
        setCoefficients (other.getCoefficients());
    }

    void BiquadSection::applyGainDb (float gainDb) noexcept
    {
        // Only the numerator is scaled, so the poles stay where they are. 20 dB multiplies by 10.
        // Repeated calls accumulate, and a later design call replaces the result.
        const double g = std::pow (10.0, (double) gainDb / 20.0);
        b0 = (float) (b0 * g);
        b1 = (float) (b1 * g);
        b2 = (float) (b2 * g);
    }

    float BiquadSection::magnitudeAt (float frequency) const noexcept
    {
        // Evaluate numerator and denominator at z^-1 = e^-jw; the denominator is 1 - a1 z^-1 - a2 z^-2.
        const double w = 2.0 * M_PI * (double) frequency / (double) sampleRate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);

        // At frequency 0 this reduces to (b0 + b1 + b2) / (1 - a1 - a2).
        const double nr = b0 + b1 * c1 + b2 * c2;
        const double ni = -(b1 * s1 + b2 * s2);
        const double dr = 1.0 - a1 * c1 - a2 * c2;
        const double di = a1 * s1 + a2 * s2;

        return (float) std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }

    //==============================================================================
    void BiquadSection::designFromAnalog (double a, double b, double c, double d, double e, double f) noexcept
    {
        setCoefficients (BiquadDesign::bilinear (sampleRate, a, b, c, d, e, f));
    }

    void BiquadSection::designFromAnalogFactored (double a, double b, double c, double d, double e, double f) noexcept
    {
        setCoefficients (BiquadDesign::factored (sampleRate, a, b, c, d, e, f, true));
    }

    void BiquadSection::designFirstOrderPair (double A1, double B1, double C1, double D1,
                                              double A2, double B2, double C2, double D2) noexcept
    {
        setCoefficients (BiquadDesign::multiply (FirstOrderDesign::matched (sampleRate, A1, B1, C1, D1, true),
                                                 FirstOrderDesign::matched (sampleRate, A2, B2, C2, D2, true)));
    }

    void BiquadSection::designFirstOrderPairBilinear (double A1, double B1, double C1, double D1,
                                                      double A2, double B2, double C2, double D2) noexcept
    {
        setCoefficients (BiquadDesign::multiply (FirstOrderDesign::bilinear (sampleRate, A1, B1, C1, D1),
                                                 FirstOrderDesign::bilinear (sampleRate, A2, B2, C2, D2)));
    }

    void BiquadSection::setFirstOrderFromAnalog (double A, double B, double C, double D) noexcept
    {
        const auto c = FirstOrderDesign::bilinear (sampleRate, A, B, C, D);
        // With both second-order terms at 0, the ordinary processing code runs the section as a
        // first-order filter.
        setCoefficients (BiquadCoefficientsD { c.b0, c.b1, 0.0, c.a1, 0.0 });
    }

    void BiquadSection::designLowPass (float frequency, float damping) noexcept
    {
        // The analog gain is 1 at DC and 1 / damping at the corner, so a damping of 1.414 gives
        // about 0.707 there.
        const double w = twoPi * frequency;
        designFromAnalog (0.0, 0.0, w * w, 1.0, damping * w, w * w);
    }

    void BiquadSection::designHighPass (float frequency, float damping) noexcept
    {
        // Only the s^2 term remains on top: the gain is 0 at DC and tends to 1 at high
        // frequencies.
        const double w = twoPi * frequency;
        designFromAnalog (1.0, 0.0, 0.0, 1.0, damping * w, w * w);
    }

    void BiquadSection::designBandPass (float frequency, float bandwidth) noexcept
    {
        // Bandwidth is relative to the centre: 0.5 at 1000 Hz means an analog width of 500 Hz. The
        // same term stands above and below, so the gain at the centre is 1.
        const double w = twoPi * frequency;
        designFromAnalog (0.0, bandwidth * w, 0.0, 1.0, bandwidth * w, w * w);
    }

    void BiquadSection::designNotch (float frequency, float damping) noexcept
    {
        // At s = jw the numerator s^2 + w^2 vanishes, while DC and high frequencies keep a gain of
        // 1. The damping sets the width.
        const double w = twoPi * frequency;
        designFromAnalog (1.0, 0.0, w * w, 1.0, damping * w, w * w);
    }

    void BiquadSection::designBandPassPair (float f1, float f2) noexcept
    {
        // x s / ((s + w1)(s + x)); only the upper corner is prewarped.
        const double rate = sampleRate;
        const double w1 = 6.283 * f1;
        // Cancels the frequency shift of the bilinear transform. At a rate of 48000 and f2 = 12000
        // the tangent is 1 and x is about 96000, which the transform maps back to 12000 Hz. f2
        // must stay below half the rate.
        const double x = 6.283 * (rate / M_PI) * std::tan (M_PI * f2 / rate);
        designFromAnalog (0.0, x, 0.0, 1.0, w1 + x, w1 * x);
    }

    void BiquadSection::designPeak (float gainDb, float frequency, float q) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity();
            return;
        }

        const double w = twoPi * frequency;
        const double bw = w / q;

        // Boost and cut are mirror images: G widens the numerator term for a boost and the
        // denominator term for a cut. +6 dB and -6 dB with the same frequency and q therefore
        // cancel in series. G is at least 1 in both branches because the cut negates the gain.
        if (gainDb > 0.0f)
        {
            const double G = std::pow (10.0, gainDb / 20.0);
            designFromAnalog (1.0, G * bw, w * w, 1.0, bw, w * w);
        }
        else
        {
            const double G = std::pow (10.0, -gainDb / 20.0);
            designFromAnalog (1.0, bw, w * w, 1.0, G * bw, w * w);
        }
    }

    void BiquadSection::designPeakPlain (float gainDb, float frequency, float q) noexcept
    {
        const double w = twoPi * frequency;
        const double bw = w / q;
        // G falls below 1 for a cut and the pole width stays bw, so only boosts agree with
        // designPeak. At -20 dB the widths are 0.1 bw over bw here, against bw over 10 bw there.
        // At 0 dB numerator and denominator are equal, so no special case is needed.
        const double G = std::pow (10.0, gainDb / 20.0);
        designFromAnalog (1.0, G * bw, w * w, 1.0, bw, w * w);
    }

    void BiquadSection::designLowShelf (float gainDb, float frequency, float qA, float qB) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity();
            return;
        }

        // Dividing by 40 makes A the square root of the full gain, so A2 is the shelf gain itself:
        // +12 dB gives A of about 2 and A2 of about 4.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * frequency;
        const double A2 = A * A;

        // Both branches have gain A2 at DC and 1 at high frequencies. The cut is the exact inverse
        // of the boost of equal size, which is why qA and qB change sides.
        if (A > 1.0)
            designFromAnalog (1.0, A * w / qA, A2 * w * w, 1.0, w / qB, w * w);
        else
            designFromAnalog (A2, A2 * w / qB, A2 * w * w, A2, A * w / qA, w * w);
    }

    void BiquadSection::designHighShelf (float gainDb, float frequency, float qA, float qB) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity();
            return;
        }

        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * frequency;
        const double A2 = A * A;

        // Here the s^2 terms carry the gain A2 and the constant terms give 1 at DC. As with the
        // low shelf, the cut inverts the matching boost, with qA and qB swapped between numerator
        // and denominator.
        if (A > 1.0)
            designFromAnalog (A2, A * w / qA, w * w, 1.0, w / qB, w * w);
        else
            designFromAnalog (A2, A2 * w / qB, A2 * w * w, 1.0, A * w / qA, A2 * w * w);
    }

    void BiquadSection::designTilt (float gainDb, float frequency, float qA, float qB) noexcept
    {
        if (std::abs (gainDb) < 0.01f)
        {
            setUnity();
            return;
        }

        const double A = std::pow (10.0, gainDb / 40.0);
        // The gain is 1 / A at DC and A at the top, so gainDb is the difference between the two
        // ends: +12 dB means about -6 dB below and +6 dB above. The factor r scales both middle
        // terms alike, so with qA equal to qB the gain at w is 1.
        const double r = std::sqrt (A);
        const double w = twoPi * frequency;

        if (A > 1.0)
            designFromAnalog (A, r * w / qA, w * w, 1.0, r * w / qB, A * w * w);
        else
            designFromAnalog (A, r * w / qB, w * w, 1.0, r * w / qA, A * w * w);
    }

    void BiquadSection::designDoubleShelf (float f1, float r1, float f2, float r2) noexcept
    {
        // Both ratios must be near 1 to skip the design. If only one equals 1, its pole and zero
        // coincide and cancel.
        if (std::abs (r1 - 1.0f) < 0.01f && std::abs (r2 - 1.0f) < 0.01f)
        {
            setUnity();
            return;
        }

        const double w1 = twoPi * f1;
        const double w2 = twoPi * f2;
        double h, g, q, e;

        // g is the zero and h the pole of the low shelf. One of them sits at w1 and the other is
        // moved up from it, and in either branch h / g is 1 / r1.
        if (r1 >= 1.0f)
        {
            h = w1;
            g = w1 * r1;
        }
        else
        {
            h = w1 / r1;
            g = w1;
        }

        // The high shelf mirrors this: one corner stays at w2 and the other moves down, so that q
        // / e equals r2 in either branch.
        if (r2 >= 1.0f)
        {
            q = w2;
            e = w2 / r2;
        }
        else
        {
            q = w2 * r2;
            e = w2;
        }

        // Makes the DC gain d g e / (h q) equal r1. Because h / g is 1 / r1, d itself comes out as
        // r2, the gain at high frequencies. With r1 = 2 and r2 = 0.5, g = 2 w1, h = w1, q = 0.5 w2
        // and e = w2, so d = 0.5.
        const double d = h * q * r1 / (g * e);

        // d (s + g)(s + e) / ((s + h)(s + q)), discretised by the plain bilinear transform like
        // every other second-order design here (DC and Nyquist gains stay exactly r1 and r2).
        designFromAnalog (d, d * (g + e), d * g * e, 1.0, h + q, h * q);
    }

    void BiquadSection::designPeakNyquist (float gainDb, float frequency, float q) noexcept
    {
        const double G = std::pow (10.0, gainDb / 20.0);

        // At G = 1 the differences F, G00 and F00 are all 0 and the formulas would divide 0 by 0.
        // The limit is on the linear gain, so it covers roughly -0.9 to +0.8 dB, a wider flat
        // range than in designPeak.
        if (std::abs (G - 1.0) < 0.1)
        {
            setUnity();
            return;
        }

        const double G0 = 1.0;
        const double w0 = 6.283 * frequency / sampleRate;
        const double dw = w0 / q;

        // The band-edge gain must lie strictly between the reference and the peak gain, or the
        // square roots below see negative arguments. The geometric mean does so for boosts and cuts.
        const double GB2 = G0 * G;
        const double G2 = G * G;
        const double pi2 = M_PI * M_PI;

        // Absolute differences let one set of formulas serve boosts and cuts. G = 2 gives GB2 = 2,
        // F = 2, G00 = 3 and F00 = 1; G = 0.5 gives GB2 = 0.5, F = 0.25, G00 = 0.75 and F00 = 0.5.
        const double F = std::abs (G2 - GB2);
        const double G00 = std::abs (G2 - G0 * G0);
        const double F00 = std::abs (GB2 - G0 * G0);

        // Nyquist gain of the analog peaking filter with the same centre and bandwidth.
        const double detune = (w0 * w0 - pi2) * (w0 * w0 - pi2);
        const double G1 = std::sqrt ((G0 * G0 * detune + G2 * F00 * pi2 * dw * dw / F)
                                     / (detune + F00 * pi2 * dw * dw / F));

        const double G01 = std::abs (G2 - G0 * G1);
        const double G11 = std::abs (G2 - G1 * G1);
        const double F01 = std::abs (GB2 - G0 * G1);
        const double F11 = std::abs (GB2 - G1 * G1);

        // The half-angle tangents carry the centre and the width, both in radians per sample, into
        // the bilinear domain. W2 is corrected by the gain wanted at Nyquist.
        const double t = std::tan (w0 / 2.0);
        const double W2 = std::sqrt (G11 / G00) * t * t;
        const double DW = (1.0 + std::sqrt (F00 / F11) * W2) * std::tan (dw / 2.0);

        const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt (F00 * F11));
        const double D = 2.0 * W2 * (G01 - std::sqrt (G00 * G11));

        const double A = std::sqrt ((C + D) / F);
        const double B = std::sqrt ((G2 * C + GB2 * D) / F);

        const double norm = 1.0 + W2 + A;
        // The five terms pin both ends of the spectrum: at DC they sum to 4 G0 W2 over 4 W2, which
        // is G0, and at Nyquist to 4 G1 over 4, which is G1.
        setCoefficients (BiquadCoefficientsD { (G1 + G0 * W2 + B) / norm,
                                               -2.0 * (G1 - G0 * W2) / norm,
                                               (G1 - B + G0 * W2) / norm,
                                               2.0 * (1.0 - W2) / norm,
                                               -(1.0 + W2 - A) / norm });
    }

    //==============================================================================
    void BiquadSection::processInPlace (float* block) noexcept
    {
        // Using one buffer for both is fine because process copies the whole input before it
        // writes any output.
        process (block, block);
    }

    void BiquadSection::process (float* out, const float* in) noexcept
    {
        // y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, summed left to right. The first three terms do
        // not depend on the output: they are summed for the whole block first (four samples at a
        // time), then the recursion adds the last two, in the same order as one sample at a time.
        typedef float Vec __attribute__ ((vector_size (16)));

        // The current sample i sits at x[i + 4], with the two samples before it just below. Slots
        // 2 and 3 take the history from the previous block; slots 0 and 1 are never read.
        alignas (16) float x[kBlockSize + 4];
        alignas (16) float f[kBlockSize];
        x[2] = x2;
        x[3] = x1;

        for (int i = 0; i < kBlockSize; ++i)
            x[i + 4] = in[i];

        const Vec zero = {};
        // Adding a scalar to a zero vector spreads it over all four lanes.
        const Vec c0 = zero + b0, c1 = zero + b1, c2 = zero + b2;

        // Four results are written per step, so kBlockSize must be a multiple of 4.
        for (int i = 0; i < kBlockSize; i += 4)
        {
            Vec v0, v1, v2;
            // The three loads are one float apart and so cannot all be 16-byte aligned; memcpy
            // makes the unaligned reads legal.
            __builtin_memcpy (&v0, x + i + 4, sizeof (v0));
            __builtin_memcpy (&v1, x + i + 3, sizeof (v1));
            __builtin_memcpy (&v2, x + i + 2, sizeof (v2));
            const Vec sum = c0 * v0 + c1 * v1 + c2 * v2;
            __builtin_memcpy (f + i, &sum, sizeof (sum));
        }

        const float d1 = a1, d2 = a2;
        float yp1 = y1, yp2 = y2;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float y = f[i] + d1 * yp1 + d2 * yp2;
            yp2 = yp1;
            yp1 = y;
            out[i] = y;
        }

        // Read from the copy, not from in, which may have been overwritten by the output.
        x1 = x[kBlockSize + 3];
        x2 = x[kBlockSize + 2];
        y1 = yp1;
        y2 = yp2;
    }

    // Runs two sections side by side. A recursion cannot be spread over time, since each output
    // needs the one before, so lane 0 carries a and lane 1 carries b. The sections must be two
    // different objects, because both histories are written back at the end.
    void BiquadSection::processPairInPlace (BiquadSection& a, float* blockA, BiquadSection& b, float* blockB) noexcept
    {
        using namespace stereo;

        alignas (16) float xa[kBlockSize + 4], xb[kBlockSize + 4];
        alignas (16) float pairs[2 * kBlockSize];
        xa[2] = a.x2;
        xa[3] = a.x1;
        xb[2] = b.x2;
        xb[3] = b.x1;

        for (int i = 0; i < kBlockSize; ++i)
        {
            xa[i + 4] = blockA[i];
            xb[i + 4] = blockB[i];
        }

        const Vec zero = {};
        const Vec pa0 = zero + a.b0, pa1 = zero + a.b1, pa2 = zero + a.b2;
        const Vec pb0 = zero + b.b0, pb1 = zero + b.b1, pb2 = zero + b.b2;

        // Works out the feed-forward sums as process does, then stores them as alternating a and b
        // values, two floats per sample time.
        for (int i = 0; i < kBlockSize; i += 4)
            interleave (pairs + 2 * i,
                        pa0 * load (xa + i + 4) + pa1 * load (xa + i + 3) + pa2 * load (xa + i + 2),
                        pb0 * load (xb + i + 4) + pb1 * load (xb + i + 3) + pb2 * load (xb + i + 2));

        // Lanes 2 and 3 have zero feedback and are not used.
        const Vec d1 = { a.a1, b.a1, 0.0f, 0.0f }, d2 = { a.a2, b.a2, 0.0f, 0.0f };
        Vec y1 = { a.y1, b.y1, 0.0f, 0.0f }, y2 = { a.y2, b.y2, 0.0f, 0.0f };

        for (int i = 0; i < kBlockSize; ++i)
        {
            const Vec y = loadPair (pairs + 2 * i) + d1 * y1 + d2 * y2;
            // The output replaces the feed-forward pair just read, so no further buffer is needed
            // before the split into the two blocks.
            storePair (pairs + 2 * i, y);
            y2 = y1;
            y1 = y;
        }

        deinterleave (blockA, blockB, pairs);

        a.x1 = xa[kBlockSize + 3];
        a.x2 = xa[kBlockSize + 2];
        b.x1 = xb[kBlockSize + 3];
        b.x2 = xb[kBlockSize + 2];
        a.y1 = y1[0];
        a.y2 = y2[0];
        b.y1 = y1[1];
        b.y2 = y2[1];
    }

    //==============================================================================
    void BandPassSection::processInPlace (float* block) noexcept
    {
        float xp1 = x1, xp2 = x2, yp1 = y1, yp2 = y2;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = block[i];
            // A band-pass numerator from the bilinear transform has b1 = 0 and b2 = -b0, so a
            // single gain times x - x2 replaces three products. The previous input is not used
            // here but must still be shifted along, as it becomes xp2 for the next sample.
            const float y = g * (x - xp2) + a1 * yp1 + a2 * yp2;
            xp2 = xp1;
            xp1 = x;
            yp2 = yp1;
            yp1 = y;
            block[i] = y;
        }

        x1 = xp1;
        x2 = xp2;
        y1 = yp1;
        y2 = yp2;
    }
} // namespace tw::dsp
