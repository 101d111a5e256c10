#pragma once

#include "dsp/effect/InboxModel.h"

#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/eq/EqCommon.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's three-band console equaliser with stepped controls (model type 405):
    switchable high-pass and low-pass filters and a second-harmonic stage, optionally at twice
    the rate. Every band is an analog network evaluated with the switch positions' component
    values and discretised for the current rate. Gain steps 0 to 4 cut, 5 is flat, 6 to 10 boost.

    Threads as TEffect: the setters clamp and post their values; the audio thread applies them
    (and the on/off switch) at the next block start. prepare() and reset() on the message
    thread while stopped. Nothing allocates after construction.
*/
    class NeumannW495b : public InboxModel<NeumannW495b, 12>
    {
    public:
        NeumannW495b();
        ~NeumannW495b() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int) override { return 0.0f; }

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return oversamplingShown.load (std::memory_order_relaxed) ? 3 : 0; }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 11)
                oversamplingShown.store (v > 0.5f, std::memory_order_relaxed);
        }
        void switched() noexcept
        {
            if (active != 0)
                reset();
        }
        void applyParameter (int index, float v, float n) noexcept;
        void designHigh() noexcept;
        void designMid() noexcept;
        void designLow() noexcept;
        void designHighPass() noexcept;
        void designLowPass() noexcept;
        void designHarmonicLowPass() noexcept;

        std::atomic<bool> oversamplingShown { false };

        int32_t channels = 2;
        float sampleRate = 44100.0f;
        int32_t highFreq = 1, highGain = 5, midFreq = 5, midGain = 5, midQ = 1, lowFreq = 1, lowGain = 5,
                hpf = 0, lpf = 0;
        eq::BlockGain inGain, outGain;
        bool oversampling = false;

        FirstOrderSection highShelf[2], harmonicHighPass[2], lowPassFirst[2], highPassFirst[2];
        BiquadSection lowBand[2], midBand[2], highBand[2], harmonicLowPass[2], lowPassBiquad[2], highPassBiquad[2];
        Oversampler oversampler[2];
        SampleBlock scratch;
        alignas (16) float work[64];
    };
} // namespace tw::models
