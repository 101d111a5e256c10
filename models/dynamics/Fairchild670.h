#pragma once

#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Clipper.h"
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
    /** The family's two-channel variable-gain valve limiter (model type 404). Each unit drives
    its signal through a gain cell whose gain falls as a control voltage rises; the voltage
    charges through one of six time-constant networks from the rectified, high-passed key. Left
    and right or mid and side ("Lat-Vert"), optionally linked, optionally at twice the rate, with
    a parallel mix and an output level. 21 rows; meters 0 and 1 gain reduction (dB), 2 to 5 input
    and output levels, 6 and 7 harmonics.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start ("Oversampling" re-prepares there without allocating; describe() reports
    the new latency at once). prepare() and reset() on the message thread while stopped.
    Nothing allocates after construction.
*/
    class Fairchild670 : public InboxModel<Fairchild670, 21>
    {
    public:
        Fairchild670();
        ~Fairchild670() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        float getReadout (int kind, int unused1, int index, int unused2) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];

        /** One channel unit: gain cell, control network and harmonics stage. */
        struct Unit
        {
            Unit() noexcept;
            void setRate (float newRate) noexcept;
            void designTimeConstant() noexcept;
            void designModel() noexcept;
            void designSideChain() noexcept;
            void reset() noexcept;
            /** Returns the unit's level gain of the block. */
            float gainCell (float* out, const float* in, const float* key) noexcept;
            void outputStage (float* x, float level) noexcept;
            float readGainReduction() noexcept;

            double c0 = 0, c1 = 0, k = 0, k2 = 0, k3 = 0, fixedTerm = 0.00125, g = 0;
            double vc = 0, va = 0, vb = 0;
            float drive = 1.0f;
            SmoothedGain unitLevel;
            float threshold = 0.0f, dcThreshold = 0.2f;
            BiquadSection outputEq, eqA, eqB;
            FirstOrderSection highPass, sideChainFilter;
            float sideChainFrequency = 40.0f;
            Clipper stageClipper, controlClipper;
            float rate = 44100.0f;
            int32_t timeConstant = 0;
            EnvelopeDetector inputMeter, outputMeter;
            int32_t model = 0, isSecondUnit = 0;
            float evenHarmonics = 0.25f, harmonics = 1.0f;
            float meterCalibration = -14.0f, gainReductionDb = 0.0f, harmonicsMeter = 0.0f;
            alignas (16) float work[32];
        };

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return requestedOversampling.load (std::memory_order_relaxed) ? 3 : 0; }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 18)
                requestedOversampling.store (v > 0.5f, std::memory_order_relaxed);
        }
        void applyParameter (int index, float value, float n) noexcept;
        void prepareUnits() noexcept;
        void route (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept;

        std::atomic<bool> requestedOversampling { false };

        int32_t numChannels = 2, outputsCount = 2;
        float sampleRate = 44100.0f;
        Unit unitA, unitB;
        SmoothedGain levelGain, mixGain;
        bool latVert = true, stereoLink = false, oversampling = false;
        Oversampler oversamplers[4];

        alignas (16) float upsampled[4][64];
        alignas (16) float results[2][64];
        SampleBlock dry[2], sub[4], subOut[2], mid, side, keyMid, keySide;
    };
} // namespace tw::models
