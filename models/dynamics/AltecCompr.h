#pragma once

#include "models/DspLibrary.h"

#include "dsp/dynamics/CompressorCore.h"
#include "dsp/effect/TEffect.h"

namespace tw::models
{
    //==============================================================================
    /** A small feedback compressor around CompressorCore with four parameters:
    0 "Sustain" (input gain, dB), 1 "Release" (seconds), 2 "Ratio" (0 to 10), 3 "Level" (output
    gain, dB). Not a model of the factory: models embed it (the tapped delay's wet bus).

    The release time is kept, so its per-sample coefficient follows every later prepare() at
    another rate.

    Threads as TEffect: parameters, prepare() and reset() on the message thread (or, for an
    owner that forwards them, at its own block boundary), process() on the audio thread.
    Nothing allocates after construction.
*/
    class AltecCompr : public TEffect
    {
    public:
        /** The core's defaults; the owner prepares the model and sets its parameters. */
        AltecCompr() noexcept = default;
        ~AltecCompr() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        const ParameterRow* describe (EffectDescription& out) override;
        float setParameterNormalised (int index, float normalised, bool queryOnly) override;
        float setParameter (int index, float value, bool queryOnly) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;

        /** The dynamics core (read-only view for owners and tests). */
        const CompressorCore& getCore() const noexcept { return core; }

        static constexpr int numParameters = 4;
        static const ParameterRow parameterTable[numParameters];

    private:
        void updateReleaseCoefficient() noexcept;

        CompressorCore core;
        float releaseTime = -1.0f; // seconds; negative until "Release" has been set
    };

    /** A new, unprepared AltecCompr (the caller owns it). */
    TEffect* createAltecCompr();
} // namespace tw::models
