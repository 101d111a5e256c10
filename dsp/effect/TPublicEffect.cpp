/*
 * Cuts host audio of any length into the 32-sample blocks a model needs, with one general runner
 * and one fixed stereo runner. A call copies inputs into sample blocks, runs the model and copies
 * the result out, either directly or by way of input FIFOs that start with 32 silent samples. In
 * the FIFO path fifoFill and pending carry the position between calls and add up to 32 after each
 * pass, while output not yet delivered stays in the output blocks. Setters and queries go straight
 * to the model.
 */
#include "dsp/effect/TPublicEffect.h"

#include "dsp/util/DspPlatform.h"
#include "dsp/util/AlignedMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tw::dsp
{
    namespace
    {
        constexpr size_t blockBytes = sizeof (float) * kBlockSize;

        float* allocateFifo (int samples)
        {
            auto* fifo = static_cast<float*> (alignedMalloc (static_cast<int> (sizeof (float)) * samples));

            if (fifo == nullptr)
                throw std::bad_alloc();

            // The zeros matter: the first 32 samples count as already filled and are the first
            // thing the FIFO path feeds to the model.
            std::memset (fifo, 0, sizeof (float) * static_cast<size_t> (samples));
            return fifo;
        }

        SampleBlockSet* allocateBlocks()
        {
            void* memory = alignedMalloc (static_cast<int> (sizeof (SampleBlockSet)));

            if (memory == nullptr)
                throw std::bad_alloc();

            // Placement new builds the set in the aligned memory, so it must be released through
            // freeBlocks() and not with delete.
            auto* set = new (memory) SampleBlockSet();
            set->clear();
            return set;
        }

        void freeBlocks (SampleBlockSet* set) noexcept
        {
            if (set != nullptr)
            {
                // The destructor is called by hand because alignedFree() only gets raw memory
                // back.
                set->~SampleBlockSet();
                alignedFree (set);
            }
        }

        inline bool isBlockMultiple (int n) noexcept
        {
            // 0 counts as a multiple.
            return (n % kBlockSize) == 0;
        }
    }

    //==============================================================================
    TPublicEffect::TPublicEffect (TEffect* effectModel)
        : model (effectModel)
    {
        try
        {
            for (auto*& fifo : inputFifos)
                fifo = allocateFifo (fifoCapacity);

            // Allocated last, so if this throws only the FIFOs and the model are left to clean up.
            blocks = allocateBlocks();
        }
        catch (...)
        {
            for (auto* fifo : inputFifos)
                alignedFree (fifo);

            // A throwing constructor never reaches the destructor, so the ownership taken over
            // with the pointer is settled here. The caller must not delete the model after a
            // failure.
            delete model;
            throw;
        }
    }

    TPublicEffect::~TPublicEffect()
    {
        for (auto* fifo : inputFifos)
            alignedFree (fifo);

        freeBlocks (blocks);
        delete model;
    }

    // If construction throws, *out keeps its old value and the model is already deleted.
    void TPublicEffect::create (TEffect* effectModel, TPublicEffect** out)
    {
        *out = new TPublicEffect (effectModel);
    }

    void TPublicEffect::prepare (float sampleRate, int inputs, int outputs)
    {
        // The channel arrays are sized for at most 2 inputs and 8 outputs; a host asking for more
        // is held to those limits rather than running past the blocks.
        numInputs = std::clamp (inputs, 0, maxInputs);
        numOutputs = std::clamp (outputs, 0, maxOutputs);
        // The model sees the clamped counts, so it and the runner agree on how many blocks are in
        // use.
        model->prepare (sampleRate, numInputs, numOutputs);
    }

    void TPublicEffect::reset()
    {
        model->reset();
        // This only permits the in-place mode; pending is left alone, so process() first has to
        // deliver what is still waiting.
        aligned = 1;
    }

    int TPublicEffect::getLatencySamples (int hostBlockSize)
    {
        EffectDescription description; // flag 0, latency 0, flags 0x4000
        // A model that leaves latencySamples unwritten reports the preset 0.
        model->describe (description);

        const bool blockAligned = hostBlockSize < 0 || isBlockMultiple (hostBlockSize);

        // For a model latency of 64, a host size of 128 gives 64 and a host size of 100 gives 96.
        // Once an unaligned block has cleared aligned, 128 gives 96 as well.
        if (aligned == 1 && blockAligned)
            return description.latencySamples;

        return description.latencySamples + kBlockSize;
    }

    void TPublicEffect::setSideChainChannels (int n)
    {
        // process() reads this many extra pointers from inputs, right after the audio inputs, so
        // the host's array has to be that long.
        numSideChains = std::clamp (n, 0, maxSideChains);
    }

    // This and the calls below touch no runner state, neither FIFOs nor blocks; when a value takes
    // effect is up to the model.
    float TPublicEffect::setParameter (int index, float value) { return model->setParameter (index, value, false); }
    void TPublicEffect::setActive (int on) { model->setActive (on); }
    void TPublicEffect::setTempo (float bpm) { model->setTempo (bpm); }
    float TPublicEffect::getMeter (int index) { return model->getMeter (index); }
    void TPublicEffect::advanceTime (int milliseconds) { model->advanceTime (milliseconds); }
    void TPublicEffect::beginParameterSet() { model->beginParameterSet(); }
    void TPublicEffect::endParameterSet() { model->endParameterSet(); }
    const ParameterRow* TPublicEffect::describe (EffectDescription& out) { return model->describe (out); }

    float TPublicEffect::setParameterNormalised (int index, float normalised, bool queryOnly)
    {
        return model->setParameterNormalised (index, normalised, queryOnly);
    }

    int TPublicEffect::getDisplayData (int kind, float* data, int count)
    {
        return model->getDisplayData (kind, data, count);
    }

    float TPublicEffect::getReadout (int kind, int unused1, int index, int unused2)
    {
        return model->getReadout (kind, unused1, index, unused2);
    }

    void TPublicEffect::setOptionA (int value) { model->setOptionA (value); }

    //==============================================================================
    void TPublicEffect::runModel() noexcept
    {
        // Side chains sit directly behind the numInputs audio blocks, which is where the model
        // looks for them.
        model->process (blocks->outputs(), blocks->inputs(), numSideChains);
    }

    void TPublicEffect::process (float* const* outputs, const float* const* inputs, int numSamples) noexcept
    {
        if (numOutputs < 1 || numSamples <= 0)
            return;

        // The object needs a name so that it lives until process() returns and covers every model
        // call below.
        const ScopedFlushDenormals noDenormals;

        // Without audio inputs the model does not run, even when side chains are present; the
        // outputs get silence and the FIFO state stays as it was.
        if (numInputs < 1)
        {
            for (int j = 0; j < numOutputs; ++j)
                std::memset (outputs[j], 0, sizeof (float) * static_cast<size_t> (numSamples));

            return;
        }

        // Audio inputs first, then the side chains that follow them.
        const float* channels[maxInputs + maxSideChains];
        // k ends as the total channel count, at most 4, which is also the number of FIFOs.
        int k = 0;

        for (int i = 0; i < numInputs; ++i)
            channels[k++] = inputs[i];

        for (int i = 0; i < numSideChains; ++i)
            channels[k++] = inputs[numInputs + i];

        // pending must be 0 here, because running the model in place would overwrite output
        // samples that have not been delivered yet.
        if (pending == 0 && aligned == 1 && isBlockMultiple (numSamples))
        {
            processInPlace (outputs, channels, k, numSamples);
            return;
        }

        // Stays 0 even when pending later falls back to 0, so the delay does not jump between 0
        // and 32 samples while the host varies its block size.
        aligned = 0;

        // The FIFOs hold at most maxFifoPiece new samples per pass; a longer host block is worked
        // through in pieces, which gives exactly the output of one long pass.
        const float* pieceInputs[maxInputs + maxSideChains];
        float* pieceOutputs[maxOutputs];

        for (int offset = 0; offset < numSamples; offset += maxFifoPiece)
        {
            // A host block of 30000 samples becomes pieces of 24544 and 5456. With at most 32
            // samples already held, a full piece just fits the 24576 of a FIFO.
            const int n = std::min (maxFifoPiece, numSamples - offset);

            for (int i = 0; i < k; ++i)
                pieceInputs[i] = channels[i] + offset;

            for (int j = 0; j < numOutputs; ++j)
                pieceOutputs[j] = outputs[j] + offset;

            processThroughFifos (pieceOutputs, pieceInputs, k, n);
        }
    }

    void TPublicEffect::processInPlace (float* const* outputs, const float* const* channels,
                                        int numChannels, int numSamples) noexcept
    {
        auto* in = blocks->inputs();
        auto* out = blocks->outputs();

        for (int d = 0; d < numSamples; d += kBlockSize)
        {
            // Every input is copied before any output of this block is written, so the host may
            // hand over the same buffers for both.
            for (int i = 0; i < numChannels; ++i)
            {
                in[i].load (channels[i] + d);

                // Only audio inputs get the guard block added; side chains reach the model
                // unchanged.
                if (i < numInputs)
                    in[i].add (denormalGuardBlock);
            }

            runModel();

            for (int j = 0; j < numOutputs; ++j)
                std::memcpy (outputs[j] + d, out[j].data(), blockBytes);
        }
    }

    void TPublicEffect::loadInputsFromFifos (int numChannels, int position) noexcept
    {
        auto* in = blocks->inputs();

        for (int i = 0; i < numChannels; ++i)
        {
            // Reads a whole block, so position + 32 must not exceed fifoFill; the loop in
            // processThroughFifos() keeps to that.
            in[i].load (inputFifos[i] + position);

            if (i < numInputs)
                in[i].add (denormalGuardBlock);
        }
    }

    void TPublicEffect::processThroughFifos (float* const* outputs, const float* const* channels,
                                             int numChannels, int n) noexcept
    {
        auto* out = blocks->outputs();
        const auto bytesOf = [] (int samples)
        { return sizeof (float) * static_cast<size_t> (samples); };

        // All inputs are stored before any output is written, since the host may pass the same
        // buffers for both.
        for (int i = 0; i < numChannels; ++i)
            std::memcpy (inputFifos[i] + fifoFill, channels[i], bytesOf (n));

        fifoFill += n;

        // The last model block still covers this call, so the model does not run. With pending at
        // 22 the copy starts at sample 10 of the output block.
        if (n < pending)
        {
            for (int j = 0; j < numOutputs; ++j)
                std::memcpy (outputs[j], out[j].data() + (kBlockSize - pending), bytesOf (n));

            pending -= n;
            return;
        }

        // The old tail has to go out first, as the next model run overwrites the output blocks.
        if (pending > 0)
            for (int j = 0; j < numOutputs; ++j)
                std::memcpy (outputs[j], out[j].data() + (kBlockSize - pending), bytesOf (pending));

        // d is the write position in the host output, e the read position in the FIFOs, and left
        // the samples still owed to the host.
        int d = pending;
        int e = 0;
        int left = n - pending;

        // The FIFOs hold 32 + left samples at the start, so each pass finds a full block at e.
        // When n equals pending the loop is skipped.
        while (d < n)
        {
            loadInputsFromFifos (numChannels, e);
            runModel();

            // The last block may be longer than what the host still wants; the rest of it stays in
            // the output blocks for the next call.
            const int count = std::min (left, kBlockSize);

            for (int j = 0; j < numOutputs; ++j)
                std::memcpy (outputs[j] + d, out[j].data(), bytesOf (count));

            left -= kBlockSize;
            d += kBlockSize;
            e += kBlockSize;
        }

        // From a fresh start, n = 10 runs one block: d and e reach 32, fifoFill goes from 42 to 10
        // and pending becomes 22.
        fifoFill -= e;
        pending = d - n;

        // Moves the unread input to the front for the next append. If no block ran, e is 0 and
        // source and destination coincide, which memmove allows and memcpy does not.
        for (int i = 0; i < numChannels; ++i)
            std::memmove (inputFifos[i], inputFifos[i] + e, bytesOf (fifoFill));
    }

    //==============================================================================
    StereoBlockRunner::StereoBlockRunner (TEffect* effectModel)
        : model (effectModel)
    {
        try
        {
            for (auto*& fifo : fifos)
                fifo = allocateFifo (fifoCapacity);

            blocks = allocateBlocks();
        }
        catch (...)
        {
            for (auto* fifo : fifos)
                alignedFree (fifo);

            // Unlike TPublicEffect, the model is not deleted here, since this runner only borrows
            // it.
            throw;
        }
    }

    StereoBlockRunner::~StereoBlockRunner()
    {
        for (auto* fifo : fifos)
            alignedFree (fifo);

        freeBlocks (blocks);
    }

    void StereoBlockRunner::process (float* const* outputs, const float* const* inputs, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const ScopedFlushDenormals noDenormals;
        auto* in = blocks->inputs();
        auto* out = blocks->outputs();

        // No lasting flag is kept here: after calls of 10 and 22 samples pending is 0 again, and a
        // following call of 64 runs in place.
        if (pending == 0 && isBlockMultiple (numSamples))
        {
            for (int d = 0; d < numSamples; d += kBlockSize)
            {
                for (int c = 0; c < 2; ++c)
                {
                    in[c].load (inputs[c] + d);
                    in[c].add (denormalGuardBlock);
                }

                // The 0 tells the model that no side-chain blocks follow the two inputs.
                model->process (out, in, 0);

                for (int c = 0; c < 2; ++c)
                    std::memcpy (outputs[c] + d, out[c].data(), blockBytes);
            }

            return;
        }

        const float* pieceInputs[2];
        float* pieceOutputs[2];

        // Each piece writes only its own stretch of the outputs, so later input is still intact
        // when both share buffers.
        for (int offset = 0; offset < numSamples; offset += maxFifoPiece)
        {
            const int n = std::min (maxFifoPiece, numSamples - offset);

            for (int c = 0; c < 2; ++c)
            {
                pieceInputs[c] = inputs[c] + offset;
                pieceOutputs[c] = outputs[c] + offset;
            }

            processThroughFifos (pieceOutputs, pieceInputs, n);
        }
    }

    void StereoBlockRunner::processThroughFifos (float* const* outputs, const float* const* inputs, int n) noexcept
    {
        auto* in = blocks->inputs();
        auto* out = blocks->outputs();
        const auto bytesOf = [] (int samples)
        { return sizeof (float) * static_cast<size_t> (samples); };

        for (int c = 0; c < 2; ++c)
            std::memcpy (fifos[c] + fifoFill, inputs[c], bytesOf (n));

        fifoFill += n;

        // Here the call is served wholly from the tail of the last model block; the new input just
        // waits in the FIFOs.
        if (n < pending)
        {
            for (int c = 0; c < 2; ++c)
                std::memcpy (outputs[c], out[c].data() + (kBlockSize - pending), bytesOf (n));

            pending -= n;
            return;
        }

        if (pending > 0)
            for (int c = 0; c < 2; ++c)
                std::memcpy (outputs[c], out[c].data() + (kBlockSize - pending), bytesOf (pending));

        int d = pending;
        int e = 0;
        int left = n - pending;

        // With pending at 12 and n = 50, 12 old samples go out first, then two model runs deliver
        // 32 and 6.
        while (d < n)
        {
            for (int c = 0; c < 2; ++c)
            {
                in[c].load (fifos[c] + e);
                in[c].add (denormalGuardBlock);
            }

            model->process (out, in, 0);

            const int count = std::min (left, kBlockSize);

            for (int c = 0; c < 2; ++c)
                std::memcpy (outputs[c] + d, out[c].data(), bytesOf (count));

            left -= kBlockSize;
            d += kBlockSize;
            e += kBlockSize;
        }

        fifoFill -= e;
        // In that example d ends at 76, so 26 samples stay pending and fifoFill drops to 6.
        pending = d - n;

        for (int c = 0; c < 2; ++c)
            std::memmove (fifos[c], fifos[c] + e, bytesOf (fifoFill));
    }
} // namespace tw::dsp
