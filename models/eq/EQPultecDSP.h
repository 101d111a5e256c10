#pragma once

#include "dsp/effect/InnerModelFace.h"

#include "dsp/effect/InboxModel.h"

#include "dsp/control/GlideRamp.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/SaturationStage.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/eq/EqCommon.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's passive valve program equaliser (model type 419): a low boost/attenuate
    network, a high peak and a high attenuation shelf (the program section), a three-network
    mid-range section, high and low cut filters, a saturation stage with an optional clipper
    and 2x oversampling, and a frequency-response display. The five program controls glide
    0.01 per block; the program section is redesigned on every block of a glide.

    Threads as TEffect: the setters clamp and post their values; the audio thread applies them
    (and the on/off switch) at the next block start, redesigning there on the stack.
    getDisplayData() runs on the message thread from the last applied values. prepare() and
    reset() on the message thread while stopped. Nothing allocates after construction.
*/
    class EQPultecDSP : public InboxModel<EQPultecDSP, 26>
    {
    public:
        EQPultecDSP();
        ~EQPultecDSP() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        /** Kind 3: frequency to axis position, 5: position to frequency (22 Hz to 20 kHz over
        `count` points), 6: `count` magnitudes in dB (the program section at its targets).
        Returns the count, 0 for other kinds. */
        int getDisplayData (int kind, float* data, int count) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        /** Index 0: the clip meter, min (15 meter, 1); other indices 0. */
        float getMeter (int index) override;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return oversamplingShown.load (std::memory_order_relaxed) ? 3 : 0; }
        void keepOnSettingThread (int row, float v, float n) noexcept
        {
            if (row == 24)
                oversamplingShown.store (v > 0.5f, std::memory_order_relaxed);

            store (shown, row, v, n);
            displayDirty = true;
        }
        void switched() noexcept
        {
            if (active != 0)
                reset();
        }
        enum Ramp
        {
            lowBoost,
            lowAtten,
            bandwidth,
            highBoost,
            highAtten,
            numRamps
        };

        /** Everything the designs read: the audio thread keeps one set (applied at block
        starts), the message thread another (for the display). */
        struct Controls
        {
            bool filtersOn = true, midOn = true, programOn = true;
            float midLevel = 1.0f, programLevel = 1.0f;
            float peakFreq1 = 1.0f, peakFreq2 = 1.0f, dipFreq = 1.0f, lowCps = 2.0f, highKcs = 2.0f, attenSel = 1.0f,
                  highCut = 1.0f, lowCut = 1.0f;
            float peakBoost1 = 0.0f, peakBoost2 = 0.0f, dipAmount = 0.0f;
            float program[numRamps] = { 0.7f, 0.25f, 0.6f, 0.1f, 0.25f }; // ramp targets
        };

        struct Sections
        {
            BiquadSection lowCutBiquad, highCutBiquad, peak1, dip, peak2, lowNetwork, highPeak, fixedPeak;
            FirstOrderSection lowCutFirst, highCutFirst, attenShelf, fixedLowPass, fixedHighPass, lowHighPass;

            void setSampleRate (float rate) noexcept;
            void clear() noexcept;
            void copyCoefficients (const Sections& other) noexcept;
        };

        static void store (Controls& controls, int index, float value, float normalised) noexcept;
        static void designFilters (Sections& s, const Controls& c) noexcept;
        static void designMid (Sections& s, const Controls& c) noexcept;
        static void designProgram (Sections& s, const Controls& c, const float* program) noexcept;
        static void designFixed (Sections& s) noexcept;

        void applyParameter (int index, float v, float n) noexcept;
        void designSaturation() noexcept;
        void programToChannel1() noexcept;

        std::atomic<bool> oversamplingShown { false };

        int32_t channels = 2;
        float sampleRate = 44100.0f;
        bool oversampling = false, clipperActive = false;
        eq::BlockGain inGain, outGain, midLevel, programLevel;
        float cal = 1.0f;
        Controls live, shown;
        GlideRamp ramps[numRamps];
        Sections sections[2];
        Sections displaySections;
        float displayRate = 44100.0f;

        Oversampler oversampler[2];
        SaturationStage saturation[2];
        Clipper clipper;
        float clipThreshold = 1.0f;
        float clipMeter = 0.0f, meterRelease = 0.5f;
        SampleBlock scratch;
        alignas (16) float work[64];

        static constexpr int maxDisplayPoints = 1024;
        float displayCurve[maxDisplayPoints] {};
        int displayCount = 0;
        bool displayDirty = true; // message thread
    };

    //==============================================================================
    /** EQPultecDSP with only its program section: 10 rows ("In Level", "Out Level" and the
    program controls) passed to the embedded model, every other section off and calibration
    at unity. Threads and allocation as EQPultecDSP. */
    class QVEQP1A : public InnerModelFace<QVEQP1A, EQPultecDSP, 10>
    {
    public:
        QVEQP1A();

        /** Records the switch only: the embedded model keeps running (and is not reset from the
        message thread). */
        void setActive (int on) override { active = on; }

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InnerModelFace;
        float forward (int row, float plain, float normalised) noexcept;
    };
} // namespace tw::models
