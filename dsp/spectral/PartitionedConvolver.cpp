/*
 * Convolves blocks with a long impulse by cutting it into segments, each handled by a
 * ConvolutionStage in the frequency domain with larger partitions further into the impulse.
 * PartitionedConvolver::configure() picks the segments so that each stage's delay matches its
 * place in the impulse, and process() just adds up the stage outputs. Inside a stage, input blocks
 * gather in nextBuffer, are transformed in fftBuffer, multiplied by the partition spectra into a
 * ring of accumulators, transformed back and read out. A schedule made at setup says which part of
 * that work each block does. The order is setup, zero tail, impulse, then blocks.
 */
#include "dsp/spectral/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tw::dsp
{
    namespace
    {
        // Rounds up: 5 gives 8 and 8 stays 8. Zero and negative values give 1, and the result
        // stops at 2^29 so that the shift cannot overflow.
        int nextPowerOfTwo (int x) noexcept
        {
            int n = 1;

            while (n < x && n < (1 << 29))
                n <<= 1;

            return n;
        }

        /** acc += h * x over `bins` bins from firstBin of two spectra in the packed real-FFT
        layout: bin 0 holds the two real bins 0 and n/2, the others are complex. */
        void spectrumMultiplyAdd (float* __restrict acc, const float* __restrict h, const float* __restrict x,
                                  int firstBin, int bins) noexcept
        {
            int from = firstBin;

            // The packed pair is two separate real products; a complex product would mix bin 0
            // with bin n/2. With firstBin 0 and one bin, this pair is all the work and the loop
            // does not run.
            if (firstBin == 0)
            {
                acc[0] += h[0] * x[0];
                acc[1] += h[1] * x[1];
                from = 1;
            }

            for (int k = from; k < firstBin + bins; ++k)
            {
                const float hr = h[2 * k], hi = h[2 * k + 1];
                const float xr = x[2 * k], xi = x[2 * k + 1];
                acc[2 * k] += hr * xr - hi * xi;
                acc[2 * k + 1] += hr * xi + hi * xr;
            }
        }

        /** acc = h * x over the same bins: the first contribution to a slot, which saves
        clearing it. */
        void spectrumMultiply (float* __restrict acc, const float* __restrict h, const float* __restrict x, int firstBin,
                               int bins) noexcept
        {
            int from = firstBin;

            if (firstBin == 0)
            {
                acc[0] = h[0] * x[0];
                acc[1] = h[1] * x[1];
                from = 1;
            }

            for (int k = from; k < firstBin + bins; ++k)
            {
                const float hr = h[2 * k], hi = h[2 * k + 1];
                const float xr = x[2 * k], xi = x[2 * k + 1];
                acc[2 * k] = hr * xr - hi * xi;
                acc[2 * k + 1] = hr * xi + hi * xr;
            }
        }
    } // namespace

    //==============================================================================
    void ConvolutionStage::setup (int newPartSize, int length, int newBlockSize)
    {
        // PartitionedConvolver hands blocks over through arrays of 32 floats, which the upper
        // limit matches.
        blockSize = std::clamp (nextPowerOfTwo (newBlockSize), 1, 32);
        // Both sizes are powers of two and partSize is the larger or equal one, so it is a whole
        // number of blocks.
        partSize = std::max (blockSize, nextPowerOfTwo (newPartSize));
        fftSize = 2 * partSize;
        // Rounded up: length 1000 with partitions of 256 gives 4. At least one partition exists
        // even for length 0.
        parts = std::max (1, (std::max (length, 1) + partSize - 1) / partSize);
        stepsPerPeriod = partSize / blockSize;
        // The tail is forgotten here, so setZeroTail() has to follow setup().
        zeroTail = 0;

        transform = std::make_unique<RealFft> (fftSize);
        loadTransform = std::make_unique<RealFft> (fftSize);
        slots = parts + 1;
        inputA.allocate (partSize);
        inputB.allocate (partSize);
        fftBuffer.allocate (fftSize);
        nextBuffer.allocate (fftSize);
        accumulators.allocate (slots * fftSize);
        impulseSpectra.allocate (parts * fftSize);
        pendingSpectra.allocate (parts * fftSize);
        ops.allocate (stepsPerPeriod);
        args.allocate (stepsPerPeriod);
        offsets.allocate (stepsPerPeriod);
        // Spectra waiting from an earlier layout no longer fit and are dropped.
        pendingReady = false;

        buildSchedule();
        reset();
    }

    void ConvolutionStage::buildSchedule()
    {
        const int k = stepsPerPeriod;
        staged = false;

        // Smaller partitions, or a staged plan that does not fit, use whole transforms at the
        // first and last step of the period.
        if (k > 1 && partSize >= 2048 && buildStagedSchedule())
        {
            staged = true;
            return;
        }

        // A staged attempt that failed may have left entries in these arrays.
        ops.clear();
        args.clear();
        offsets.clear();

        if (k <= 1)
            return;

        // Whole partitions: floor (P / K) on every step, the remainder spread from step 1 on.
        for (int s = 0; s < k; ++s)
            args[s] = parts / k;

        const int remainder = parts % k;

        // Example: 11 partitions over 8 steps give 1 each and a remainder of 3, so steps 1, 3 and
        // 5 take 2. Step 0 is spared because it carries the forward transform. The counts add up
        // to parts, so each slot is complete before its inverse.
        for (int j = 0; j < remainder; ++j)
            ++args[1 + j * (k / remainder)];
    }

    bool ConvolutionStage::buildStagedSchedule()
    {
        const int k = stepsPerPeriod;
        const int transformSteps = RealFft::numStagesFor (fftSize);
        // Example: partitions of 2048 with blocks of 32 make 64 steps. A transform of 4096 has 6
        // passes, which leaves 64 - 12 = 52 steps for the multiply-adds.
        const int macSteps = k - 2 * transformSteps;

        if (macSteps <= 0)
            return false;

        ops.clear();
        args.clear();
        offsets.clear();

        // Forward passes fill the first steps and inverse passes the last ones, one pass per step
        // and in ascending order.
        for (int s = 0; s < transformSteps; ++s)
        {
            ops[s] = 1;
            args[s] = s;
            ops[k - transformSteps + s] = 2;
            args[k - transformSteps + s] = s;
        }

        // The multiply-adds in complex bins (N per partition): chunks of g bins first, then of
        // h = 2 g, sized so that they fill the steps between the transforms.
        const long long totalBins = (long long) parts * partSize;
        // Example with 10 partitions of 2048 and 52 steps: 20480 bins are 393 per step, so g is
        // 256 and h is 512. small becomes 2048 * ((52 - 40) / 4) = 6144. That is 24 chunks of 256
        // and 28 of 512, exactly 52 steps.
        const long long perStep = totalBins / macSteps;
        int g = 1;

        // g stops at half a partition, so h is at most one whole partition. More partitions than
        // multiply-add steps therefore cannot be staged.
        while ((long long) g * 2 <= perStep && g * 2 <= partSize / 2)
            g *= 2;

        const int h = 2 * g;
        // This is a whole number of partitions, and g and h both divide partSize, so no chunk
        // crosses from one partition into the next.
        const long long small = (long long) partSize * ((macSteps - totalBins / h) / (partSize / h));
        long long bin = 0;
        int s = transformSteps;

        while (bin < totalBins)
        {
            if (s >= transformSteps + macSteps)
                return false; // does not fit: fall back to whole transforms

            const int chunk = bin < small ? g : h;
            const int offset = (int) (bin % partSize);
            // Offset 0 marks a new partition, on which process() advances macPartition before
            // multiplying.
            ops[s] = offset == 0 ? 3 : 4;
            args[s] = chunk;
            offsets[s] = offset;
            bin += chunk;
            ++s;
        }

        return true;
    }

    void ConvolutionStage::setZeroTail (int samples) noexcept
    {
        // At least one sample of the last partition is still read from the impulse.
        zeroTail = std::clamp (samples, 0, partSize - 1);
    }

    void ConvolutionStage::loadImpulse (const float* segment) noexcept
    {
        for (int p = 0; p < parts; ++p)
        {
            // Overlap-save needs the impulse part in the first half and zeros in the second; that
            // makes the second half of each inverse transform valid output.
            float* spectrum = pendingSpectra.get() + p * fftSize;
            const int count = p == parts - 1 ? partSize - zeroTail : partSize;
            std::memcpy (spectrum, segment + p * partSize, sizeof (float) * (size_t) count);
            std::fill (spectrum + count, spectrum + fftSize, 0.0f);
            loadTransform->forward (spectrum);
        }

        // process() picks the spectra up at its next call. Loading again before that overwrites
        // the ones that wait.
        pendingReady = true;
    }

    void ConvolutionStage::copyImpulseFrom (const ConvolutionStage& other) noexcept
    {
        // A different layout leaves this stage unchanged. The block size is not compared, because
        // the spectra depend on parts and partSize alone.
        if (other.parts != parts || other.partSize != partSize)
            return;

        const auto& source = other.pendingReady ? other.pendingSpectra : other.impulseSpectra;
        std::memcpy (pendingSpectra.get(), source.get(), sizeof (float) * (size_t) (parts * fftSize));
        pendingReady = true;
    }

    void ConvolutionStage::reset() noexcept
    {
        // The first periods add to slots that the last partition has not yet overwritten. With 3
        // partitions, slots 0 and 1 get additions in the first period with no assignment before
        // them, so they have to start at zero.
        accumulators.clear();
        inputA.clear();
        inputB.clear();
        fftBuffer.clear();
        nextBuffer.clear();
        inputIndex = 0;
        step = 0;
        current = 0;
        outputSlot = slots - 1; // silent, and not written in the first period
        macPartition = 0;
    }

    void ConvolutionStage::multiplyAdd (int partition, int firstBin, int bins) noexcept
    {
        // Partition p lands in the slot output p periods from now. The last partition is the
        // first to reach its slot, whose old contents were output two periods ago.
        float* target = slot ((current + partition) % slots);
        const float* h = impulseSpectra.get() + partition * fftSize;

        // Assigning here also discards the old time-domain output in the slot. It holds for part
        // of the bins too, since each bin range gets its own first write. With a single partition
        // each write is an assignment.
        if (partition == parts - 1)
            spectrumMultiply (target, h, fftBuffer.get(), firstBin, bins);
        else
            spectrumMultiplyAdd (target, h, fftBuffer.get(), firstBin, bins);
    }

    void ConvolutionStage::process (float* out, const float* in) noexcept
    {
        if (pendingReady)
        {
            // Swapping avoids a copy on the audio thread, and the replaced spectra become the
            // storage for the next load.
            std::swap (impulseSpectra, pendingSpectra);
            pendingReady = false;
        }

        const int x = blockSize;
        const auto bytes = sizeof (float) * (size_t) x;

        if (stepsPerPeriod == 1)
        {
            // [previous block, this block]: overlap-save with the block as partition.
            float* buffer = fftBuffer.get();
            // With partitions of one block, inputA holds just the previous block.
            std::memcpy (buffer, inputA.get(), bytes);
            std::memcpy (buffer + x, in, bytes);
            std::memcpy (inputA.get(), in, bytes);
            transform->forward (buffer);

            for (int p = 0; p < parts; ++p)
                multiplyAdd (p, 0, partSize);

            // All partitions have reached this slot by now, so it can be transformed and output in
            // the same call, which gives no latency. The first half of the result is wrapped
            // around and is dropped.
            float* result = slot (current);
            transform->inverse (result);
            std::memcpy (out, result + x, bytes);
            current = (current + 1) % slots;
            return;
        }

        // Start of a period: the buffer filled during the last one becomes the one to transform
        // and multiply.
        if (step == 0)
        {
            // The next buffer now holds [older input, the input of the last period].
            std::swap (fftBuffer, nextBuffer);
            inputIndex ^= 1;
            // In the staged plan op 3 increments before it multiplies, so -1 makes the first
            // partition 0.
            macPartition = staged ? -1 : 0;

            if (! staged)
                transform->forward (fftBuffer.get());
        }

        // This block goes to the input being filled and to the second half of the next buffer,
        // whose first half receives the same block of the last period's input.
        float* filling = inputIndex == 0 ? inputA.get() : inputB.get();
        const float* last = inputIndex == 0 ? inputB.get() : inputA.get();
        std::memcpy (filling + step * x, in, bytes);
        std::memcpy (nextBuffer.get() + partSize + step * x, in, bytes);
        std::memcpy (nextBuffer.get() + step * x, last + step * x, bytes);

        if (! staged)
        {
            for (int i = 0; i < args[step] && macPartition < parts; ++i)
            {
                multiplyAdd (macPartition, 0, partSize);
                ++macPartition;
            }
        }
        else
        {
            switch (ops[step])
            {
                // The result that marks the last pass is not needed, because the schedule already
                // holds one step for each pass.
                case 1:
                    transform->forwardStage (fftBuffer.get(), args[step]);
                    break;
                case 2:
                    // The schedule puts these steps after the last multiply-add, so the slot is
                    // complete.
                    transform->inverseStage (slot (current), args[step]);
                    break;
                case 3:
                    ++macPartition;
                    multiplyAdd (macPartition, 0, args[step]);
                    break;
                case 4:
                    multiplyAdd (macPartition, offsets[step], args[step]);
                    break;
                default:
                    break;
            }
        }

        // The second half of the slot transformed back at the end of the last period.
        std::memcpy (out, slot (outputSlot) + partSize + step * x, bytes);

        // The finished slot is read during the next period, which puts the output two periods
        // behind its input.
        if (step == stepsPerPeriod - 1)
        {
            if (! staged)
                transform->inverse (slot (current));

            outputSlot = current;
        }

        if (++step == stepsPerPeriod)
        {
            step = 0;
            current = (current + 1) % slots;
        }
    }

    //==============================================================================
    void PartitionedConvolver::configure (int firstPartition, int newStageCount, const int* ratios, int newImpulseLength,
                                          int newBlockSize)
    {
        // Old stages go first, as the new chain may be shorter.
        for (auto& s : stages)
            s.reset();

        blockSize = std::clamp (nextPowerOfTwo (newBlockSize), 1, 32);
        impulseLength = std::max (1, newImpulseLength);
        const int requested = std::clamp (newStageCount, 1, maxStages);
        // A ratio below 2 counts as 2, so partitions at least double. ratios[0] is read even for a
        // single stage, so the array needs at least one entry.
        const auto ratio = [ratios] (int i)
        { return std::max (2, nextPowerOfTwo (ratios[i])); };

        sizes[0] = std::max (blockSize, nextPowerOfTwo (firstPartition));
        starts[0] = 0;
        // A stage with partition N is 2 N late and so has to start 2 N into the impulse. With a
        // first partition of 32 and ratio 4, the next one is 128 and starts at 256 = 2 * 4 * 32.
        // If the first partition is larger than a block, that stage is already 2 N late itself and
        // the next start moves forward by as much.
        int end = sizes[0] == blockSize ? 2 * ratio (0) * sizes[0] : (2 * ratio (0) - 2) * sizes[0];
        int count = 0;
        int lengths[maxStages] {};

        for (int i = 0; i < requested; ++i)
        {
            count = i + 1;

            // The stage where the impulse ends (or the last one) runs to the impulse length
            // raised to a multiple of its partition.
            if (i == requested - 1 || impulseLength <= end)
            {
                // Example: first partition 32, ratios 4 and 4, three stages, impulse length 1000.
                // Stage 1 has partition 128, starts at 256 and may run to 1024, so the chain ends
                // there: raised is 1024, its length 768 and zeroTail 24.
                const int raised = (impulseLength + sizes[i] - 1) / sizes[i] * sizes[i];
                lengths[i] = raised - starts[i];
                zeroTail = raised - impulseLength;
                break;
            }

            lengths[i] = end - starts[i];
            sizes[i + 1] = ratio (i) * sizes[i];
            // The impulse is longer than end here, so the next stage has at least one sample to
            // handle.
            starts[i + 1] = end;

            // The last stage has no limit of its own, and ratios need not hold an entry for it.
            // For partition 128 and ratio 4 this gives 256 + 6 * 128 = 1024, twice the following
            // partition of 512.
            if (i + 1 < requested - 1)
                end = starts[i + 1] + (2 * ratio (i + 1) - 2) * sizes[i + 1];
        }

        stageCount = count;

        for (int i = 0; i < stageCount; ++i)
        {
            stages[i] = std::make_unique<ConvolutionStage>();
            stages[i]->setup (sizes[i], lengths[i], blockSize);
            // This comes after setup(), which sets the tail to zero. Only the last stage reaches
            // past the end of the impulse.
            stages[i]->setZeroTail (i == stageCount - 1 ? zeroTail : 0);
        }
    }

    void PartitionedConvolver::loadImpulse (const float* impulse) noexcept
    {
        // The pointer has to give impulseLength samples; the tail set in configure() keeps the
        // last stage from reading the rounded-up rest.
        for (int i = 0; i < stageCount; ++i)
            stages[i]->loadImpulse (impulse + starts[i]);
    }

    void PartitionedConvolver::copyImpulseFrom (const PartitionedConvolver& other) noexcept
    {
        for (int i = 0; i < std::min (stageCount, other.stageCount); ++i)
            stages[i]->copyImpulseFrom (*other.stages[i]);
    }

    void PartitionedConvolver::process (float* out, const float* in) noexcept
    {
        // Before configure() there are no stages, and the output is silence.
        if (stageCount == 0)
        {
            std::fill_n (out, blockSize, 0.0f);
            return;
        }

        // The first stage writes out before the later ones read in, so an input in the same place
        // would be overwritten.
        if (out == in)
        {
            std::memcpy (inputCopy, in, sizeof (float) * (size_t) blockSize);
            in = inputCopy;
        }

        stages[0]->process (out, in);

        for (int i = 1; i < stageCount; ++i)
        {
            stages[i]->process (scratch, in);

            for (int j = 0; j < blockSize; ++j)
                out[j] += scratch[j];
        }
    }

    void PartitionedConvolver::reset() noexcept
    {
        for (int i = 0; i < stageCount; ++i)
            stages[i]->reset();
    }
} // namespace tw::dsp
