/*
 * Runs a stereo equaliser whose switch positions select component values, which the design methods
 * turn into filter coefficients. A posted control value ends in applyParameter(), which stores the
 * position and redesigns only the filter it affects, while prepare() redesigns all of them for a
 * new rate. process() then takes each channel through a fixed shelf, the three bands, a squared
 * side path that adds second harmonic, and the low-pass and high-pass filters. Both channels share
 * one set of controls, so a band is designed on channel 0 and its coefficients are copied to
 * channel 1.
 */
#include "models/eq/NeumannW495b.h"

namespace tw::models
{
    // A row's position is the index that applyParameter() switches on, and keepOnSettingThread()
    // tests row 11 by number, so inserting a row means renumbering both. The upper limits of the
    // stepped rows equal the last index of the design tables, for example 10 for the eleven gain
    // positions.
    const ParameterRow NeumannW495b::parameterTable[NeumannW495b::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 2.0f, "High Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "High Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "Mid Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "Mid Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Mid Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Low Freq", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "Low Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 3.0f, "HPF", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "LPF", nullptr },
        { ParameterCurve::Linear, -10.0f, 10.0f, "In Gain", "dB" },
        { ParameterCurve::Linear, -10.0f, 10.0f, "Out Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
    };

    NeumannW495b::NeumannW495b()
    {
        prepare (44100.0f, 2, 2);
        reset();
    }

