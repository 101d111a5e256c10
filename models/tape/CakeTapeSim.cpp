/*
 * Turns each block of audio into a taped version of itself: record gain, treble lift, saturation,
 * matching treble cut, playback gain, then hum and hiss, band limits and a wandering delay. Row
 * values are taken at the start of prepare and process, before other work, and applyParameter
 * turns them into gains, switches and filter designs. The filters are designed on channel 0 and
 * copied to channel 1, so both channels share one sound but keep their own history. Hum phase,
 * oscillators and the delay position carry on from block to block.
 */
#include "models/tape/CakeTapeSim.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // A row's position is the index applyParameter switches on, so rows and cases must be moved
    // together.
    const ParameterRow CakeTapeSim::parameterTable[CakeTapeSim::numParameters] = {
        { ParameterCurve::Linear, -24.0f, 24.0f, "Rec Level", "dB" },
        { ParameterCurve::Linear, -24.0f, 24.0f, "Play Back Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Tape Speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Bias", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Noise Level", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "VU/PPM", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wow/Flutter", nullptr },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Blend", "%" },
    };

    // Levels of the hum partials at 60, 120, 180 and 240 Hz. They add up to 0.3885, the highest
    // the hum can reach before filtering and gain.
    const float CakeTapeSim::humAmplitudes[4] = { 0.3f, 0.0525f, 0.021f, 0.015f };

    CakeTapeSim::CakeTapeSim()
    {
        recGain.setValueImmediately (1.0f);
        playGain.setValueImmediately (1.0f);
        blendGain.setValueImmediately (1.0f);
        noiseGain.setValueImmediately (0.0f);

        wowLfo.set (1.0f, 0.5f, 3);
        wowRandom.set (0.8f, 0.5f, 4);
        flutterLfo.set (11.0f, 0.5f, 3);
        flutterRandom.set (3.5f, 0.5f, 4);

        for (auto& o : oversamplers)
            o.setFactor (4);

        // An output count of -1 makes the outputs follow the two inputs. This call also designs
        // the filters, so they have coefficients before the first real prepare.
        prepare (1.0f, 2, -1);

        for (auto& m : meters)
            m.setFastAttack (false);

        tapeSaturator.setup (2.0f, -1.9f, Clipper::sineKnee, 0.0f, -0.2f);
        reset();
    }

    // Clears signal history only; gains, switches and filter designs stay as they are.
    void CakeTapeSim::reset()
    {
        for (int c = 0; c < 2; ++c)
        {
            noiseFilter[c].clear();
            toneDip[c].clear();
            lowPass[c].clear();
            highPass[c].clear();
            emphasis[c].clear();
            deEmphasis[c].clear();
            meters[c].reset();
            wowDelay[c].clear();
            oversamplers[c].reset();
        }

        // Each hum oscillator is a point on the unit circle, and cosine 1 with sine 0 is phase
        // zero. It must never start at 0, 0, since rotating that point gives silence for good.
        for (int i = 0; i < 4; ++i)
        {
            humCos[i] = 1.0;
            humSin[i] = 0.0;
            humSamples[i] = 0;
        }

        for (auto* lfo : { &wowLfo, &wowRandom, &flutterLfo, &flutterRandom })
            lfo->setPhase (0.0f);

        wowSmoother.clear();
        flutterSmoother.clear();
    }

    void CakeTapeSim::prepare (float rate, int inputs, int outputs)
    {
        takeActiveSwitch();
        drainRows();

        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;

        for (int c = 0; c < 2; ++c)
        {
            for (auto* s : { &noiseFilter[c], &toneDip[c] })
                s->setSampleRate (sampleRate);
            for (auto* s : { &lowPass[c], &highPass[c], &emphasis[c], &deEmphasis[c] })
                s->setSampleRate (sampleRate);
            meters[c].setSampleRate (sampleRate);
        }

        // Rotation per sample for each hum partial. At 48000 Hz the 60 Hz partial turns 60 * 6.283
        // / 48000 = 0.00785 radians per sample.
        for (int i = 0; i < 4; ++i)
        {
            const double angle = (i + 1) * 60.0 * 6.283 / sampleRate;
            humStepSin[i] = std::sin (angle);
            humStepCos[i] = std::cos (angle);
        }

        // Must follow the setSampleRate calls above, because the designs are given in Hz. A design
        // made while draining the rows still used the previous rate, and this one replaces it.
        updateTape();

        for (auto* lfo : { &wowLfo, &wowRandom, &flutterLfo, &flutterRandom })
            lfo->setSampleRate (sampleRate);

        // Only the random oscillators get a fixed rate here; process sets the rate of the other
        // two before each step.
        wowRandom.setRate (0.8f);
        flutterRandom.setRate (3.5f);

        // The smoothers take one value per 32-sample block, so their rate is the block rate: 1500
        // Hz at 48000 Hz.
        wowSmoother.setSampleRate (sampleRate / 32.0f);
        wowSmoother.designLowPass (1.7f, 1.2f);
        flutterSmoother.setSampleRate (sampleRate / 32.0f);
        flutterSmoother.designLowPass (2.5f, 1.0f);
    }

    // v is the value in the row's own units and n the same setting from 0 to 1.
    void CakeTapeSim::applyParameter (int index, float v, float n) noexcept
    {
        switch (index)
        {
            case 0: recGain.setValueDb (v); break;
            case 1: playGain.setValueDb (v); break;
            case 2:
                tapeSpeed = static_cast<int> (v);
                updateTape();
                break;
            case 3:
                biasOn = static_cast<int> (v);
                updateTape();
                break;
            case 4:
                noiseGain.setValue (0.0005f * n);
                // At 0.01 or below the whole hum and hiss stage is skipped, and the hum
                // oscillators hold their phase.
                noiseOn = v > 0.01f ? 1 : 0;
                break;
            case 5:
                for (auto& m : meters)
                    m.setFastAttack (v >= 0.5f);
                break;
            // Squared for finer control near zero: a setting of 50 gives a depth of 0.25.
            case 6: wowDepth = n * n; break;
            case 7:
                for (auto& m : meters)
                    m.setSensitivityDb (v);
                break;
            case 8:
                // getMeter takes the same 1.5 dB off again, so a level at the ceiling reads as v.
                for (auto& m : meters)
                    m.setCeilingDb (v + 1.5f);
                break;
            case 9: oversamplingOn = v > 0.5f ? 1 : 0; break;
            case 10: blendGain.setValue (n); break; // kept; the owner mixes dry and taped signal
            default: break;
        }
    }

    // Designs the filters from tape speed and bias together, so a change to either row has to run
    // all of it.
    void CakeTapeSim::updateTape() noexcept
    {
        float extra = 0.0f;

        if (biasOn == 0)
        {
            noiseFilter[0].designPeak (8.0f, 96.0f, 0.3f);
            toneDip[0].designPeak (-1.4f, 340.0f, 0.45f);
        }
        else
        {
            noiseFilter[0].designPeak (8.0f, 96.0f, 0.35f);
            toneDip[0].designPeak (-0.7f, 370.0f, 0.4f);
            // Bias raises the high-pass corner by 7 Hz, or by half that at speed 2: 24 becomes 31,
            // 19 becomes 26 and 36 becomes 39.5.
            extra = 7.0f;
        }

        // These are the values for speed 0; the other two speeds replace all four.
        float highPassHz = 24.0f + extra, lowPassHz = 17500.0f, e = 2900.0f, d = 17.0f;

        if (tapeSpeed == 1)
        {
            highPassHz = 19.0f + extra;
            lowPassHz = 9500.0f;
            e = 2150.0f;
            d = 20.0f;
        }
        else if (tapeSpeed == 2)
        {
            highPassHz = 36.0f + extra / 2.0f;
            lowPassHz = 22000.0f;
            e = 3900.0f;
            d = 16.0f;
        }

        lowPass[0].designLowPassMatched (lowPassHz);
        highPass[0].designHighPass (highPassHz);

        if (biasOn != 0)
            d -= 9.0f;

        // Emphasis leaves lows alone and lifts highs by up to d dB, starting around e Hz. At speed
        // 0 without bias, 17 dB gives f = 7.08, so the lift begins near 2900 Hz and levels off
        // near 20500 Hz. De-emphasis swaps numerator and denominator and so undoes it exactly,
        // except for what the saturator does in between: highs are driven harder than lows. Change
        // both designs together.
        const double f = std::pow (10.0, d / 20.0);
        const double g = 6.283 * e * f;
        emphasis[0].designFromAnalog (f, g, 1.0, g);
        deEmphasis[0].designFromAnalog (1.0, g, f, g);

        noiseFilter[1].copyCoefficients (noiseFilter[0]);
        toneDip[1].copyCoefficients (toneDip[0]);
        lowPass[1].copyCoefficients (lowPass[0]);
        highPass[1].copyCoefficients (highPass[0]);
        emphasis[1].copyCoefficients (emphasis[0]);
        deEmphasis[1].copyCoefficients (deEmphasis[0]);
    }

    // Leaves the sum of the four partials in humBlocks[0], before any gain or filter, and moves
    // the oscillators on by one block.
    void CakeTapeSim::addHum() noexcept
    {
        float* hum = humBlocks[0].data();
        std::fill (hum, hum + kBlockSize, 0.0f);

        for (int k = 0; k < 4; ++k)
        {
            const double a = humAmplitudes[k];
            double c = humCos[k], s = humSin[k];
            const double sc = humStepCos[k], ss = humStepSin[k];

            // The count grows by 32 a block, so the plain loop runs for 31250 blocks before the
            // correcting loop takes over.
            if (humSamples[k] < 1000000)
            {
                humSamples[k] += kBlockSize;
                for (int i = 0; i < kBlockSize; ++i)
                {
                    hum[i] += static_cast<float> (a * c);
                    // The new cosine waits in c2 because the sine update still needs the old one.
                    const double c2 = c * sc - s * ss;
                    s = s * sc + c * ss;
                    c = c2;
                }
            }
            else
            {
                // Near the top of its cosine the oscillator is put back on the unit circle, so that
                // rounding never lets its amplitude drift.
                for (int i = 0; i < kBlockSize; ++i)
                {
                    // Setting the count to 0 limits this to one correction and returns the next
                    // block to the plain loop. Waiting for a cosine above 0.96 keeps the jump in
                    // value below about 0.04 of the partial's amplitude.
                    if (c > 0.96 && humSamples[k] > 0)
                    {
                        c = 1.0;
                        s = 0.0;
                        humSamples[k] = 0;
                    }
                    hum[i] += static_cast<float> (a * c);
                    const double c2 = c * sc - s * ss;
                    s = s * sc + c * ss;
                    c = c2;
                }
            }

            humCos[k] = c;
            humSin[k] = s;
        }
    }

    void CakeTapeSim::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeActiveSwitch();
        drainRows();

        if (active == 0)
        {
            for (int c = 0; c < numInputs; ++c)
            {
                meters[c].processSilence();
                if (oversamplingOn != 0)
                    oversamplers[c].processBypassed (outputs[c], inputs[c]);
                else
                    outputs[c].copyFrom (inputs[c]);
            }
        }
        else
        {
            // Both gains are stepped once per block, outside the channel loop, so the channels
            // stay matched. Record gain above 1 also raises playback slightly: at +12 dB, r is
            // 3.98 * 1.162 = 4.63 and p grows by 1 + 0.07 * 3.63 = 1.25.
            const float r = recGain.next() * 1.162f;
            float p = playGain.next();
            if (r > 1.0f)
                p *= 1.0f + 0.07f * (r - 1.0f);

            for (int c = 0; c < numInputs; ++c)
            {
                float* y = outputs[c].data();
                blockCopyScaled (y, inputs[c].data(), r);
                // Metered after the record gain but before emphasis and saturation, so the meter
                // shows the level going onto the tape, and playback gain does not move it.
                meters[c].processMono (y);
                emphasis[c].processInPlace (y);

                if (oversamplingOn == 0)
                {
                    tapeSaturator.process (y, kBlockSize);
                }
                else
                {
                    // Four times oversampling turns the 32-sample block into the 128 samples
                    // saturated below.
                    oversamplers[c].upsample (overBuffer, outputs[c]);
                    tapeSaturator.process (overBuffer, 128);
                    oversamplers[c].downsample (y, overBuffer);
                }

                deEmphasis[c].processInPlace (y);
                blockScale (y, p);
            }

            // Added after the playback gain, so that gain leaves the noise level alone, but before
            // the band filters, which shape the noise too.
            if (noiseOn != 0)
            {
                addHum();
                const float ng = noiseGain.next();

                // The right channel gets the hum inverted, so it cancels when the channels are
                // summed. The copy must be made before the loop, which mixes hiss into
                // humBlocks[0] and filters it in place.
                if (numInputs == 2)
                    blockCopyScaled (humBlocks[1].data(), humBlocks[0].data(), -1.0f);

                for (int c = 0; c < numInputs; ++c)
                {
                    noiseBlock.fill (2);
                    humBlocks[c].add (noiseBlock);
                    noiseFilter[c].processInPlace (humBlocks[c].data());
                    blockAddScaled (outputs[c].data(), humBlocks[c].data(), ng);
                }
            }

            for (int c = 0; c < numInputs; ++c)
            {
                lowPass[c].processInPlace (outputs[c].data());
                highPass[c].processInPlace (outputs[c].data());
                toneDip[c].processInPlace (outputs[c].data());
            }

            // At zero depth the delay lines are neither written nor read, so the stage adds no
            // delay.
            if (wowDepth > 0.0f)
            {
                const float ws = wowSmoother.processSample (wowRandom.next());
                wowLfo.setRate (0.8f + 0.2f * ws);
                // The offset keeps this term from going negative for oscillator values down to
                // -1.02; the flutter offset does the same down to -1.05.
                const float w = wowLfo.next() + 1.02f;

                const float fs = flutterSmoother.processSample (flutterRandom.next());
                flutterLfo.setRate (11.0f + 1.6f * fs);
                const float fl = flutterLfo.next() + 1.05f;

                const float maxDelay = static_cast<float> (wowDelay[0].maxCubicDelay());
                // Depth scales the average delay as well as its swing. With both oscillators at
                // zero, full depth and 48000 Hz, D is (0.00714 + 0.00042) * 48000 = 363 samples.
                // The clamp keeps the cubic read at least one sample back and inside the line.
                const float D = std::clamp ((0.007f * w + 0.0004f * fl) * wowDepth * sampleRate, 1.0f, maxDelay);

                // Both channels must start from the same wowPosition, so the advanced position is
                // kept aside and stored only after the loop.
                int position = wowPosition;
                for (int c = 0; c < numInputs; ++c)
                {
                    wowDelay[c].write (outputs[c].data());
                    position = wowDelay[c].readCubic (outputs[c].data(), wowPosition, D, 1.0f);
                }
                wowPosition = position;
            }
        }

        // Mono input with stereo output repeats the left channel, in bypass as well.
        if (numOutputs > numInputs)
            outputs[1].copyFrom (outputs[0]);
    }

    // Returns decibels. With mono input, index 1 reads the first meter. Levels below 0.0001 return
    // -10001.5, which stands for silence and avoids the logarithm of zero; a level of 1 returns
    // -1.5.
    float CakeTapeSim::getMeter (int index)
    {
        if (index != 0 && index != 1)
            return 0.0f;

        const float level = meters[index == 1 && numInputs == 2 ? 1 : 0].getOutput();
        return level < 1.0e-4f ? -10001.5f : 20.0f * std::log10 (level) - 1.5f;
    }

    void CakeTapeSim::advanceTime (int milliseconds)
    {
        for (auto& m : meters)
            m.advanceTime (milliseconds);
    }

    // The caller owns the returned object.
    TEffect* createCakeTapeSim()
    {
        return new CakeTapeSim();
    }
} // namespace tw::models
