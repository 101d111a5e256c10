/*
 * Simulates a multi-head drum echo in stereo, with a reduced panel on top. For each block
 * BinsonEchorec applies waiting settings, compresses the input and hands it to one EchoDrumUnit
 * per output. A unit mixes the input with its regeneration block, adds noise, saturates the sum,
 * writes it to a delay line and reads it back at four heads moved by wow. The caller keeps the
 * regeneration blocks, which carry head output into the next call and are swapped or merged by the
 * stereo modes. The wet signal is then toned, equalised and mixed with the dry input.
 */
#include "models/tape/BinsonEchorec.h"

#include "models/tape/EchoNoiseLoop.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        // Head distances as fractions of the set time: at 0.3 s the first head reads at 0.261 *
        // 0.3 = 0.078 s and the last at the full time. wowFactors fall along the heads, yet the
        // sway in seconds still grows from head to head.
        constexpr float headFactors[4] = { 0.261f, 0.503f, 0.745f, 1.0f };
        constexpr float headGains[4] = { 0.95f, 0.97f, 1.02f, 1.0f };
        constexpr float wowFactors[4] = { 0.006f, 0.0045f, 0.0038f, 0.003f };

        /** x held in lo..hi; NaN gives lo. */
        inline float hold (float x, float lo, float hi) noexcept
        {
            return x >= lo ? (x <= hi ? x : hi) : lo;
        }

        // Covers 8 % of the remaining distance per call, and process calls it once per block: from
        // 0 towards 1 it gives 0.08, 0.154, 0.221. Results below 1e-6 become 0, so a fade ends
        // instead of creeping on through tiny values.
        inline float glide (float current, float target) noexcept
        {
            current += (target - current) * 0.08f;
            return std::abs (current) < 1.0e-6f ? 0.0f : current;
        }
    }

    //==============================================================================
    EchoDrumUnit::EchoDrumUnit()
    {
        wowSlow.set (0.92f, 0.5f, 3);
        wowFast.set (2.0f, 0.5f, 3);
        clipper.setup (0.85f, -0.8f, Clipper::quadraticKnee, 0.5f, -0.35f);
        detector.setFastAttack (true);
        detector.setSensitivity (static_cast<float> (std::pow (10.0, -0.7)));
        detector.setCeiling (1.0f);
        prepare (44100.0f);
        setTime (0.301f);
        reset();
    }

    void EchoDrumUnit::prepare (float rate) noexcept
    {
        sampleRate = rate;

        for (auto* s : { &highPass132, &preEmphasis, &highPass170, &deEmphasis })
            s->setSampleRate (rate);
        feedbackFilter.setSampleRate (rate);

        feedbackFilter.designFirstOrderPair (0.0, 14450.9, 1.0, 14450.9, 0.5, 3141.5, 1.0, 3141.5);
        highPass132.designHighPass (132.0f);
        // Highs are doubled before the clipper and halved after it by deEmphasis, so they saturate
        // sooner while small signals keep roughly their balance.
        preEmphasis.designHighShelf (3000.0f, 2.0f);
        highPass170.designHighPass (170.0f);
        deEmphasis.designHighShelf (3000.0f, 0.5f);

        FirstOrderSection smoothing;
        // The head smoother runs once per block, not once per sample, hence the divided rate. Only
        // the coefficients are kept, because each head has its own memory.
        smoothing.setSampleRate (rate / 32.0f);
        smoothing.designLowPass (2.0f);
        headSmoothing = smoothing.getCoefficients();

        wowSlow.setSampleRate (rate);
        wowFast.setSampleRate (rate);
        detector.setSampleRate (rate);
        // The noise loop keeps its pitch at other rates: at 88.2 kHz the ratio is 0.5, one loop
        // sample for two outputs.
        noiseResampler.setRatio (44100.0f / rate);
        setTime (time);
    }

    void EchoDrumUnit::reset() noexcept
    {
        delay.clear();
        detector.reset();
        wowSlow.setPhase (0.0f);
        wowFast.setPhase (0.0f);

        for (auto& h : heads)
        {
            // The smoother's input and output memory start at the nominal time too, so the head
            // stands still after a reset instead of sweeping in. The glided gains and startupMute
            // are left as they are.
            h.current = h.smoothed = h.smoothX1 = h.smoothY1 = h.nominal;
            h.readPosition = 0;
        }

        noiseResampler.reset();
        feedbackFilter.clear();
        for (auto* s : { &highPass132, &preEmphasis, &highPass170, &deEmphasis })
            s->clear();
        upsampler.reset();
        decimator.reset();
    }

    void EchoDrumUnit::setTime (float seconds) noexcept
    {
        time = hold (seconds, 0.07f, 1.36f);

        for (int i = 0; i < 4; ++i)
        {
            heads[i].nominal = time * headFactors[i];
            // Until the first block has run, the heads may jump. Afterwards a new time changes
            // only nominal, and process lets the heads travel there.
            if (! processedOnce)
                heads[i].current = heads[i].smoothed = heads[i].smoothX1 = heads[i].smoothY1 = heads[i].nominal;
        }

        // Wow slows with the square root of the time: 1.204 s is four times 0.301 s, so both rates
        // halve, to 0.46 and 1 Hz.
        const float r = std::sqrt (0.301f / time);
        wowSlow.setRate (0.92f * r);
        wowFast.setRate (2.0f * r);
    }

    float EchoDrumUnit::smooth (Head& h, float x) const noexcept
    {
        // a1 is stored with its feedback sign, so it is added. Each call advances the filter,
        // which limits it to one call per head and block.
        const float y = headSmoothing.b0 * x + headSmoothing.b1 * h.smoothX1 + headSmoothing.a1 * h.smoothY1;
        h.smoothX1 = x;
        h.smoothY1 = y;
        return y;
    }

    // regenBlock is both input and output: on entry the signal to feed back, on return the sum of
    // this block's regenerating heads for the next call. The caller must therefore keep it between
    // calls, and the loop is one block longer than the head's delay. Passing -1000 for wowA and
    // wowB makes the unit run its own oscillators.
    void EchoDrumUnit::process (float* out, const float* in, float* regenBlock, bool on, float wowA, float wowB) noexcept
    {
        alignas (16) float record[kBlockSize];
        alignas (16) float twice[2 * kBlockSize];
        processedOnce = true;

        // While the mute counts down, neither input nor regeneration is recorded, and the two gain
        // glides wait as well.
        if (startupMute > 0)
        {
            startupMute -= kBlockSize;
            std::fill (record, record + kBlockSize, 0.0f);
        }
        else
        {
            feedback = glide (feedback, feedbackTarget);
            // The factor runs from 0.15 to 1.65 when on and from 0.05 to 0.55 when off, so echoes
            // die away after switching off. Feedback at 0 still returns a little, and above 1 the
            // repeats can build up into the clipper.
            blockCopyScaled (record, regenBlock, (feedback + 0.1f) * (on ? 1.5f : 0.5f));
            feedbackFilter.processInPlace (record);
            inputGain = glide (inputGain, inputGainTarget);
            blockAddScaled (record, in, inputGain);
        }

        highPass132.processInPlace (record);
        // The level is taken before the noise joins, so the meter does not show this block's added
        // hiss.
        detector.processMono (record);

        if (on)
        {
            const int needed = noiseResampler.computeConsumed (kBlockSize);
            // Writing starts at slot 4, and the cap keeps 4 + count inside the array when the
            // ratio asks for more. The resampler is given the capped count, so its position
            // matches the samples supplied.
            const int count = std::min (needed, static_cast<int> (sizeof (noiseInput) / sizeof (float)) - 4);
            const float scale = noiseLevel * (1.0f / 32768.0f);

            for (int i = 0; i < count; ++i)
            {
                noiseInput[4 + i] = static_cast<float> (echoNoiseLoop[noiseIndex]) * scale;
                if (++noiseIndex >= echoNoiseLoopLength)
                    noiseIndex = 0;
            }

            SampleBlock noise;
            noiseResampler.setConsumed (count);
            noiseResampler.process (noise, noiseInput);
            blockAdd (record, noise.data());
        }

        preEmphasis.processInPlace (record);
        upsampler.process (twice, record, kBlockSize);
        clipper.process (twice, 2 * kBlockSize);
        // The curve is lopsided: 0.5 becomes 0.573 and -0.5 becomes -0.447, which adds even
        // harmonics and an offset. The 170 Hz high-pass below removes the offset. Working at twice
        // the rate reduces the aliasing of the new harmonics.
        for (auto& x : twice)
            x = x + 0.25f * x * x + 0.08f * x * x * x + 0.01f * x * x * x * x;
        decimator.decimate (record, twice, kBlockSize);
        highPass170.processInPlace (record);
        deEmphasis.processInPlace (record);

        delay.write (record);
        std::fill (out, out + kBlockSize, 0.0f);
        // The old regeneration was used up at the top, so the buffer can now collect this block's
        // heads. Clearing it any earlier would break the feedback loop.
        std::fill (regenBlock, regenBlock + kBlockSize, 0.0f);

        // Selector 0 plays without regeneration, 1 follows both masks, and 2 plays all four heads
        // while regeneration still follows its mask.
        const int plays = selector == 2 ? 15 : playMask;
        const int regenerates = selector == 0 ? 0 : recordMask;
        int regenCount = 0;
        for (int i = 0; i < 4; ++i)
            regenCount += (regenerates >> i) & 1;
        // Indexed by the number of regenerating heads, so that more heads do not multiply the loop
        // gain: one to four heads sum to 1, 1.1, 1.2 and 1.2.
        static constexpr float regenGains[5] = { 1.0f, 1.0f, 0.55f, 0.4f, 0.3f };
        const float regenGain = regenGains[regenCount];

        const float a = wowA > -1000.0f ? wowA : wowSlow.next();
        const float b = wowB > -1000.0f ? wowB : wowFast.next();
        lastWowA = a;
        lastWowB = b;
        // Subtracting 0.25 makes a = 0 mean no deviation. With a = b = 1 and wowAmount 1, the
        // first head gets 0.75 * 0.006 + 0.0075 = 0.012, so 0.3 s becomes 0.3036 s.
        const float u = ((0.5f * a + 0.5f) * (0.5f * a + 0.5f) - 0.25f) * 0.01f;
        const float v = (0.5f * b + 0.5f) * (0.5f * b + 0.5f) - 0.25f;

        const float riseLimit = kBlockSize / sampleRate;
        // The longest head time with its wow may reach past the ring (and the reader's fixed-point
        // range) at high rates: the read is held inside the ring.
        const float maxDelay = static_cast<float> (delay.maxCubicDelay());

        for (int i = 0; i < 4; ++i)
        {
            Head& h = heads[i];
            const float target = h.nominal * (1.0f + (v * wowFactors[i] + u) * wowAmount);
            // riseLimit is one block in seconds. A delay growing faster than time passes would
            // make the head read backwards, so the rise stops there. It may fall by three blocks
            // per block, which reads the tape at up to four times normal speed.
            h.current = hold (target, h.current - 3.0f * riseLimit, h.current + riseLimit);
            // Silent heads are moved and smoothed as well, so a head switched on later does not
            // have to sweep in from an old time.
            h.smoothed = smooth (h, h.current);

            const bool playing = ((plays >> i) & 1) != 0;
            const bool regenerating = ((regenerates >> i) & 1) != 0;

            if (playing || regenerating)
            {
                alignas (16) float head[kBlockSize];
                const float samples = hold (h.smoothed * sampleRate, 0.0f, maxDelay);
                h.readPosition = delay.readCubic (head, h.readPosition, samples, headGains[i]);

                if (playing)
                    blockAdd (out, head);
                if (regenerating)
                    blockAddScaled (regenBlock, head, regenGain);
            }
        }
    }

    //==============================================================================
    const ParameterRow BinsonEchorec::parameterTable[BinsonEchorec::numParameters] = {
        { ParameterCurve::Linear, -15.0f, 15.0f, "In Level", "dB" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Mix", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
        { ParameterCurve::Exponential, 0.07f, 1.3f, "Time", "s" },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_onoff", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Feedback Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Selector Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 1 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 2 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 3 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 4 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 1 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 2 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 3 Top", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 4 Top", nullptr },
        { ParameterCurve::Exponential, 0.5f, 2.0f, "2nd Time Mult", "x" },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Feedback Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Selector Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 1 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 2 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 3 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Play 4 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 1 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 2 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 3 Bot", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Rec 4 Bot", nullptr },
        { ParameterCurve::Linear, -10.0f, 10.0f, "Tone", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Stereo Mode", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Wow", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQon", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ1 Gain", nullptr },
        { ParameterCurve::Exponential, 40.0f, 5000.0f, "EQ1 Freq", nullptr },
        { ParameterCurve::ExponentialWithEnds, 0.2f, 20.0f, "EQ1 Q", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ2 Gain", nullptr },
        { ParameterCurve::Exponential, 200.0f, 20000.0f, "EQ2 Freq", nullptr },
        { ParameterCurve::ExponentialWithEnds, 0.2f, 20.0f, "EQ2 Q", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Stereo hide/show", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Noise", nullptr },
    };

    // Fractions of a whole note; straight, dotted and triplet values alternate, so they do not
    // rise steadily with the index. At 120 bpm, 0.25 becomes 0.25 * 240 / 120 = 0.5 s.
    const float BinsonEchorec::syncFractions[11] = { 0.0625f, 0.09375f, 0.0833333f, 0.125f, 0.1875f, 0.166667f,
                                                     0.25f, 0.375f, 0.333333f, 0.5f, 0.75f };

    BinsonEchorec::BinsonEchorec()
    {
        compressor.setParameter (0, 9.0f, false);
        compressor.setParameter (1, 1.0f, false);
        compressor.setParameter (2, 3.0f, false);
        compressor.setParameter (3, -4.0f, false);
        silence.fill (0);
        // The first process call reads regen before any drum has written to it, so it must start
        // as silence.
        for (auto& b : regen)
            b.fill (0);
        for (auto& b : compressed)
            b.fill (0);
        prepare (44100.0f, 2, 2);
    }

    void BinsonEchorec::drainInbox() noexcept
    {
        drainRows();

        if (postedTempo.take())
        {
            tempo = postedTempo.get();
            updateTimes();
        }
    }

    void BinsonEchorec::reset()
    {
        compressor.reset();
        for (auto& s : toneShelf)
            s.clear();
        eq.clear();
        for (auto& d : drums)
            d.reset();
        for (auto& b : regen)
            b.fill (0);
    }

    void BinsonEchorec::prepare (float rate, int inputs, int outputs)
    {
        takeActiveSwitch();
        drainInbox();
        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        // An output count of 0 or less means as many outputs as inputs.
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;

        compressor.prepare (sampleRate, numInputs, numInputs);
        for (auto& s : toneShelf)
            s.setSampleRate (sampleRate);
        eq.setSampleRate (sampleRate);
        for (auto& d : drums)
            d.prepare (sampleRate);

        // The shelf and equaliser designs depend on the sample rates set above, so they come last.
        updateTone();
        updateTimes();
        eq.design();
    }

    void BinsonEchorec::setTempo (float bpm)
    {
        // A tempo the host should never send (0, negative, NaN) keeps the last good one.
        if (bpm >= 1.0f && bpm <= 1000.0f)
            postedTempo.post (bpm);
    }

    // Synced times can exceed what a drum can hold: 0.75 at 60 bpm asks for 3 s, which setTime
    // holds at 1.36 s, off the beat. The bottom drum is limited to 1.35 s after its multiplier.
    void BinsonEchorec::updateTimes() noexcept
    {
        const float base = sync ? syncFraction * 240.0f / tempo : drumTime;
        drums[topLeft].setTime (base);
        drums[topRight].setTime (base);
        drums[bottom].setTime (std::min (base * secondMultiplier, 1.35f));
    }

    void BinsonEchorec::updateTone() noexcept
    {
        // tone from 0 to 1 gives -15 to -3 dB for the highs, -9 dB in the middle, so the control
        // varies a cut and does not reach flat.
        toneShelf[0].designHighShelf (700.0f, static_cast<float> (std::pow (10.0, (12.0 * tone - 15.0) / 20.0)));
        toneShelf[1].copyCoefficients (toneShelf[0]);
    }

    void BinsonEchorec::applyParameter (int index, float v, float n) noexcept
    {
        // The top drums are the left and right channel of one machine, so each top row has to
        // reach both.
        auto forTop = [this] (auto&& f)
        {
            f (drums[topLeft]);
            f (drums[topRight]);
        };

        auto setBit = [] (int& mask, int bit, bool on)
        {
            mask = on ? (mask | (1 << bit)) : (mask & ~(1 << bit));
        };

        switch (index)
        {
            case 0:
            {
                const float g = static_cast<float> (std::pow (10.0, v / 20.0));
                for (auto& d : drums)
                    d.inputGainTarget = g;
                break;
            }
            case 1: mixTarget = n; break;
            case 2: outGainTarget = static_cast<float> (std::pow (10.0, v / 20.0)); break;
            case 3:
                drumTime = v;
                updateTimes();
                break;
            case 4:
                syncFraction = syncFractions[std::clamp (static_cast<int> (v), 0, 10)];
                updateTimes();
                break;
            case 5:
                sync = v > 0.5f;
                updateTimes();
                break;
            case 6:
                forTop ([n] (EchoDrumUnit& d)
                        { d.feedbackTarget = n; });
                break;
            case 7:
                forTop ([v] (EchoDrumUnit& d)
                        { d.selector = static_cast<int> (v); });
                break;
            case 8:
            case 9:
            case 10:
            case 11:
                // Rows 8 to 11 become bits 0 to 3: row 10 sets bit 2, the third head. The other
                // mask rows subtract their own first row in the same way.
                forTop ([&] (EchoDrumUnit& d)
                        { setBit (d.playMask, index - 8, v > 0.5f); });
                break;
            case 12:
            case 13:
            case 14:
            case 15:
                forTop ([&] (EchoDrumUnit& d)
                        { setBit (d.recordMask, index - 12, v > 0.5f); });
                break;
            case 16:
                secondMultiplier = v;
                updateTimes();
                break;
            case 17: drums[bottom].feedbackTarget = n; break;
            case 18: drums[bottom].selector = static_cast<int> (v); break;
            case 19:
            case 20:
            case 21:
            case 22: setBit (drums[bottom].playMask, index - 19, v > 0.5f); break;
            case 23:
            case 24:
            case 25:
            case 26: setBit (drums[bottom].recordMask, index - 23, v > 0.5f); break;
            case 27:
                tone = n;
                updateTone();
                break;
            case 28: stereoMode = static_cast<int> (v); break;
            case 29:
                // Depth follows the square of the knob above a floor: 0 gives 0.1, the middle
                // 0.325 and full 1.0, so some wow always remains.
                for (auto& d : drums)
                    d.wowAmount = 0.9f * n * n + 0.1f;
                break;
            case 30:
                eq.on = v > 0.5f;
                eq.design();
                break;
            case 31:
                eq.gain1 = v;
                eq.design();
                break;
            case 32:
                eq.freq1 = v;
                eq.design();
                break;
            case 33:
                eq.q1 = v;
                eq.design();
                break;
            case 34:
                eq.gain2 = v;
                eq.design();
                break;
            case 35:
                eq.freq2 = v;
                eq.design();
                break;
            case 36:
                eq.q2 = v;
                eq.design();
                break;
            case 37:
            {
                const int hide = static_cast<int> (v);
                // The drum coming into use did not run while hidden, so its old recording is wiped
                // first. Sending the same value again must not wipe the drum that is playing.
                if (hide != stereoHide)
                    drums[hide == 1 ? bottom : topRight].reset();
                stereoHide = hide;
                break;
            }
            case 38:
            {
                // The formula gives -46 dB at the middle and -28 dB at full, but still -64 dB at
                // 0, so 0 is handled apart to give silence.
                const float level = n == 0.0f ? 0.0f : static_cast<float> (std::pow (10.0, (36.0 * n - 64.0) / 20.0));
                for (auto& d : drums)
                    d.noiseLevel = level;
                break;
            }
            default: break;
        }
    }

    void BinsonEchorec::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        takeActiveSwitch();
        drainInbox();

        mix = glide (mix, mixTarget);
        outGain = glide (outGain, outGainTarget);

        compressor.process (compressed, inputs, 0);

        // Works on the regeneration left by the previous block, before the drums use it. Mode 1
        // swaps the channels, so repeats cross from side to side. Mode 2 gives both drums the sum
        // times 0.55, which for equal channels is 1.1 times either one.
        if (stereoMode == 1)
        {
            SampleBlock t;
            t.copyFrom (regen[0]);
            regen[0].copyFrom (regen[1]);
            regen[1].copyFrom (t);
        }
        else if (stereoMode == 2)
        {
            blockSum (regen[0].data(), regen[0].data(), regen[1].data());
            blockScale (regen[0].data(), 0.55f);
            regen[1].copyFrom (regen[0]);
        }

        const bool on = active != 0;
        // Switching off feeds the drums silence instead of stopping them, so echoes already
        // recorded play out while the dry signal continues.
        const float* in0 = on ? compressed[0].data() : silence.data();
        // The left drum must run first: the right one takes over its wow values for this block, so
        // both channels sway together.
        drums[topLeft].process (outputs[0].data(), in0, regen[0].data(), on, -1000.0f, -1000.0f);

        if (numOutputs == 2)
        {
            const float* in1 = on ? compressed[numInputs == 2 ? 1 : 0].data() : silence.data();
            if (stereoHide == 0)
                drums[topRight].process (outputs[1].data(), in1, regen[1].data(), on,
                                         drums[topLeft].getLastWowA(), drums[topLeft].getLastWowB());
            else
                drums[bottom].process (outputs[1].data(), in1, regen[1].data(), on, -1000.0f, -1000.0f);
        }

        // Mix 0.5 with outGain 1 gives 0.445 wet and 0.5 dry. The dry signal is the uncompressed
        // input, read after the drums have filled outputs, so the two must not share memory.
        const float wet = mix * outGain * 0.89f;
        const float dry = (1.0f - mix) * outGain;

        for (int c = 0; c < numOutputs; ++c)
        {
            float* y = outputs[c].data();
            toneShelf[c].processInPlace (y);
            eq.process (y, c);
            blockScale (y, wet);
            blockAddScaled (y, inputs[std::min (c, numInputs - 1)].data(), dry);
        }
    }

    float BinsonEchorec::getMeter (int index)
    {
        if (index == 0)
        {
            // With the bottom drum in use the right top drum stands still and would show an old
            // level, so it is left out.
            const float level = stereoHide == 0 ? std::max (drums[topLeft].getLevel(), drums[topRight].getLevel())
                                                : drums[topLeft].getLevel();
            return units::meterDb (level);
        }
        if (index == 1)
            return units::meterDb (drums[bottom].getLevel());
        return -1000.0f;
    }

    //==============================================================================
    const ParameterRow MRQEchorec::parameterTable[MRQEchorec::numParameters] = {
        { ParameterCurve::Linear, 0.0f, 10.0f, "Swell", nullptr },
        { ParameterCurve::Exponential, 0.07f, 1.3f, "Time", "s" },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "sync_onoff", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Selector", nullptr },
        { ParameterCurve::Stepped, 0.0f, 11.0f, "Switch", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Mix", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Out Level", "dB" },
    };

    MRQEchorec::MRQEchorec() = default;

    // Translates a panel row into rows of the embedded model. The -1 marks the switch row, which
    // is handled before targets is read. Switch value 7 is pattern 5, binary 0101: rows 8, 10, 12
    // and 14 get 1 and rows 9, 11, 13 and 15 get 0, so heads 1 and 3 play and regenerate.
    float MRQEchorec::forward (int index, float v, float n) noexcept
    {
        static constexpr int targets[numParameters] = { 6, 3, 4, 5, 7, -1, 1, 2 };
        // Head patterns of "Switch" (bit i = head i + 1), for playback and regeneration alike.
        static constexpr int patterns[12] = { 1, 2, 4, 8, 3, 6, 12, 5, 10, 7, 14, 15 };

        if (index == 5)
        {
            const int pattern = patterns[std::clamp (static_cast<int> (v), 0, 11)];
            for (int i = 0; i < 4; ++i)
            {
                const float bit = static_cast<float> ((pattern >> i) & 1);
                inner.setParameter (8 + i, bit, false);
                inner.setParameter (12 + i, bit, false);
            }
        }
        else
        {
            inner.setParameter (targets[index], v, false);
        }

        return n;
    }

    // The object comes from a plain new, so the caller owns it and must delete it.
    TEffect* createMRQEchorec()
    {
        return new MRQEchorec();
    }
} // namespace tw::models