    void NeumannW495b::reset()
    {
        // Values set since the last block take effect first (the owner runs reset while stopped).
        drainRows();

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &highShelf[c], &harmonicHighPass[c], &lowPassFirst[c], &highPassFirst[c] })
                s->clear();

            for (auto* s : { &lowBand[c], &midBand[c], &highBand[c], &harmonicLowPass[c], &lowPassBiquad[c], &highPassBiquad[c] })
                s->clear();

            oversampler[c].reset();
        }
    }

    void NeumannW495b::prepare (float rate, int numInputs, int /*numOutputs*/)
    {
        // Pending values are taken first, while the old rate still holds; whatever they design
        // here is designed again below for the new rate.
        takeControls();
        channels = std::clamp (numInputs, 1, 2);
        sampleRate = units::sanitiseRate (rate);

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &highShelf[c], &harmonicHighPass[c], &lowPassFirst[c], &highPassFirst[c] })
                s->setSampleRate (sampleRate);

            for (auto* s : { &lowBand[c], &midBand[c], &highBand[c], &harmonicLowPass[c], &lowPassBiquad[c], &highPassBiquad[c] })
                s->setSampleRate (sampleRate);
        }

        // Arguments run s term then constant, numerator before denominator. Both constants are 1,
        // so low frequencies pass unchanged, and the ratio of the s terms leaves the top at about
        // 0.78, or -2.2 dB.
        highShelf[0].designFromAnalog (1.2139310e-5, 1.0, 1.5580206e-5, 1.0);
        harmonicHighPass[0].designHighPass (30.0f);
        highShelf[1].copyCoefficients (highShelf[0]);
        harmonicHighPass[1].copyCoefficients (harmonicHighPass[0]);

        // Must follow the loop above: that loop gives the harmonic low-pass the plain rate, and
        // this call replaces it with the doubled one when oversampling is on.
        designHarmonicLowPass();
        designLow();
        designMid();
        designHigh();
        designHighPass();
        designLowPass();
    }

    void NeumannW495b::applyParameter (int index, float v, float n) noexcept
    {
        // Adding a half before truncation rounds to the nearest position, so 1.9999 becomes 2. The
        // trick holds only for non-negative values; the two dB rows can be negative, but they use
        // v itself.
        const auto step = static_cast<int32_t> (v + 0.5f);

        switch (index)
        {
            case 0:
                highFreq = step;
                designHigh();
                break;
            case 1:
                highGain = step;
                designHigh();
                break;
            case 2:
                midFreq = step;
                designMid();
                break;
            case 3:
                midGain = step;
                designMid();
                break;
            case 4:
                midQ = step;
                designMid();
                break;
            case 5:
                lowFreq = step;
                designLow();
                break;
            case 6:
                lowGain = step;
                designLow();
                break;
            case 7:
                hpf = step;
                designHighPass();
                break;
            case 8:
                lpf = step;
                designLowPass();
                break;
            case 9: inGain.target = units::dbToGain (v); break;
            case 10: outGain.target = units::dbToGain (v); break;
            case 11:
                oversampling = v > 0.5f;
                designHarmonicLowPass();
                break;
            default: break;
        }
    }

    //==============================================================================
    void NeumannW495b::designHarmonicLowPass() noexcept
    {
        for (auto& s : harmonicLowPass)
        {
            // With oversampling the section runs on twice as many samples, so it needs the doubled
            // rate for its cut-off to land correctly. Squaring doubles frequencies, so content at
            // the cut-off ends at 10 kHz in the plain case and 17 kHz in the oversampled one.
            s.setSampleRate (oversampling ? 2.0f * sampleRate : sampleRate);
            s.designLowPass (oversampling ? 8500.0f : 5000.0f, 1.42f);
        }
    }

    void NeumannW495b::designLow() noexcept
    {
        static constexpr double capacitors[3] = { 1.17e-7, 7.8e-8, 4.7e-8 };
        // The pairs mirror around position 5, which turns a cut into the matching boost. Position
        // 5 has equal values and still goes through the formula, giving a gain of about 0.9998
        // instead of an exact bypass.
        static constexpr double pairs[11][2] = { { 6490, 1e6 }, { 14700, 1e6 }, { 24300, 1e6 }, { 37400, 1e6 }, { 68100, 1e6 }, { 1e6, 1e6 }, { 1e6, 68100 }, { 1e6, 37400 }, { 1e6, 24300 }, { 1e6, 14700 }, { 1e6, 6490 } };
        const double cl = capacitors[std::clamp (lowFreq, 0, 2)];
        const double c = pairs[std::clamp (lowGain, 0, 10)][0];
        const double d = pairs[std::clamp (lowGain, 0, 10)][1];
        const double e = 6.724e9 * cl * cl * c * d;
        const double g = 164000.0 * cl * c * d;

        // Coefficients run from the s squared term down to the constant. The constants set the
        // gain at DC: position 0 (6490, 1e6) gives 7.02e9 / 8.87e10, about -22 dB, and position 10
        // gives about +22 dB.
        lowBand[0].designFromAnalog (e, 6.724e9 * cl * c + g, 82000.0 * c + c * d,
                                     1.47928e12 * cl * cl * d + e, 6.76008e9 * cl * d + g, 82220.0 * d + c * d);
        lowBand[1].copyCoefficients (lowBand[0]);
    }

    void NeumannW495b::designMid() noexcept
    {
        static constexpr double rf[11] = { 90909, 63758, 45346, 32000, 23000, 16200, 11500, 8060, 5620, 3830, 2870 };
        static constexpr double rq[3] = { 820, 2200, 1000000 };
        static constexpr double xs[11] = { 2210, 3010, 4640, 7500, 17800, 0, 17800, 7500, 4640, 3010, 2210 };
        const int gain = std::clamp (midGain, 0, 10);

        // The table holds 0 for this position. Put through the formula it would make m1 zero and
        // cut a notch at the centre frequency, so flat has to be handled separately.
        if (gain == 5)
            midBand[0].setUnity();
        else
        {
            const double f = rf[std::clamp (midFreq, 0, 10)];
            const double q = rq[std::clamp (midQ, 0, 2)];
            const double x = xs[gain];
            // The ratio p0 / p2 reduces to 1e16 / f^2 whatever x and q are, so the centre is 1e8 /
            // f rad/s and does not move with gain or Q. For example, 90909 gives 1100 rad/s, about
            // 175 Hz.
            const double p2 = 0.007188885 * f * f * (x + q) + 1.52955e-6 * q * f * f * x;
            const double p0 = 7.188885e13 * (x + q) + 1.52955e10 * q * x;
            double m1 = 305.91 * q * f * x;
            double m2 = 1479654.0 * q * f + 305.91 * q * f * x;

            // At the centre the gain is m1 / m2, in which q and f cancel. Position 0 (x = 2210)
            // gives 676061 / 2155715, about -10 dB; exchanging the two for position 10 gives the
            // exact inverse, +10 dB.
            if (gain > 5)
                std::swap (m1, m2);

            eq::matchedBiquad (midBand[0], sampleRate, p2, m1, p0, p2, m2, p0);
        }

        midBand[1].copyCoefficients (midBand[0]);
    }

    void NeumannW495b::designHigh() noexcept
    {
        static constexpr double caps[3][2] = { { 4.7e-8, 4.7e-9 }, { 3.3e-8, 3.3e-9 }, { 2.35e-8, 2.35e-9 } };
        static constexpr double cuts[5][2] = { { 0, 2570 }, { 750, 1820 }, { 1180, 1390 }, { 1540, 1030 }, { 2010, 560 } };
        static constexpr double boosts[4][2] = { { 560, 2010 }, { 1030, 1540 }, { 1390, 1180 }, { 1820, 750 } };
        const int freq = std::clamp (highFreq, 0, 2);
        const int gain = std::clamp (highGain, 0, 10);
        const double cf = caps[freq][0];
        const double co = caps[freq][1];

        if (gain == 5)
            highBand[0].setUnity();
        else if (gain < 5)
        {
            const double e = cuts[gain][0];
            const double d = cuts[gain][1];
            // The constants match, so DC stays at unity, and the top settles at e / (d + e), where
            // d + e is 2570 in each row. Position 4 gives 2010 / 2570, about -2.1 dB; position 0
            // has e = 0 and becomes a plain low-pass.
            eq::firstOrderInBiquad (highBand[0], cf * 2570.0 * e, e + 2570.0, cf * 2570.0 * (d + e), e + 2570.0);
        }
        else if (gain < 10)
        {
            const double m = boosts[gain - 6][0];
            const double t = boosts[gain - 6][1];
            const double u = 2570.0 * cf;
            const double w = m * co * t + 2570.0 * co * m + u * t;
            const double e = t + 2570.0;
            // Lifts the peak by a further 1.5 dB for positions 6 and 7 at the last frequency
            // setting only.
            const double k = freq == 2 && gain <= 7 ? std::pow (10.0, 0.075) : 1.0;
            // The outer coefficients are equal above and below, so these positions form a bell
            // with unity gain at both ends and a peak of k (u m + w) / w.
            eq::matchedBiquad (highBand[0], sampleRate, u * co * m * t, k * (u * m + w), e, u * co * m * t, w, e);
        }
        else
        {
            // The boost formula with t = 0: its s squared term vanishes and the bell opens into a
            // first-order shelf. As cf is ten times co in each row, the top gain is 1 + 10 = 11,
            // about +20.8 dB.
            const double m = 2570.0;
            const double u = 2570.0 * cf;
            const double w = 2570.0 * co * m;
            eq::firstOrderInBiquad (highBand[0], u * m + w, 2570.0, w, 2570.0);
        }

        highBand[1].copyCoefficients (highBand[0]);
    }

    void NeumannW495b::designHighPass() noexcept
    {
        static constexpr double parts[3][3] = { { 4620, 9300, 18400 }, { 3020, 6000, 11600 }, { 2400, 4700, 9200 } };
        const int step = std::clamp (hpf, 0, 3);

        if (step == 0)
        {
            highPassBiquad[0].setUnity();
            // The off position still removes DC and the lowest rumble through this section, so
            // only the biquad becomes neutral.
            highPassFirst[0].designHighPass (7.23f);
        }
        else
        {
            const double r = parts[step - 1][0];
            const double rb = parts[step - 1][1];
            const double ra = parts[step - 1][2];
            // Together with the first-order section this makes a third-order high-pass. For
            // position 1 both corners fall together: the biquad at about 252 rad/s and the
            // first-order section at 1 / (4.3e-7 * 9300) = 250 rad/s, near 40 Hz.
            eq::matchedBiquad (highPassBiquad[0], sampleRate, r * 1.849e-10 * ra, 0.0, 0.0, r * 1.849e-10 * ra, r * 8.6e-4, 1000.0);
            highPassFirst[0].designFromAnalog (4.3e-7 * rb, 0.0, 4.3e-7 * rb, 1.0);
        }

        highPassBiquad[1].copyCoefficients (highPassBiquad[0]);
        highPassFirst[1].copyCoefficients (highPassFirst[0]);
    }

    void NeumannW495b::designLowPass() noexcept
    {
        static constexpr double rs[5] = { 6160, 4360, 3160, 2480, 680 };
        const double r = rs[std::clamp (lpf, 0, 4)];
        // A smaller r raises the cut-off, and there is no neutral position. Position 0 puts both
        // sections near 6.25 kHz; position 4 puts them near 57 kHz, well above hearing.
        eq::matchedBiquad (lowPassBiquad[0], sampleRate, 0.0, 0.0, 1000.0, 1.71396e-14 * r * r, 4.14e-6 * r, 1000.0);
        lowPassFirst[0].designFromAnalog (0.0, 1.0, 4.13e-9 * r, 1.0);
        lowPassBiquad[1].copyCoefficients (lowPassBiquad[0]);
        lowPassFirst[1].copyCoefficients (lowPassFirst[0]);
    }

    //==============================================================================
    void NeumannW495b::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeControls();

        const float gIn = inGain.next();
        const float gOut = outGain.next();

        if (active == 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                // latencyNow() reports 3 samples whenever oversampling is on, whether or not the
                // model is active, so the bypass goes through the oversampler too instead of
                // copying straight across.
                if (oversampling)
                    oversampler[c].processBypassed (outputs[c], inputs[c]);
                else
                    outputs[c].copyFrom (inputs[c]);
            }

            return;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto& out = outputs[c];
            highShelf[c].process (out.data(), inputs[c].data());
            lowBand[c].processBlock (out);
            midBand[c].processBlock (out);
            highBand[c].processBlock (out);
            // About -1 dB here and +1 dB after the harmonic is added (0.892 * 1.122 = 1.001), so
            // only the squared path notices the lower level.
            out.scale (gIn * 0.892f);

            if (oversampling)
            {
                oversampler[c].upsample (work, out);
                // The doubled block is filtered in two halves, in time order, because the second
                // half continues from the state the first one leaves.
                harmonicLowPass[c].processInPlace (work);
                harmonicLowPass[c].processInPlace (work + kBlockSize);

                for (float& u : work)
                    u *= u;

                oversampler[c].downsample (scratch.data(), work);
                // The main signal is never resampled; it is only delayed so that it lines up with
                // the harmonic coming back from the oversampler.
                oversampler[c].delayDry (out);
            }
            else
            {
                harmonicLowPass[c].process (scratch.data(), out.data());
                for (int i = 0; i < kBlockSize; ++i)
                    scratch[i] *= scratch[i];
            }

            // Squaring a sine of amplitude A gives a constant A^2 / 2 plus a second harmonic of
            // the same size. This filter removes the constant, so at full amplitude the 0.2 below
            // adds a harmonic of about 0.1.
            harmonicHighPass[c].processBlock (scratch);
            out.addScaled (scratch, 0.2f);
            out.scale (gOut * 1.122f);
            lowPassFirst[c].processBlock (out);
            lowPassBiquad[c].processBlock (out);
            highPassFirst[c].processBlock (out);
            highPassBiquad[c].processBlock (out);
        }
    }
} // namespace tw::models
