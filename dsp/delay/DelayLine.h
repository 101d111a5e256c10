#pragma once

#include "dsp/filters/BiquadSection.h"
#include "dsp/control/BlockLfo.h"
#include "dsp/blocks/SampleBlock.h"

#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** A circular delay line: a power-of-two ring of floats, written one 32-sample block at a time
    and read back at integer delays (block readers) or at gliding fixed-point positions
    (Q13, 8192 per sample: linear and 4-point cubic readers). The same ring serves per-sample
    structures (allpass, feedback comb, comb with per-sample delays) and a reverse mode that
    plays segments of `delay` samples backwards.

    Every index is masked into the ring, so no delay or position can reach outside it; the
    interpolating readers also keep their positions inside the range where all the points they
    read are valid samples (see maxLinearDelay, maxCubicDelay).

    Only the constructor (and createReverseBuffer) allocate, on the message thread. clear and
    setDelay run on the message thread between blocks; the block and per-sample operations on
    the audio thread. Nothing locks.
*/
    class DelayItem
    {
    public:
        /** A ring of the smallest power of two >= maxDelay (1 when maxDelay <= 1, at most 2^28).
        The ring is not zeroed: call clear() before use. Throws std::bad_alloc when the heap
        fails. */
        explicit DelayItem (int maxDelay);
        virtual ~DelayItem();

        DelayItem (const DelayItem&) = delete;
        DelayItem& operator= (const DelayItem&) = delete;

        /** Zeroes both rings and puts the writer `delay` samples ahead of the reader at 0. */
        void clear() noexcept;

        /** The fixed delay in samples (values >= size become size - 1, negative ones 0). After
        clear(), a longer delay zeroes the older samples it exposes. In reverse mode the new
        length only takes effect when the current segment ends. */
        void setDelay (int newDelay) noexcept;

        void setFeedback (float g) noexcept { feedback = g; }
        float getFeedback() const noexcept { return feedback; }

        //==============================================================================
        /** Stores 32 samples at the write position (the reader moves on by 32 too); returns the new
        write position. */
        int write (const float* in) noexcept;
        int write (const SampleBlock& in) noexcept { return write (in.data()); }

        /** Copies 32 samples from the fixed-delay reader into out, then write (in). */
        void readWrite (float* out, const float* in) noexcept;

        /** The 32 samples that start d samples before the newest block's first sample (d = 0 is
        the newest block). Valid for 0 <= d <= size - 32. */
        void read (float* out, int d) const noexcept;
        /** out += gain * (the block read at d). */
        void readAdd (float* out, int d, float gain) const noexcept;
        /** out = gain * (the block read at d). */
        void readScaled (float* out, int d, float gain) const noexcept;

        /** Linear-interpolated read gliding over the block from previousPosition (Q13) to newDelay
        (samples): out += gain * value. Returns the position reached, to be passed as
        previousPosition next time. Positions are kept within 0 to maxLinearDelay samples. */
        int readLinearAdd (float* out, int previousPosition, float newDelay, float gain) const noexcept;
        /** As readLinearAdd, replacing out. */
        int readLinear (float* out, int previousPosition, float newDelay, float gain) const noexcept;

        /** 4-point (Catmull-Rom) read, sitting 3 samples further back than the linear one; the
        positions are kept within 0 to maxCubicDelay samples. */
        int readCubic (float* out, int previousPosition, float newDelay, float gain) const noexcept;
        int readCubicAdd (float* out, int previousPosition, float newDelay, float gain) const noexcept;

        /** The largest integer delay each interpolating reader accepts: the furthest point it
        reads is then the oldest sample still in the ring. */
        int maxLinearDelay() const noexcept { return size > 33 ? size - 33 : 0; }
        int maxCubicDelay() const noexcept { return size > 37 ? size - 37 : 0; }

        //==============================================================================
        /** Per-sample allpass over 32 samples: y = ring[read] - g x; out = y; ring[write] = x + g y. */
        void processAllpass (float* out, const float* in) noexcept;
        /** Per-sample feedback comb: y = ring[read]; out = y; ring[write] = x + g y. */
        void processComb (float* out, const float* in) noexcept;
        /** Feedback comb whose delay is delays[i] samples at sample i (linear interpolation; the
        delays are kept within 0 to size - 1). */
        void processCombVaried (float* out, const float* in, const float* delays) noexcept;

        //==============================================================================
        /** Gives the reverse mode its second ring: `size` floats owned by the caller (or null). */
        void setReverseBuffer (float* ring) noexcept { reverseBuffer = ring; }
        /** Allocates a second ring owned by this line (message thread); false when the heap fails. */
        bool createReverseBuffer();

        /** Switches reverse mode; switching on starts a new segment of `delay` samples rounded down
        to an even number, at least 2. Switching off applies a delay set meanwhile. */
        void setReverse (bool on) noexcept;
        bool isReverse() const noexcept { return reverseMode; }

        /** Reverse playback of segments: one ring is written back to front while the other is read
        front to back, with fades of min (L/16, 896) samples at the segment ends. The feedback
        sum e * fb + x passes `section` (anything with float processSample (float)) before it is
        stored. Without a second ring the output is silent. Audio thread. */
        template <typename Section>
        void processReverse (float* out, const float* in, Section& section, float fb) noexcept;

        /** As processReverse, but the block of 32 feedback sums is filtered as a whole, through
        `firstOrder.processInPlace (float*)`, `shaper.process (float*, 32)` and
        `stack.process (float*)`, before it is stored. */
        template <typename FirstOrder, typename Shaper, typename Stack>
        void processReverseChain (float* out, const float* in, FirstOrder& firstOrder, Shaper& shaper,
                                  Stack& stack, float fb) noexcept;

        //==============================================================================
        int getSize() const noexcept { return size; }
        int getMask() const noexcept { return mask; }
        int getDelay() const noexcept { return delay; }
        int getWriteIndex() const noexcept { return writeIndex; }
        int getReadIndex() const noexcept { return readIndex; }
        int getPendingReverseLength() const noexcept { return pendingReverseLength; }
        int getReverseLength (int ring) const noexcept { return reverseLength[ring & 1]; }
        bool isCleared() const noexcept { return cleared != 0; }
        float* getBuffer() noexcept { return buffer; }
        const float* getBuffer() const noexcept { return buffer; }

        /** The shortest segment the reverse mode plays. */
        static constexpr int minimumReverseLength = 2;

    protected:
        float& at (int index) noexcept { return buffer[index & mask]; }
        float at (int index) const noexcept { return buffer[index & mask]; }

        /** Clamps a Q13 position into 0 .. maxDelay samples (with any fraction). */
        static int32_t clampPosition (int64_t position, int maxDelay, int fractionBits) noexcept;
        static int32_t positionFromDelay (float delaySamples, int maxDelay, int fractionBits) noexcept;

        int reverseSegmentLength() const noexcept;

        int32_t cleared = 0;
        float* buffer = nullptr;
        float* reverseBuffer = nullptr;
        int32_t reverseLength[2] = { 0, 0 };
        int32_t reverseIndex = 0;
        int32_t pendingReverseLength = -1;
        bool reverseMode = false;
        int32_t size = 1;
        int32_t mask = 0;
        int32_t delay = 0;
        int32_t writeIndex = 0;
        int32_t readIndex = 0;
        float feedback = 0.5f;

    private:
        /** One sample of the reverse walk at position p of a segment of L samples with fades of F:
        moves on to the next segment at the end of this one, and answers the sample read back
        from the other ring (faded towards its segment's end), where the new sample goes and the
        output's fade gain. Audio thread. */
        struct ReverseStep
        {
            float read;
            float* target;
            float gain;
        };
        ReverseStep reverseStep (int& p, int& L, int F) noexcept;

        template <bool interpolateCubic, bool add>
        int readInterpolated (float* out, int previousPosition, float newDelay, float gain) const noexcept;

        float* ownedReverseBuffer = nullptr;
    };

    //==============================================================================
    /** A plain delay line (one per channel in the tapped-delay model). */
    class BasicDelay : public DelayItem
    {
    public:
        explicit BasicDelay (int maxDelay) : DelayItem (maxDelay) {}
    };

    //==============================================================================
    /** A feedback comb whose fractional delay (Q12, 4096 per sample) glides linearly to a new value
    within each block; starts at 1600 samples. processFiltered passes the fed-back signal
    through a second-order section held here (getFilter() to design it). */
    class CombVariable : public DelayItem
    {
    public:
        explicit CombVariable (int maxDelay) : DelayItem (maxDelay) {}

        /** Delay back to 1600 samples, then DelayItem::clear (the filter is left as it is). */
        void clear() noexcept;

        /** 32 samples; the delay glides from its current value to newDelay samples. Audio thread. */
        void process (float* out, const float* in, float newDelay) noexcept;
        /** As process, with the interpolated sample filtered before output and feedback. */
        void processFiltered (float* out, const float* in, float newDelay) noexcept;

        BiquadSection& getFilter() noexcept { return filter; }
        int getPosition() const noexcept { return position; }

        static constexpr int32_t initialPosition = 1600 * 4096;

    private:
        template <bool filtered>
        void run (float* out, const float* in, float newDelay) noexcept;

        int32_t position = initialPosition;
        BiquadSection filter;
    };

    //==============================================================================
    /** A comb or allpass whose delay is the fixed delay plus a BlockLfo's offset (`depth` in Q16
    units, 65536 per sample). Audio-thread processing; setters between blocks. */
    class DelayItemLFO : public DelayItem
    {
    public:
        /** LFO at 44100 Hz, 0.015 Hz triangle, skew 0.5, depth 0. */
        explicit DelayItemLFO (int maxDelay);

        void setSampleRate (float rate) noexcept { lfo.setSampleRate (rate); }
        void setDepth (float q16Units) noexcept { depth = q16Units; }
        float getDepth() const noexcept { return depth; }
        BlockLfo& getLfo() noexcept { return lfo; }
        int getPosition() const noexcept { return position; }

        /** clear(), the LFO set to `phase` (0 to 1) and the position put on the LFO's value, so
        that the first block does not glide. */
        void resetAtPhase (float phase) noexcept;

        /** Feedback comb with linear interpolation. Audio thread. */
        void process (float* out, const float* in) noexcept;
        /** Allpass with the 4-point cubic interpolation. Audio thread. */
        void processAllpass (float* out, const float* in) noexcept;

    private:
        void startBlock() noexcept;

        BlockLfo lfo;
        int32_t position = 0;
        int32_t step = 0;
        float depth = 0.0f;
    };

    //==============================================================================
    inline DelayItem::ReverseStep DelayItem::reverseStep (int& p, int& L, int F) noexcept
    {
        if (p >= L)
        {
            p = 0;
            reverseIndex ^= 1;

            if (pendingReverseLength > 0)
            {
                delay = pendingReverseLength;
                pendingReverseLength = -1;
                L = reverseSegmentLength();
            }

            reverseLength[reverseIndex ^ 1] = L;
        }

        const float* readRing = reverseIndex == 0 ? buffer : reverseBuffer;
        float* writeRing = reverseIndex == 0 ? reverseBuffer : buffer;
        const int R = reverseLength[reverseIndex];

        float e = p > R ? 0.0f : readRing[p & mask];

        if (F > 0 && p > R - F)
            e *= static_cast<float> (R - p) / static_cast<float> (F);

        float g = 1.0f;

        if (F > 0)
        {
            if (p < F)
                g = static_cast<float> (p) / static_cast<float> (F);
            else if (p > L - F)
                g = static_cast<float> (L - p) / static_cast<float> (F);
        }

        return { e, writeRing + ((L - p - 1) & mask), g };
    }

    template <typename Section>
    void DelayItem::processReverse (float* out, const float* in, Section& section, float fb) noexcept
    {
        if (reverseBuffer == nullptr)
        {
            for (int i = 0; i < kBlockSize; ++i)
                out[i] = 0.0f;

            return;
        }

        int L = reverseSegmentLength();
        const int F = (L / 16 < 896) ? L / 16 : 896;
        int p = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const auto step = reverseStep (p, L, F);
            *step.target = section.processSample (step.read * fb + in[i]);
            out[i] = step.read * step.gain;
            ++p;
        }

        writeIndex = p;
    }

    template <typename FirstOrder, typename Shaper, typename Stack>
    void DelayItem::processReverseChain (float* out, const float* in, FirstOrder& firstOrder, Shaper& shaper,
                                         Stack& stack, float fb) noexcept
    {
        if (reverseBuffer == nullptr)
        {
            for (int i = 0; i < kBlockSize; ++i)
                out[i] = 0.0f;

            return;
        }

        alignas (16) float sums[kBlockSize];
        float* targets[kBlockSize];

        int L = reverseSegmentLength();
        const int F = (L / 16 < 896) ? L / 16 : 896;
        int p = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const auto step = reverseStep (p, L, F);
            sums[i] = step.read * fb + in[i];
            targets[i] = step.target;
            out[i] = step.read * step.gain;
            ++p;
        }

        writeIndex = p;

        firstOrder.processInPlace (sums);
        shaper.process (sums, kBlockSize);
        stack.process (sums);

        for (int i = 0; i < kBlockSize; ++i)
            *targets[i] = sums[i];
    }
} // namespace tw::dsp
