#pragma once

#include "dsp/effect/InboxModel.h"

#include "models/dynamics/DBX180A.h"
#include "models/dynamics/Dolby361.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's enhancer (model type 409): the encoding side of two noise-reduction systems
    used as a sound effect. "Model" 0 runs the four-band Dolby361, 1 the single-band DBX180A;
    six rows: 0 "Model", 1 "Dry", 2 "Wet", 3 "Vocal Mod", 4 "Compression", 5 "Level" (dB).
    getMeter (any index) reads the DBX180A's meter, whichever model is selected.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them (and
    the on/off switch) at the next block start, forwarding to the members there. prepare() and
    reset() on the message thread while stopped. Nothing allocates after construction.
*/
    class FenMarlin : public InboxModel<FenMarlin, 6>
    {
    public:
        FenMarlin();
        ~FenMarlin() override = default;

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
                model = 0,
                dry,
                wet,
                vocalMod,
                compression,
                level,
            };
        };

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        void switched() noexcept { dbx.setActive (active); } // the switch reaches the DBX180A only
        void applyParameter (int index, float value, float n) noexcept;

        int32_t numInputs = 1, numOutputs = 1;
        Dolby361 dolby;
        DBX180A dbx;
        int32_t model = 0;
        float wetAmount = 0.5f, compressionAmount = 0.5f;
        SmoothedGain levelGain;
    };
} // namespace tw::models
