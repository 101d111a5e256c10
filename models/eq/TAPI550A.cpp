/*
 * Runs a four-band equaliser block by block, with a side path that adds low-frequency harmonics.
 * Posted settings reach applyParameter, which stores each value and redesigns the filters that
 * depend on it. The design methods turn knob positions into frequencies and decibels, build
 * channel 0's filter and copy its coefficients to channel 1. process then takes one of three
 * routes: bypass, a single cued band, or the full chain of low, mid 1, mid 2, harmonics, high band
 * and band-pass. The designs read sampleRate and cue, so a change to either must be followed by a
 * redesign.
 */
#include "models/eq/TAPI550A.h"

namespace tw::models
{
    using eq::twoPi;

    // The row order is shared: applyParameter switches on the index, the header tests row 18 for
    // the latency, and QV_API550A forwards its 17 rows to the same numbers here.
    const ParameterRow TAPI550A::parameterTable[TAPI550A::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "Gain", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Linear, 0.0f, 1.0f, "High Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "High Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid1 Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid1 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Mid2 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Power", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Low Freq", nullptr },
        { ParameterCurve::Linear, 0.0f, 1.0f, "Low Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "BPF Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Cue", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
    };

    TAPI550A::TAPI550A()
    {
        clipper.setup (1.4f, -1.4f, Clipper::quadraticKnee, 0.7f, -0.7f);
        prepare (44100.0f, 2, 2);

        for (auto& o : oversampler)
            o.setFactor (2);

        reset();
    }

