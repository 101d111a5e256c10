// The vocal channel strip's audio path: preparation, the rows applied at a block start, the
// sections' designs and the processing. Audio thread (prepare and reset while no block runs).

#include "models/vocal/FenWarbler.h"

#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/FenMarlin.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/dynamics/Urei1176.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        /** The echo's settings for each delay model: rows 6 to 38 of the drum echo. */
        constexpr float delayModels[7][33] = {
            { 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 190, 1, 0, 2000, 1, 0, 0 },
            { 4.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1.15f, 4.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 210, 50, 0, 2000, 1, 1, 0 },
            { 5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 4, 1, 0, 190, 50, 0, 7000, 50, 0, 0 },
            { 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.12f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 7, 0, 0, 200, 50, 0, 2000, 1, 1, 0 },
            { 4, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 3.8f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 1, 10, 1, 2, 524, 50, -1.7f, 750, 5.2f, 0, 0 },
            { 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 190, 1, 0, 2000, 1, 1, 0 },
            { 2.5f, 2, 0, 0, 0, 1, 0, 0, 0, 1, 1.06f, 2.5f, 2, 0, 0, 0, 1, 0, 0, 0, 1, -2, 1, 1, 0, 0, 190, 1, 0, 2000, 1, 1, 0 },
        };

        // One row for each multi-band model. setupDynamicsModel sends the first four values to the
        // de-box and the last two to the de-esser, and the table below is filled in this field
        // order.
        struct DynamicsModel
        {
            float ratio, attack, release, bandwidth, deEssAttack, deEssRelease;
        };

        // Row 0 is the reference that the others vary: row 1 changes only the bandwidth, from 0.4
        // to 1.0, while row 4 raises the ratio to 5.0 and shortens the attack to 0.015.
        constexpr DynamicsModel dynamicsModels[6] = {
            { 3.4f, 0.02f, 0.5f, 0.4f, 0.001f, 0.1f },
            { 3.4f, 0.02f, 0.5f, 1.0f, 0.001f, 0.1f },
            { 2.0f, 0.04f, 1.0f, 0.4f, 0.004f, 0.3f },
            { 3.4f, 0.08f, 0.5f, 0.4f, 0.015f, 0.1f },
            { 5.0f, 0.015f, 0.5f, 0.4f, 0.001f, 0.1f },
            { 3.4f, 0.005f, 0.2f, 0.4f, 0.001f, 0.05f },
        };

        /** Raises a shared peak to at least `level` (never lowers it); a reader's exchange to 0 in
        between is kept or overtaken by a later, larger block, never lost halfway. */
        void raise (std::atomic<float>& peak, float level) noexcept
        {
            float current = peak.load (std::memory_order_relaxed);

            // A failed exchange reloads current, so the test is made again against the newest
            // value and a spurious failure just retries. With 0.3 stored and a level of 0.5, a
            // reader that swaps in 0 makes the exchange fail; current becomes 0, 0.5 is still
            // larger, and the next attempt stores it. A level that is not a number fails the
            // comparison and is never stored.
            while (level > current && ! peak.compare_exchange_weak (current, level, std::memory_order_relaxed))
            {
            }
        }
    }

    //==============================================================================
    void FenWarbler::reset()
    {
        // Clears the history of every stage but none of the settings, so row values, designs and
        // the sample rate survive and the chain can run on without another prepare.
        for (auto& s : micStage)
            s.reset();
        for (auto& o : oversamplers)
            o.reset();

        tape->reset();
        enhancer->reset();
        fetCompressor->reset();
        opticalCompressor->reset();
        echo->reset();

        deBox.reset();
        deEsser.reset();
        gate.reset();
        limiter.reset();
        convolver.reset();

        for (int c = 0; c < 2; ++c)
        {
            micHighPass[c].clear();
            tapeEmphasis[c].clear();
            tapeDeEmphasis[c].clear();
            tapeDcBlock[c].clear();
            eqVoicing[c].clear();
            for (auto& s : eqSections[c])
                s.clear();
            spaceTone[c].clear();
            preDelay[c]->clear();
        }

        analyser->reset();
        detector = 0.0f;

        for (auto& p : peaks)
            p.store (0.0f, std::memory_order_relaxed);
    }

    // Prepares the mic and tape stages for the rate they really run at, the host rate times the
    // oversampling factor: 48 kHz at a factor of 4 means 192 kHz. Both prepare and the
    // oversampling row use it, so a change of factor leaves the stages behind the front end as
    // they are.
    void FenWarbler::prepareFrontEnd() noexcept
    {
        const float r = sampleRate * static_cast<float> (oversampling);

        for (int c = 0; c < 2; ++c)
        {
            micStage[c].setSampleRate (r);
            micHighPass[c].setSampleRate (r);
            tapeEmphasis[c].setSampleRate (r);
            tapeDeEmphasis[c].setSampleRate (r);
            tapeDcBlock[c].setSampleRate (r);
        }

        // The designs follow the rate changes above, since they turn frequencies in hertz into
        // coefficients for the rate in force.
        setupMicModel();
        setupMicHighPass();
        tape->prepare (r, numInputs, numInputs);
        tapeDcBlock[0].designHighPass (35.0f);
        tapeDcBlock[1].copyCoefficients (tapeDcBlock[0]);
        setupTapeModel();
    }

    void FenWarbler::prepare (float rate, int inputs, int outputs)
    {
        // Waiting rows are taken first, so a new oversampling factor is already in force when
        // prepareFrontEnd computes its rate.
        takeControls();

        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        // A negative output count means as many outputs as inputs, while 0 is clamped to 1.
        numOutputs = outputs < 0 ? numInputs : std::clamp (outputs, 1, 2);

        prepareFrontEnd();

        enhancer->prepare (sampleRate, numInputs, numInputs);
        deBox.prepare (sampleRate, numInputs);
        deEsser.prepare (sampleRate, numInputs);
        gate.prepare (sampleRate, numInputs);
        fetCompressor->prepare (sampleRate, numInputs, numInputs);
        opticalCompressor->prepare (sampleRate, numInputs, numInputs);
        analyser->setSampleRate (sampleRate, numInputs);

        for (int c = 0; c < 2; ++c)
        {
            eqVoicing[c].setSampleRate (sampleRate);
            for (auto& s : eqSections[c])
                s.setSampleRate (sampleRate);
            spaceTone[c].setSampleRate (sampleRate);
        }

        // -1 names no single band, so the voicing and all bands are designed again for the new
        // rate.
        designEqualiser (-1);

        // The stages from here on run after process has copied a mono signal to the second output,
        // so they are prepared for numOutputs and not for numInputs.
        convolver.prepare (sampleRate, numOutputs);
        designSpaceTone();
        echo->prepare (sampleRate, numOutputs, numOutputs);
        limiter.prepare (sampleRate, numOutputs);

        displayRate = sampleRate;
        eqDirty.store (true);

        // The convolver builds its engines for the rate and channel count it was prepared with:
        // a response loaded before a change of either is built again for the new ones.
        if (loadedRate != sampleRate || loadedChannels != numOutputs)
            loadResponse (spaceModel, reverbTimeMult);
    }

    //==============================================================================
    void FenWarbler::applyParameter (int index, float v, float n) noexcept
    {
        // A section's solo row directly follows its power row, so one table serves both. These
        // rows return before the switch, and a power row is turned round on the way: off means
        // muted.
        for (int s = 0; s < 9; ++s)
        {
            if (index == sectionPowerRows[s])
            {
                sections.setMute (s, n < 0.5f);
                return;
            }

            if (index == sectionPowerRows[s] + 1)
            {
                sections.setSolo (s, n > 0.5f);
                return;
            }
        }

        switch (index)
        {
            case Row::micPreModel:
                micModel = static_cast<int> (v);
                setupMicModel();
                break;
            // The 3 dB added here are taken off again by micLevel, so with both rows at 0 the net
            // gain is 1 but the mic stage between them is driven 3 dB harder.
            case Row::micGain: micGain.setValue (units::dbToGain (v + 3.0f)); break;
            case Row::micPhase: micGain.setFactorB (n > 0.5f ? -1.0f : 1.0f); break;
            case Row::micLevel: micLevel.setValue (units::dbToGain (v - 3.0f)); break;
            case Row::tapeModel:
                tapeModel = static_cast<int> (v);
                setupTapeModel();
                break;
            case Row::tapeAmount:
                tapeAmount = v;
                // For models 8 and 9 the amount is built into the drive, the clipper limits and,
                // for model 8, the shelves, so a new amount means a new design. The other models
                // only shift levels inside the tape unit.
                if (tapeModel == 8 || tapeModel == 9)
                {
                    setupTapeModel();
                }
                else
                {
                    // Record and playback levels move in opposite directions: an amount of 6
                    // records at +3 dB and plays back at -3 dB, which changes how hard the tape is
                    // driven more than the loudness.
                    tape->setParameter (CakeTapeSim::Row::recLevel, v - 3.0f, false);
                    tape->setParameter (CakeTapeSim::Row::playBackLevel, 3.0f - v, false);
                }
                break;
            case Row::tapeBlend:
                tapeBlend = n;
                tape->setParameterNormalised (CakeTapeSim::Row::blend, n, false);
                break;
            case Row::tapeLevel: tapeLevel.setValue (units::dbToGain (v)); break;
            case Row::enhancerModel:
                enhancerModel = static_cast<int> (v);
                setupEnhancerModel();
                break;
            case Row::enhancerAmount:
                // The dry part falls by less than a third while the wet part rises from nothing:
                // at half amount the mix is 85 dry and 50 wet, at full amount 70 and 100.
                enhancer->setParameter (FenMarlin::Row::dry, (1.0f - 0.3f * n) * 100.0f, false);
                enhancer->setParameter (FenMarlin::Row::wet, n * 100.0f, false);
                break;
            case Row::enhancerLevel: enhancer->setParameter (FenMarlin::Row::level, v, false); break;
            case Row::multiBModel:
                multiModel = static_cast<int> (v);
                setupDynamicsModel();
                break;
            // Each unit of amount lowers the threshold by 1.5 dB, so 10 puts it at -15 dB.
            case Row::deBoxAmount: deBox.setThreshold (units::dbToGain (-1.5f * v)); break;
            case Row::deBoxFreq: deBox.setFrequency (v); break;
            case Row::deEsserAmount: deEsser.setAmountDb (v); break;
            case Row::deEsserFreq: deEsser.setFrequency (v); break;
            case Row::multiBLevel: multiLevel.setValue (units::dbToGain (v)); break;
            case Row::comprModel:
                comprModel = static_cast<int> (v);
                setupCompressorModel();
                break;
            case Row::comprAmount:
                // Both compressors get the amount although just one of them runs, so changing the
                // model finds the other one already in step. For this one the output gives back
                // half of what the input gains: 20 sets the input to -10 dB and the output to -4
                // dB.
                fetCompressor->setParameter (Urei1176::Row::input, v - 30.0f, false);
                fetCompressor->setParameter (Urei1176::Row::output, 6.0f - 0.5f * v, false);
                // The normalised amount uses only part of each control's travel: reduction goes
                // from 0 to 0.7 and gain from 0.2 to 0.6, so half amount gives 0.35 and 0.4.
                opticalCompressor->setParameterNormalised (DynamicsLA2A::Row::peakReduction, 0.7f * n, false);
                opticalCompressor->setParameterNormalised (DynamicsLA2A::Row::gain, 0.4f * n + 0.2f, false);
                break;
            case Row::comprTime:
                comprTime = n;
                setupCompressorTimes();
                break;
            case Row::comprLfSens:
                fetCompressor->setParameterNormalised (Urei1176::Row::lfSens, n, false);
                opticalCompressor->setParameterNormalised (DynamicsLA2A::Row::sidechain, n, false);
                break;
            case Row::comprLevel:
                fetCompressor->setParameter (Urei1176::Row::masterOutput, v, false);
                opticalCompressor->setParameter (DynamicsLA2A::Row::output, v, false);
                break;
            case Row::eqModel:
                eq.model = static_cast<int> (v);
                designEqualiser (-1);
                break;
            case Row::eqLowCut:
                eq.lowCut = v;
                designEqualiser (VocalEqualiserDesign::lowCut);
                break;
            case Row::eqLowGain:
                // The equaliser's gains are kept as -1 to 1 with 0 in the middle, and the design
                // turns them into a curve for the chosen model. Only the band concerned is
                // designed again.
                eq.lowGain = 2.0f * n - 1.0f;
                designEqualiser (VocalEqualiserDesign::low);
                break;
            case Row::eqLowFreq:
                eq.lowFreq = v;
                designEqualiser (VocalEqualiserDesign::low);
                break;
            case Row::eqMidGain:
                eq.midGain = 2.0f * n - 1.0f;
                designEqualiser (VocalEqualiserDesign::mid);
                break;
            case Row::eqMidFreq:
                eq.midFreq = v;
                designEqualiser (VocalEqualiserDesign::mid);
                break;
            case Row::eqHighGain:
                eq.highGain = 2.0f * n - 1.0f;
                designEqualiser (VocalEqualiserDesign::high);
                break;
            case Row::eqHighFreq:
                eq.highFreq = v;
                designEqualiser (VocalEqualiserDesign::high);
                break;
            case Row::eqLevel: eqLevel.setValue (units::dbToGain (v)); break;
            case Row::spaceAmount: spaceAmount.setValue (n); break;
            // 0 gives a width of 1, where the cross terms in process vanish and each side keeps
            // its own reverb. -10 gives 0, where both sides get the same sum of the two.
            case Row::spaceWide: spaceWide = v / 10.0f + 1.0f; break;
            case Row::spaceTone:
                spaceToneValue = v / 10.0f;
                designSpaceTone();
                break;
            case Row::spaceLevel: spaceLevel.setValue (units::dbToGain (v)); break;
            case Row::delayModel:
                delayModel = static_cast<int> (v);
                setupDelayModel();
                break;
            case Row::delayAmount:
                // The delayLevel smoother follows the amount and not the level row: it adds up to
                // 4 dB as the echo is mixed in. The level row goes to the echo's own output level
                // below.
                echo->setParameterNormalised (BinsonEchorec::Row::mix, n, false);
                delayLevel.setValue (units::dbToGain (4.0f * n));
                break;
            case Row::delayTime: echo->setParameter (BinsonEchorec::Row::time, v, false); break;
            case Row::syncSpeed: echo->setParameter (BinsonEchorec::Row::syncSpeed, v, false); break;
            case Row::delaySyncOnOff: echo->setParameter (BinsonEchorec::Row::syncOnOff, v, false); break;
            case Row::delayLevel: echo->setParameter (BinsonEchorec::Row::outLevel, v, false); break;
            case Row::limiterThreshold:
            {
                // The two gains multiply to dbToGain (-v) whatever m is. With a normalised value
                // of 0.5, m is 0.875, and a threshold of -6 dB then gives about 2.0 / 0.875 = 2.28
                // for the first gain.
                const float m = 0.15f * n + 0.8f;
                limiter.setGains (units::dbToGain (-v) / m, m);
                break;
            }
            // Both master rows share this branch. The off value at the bottom of the range gives a
            // gain of exactly 0 and not just a very small one.
            case Row::masterLeft:
            case Row::masterRight:
                (index == Row::masterLeft ? masterLeft : masterRight).setValue (v <= kParameterOffValue ? 0.0f : units::dbToGain (v));
                break;
            case Row::masterStereoMode: monoSum = n < 0.5f; break;
            case Row::oversampling:
            {
                const int factor = units::oversamplingFactorOf (v);

                // The oversamplers are set and cleared only when the factor really changes, so a
                // repeated value does not interrupt their history. At a factor of 1 process goes
                // past them, and they are left alone.
                if (factor != oversampling)
                {
                    oversampling = factor;

                    if (factor > 1)
                        for (auto& o : oversamplers)
                        {
                            o.setFactor (factor);
                            o.reset();
                        }
                }

                // This reads the factor stored above and so must come after it. Without it the
                // front end would keep coefficients for the old rate: a 65 Hz high-pass designed
                // for a factor of 1 would cut at about 260 Hz when run at 4.
                prepareFrontEnd();
                break;
            }
            case Row::eqPosition: eqEarly = n < 0.5f; break;
            case Row::micPreHpf:
                micHighPassOn = v > 0.5f;
                setupMicHighPass();
                break;
            // The depth is a time in seconds; process multiplies it by the sample rate to get the
            // pre-delay in samples.
            case Row::spaceDepth: spaceDepth = v; break;
            case Row::eqHpfOnOff:
                eq.lowCutOn = v > 0.5f;
                designEqualiser (VocalEqualiserDesign::lowCut);
                break;
            case Row::deboxCueOnOff: deBox.setCueTarget (v > 0.5f ? 1.0f : 0.0f); break;
            case Row::deEsserCueOnOff: deEsser.setCueTarget (v > 0.5f ? 1.0f : 0.0f); break;
            case Row::expanderGate:
                // At -59 dB or below the gate is taken out of the path altogether, and process
                // applies just the fixed gain in its place.
                gateOn = v > -59.0f;
                gate.setThreshold (units::dbToGain (v));
                break;
            default: break; // 45 and 72 were handled by the setter (the response load)
        }
    }

    //==============================================================================
    void FenWarbler::setupMicModel() noexcept
    {
        // The settings of one mic model: a high-pass corner for the post filter, then a shelf
        // before and a shelf after the stage, each with a flag that picks high or low, and last
        // the voicing, the drive and the first three polynomial coefficients.
        struct MicModel
        {
            float harmonicsHz, inHz, inRatio;
            bool inHigh;
            float outHz, outRatio;
            bool outHigh;
            int voicing;
            float drive, p0, p1, p2;
        };

        // Built once, at the first call, because std::pow is not a constant expression. The shelf
        // ratios are powers of ten, so an exponent of 0.03 is a gain of 1.07, or 0.6 dB.
        static const MicModel models[4] = {
            { 12.0f, 80.0f, std::pow (10.0f, 0.03f), false, 4000.0f, std::pow (10.0f, -0.04f), true, 0, 0.5f, 0.25f, 0.1f, 0.05f },
            { 12.0f, 1000.0f, std::pow (10.0f, -0.015f), false, 12000.0f, std::pow (10.0f, -0.09f), true, 1, 1.0f, 0.25f, 0.1f, 0.05f },
            { 12.0f, 90.0f, std::pow (10.0f, 0.06f), false, 5000.0f, std::pow (10.0f, 0.055f), true, 0, 0.6f, 0.2f, 0.05f, 0.1f },
            { 40.0f, 50.0f, std::pow (10.0f, 0.225f), false, 48.0f, std::pow (10.0f, 0.2f), false, 0, 0.3f, 0.2f, 0.05f, 0.1f },
        };

        // Model 0 means no mic stage: front does not call it then, so the settings of the model
        // before can stay in place. Models 1 to 4 use table rows 0 to 3.
        if (micModel < 1 || micModel > 4)
            return;

        const auto& m = models[micModel - 1];
        auto& s = micStage[0];
        s.getPostFilter().designHighPass (m.harmonicsHz);

        if (m.inHigh)
            s.getInputFilter().designHighShelf (m.inHz, m.inRatio);
        else
            s.getInputFilter().designLowShelf (m.inHz, m.inRatio);

        if (m.outHigh)
            s.getOutputFilter().designHighShelf (m.outHz, m.outRatio);
        else
            s.getOutputFilter().designLowShelf (m.outHz, m.outRatio);

        s.setVoicing (m.voicing);
        s.setDrive (m.drive);
        s.setPolynomial (m.p0, m.p1, m.p2, 0.0f, 0.0f, 0.0f);
        // The design is done on channel 0 alone and copied once it is complete, which keeps the
        // two channels alike.
        micStage[1].copySettings (s);
    }

    void FenWarbler::setupMicHighPass() noexcept
    {
        // Switched off, the filter becomes unity instead of being skipped, so front can run it
        // without a test of its own.
        if (micHighPassOn)
            micHighPass[0].designHighPass (65.0f, 1.7f);
        else
            micHighPass[0].setUnity();

        micHighPass[1].copyCoefficients (micHighPass[0]);
    }

    // Models 8 and 9 are built here from a drive, two shelves and a clipper, while the others are
    // presets of the tape unit. front makes the same distinction when it picks the path to run, so
    // a new built-in model has to be added in both places and in the amount row.
    void FenWarbler::setupTapeModel() noexcept
    {
        static constexpr float settings[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 2, 1, 0 }, { 0, 0, 0.1f }, { 1, 0, 0.15f } };
        const float a = tapeAmount;

        if (tapeModel == 8)
        {
            // k reaches 1 at an amount of 15, and a negative amount only lowers the drive. At 7.5,
            // k is 0.5: the drive is 4 + 7.5 = 11.5 dB, s is 0.675 and the clipper's limits close
            // in to about plus and minus 0.61.
            const float k = a > 0.0f ? a / 15.0f : 0.0f;
            tapeDrive = units::dbToGain (8.0f * k + a);
            // The clipper's limits shrink with the amount; they are held above 0 so the curve
            // never collapses or turns over at the top of the range.
            const float s = std::max (0.05f, 1.0f - 0.65f * k);
            tapeClipper.setup (0.9f * s, -0.9f * s, Clipper::quadraticKnee, 0.6f * s, -0.45f * s);
            tapeEmphasis[0].designDoubleShelf (500.0f, units::dbToGain (-10.0f * k), 3000.0f, units::dbToGain (-6.0f * k));
            tapeDeEmphasis[0].designDoubleShelf (500.0f, units::dbToGain (5.0f * k), 7000.0f, units::dbToGain (-4.0f * k));
        }
        else if (tapeModel == 9)
        {
            tapeDrive = units::dbToGain (a);
            // Model 9 closes its clipper in by a thirtieth for each unit of amount: 15 gives s =
            // 0.5, with limits at plus and minus 0.35 and knees at 0.3. Its shelves do not move
            // with the amount.
            const float k = a > 0.0f ? a / 30.0f : 0.0f;
            const float s = 1.0f - k;
            tapeClipper.setup (0.7f * s, -0.7f * s, Clipper::quadraticKnee, 0.6f * s, -0.6f * s);
            tapeEmphasis[0].designLowShelf (3.0f, 400.0f, 1.42f, 1.42f);
            tapeDeEmphasis[0].designLowShelf (-4.0f, 400.0f, 1.42f, 1.42f);
        }
        else
        {
            // A model outside 0 to 7 falls back to preset 0. The return leaves out the copies
            // below, as the shelves they concern are used by models 8 and 9 only.
            const int m = tapeModel >= 0 && tapeModel <= 7 ? tapeModel : 0;
            tape->setParameter (CakeTapeSim::Row::tapeSpeed, settings[m][0], false);
            tape->setParameter (CakeTapeSim::Row::bias, settings[m][1], false);
            tape->setParameter (CakeTapeSim::Row::wowFlutter, settings[m][2], false);
            return;
        }

        tapeEmphasis[1].copyCoefficients (tapeEmphasis[0]);
        tapeDeEmphasis[1].copyCoefficients (tapeDeEmphasis[0]);
    }

    void FenWarbler::setupEnhancerModel() noexcept
    {
        // The columns are the enhancer's model, its vocalMod row and its compression; rows 1, 3
        // and 4 differ only in compression, with 50, 20 and 80.
        static constexpr float settings[5][3] = { { 0, 0, 50 }, { 0, 1, 50 }, { 1, 0, 50 }, { 0, 1, 20 }, { 0, 1, 80 } };
        const int m = std::clamp (enhancerModel, 0, 4);
        enhancer->setParameter (FenMarlin::Row::model, settings[m][0], false);
        enhancer->setParameter (FenMarlin::Row::vocalMod, settings[m][1], false);
        enhancer->setParameter (FenMarlin::Row::compression, settings[m][2], false);
    }

    void FenWarbler::setupDynamicsModel() noexcept
    {
        const auto& m = dynamicsModels[std::clamp (multiModel, 0, 5)];
        deBox.setModel (m.ratio, m.attack, m.release, m.bandwidth);
        deEsser.setTimes (m.deEssAttack, m.deEssRelease);
    }

    // Picks the compressor that process will call and sets its character. timeBase is used for the
    // FET unit alone, so models 3 and 4 leave it as it was. An unknown model is treated like model
    // 0.
    void FenWarbler::setupCompressorModel() noexcept
    {
        switch (comprModel)
        {
            case 1:
                currentCompressor = fetCompressor.get();
                fetCompressor->setParameter (Urei1176::Row::revision, 1.0f, false);
                fetCompressor->setParameter (Urei1176::Row::ratio, 3.0f, false);
                timeBase = 0.3f;
                break;
            case 2:
                currentCompressor = fetCompressor.get();
                fetCompressor->setParameter (Urei1176::Row::revision, 0.0f, false);
                fetCompressor->setParameter (Urei1176::Row::ratio, 1.0f, false);
                timeBase = 0.5f;
                break;
            case 3:
            case 4:
                currentCompressor = opticalCompressor.get();
                opticalCompressor->setParameter (DynamicsLA2A::Row::model, comprModel == 3 ? 0.0f : 1.0f, false);
                break;
            default:
                currentCompressor = fetCompressor.get();
                fetCompressor->setParameter (Urei1176::Row::revision, 1.0f, false);
                fetCompressor->setParameter (Urei1176::Row::ratio, 0.0f, false);
                timeBase = 0.5f;
                break;
        }

        meterFromOptical.store (currentCompressor == opticalCompressor.get(), std::memory_order_relaxed);
        // The times depend on timeBase, which may just have changed, so they have to be sent again
        // after the switch.
        setupCompressorTimes();
    }

    void FenWarbler::setupCompressorTimes() noexcept
    {
        fetCompressor->setParameterNormalised (Urei1176::Row::attack, timeBase + 0.7f * comprTime, false);
        fetCompressor->setParameterNormalised (Urei1176::Row::release, timeBase - 0.7f * comprTime, false);
        opticalCompressor->setParameter (DynamicsLA2A::Row::timeConstantModifier, 2.0f * comprTime - 1.0f, false);
    }

    void FenWarbler::setupDelayModel() noexcept
    {
        // All 33 rows are written for each model, so nothing of the model before is left over. A
        // number outside 1 to 6 uses the first set.
        const int m = delayModel >= 1 && delayModel <= 6 ? delayModel : 0;

        for (int row = 0; row < 33; ++row)
            echo->setParameter (6 + row, delayModels[m][row], false);
    }

    // One tone value tilts the reverb around two shelves: the low end gains 6 dB at -1 while the
    // high end loses 6 dB, and at +1 the low end loses 3 dB while the high end gains 10 dB.
    // Between -0.35 and 0.35 only the high shelf moves.
    void FenWarbler::designSpaceTone() noexcept
    {
        const float t = spaceToneValue;
        float low, high;

        if (t < -0.35f)
        {
            const float u = -0.35f - t;
            low = 6.0f * u / 0.65f;
            high = -3.0f - 3.0f * u / 0.65f;
        }
        else if (t < 0.35f)
        {
            low = -0.1f;
            high = 3.0f * t / 0.35f;
        }
        else
        {
            // u counts from the edge of the middle range, so the high shelf carries on from the 3
            // dB reached there. A tone of 0.5 gives u = 0.15, a low shelf of about -0.7 dB and a
            // high shelf of about 4.6 dB.
            const float u = t - 0.35f;
            low = -3.0f * u / 0.65f;
            high = 3.0f + 7.0f * u / 0.65f;
        }

        spaceTone[0].designDoubleShelf (500.0f, units::dbToGain (low), 2000.0f, units::dbToGain (high));
        spaceTone[1].copyCoefficients (spaceTone[0]);
    }

    // Designs one band on channel 0, or the voicing and all bands when the number matches none of
    // them. The band constants are also the indices into eqSections, so they must stay below
    // numBands.
    void FenWarbler::designEqualiser (int band) noexcept
    {
        auto* s = eqSections[0];

        switch (band)
        {
            case VocalEqualiserDesign::low: VocalEqualiserDesign::designLow (eq, s[band]); break;
            case VocalEqualiserDesign::mid: VocalEqualiserDesign::designMid (eq, s[band]); break;
            case VocalEqualiserDesign::high: VocalEqualiserDesign::designHigh (eq, s[band]); break;
            case VocalEqualiserDesign::lowCut: VocalEqualiserDesign::designLowCut (eq, s[band]); break;
            default: VocalEqualiserDesign::designAll (eq, eqVoicing[0], s); break;
        }

        // All sections are copied even after a change to one band, so the second channel cannot
        // fall out of step with the first.
        eqVoicing[1].copyCoefficients (eqVoicing[0]);
        for (int b = 0; b < VocalEqualiserDesign::numBands; ++b)
            eqSections[1][b].copyCoefficients (s[b]);
    }

    //==============================================================================
    void FenWarbler::raisePeaks (int pair, const SampleBlock* blocks, int channels) noexcept
    {
        // Each stage owns two neighbouring slots, left then right: pair 3 uses slots 6 and 7. A
        // mono signal leaves the right slot untouched.
        raise (peaks[2 * pair], blockPeak (blocks[0].data()));

        if (channels > 1)
            raise (peaks[2 * pair + 1], blockPeak (blocks[1].data()));
    }

    // Runs the mic and tape stages over one block and leaves the result in dst. src is worked on
    // in place and does not survive, so a caller passes a copy. With oversampling this runs
    // several times for each host block.
    void FenWarbler::front (SampleBlock* dst, SampleBlock* src) noexcept
    {
        const int nc = numInputs;

        if (sections.isAudible (micPre))
        {
            // The smoothers take one step for each call, so at a factor of 4 they advance four
            // times in a host block. While the section is off they stand still.
            const float g1 = micGain.next();
            const float g2 = micLevel.next();

            for (int c = 0; c < nc; ++c)
            {
                src[c].scale (g1);

                // dst[0] is only lent to the stage for both channels in turn; the result is read
                // from src, and dst is filled completely further down.
                if (micModel != 0)
                    micStage[c].process (src[c], dst[0]);

                src[c].scale (g2);
                micHighPass[c].processInPlace (src[c].data());
            }

            raisePeaks (0, src, nc);
        }

        if (! sections.isAudible (tapeSection))
        {
            // The caller reads dst whatever is switched on, so a silent tape section still has to
            // pass the signal over.
            for (int c = 0; c < nc; ++c)
                dst[c].copyFrom (src[c]);
            return;
        }

        if (tapeModel == 8 || tapeModel == 9)
        {
            for (int c = 0; c < nc; ++c)
            {
                dst[c].setScaled (src[c], tapeDrive);
                tapeEmphasis[c].processInPlace (dst[c].data());
                tapeClipper.process (dst[c].data(), kBlockSize);
                // Model 8 has uneven knees, 0.6 against -0.45, so its clipping shifts the mean of
                // the signal; the 35 Hz high-pass takes that shift out again.
                tapeDcBlock[c].processInPlace (dst[c].data());
                tapeDeEmphasis[c].processInPlace (dst[c].data());
            }
        }
        else
        {
            tape->process (dst, src, 0);
        }

        const float g = tapeLevel.next();

        for (int c = 0; c < nc; ++c)
        {
            blockCrossfade (dst[c].data(), src[c].data(), 1.0f - tapeBlend);
            dst[c].scale (g);
        }

        raisePeaks (1, dst, nc);
    }

    // The voicing carries the signal from src to dst and the bands then work in dst, so src stays
    // unchanged. process calls this at most once in a block, which gives the level smoother a
    // single step.
    void FenWarbler::runEqualiser (SampleBlock* dst, const SampleBlock* src, int channels) noexcept
    {
        const float g = eqLevel.next();

        for (int c = 0; c < channels; ++c)
        {
            eqVoicing[c].process (dst[c].data(), src[c].data());

            for (auto& s : eqSections[c])
                s.processInPlace (dst[c].data());

            dst[c].scale (g);
        }

        raisePeaks (5, dst, channels);
    }

    // The signal moves back and forth between work and outputs, with stages reading one and
    // writing the other. A stage that is off must still leave the signal in the buffer the next
    // one reads, by a copy or by not touching it, and a new stage has to keep to this. The chain
    // has ni channels up to the copy into outputs[1] and no channels after it.
    void FenWarbler::process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains)
    {
        takeControls();
        const int ni = numInputs, no = numOutputs;

        if (active == 0)
        {
            for (int c = 0; c < no; ++c)
            {
                // With one input and two outputs, both outputs take input 0. The extra delay is
                // applied only when oversampling is on, the one case in which the active path goes
                // through the oversamplers.
                outputs[c].copyFrom (inputs[std::min (c, ni - 1)]);

                if (oversampling > 1)
                    oversamplers[c].delayDry (outputs[c]);
            }

            return;
        }

        // Front end, at the oversampled rate.
        if (oversampling == 1)
        {
            // front changes its source, and the inputs are const, so it gets a copy in work.
            for (int c = 0; c < ni; ++c)
                work[c].copyFrom (inputs[c]);

            front (outputs, work);
        }
        else
        {
            for (int c = 0; c < ni; ++c)
                oversamplers[c].upsample (upsampled[c], inputs[c]);

            // The upsampled signal is longer than a block by the oversampling factor, so it goes
            // through front in block-sized parts, in order of time because the filters carry their
            // state from one to the next. At a factor of 2 the parts start at 0 and kBlockSize.
            // Each result replaces the part it came from.
            for (int part = 0; part < oversampling; ++part)
            {
                for (int c = 0; c < ni; ++c)
                    frontIn[c].load (upsampled[c] + part * kBlockSize);

                front (frontOut, frontIn);

                for (int c = 0; c < ni; ++c)
                    std::copy (frontOut[c].data(), frontOut[c].data() + kBlockSize, upsampled[c] + part * kBlockSize);
            }

            for (int c = 0; c < ni; ++c)
                oversamplers[c].downsample (outputs[c].data(), upsampled[c]);
        }

        // Enhancer.
        if (sections.isAudible (enhancerSection))
        {
            enhancer->process (work, outputs, 0);
            raisePeaks (2, work, ni);
        }
        else
        {
            // From here on work holds the signal, so it has to be filled even when the enhancer is
            // off.
            for (int c = 0; c < ni; ++c)
                work[c].copyFrom (outputs[c]);
        }

        // The analyser is fed ahead of both equaliser positions, so it shows the signal before
        // equalisation wherever the equaliser sits.
        analyser->pushBlock (work);

        // Read once for both positions, so the equaliser runs either here or after the compressor
        // in a given block, and not twice.
        const bool eqRuns = sections.isAudible (eqSection);

        if (eqRuns && eqEarly)
        {
            for (int c = 0; c < ni; ++c)
                scratch[c].copyFrom (work[c]);

            runEqualiser (work, scratch, ni);
        }

        // MultiB: the de-box, then the de-esser.
        if (sections.isAudible (multiSection))
        {
            // Two stages in a row bring the signal back to work without a copy, and a section that
            // is off needs none either.
            deBox.process (outputs, work);
            deEsser.process (work, outputs);
            const float g = multiLevel.next();

            for (int c = 0; c < ni; ++c)
                work[c].scale (g);

            raisePeaks (3, work, ni);
            deBoxMeter.store (deBox.meter(), std::memory_order_relaxed);
            deEsserMeter.store (deEsser.meter(), std::memory_order_relaxed);
        }

        {
            float t = blockPeak (work[0].data());
            if (ni > 1)
                t = std::max (t, blockPeak (work[1].data()));

            // The detector jumps to a higher peak at once and falls by a fixed share of the
            // distance each block: from 1.0 into silence it reads 0.98, then 0.96 at 44.1 kHz.
            // Above 48 kHz blocks are shorter, so the share is halved.
            if (t > detector)
                detector = t;
            else
                detector += (t - detector) * (sampleRate > 48000.0f ? 0.01f : 0.02f);

            // Ends the decay at 0 once it is below -80 dB. The negated comparison also catches a
            // value that is not a number, which would otherwise stay in the detector for good.
            if (! (detector >= 1.0e-4f))
                detector = 0.0f;

            detectorMeter.store (detector, std::memory_order_relaxed);
        }

        // Compr: the gate, then the compressor between a 1.5 and a 1/1.5 gain.
        if (sections.isAudible (comprSection))
        {
            // Both branches leave the signal in outputs at 1.5 times its level, about 3.5 dB up,
            // which is what the compressor is fed.
            if (gateOn)
            {
                gate.process (outputs, work);
                for (int c = 0; c < ni; ++c)
                    outputs[c].scale (1.5f);
            }
            else
            {
                for (int c = 0; c < ni; ++c)
                    outputs[c].setScaled (work[c], 1.5f);
            }

            currentCompressor->process (work, outputs, 0);

            // Takes the factor of 1.5 off again, so a compressor that does nothing passes the
            // signal at its old level.
            for (int c = 0; c < ni; ++c)
                work[c].scale (0.6666667f);

            raisePeaks (4, work, ni);
        }

        if (eqRuns && ! eqEarly)
        {
            runEqualiser (outputs, work, ni);
        }
        else
        {
            // An equaliser that already ran, or is off, still leaves the signal in work, while the
            // stages below expect it in outputs.
            for (int c = 0; c < ni; ++c)
                outputs[c].copyFrom (work[c]);
        }

        // A mono signal becomes two equal channels before the reverb, so the reverb and the echo
        // can still make it stereo.
        if (no > ni)
            outputs[1].copyFrom (outputs[0]);

        // Space.
        if (sections.isAudible (spaceSection))
        {
            const float a = spaceAmount.next();
            const float b = spaceLevel.next();
            // The dry signal stays at full level up to an amount of 0.6 and then gives way: 0.8
            // leaves 0.8 of it and 1.0 leaves 0.6. The two pieces meet at 1.0, so there is no
            // step.
            const float k = a > 0.6f ? 1.6f - a : 1.0f;
            // A depth of 0.02 s at 48 kHz is 960 samples. The lower limit of 32 samples holds even
            // at zero depth, and the upper one stays a block short of the longest delay.
            const int d = std::clamp (static_cast<int> (spaceDepth * sampleRate), 32, preDelay[0]->maxLinearDelay() - kBlockSize);
            const float q = 0.11f * a * b;
            const float w = spaceWide;

            // The reverb goes into work while outputs keeps the dry signal for the mix below.
            convolver.process (work, outputs);

            for (int c = 0; c < no; ++c)
            {
                preDelay[c]->write (work[c]);
                preDelay[c]->read (work[c].data(), d);
                spaceTone[c].processInPlace (work[c].data());
            }

            float* l = outputs[0].data();
            const float* wl = work[0].data();

            if (no < 2)
            {
                // With one channel there is no opposite side to mix in, so the width only scales
                // the reverb: a width of 1 gives 2 * q.
                for (int i = 0; i < kBlockSize; ++i)
                    l[i] = l[i] * b * k + wl[i] * (1.0f + w) * q;
            }
            else
            {
                float* r = outputs[1].data();
                const float* wr = work[1].data();

                for (int i = 0; i < kBlockSize; ++i)
                {
                    const float dryL = l[i], dryR = r[i];
                    // At a width of 1 each side gets 2 * q of its own reverb and none of the
                    // other. At 2 it gets 3 * q of its own less q of the other, which spreads the
                    // image; the two shares add up to 2 * q at any width.
                    l[i] = dryL * b * k + wl[i] * (1.0f + w) * q + wr[i] * (1.0f - w) * q;
                    r[i] = dryR * b * k + wl[i] * (1.0f - w) * q + wr[i] * (1.0f + w) * q;
                }
            }

            raisePeaks (6, outputs, no);
        }

        // Delay.
        if (sections.isAudible (delaySection))
        {
            echo->process (work, outputs, 0);
            const float g = delayLevel.next();

            for (int c = 0; c < no; ++c)
                work[c].scale (g);

            raisePeaks (7, work, no);
        }
        else
        {
            // The limiter reads work, so the signal has to move there with the echo off as well.
            for (int c = 0; c < no; ++c)
                work[c].copyFrom (outputs[c]);
        }

        // Limiter.
        if (sections.isAudible (limiterSection))
        {
            limiter.process (outputs, work);

            // The clipper comes after the limiter and acts on what still leaves it. It belongs to
            // this section and is left out together with it.
            for (int c = 0; c < no; ++c)
                outputClipper.process (outputs[c].data(), kBlockSize);
        }
        else
        {
            for (int c = 0; c < no; ++c)
                outputs[c].copyFrom (work[c]);
        }

        limiterMeter.store (limiter.meter(), std::memory_order_relaxed);

        // Master.
        const float gl = masterLeft.next();
        // Both master smoothers advance in each active block, even with one output, where the
        // right gain is not used.
        const float gr = masterRight.next();

        if (no > 1 && monoSum)
        {
            float* l = outputs[0].data();
            float* r = outputs[1].data();

            for (int i = 0; i < kBlockSize; ++i)
            {
                // The average and not the plain sum keeps equal channels at their level: 0.8 on
                // both sides stays 0.8. The two master gains still apply separately, so the mono
                // signal can be louder on one side.
                const float sum = (l[i] + r[i]) * 0.5f;
                l[i] = sum * gl;
                r[i] = sum * gr;
            }
        }
        else
        {
            outputs[0].scale (gl);
            if (no > 1)
                outputs[1].scale (gr);
        }

        // Taken after the master gains and the mono sum, so these two slots show what really
        // leaves the strip.
        raisePeaks (8, outputs, no);
    }
} // namespace tw::models
