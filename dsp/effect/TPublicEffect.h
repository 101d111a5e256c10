#pragma once

#include "dsp/effect/TEffect.h"

namespace tw::dsp
{
    /** The host-side runner of one effect model.

    The host hands over blocks of any length; the model processes exactly 32 samples per call.
    While every host block is a multiple of 32 samples the runner works in place with no added
    latency. The first host block that is not (or any call while output is still pending) puts
    it into its FIFO mode: input FIFOs hold one block of 32 samples in reserve and the output
    lags the input by exactly 32 samples, until reset() re-arms the in-place mode. Host blocks of
    any length are accepted: long ones are worked through the FIFOs in pieces, with the same
    output as one long call.

    Threads as TEffect: process(), getMeter(), setSideChainChannels() and getLatencySamples()
    on the audio thread (the last two between blocks); the parameter setters, setActive(),
    advanceTime() and setOptionA() on the setting thread, also while process() runs (the model
    posts their values and takes them at its next block start); setTempo() from any thread
    (posted likewise); prepare() and reset() while no block runs. Allocates only in the
    constructor; takes no lock.
*/
    class TPublicEffect
    {
    public:
        /** Samples each input FIFO holds. */
        static constexpr int fifoCapacity = 24576;
        /** The longest piece of a host block that goes through the FIFOs at once
        (the capacity less the 32 samples held in reserve). */
        static constexpr int maxFifoPiece = fifoCapacity - kBlockSize;
        static constexpr int maxInputs = 2;
        static constexpr int maxSideChains = 2;
        static constexpr int maxOutputs = 8;

        /** Takes ownership of `model` (deleted with the runner) and allocates the blocks and the four
        FIFOs, zeroed. Nothing reaches the model. */
        explicit TPublicEffect (TEffect* model);
        virtual ~TPublicEffect();

        TPublicEffect (const TPublicEffect&) = delete;
        TPublicEffect& operator= (const TPublicEffect&) = delete;

        /** Constructs a runner for `model` and stores it in *out. */
        static void create (TEffect* model, TPublicEffect** out);

        /** Stores the channel counts (inputs clamped to 0..2, outputs to 0..8) and calls the model's
        prepare with the same values. Message thread. */
        void prepare (float sampleRate, int numInputs, int numOutputs);

        /** Resets the model and re-arms the in-place mode (taken at the next call whose length is a
        multiple of 32 while nothing is pending). Message thread. */
        void reset();

        /** Processes `numSamples` samples. `inputs` holds the audio inputs followed by the side-chain
        channels, `outputs` the output channels; they may be the same buffers. A length of 0 or
        less writes nothing. Audio thread; never allocates. */
        void process (float* const* outputs, const float* const* inputs, int numSamples) noexcept;

        /** The model's own latency, plus 32 unless the runner is in place and hostBlockSize is a
        multiple of 32 (a negative size counts as one). Calls the model's describe(). */
        int getLatencySamples (int hostBlockSize);

        /** Number of side-chain channels after the inputs, at most 2. */
        void setSideChainChannels (int n);

        /** The model's setParameter (index, value, false); returns the normalised value. */
        float setParameter (int index, float value);

        void setActive (int on);
        void setTempo (float bpm);
        float getMeter (int index);
        void advanceTime (int milliseconds);
        /** The model's parameter set: the setter calls in between reach process() together. */
        void beginParameterSet();
        void endParameterSet();

        // Pass-throughs to the model.
        const ParameterRow* describe (EffectDescription& out);
        float setParameterNormalised (int index, float normalised, bool queryOnly);
        int getDisplayData (int kind, float* data, int count);
        float getReadout (int kind, int unused1, int index, int unused2);
        void setOptionA (int value);

        TEffect* getModel() const noexcept { return model; }
        int getNumInputs() const noexcept { return numInputs; }
        int getNumOutputs() const noexcept { return numOutputs; }
        int getNumSideChains() const noexcept { return numSideChains; }
        /** True while the in-place mode is allowed (no unaligned block since the last reset). */
        bool isAligned() const noexcept { return aligned != 0; }
        int getPendingSamples() const noexcept { return pending; }

    private:
        void processInPlace (float* const* outputs, const float* const* channels, int numChannels,
                             int numSamples) noexcept;
        void processThroughFifos (float* const* outputs, const float* const* channels, int numChannels,
                                  int numSamples) noexcept;
        void loadInputsFromFifos (int numChannels, int position) noexcept;
        void runModel() noexcept;

        TEffect* model;
        int32_t numInputs = 2;
        int32_t numOutputs = 2;
        int32_t numSideChains = 0;
        int32_t fifoFill = kBlockSize;
        int32_t pending = 0;
        float* inputFifos[maxInputs + maxSideChains] = {};
        SampleBlockSet* blocks = nullptr;
        int32_t aligned = 1;
    };

    //==============================================================================
    /** A simpler runner for exactly two inputs and two outputs without side chains. It does not
    own the model. Every call whose length is a multiple of 32 while nothing is pending runs in
    place; every other call runs through two FIFOs and adds 32 samples of latency for that
    stretch. Long host blocks are split as in TPublicEffect.
    Audio thread for process(); allocates only in the constructor. */
    class StereoBlockRunner
    {
    public:
        static constexpr int fifoCapacity = 24576;
        static constexpr int maxFifoPiece = fifoCapacity - kBlockSize;

        explicit StereoBlockRunner (TEffect* model);
        ~StereoBlockRunner();

        StereoBlockRunner (const StereoBlockRunner&) = delete;
        StereoBlockRunner& operator= (const StereoBlockRunner&) = delete;

        /** Two input and two output channels; they may be the same buffers. */
        void process (float* const* outputs, const float* const* inputs, int numSamples) noexcept;

        int getPendingSamples() const noexcept { return pending; }

    private:
        void processThroughFifos (float* const* outputs, const float* const* inputs, int numSamples) noexcept;

        TEffect* model;
        float* fifos[2] = {};
        SampleBlockSet* blocks = nullptr;
        int32_t fifoFill = kBlockSize;
        int32_t pending = 0;
    };
} // namespace tw::dsp
