#pragma once

#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's valve distortion (model type 329): ten voicings ("Dist Type"), each with
    bias-dependent gain curves, colouring filters and an asymmetric soft clipper with a slow
    rectification drift, running at four times the rate; a parallel mix, an output level and an
    input meter (getMeter (0), dB). Latency 4 samples. Silent as constructed, until "Drive" and
    "Level" are set.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start (switching on again resets the model there). prepare() and reset() on
    the message thread while stopped. Nothing allocates after construction.
*/
    class QVCultureVulture : public InboxModel<QVCultureVulture, 11>
    {
    public:
        QVCultureVulture();
        ~QVCultureVulture() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];
        static constexpr int latency = 4;

        /** Measured curves, 11 points per type (type t, point k at 11 t + k). */
        static const float curveGainTable[110];
        static const float driveCurveTable[110];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return latency; }
        void switched() noexcept
        {
            if (active == 1)
                reset();
        }
        /** A biquad whose previous inputs can be primed (the high-pass after the clipper). */
        struct PrimedBiquad
        {
            void setCoefficients (const BiquadCoefficients& c) noexcept { coefficients = c; }
            void clear() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
            void prime (float x) noexcept { x1 = x2 = x; }
            void processInPlace (float* x, int n) noexcept;

            BiquadCoefficients coefficients;
            float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        };

        void applyParameter (int index, float value, float n) noexcept;
        void updateDriveStage() noexcept;
        void updateClipperShape() noexcept;
        void updateToneFilters() noexcept;
        void clip (float* x, int channel) noexcept;


        float sampleRate = 44100.0f;
        int32_t numInputs = 2, numOutputs = 2;
        CubicUpsampler4x upsamplers[2];
        Resampler2x decimators[2];
        alignas (16) float cleanBuffer[128];
        alignas (16) float wetBuffer[128];
        float dcDrift[2] = { 1.0e-6f, 1.0e-6f };
        EnvelopeDetector meter;
        float driveDb = 0.0f, biasNormalised = 0.0f;
        bool overdrive = false;
        int32_t distType = 0, filterMode = 0, hpfMode = 0;
        SmoothedGain driveGain, levelGain, curveGain, dampingGain, parallelGain;
        float typeOutputFactor = 1.0f;
        FirstOrderSection inputHighPass[2];
        BiquadSection toneFilter[2], typeFilter[2];
        PrimedBiquad hpfFilter[2];
        BiquadSection designScratch;
        float biasCurrent = 0.2f, biasTarget = 0.2f, biasShapeFrom = -1.0f;
        float driftAmount = 0.0f, foldSlope = 0.0f;
        float upperMax = 0.5f, upperKnee = 0.2f, upperRange = 0.3f, upperSaturation = 0.6f, upperScale = 3.3f;
        float lowerLimit = -0.5f, lowerKnee = -0.1f, lowerRange = -0.4f, lowerSaturation = -0.7f, lowerScale = -2.5f;
        int32_t typeFade = 0;
        float fadeLevel = 1.0f;
        bool primeHighPass = true;
    };
} // namespace tw::models
