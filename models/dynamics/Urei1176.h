#pragma once

#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/dynamics/SaturationStage.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's FET compressor (model type 406): a FET gain element under a peak detector
    with attack and release networks, five ratios, a saturation stage after it, a parallel mix,
    mid/side operation with separate mid and side settings and solos, master levels and 1x, 2x
    or 4x oversampling. 23 rows; meters 0 and 1 gain reduction (dB), 2 to 5 input and output
    levels, 6 and 7 harmonics.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start ("Mode" and "Oversampling" re-prepare there without allocating; describe()
    reports the new latency at once). prepare() and reset() on the message thread while stopped.
    Nothing allocates after construction.
*/
    class Urei1176 : public InboxModel<Urei1176, 23>
    {
    public:
        Urei1176();
        ~Urei1176() override = default;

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
                input = 0,
                output,
                attack,
                release,
                ratio,
                sideInput,
                sideOutput,
                sideAttack,
                sideRelease,
                sideRatio,
                mode,
                parallel,
                meterCalibration,
                fondoScalaMeter,
                midSolo,
                sideSolo,
                revision,
                masterInLevel,
                masterOutput,
                harmonics,
                lfSens,
                oversampling,
                outLevelPostParallel,
            };
        };

        static const ParameterRow parameterTable[numParameters];

        /** Counts the re-preparations a "Mode" change made (tests). */
        int getModePrepareCount() const noexcept { return modePrepares; }

        /** One compressor unit for one or two channels. */
        struct Unit
        {
            Unit() noexcept;
            void prepare (float newRate, int channelCount) noexcept;
            void design() noexcept;
            void designDetector() noexcept;
            void reset() noexcept;
            void process (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept;
            float readGainReduction() noexcept;
            float readHarmonics() noexcept;

            float rate = 44100.0f;
            int32_t channels = 1;
            int32_t ratio = 0, revision = 1;
            SmoothedGain inputGain, outputGain;
            float attack = 0.5f, release = 0.5f;
            double attackCoefficient = 0.0, releaseCoefficient = 0.0;
            FirstOrderSection detectorFilter[2];
            float lfSensitivity = 0.0f;
            SaturationStage stage[2];
            double control = 0.0, threshold = 0.0;
            float grMeter = 1.0f;
            float offset = -0.32f, ratioFactor = 1.0f;
        };

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        /** Latency 3 at 2x, 4 at 4x, else 0 (the setting last asked for). */
        int latencyNow() const noexcept { return units::oversamplingLatency (requestedFactor.load (std::memory_order_relaxed)); }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 21)
                requestedFactor.store (units::oversamplingFactorOf (v), std::memory_order_relaxed);
        }
        void applyParameter (int index, float value, float n) noexcept;
        void prepareInternal() noexcept;
        void updateSolo() noexcept;
        void core (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept;

        std::atomic<int32_t> requestedFactor { 1 };

        bool midSide = false;
        int32_t numChannels = 2, outputsCount = 2;
        float sampleRate = 44100.0f;
        Unit stereoUnit, midUnit, sideUnit;
        EnvelopeDetector inputMeterA, inputMeterB, outputMeterA, outputMeterB;
        SmoothedGain mixGain, masterIn, masterOut;
        int32_t oversamplingFactor = 1;
        Oversampler oversamplers[4];
        float inputOffsetMain = 24.0f, inputOffsetSide = 24.0f, outputMain = 1.0f, outputSide = 1.0f;
        bool postParallel = false, midSolo = false, sideSolo = false;
        int modePrepares = 0;

        alignas (16) float upsampled[4][128];
        alignas (16) float results[2][128];
        SampleBlock work[4], sub[4], subOut[2], mid, side, keyMid, keySide, scratch;
    };
} // namespace tw::models
