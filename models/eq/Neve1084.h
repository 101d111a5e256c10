#pragma once

#include "dsp/effect/InnerModelFace.h"

#include "dsp/effect/InboxModel.h"

#include "dsp/control/GlideRamp.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/eq/EqCommon.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's console preamplifier and four-band equaliser (model type 408): high shelf,
    two mid bells, a third-order low shelf, third-order high-pass and low-pass filters, a band
    cue (solo), phase and output level. Two clipping stages with second-harmonic generation
    colour the sound, the drive stage only in the upper gain range ("Gain" 0.6 to 1; 0.4 to
    0.6 is silent). Low gain and low frequency glide 0.01 of their range per block (lowGlideStep),
    the low band being redesigned on every block of a glide.

    Threads as TEffect: the setters clamp and post their values; the audio thread applies them
    (and the on/off switch) at the next block start, redesigning there on the stack. prepare()
    and reset() on the message thread while stopped. Nothing allocates after construction.
*/
    class Neve1084 : public InboxModel<Neve1084, 24>
    {
    public:
        Neve1084();
        ~Neve1084() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int) override { return 0.0f; }

        static const ParameterRow parameterTable[numParameters];
        /** The low band's glide step per block, in normalised control units. */
        static constexpr float lowGlideStep = 0.01f;

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return oversamplingShown.load (std::memory_order_relaxed) ? 6 : 0; }
        void keepOnSettingThread (int row, float, float n) noexcept
        {
            if (row == 23)
                oversamplingShown.store (n > 0.5f, std::memory_order_relaxed);
        }
        void switched() noexcept
        {
            if (active != 0)
                reset();
        }
        void applyParameter (int index, float v, float n) noexcept;
        void designHigh() noexcept;
        void designMid (int k) noexcept;
        void designLow() noexcept;
        void designHighPass() noexcept;
        void designLowPass() noexcept;
        void designHarmonicLowPass() noexcept;
        void designBands() noexcept;

        std::atomic<bool> oversamplingShown { false };

        int32_t channels = 2;
        float sampleRate = 44100.0f;
        eq::BlockGain inputGain, outputLevel;
        float gainMagnitude = 1.0f, phaseSign = 1.0f;
        bool drive = false;
        float highFreq = 0.5f, highGain = 0.5f, midFreq[2] = { 0.5f, 0.5f }, midGain[2] = { 0.5f, 0.5f }, midQ[2] = { 0.0f, 0.0f },
              hpfFreq = 0.5f, lpfFreq = 0.5f;
        bool highOff = false, midOff[2] = { false, false }, lowOff = false, hpfMuted = false, lpfMuted = false, eqOff = false,
             oversampling = false;
        int32_t cue = 0;
        GlideRamp lowGain { 0.5f, false, true }, lowFreq { 0.5f, false, true };

        BiquadSection lowBiquad[2], mid[2][2], highBiquad[2], hpBiquad[2], lpBiquad[2], harmonicLowPass[2][2];
        FirstOrderSection lowFirst[2], hpFirst[2], lpFirst[2], dcHighPass[2][2];
        Oversampler driveOversampler[2], outputOversampler[2];
        Clipper driveClipper, outputClipper;
        SampleBlock scratch;
        alignas (16) float work[64];
        alignas (16) float copy[64];
    };

    //==============================================================================
    /** Neve1084 with the "Gain" in its lower range (-12 to +12 dB) and the band gains in dB
    rows: 23 rows passed to the embedded model; the mid 2 rows do nothing and the meter reads 0.
    Threads and allocation as Neve1084. */
    class QV1084 : public InnerModelFace<QV1084, Neve1084, 23>
    {
    public:
        float getMeter (int) override { return 0.0f; }
        /** Records the switch only: the embedded model keeps running (and is not reset from the
        message thread). */
        void setActive (int on) override { active = on; }

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InnerModelFace;
        float forward (int row, float plain, float normalised) noexcept;
    };
} // namespace tw::models
