/*
 * Splits a third- or fourth-order analog transfer function into two low-order filter sections. The
 * roots of the polynomials are collected in a RootList, checked, and regrouped into real quadratic
 * or linear factors that go to the section designers. twoBiquads sorts the roots and takes them
 * from the front, while designBiquadAndFirstOrder uses them in the order the root finder wrote
 * them. Both keep the sections' old coefficients, because the second section can fail after the
 * first has been written.
 */
#include "dsp/design/PolePairing.h"

#include "dsp/design/IirDesign.h"

#include <cmath>
#include <utility>

namespace tw::dsp
{
    namespace
    {
        // Imaginary parts up to this size count as rounding and are dropped, so such a pair is
        // handled as two real roots. The limit is absolute, in the units of the roots.
        constexpr double kComplex = 1.0e-6;

        bool isComplex (double im) noexcept { return std::abs (im) > kComplex; }

        /** Roots of up to two polynomials, listed one after the other. */
        struct RootList
        {
            double re[8] {}, im[8] {};
            int count = 0;

            // New roots go in behind those already held, and count moves only on success, so a
            // failed finder leaves the list as it was. A constant adds nothing and succeeds.
            bool append (const Polynomial& p) noexcept
            {
                if (p.degree() < 0 || count + p.degree() > 8)
                    return false;

                if (! p.roots (re + count, im + count))
                    return false;

                count += p.degree();
                return true;
            }

            // The index must be below count. Later roots move down by one place, which changes
            // their indices.
            void remove (int index) noexcept
            {
                for (int i = index; i + 1 < count; ++i)
                {
                    re[i] = re[i + 1];
                    im[i] = im[i + 1];
                }

                --count;
            }

            /** Ascending real part; on ties the smaller |imaginary part| first, so that the two
                members of a conjugate pair stay next to each other. */
            void sort() noexcept
            {
                // The roots -1, -2 + 3j and -2 - 3j end up as -2 + 3j, -2 - 3j, -1. Real parts are
                // compared exactly, which works because Polynomial::roots stores the same real
                // part for both members of a pair.
                const auto before = [this] (int i, int j)
                {
                    if (re[i] != re[j])
                        return re[i] < re[j];
                    return std::abs (im[i]) < std::abs (im[j]) || (std::abs (im[i]) == std::abs (im[j]) && im[i] > im[j]);
                };

                for (int i = 0; i < count; ++i)
                    for (int j = i + 1; j < count; ++j)
                        if (before (j, i))
                        {
                            std::swap (re[i], re[j]);
                            std::swap (im[i], im[j]);
                        }
            }

            /** Complex entries come as conjugate pairs in consecutive places. */
            bool pairsAreConsistent() const noexcept
            {
                for (int i = 0; i < count; ++i)
                {
                    if (! std::isfinite (re[i]) || ! std::isfinite (im[i]))
                        return false;

                    // A complex entry needs another one right behind it, and the two are stepped
                    // over together. Polynomial::roots writes the members of a pair in adjacent
                    // places.
                    if (isComplex (im[i]))
                    {
                        if (i + 1 >= count || ! isComplex (im[i + 1]))
                            return false;
                        ++i;
                    }
                }

                return true;
            }
        };

        // Stands for c2 s^2 + c1 s + c0; a linear factor has c2 = 0, a constant has c1 = 0 as
        // well.
        struct Quadratic
        {
            double c2 = 0.0, c1 = 0.0, c0 = 0.0;
        };

        /** Takes up to two roots from the front of the list as e x (factor): a conjugate pair, or
            the first root with the next real one, or a single root, or none. */
        Quadratic takeFactor (RootList& roots, double e) noexcept
        {
            // With no root left the factor is the constant e, so a gain passed in is kept even
            // without zeros.
            if (roots.count == 0)
                return { 0.0, 0.0, e };

            const double r = roots.re[0], i = roots.im[0];

            if (isComplex (i))
            {
                // The next entry is taken to be the conjugate and is removed unread; the product
                // of the two factors is s^2 - 2 r s + r^2 + i^2.
                roots.remove (0);
                roots.remove (0);
                return { e, -2.0 * r * e, (r * r + i * i) * e };
            }

            // A real root looks past any conjugate pair for the next real one. Roots -1 and -3
            // with e = 1 give s^2 + 4 s + 3.
            for (int k = 1; k < roots.count; ++k)
            {
                if (! isComplex (roots.im[k]))
                {
                    const double other = roots.re[k];
                    // Root k goes first, since removing root 0 would move it to k - 1.
                    roots.remove (k);
                    roots.remove (0);
                    return { e, -(r + other) * e, r * other * e };
                }
            }

            // No real partner left (the others are a pair): this section takes the root alone.
            roots.remove (0);
            return { 0.0, e, -r * e };
        }

        /** Finite and in float range once stored. */
        bool storable (const BiquadCoefficients& c) noexcept
        {
            for (float v : { c.b0, c.b1, c.b2, c.a1, c.a2 })
                if (! std::isfinite (v))
                    return false;
            return true;
        }

