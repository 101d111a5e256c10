/*
 * Turns one set of equaliser controls into the coefficients of one channel: a first-order section
 * and five biquads. designAll() runs the five design functions; each switches on the model and
 * overwrites only its own sections, so they don't depend on each other's order. Band gains run
 * from -1 to 1 and are scaled to dB per model, and in many models the size of the gain also moves
 * the corner or the width, so the curve changes shape as well as height. The matched designs read
 * the sample rate from the section they fill, so that rate must be set before designing.
 */
#include "models/vocal/VocalEqualiser.h"

#include "dsp/design/IirDesign.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        // Converts dB to a linear amplitude factor: 0 dB gives 1, 20 dB gives 10, -20 dB gives
        // 0.1.
        float gainFactor (double dB) noexcept
        {
            return static_cast<float> (std::pow (10.0, dB / 20.0));
        }

        void setUnity (BiquadSection& s) noexcept
        {
            s.setUnity();
        }
    }

    // Three pieces that meet without a jump: 0.2 up to 350 Hz, a straight rise to 0.3 at 4800 Hz,
    // then proportional to frequency (6.25e-5 x 4800 = 0.3, and 1.0 at 16 kHz). Changing one
    // constant means changing its neighbour, or the width jumps while the frequency is swept.
    float VocalEqualiserDesign::widthAt (float f) noexcept
    {
        if (f < 350.0f)
            return 0.2f;
        if (f < 4800.0f)
            return 0.2f + 0.1f * (f - 350.0f) / 4450.0f;
        return 6.25e-5f * f;
    }

    // The fixed colour of a model, which depends on the model alone and not on the band controls.
    // Models 0 and 1 share the default branch, as does any value outside 0..6.
    void VocalEqualiserDesign::designVoicing (const VocalEqSettings& s, FirstOrderSection& first, BiquadSection& biquad) noexcept
    {
        const float rate = biquad.getSampleRate();

        switch (s.model)
        {
            case 2:
                first.designLowShelf (100.0f, 0.97f);
                designMatchedShelf (biquad, rate, -1.0f, 8000.0f, 0.6f, 0.6f);
                break;
            case 3:
            case 4:
                first.designHighPass (12.0f);
                biquad.designPeak (-0.5f, 1800.0f, 0.4f);
                break;
            case 5:
                first.designHighPass (9.0f);
                biquad.designLowShelf (0.4f, 80.0f, 0.5f, 0.5f);
                break;
            case 6:
                first.designHighPass (300.0f);
                biquad.designHighPass (250.0f, 1.42f);
                break;
            default:
                first.designHighPass (12.0f);
                designMatchedPeak (biquad, rate, 0.5f, 8000.0f, 0.4f);
                break;
        }
    }

    void VocalEqualiserDesign::designLow (const VocalEqSettings& s, BiquadSection& b) noexcept
    {
        const float g = s.lowGain, a = std::abs (g), f = s.lowFreq;

        switch (s.model)
        {
            case 1:
                // The last argument climbs with the gain and then stays at 2.0; the two pieces
                // meet, since 1.6 + 0.72727 x 0.55 = 2.0.
                b.designPeak (16.0f * g, f, a > 0.55f ? 2.0f : 1.6f + 0.72727f * a);
                break;
            case 2:
            {
                // A passive shelving network: boost (R1) or cut (R2) legs around a fixed divider.
                const double x = 4.7e-6 / f;
                // A leg at 1 megohm is practically out of circuit. At zero gain both stay there,
                // and the a and b coefficients come out almost equal, so the response is nearly
                // flat.
                double r1 = 1.0e6, r2 = 1.0e6;
                // The resistance falls as the gain grows: about 120.5 k just above zero, 7.2 k at
                // full gain (13000 / 1.3 - 2800).
                const double leg = (37000.0 - 24000.0 * a) / (a + 0.3) - 2800.0;

                if (g > 0.0f)
                    r1 = leg;
                else if (g < 0.0f)
                    r2 = leg;

                const double a2 = 6.724e9 * x * x * r1 * r2;
                const double a1 = 6.724e9 * x * r2 + 164000.0 * x * r1 * r2;
                const double a0 = 82000.0 * r2 + r1 * r2;
                const double b2 = 1.47928e12 * x * x * r1 + 6.724e9 * x * x * r1 * r2;
                const double b1 = 6.76008e9 * x * r1 + 164000.0 * x * r1 * r2;
                const double b0 = 82220.0 * r1 + r1 * r2;
                b.designFromAnalog (a2, a1, a0, b2, b1, b0);
                break;
            }
            case 3:
                b.designLowShelf (16.0f * g, (1.0f - 0.35f * a) * f, 0.51f * (1.0f + 0.3f * a), 0.51f * (1.0f - 0.4f * a));
                break;
            case 4:
                b.designPeak (14.0f * g, f, 0.9f + 0.7f * a);
                break;
            case 5:
                // The corner slides down towards the set frequency as the gain grows either way:
                // about 4.4 f at zero (gainFactor (12) = 3.98), about 0.98 f at full gain.
                b.designDoubleShelf (1.1f * f * gainFactor (12.0 - 13.0 * a), gainFactor (13.0 * g), 14000.0f, 0.97f);
                break;
            case 6:
                // Model 6 has no shelf here: the band is a high-pass and the gain only sets its
                // last argument, 1 at g = -1, 0.5 at 0 and 1/3 at 1. A frequency of 100 puts the
                // corner near 377 Hz.
                b.designHighPass (15.0f * std::pow (f, 0.7f), 1.0f / (g + 2.0f));
                break;
            default:
                b.designLowShelf (14.5f * g, (1.0f + 0.43f * a) * f, 0.51f - 0.07f * a, 0.51f - 0.07f * a);
                break;
        }
    }

    void VocalEqualiserDesign::designMid (const VocalEqSettings& s, BiquadSection& b) noexcept
    {
        const float g = s.midGain, a = std::abs (g), f = s.midFreq, rate = b.getSampleRate();

        switch (s.model)
        {
            case 2: designMatchedPeak (b, rate, 14.0f * g, f, 0.26f * a + 0.46f); break;
            case 3:
            // The width triples from zero to full gain, equally for boost and cut, because g is
            // squared.
            case 4: designMatchedPeak (b, rate, 14.0f * g, f, widthAt (f) * (1.0f + 2.0f * g * g)); break;
            case 5: designMatchedPeak (b, rate, 13.0f * g, f, 0.92f * std::pow (a, 1.3f) + 0.21f); break;
            case 6: b.designPeak (15.0f * g, f, 0.8f); break;
            // 9.4574 is the fourth root of 8000, so the first factor is (8000 / f)^0.25: 1 at 8
            // kHz, 2 at 500 Hz.
            default: designMatchedPeak (b, rate, 16.0f * g, f, (9.4574f / std::pow (f, 0.25f)) * (0.31f * a + 0.49f)); break;
        }
    }

    void VocalEqualiserDesign::designHigh (const VocalEqSettings& s, BiquadSection& b) noexcept
    {
        const float g = s.highGain, a = std::abs (g), f = s.highFreq, rate = b.getSampleRate();

        switch (s.model)
        {
            case 1:
                designMatchedPeak (b, rate, 16.0f * g, f, (9.4574f / std::pow (f, 0.25f)) * (0.31f * a + 0.49f));
                break;
            case 2:
                // Boost and cut use different shapes. A cut is a shelf whose corner drops to 0.4 f
                // at g = -1; a boost is a peak that moves from 2 f down to 1.2 f at g = 1. Zero
                // gain takes the peak branch at 0 dB.
                if (g < 0.0f)
                    b.designDoubleShelf (400.0f, 0.98f, std::pow (2.5f, g) * f, gainFactor (14.0 * g));
                else
                    designMatchedPeak (b, rate, 14.0f * g, 2.0f * f * std::pow (0.6f, g), 0.22f * g + 0.21f);
                break;
            case 3:
            {
                const float k = 8000.0f / (f + 8000.0f);
                designMatchedShelf (b, rate, 16.0f * g, 0.08f * f * (1.0f + 1.18f * a), (1.0f + 0.3f * a) * k, (1.0f - 0.55f * a) * k);
                break;
            }
            case 4:
                // The cap acts above 12 kHz, where widthAt() passes 0.75.
                designMatchedPeak (b, rate, 13.0f * g, f, std::min (0.75f, widthAt (f)) * (1.0f + 2.0f * g * g));
                break;
            case 5:
                // Mirrors the low band of this model: dividing by the same factor moves the corner
                // up towards f, from about 0.21 f at zero gain to about 0.94 f at full.
                b.designDoubleShelf (1200.0f, 0.98f, f / (1.2f * gainFactor (12.0 - 13.0 * a)), gainFactor (13.0 * g));
                break;
            case 6:
                b.designLowPass (4.0f * std::pow (f, 0.7f), 1.0f / (g + 2.0f));
                break;
            default:
                designMatchedShelf (b, rate, 16.0f * g, f / 2.0f, 0.5f, 0.5f);
                break;
        }
    }

    void VocalEqualiserDesign::designLowCut (const VocalEqSettings& s, BiquadSection& b) noexcept
    {
        // Switched off, the section is set to unity rather than left alone, so that an earlier cut
        // does not stay in the path.
        if (! s.lowCutOn)
        {
            setUnity (b);
            return;
        }

        const float f = s.lowCut;

        switch (s.model)
        {
            case 0:
            case 1: b.designHighPass (0.96f * f, 1.7f); break;
            case 2: b.designHighPass (1.1f * f, 2.2f); break;
            case 3:
            case 4: b.designHighPass (f, 1.4f); break;
            case 5: b.designHighPass (f, 1.7f); break;
            // Model 6 ignores the switch; its voicing and low band are high-passes already.
            default: setUnity (b); break;
        }
    }

    // `biquads` must point to at least numBands sections, laid out in the order of Band.
    void VocalEqualiserDesign::designAll (const VocalEqSettings& s, FirstOrderSection& first, BiquadSection* biquads) noexcept
    {
        designVoicing (s, first, biquads[voicing]);
        designLow (s, biquads[low]);
        designMid (s, biquads[mid]);
        designHigh (s, biquads[high]);
        designLowCut (s, biquads[lowCut]);
    }
} // namespace tw::models
