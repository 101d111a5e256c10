/*
 * Fits processing in 32-sample blocks to callers of other shapes: one adapter wraps raw channel
 * pointers for a single effect call, the other cuts a two-channel host block of any length into
 * blocks. In the second, begin() readies the first input block, the caller fills the output
 * blocks, and next() delivers them and readies more until it answers false. Data passes straight
 * between host and blocks until a host block is not a multiple of 32; from then on input goes
 * through two buffers. Buffered input and undelivered output carry over between host blocks and
 * together come to 32 samples.
 */
#include "dsp/effect/EffectAdapters.h"

#include "dsp/util/AlignedMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tw::dsp
{
    namespace
    {
        constexpr size_t blockBytes = sizeof (float) * kBlockSize;
    }

    //==============================================================================
    EffectPointerAdapter::EffectPointerAdapter (TEffect& effectToRun, int inputs, int outputs) noexcept
        : effect (effectToRun), numInputs (inputs), numOutputs (outputs)
    {
    }

    void EffectPointerAdapter::process (float* const outputs[2], float* const inputs[2]) noexcept
    {
        // Takes the second output when there is only one, so outputs[1] is not read then;
        // inputs[1] is likewise not read with fewer than two inputs.
        SampleBlock spare;
        SampleBlock ins[2] = { SampleBlock (inputs[0]), SampleBlock (numInputs < 2 ? inputs[0] : inputs[1]) };
        SampleBlock outs[2] = { SampleBlock (outputs[0]), SampleBlock (numOutputs >= 2 ? outputs[1] : spare.data()) };

        effect.process (outs, ins, 0);
    }

    //==============================================================================
    BlockFifoAdapter::BlockFifoAdapter()
    {
        for (auto*& buffer : buffers)
        {
            buffer = static_cast<float*> (alignedMalloc (static_cast<int> (sizeof (float)) * bufferSize));

            if (buffer == nullptr)
            {
                // A constructor that throws gets no destructor call, so earlier allocations are
                // released here; entries not reached yet are still null.
                for (auto* b : buffers)
                    alignedFree (b);

                throw std::bad_alloc();
            }

            // fifoFill starts at one block, so the first 32 samples read through the buffers are
            // these zeros: they are the added latency.
            std::memset (buffer, 0, sizeof (float) * bufferSize);
        }

        for (int c = 0; c < 2; ++c)
        {
            inBlocks[c].fill (0);
            outBlocks[c].fill (0);
        }
    }

    BlockFifoAdapter::~BlockFifoAdapter()
    {
        for (auto* buffer : buffers)
            alignedFree (buffer);
    }

    bool BlockFifoAdapter::begin (const float* const* inputs, float* const* outputs, int numSamples) noexcept
    {
        hostInputs = inputs;
        hostOutputs = outputs;
        count = numSamples;
        pieceOffset = 0;
        pieceLength = 0;
        d = 0;
        e = 0;

        if (count <= 0)
            return false;

        // Nothing sets aligned back to true, so one odd length moves the adapter to the buffers
        // for good; returning later would drop the 32 samples of delay mid-stream.
        if (aligned && pending == 0 && (count % kBlockSize) == 0)
        {
            inPlace = true;

            for (int c = 0; c < 2; ++c)
                inBlocks[c].load (hostInputs[c]);

            return true;
        }

        aligned = false;
        inPlace = false;
        return startPiece();
    }

    bool BlockFifoAdapter::next() noexcept
    {
        if (inPlace)
        {
            for (int c = 0; c < 2; ++c)
                std::memcpy (hostOutputs[c] + d, outBlocks[c].data(), blockBytes);

            d += kBlockSize;

            if (d >= count)
                return false;

            for (int c = 0; c < 2; ++c)
                inBlocks[c].load (hostInputs[c] + d);

            return true;
        }

        // Delivers only what the piece still needs; the rest stays in outBlocks as pending. A
        // first host block of 100 takes three whole blocks and 4 samples of the fourth.
        const int left = pieceLength - d;
        const auto n = static_cast<size_t> (std::min (left, kBlockSize));

        for (int c = 0; c < 2; ++c)
            std::memcpy (hostOutputs[c] + pieceOffset + d, outBlocks[c].data(), sizeof (float) * n);

        d += kBlockSize;
        e += kBlockSize;

        if (d < pieceLength)
        {
            loadFromBuffers();
            return true;
        }

        finishPiece();
        pieceOffset += pieceLength;
        return startPiece();
    }

    void BlockFifoAdapter::loadFromBuffers() noexcept
    {
        for (int c = 0; c < 2; ++c)
            inBlocks[c].load (buffers[c] + e);
    }

    void BlockFifoAdapter::finishPiece() noexcept
    {
        // For that block of 100, 132 samples were buffered and e is 128, so 4 move to the front; d
        // is 128, so 28 are pending.
        fifoFill -= e;
        pending = d - pieceLength;

        for (int c = 0; c < 2; ++c)
            std::memmove (buffers[c], buffers[c] + e, sizeof (float) * static_cast<size_t> (fifoFill));
    }

    bool BlockFifoAdapter::startPiece() noexcept
    {
        // Pieces of at most maxFifoPiece samples keep the buffers from overflowing; the output is
        // the same as for one long pass.
        while (pieceOffset < count)
        {
            pieceLength = std::min (maxFifoPiece, count - pieceOffset);
            const auto bytes = sizeof (float) * static_cast<size_t> (pieceLength);

            for (int c = 0; c < 2; ++c)
                std::memcpy (buffers[c] + fifoFill, hostInputs[c] + pieceOffset, bytes);

            fifoFill += pieceLength;

            // The pending tail covers the whole piece, so no block runs. With 28 pending, a piece
            // of 10 is copied from offset 4 and leaves 18, while its input waits in the buffers.
            if (pieceLength < pending)
            {
                for (int c = 0; c < 2; ++c)
                    std::memcpy (hostOutputs[c] + pieceOffset, outBlocks[c].data() + (kBlockSize - pending), bytes);

                pending -= pieceLength;
                pieceOffset += pieceLength;
                continue;
            }

            if (pending > 0)
                for (int c = 0; c < 2; ++c)
                    std::memcpy (hostOutputs[c] + pieceOffset, outBlocks[c].data() + (kBlockSize - pending),
                                 sizeof (float) * static_cast<size_t> (pending));

            d = pending;
            e = 0;

            if (d < pieceLength)
            {
                loadFromBuffers();
                return true;
            }

            // Reached when the piece is exactly as long as the pending output: d is already at its
            // end, e is 0, and pending becomes 0.
            finishPiece();
            pieceOffset += pieceLength;
        }

        return false;
    }
} // namespace tw::dsp
