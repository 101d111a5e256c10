/*
 * Turns stereo or mono input into a six-tap echo per channel with feedback, saturation, filtering
 * and compression, worked out in 32-sample blocks. The setters edit one record, design filters
 * into it and publish it whole through an exchange; process takes it over at the start of a block,
 * so the audio side never reads a half-edited record. Changes that would move the taps abruptly
 * (base delay, mode, pattern) wait for a cross-fade, and are swapped in when the wet path has
 * reached silence. In process the order of the stages matters, because the same two wet blocks
 * serve first as the send and later as the output buses, while the regen blocks carry feedback
 * from one block to the next.
 */
#include "models/delay/TwAdaStd1.h"

#include "dsp/effect/ModelUnits.h"

#include <cmath>
#include <utility>

namespace tw::models
{
    //==============================================================================
    const ParameterRow TwAdaStd1::parameterTable[TwAdaStd1::numParameters] = {
        { ParameterCurve::Linear, -28.0f, 18.0f, "In Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Input Mode", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "DryL", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "DryR", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "WetL", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "WetR", "%" },
        { ParameterCurve::Linear, -28.0f, 18.0f, "Out Level", "dB" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Age", "%" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap1L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap1L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap2L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap2L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap3L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap3L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap4L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap4L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap5L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap5L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap6L Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap6L on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap1R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap1R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap2R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap2R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap3R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap3R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap4R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap4R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap5R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap5R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap6R Assing", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tap6R on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Regeneration on/off", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Quantize", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Regen Level", "%" },
        { ParameterCurve::Exponential, 900.0f, 10000.0f, "Regen HiCut", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 3.0f, "Regen Tap", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Stereo Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Delay Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "Delay Sync Division", nullptr },
        { ParameterCurve::Linear, 1.0f, 5.0f, "Delay Fixed", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Delay CV Mix", nullptr },
        { ParameterCurve::Exponential, 0.04f, 10.0f, "Delay Sweep", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Delay Mod", nullptr }
    };

    // Note lengths as fractions of a whole note, which reckonBase multiplies by 240 / tempo to get
    // seconds. From 1/16 upwards they run straight, dotted, then triplet of the next longer note:
    // 0.0625, 0.09375, 0.0833.
    const float TwAdaStd1::divisionTable[11] = {
        0.0625f, 0.09375f, 0.0833333f, 0.125f, 0.1875f, 0.166667f, 0.25f, 0.375f, 0.333333f, 0.5f, 0.75f
    };

    // Tap positions in units of 1/300000 s for a delay base of 1, so 3330 is 11.1 ms. The final
    // tap is the same in both patterns, which keeps the overall length unchanged while Quantize
    // blends one into the other.
    const float TwAdaStd1::patternA[6] = { 397.0f, 663.0f, 1195.0f, 1727.0f, 2791.0f, 3330.0f };
    // Evenly spaced taps, multiples of 555.
    const float TwAdaStd1::patternB[6] = { 555.0f, 1110.0f, 1665.0f, 2220.0f, 2775.0f, 3330.0f };

    namespace
    {
        constexpr int numTaps = 6;

        /** Sets a first-order section's previous input and output to v without touching its design. */
        inline void settleFirstOrder (FirstOrderSection& section, float v) noexcept
        {
            // With a unity design, one sample of v leaves v as both the previous input and the
            // previous output. The real design is then put back, so a low-pass fed with v
            // afterwards stays at v instead of gliding from its old state.
            const auto coefficients = section.getCoefficients();
            section.clear();
            section.setUnity();
            section.processSample (v);
            section.setCoefficients (coefficients);
        }

        inline bool isUsableRate (float rate) noexcept
        {
            return std::isfinite (rate) && rate > 0.0f;
        }
    }

    //==============================================================================
    TwAdaStd1::TwAdaStd1()
    {
        // The lines are owned by raw pointers, and the destructor does not run when a constructor
        // throws. The first line therefore has to be freed by hand if allocating the second one
        // fails.
        delayLine[0] = new TapDelayLine (delayCapacity);

        try
        {
            delayLine[1] = new TapDelayLine (delayCapacity);
        }
        catch (...)
        {
            delete delayLine[0];
            throw;
        }

        delayLine[0]->clear();
        delayLine[1]->clear();

        // Designs the filters and passes the default controls through the exchange. It has to come
        // before the values set below, because takeControls inside it writes gains and compressor
        // settings that these lines then override.
        prepare (44100.0f, 1, 2);

        for (int j = 0; j < 2; ++j)
        {
            dryGain[j].setValueImmediately (1.0f);
            wetGain[j].setValueImmediately (0.5f);
        }

        inGain.setValueImmediately (1.0f);
        outGain.setValueImmediately (1.0f);
        powerGain.setEnabled (true);
        powerGain.setValueImmediately (1.0f);

        for (int i = 0; i < 12; ++i)
            tapGain[i].setValueImmediately (controls.tapGain[i]);

        sweepLfo.set (0.5f, 0.5f, 3);
        modLfo.set (0.5f, 0.5f, 0);
        // Must match the rate the modulation oscillator runs at, since takeControls calls setRate
        // only when the record's rate differs from this.
        appliedModRate = 0.5f;

        sweepClipper.setup (0.8f, -0.8f, 1, 0.5f, -0.5f);
        wetClipper.setup (0.85f, -0.8f, 1, 0.5f, -0.35f);

        inputDetector.setFastAttack (true);
        // 10^-0.9 is about 0.126, a gain of -18 dB ahead of the detector.
        inputDetector.setInputGain (static_cast<float> (std::pow (10.0, -0.9)));
        inputDetector.setCeilingDb (2.0f);

        // These replace what prepare derived from the age. They stay in force until the record's
        // ageUpdates counter changes, that is until the next age change or prepare.
        compressor.setParameter (0, 9.0f, false);
        compressor.setParameter (1, 1.0f, false);
        compressor.setParameter (2, 3.0f, false);
        compressor.setParameter (3, -4.0f, false);

        for (int j = 0; j < 2; ++j)
        {
            wet[j].fill (0);
            regen[j].fill (0);
        }

        for (auto& s : oversampled)
            s = 0.0f;

        // Fade requests counted up to this point, including one that prepare may have made, are
        // marked as seen, so the first block does not start a fade for them.
        fadeRequestsSeen = exchange.current().fadeRequests;
    }

    TwAdaStd1::~TwAdaStd1()
    {
        delete delayLine[0];
        delete delayLine[1];
    }

    //==============================================================================
    void TwAdaStd1::reset()
    {
        // Clears signal memory only: smoothers, oscillator phases, delay lines, feedback and
        // filters. Gains, the cross-fade and the tap positions carry on from where they are, and
        // the filters need no new design.
        sweepSmoother.clear();
        cvSmoother.clear();

        sweepLfo.setPhase (0.0f);
        modLfo.setPhase (0.0f);

        delayLine[0]->clear();
        delayLine[1]->clear();
        regen[0].fill (0);
        regen[1].fill (0);

        upsampler.reset();
        downsampler.reset();

        outHighPass.clear();
        preLowPass.clear();
        postLowPass.clear();
        regenFilter.clear();

        inputDetector.reset();
        inputLevelShared.store (inputDetector.getOutput(), std::memory_order_relaxed);
        compressor.reset();
    }

    void TwAdaStd1::prepare (float rate, int inputs, int outputs)
    {
        // An output count of -1 means as many outputs as inputs.
        if (outputs == -1)
            outputs = inputs;

        // A rate a host should never give (0, negative, not a number) keeps the one in force.
        if (isUsableRate (rate))
            sampleRate = rate;

        numInputs = inputs;
        numOutputs = outputs;
        controls.sampleRate = sampleRate;

        designFirstOrder.setSampleRate (sampleRate);
        designBiquad.setSampleRate (sampleRate);
        // The control smoothers and the designer for them run at a 32nd of the rate because
        // process steps them once per block; 44100 Hz gives about 1378 Hz.
        designBlockRate.setSampleRate (sampleRate / 32.0f);

        sweepSmoother.setSampleRate (sampleRate / 32.0f);
        cvSmoother.setSampleRate (sampleRate / 32.0f);

        inputDetector.setSampleRate (sampleRate);

        // Both write coefficients into the control record using the designers, so the designers'
        // rates have to be set first and the record published afterwards.
        updateAge();
        updateRegenHiCut();

        // prepare never overlaps process: hand the designs over and apply them here.
        publishControls();
        // The tap times read Quantize from the record in force, so it has to be taken over first.
        // The synced delay base in turn divides by a tap time, which is why the base follows in a
        // second publish and take.
        takeControls();
        updateTapTimes();

        updateDelayBase();
        publishControls();
        takeControls();

        sweepLfo.setSampleRate (sampleRate);
        modLfo.setSampleRate (sampleRate);

        compressor.prepare (sampleRate, 2, -1);
    }

    const ParameterRow* TwAdaStd1::describe (EffectDescription& out)
    {
        out.rows = parameterTable;
        out.count = numParameters;
        out.kind = descriptionKind;
        out.flag = descriptionFlag;
        out.latencySamples = 0;
        // The bits are added to what the caller's flags already hold, not assigned.
        out.flags += descriptionFlagBits;
        return parameterTable;
    }

    float TwAdaStd1::setParameterNormalised (int index, float normalised, bool queryOnly)
    {
        return setParameterNormalisedFromTable (parameterTable, numParameters, index, normalised, queryOnly);
    }

    float TwAdaStd1::setParameter (int index, float value, bool queryOnly)
    {
        // The lookup yields the normalised value n and works on v, a local copy. The casts to
        // table indices below rely on v lying within its row's range, for example 0 to 3 for the
        // regeneration tap.
        float v = value, n = 0.0f;
        if (! normaliseFromTable (parameterTable, numParameters, index, v, n))
            return -1.0f;

        // A query leaves before anything is stored or published.
        if (queryOnly)
            return n;

        Controls& c = controls;

        switch (index)
        {
            case inLevel: c.inGain = units::dbToGain (v); break;
            case inputMode: c.monoInput = v < 0.5f; break;
            case dryLeft: c.dryGain[0] = n; break;
            case dryRight: c.dryGain[1] = n; break;
            case wetLeft: c.wetGain[0] = n; break;
            case wetRight: c.wetGain[1] = n; break;
            case outLevel: c.outGain = units::dbToGain (v); break;
            case age:
                // Maps 0..100 % to -1..1, so 50 % is the neutral 0 around which updateAge is
                // centred.
                c.age = 2.0f * n - 1.0f;
                updateAge();
                break;

            case regenerationOnOff: c.regenOn = v > 0.5f; break;

            case quantize:
                // A re-tap with cross-fade starts even when the value is unchanged.
                c.quantize = n;
                // The new blend reaches the tap times at the silent point of this fade, in
                // stepCrossFade, not when the record is taken.
                requestFade();
                break;

            case regenLevel: c.regenLevel = 0.7f * n; break;
            case regenHiCut:
                // Keeps the normalised position, not the value in Hz: updateRegenHiCut builds its
                // response from the position.
                c.regenHiCut = n;
                updateRegenHiCut();
                break;

            case regenTap:
            {
                static const int32_t taps[4] = { 0, 2, 3, 5 };
                // Four choices map to tap indices counted from 0, so the last choice feeds back
                // tap 6.
                c.regenTap = taps[static_cast<int> (v)];
                updateDelayBase();
                break;
            }

            case stereoMode: c.stereoMode = static_cast<int32_t> (v); break;
            case delayMode:
                c.delayMode = static_cast<int32_t> (v);
                updateDelayBase();
                break;
            case delaySyncDivision:
                c.division = divisionTable[static_cast<int> (v)];
                updateDelayBase();
                break;

            case delayFixed:
                // Reversed: a value of 1 gives a base of 5, the longest delay, and a value of 5
                // gives a base of 1.
                c.fixedBase = 6.0f - v;

                // In Standard mode the delay follows the fixed base continuously. The requested
                // mode counts too: a change of mode may still be fading (a state load sets "Delay
                // Mode" before "Delay Fixed"), and its base must not keep the old fixed value.
                if (appliedModeShared.load (std::memory_order_relaxed) != 0 || c.delayMode != 0)
                    updateDelayBase();
                break;

            case delayCvMix: c.cvMix = n; break;
            case delaySweep: c.sweep = n; break;

            case delayMod:
                if (n < 0.001f)
                {
                    c.modDepth = 0.0f;
                    c.modRate = 20.0f;
                }
                else
                {
                    // Higher settings make the modulation both slower and shallower. A setting of
                    // 0.5 gives a depth of about 0.29 at 3.16 Hz, and 1 gives 0.16 at 0.5 Hz. Near
                    // 0 the rate approaches the 20 Hz used in the off branch.
                    c.modDepth = (0.15f - 0.11f * std::sqrt (n)) * 4.0f;
                    c.modRate = 0.5f * static_cast<float> (std::pow (40.0, 1.0 - static_cast<double> (n)));
                }
                break;

            default:
            {
                // The tap rows: assign and on/off of taps 1L..6L, then 1R..6R.
                const int row = index - tap1LeftAssign;
                // Twelve rows per side, two per tap. Row 15 (Tap2R on/off) gives 6 + 3 / 2 = 7,
                // and being odd it sets the gain. A new table row without a case of its own would
                // also end up here and could index past the twelve taps.
                const int tap = (row / 12) * 6 + (row % 12) / 2;

                if ((row & 1) == 0)
                    c.tapAssign[tap] = static_cast<int32_t> (v);
                else
                    c.tapGain[tap] = v;
                break;
            }
        }

        // Published once, after the derived values and fade or base counters are in the record, so
        // the audio side receives them together with the setting that caused them.
        publishControls();
        return n;
    }

    void TwAdaStd1::setTempo (float bpm)
    {
        // A host may report 0, a negative or a non-finite tempo (stopped transport, a damaged
        // value); the delay base would become infinite. Keep the last valid tempo.
        if (! std::isfinite (bpm) || bpm <= 0.0f)
            return;

        // The base is not worked out here. process notices the pending tempo and takeControls
        // calculates the base with the record then in force.
        postedTempo.post (bpm);
    }

    void TwAdaStd1::setActive (int on)
    {
        // Switching off acts on the send gain and cuts the regeneration gain to about a third. The
        // dry path does not depend on it.
        controls.active = on;
        publishControls();
    }

    void TwAdaStd1::beginParameterSet()
    {
        // Sets may nest. While the depth is above zero, publishControls just notes that something
        // changed, so a group of settings reaches the audio side as one record.
        ++parameterSetDepth;
    }

    void TwAdaStd1::endParameterSet()
    {
        // An end without a matching begin is ignored, and an inner end only lowers the depth. The
        // outermost end publishes once, and only if a change was held back.
        if (parameterSetDepth == 0 || --parameterSetDepth > 0)
            return;

        if (std::exchange (heldForParameterSet, false))
            exchange.publish (controls);
    }

    void TwAdaStd1::publishControls() noexcept
    {
        if (parameterSetDepth > 0)
            heldForParameterSet = true;
        else
            exchange.publish (controls);
    }

    float TwAdaStd1::getMeter (int index)
    {
        if (index == inputLevelMeter)
        {
            const float level = inputLevelShared.load (std::memory_order_relaxed);
            // Levels under 0.0001 (-80 dB) report -10000, which also keeps the logarithm away from
            // zero. A level of 0.1 reads -20.
            return level < 1.0e-4f ? -10000.0f : 20.0f * std::log10 (level);
        }

        if (index >= firstTapMeter && index < firstTapMeter + numTaps)
        {
            // The meter gives seconds without the sweep. Standard mode uses the unscaled fixed
            // base, the other modes the base reached by the last fade. With a fixed base of 3, tap
            // 6 reads 3330 x 3 / 300000 = 0.0333 s.
            const float base = getAppliedDelayMode() != 0 ? getAppliedBase()
                                                          : fixedBaseShared.load (std::memory_order_relaxed);
            return getTapTime (index - firstTapMeter) * base / sampleRate;
        }

        return -1000.0f;
    }

    //==============================================================================
    void TwAdaStd1::updateTapTimes() noexcept
    {
        const float q = exchange.current().quantize;

        for (int k = 0; k < numTaps; ++k)
        {
            // Quantize 0 gives the uneven pattern, 1 the even one. At 0.5 tap 1 sits at (397 +
            // 555) / 2 = 476 units, which is about 70 samples at 44100 Hz for a base of 1.
            tapTime[k] = ((1.0f - q) * patternA[k] + q * patternB[k]) * sampleRate / 300000.0f;
            tapTimeShared[k].store (tapTime[k], std::memory_order_relaxed);
        }
    }

    bool TwAdaStd1::reckonBase (const Controls& c, float tempo, float regenTapTime, float& base) noexcept
    {
        if (c.delayMode != 2)
        {
            // Outside Standard mode the delays are 30 times longer: a fixed base of 1 to 5 becomes
            // 30 to 150, up to about 1.67 s on tap 6.
            base = c.fixedBase * 30.0f;
            return true;
        }

        // Chooses the base that puts the reference tap on the note. A quarter at 120 bpm and 44100
        // Hz is 22050 samples; divided by tap 6's 489.5 samples this gives a base of about 45.
        const float synced = c.division * 240.0f * c.sampleRate / tempo / regenTapTime;

        // On failure the caller's base is left as it was, so the last usable one stays in force.
        if (! (std::isfinite (synced) && synced > 0.0f))
            return false;

        base = synced;
        return true;
    }

    bool TwAdaStd1::baseNeedsFade (float base, int32_t mode, float appliedBase, int32_t appliedMode) noexcept
    {
        const double difference = static_cast<double> (base) - static_cast<double> (appliedBase);
        // A change of mode needs a fade even when the base is equal, because the delay is computed
        // differently in Standard mode.
        return std::abs (difference) > 0.001 || mode != appliedMode;
    }

    void TwAdaStd1::updateDelayBase() noexcept
    {
        Controls& c = controls;

        // Tap 4 is the sync reference when it is the regeneration tap, otherwise tap 6. The
        // counter moves only when a base was found, which tells takeControls whether the record
        // carries a new one.
        if (reckonBase (c, postedTempo.latest(), getTapTime (c.regenTap == 3 ? 3 : 5), c.requestedBase))
            ++c.baseUpdates;

        if (baseNeedsFade (c.requestedBase, c.delayMode, getAppliedBase(), getAppliedDelayMode()))
            requestFade();
    }

    void TwAdaStd1::requestTempoBase() noexcept
    {
        // The audio side's copy of the record, the tempo just taken and the tap times in force.
        const Controls& c = exchange.current();
        (void) reckonBase (c, postedTempo.get(), tapTime[c.regenTap == 3 ? 3 : 5], requestedBase);

        if (baseNeedsFade (requestedBase, c.delayMode, appliedBase, appliedDelayMode))
            tempoFadeRequested = true;

        requestedBaseShared.store (requestedBase, std::memory_order_relaxed);
    }

    void TwAdaStd1::updateAge() noexcept
    {
        Controls& c = controls;
        const double a = c.age;

        // The high-pass and the two control smoothers do not depend on the age. They are designed
        // here because prepare calls this method after each change of rate.
        designFirstOrder.designHighPass (28.0f);
        c.outHighPass = designFirstOrder.getCoefficients();

        // The corner is about 9.5 kHz at age 0 and moves by a factor of 2.1 either way, to about
        // 4.5 kHz at age 1 and 19.9 kHz at -1.
        const double w1 = 59639.996 * std::pow (2.1, -a);
        // Both branches meet at 2/3 for age 0, so the damping does not jump there; it rises to
        // 1.25 at -1.
        const double d1 = a > 0.0 ? 2.0 / 3.0 : 1.0 / (0.7 * a + 1.5);
        designBiquad.designFromAnalogFactored (0.0, 0.0, w1 * w1, 1.0, d1 * w1, w1 * w1);
        c.preLowPass = designBiquad.getCoefficients();

        const double w2 = 66601.766 * std::pow (2.1, -a);
        designBiquad.designFromAnalogFactored (0.0, 0.0, w2 * w2, 1.0, 1.6666666 * w2, w2 * w2);
        c.postLowPass = designBiquad.getCoefficients();

        // Over the age range the ratio runs from 2 to 4 and the level from -9.5 to -6.5.
        c.compressorRatio = c.age + 3.0f;
        c.compressorLevel = 1.5f * c.age - 8.0f;
        ++c.ageUpdates;

        designBlockRate.designLowPass (7.28f);
        c.sweepSmoother = designBlockRate.getCoefficients();
        designBlockRate.designLowPass (3.0f);
        c.cvSmoother = designBlockRate.getCoefficients();
    }

    void TwAdaStd1::updateRegenHiCut() noexcept
    {
        Controls& c = controls;
        const double h = c.regenHiCut;
        const double u = 1.0 - h;
        const double p = std::pow (15.0, u);
        // e and R always add up to 820000. The exponential taper spreads e between 1 % and 99 % of
        // 810000, so neither part reaches zero at the ends of the range.
        const double e = ((p - 1.0) / 14.0 * 0.98 + 0.01) * 810000.0;
        const double R = 820000.0 - e;

        double k = 1.0 - 0.4 * u;

        // k is the gain at low frequencies. This extra cut starts at a factor of 1 for h = 0.1, so
        // there is no step, and falls to 0.7 at h = 0, where k becomes 0.6 x 0.7 = 0.42.
        if (h < 0.1)
            k *= 3.0 * h + 0.7;

        designBiquad.designFromAnalogFactored (0.0,
                                               k * (4.0 * e + 0.0002 * R * e),
                                               k * 20000.0 * (R + e),
                                               1.08e-9 * R * e,
                                               4.108 * R + 0.108 * e + 0.0002 * R * e,
                                               20000.0 * (R + e));
        c.regenFilter = designBiquad.getCoefficients();
    }

    //==============================================================================
    void TwAdaStd1::takeControls() noexcept
    {
        // The tempo is taken before the record but used after it, since the mode, division and
        // regeneration tap it depends on may have changed in the same block.
        const bool tempoTaken = postedTempo.take();

        if (! exchange.acquire())
        {
            if (tempoTaken)
                requestTempoBase();
            return;
        }

        const Controls& c = exchange.current();
        active = c.active;

        // Without this check, a record published for an unrelated setting would overwrite a base
        // that requestTempoBase has since worked out from a newer tempo.
        if (c.baseUpdates != baseUpdatesSeen)
        {
            baseUpdatesSeen = c.baseUpdates;
            requestedBase = c.requestedBase;
            requestedBaseShared.store (requestedBase, std::memory_order_relaxed);
        }

        inGain.setValue (c.inGain);
        outGain.setValue (c.outGain);

        for (int j = 0; j < 2; ++j)
        {
            dryGain[j].setValue (c.dryGain[j]);
            wetGain[j].setValue (c.wetGain[j]);
        }

        for (int i = 0; i < 12; ++i)
            tapGain[i].setValue (c.tapGain[i]);

        powerGain.setEnabled (active != 0);
        fixedBaseShared.store (c.fixedBase, std::memory_order_relaxed);

        outHighPass.setCoefficients (c.outHighPass);
        preLowPass.setCoefficients (c.preLowPass);
        postLowPass.setCoefficients (c.postLowPass);
        regenFilter.setCoefficients (c.regenFilter);

        sweepSmoother.setCoefficients (c.sweepSmoother);
        cvSmoother.setCoefficients (c.cvSmoother);

        if (c.modRate != appliedModRate)
        {
            appliedModRate = c.modRate;
            modLfo.setRate (c.modRate);
        }

        // The counter keeps unrelated records from resetting the compressor, including the values
        // the constructor gave it.
        if (c.ageUpdates != ageUpdatesSeen)
        {
            ageUpdatesSeen = c.ageUpdates;
            compressor.setParameter (2, c.compressorRatio, false);
            compressor.setParameter (3, c.compressorLevel, false);
        }

        // The tempo's base is worked out on the record just taken.
        if (tempoTaken)
            requestTempoBase();
    }

    void TwAdaStd1::stepCrossFade (bool& retap) noexcept
    {
        const Controls& c = exchange.current();
        retap = false;

        // State 0 is idle, 1 fades out and 2 fades in. A request during a fade-in turns it round
        // from the current level, so the gain does not jump; during a fade-out the running fade
        // serves it as well.
        if (c.fadeRequests != fadeRequestsSeen || tempoFadeRequested)
        {
            fadeRequestsSeen = c.fadeRequests;
            tempoFadeRequested = false;
            fadeState = 1;
        }

        if (fadeState == 1)
        {
            // Once per block, so a full fade takes about 250 blocks each way, roughly 0.18 s at
            // 44100 Hz.
            fade -= 0.004f;

            if (fade <= 0.0f)
            {
                // The wet output, the send and the feedback are all multiplied by fade, so at zero
                // the base, mode and tap times can change together unheard. retap is true for this
                // one block and tells process to move the read positions.
                appliedBase = requestedBase;
                appliedDelayMode = c.delayMode;
                appliedBaseShared.store (appliedBase, std::memory_order_relaxed);
                appliedModeShared.store (appliedDelayMode, std::memory_order_relaxed);
                fadeState = 2;
                fade = 0.0f;
                updateTapTimes();
                retap = true;
            }
        }
        else if (fadeState == 2)
        {
            fade += 0.004f;

            if (fade >= 1.0f)
            {
                fadeState = 0;
                fade = 1.0f;
            }
        }
    }

    void TwAdaStd1::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        if (exchange.hasFresh() || postedTempo.isPending())
            takeControls();
        // Fetched after takeControls, because acquiring a fresh record changes which one is
        // current.
        const Controls& c = exchange.current();

        // 1. Cross-fade.
        bool retap = false;
        stepCrossFade (retap);

        // 2. Tap-sum normaliser, from the gains before this block's step.
        float sum = 0.0f;

        for (const auto& g : tapGain)
            sum += g.getCurrent();

        const float S = 0.5f * sum;

        // The powers are recalculated only when the sum moves. Up to two full taps give S of at
        // most 1 and no reduction; all twelve give S = 6 and a factor of about 0.49.
        if (S != lastTapSum)
        {
            lastTapSum = S;
            normaliser = S < 1.0f ? 1.0f : 1.0f / std::pow (S, 0.4f);
            normaliserStandardVerb = std::pow (normaliser, 0.84f);
            normaliserWideVerb = std::sqrt (normaliser);
        }

        const float N = normaliser;

        // 3. Delay control value.
        const float m = modLfo.next() * c.modDepth;
        const float y = sweepSmoother.processSample (m);
        float l = c.sweep + y;
        l = l < 0.0f ? 0.0f : (l > 1.0f ? 1.0f : l);

        if (l != lastSweepPosition)
        {
            lastSweepPosition = l;
            // An exponential rate scale from 0.04 Hz at 0 to 10 Hz at 1, with about 0.63 Hz in the
            // middle. The clamp above keeps the modulation from leaving that range.
            sweepLfo.setRate (0.04f * std::pow (250.0f, l));
        }

        const float u = sweepClipper.shape (sweepLfo.next());
        // Maps -0.8..0.8 to 1..5, the same range as the fixed base, so CV Mix can blend the two
        // directly in Standard mode. In the other modes the sweep is added to the applied base
        // instead.
        const float x = (u * 1.25f + 1.0f) * 2.0f + 1.0f;
        const float cv = appliedDelayMode == 0 ? (1.0f - c.cvMix) * c.fixedBase + c.cvMix * x
                                               : c.cvMix * x;

        // At a re-tap the control value may jump with the mode. Settling the smoother on it keeps
        // the new delay from gliding in from the old value.
        if (retap)
            settleFirstOrder (cvSmoother, cv);

        const float D = cvSmoother.processSample (cv);

        // 4. Input.
        const float gi = inGain.next();
        const float* in0 = inputs[0].data();
        const float* in1 = numInputs > 1 ? inputs[1].data() : in0;
        float* w0 = wet[0].data();
        float* w1 = wet[1].data();

        if (numInputs < 1)
        {
            wet[0].fill (0);
            wet[1].fill (0);
        }
        else
        {
            blockCopyScaled (w0, in0, gi);
            blockCopyScaled (w1, in1, gi);
        }

        inputDetector.processStereo (wet[0], wet[1]);
        inputLevelShared.store (inputDetector.getOutput(), std::memory_order_relaxed);

        // 5. Dry.
        const float o = outGain.next();
        // The dry signal is copied out before the send stage scales these blocks in place, so
        // neither the fade nor the power gain affects it. This copy also overwrites the output, to
        // which the wet signal is added at the end.
        blockCopyScaled (outputs[0].data(), w0, dryGain[0].next() * o);

        if (numOutputs > 1)
            blockCopyScaled (outputs[1].data(), w1, dryGain[1].next() * o);

        // 6. Send.
        const float s = powerGain.next() * fade;

        if (c.monoInput && numInputs > 1)
        {
            blockSum (w0, w0, w1);
            // The half makes the sum an average, so equal left and right signals keep their level.
            blockScale (w0, 0.5f * s);
            wet[1].copyFrom (wet[0]);
        }
        else
        {
            blockScale (w0, s);
            blockScale (w1, s);
        }

        // With a silent send, the recursive filters that follow could decay into denormal numbers,
        // which are slow to process on many CPUs.
        if (s < 0.0001f)
        {
            wet[0].add (denormalGuardBlock);
            wet[1].add (denormalGuardBlock);
        }

        // 7. Regeneration in (what the previous block left).
        if (c.regenOn)
        {
            // Stereo mode 0 returns each side to itself. Otherwise Standard mode swaps the sides,
            // so repeats alternate between them, and the other delay modes return each side minus
            // 0.3 of the opposite one.
            if (c.stereoMode == 0)
            {
                wet[0].add (regen[0]);
                wet[1].add (regen[1]);
            }
            else if (appliedDelayMode == 0)
            {
                wet[0].add (regen[1]);
                wet[1].add (regen[0]);
            }
            else
            {
                wet[0].add (regen[0]);
                wet[0].addScaled (regen[1], -0.3f);
                wet[1].add (regen[1]);
                wet[1].addScaled (regen[0], -0.3f);
            }
        }

        // 8. Wet colour. Each stage runs on both channels before the next (the filters in one
        //    loop), so that the two channels' recursions, which do not depend on each other, overlap.
        const float A = (c.age + 1.0f) * 2.5f;

        preLowPass.process (w0, w1);
        upsampler.process (oversampled, w0, w1);
        // 128 samples: two channels at twice the rate. The curve has no memory, so the interleaved
        // block can be shaped in one call.
        wetClipper.processWithShaper (oversampled, 4 * kBlockSize, A);
        // The high-pass and the low-pass after the decimator run in its loop, sample by sample.
        auto highPass = outHighPass.start();
        auto lowPass = postLowPass.start();
        downsampler.process (w0, w1, oversampled, [&highPass, &lowPass] (StereoDecimator2x::Vec sample) noexcept
                             { return lowPass.step (highPass.step (sample)); });
        outHighPass.finish (highPass);
        postLowPass.finish (lowPass);

        // 9. Write; from here on wet[] are the left and right wet buses.
        delayLine[0]->write (wet[0]);
        delayLine[1]->write (wet[1]);
        wet[0].fill (0);
        wet[1].fill (0);

        // 10. Taps.
        for (int k = 0; k < numTaps; ++k)
        {
            float d;

            if (appliedDelayMode == 0)
            {
                // With a control value of 3 and Quantize at 0, tap 1 is 58.4 x 3, about 175
                // samples or 4 ms at 44100 Hz.
                d = tapTime[k] * D;
            }
            else
            {
                d = tapTime[k] * (appliedBase + D);

                // Bounded: a finite float is halved below the limit in far fewer steps.
                for (int i = 0; i < 256 && d > longestTapDelay; ++i)
                    d *= 0.5f;

                // Written as a negation so that it also catches NaN, which fails every comparison,
                // and infinity, which halving cannot reduce.
                if (! (d <= longestTapDelay))
                    d = longestTapDelay;

                if (d < 32.0f)
                    d = 32.0f;

                if (retap)
                {
                    // Positions have 13 fractional bits, so 1000 samples are stored as 8192000.
                    // Setting them directly while the wet path is silent avoids gliding across the
                    // whole distance between the old and new delay.
                    const int32_t position = static_cast<int32_t> (d * 8192.0f);
                    tapPosition[0][k] = position;
                    tapPosition[1][k] = position;
                }
            }

            SmoothedGain& gainL = tapGain[k];
            SmoothedGain& gainR = tapGain[6 + k];
            // Either line can feed either bus, so both pointers may name the same block;
            // readLinearAddPair allows for that.
            float* busL = wet[c.tapAssign[k] != 0 ? 1 : 0].data();
            float* busR = wet[c.tapAssign[6 + k] != 0 ? 1 : 0].data();

            if (k == c.regenTap && c.stereoMode != 2)
            {
                // Read at full gain and added to the bus separately, so the feedback continues
                // even when this tap's own switch is off. Overwriting regen is possible here
                // because step 7 has already used its contents.
                tapPosition[0][k] = delayLine[0]->readLinear (regen[0].data(), tapPosition[0][k], d, 1.0f);
                tapPosition[1][k] = delayLine[1]->readLinear (regen[1].data(), tapPosition[1][k], d, 1.0f);
                blockAddScaled (busL, regen[0].data(), gainL.next());
                blockAddScaled (busR, regen[1].data(), gainR.next());
            }
            else
            {
                // Both gains step even when nothing is read, so their ramps keep time. A tap at
                // zero gain is skipped and keeps its old read position, from which it glides when
                // it sounds again outside a re-tap.
                const float gl = gainL.next();
                const float gr = gainR.next();

                if (gl > 0.0f && gr > 0.0f)
                {
                    TapDelayLine::readLinearAddPair (*delayLine[0], *delayLine[1], busL, busR,
                                                     tapPosition[0][k], tapPosition[1][k], d, gl, gr);
                }
                else
                {
                    if (gl > 0.0f)
                        tapPosition[0][k] = delayLine[0]->readLinearAdd (busL, tapPosition[0][k], d, gl);

                    if (gr > 0.0f)
                        tapPosition[1][k] = delayLine[1]->readLinearAdd (busR, tapPosition[1][k], d, gr);
                }
            }
        }

        // 11. Normalise.
        wet[0].scale (N);
        wet[1].scale (N);

        if (c.stereoMode == 2)
        {
            // In this mode the whole normalised tap mix is fed back instead of one tap, so it has
            // to be copied after the scaling.
            regen[0].copyFrom (wet[0]);
            regen[1].copyFrom (wet[1]);
        }

        // 12. Regeneration gain.
        float G = c.regenLevel * (active != 0 ? 1.0f : 0.334f) * fade;

        if (c.stereoMode == 2)
        {
            if (appliedDelayMode == 0)
            {
                G *= normaliserStandardVerb; // N^0.84
            }
            else
            {
                G *= normaliserWideVerb; // N^0.5

                if (c.cvMix < 0.05f)
                    G *= 4.0f * c.cvMix + 0.8f;
            }
        }

        // 13. Regeneration out, for the next block.
        for (int j = 0; j < 2; ++j)
        {
            regen[j].scale (G);
            regen[j].add (denormalGuardBlock);
        }

        // Filtered even while regeneration is off, so the filter's memory is up to date when it is
        // switched on.
        regenFilter.process (regen[0].data(), regen[1].data());

        // 14. Compressor.
        SampleBlock compressed[2];
        // Comes after the feedback has been taken from the buses, so compression shapes what is
        // heard but does not build up in the loop.
        compressor.process (compressed, wet, 0);

        // 15. Wet out.
        blockAddScaled (outputs[0].data(), compressed[0].data(), wetGain[0].next() * o * fade);

        if (numOutputs > 1)
            blockAddScaled (outputs[1].data(), compressed[1].data(), wetGain[1].next() * o * fade);
    }
} // namespace tw::models