        bool storable (const FirstOrderCoefficients& c) noexcept
        {
            return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.a1);
        }

        bool designSection (BiquadSection& section, const Quadratic& n, const Quadratic& d, bool matched) noexcept
        {
            // Needed for the plain bilinear branch, which writes the section before the result can
            // be tested. designMatchedBiquad leaves the section alone when it fails.
            const auto previous = section.getCoefficients();

            if (matched)
            {
                if (! designMatchedBiquad (section, section.getSampleRate(), (float) n.c2, (float) n.c1, (float) n.c0,
                                           (float) d.c2, (float) d.c1, (float) d.c0))
                    return false;
            }
            else
            {
                section.designFromAnalog (n.c2, n.c1, n.c0, d.c2, d.c1, d.c0);
            }

            if (! storable (section.getCoefficients()))
            {
                section.setCoefficients (previous);
                return false;
            }

            return true;
        }

        bool twoBiquads (BiquadSection& sectionB, BiquadSection& sectionA, Polynomial& numA, Polynomial& numB,
                         Polynomial& denA, Polynomial& denB, bool matched) noexcept
        {
            // With exactly four poles both sections get a full quadratic denominator: complex
            // roots come in twos, so the number of real ones is even and takeFactor finds each a
            // partner.
            if (denA.degree() + denB.degree() != 4 || numA.degree() + numB.degree() > 4)
                return false;

            // Copies, so that the caller's polynomials change only after both designs have
            // succeeded. The returned leading coefficients hold the gain that makeMonic takes out.
            Polynomial nA = numA, nB = numB, dA = denA, dB = denB;
            const float lnA = nA.makeMonic(), lnB = nB.makeMonic(), ldA = dA.makeMonic(), ldB = dB.makeMonic();

            if (ldA == 0.0f || ldB == 0.0f)
                return false;

            RootList zeros, poles;

            if (! zeros.append (nA) || ! zeros.append (nB) || ! poles.append (dA) || ! poles.append (dB))
                return false;

            if (zeros.count != nA.degree() + nB.degree() || poles.count != 4
                || ! zeros.pairsAreConsistent() || ! poles.pairsAreConsistent())
                return false;

            zeros.sort();
            poles.sort();

            // A numerator that is the constant 0 has a lead of 0 and makes g 0 rather than
            // failing; a denominator with that lead was refused above.
            const double g = ((double) lnB / ldB) * ((double) lnA / ldA);

            // Each call takes from the front of what the last one left, so sectionA must be served
            // first. With three zeros, a real one followed by a pair, sectionA gets the single
            // zero and sectionB the pair. The gain g enters one factor only, or it would count
            // twice.
            const auto numeratorA = takeFactor (zeros, 1.0);
            const auto denominatorA = takeFactor (poles, 1.0);
            const auto numeratorB = takeFactor (zeros, g);
            const auto denominatorB = takeFactor (poles, 1.0);

            // designSection restores only the section it was given, so when sectionB fails,
            // sectionA has to be put back here.
            const auto keepA = sectionA.getCoefficients(), keepB = sectionB.getCoefficients();

            if (! designSection (sectionA, numeratorA, denominatorA, matched)
                || ! designSection (sectionB, numeratorB, denominatorB, matched))
            {
                sectionA.setCoefficients (keepA);
                sectionB.setCoefficients (keepB);
                return false;
            }

            numA = nA;
            numB = nB;
            denA = dA;
            denB = dB;
            return true;
        }
    } // namespace

    bool designBiquadAndFirstOrder (BiquadSection& biquad, FirstOrderSection& firstOrder, const Polynomial& numA,
                                    const Polynomial& numB, const Polynomial& denA, const Polynomial& denB, bool matched) noexcept
    {
        const int m = numA.degree() + numB.degree();

        if (denA.degree() + denB.degree() != 3 || m < 0 || m > 3)
            return false;

        // The root lists carry no scale, so the products of the leading coefficients are kept
        // apart.
        const double gN = (double) numA.c[numA.count - 1] * numB.c[numB.count - 1];
        const double gD = (double) denA.c[denA.count - 1] * denB.c[denB.count - 1];

        RootList z, p;

        if (! z.append (numA) || ! z.append (numB) || ! p.append (denA) || ! p.append (denB))
            return false;

        // gD is 0 when one denominator is the constant 0, which adds no roots and therefore passes
        // append.
        if (z.count != m || p.count != 3 || gD == 0.0)
            return false;

        if (! z.pairsAreConsistent() || ! p.pairsAreConsistent())
            return false;

        // Poles: a conjugate pair into the quadratic, the real one into the first-order section.
        double a1 = 0.0, a0 = 0.0, d0 = 0.0;
        int pair = -1;

        // Three roots hold at most one pair, starting at place 0 or 1, which leaves the real pole
        // at place 2 or 0.
        for (int i = 0; i < 2 && pair < 0; ++i)
            if (isComplex (p.im[i]))
                pair = i;

        if (pair >= 0)
        {
            a1 = -2.0 * p.re[pair];
            a0 = p.re[pair] * p.re[pair] + p.im[pair] * p.im[pair];
            d0 = -(pair == 0 ? p.re[2] : p.re[0]);
        }
        else
        {
            if (isComplex (p.im[2]))
                return false; // a lone complex root: not a real polynomial's roots

            // With three real poles the first one listed goes alone. Poles -1, -2 and -5 give s +
            // 1 and s^2 + 7 s + 10.
            d0 = -p.re[0];
            a1 = -p.re[1] - p.re[2];
            a0 = p.re[1] * p.re[2];
        }

        // Numerator by degree; (e1 s + e0) is the first-order section's numerator.
        double n2 = 0.0, n1 = 0.0, n0 = 0.0, e1 = 0.0, e0 = d0;

        switch (m)
        {
            case 0:
                // With e1 = 0 and e0 = d0 the first-order section is d0 / (s + d0), so the biquad
                // is divided by d0 to keep the overall gain.
                n0 = gN / d0;
                break;

            case 1:
                // The only zero goes to the first-order section, whose numerator no longer
                // contains d0, so gN stays undivided.
                n0 = gN;
                e1 = 1.0;
                e0 = -z.re[0];
                break;

            case 2:
            {
                double c1, c0;

                // Two consistent zeros are both real or both complex, so the first one decides.
                // They both go into the biquad, and the division by d0 is needed as in case 0.
                if (isComplex (z.im[0]))
                {
                    c1 = -2.0 * z.re[0];
                    c0 = z.re[0] * z.re[0] + z.im[0] * z.im[0];
                }
                else
                {
                    c1 = -z.re[0] - z.re[1];
                    c0 = z.re[0] * z.re[1];
                }

                n2 = gN / d0;
                n1 = n2 * c1;
                n0 = n2 * c0;
                break;
            }

            default:
            {
                int zeroPair = -1;

                for (int i = 0; i < 2 && zeroPair < 0; ++i)
                    if (isComplex (z.im[i]))
                        zeroPair = i;

                if (zeroPair >= 0)
                {
                    const double r = z.re[zeroPair], im = z.im[zeroPair];
                    n2 = gN;
                    n1 = -2.0 * r * gN;
                    n0 = (r * r + im * im) * gN;
                    e1 = 1.0;
                    e0 = -(zeroPair == 0 ? z.re[2] : z.re[0]);
                }
                else
                {
                    // Three real zeros are split like the poles. Zeros 0, -1 and -2 with gN = 2
                    // give 2 s^2 + 6 s + 4 in the biquad and s in the first-order section.
                    n2 = gN;
                    n1 = -(z.re[1] + z.re[2]) * gN;
                    n0 = z.re[1] * z.re[2] * gN;
                    e1 = 1.0;
                    e0 = -z.re[0];
                }
                break;
            }
        }

        const auto keepBiquad = biquad.getCoefficients();
        const auto keepFirst = firstOrder.getCoefficients();

        // gD multiplies the whole quadratic, which leaves the first-order denominator as s + d0.
        // On failure designSection has restored the biquad and the first-order section is still
        // untouched.
        if (! designSection (biquad, { n2, n1, n0 }, { gD, gD * a1, gD * a0 }, matched))
            return false;

        firstOrder.designFromAnalog (e1, e0, 1.0, d0);

        if (! storable (firstOrder.getCoefficients()))
        {
            biquad.setCoefficients (keepBiquad);
            firstOrder.setCoefficients (keepFirst);
            return false;
        }

        return true;
    }

    bool designCascadeFromAnalog (BiquadSection& biquad, FirstOrderSection& firstOrder, const Polynomial& numerator,
                                  const Polynomial& denominator) noexcept
    {
        // The constant 1 has no roots and a leading coefficient of 1, so it changes neither the
        // degrees nor the gain.
        const Polynomial one { 1.0f };
        return designBiquadAndFirstOrder (biquad, firstOrder, numerator, one, denominator, one, true);
    }

    bool designTwoMatchedBiquads (BiquadSection& sectionB, BiquadSection& sectionA, Polynomial& numA, Polynomial& numB,
                                  Polynomial& denA, Polynomial& denB) noexcept
    {
        return twoBiquads (sectionB, sectionA, numA, numB, denA, denB, true);
    }

    bool designTwoBiquads (BiquadSection& sectionB, BiquadSection& sectionA, Polynomial& numA, Polynomial& numB,
                           Polynomial& denA, Polynomial& denB) noexcept
    {
        return twoBiquads (sectionB, sectionA, numA, numB, denA, denB, false);
    }

    bool designBiquadPairFromAnalog (BiquadSection& a, BiquadSection& b, const Polynomial& numerator,
                                     const Polynomial& denominator) noexcept
    {
        // designTwoBiquads makes its arguments monic in place, hence the copies and two separate
        // ones. Section a is passed as sectionB, so it receives the overall gain and the roots
        // left over, while b takes the first pairs.
        Polynomial n = numerator, d = denominator, oneN { 1.0f }, oneD { 1.0f };
        return designTwoBiquads (a, b, n, oneN, d, oneD);
    }
} // namespace tw::dsp
