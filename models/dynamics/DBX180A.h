#pragma once

#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/control/Smoothers.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The encoding half of a single-band 2:1 noise-reduction compander used as an effect: a
    pre-emphasis, then a compressor in the logarithmic domain keyed by a weighted detector, mixed
    with the dry signal. Four rows: 0 "Dry" (%), 1 "Wet" (%), 2 "Compression" (%: 0 dB drive and
    0 dB output at 50), 3 "Level" (dB). getMeter (any index) is the wet output level in dB.

    Threads as TEffect: the setters post their clamped values to the audio thread, which applies
    them at the next block start; prepare() and reset() on the message thread while stopped.
    Nothing allocates after construction.
*/
    class DBX180A : public InboxModel<DBX180A, 4>
    {
    public:
        DBX180A();
        ~DBX180A() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        /** Inactive: only the meter decays and the outputs are not written (the owner copies). */
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        struct Channel
        {
            void prepare (float rate) noexcept;
            void reset() noexcept;
            void process (float* y, const float* x, float drive, float outputFactor) noexcept;

            float sampleRate = 44100.0f;
            FirstOrderSection inputHighPass;
            BiquadSection preHighPass, preEmphasis, detectorHighPass, detectorWeighting;
            float gain = 12.182494f;
            float logLevel = -5.0f;
            float attackCoef = 0.0f, releaseCoef = 0.0f;
        };

        void applyParameter (int index, float value, float n) noexcept;

        int32_t numInputs = 1, numOutputs = 1;
        Channel channels[2];
        SmoothedGain dryGain, wetGain, levelGain;
        float driveGain = 1.0f, outputFactor = 1.0f;
        EnvelopeDetector meter;
    };
} // namespace tw::models
