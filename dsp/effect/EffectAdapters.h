#pragma once

#include "dsp/effect/TEffect.h"

namespace tw::dsp
{
    //==============================================================================
    /** Runs an effect on one block given as raw channel pointers (32 samples each).
    Does not own the effect. Audio thread. */
    class EffectPointerAdapter
    {
    public:
        EffectPointerAdapter (TEffect& effect, int numInputs, int numOutputs) noexcept;

        /** With fewer than 2 inputs the first input is used twice; the second output is written only
        with 2 outputs. */
        void process (float* const outputs[2], float* const inputs[2]) noexcept;

    private:
        TEffect& effect;
        int numInputs;
        int numOutputs;
    };

    /** The block runner's host-block loop split into two calls for a caller that runs its own
    processing per 32-sample block, for two channels:

        if (fifo.begin (inputs, outputs, n))
            do { process fifo.input (c) into fifo.output (c) } while (fifo.next());

    In place while every call is a multiple of 32 and nothing is pending; otherwise through the
    buffers, with 32 samples of latency from then on. Allocates only in the constructor. */
    class BlockFifoAdapter
    {
    public:
        static constexpr int bufferSize = 24576;
        static constexpr int maxFifoPiece = bufferSize - kBlockSize;

        BlockFifoAdapter();
        ~BlockFifoAdapter();

        BlockFifoAdapter (const BlockFifoAdapter&) = delete;
        BlockFifoAdapter& operator= (const BlockFifoAdapter&) = delete;

        /** Starts a host block of `count` samples (any length); true when a block is ready in
        input (0..1). The buffers and blocks must stay untouched by the caller between calls. */
        bool begin (const float* const* inputs, float* const* outputs, int count) noexcept;

        /** Delivers the output of the block just processed; true when another block is ready. */
        bool next() noexcept;

        SampleBlock& input (int channel) noexcept { return inBlocks[channel]; }
        SampleBlock& output (int channel) noexcept { return outBlocks[channel]; }
        bool isAligned() const noexcept { return aligned; }

    private:
        bool startPiece() noexcept;
        void finishPiece() noexcept;
        void loadFromBuffers() noexcept;

        float* buffers[2] = {};
        SampleBlock inBlocks[2];
        SampleBlock outBlocks[2];
        const float* const* hostInputs = nullptr;
        float* const* hostOutputs = nullptr;
        int count = 0;
        int pieceOffset = 0; // start of the piece of the host block now in the buffers
        int pieceLength = 0;
        int fifoFill = kBlockSize;
        int pending = 0;
        int d = 0; // next output position (in place: in the host block; else in the piece)
        int e = 0; // next read position in the buffers
        bool aligned = true;
        bool inPlace = false;
    };
} // namespace tw::dsp
