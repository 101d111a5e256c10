#pragma once

#include "dsp/design/AnalogPrototype.h"
#include "dsp/filters/BiquadSection.h"

namespace tw::dsp
{
    /** Bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 sampleRate, without prewarping
        (the band matching stands in for it), of an analog prototype of order 0 to 5: analog a
        and b (rising powers of s) into digital ad and bd (rising powers of z^-1), not yet
        normalised. For any other order the digital arrays are not written. No allocation. */
    void bilinearTransform (const double* analogDenominator, const double* analogNumerator,
                            double* digitalDenominator, double* digitalNumerator, int order,
                            double sampleRate) noexcept;

    /** Divides bd[0..order] and ad[0..order] by ad[0]; nothing for a negative order. */
    void normaliseDigital (double* digitalDenominator, double* digitalNumerator, int order) noexcept;

    /** Band matching (orders 1 and 2), bilinear transform and normalisation of the prototype.
        Any thread; no allocation. */
    void discretise (AnalogPrototype& prototype, double sampleRate) noexcept;
    /** The same on a BaseFilter's own arrays (which it does not reallocate). */
    void discretise (BaseFilter& filter, double sampleRate) noexcept;

    //==============================================================================
    // Matched designs: the band-matched bilinear transform of an analog prototype into one
    // biquad. They run on whichever thread changes a control, including the audio thread during
    // glides: everything is on the stack, nothing allocates or locks. They write only the
    // section's coefficients, never its state.

    /** H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0), s in rad/s.
        Returns false, leaving the section as it was, when the result is not finite (a zero
        denominator, for instance). */
    bool designMatchedBiquad (BiquadSection& section, float sampleRate, float b2, float b1, float b0,
                              float a2, float a1, float a0) noexcept;

    /** Peaking band; a cut is the exact inverse of the boost of the same size before matching.
        Unity within 0.01 dB of 0 dB. */
    void designMatchedPeak (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz, float q) noexcept;

    /** High shelf: gain 1 at DC, 10^(gainDb/20) at high frequencies. Unity within 0.01 dB of 0 dB. */
    void designMatchedShelf (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz,
                             float zeroQ, float poleQ) noexcept;

    /** Low shelf: gain 10^(gainDb/20) at DC, 1 at high frequencies. Unity within 0.01 dB of 0 dB. */
    void designMatchedLowShelf (BiquadSection& section, float sampleRate, float gainDb, float frequencyHz,
                                float zeroQ, float poleQ) noexcept;

    /** The section's b0, or 0 when `bypassed` is not 0. */
    float sectionLeadingCoefficient (const BiquadSection& section, int bypassed) noexcept;
} // namespace tw::dsp