    void TAPI550A::reset()
    {
        // Values set since the last block take effect first (the owner runs reset while stopped).
        drainRows();

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &low[c], &mid1[c], &mid2[c], &high[c], &bandHigh[c], &bandLow[c], &driveLow[c] })
                s->clear();

            dcBlocker[c].clear();
            oversampler[c].reset();
        }

        driveMeter = 0.0f;

        // An unfinished glide ends at once, so a restart does not open with a gain sweep. The
        // redesign is needed because the coefficients still belong to the glide's last value.
        if (lowGainGlide.active)
        {
            lowGainGlide.jumpToTarget();
            designLowBand();
        }
    }

    void TAPI550A::prepare (float rate, int numInputs, int /*numOutputs*/)
    {
        // Rows taken here may still design at the old rate; designAll below rebuilds the bands
        // once sampleRate is set.
        takeControls();
        channels = std::clamp (numInputs, 1, 2);
        sampleRate = units::sanitiseRate (rate);

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &low[c], &mid1[c], &mid2[c], &high[c], &bandHigh[c], &bandLow[c], &driveLow[c] })
                s->setSampleRate (sampleRate);

            dcBlocker[c].setSampleRate (sampleRate);
            dcBlocker[c].designHighPass (11.0f);
        }

        designAll();
    }

    // v is the row's plain value and n its position from 0 to 1. For rows that run from 0 to 1 the
    // two agree, which is why the knob rows can store v as a position. The two level rows only set
    // a target, which process follows through next().
    void TAPI550A::applyParameter (int index, float v, float n) noexcept
    {
        switch (index)
        {
            case 0: inputGain.target = units::dbToGain (v); break;
            case 1: outputGain.target = units::dbToGain (v); break;
            case 2:
                highFreq = v;
                designHighBand();
                break;
            case 3:
                highGain = v;
                designHighBand();
                break;
            case 4:
                highBell = n < 0.5f ? 1 : 0;
                designHighBand();
                break;
            case 5:
                highOff = n < 0.5f;
                designHighBand();
                break;
            case 6:
                mid1Freq = v;
                designMidBand (1);
                break;
            case 7:
                mid1Gain = v;
                designMidBand (1);
                break;
            case 8:
                mid1Off = n < 0.5f;
                designMidBand (1);
                break;
            case 9:
                mid2Freq = v;
                designMidBand (2);
                break;
            case 10:
                mid2Gain = v;
                designMidBand (2);
                break;
            case 11:
                mid2Off = n < 0.5f;
                designMidBand (2);
                break;
            case 12:
                lowFreq = v;
                designLowBand();
                break;
            case 13:
                // No redesign here: process calls designLowBand for each block in which the glide
                // steps, so the coefficients change gradually.
                lowGainGlide.target = n;
                lowGainGlide.active = true;
                break;
            case 14:
                lowBell = n < 0.5f ? 1 : 0;
                designLowBand();
                break;
            case 15:
                lowOff = n < 0.5f;
                designLowBand();
                break;
            case 16:
                bandPassOn = n > 0.5f;
                designBandPass();
                break;
            case 17:
                // The band being left and the band being entered both change shape, so redesigning
                // all four saves keeping track of the previous cue.
                cue = static_cast<int32_t> (v);
                designHighBand();
                designMidBand (1);
                designMidBand (2);
                designLowBand();
                break;
            case 18:
                oversampling = v > 0.5f;
                designDriveFilter();
                break;
            default: break;
        }
    }

    //==============================================================================
    double TAPI550A::knobToFrequency (int band, double position) noexcept
    {
        // Five detents per band, evenly spaced over the knob. spans holds the distance from each
        // to the next, so the two tables must be edited together. Low band at position 0.125: p =
        // 0.5, segment 0, 50 + 50 * 0.5 = 75 Hz. Position 1 gives segment 4, which has no span.
        static constexpr double starts[3][5] = { { 4900.0, 7000.0, 9800.0, 12000.0, 15000.0 },
                                                 { 400.0, 790.0, 1450.0, 2930.0, 4900.0 },
                                                 { 50.0, 100.0, 200.0, 300.0, 400.0 } };
        static constexpr double spans[3][4] = { { 2100.0, 2800.0, 2200.0, 3000.0 },
                                                { 390.0, 660.0, 1480.0, 1970.0 },
                                                { 50.0, 100.0, 100.0, 100.0 } };
        const double p = std::clamp (position, 0.0, 1.0) * 4.0;
        const int c = std::min (static_cast<int> (p), 4);
        const double t = p - c;
        const int b = std::clamp (band, 0, 2);
        return c >= 4 ? starts[b][4] : starts[b][c] + spans[b][c] * t;
    }

    // Two straight pieces meet at 6 dB: 10 dB per unit up to 0.6, then 15 dB per unit up to 12 dB.
    // x = -0.8 gives -(6 + 15 * 0.2) = -9 dB.
    double TAPI550A::gainLaw (double x) noexcept
    {
        const double a = std::abs (x);
        const double sign = x < 0.0 ? -1.0 : 1.0;

        if (a < 0.6)
            return sign * 10.0 * a;

        if (a < 1.0)
            return sign * (6.0 + 15.0 * (a - 0.6));

        return sign * 12.0;
    }

    void TAPI550A::designBell (BiquadSection& section, double f, double position, bool cueFlag) noexcept
    {
        double x = 2.0 * (position - 0.5);

        // Listening ignores the gain knob: 0.8 fixes the gain at 9 dB and Q at about 0.9, so a
        // band set to flat can still be heard.
        if (cueFlag)
            x = 0.8;

        const double g = gainLaw (x);
        // k is 1 / Q. Q rises from 0.21 near the centre to 1.13 at either end of the knob, so the
        // bell narrows as its gain grows.
        const double k = 1.0 / (0.92 * std::pow (std::abs (x), 1.3) + 0.21);

        if (std::abs (g) < 0.01)
        {
            section.setUnity();
            return;
        }

        const double w = twoPi * f;

        if (g > 0.0)
        {
            const double G = std::pow (10.0, g / 20.0);

            if (cueFlag)
                eq::matchedBiquad (section, sampleRate, 0.0, G * k * w, 0.0, 1.0, k * w, w * w);
            else
                eq::matchedBiquad (section, sampleRate, 1.0, G * k * w, w * w, 1.0, k * w, w * w);
        }
        else
        {
            // A cut swaps the boost's numerator and denominator, so equal and opposite knob
            // settings cancel in the analogue prototype.
            const double G = std::pow (10.0, -g / 20.0);
            eq::matchedBiquad (section, sampleRate, 1.0, k * w, w * w, 1.0, G * k * w, w * w);
        }
    }

    void TAPI550A::designHighBand() noexcept
    {
        // Cueing overrides the power switch: a band that is off still gets its listening filter.
        if (highOff && cue != 4)
            high[0].setUnity();
        else
        {
            const double f = knobToFrequency (0, highFreq);

            if (highBell != 0)
                designBell (high[0], f, highGain, cue == 4);
            else
            {
                const double g = gainLaw (2.0 * (highGain - 0.5));
                // The corner moves with the gain. With the knob at 9800 Hz, 12 dB gives 9800 / 1.2
                // = 8167 Hz and 0 dB gives 9800 / 4.78 = 2051 Hz. Boost and cut of the same size
                // share a corner.
                const float corner = static_cast<float> (f / (1.2 * std::pow (10.0, (12.0 - std::abs (g)) / 20.0)));
                FirstOrderSection shelf;
                shelf.setSampleRate (sampleRate);

                if (cue == 4)
                    shelf.designHighPass (corner);
                else
                    shelf.designHighShelf (corner, units::dbToGain (g));

                const auto c = shelf.getCoefficients();
                // The first-order result goes into a biquad with zero second-order terms, so
                // process can run one section type for both shelf and bell.
                high[0].setCoefficients (BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f });
            }
        }

        high[1].copyCoefficients (high[0]);
    }

    void TAPI550A::designMidBand (int k) noexcept
    {
        auto* sections = k == 1 ? mid1 : mid2;
        const bool off = k == 1 ? mid1Off : mid2Off;
        const int listen = k == 1 ? 3 : 2; // mid 1 listens at cue 3, mid 2 at cue 2

        if (off && cue != listen)
            sections[0].setUnity();
        else
            designBell (sections[0], knobToFrequency (1, k == 1 ? mid1Freq : mid2Freq), k == 1 ? mid1Gain : mid2Gain, cue == listen);

        sections[1].copyCoefficients (sections[0]);
    }

    void TAPI550A::designLowBand() noexcept
    {
        if (lowOff && cue != 1)
            low[0].setUnity();
        else
        {
            const double f = knobToFrequency (2, lowFreq);

            // The glide's current value is used, not its target, so a redesign caused by another
            // row in mid-glide does not jump ahead.
            if (lowBell != 0)
                designBell (low[0], f, lowGainGlide.value, cue == 1);
            else
            {
                const double g = gainLaw (2.0 * (lowGainGlide.value - 0.5));
                // Less gain pushes this corner up, where the high shelf's moves down: at 200 Hz,
                // 12 dB gives 220 Hz and 0 dB gives 876 Hz.
                const float corner = static_cast<float> (1.1 * std::pow (10.0, (12.0 - std::abs (g)) / 20.0) * f);
                FirstOrderSection shelf;
                shelf.setSampleRate (sampleRate);

                if (cue == 1)
                    shelf.designLowPass (corner);
                else
                    shelf.designLowShelf (corner, units::dbToGain (g));

                const auto c = shelf.getCoefficients();
                low[0].setCoefficients (BiquadCoefficients { c.b0, c.b1, 0.0f, c.a1, 0.0f });
            }
        }

        low[1].copyCoefficients (low[0]);
    }

    void TAPI550A::designBandPass() noexcept
    {
        if (bandPassOn)
        {
            // Both sections have a double real pole. 125660 rad/s is 20 kHz, with 2 * 125660 =
            // 251320 as the middle term; 188.49 rad/s is 30 Hz, with 2 * 188.49 = 376.98. Each is
            // therefore 6 dB down at its corner in the analogue prototype.
            bandLow[0].designFromAnalogFactored (0.0, 0.0, 1.5790435e10, 1.0, 251320.0, 1.5790435e10);
            bandHigh[0].designFromAnalog (1.0, 0.0, 0.0, 1.0, 376.98, 35528.48);
        }
        else
        {
            bandLow[0].setUnity();
            bandHigh[0].setUnity();
        }

        bandLow[1].copyCoefficients (bandLow[0]);
        bandHigh[1].copyCoefficients (bandHigh[0]);
    }

    void TAPI550A::designDriveFilter() noexcept
    {
        for (auto& s : driveLow)
        {
            // The filter sees two samples per input sample when oversampling. Designed at the base
            // rate, it would put its corner at twice the intended frequency.
            s.setSampleRate (oversampling ? sampleRate * 2.0f : sampleRate);
            s.designLowPass (oversampling ? 7000.0f : 4000.0f, 1.42f);
        }
    }

    void TAPI550A::designAll() noexcept
    {
        designLowBand();
        designMidBand (1);
        designMidBand (2);
        designHighBand();
        designBandPass();
        designDriveFilter();
    }

    //==============================================================================
    void TAPI550A::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeControls();

        const float gIn = inputGain.next();
        const float gOut = outputGain.next();

        if (lowGainGlide.step())
            designLowBand();

        if (active == 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                if (oversampling)
                    oversampler[c].processBypassed (outputs[c], inputs[c]);
                else
                    outputs[c].copyFrom (inputs[c]);
            }
        }
        else if (cue != 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto& out = outputs[c];
                out.copyFrom (inputs[c]);
                out.scale (gIn);

                // Indexed by cue, in the numbering the design methods test for. Slot 0 is a
                // filler, as cue 0 takes the full chain below.
                BiquadSection* cued[] = { nullptr, &low[c], &mid2[c], &mid1[c], &high[c] };
                cued[std::clamp (cue, 0, 4)]->processBlock (out);
                out.scale (gOut);
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                auto& out = outputs[c];
                out.copyFrom (inputs[c]);
                out.scale (gIn);
                low[c].processBlock (out);
                mid1[c].processBlock (out);
                mid2[c].processBlock (out);

                float largest = 0.0f;

                if (! oversampling)
                {
                    scratch.copyFrom (out);
                    driveLow[c].processBlock (scratch);
                    clipper.processBlock (scratch);

                    for (int i = 0; i < kBlockSize; ++i)
                    {
                        const float s = scratch[i];
                        const float q = 0.125f * s * s;
                        largest = std::max (largest, s * s);
                        // Expands to 0.125 s^2 + 0.0375 s^3 + 0.0047 s^4, about 0.167 at s = 1.
                        // There is no linear term because the dry signal in out supplies it. The
                        // even powers leave an offset, which dcBlocker removes after the sum.
                        scratch[i] = q + 0.3f * (q * (s + q));
                    }
                }
                else
                {
                    oversampler[c].upsample (work, out);
                    // The section takes one block per call, so the doubled block goes through in
                    // halves, in time order, because the second continues from the first's filter
                    // memory.
                    driveLow[c].processInPlace (work);
                    driveLow[c].processInPlace (work + kBlockSize);
                    clipper.process (work, 2 * kBlockSize);

                    for (float& u : work)
                    {
                        largest = std::max (largest, u * u);
                        u = ((0.005f * u + 0.04f) * u + 0.125f) * u * u;
                    }

                    oversampler[c].downsample (scratch.data(), work);
                    // The harmonics come out of the resampling late, so the dry signal is delayed
                    // to line up before they are added.
                    oversampler[c].delayDry (out);
                }

                // Channel 0 alone feeds the meter, with a squared peak. Under a steady signal
                // driveMeter settles at 9.9 times largest, so 0.03 leads to about 0.3.
                if (c == 0)
                    driveMeter += 0.1f * largest;

                out.add (scratch);
                dcBlocker[c].processBlock (out);
                high[c].processBlock (out);
                bandHigh[c].processBlock (out);
                bandLow[c].processBlock (out);
                out.scale (gOut);
            }
        }

        // The decay also runs in bypass and cue, so the meter falls to rest there. The cut to zero
        // below ends the decay before it reaches denormal values.
        driveMeter *= 0.99f;

        if (driveMeter < 1.0e-8f)
            driveMeter = 0.0f;
    }

    float TAPI550A::getMeter (int /*index*/)
    {
        const float m = std::min (1.0f, std::max (0.0f, driveMeter - 0.2f) * 3.0f);
        return m * m;
    }

    //==============================================================================
    const ParameterRow QV_API550A::parameterTable[QV_API550A::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "Gain", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Exponential, 5000.0f, 15000.0f, "High Freq", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "High Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "High Power", nullptr },
        { ParameterCurve::Exponential, 400.0f, 5000.0f, "Mid1 Freq", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "Mid1 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid1 Power", nullptr },
        { ParameterCurve::Exponential, 400.0f, 5000.0f, "Mid2 Freq", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "Mid2 Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mid2 Power", nullptr },
        { ParameterCurve::Exponential, 50.0f, 400.0f, "Low Freq", nullptr },
        { ParameterCurve::Linear, -12.0f, 12.0f, "Low Gain", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Low Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "BPF Power", nullptr },
    };

} // namespace tw::models
