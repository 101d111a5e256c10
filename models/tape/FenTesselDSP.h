#pragma once

#include "dsp/control/BlockLfo.h"
#include "dsp/control/Smoothers.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/tape/ChorusSections.h"
#include "models/tape/WetEqualiser.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** The family's chorus: three selectable types (dimension, six-voice ensemble, symphonic),
    each present twice, the second section feeding the right channel when "Dual" is on. Around
    them an input stage (level, soft clipper, 16 Hz high-pass), an envelope follower and a
    random source that reach the sections, a stereo-width matrix, a two-band equaliser on the
    wet signal, the dry/wet mix and an output level.

    78 rows (see parameterTable). Meters 0 and 1: the wet level per channel in dB; 2 to 99: the
    envelope control a bipolar row would apply at its current value.

    Switching off (taken at the next block start) fades the effect out to the unprocessed input
    over up to 5000 blocks (the sections keep running); switching on fades it back in; neither
    resets the model.

    Threads as TEffect: the setters post their clamped values, which the audio thread applies at
    the next block start (prepare applies them at once). The delay rings are made by the
    constructor; nothing allocates afterwards.
*/
    class FenTesselDSP : public InboxModel<FenTesselDSP, 78, 1, 1>
    {
    public:
        FenTesselDSP();
        ~FenTesselDSP() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void setTempo (float bpm) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;

        static const ParameterRow parameterTable[numParameters];
        /** Length of one LFO cycle in whole notes for the "sync_speed" divisions 0 to 15. */
        static const float syncDivisions[16];

        float getEnvelope() const noexcept { return envelope; }
        float getDualFade() const noexcept { return dualFade; }

    private:
        friend InboxModel;
        using InboxModel::applyParameter;
        void applyParameter (int index, float v, float n) noexcept;
        void applyGroupRow (ChorusControls& c, int offset, float v, float n) noexcept;
        void drainInbox() noexcept;

        PostedValue postedTempo { 120.0f }; // taken with the rows

        float sampleRate = 44100.0f;
        int32_t numInputs = 1, numOutputs = 2;
        float cache[100] = {};
        int32_t chorusKind = 0;
        uint8_t started = 0, dual = 0;
        float dualFade = 0.0f, dualStep = 0.0f;
        DimensionChorus dimension[2];
        SymphonicChorus symphonic[2];
        EnsembleChorus ensemble[2];
        SmoothedGain inLevel, stereo, mix, outLevel;
        SlewLimiter activeFade;
        FirstOrderSection inputHighPass[2];
        Clipper inputClipper;
        EnvelopeDetector wetMeter[2];
        FirstOrderSection sideFilter;
        float envelopeCoef = 0.0f, envelope = 1.0e-6f;
        BlockLfo randomLfo;
        BiquadSection randomSmoother;
        float randomDepth = 0.0f;
        WetEqualiser eq;
        SampleBlock work[2], second[2];
    };

    /** New chorus models (the caller owns them) with "Input Mode" preset to the symphonic (2),
    ensemble (1) and dimension (0) type. */
    TEffect* createFenTesselSymphonic();
    TEffect* createFenTesselEnsemble();
    TEffect* createFenTesselDimension();
} // namespace tw::models
