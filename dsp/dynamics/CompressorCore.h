#pragma once

#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/blocks/SampleBlock.h"

namespace tw::dsp
{
    //==============================================================================
    /** Level detector, gain computer and gain stage of a feedback compressor, for one or two
    channels with optional side-chain keying, followed by smoothed input and output gains and
    a fixed output equaliser.

    A plain structure embedded in its owner: the owner designs the filters and writes the
    gain, time and threshold fields directly (between blocks, from the message thread, or in
    its own prepare); process() runs on the audio thread, once per 32-sample block. Nothing
    allocates or locks.

    Exponential law (linearLaw == 0, the one every owner uses): gainState is an attenuation in
    nepers, the gain applied is exp (-gainState) times the input gain, and the detector sees the
    output of that gain (feedback topology). Linear law: gainState is a linear gain, smoothed by
    gainSmoother.
*/
    struct CompressorCore
    {
        struct Point
        {
            float x, y;
        };

        /** The field values documented below; then setSampleRate (44100, 2). */
        CompressorCore() noexcept;

        /** Stores the channel count; on a new rate, stores it here and as the rate of both
        detector filters and the gain smoother (their coefficients are left for the owner to
        redesign). */
        void setSampleRate (float rate, int channels) noexcept;

        /** Exponential law, gainState 1e-6. */
        void reset() noexcept;

        /** Clears the output equalisers and detector filters; gainState and the smoother's state
        become 1 (linear law) or 0 (exponential law). */
        void clearState() noexcept;

        /** One block. `in` holds the main channels first (one block in mono, two in stereo), then
        sideChainCount side-chain blocks; `out` receives one or two blocks. Audio thread. */
        void process (SampleBlock* out, const SampleBlock* in, int sideChainCount) noexcept;

        /** inputGainTarget = inputPreFactor * inputGainParameter * inputPostFactor. */
        void updateInputGainTarget() noexcept { inputGainTarget = inputPreFactor * inputGainParameter * inputPostFactor; }
        /** outputGainTarget = outputPreFactor * outputGainParameter * outputPostFactor. */
        void updateOutputGainTarget() noexcept { outputGainTarget = outputPreFactor * outputGainParameter * outputPostFactor; }

        /** The static transfer curve in dB (display). */
        float staticCurve (float inputDb) const noexcept;

        /** 120 display points from -96 dB to +23 dB, each a five-point average of the curve
        including the input and output gain targets; nothing is written when skip is not 0. */
        void transferCurve (int skip, Point* points) const noexcept;

        /** The current gain reduction in dB (display). */
        float gainReductionDb() const noexcept;

        //==============================================================================
        BiquadSection outputFilter[2];
        FirstOrderSection detectorFilter[2];
        FirstOrderSection gainSmoother;
        int channelCount = 2;
        float sampleRate = 0.0f;
        float inputGain = 1.0f;
        float inputGainTarget = 1.0f;
        float inputGainParameter = 1.0f, inputPreFactor = 1.0f, inputPostFactor = 1.0f;
        float outputGain = 1.0f;
        float outputGainTarget = 1.0f;
        float outputGainParameter = 1.0f, outputPreFactor = 1.0f, outputPostFactor = 1.0f;
        float gainState = 1.0e-6f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float thresholdLinear = 1.0f;
        float thresholdDb = 0.0f;
        float ratioTerm = -3.0f;
        int linearLaw = 0;
    };
} // namespace tw::dsp
