#pragma once

#include "dsp/control/BlockLfo.h"
#include "dsp/control/Smoothers.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

namespace tw::models
{
    //==============================================================================
    /** A tape recorder: record and playback levels, three tape speeds, two bias settings, an
    asymmetric tape saturation between a speed-dependent pre-emphasis and its inverse (optionally
    four times oversampled), the tape path's response (high-pass, low-pass, low-mid dip), hiss
    and mains hum, and wow and flutter as a moving delay.

    Eleven rows (see parameterTable). Meters 0 and 1: the recorded level per channel in dB
    (1.5 dB below the detector's reading).

    Threads as TEffect: the setters post their clamped values, which the audio thread applies at
    the next block start (prepare applies them at once). The switch is the base's
    (taken at the next block start, where switching on resets the model). The delay lines are made by the constructor; nothing
    allocates afterwards.
*/
    class CakeTapeSim : public InboxModel<CakeTapeSim, 11, 1>
    {
    public:
        CakeTapeSim();
        ~CakeTapeSim() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        /** The rows of parameterTable, by name. */
        struct Row
        {
            enum : int
            {
                recLevel = 0,
                playBackLevel,
                tapeSpeed,
                bias,
                noiseLevel,
                vuPpm,
                wowFlutter,
                meterCalibration,
                fondoScalaMeter,
                oversampling,
                blend,
            };
        };

        static const ParameterRow parameterTable[numParameters];

        /** Amplitudes of the hum at 60, 120, 180 and 240 Hz. */
        static const float humAmplitudes[4];

        bool isOversampling() const noexcept { return oversamplingOn != 0; }
        const FirstOrderSection& getEmphasis() const noexcept { return emphasis[0]; }
        const FirstOrderSection& getHighPass() const noexcept { return highPass[0]; }
        const FirstOrderSection& getLowPass() const noexcept { return lowPass[0]; }

    private:
        friend InboxModel;
        using InboxModel::applyParameter;
        void applyParameter (int index, float v, float n) noexcept;
        void updateTape() noexcept;
        void addHum() noexcept;


        float sampleRate = 44100.0f;
        int32_t numInputs = 2, numOutputs = 2;
        SampleBlock humBlocks[2], noiseBlock;
        int32_t biasOn = 0, tapeSpeed = 0;
        BiquadSection noiseFilter[2], toneDip[2];
        FirstOrderSection lowPass[2], highPass[2], emphasis[2], deEmphasis[2];
        SmoothedGain recGain, playGain, noiseGain, blendGain;
        EnvelopeDetector meters[2];
        Clipper tapeSaturator;
        uint8_t noiseOn = 0;
        double humCos[4] = { 1.0, 1.0, 1.0, 1.0 }, humSin[4] = {};
        double humStepSin[4] = {}, humStepCos[4] = { 1.0, 1.0, 1.0, 1.0 };
        int32_t humSamples[4] = {};
        float wowDepth = 0.0f;
        int32_t wowPosition = 0;
        BasicDelay wowDelay[2] { BasicDelay (16384), BasicDelay (16384) };
        BlockLfo wowLfo, wowRandom, flutterLfo, flutterRandom;
        BiquadSection wowSmoother, flutterSmoother;
        uint8_t oversamplingOn = 0;
        Oversampler oversamplers[2];
        alignas (16) float overBuffer[128] = {};
    };

    /** A new CakeTapeSim (the caller owns it). */
    TEffect* createCakeTapeSim();
} // namespace tw::models
