#pragma once

#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

namespace tw::models
{
    //==============================================================================
    /** The encoding half of a four-band noise-reduction compander used as an effect: bands below
    80 Hz, 80 Hz to 3 kHz, above 3 kHz and above 9 kHz, each with its own compressor, summed with
    the unprocessed input. Five rows: 0 "Dry" (%), 1 "Vocal Mod" (only the two high bands),
    2 "Compression" (%), 3 "Wet" (%), 4 "Level" (dB). No meter.

    Threads as TEffect: the setters post their clamped values to the audio thread, which applies
    them at the next block start. It does not look at its own on/off switch. Nothing allocates
    after construction.
*/
    class Dolby361 : public InboxModel<Dolby361, 5>
    {
    public:
        Dolby361();
        ~Dolby361() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        struct Band
        {
            void process (float* x) noexcept;

            float envelope = 0.0f;
            Clipper limiter;
            float attackCoef = 0.0f, releaseCoef = 0.0f;
            int32_t fast = 0;
        };

        struct Channel
        {
            Channel() noexcept;
            void prepare (float rate) noexcept;
            void reset() noexcept;
            void encode (float* out, const float* in) noexcept;

            Band bands[4];
            BiquadSection lowSplit, midSplit, highSplit;
            Clipper outputLimiter;
            int32_t vocalMod = 0;
        };

        void applyParameter (int index, float value, float n) noexcept;

        int32_t numInputs = 1, numOutputs = 1;
        Channel channels[2];
        SmoothedGain dryGain, wetGain, levelGain;
        int32_t vocalMod = 0;
        float inputGain = 1.0f, makeUpGain = 1.0f;
    };
} // namespace tw::models
