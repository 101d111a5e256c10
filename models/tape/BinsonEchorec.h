#pragma once

#include "dsp/effect/InnerModelFace.h"

#include "dsp/control/BlockLfo.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/resampling/Oversampling.h"
#include "models/dynamics/AltecCompr.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/tape/WetEqualiser.h"

namespace tw::models
{
    //==============================================================================
    /** One drum of the magnetic-drum echo: a delay line read by four heads whose times wander
    with a slow wow, fed through a saturating record path (pre-emphasis, 2x oversampled clipper
    and tape polynomial, de-emphasis) with a looped hiss bed. Owned by BinsonEchorec; the owner
    calls every function from its own block (audio thread) or while stopped. The delay line is
    made by the constructor; nothing allocates afterwards. */
    class EchoDrumUnit
    {
    public:
        EchoDrumUnit();

        void prepare (float rate) noexcept;
        void reset() noexcept;
        /** Drum time in seconds (held in 0.07 to 1.36). */
        void setTime (float seconds) noexcept;

        /** One block: out receives the playing heads, regen (cleared first) the regenerating
        heads. wowA, wowB: the oscillator values to use, or -1000 (or less) for the drum's own. */
        void process (float* out, const float* in, float* regen, bool on, float wowA, float wowB) noexcept;

        float getLevel() const noexcept { return detector.getOutput(); }
        float getLastWowA() const noexcept { return lastWowA; }
        float getLastWowB() const noexcept { return lastWowB; }
        float getHeadDelaySamples (int head) const noexcept { return heads[head & 3].smoothed * sampleRate; }

        int playMask = 8, recordMask = 8, selector = 0;
        float inputGainTarget = 1.0f, feedbackTarget = 0.0f;
        float wowAmount = 0.1f;
        float noiseLevel = 0.0f;

    private:
        struct Head
        {
            float nominal = 0.3f, current = 0.3f, smoothed = 0.3f;
            float smoothX1 = 0.3f, smoothY1 = 0.3f;
            int32_t readPosition = 0;
        };

        float smooth (Head& h, float x) const noexcept;

        float sampleRate = 44100.0f;
        float time = 0.301f;
        BasicDelay delay { 262144 };
        Head heads[4];
        float inputGain = 1.0f, feedback = 0.0f;
        BlockLfo wowSlow, wowFast;
        float lastWowA = 0.0f, lastWowB = 0.0f;
        BiquadSection feedbackFilter;
        FirstOrderSection highPass132, preEmphasis, highPass170, deEmphasis;
        FirstOrderCoefficients headSmoothing;
        Upsampler2x upsampler;
        HalfbandDecimator decimator;
        Clipper clipper;
        EnvelopeDetector detector;
        int32_t noiseIndex = 0;
        RatioResampler noiseResampler;
        int32_t startupMute = 128;
        bool processedOnce = false;
        alignas (16) float noiseInput[512] = {};
    };

    //==============================================================================
    /** A magnetic-drum echo machine: three drum units (top left, top right, and a bottom drum with
    its own settings that can take the right channel), each a delay line read by four heads,
    recording the compressed input and the regenerated heads through a saturating record path.
    A tone shelf, two equaliser bands and a dry/wet mix follow.

    39 rows (see parameterTable). Meters: 0 the top drums (the louder one), 1 the bottom drum.

    Threads as TEffect: the setters post their clamped values, which the audio thread applies at
    the next block start (prepare applies them at once). The delay lines (262144 samples per
    drum) are made by the constructor; nothing allocates afterwards.
*/
    class BinsonEchorec : public InboxModel<BinsonEchorec, 39, 6, 1>
    {
    public:
        BinsonEchorec();
        ~BinsonEchorec() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void setTempo (float bpm) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;

        /** The rows of parameterTable, by name. */
        struct Row
        {
            enum : int
            {
                inLevel = 0,
                mix,
                outLevel,
                time,
                syncSpeed,
                syncOnOff,
                feedbackTop,
                selectorTop,
                play1Top,
                play2Top,
                play3Top,
                play4Top,
                rec1Top,
                rec2Top,
                rec3Top,
                rec4Top,
                secondTimeMult,
                feedbackBot,
                selectorBot,
                play1Bot,
                play2Bot,
                play3Bot,
                play4Bot,
                rec1Bot,
                rec2Bot,
                rec3Bot,
                rec4Bot,
                tone,
                stereoMode,
                wow,
                eqOn,
                eq1Gain,
                eq1Freq,
                eq1Q,
                eq2Gain,
                eq2Freq,
                eq2Q,
                stereoHideShow,
                noise,
            };
        };

        static const ParameterRow parameterTable[numParameters];
        /** The "sync_speed" divisions in whole notes. */
        static const float syncFractions[11];

        const EchoDrumUnit& getDrum (int index) const noexcept { return drums[index % 3]; }

    private:
        friend InboxModel;
        using InboxModel::applyParameter;
        enum
        {
            topLeft = 0,
            topRight = 1,
            bottom = 2
        };

        void applyParameter (int index, float v, float n) noexcept;
        void drainInbox() noexcept;
        void updateTimes() noexcept;
        void updateTone() noexcept;

        PostedValue postedTempo { 120.0f }; // taken with the rows
        float sampleRate = 44100.0f;
        int32_t numInputs = 2, numOutputs = 2;
        EchoDrumUnit drums[3];
        AltecCompr compressor;
        float mix = 0.2f, mixTarget = 0.2f, outGain = 1.0f, outGainTarget = 1.0f;
        float drumTime = 0.301f, secondMultiplier = 1.0f, syncFraction = 0.5f, tempo = 120.0f;
        bool sync = false;
        float tone = 0.5f;
        int32_t stereoMode = 0, stereoHide = 0;
        WetEqualiser eq;
        FirstOrderSection toneShelf[2];
        SampleBlock silence, compressed[2], regen[2];
    };

    //==============================================================================
    /** A simpler face of the drum echo: eight rows mapped onto an embedded BinsonEchorec ("Switch"
    picks one of twelve head patterns for playback and regeneration alike). Threads and
    allocation as BinsonEchorec. */
    class MRQEchorec : public InnerModelFace<MRQEchorec, BinsonEchorec, 8, 6, 1>
    {
    public:
        MRQEchorec();

        void prepare (float sampleRate, int numInputs, int numOutputs) override
        {
            takeActiveSwitch();
            inner.prepare (sampleRate, numInputs, numOutputs);
        }
        void setTempo (float bpm) override { inner.setTempo (bpm); }
        void process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/) override
        {
            takeActiveSwitch(); // the base's switch: switching on resets the echo
            inner.process (outputs, inputs, 0);
        }

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InnerModelFace;
        float forward (int row, float plain, float normalised) noexcept;
    };

    TEffect* createMRQEchorec();
} // namespace tw::models
