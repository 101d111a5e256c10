#pragma once

#include "dsp/spectral/AlignedArray.h"
#include "dsp/spectral/RealFft.h"

#include <memory>

namespace tw::dsp
{
    //==============================================================================
    /** One uniformly partitioned overlap-save convolver for one segment of an impulse response,
    with partition size N (a power of two, a multiple of the block size).

    With N equal to the block size the stage has no latency; otherwise the input of one
    partition period (N samples) comes out two periods later, so a stage with N > block size
    serves the segment that starts 2N samples into the impulse. For N of 2048 and more the
    transforms and the spectral multiply-adds are spread over the N / blockSize blocks of a
    period, so that every block costs about the same.

    setup() and loadImpulse() allocate and run off the audio thread; process() and reset()
    allocate nothing.
*/
    class ConvolutionStage
    {
    public:
        ConvolutionStage() = default;

        /** Allocates everything for ceil (length / partSize) partitions, builds the work
        schedule and clears the state. partSize and blockSize: powers of two, partSize a
        multiple of blockSize. */
        void setup (int partSize, int length, int blockSize);

        /** Samples of silence that fill the end of the last partition (set before loadImpulse). */
        void setZeroTail (int samples) noexcept;

        /** Transforms the segment (parts * partSize - zeroTail samples are read) into the pending
        spectra, which replace those in use at the start of the next block. */
        void loadImpulse (const float* segment) noexcept;

        /** Takes the other stage's spectra (its pending ones when they are waiting, else those in
        use) as pending spectra. Both stages must have the same layout. */
        void copyImpulseFrom (const ConvolutionStage& other) noexcept;

        /** One block: blockSize samples from `in` (not aliasing `out`) to `out`. Audio thread. */
        void process (float* out, const float* in) noexcept;

        /** Clears accumulators and inputs; the impulse spectra stay. */
        void reset() noexcept;

        int getNumPartitions() const noexcept { return parts; }
        int getPartitionSize() const noexcept { return partSize; }
        int getStepsPerPeriod() const noexcept { return stepsPerPeriod; }
        bool isStaged() const noexcept { return staged; }

        /** The work of each step of a period: 0 nothing, 1 a forward transform step, 2 an inverse
        transform step, 3 the first bins of the next partition, 4 further bins of it. */
        int getOp (int s) const noexcept { return ops[s]; }
        int getArg (int s) const noexcept { return args[s]; }
        int getOffset (int s) const noexcept { return offsets[s]; }

    private:
        void buildSchedule();
        bool buildStagedSchedule();
        void multiplyAdd (int partition, int firstBin, int bins) noexcept;
        float* slot (int index) noexcept { return accumulators.get() + index * fftSize; }

        std::unique_ptr<RealFft> transform, loadTransform;
        AlignedArray<float> inputA, inputB;
        int parts = 0, current = 0, partSize = 0, fftSize = 0, inputIndex = 0;
        int stepsPerPeriod = 1, step = 0, macPartition = 0;
        // The accumulator ring has one slot more than there are partitions: the slot transformed
        // back at the end of a period is read as the output of the next one in place, while
        // the others take that period's multiply-adds.
        int slots = 1, outputSlot = 0;
        // fftBuffer is transformed and multiplied in this period; nextBuffer collects
        // [the last period's input, this period's input] block by block for the next one.
        AlignedArray<float> fftBuffer, nextBuffer, accumulators, impulseSpectra, pendingSpectra;
        AlignedArray<int> ops, args, offsets;
        int zeroTail = 0, blockSize = 32;
        bool pendingReady = false;
        bool staged = false;
    };

    //==============================================================================
    /** Zero-latency convolution of blocks with a long impulse response: a chain of up to eight
    ConvolutionStages whose partitions grow from the block size, each starting in the impulse
    exactly where its latency allows.

    configure() and loadImpulse() allocate (message thread, or any thread that owns the object
    while it does not process); process() and reset() do not.
*/
    class PartitionedConvolver
    {
    public:
        static constexpr int maxStages = 8;

        /** Lays out the stages: the first with partition firstPartition, each later one with the
        previous partition times ratios[i - 1]; the chain is cut where the impulse ends. */
        void configure (int firstPartition, int stageCount, const int* ratios, int impulseLength, int blockSize);

        /** Loads impulseLength samples (as given to configure) into the stages. */
        void loadImpulse (const float* impulse) noexcept;

        /** Stage by stage copy of another convolver's impulse (same layout). */
        void copyImpulseFrom (const PartitionedConvolver& other) noexcept;

        /** blockSize samples; `out` may be `in`. Audio thread. */
        void process (float* out, const float* in) noexcept;

        void reset() noexcept;

        int getStageCount() const noexcept { return stageCount; }
        int getBlockSize() const noexcept { return blockSize; }
        int getImpulseLength() const noexcept { return impulseLength; }
        int getZeroTail() const noexcept { return zeroTail; }
        int getStageSize (int i) const noexcept { return sizes[i]; }
        int getStageStart (int i) const noexcept { return starts[i]; }
        const ConvolutionStage& getStage (int i) const noexcept { return *stages[i]; }

    private:
        alignas (16) float scratch[32] {};
        alignas (16) float inputCopy[32] {};
        int stageCount = 0, blockSize = 32, impulseLength = 0, zeroTail = 0;
        int sizes[maxStages] {}, starts[maxStages] {};
        std::unique_ptr<ConvolutionStage> stages[maxStages];
    };
} // namespace tw::dsp
