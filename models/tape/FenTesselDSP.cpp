/*
 * Turns audio into chorus one block at a time, with a parameter table whose row numbers steer
 * everything. Setters post values, and process and prepare drain them first, so applyParameter
 * runs ahead of the signal work that uses its results. Each block then derives an envelope and a
 * random value, conditions the input into the work blocks, runs the selected section type, and
 * finishes with width, equaliser and dry/wet mix. A second section of the same type is blended
 * into the right output by a fade that moves once per block. The factories at the end differ just
 * in the type they preset.
 */
#include "models/tape/FenTesselDSP.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // The position in this table is the row number that applyParameter switches on, so inserting
    // or moving a row shifts every later case and the group starts below. Each chorus section owns
    // nine consecutive rows: speed, division, sync switch, speed env, depth, depth env, shape,
    // amount, amount env. The dimension groups put four mode switches in front. The name
    // "sync_speed" repeats within a group, first for the division (0 to 15) and then for the
    // on/off switch, so a name does not identify a row.
    const ParameterRow FenTesselDSP::parameterTable[FenTesselDSP::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Input Mode", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "In Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQon", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ1 Gain", nullptr },
        { ParameterCurve::Exponential, 40.0f, 5000.0f, "EQ1 Freq", nullptr },
        { ParameterCurve::ExponentialWithEnds, 0.2f, 20.0f, "EQ1 Q", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ2 Gain", nullptr },
        { ParameterCurve::Exponential, 200.0f, 20000.0f, "EQ2 Freq", nullptr },
        { ParameterCurve::ExponentialWithEnds, 0.2f, 20.0f, "EQ2 Q", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Random", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Timeline Sync on/off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dual on/off", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Stereo", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Mix", "%" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Linear, 0.3f, 2.3f, "Ensemble1 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble1 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Ensemble1 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble1 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble1 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Ensemble1 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble1 Amount Env", nullptr },
        { ParameterCurve::Linear, 0.3f, 2.3f, "Ensemble2 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble2 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Ensemble2 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble2 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble2 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Ensemble2 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Ensemble2 Amount Env", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension1 Mode1", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension1 Mode2", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension1 Mode3", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension1 Mode4", nullptr },
        { ParameterCurve::Exponential, 0.1f, 2.5f, "Dimension1 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension1 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dimension1 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension1 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension1 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dimension1 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension1 Amount Env", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension2 Mode1", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension2 Mode2", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension2 Mode3", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Dimension2 Mode4", nullptr },
        { ParameterCurve::Exponential, 0.1f, 2.5f, "Dimension2 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension2 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dimension2 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension2 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension2 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Dimension2 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Dimension2 Amount Env", nullptr },
        { ParameterCurve::Exponential, 0.1f, 5.0f, "Symphonic1 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic1 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Symphonic1 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic1 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic1 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Symphonic1 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic1 Amount Env", nullptr },
        { ParameterCurve::Exponential, 0.1f, 5.0f, "Symphonic2 Speed", "Hz" },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_speed", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic2 Speed Env", "%" },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Symphonic2 Depth", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic2 Depth Env", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic2 Shape", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Symphonic2 Amount", nullptr },
        { ParameterCurve::Linear, -100.0f, 100.0f, "Symphonic2 Amount Env", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
    };

    // Indexed directly by the division row, so the order is part of the parameter's meaning. The
    // values are not strictly descending: 1/3 (entry 6) comes before 0.375 (entry 7). Example:
    // entry 9 is 1/6 of a whole note, a quarter-note triplet, which lasts 1/3 s at 120 bpm in 4/4.
    const float FenTesselDSP::syncDivisions[16] = { 4.0f, 3.0f, 2.0f, 1.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.375f,
                                                    0.25f, 1.0f / 6.0f, 0.1875f, 0.125f, 1.0f / 12.0f, 0.09375f, 0.0625f, 1.0f / 24.0f };

    namespace
    {
        /** First rows of the type groups: ensemble 1 and 2, dimension 1 and 2 (after their four
        mode switches), symphonic 1 and 2. */
        constexpr int ensembleRows[2] = { 15, 24 };
        // These starts must match the table: ensemble 2 ends at 24 + 9 = 33, and each dimension
        // group takes 4 + 9 = 13 rows, so the second begins at 46.
        constexpr int dimensionRows[2] = { 33, 46 };
        // The first follows the dimension groups at 46 + 13 = 59, the second at 59 + 9 = 68, and
        // the last group ends at row 76, just before "Oversampling" at 77.
        constexpr int symphonicRows[2] = { 59, 68 };
    }

    // Gains and fades are given their resting values directly, so a new model does not ramp up
    // from elsewhere. prepare then makes it usable at 44.1 kHz with one input and two outputs,
    // even before a host calls prepare itself.
    FenTesselDSP::FenTesselDSP()
    {
        inLevel.setValueImmediately (1.0f);
        stereo.setValueImmediately (1.0f);
        mix.setValueImmediately (0.5f);
        outLevel.setValueImmediately (1.0f);
        activeFade.setCurrent (1.0f);
        activeFade.setTarget (1.0f);
        inputClipper.setup (1.85f, -1.85f, Clipper::quadraticKnee, 0.5f, -0.5f);
        for (auto& m : wetMeter)
            m.setFastAttack (false);
        randomLfo.set (0.8f, 0.5f, 4);
        chorusKind = 0;
        dual = 0;
        dualFade = 0.0f;
        prepare (44100.0f, 1, 2);
        // Comes after prepare because prepare drains the inbox, and applying a row writes its
        // normalised value into this cache.
        std::fill (cache, cache + 100, 0.0f);
    }

    // Runs on entry to both prepare and process. Tempo goes to all six sections, including those
    // of the types not selected, so a later change of type finds the current tempo already in
    // place.
    void FenTesselDSP::drainInbox() noexcept
    {
        drainRows();

        if (postedTempo.take())
            for (int k = 0; k < 2; ++k)
            {
                dimension[k].controls.tempo = postedTempo.get();
                ensemble[k].controls.tempo = postedTempo.get();
                symphonic[k].controls.tempo = postedTempo.get();
            }
    }

    // Clears signal state only: filters, detectors, the random source and the sections. Parameter
    // values, the dual and on/off fades and the started flag are left as they are, so a reset does
    // not bring back the instant dual switch of a model that has not yet run.
    void FenTesselDSP::reset()
    {
        for (auto& m : wetMeter)
            m.reset();
        sideFilter.clear();
        // The same floor that process enforces, so the follower restarts from its smallest
        // permitted value and not from zero.
        envelope = 1.0e-6f;
        randomLfo.setPhase (0.0f);
        randomSmoother.clear();
        for (auto& h : inputHighPass)
            h.clear();
        eq.clear();
        for (int k = 0; k < 2; ++k)
        {
            dimension[k].reset();
            symphonic[k].reset();
            ensemble[k].reset();
        }
    }

    void FenTesselDSP::prepare (float rate, int inputs, int outputs)
    {
        // Pending rows go in first, so the designs and section setup below already work with the
        // latest settings.
        drainInbox();

        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        // Zero or a negative output count means "same as the inputs": inputs 2 and outputs -1 give
        // two outputs.
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;

        sideFilter.setSampleRate (sampleRate);
        sideFilter.designHighPass (240.0f);
        eq.setSampleRate (sampleRate);
        eq.topQ = 19.9999905f;
        eq.design();
        inputHighPass[0].setSampleRate (sampleRate);
        inputHighPass[0].designHighPass (16.0f);
        // Both channels share one design but keep separate filter state, so the high-pass is
        // computed once.
        inputHighPass[1].copyCoefficients (inputHighPass[0]);
        // Decay per block that leaves 1 % after half a second. At 44.1 kHz half a second is about
        // 689 blocks of 32 samples, giving a coefficient near 0.9933.
        envelopeCoef = static_cast<float> (std::pow (0.01, 32.0 / (0.5 * sampleRate)));
        for (auto& m : wetMeter)
            m.setSampleRate (sampleRate);
        randomLfo.setSampleRate (sampleRate);
        randomLfo.updateIncrement();
        // This filter receives one value per block, so it is designed for the block rate: 44100 /
        // 32 is about 1378 Hz. With the full sample rate its 3 Hz cutoff would land 32 times too
        // low.
        randomSmoother.setSampleRate (sampleRate / 32.0f);
        randomSmoother.designLowPass (3.0f, 1.2f);

        for (int k = 0; k < 2; ++k)
        {
            symphonic[k].prepare (sampleRate, numInputs, numOutputs);
            ensemble[k].prepare (sampleRate, numInputs, numOutputs);
            dimension[k].prepare (sampleRate, numInputs, numOutputs);
        }

        // Fade step per block for a full dual fade in 0.2 s: about 0.0036 at 44.1 kHz, or some 276
        // blocks.
        dualStep = 32.0f / (0.2f * sampleRate);
    }

    void FenTesselDSP::setTempo (float bpm)
    {
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // too.
        if (! (bpm >= 1.0f && bpm <= 1000.0f))
            return; // a tempo the host should never send keeps the last good one

        postedTempo.post (bpm);
    }

    // Handles the group rows that all three section types treat alike. Offsets 4, 6 and 7 (depth,
    // shape, amount) fall through to the default because their scaling or target differs by type,
    // so the caller applies them. The env rows turn the normalised value into -1 to 1: 0.75
    // becomes 0.5.
    void FenTesselDSP::applyGroupRow (ChorusControls& c, int offset, float v, float n) noexcept
    {
        switch (offset)
        {
            case 0: c.speed = v; break;
            case 1: c.division = syncDivisions[std::clamp (static_cast<int> (v), 0, 15)]; break;
            case 2: c.sync = v > 0.5f; break;
            case 3: c.speedEnv.setValue (2.0f * n - 1.0f); break;
            case 5: c.depthEnv.setValue (2.0f * n - 1.0f); break;
            case 8: c.amountEnv.setValue (2.0f * n - 1.0f); break;
            default: break;
        }
    }

    // Takes each value twice: v in the row's own units and n normalised to 0 to 1. The switch
    // deals with the global rows and returns; what is left belongs to a section group and is
    // located by its offset from the group's first row.
    void FenTesselDSP::applyParameter (int index, float v, float n) noexcept
    {
        if (index < 100)
            cache[index] = n;

        switch (index)
        {
            case 0: chorusKind = std::clamp (static_cast<int> (v), 0, 2); return;
            case 1:
                inLevel.setValue (static_cast<float> (std::pow (10.0, v / 20.0)));
                // The clip limits move against the level: at 0 dB n is 0.5 and they are 1.3 and
                // -1.3, at +15 dB they narrow to 0.8 and -0.8.
                inputClipper.setup (1.8f - n, n - 1.8f, Clipper::quadraticKnee, (1.85f - n) / 2.0f, (n - 1.8f) / 2.0f);
                return;
            case 2:
                eq.on = v > 0.5f;
                eq.design();
                return;
            case 3:
                eq.gain1 = v;
                eq.design();
                return;
            case 4:
                eq.freq1 = v;
                eq.design();
                return;
            case 5:
                eq.q1 = v;
                eq.design();
                return;
            case 6:
                eq.gain2 = v;
                eq.design();
                return;
            case 7:
                eq.freq2 = v;
                eq.design();
                return;
            case 8:
                eq.q2 = v;
                eq.design();
                return;
            case 9:
                // The square root makes the low end of the control act sooner: 25 % already gives
                // half the full depth, 1.2 of 2.4, with a rate setting of 1.4.
                randomDepth = 2.4f * std::sqrt (n);
                randomLfo.setRate (4.0f * n + 0.4f);
                return;
            case 10:
            case 11:
                dual = v > 0.5f ? 1 : 0;
                // Until the first block has run there is no sound to protect from a click, so the
                // fade jumps straight to its end.
                if (started == 0)
                    dualFade = dual != 0 ? 1.0f : 0.0f;
                return;
            case 12: stereo.setValue (2.0f * n); return;
            case 13: mix.setValue (n); return;
            case 14: outLevel.setValue (static_cast<float> (std::pow (10.0, v / 20.0))); return;
            case 77: return; // "Oversampling": kept in the cache only
            default: break;
        }

        for (int k = 0; k < 2; ++k)
        {
            // An offset outside the group, negative or too large, passes on to the next test. Row
            // 41 gives 26 here, then 8 against dimension 1, which is that section's depth; row 24
            // gives 9 for ensemble 1, fails, and matches ensemble 2 at offset 0 on the second
            // pass.
            const int e = index - ensembleRows[k];
            if (e >= 0 && e < 9)
            {
                auto& s = ensemble[k];
                applyGroupRow (s.controls, e, v, n);
                if (e == 4)
                    s.depth.setValue (n);
                else if (e == 6)
                    s.setShape (2.0f * n - 1.0f);
                else if (e == 7)
                    s.amount.setValue (n);
                return;
            }

            // The four mode switches push the common rows up by four, so 4 is subtracted before
            // applyGroupRow sees them. Depth and amount run from 0 to 2 here, unlike the other
            // types.
            const int d = index - dimensionRows[k];
            if (d >= 0 && d < 13)
            {
                auto& s = dimension[k];
                if (d < 4)
                    s.setMode (d, v > 0.5f);
                else if (d == 8)
                    s.depth = 2.0f * n;
                else if (d == 10)
                    s.setShape (2.0f * n - 1.0f);
                else if (d == 11)
                    s.amount.setValue (2.0f * n);
                else
                    applyGroupRow (s.controls, d - 4, v, n);
                return;
            }

            const int y = index - symphonicRows[k];
            if (y >= 0 && y < 9)
            {
                auto& s = symphonic[k];
                applyGroupRow (s.controls, y, v, n);
                // Depth is mapped to 0.3 to 1, so a symphonic section keeps some modulation even
                // with the control at zero.
                if (y == 4)
                    s.depth.setValue (0.7f * n + 0.3f);
                else if (y == 6)
                    s.setShape (2.0f * n - 1.0f);
                else if (y == 7)
                    s.amount.setValue (n);
                return;
            }
        }
    }

    void FenTesselDSP::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        drainInbox();
        takeRequestedActive();
        activeFade.setTarget (active != 0 ? 1.0f : 0.0f);
        // Set after the drain, so rows waiting for the very first block still switch dual without
        // a fade.
        started = 1;

        // The side chain for the envelope, in the left output block as scratch.
        float* side = outputs[0].data();
        // The inputs are read again later for the wet path and the dry mix, so the output blocks
        // must not share memory with them: this scratch use would overwrite the signal.
        if (numInputs == 1)
        {
            sideFilter.process (side, inputs[0].data());
        }
        else
        {
            blockSum (side, inputs[0].data(), inputs[1].data());
            blockScale (side, 0.6f);
            sideFilter.processInPlace (side);
        }

        // One-pole follower on six times the block's RMS level: a steady filtered RMS of 0.1
        // settles at 0.6.
        envelope = 6.0f * std::sqrt (blockEnergy (side) / 32.0f) * (1.0f - envelopeCoef) + envelope * envelopeCoef;
        // The negated test also catches NaN, which would otherwise stay in the recursion for good.
        if (! (envelope >= 1.0e-6f))
            envelope = 1.0e-6f;
        else if (envelope > 1.0e6f)
            envelope = 1.0e6f; // a runaway input keeps the controls finite

        const float r = randomLfo.next();
        // Shifts an LFO value from -1..1 to 0..1 before smoothing, so the sections get one mostly
        // one-sided offset per block.
        const float rnd = randomSmoother.processSample ((r + 1.0f) / 2.0f) * randomDepth;

        const float g = inLevel.next();
        // The high-pass comes after the clipper, so it also removes any constant offset that
        // clipping adds. With a mono input work[1] is not written.
        for (int ch = 0; ch < numInputs; ++ch)
        {
            blockCopyScaled (work[ch].data(), inputs[ch].data(), g);
            inputClipper.process (work[ch].data(), kBlockSize);
            inputHighPass[ch].processInPlace (work[ch].data());
        }

        // Moves on every block, and the second section keeps running until this reaches zero, so
        // switching dual off fades it out instead of cutting it.
        dualFade = std::clamp (dualFade + (dual != 0 ? dualStep : -dualStep), 0.0f, 1.0f);

        switch (chorusKind)
        {
            case 1:
                ensemble[0].process (outputs, work, rnd, envelope);
                if (dualFade > 0.0f)
                    ensemble[1].process (second, work, rnd, envelope);
                break;
            case 2:
                symphonic[0].process (outputs, work, rnd, envelope);
                if (dualFade > 0.0f)
                    symphonic[1].process (second, work, rnd, envelope);
                break;
            default:
                dimension[0].process (outputs, work, rnd, envelope);
                if (dualFade > 0.0f)
                    dimension[1].process (second, work, rnd, envelope);
                break;
        }

        // Only the right channel is blended; the left stays with the first section. At a fade of
        // 0.25 the right output is 0.75 of the first section plus 0.25 of the second.
        if (dualFade > 0.0f && numOutputs == 2)
        {
            if (dualFade < 1.0f)
            {
                blockScale (outputs[1].data(), 1.0f - dualFade);
                blockAddScaled (outputs[1].data(), second[1].data(), dualFade);
            }
            else
            {
                outputs[1].copyFrom (second[1]);
            }
        }

        // Mid/side width written as a 2x2 matrix. The two gains add up to 1, so the mono sum is
        // unchanged while the difference is scaled by s. Control at -100: s = 0, both gains 0.5,
        // mono. Centre: s = 1.065, gains 1.0325 and -0.0325, slightly wider than the sections
        // deliver.
        const float s = stereo.next() * 1.065f;
        if (numOutputs == 2)
        {
            float* L = outputs[0].data();
            float* R = outputs[1].data();
            const float same = (1.0f + s) / 2.0f, other = (1.0f - s) / 2.0f;
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float l = L[i], rr = R[i];
                L[i] = l * same + rr * other;
                R[i] = l * other + rr * same;
            }
        }

        const float a = activeFade.next();
        const float m = mix.next();
        const float o = outLevel.next();
        // Both paths are at full level at 50 % mix, and moving away lowers just one of them: 25 %
        // halves the wet signal, 75 % halves the dry.
        float dry = o, wet = o;
        if (m < 0.5f)
            wet = 2.0f * m * o;
        else
            dry = (1.0f - 2.0f * (m - 0.5f)) * o;
        // As the on/off fade a falls to 0, the dry gain goes to exactly 1 and the wet gain to 0,
        // so a switched-off model passes its input on regardless of mix and output level.
        const float dryGain = dry * a + (1.0f - a);
        const float wetGain = wet * a;

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            float* y = outputs[ch].data();
            // Metered before the equaliser and the gains, so the reading does not follow the mix,
            // output level or on/off fade.
            wetMeter[ch].processMono (y);
            eq.process (y, ch);
            blockScale (y, wetGain);
            // The dry signal is the untouched input, without input level, clipper or equaliser. A
            // mono input feeds both outputs through the min.
            blockAddScaled (y, inputs[std::min (ch, numInputs - 1)].data(), dryGain);
        }
    }

    float FenTesselDSP::getMeter (int index)
    {
        if (index == 0 || index == 1)
            return units::meterDb (wetMeter[index].getOutput());
        // The cached normalised value is read as bipolar: 0.75 returns half the envelope, 0.25
        // returns minus half. The first two rows cannot be queried this way, as their indices are
        // taken by the wet meters.
        if (index >= 2 && index < 100)
            return (2.0f * cache[index] - 1.0f) * envelope;
        return -1000.0f;
    }

    namespace
    {
        // setParameter merely posts the mode; the prepare call drains it, so the type is in force
        // before the first block.
        TEffect* createWithMode (float mode)
        {
            auto* model = new FenTesselDSP();
            model->setParameter (0, mode, false);
            model->prepare (44100.0f, 1, 2);
            return model;
        }
    }

    TEffect* createFenTesselSymphonic() { return createWithMode (2.0f); }
    TEffect* createFenTesselEnsemble() { return createWithMode (1.0f); }
    TEffect* createFenTesselDimension() { return createWithMode (0.0f); }
} // namespace tw::models
