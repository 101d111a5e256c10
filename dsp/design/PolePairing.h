#pragma once

#include "dsp/design/Polynomial.h"
#include "dsp/filters/BiquadSection.h"

namespace tw::dsp
{
    /** Cascades of filter sections from analog transfer functions of third and fourth order: the
        roots of numerator and denominator are found, conjugate pairs (or two real roots) go into
        a second-order section and a remaining real root into a first-order section, each designed
        from its own analog factor at the section's own sample rate.

        Every builder checks the degrees first and returns false, leaving the sections (and the
        polynomials) as they were, when the degrees do not fit, a root finder fails, or a section
        would not come out finite. Any thread; everything is on the stack, nothing allocates.
    */

    /** H(s) = (numA numB) / (denA denB) as a biquad and a first-order section. The denominator
        must be of degree 3 in total, the numerator of degree 0 to 3. The overall gain sits in the
        biquad; a first-order section without a zero is a low-pass of unity gain at DC. With
        `matched` the biquad is band-matched (designMatchedBiquad), otherwise plain bilinear; the
        first-order section always uses FirstOrderSection::designFromAnalog. */
    bool designBiquadAndFirstOrder (BiquadSection& biquad, FirstOrderSection& firstOrder,
                                    const Polynomial& numA, const Polynomial& numB,
                                    const Polynomial& denA, const Polynomial& denB, bool matched) noexcept;

    /** designBiquadAndFirstOrder of numerator / denominator, band-matched. */
    bool designCascadeFromAnalog (BiquadSection& biquad, FirstOrderSection& firstOrder,
                                  const Polynomial& numerator, const Polynomial& denominator) noexcept;

    /** H(s) = (numA numB) / (denA denB) as two band-matched biquads: denominator of degree 4 in
        total, numerator of degree 0 to 4. Roots are sorted by ascending real part and paired from
        the front: sectionA takes the first pair of zeros and poles, sectionB the rest and the
        overall gain. The four polynomials are made monic in place (only when the design goes
        ahead). */
    bool designTwoMatchedBiquads (BiquadSection& sectionB, BiquadSection& sectionA, Polynomial& numA,
                                  Polynomial& numB, Polynomial& denA, Polynomial& denB) noexcept;

    /** As designTwoMatchedBiquads with the plain bilinear transform. */
    bool designTwoBiquads (BiquadSection& sectionB, BiquadSection& sectionA, Polynomial& numA,
                           Polynomial& numB, Polynomial& denA, Polynomial& denB) noexcept;

    /** designTwoBiquads of numerator / denominator. */
    bool designBiquadPairFromAnalog (BiquadSection& a, BiquadSection& b, const Polynomial& numerator,
                                     const Polynomial& denominator) noexcept;
} // namespace tw::dsp
