#pragma once

#include "dsp/effect/InnerModelFace.h"

#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** One bus compressor for one or two channels: a resistor-capacitor timing network (with an
    automatic two-capacitor release at the top of the release knob) driven by a knee'd ratio
    stage. Designs take normalised knob positions. Used where the owning model applies its rows
    (the audio thread's block start, or the owner's prepare); compress() on the audio thread.
    Nothing allocates.
*/
    class BusCompressorUnit
    {
    public:
        BusCompressorUnit() noexcept;

        void prepare (float rate, int numChannels) noexcept;
        /** Filter states, capacitors, control value and meter 0. */
        void reset() noexcept;

        void setThreshold (float n) noexcept;
        void setAttack (float n) noexcept;
        void setRatio (float n) noexcept;
        /** The top of the knob (1.155 n >= 1) switches the automatic release on, splitting the
        charge 90/10 over the two capacitors; below it the charges merge again. */
        void setRelease (float n) noexcept;
        void setSidechainHz (float hz) noexcept;
        SmoothedGain& getDrive() noexcept { return drive; }
        SmoothedGain& getMakeUp() noexcept { return makeUp; }
        void setMeterFullScale (float dB) noexcept { meterFullScale = dB; }

        /** Compresses the unit's channels of `in` into `out`, keyed by keyA (and keyB for two
        channels). */
        void compress (SampleBlock* out, const SampleBlock* in, const float* keyA, const float* keyB) noexcept;

        /** Returns the gain-reduction meter (dB, negative) and lowers it by 4 %. */
        float readReductionMeter() noexcept;

        bool isAutoRelease() const noexcept { return autoRelease; }
        double getCharge() const noexcept { return capacitor1 + capacitor2; }
        float getAttackResistance() const noexcept { return attackResistance; }
        float getReleaseResistance() const noexcept { return releaseResistance; }
        float getRatioGain() const noexcept { return ratioGain; }

    private:
        void updateTiming() noexcept;
        void designSideChain() noexcept;

        float sampleRate = 44100.0f;
        int32_t channels = 2;
        SmoothedGain drive, makeUp;
        float ratioGain = 7.0f;
        Clipper ratioKnee, attackKnee;
        FirstOrderSection controlFilter, sidechainFilterA, sidechainFilterB;
        float thresholdSlope = 0.042f, thresholdTerm = 0.0f;
        bool autoRelease = false;
        float attackResistance = 820.0f, releaseResistance = 180000.0f;
        double attackCharge = 0.0, autoCharge = 0.0, releaseDischarge = 0.0, autoDischarge = 0.0;
        float sidechainHz = 10.0f;
        double capacitor1 = 0.0, capacitor2 = 0.0;
        float control = 0.0f, reductionMeter = 0.0f, meterFullScale = 0.0f;
    };

    //==============================================================================
    /** The family's console bus compressor (model type 411): threshold, attack, ratio, release
    (automatic at the top), make-up, input gain, a side-chain high-pass, stereo or mid-side with
    separate side settings, an external key and parallel mixing. 20 rows of normalised knobs;
    meters 0 and 1 gain reduction (dB), 2 to 5 input and output levels.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start, so a release change never rewrites the capacitors while a block runs.
    prepare() and reset() on the message thread while stopped. Nothing allocates after
    construction.
*/
    class DynamicsSSL4000 : public InboxModel<DynamicsSSL4000, 20>
    {
    public:
        DynamicsSSL4000();
        ~DynamicsSSL4000() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];

        /** Read-only views for tests (between blocks). */
        const BusCompressorUnit& getStereoUnit() const noexcept { return stereoUnit; }

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        void applyParameter (int index, float value, float n) noexcept;


        int32_t channels = 2, outputsCount = 2;
        float sampleRate = 44100.0f;
        bool midSide = false;
        BusCompressorUnit stereoUnit, midUnit, sideUnit;
        EnvelopeDetector inputMeter[2], outputMeter[2];
        SmoothedGain parallelMix, outputGain;
        bool midSolo = false, sideSolo = false;
    };

    //==============================================================================
    /** The bus compressor with attack and release in milliseconds and seconds and the ratio as a
    ratio (exponential rows mapped onto the same knob positions). Forwards everything else to
    the DynamicsSSL4000 it owns. Not a factory type. */
    class QVDynamicsSSL4000 : public InnerModelFace<QVDynamicsSSL4000, DynamicsSSL4000, 20>
    {
    public:
        float getReadout (int kind, int, int index, int) override { return kind == 3 ? inner.getMeter (index) : 0.0f; }
        /** Passed to the inner model (which takes it at its next block start). */
        void setActive (int on) override { inner.setActive (on); }
        void advanceTime (int milliseconds) override { inner.advanceTime (milliseconds); }

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InnerModelFace;
        float forward (int row, float, float normalised) noexcept
        {
            inner.setParameterNormalised (row, normalised, false);
            return normalised;
        }
    };
} // namespace tw::models
