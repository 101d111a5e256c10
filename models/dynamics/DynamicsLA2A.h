#pragma once

#include "dsp/effect/InnerModelFace.h"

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
    /** One optical leveller for one or two channels: a light source charged by the detector
    drives a photoresistor whose resistance sets the gain; a colour stage adds harmonics.
    Its setters run where the owning model applies its rows (the audio thread's block start, or
    the owner's prepare); process calls on the audio thread. Nothing allocates.
*/
    class OpticalUnit
    {
    public:
        OpticalUnit() noexcept;

        /** Rate (already multiplied by any oversampling) and channel count (1 or 2); then the
        side-chain, time-constant and voicing designs. */
        void prepare (float rate, int numChannels) noexcept;
        /** Filter states, meters, harmonics level and light level 0; a dark cell (1 Mohm). */
        void reset() noexcept;

        void setGain (float normalised) noexcept;
        void setPeakReduction (float normalised) noexcept;
        void setLimitMode (int mode) noexcept { limitMode = mode; }
        void setModel (int newModel) noexcept;
        void setSidechainAmount (float amount) noexcept;
        void setHarmonicsAmount (float amount) noexcept { harmonicsAmount = amount; }
        void setTimeModifier (float factor) noexcept;
        void setOutputEnabled (bool on) noexcept { makeUp.setEnabled (on); }

        /** The colour stage on one channel's block, in place. */
        void processHarmonics (float* x) noexcept;
        /** Levels `channels` audio blocks of `in` into `out`; `keys` are the detector blocks (one,
        or two for a stereo unit). */
        void level (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept;

        /** Returns the gain-reduction meter (dB, negative) and lowers it by 4 %. */
        float readReductionMeter() noexcept;
        /** Lowers the harmonics level by 2 % and returns 7 log10 of it, or -1000 below 1e-5. */
        float readHarmonicsMeter() noexcept;

        int getChannels() const noexcept { return channels; }
        float getResistance() const noexcept { return resistance; }
        const SmoothedGain& getMakeUp() const noexcept { return makeUp; }

    private:
        void designSideChain() noexcept;
        void designTimeConstants() noexcept;
        void designVoicing() noexcept;

        float sampleRate = 44100.0f;
        int32_t channels = 2;
        SmoothedGain drive, makeUp;
        float peakReduction = 0.0f;
        Clipper harmonicsShaper, lightCurve;
        float sidechainAmount = 1.0f;
        BiquadSection detectorFilterA, detectorFilterB;
        float resistance = 1000000.0f;
        double panelLevel = 0.0, attackCoef = 0.0, fastReleaseCoef = 0.0, slowReleaseCoef = 0.0;
        float reductionMeter = 0.0f, reductionDb = 0.0f, meterRelease = 0.0f, meterFallStep = 0.0f;
        int32_t limitMode = 0, model = 0;
        FirstOrderSection presenceFilterA, presenceFilterB;
        float toneFactor = -0.55f;
        BiquadSection colourEqA, colourEqB, harmonicsLowPass;
        FirstOrderSection harmonicsHighPass;
        float timeModifier = 1.0f, harmonicsAmount = 1.0f, harmonicsLevel = 0.0f;
    };

    //==============================================================================
    /** The family's optical levelling amplifier (model type 413): two voicings, compress or
    limit, stereo or mid-side with separate side settings, an external key, a side-chain filter,
    a colour stage, parallel mix and 1x, 2x or 4x oversampling. 19 rows; meters 0 and 1 gain
    reduction (dB), 2 to 5 input and output levels, 6 and 7 harmonics.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start ("Oversampling" re-prepares there, without allocating, and describe()
    reports the new latency at once). prepare() and reset() on the message thread while stopped.
    Nothing allocates after construction.
*/
    class DynamicsLA2A : public InboxModel<DynamicsLA2A, 19>
    {
    public:
        DynamicsLA2A();
        ~DynamicsLA2A() override = default;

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
                gain = 0,
                peakReduction,
                compLimit,
                sideGain,
                sidePeakReduction,
                sideCompLimit,
                model,
                inLevel,
                midSideMode,
                sidechain,
                parallel,
                output,
                meterCalibration,
                fondoScalaMeter,
                harmonics,
                midSolo,
                sideSolo,
                oversampling,
                timeConstantModifier,
            };
        };

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return units::oversamplingLatency (requestedFactor.load (std::memory_order_relaxed)); }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 17)
                requestedFactor.store (units::oversamplingFactorOf (v), std::memory_order_relaxed);
        }
        void applyParameter (int index, float value, float n) noexcept;
        void prepareInternal (float rate, int numInputs) noexcept;
        void route (SampleBlock* out, const SampleBlock* in, int numSideChains) noexcept;
        void copyMonoToSecondOutput (SampleBlock* outputs) noexcept;

        std::atomic<int32_t> requestedFactor { 1 };

        int32_t channels = 2, outputsCount = 2;
        float sampleRate = 44100.0f;
        bool midSide = false;
        OpticalUnit stereoUnit, midUnit, sideUnit;
        EnvelopeDetector inputMeter[2], outputMeter[2];
        SmoothedGain inputGain, parallelMix, outputGain;
        bool midSolo = false, sideSolo = false;
        int32_t oversampling = 1;
        Oversampler oversamplers[4];

        SampleBlock dry[4];            // the inputs times the input gain
        SampleBlock sub[4], subOut[2]; // one 32-sample part at the processing rate
        SampleBlock copy[2], work[2];
        alignas (16) float upsampled[4][128];
        alignas (16) float results[2][128];
    };

    //==============================================================================
    /** A reduced optical leveller: one unit, six rows (0 "Gain", 1 "Peak Reduction",
    2 "Comp/Limit", 3 "Sidechain" (running the opposite way to the full model's), 4 "Parallel",
    5 "Out Level"); no colour stage, mid-side or oversampling. getMeter (0) is the gain reduction.
    Not a factory type. Threads as DynamicsLA2A; nothing allocates after construction. */
    class QVDynamicsLA2A : public InboxModel<QVDynamicsLA2A, 6>
    {
    public:
        QVDynamicsLA2A();
        ~QVDynamicsLA2A() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        void applyParameter (int index, float value, float n) noexcept;

        OpticalUnit unit;
        SmoothedGain parallelMix, outputGain;
        int32_t channels = 2, outputsCount = 2;
    };

    //==============================================================================
    /** The optical leveller with its second voicing fixed ("Model" is ignored): a wrapper around
    a DynamicsLA2A with the same 19 rows. Not a factory type. Its description reports the inner
    model's latency, so an oversampled setting stays aligned in the host. */
    class QVDynamicsLA3A : public InnerModelFace<QVDynamicsLA3A, DynamicsLA2A, DynamicsLA2A::numParameters>
    {
    public:
        QVDynamicsLA3A();

        /** "Model" back to 1, then the inner model's reset. */
        void reset() override;
        float getReadout (int kind, int, int index, int) override { return kind == 3 ? inner.getMeter (index) : 0.0f; }
        /** Passed to the inner model (taken at its next block start). */
        void setActive (int on) override { inner.setActive (on); }
        void advanceTime (int milliseconds) override { inner.advanceTime (milliseconds); }

        /** The inner model's rows. */
        static constexpr const ParameterRow* parameterTable = DynamicsLA2A::parameterTable;

    private:
        friend InnerModelFace;
        /** The inner model's latency. */
        int latencyNow() noexcept;
        /** Row 6 ("Model") is ignored and answers 0. */
        float forward (int row, float plain, float normalised) noexcept;
    };
} // namespace tw::models
