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
    /** The family's 550-style console equaliser (model type 410): shelving or peaking top and
    bottom bands, two peaking mid bands, a switchable 30 Hz - 20 kHz band-pass, a band-listening
    (cue) mode and a gentle saturation path, optionally at twice the rate. Knobs are positions
    0 to 1 turned into detent frequencies and gains here; the low gain glides 0.001 of its range
    per block, the low band being redesigned on every block of the glide.

    Threads as TEffect: the setters clamp and post their values; the audio thread applies them
    (and the on/off switch) at the next block start, redesigning the bands there on the stack.
    prepare() and reset() on the message thread while stopped. Nothing allocates after
    construction.
*/
    class TAPI550A : public InboxModel<TAPI550A, 19>
    {
    public:
        TAPI550A();
        ~TAPI550A() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        /** (min (1, max (0, drive meter - 0.2) 3))^2, any index. */
        float getMeter (int index) override;

        /** Detent frequency of a knob position: band 0 high, 1 mid, 2 low. */
        static double knobToFrequency (int band, double position) noexcept;
        /** Band gain in dB for a gain knob x = 2 (position - 0.5) in -1 to 1. */
        static double gainLaw (double x) noexcept;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return oversamplingShown.load (std::memory_order_relaxed) ? 3 : 0; }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 18)
                oversamplingShown.store (v > 0.5f, std::memory_order_relaxed);
        }
        void switched() noexcept
        {
            if (active != 0)
                reset();
        }
        void applyParameter (int index, float v, float n) noexcept;
        void designBell (BiquadSection& section, double frequency, double position, bool cueFlag) noexcept;
        void designHighBand() noexcept;
        void designMidBand (int k) noexcept;
        void designLowBand() noexcept;
        void designBandPass() noexcept;
        void designDriveFilter() noexcept;
        void designAll() noexcept;

        std::atomic<bool> oversamplingShown { false }; // the message thread's copy, for describe

        int32_t channels = 2;
        float sampleRate = 44100.0f;
        BiquadSection low[2], mid1[2], mid2[2], high[2], bandHigh[2], bandLow[2], driveLow[2];
        FirstOrderSection dcBlocker[2];
        SampleBlock scratch;
        eq::BlockGain inputGain, outputGain;
        GlideRamp lowGainGlide { 0.5f, false, false };
        float highFreq = 0.5f, highGain = 0.5f, mid1Freq = 0.5f, mid2Freq = 0.5f, mid1Gain = 0.5f,
              mid2Gain = 0.5f, lowFreq = 0.5f;
        bool highOff = false, mid1Off = false, mid2Off = false, lowOff = false, bandPassOn = false;
        int32_t highBell = 0, lowBell = 0, cue = 0;
        float driveMeter = 0.0f;
        Clipper clipper;
        Oversampler oversampler[2];
        bool oversampling = false;
        alignas (16) float work[64];
    };

    //==============================================================================
    /** TAPI550A for callers that speak physical units: 17 rows in Hz and dB (frequencies
    exponential, band gains -12 to +12 dB), each converted through this table to the embedded
    model's knob position. Threads and allocation as TAPI550A. */
    class QV_API550A : public InnerModelFace<QV_API550A, TAPI550A, 17>
    {
    public:
        /** Records the switch only: the embedded model keeps running (and is not reset from the
        message thread). */
        void setActive (int on) override { active = on; }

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
