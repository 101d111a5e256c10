#pragma once

#include "dsp/control/Smoothers.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

namespace tw::models
{
    //==============================================================================
    /** One stage of an analogue mixing console (three console models), as a channel strip or as
    the summing bus: an infrasonic sag term, trim and drive gain, pre-emphasis, an asymmetric
    sine-knee saturation, the console model's equaliser, an "air" band carrying the component
    tolerance, a hard clip, two DC blockers, the de-emphasis and, in stereo, a little crosstalk.
    "Instance count" picks one of sixteen sets of tolerances.

    Ten rows (see parameterTable). Meters 0 and 1: the level after the gain stage per channel.

    Threads as TEffect: the setters post their clamped values, which the audio thread applies at
    the next block start (prepare applies them at once). The delay lines are made by the
    constructor; nothing allocates afterwards.
*/
    class MixBusDSP : public InboxModel<MixBusDSP, 10, 1>
    {
    public:
        MixBusDSP();
        ~MixBusDSP() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];

        /** 17 groups of four tolerance factors; instance k uses group k (left) and k + 1 (right). */
        static const float tolerances[17][4];

        int getConsoleModel() const noexcept { return consoleModel; }
        float getCrosstalkLevel() const noexcept { return crosstalkLevel; }
        float getDriveCeiling() const noexcept { return driveCeiling; }
        const BiquadSection& getAirBand (int channel) const noexcept { return airBand[channel & 1]; }

    private:
        friend InboxModel;
        void applyParameter (int index, float v) noexcept;
        void redesign (int model) noexcept;


        float sampleRate = 1.0f;
        int32_t numInputs = 2, numOutputs = 2;
        int32_t consoleModel = -1;
        float inputTrimDb = 0.0f, mixLevelDb = 0.0f;
        uint8_t toleranceOn = 1;
        int32_t instance = 0, powerOn = 1, busMode = 0;
        SmoothedGain trimGain, mixGain;
        float sagDepth = 4.0f, crosstalkLevel = 0.0f, driveCeiling = 0.0f;
        BasicDelay crosstalkDelay[2] { BasicDelay (1024), BasicDelay (1024) };
        EnvelopeDetector meters[2];
        Clipper driveClipper, channelClippers[2], sagClipper;
        BiquadSection sagLowPass[2], airBand[2], modelEq[2];
        FirstOrderSection dcBlockA[2], dcBlockB[2], emphasis[2], deEmphasis[2], crosstalkHighPass[2];
    };

    /** A new free-standing MixBusDSP (the caller owns it). */
    TEffect* createMixBusDSP();
} // namespace tw::models
