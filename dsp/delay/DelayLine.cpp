/*
 * Implements power-of-two ring buffers that work on 32 samples per call: block reads and writes,
 * interpolated reads, and all-pass and comb loops with fixed or moving delays. Samples are stored
 * at writeIndex, and readIndex advances by the same amount, which keeps the gap set by setDelay.
 * Gliding delays are fixed-point positions that move linearly through a block and carry their end
 * value into the next one. Reverse mode postpones new delay lengths.
 */
#include "dsp/delay/DelayLine.h"

#include "dsp/util/AlignedMemory.h"

#include <cstring>
#include <new>

namespace tw::dsp
{
    namespace
    {
        constexpr int maxRingSize = 1 << 28;

        // Rounds up to a power of two so that wrapping is an AND with size - 1: 1000 gives 1024,
        // and 0 or 1 gives 1. The cap of 2^28 floats is 2^30 bytes, which still fits the int byte
        // count passed to the allocator.
        int ringSizeFor (int maxDelay) noexcept
        {
            int s = 1;

            while (s < maxDelay && s < maxRingSize)
                s <<= 1;

            return s;
        }

        /** Applies op (destination sample, ring sample) to the 32 samples of the ring starting at
        `start`, in at most two runs (before and after the ring's end). */
        template <typename Op>
        inline void forRingBlock (const float* ring, int size, int mask, int start, float* out, Op op) noexcept
        {
            // A ring of at least 32 samples wraps at most once per block: with size 1024 and start
            // 1000, 24 samples come before the end and 8 from index 0. A smaller ring can wrap
            // several times, so each index is masked there.
            if (size >= kBlockSize)
            {
                const int first = (size - start < kBlockSize) ? size - start : kBlockSize;
                const float* __restrict src = ring + start;

                for (int i = 0; i < first; ++i)
                    op (out[i], src[i]);

                for (int i = first; i < kBlockSize; ++i)
                    op (out[i], ring[i - first]);
            }
            else
            {
                for (int i = 0; i < kBlockSize; ++i)
                    op (out[i], ring[(start + i) & mask]);
            }
        }

        // The unsigned conversion makes negative indices wrap: -1 with mask 1023 becomes 1023.
        inline int maskedIndex (int64_t index, int mask) noexcept
        {
            return static_cast<int> (static_cast<uint64_t> (index) & static_cast<uint64_t> (mask));
        }

        inline float catmullRom (float ym, float y0, float y1, float y2, float t) noexcept
        {
            return (((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
                     + (0.5f * (y2 - ym) + 1.5f * (y0 - y1)) * t)
                        * t
                    + 0.5f * (y1 - ym))
                       * t
                   + y0;
        }

        // Casting NaN or an out-of-range double to an integer is undefined, so those inputs are
        // settled first: NaN becomes 0, the rest stops at the int32 limits.
        inline int32_t clampToInt32 (double v) noexcept
        {
            if (! (v == v))
                return 0;

            if (v >= 2147483647.0)
                return 2147483647;

            if (v <= -2147483648.0)
                return -2147483647 - 1;

            return static_cast<int32_t> (v);
        }

        // The difference is taken in 64 bits because two int32 values of opposite sign can be more
        // than an int32 apart. Truncation leaves up to 31 units: from 0 to 100 the step is 3 and
        // the block ends at 96.
        inline int32_t stepTowards (int32_t from, int32_t to) noexcept
        {
            // Integer division truncates toward zero, so 32 steps never pass the target.
            return static_cast<int32_t> ((static_cast<int64_t> (to) - static_cast<int64_t> (from)) / kBlockSize);
        }
    }

    //==============================================================================
    DelayItem::DelayItem (int maxDelay)
    {
        size = ringSizeFor (maxDelay);
        mask = size - 1;
        delay = size / 2;
        // The writer starts `delay` slots ahead of the reader, the gap that the fixed-delay loops
        // keep.
        writeIndex = delay;
        readIndex = 0;
        feedback = 0.5f;
        pendingReverseLength = -1;
        reverseMode = false;

        buffer = static_cast<float*> (alignedMalloc (size * static_cast<int> (sizeof (float))));

        if (buffer == nullptr)
            throw std::bad_alloc();
    }

    DelayItem::~DelayItem()
    {
        alignedFree (buffer);
        alignedFree (ownedReverseBuffer);
    }

    // Allocates and zeroes on the first successful call; later calls keep the contents and just
    // attach the buffer again. On failure reverseBuffer is left as it was.
    bool DelayItem::createReverseBuffer()
    {
        if (ownedReverseBuffer == nullptr)
        {
            ownedReverseBuffer = static_cast<float*> (alignedMalloc (size * static_cast<int> (sizeof (float))));

            if (ownedReverseBuffer == nullptr)
                return false;

            std::memset (ownedReverseBuffer, 0, sizeof (float) * static_cast<size_t> (size));
        }

        reverseBuffer = ownedReverseBuffer;
        return true;
    }

    void DelayItem::clear() noexcept
    {
        cleared = 1;
        std::memset (buffer, 0, sizeof (float) * static_cast<size_t> (size));

        if (reverseBuffer != nullptr)
            std::memset (reverseBuffer, 0, sizeof (float) * static_cast<size_t> (size));

        reverseIndex = 0;
        writeIndex = delay & mask;
        readIndex = 0;
    }

    void DelayItem::setDelay (int newDelay) noexcept
    {
        int d = newDelay;

        if (d >= size)
            d = size - 1;

        if (d < 0)
            d = 0;

        if (reverseMode)
        {
            // Takes effect when the current segment ends.
            pendingReverseLength = d;
            return;
        }

        if (cleared == 1)
        {
            // With size 1024, writer 100 and reader 60, a change from 40 to 50 moves the reader to
            // 50 and zeroes slots 50 to 59.
            const int r = (writeIndex - d) & mask;

            // A longer delay exposes older samples: silence them rather than replay stale audio.
            if (d >= delay)
                for (int k = r; k != readIndex; k = (k + 1) & mask)
                    buffer[k] = 0.0f;

            readIndex = r;
        }

        delay = d;
    }

    int DelayItem::reverseSegmentLength() const noexcept
    {
        // Segments shorter than 2 samples have no room for the back-to-front store.
        const int L = delay & ~1;
        return L < minimumReverseLength ? minimumReverseLength : L;
    }

    void DelayItem::setReverse (bool on) noexcept
    {
        if (on == reverseMode)
            return;

        reverseMode = on;

        if (on)
        {
            const int L = reverseSegmentLength();
            reverseLength[0] = L;
            reverseLength[1] = L;
            writeIndex = 0;
        }
        else
        {
            // Back to the fixed reader: take a length set during the reverse mode and put the
            // reader `delay` samples behind the writer again.
            if (pendingReverseLength >= 0)
                delay = pendingReverseLength;

            // A length left here would override a newer delay at the next switch back.
            pendingReverseLength = -1;
            writeIndex &= mask;
            readIndex = (writeIndex - delay) & mask;
        }
    }

    //==============================================================================
    int DelayItem::write (const float* in) noexcept
    {
        // The reader moves with the writer so that the gap survives a plain write; the return
        // value is the slot where the next block starts.
        readIndex = (readIndex + kBlockSize) & mask;

        if (size >= kBlockSize)
        {
            const int first = (size - writeIndex < kBlockSize) ? size - writeIndex : kBlockSize;
            float* __restrict dst = buffer + writeIndex;

            for (int i = 0; i < first; ++i)
                dst[i] = in[i];

            for (int i = first; i < kBlockSize; ++i)
                buffer[i - first] = in[i];
        }
        else
        {
            for (int i = 0; i < kBlockSize; ++i)
                buffer[(writeIndex + i) & mask] = in[i];
        }

        writeIndex = (writeIndex + kBlockSize) & mask;
        return writeIndex;
    }

    // The read comes first because, with a delay above size - 32, the write would overwrite slots
    // it still needs. in and out must be separate buffers, as out is filled before in is stored.
    void DelayItem::readWrite (float* out, const float* in) noexcept
    {
        forRingBlock (buffer, size, mask, readIndex & mask, out, [] (float& o, float s)
                      { o = s; });
        write (in);
    }

    // Meant to follow write(): a distance of 0 then returns the block just written, and with
    // writeIndex 64 a distance of 10 starts at slot 22. readAdd and readScaled use the same start.
    void DelayItem::read (float* out, int d) const noexcept
    {
        const int start = maskedIndex (static_cast<int64_t> (writeIndex) - d - kBlockSize, mask);
        forRingBlock (buffer, size, mask, start, out, [] (float& o, float s)
                      { o = s; });
    }

    void DelayItem::readAdd (float* out, int d, float gain) const noexcept
    {
        const int start = maskedIndex (static_cast<int64_t> (writeIndex) - d - kBlockSize, mask);
        forRingBlock (buffer, size, mask, start, out, [gain] (float& o, float s)
                      { o += gain * s; });
    }

    void DelayItem::readScaled (float* out, int d, float gain) const noexcept
    {
        const int start = maskedIndex (static_cast<int64_t> (writeIndex) - d - kBlockSize, mask);
        forRingBlock (buffer, size, mask, start, out, [gain] (float& o, float s)
                      { o = s * gain; });
    }

    // The limit is maxDelay with its fraction bits all set, so the whole part cannot exceed
    // maxDelay: 1000 with 13 bits gives 8200191. The int32 cap keeps 13-bit positions below 262144
    // samples.
    int32_t DelayItem::clampPosition (int64_t position, int maxDelay, int fractionBits) noexcept
    {
        int64_t limit = (static_cast<int64_t> (maxDelay) << fractionBits) + ((int64_t { 1 } << fractionBits) - 1);

        if (limit > 2147483647)
            limit = 2147483647;

        if (position < 0)
            return 0;

        return static_cast<int32_t> (position > limit ? limit : position);
    }

    // Truncates to fixed point: 100.25 samples with 13 fraction bits become 821248. Huge values
    // are replaced before the cast, which would be undefined beyond the int64 range.
    int32_t DelayItem::positionFromDelay (float delaySamples, int maxDelay, int fractionBits) noexcept
    {
        const double scaled = static_cast<double> (delaySamples) * static_cast<double> (int64_t { 1 } << fractionBits);

        if (! (scaled > 0.0)) // also NaN
            return 0;

        if (scaled >= 2147483647.0)
            return clampPosition (2147483647, maxDelay, fractionBits);

        return clampPosition (static_cast<int64_t> (scaled), maxDelay, fractionBits);
    }

    // The caller keeps the returned position and passes it back with the next block, which makes
    // the delay glide on without a jump.
    template <bool interpolateCubic, bool add>
    int DelayItem::readInterpolated (float* out, int previousPosition, float newDelay, float gain) const noexcept
    {
        const int maxDelay = interpolateCubic ? maxCubicDelay() : maxLinearDelay();
        int32_t p = clampPosition (previousPosition, maxDelay, 13);
        const int32_t target = positionFromDelay (newDelay, maxDelay, 13);
        const int32_t step = stepTowards (p, target);
        // Linear reads end at the newest sample, writeIndex - 1, when p is 0. The cubic kernel
        // also needs the newer sample base + 1, and its window sits 3 samples further back.
        const int offset = interpolateCubic ? kBlockSize + 3 : kBlockSize;

        // The block's indices lie within one sample of the straight line through its first and last
        // base index; when that span does not cross the ring's end, read without masking.
        const int first = writeIndex - offset - (p >> 13);
        const int last = writeIndex - offset + (kBlockSize - 1) - ((p + (kBlockSize - 1) * step) >> 13);
        // One sample of rounding margin plus the older taps: with writeIndex 512, a steady linear
        // delay of 100 covers bases 380 to 411 and gives lowest 378 and highest 412.
        const int lowest = (first < last ? first : last) - 1 - (interpolateCubic ? 2 : 1);
        const int highest = (first > last ? first : last) + 1 + (interpolateCubic ? 1 : 0);

        if (lowest >= 0 && highest < size)
        {
            const float* ring = buffer;

            for (int i = 0; i < kBlockSize; ++i)
            {
                const int base = writeIndex - offset + i - (p >> 13);
                const float t = static_cast<float> (p & 8191) * (1.0f / 8192.0f);
                float v;

                if (interpolateCubic)
                    v = catmullRom (ring[base + 1], ring[base], ring[base - 1], ring[base - 2], t);
                else
                    v = (1.0f - t) * ring[base] + t * ring[base - 1];

                if (add)
                    out[i] += gain * v;
                else
                    out[i] = gain * v;

                p += step;
            }

            return p;
        }

        for (int i = 0; i < kBlockSize; ++i)
        {
            const int base = writeIndex - offset + i - (p >> 13);
            const float t = static_cast<float> (p & 8191) * (1.0f / 8192.0f);
            float v;

            if (interpolateCubic)
                v = catmullRom (at (base + 1), at (base), at (base - 1), at (base - 2), t);
            else
                v = (1.0f - t) * at (base) + t * at (base - 1);

            if (add)
                out[i] += gain * v;
            else
                out[i] = gain * v;

            p += step;
        }

        return p;
    }

    int DelayItem::readLinearAdd (float* out, int previousPosition, float newDelay, float gain) const noexcept
    {
        return readInterpolated<false, true> (out, previousPosition, newDelay, gain);
    }

    int DelayItem::readLinear (float* out, int previousPosition, float newDelay, float gain) const noexcept
    {
        return readInterpolated<false, false> (out, previousPosition, newDelay, gain);
    }

    int DelayItem::readCubic (float* out, int previousPosition, float newDelay, float gain) const noexcept
    {
        return readInterpolated<true, false> (out, previousPosition, newDelay, gain);
    }

    int DelayItem::readCubicAdd (float* out, int previousPosition, float newDelay, float gain) const noexcept
    {
        return readInterpolated<true, true> (out, previousPosition, newDelay, gain);
    }

    //==============================================================================
    void DelayItem::processAllpass (float* out, const float* in) noexcept
    {
        const float g = feedback;
        int r = readIndex, w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = in[i];
            // With g = 0.5 an impulse of 1 gives -0.5 at once and stores 0.75, which comes out
            // after the delay while 0.375 is stored for the next pass. x is read before out[i] is
            // written, so in and out may be the same buffer.
            const float y = buffer[r] - g * x;
            out[i] = y;
            buffer[w] = x + g * y;
            r = (r + 1) & mask;
            w = (w + 1) & mask;
        }

        readIndex = r;
        writeIndex = w;
    }

    void DelayItem::processComb (float* out, const float* in) noexcept
    {
        const float g = feedback;
        int r = readIndex, w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = in[i];
            // The output is the stored sample alone, so an impulse appears after the delay as 1,
            // then as g, then g * g with each further pass.
            const float y = buffer[r];
            out[i] = y;
            buffer[w] = x + g * y;
            r = (r + 1) & mask;
            w = (w + 1) & mask;
        }

        readIndex = r;
        writeIndex = w;
    }

    void DelayItem::processCombVaried (float* out, const float* in, const float* delays) noexcept
    {
        const float g = feedback;
        const float longest = static_cast<float> (size - 1);
        int w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            float d = delays[i];

            if (! (d > 0.0f))
                d = 0.0f;
            else if (d > longest)
                d = longest;

            const int whole = static_cast<int> (d);
            const int base = w - whole;
            const float y0 = at (base);
            const float y = y0 + (at (base - 1) - y0) * (d - static_cast<float> (whole));
            const float x = in[i];
            out[i] = y;
            buffer[w] = g * y + x;
            w = (w + 1) & mask;
        }

        writeIndex = w;
        // This loop does not read through readIndex, but moving it keeps the gap valid for
        // processComb and the other fixed reads.
        readIndex = (readIndex + kBlockSize) & mask;
    }

    //==============================================================================
    void CombVariable::clear() noexcept
    {
        // Puts the glide back at its starting length; otherwise the first block would sweep from
        // the delay reached before the clear.
        position = initialPosition;
        DelayItem::clear();
    }

    template <bool filtered>
    void CombVariable::run (float* out, const float* in, float newDelay) noexcept
    {
        const float g = feedback;
        // Twelve fraction bits let an int32 position reach almost 524288 samples; `position` keeps
        // the end of the glide for the next block.
        const int32_t target = positionFromDelay (newDelay, size - 1, 12);
        const int32_t step = stepTowards (position, target);
        int32_t p = position;
        int w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const int base = w - (p >> 12);
            const float y0 = at (base);
            float y = y0 + (at (base - 1) - y0) * (static_cast<float> (p & 4095) * (1.0f / 4096.0f));

            // The filter sits inside the loop: its output is both sent out and fed back, so each
            // trip round the ring is filtered again.
            if (filtered)
                y = filter.processSample (y);

            const float x = in[i];
            out[i] = y;
            buffer[w] = g * y + x;
            w = (w + 1) & mask;
            p += step;
        }

        position = p;
        writeIndex = w;
        readIndex = (readIndex + kBlockSize) & mask;
    }

    void CombVariable::process (float* out, const float* in, float newDelay) noexcept
    {
        run<false> (out, in, newDelay);
    }

    void CombVariable::processFiltered (float* out, const float* in, float newDelay) noexcept
    {
        run<true> (out, in, newDelay);
    }

    //==============================================================================
    DelayItemLFO::DelayItemLFO (int maxDelay)
        : DelayItem (maxDelay)
    {
        lfo.setSampleRate (44100.0f);
        lfo.set (0.015f, 0.5f, 0);
        depth = 0.0f;
    }

    void DelayItemLFO::resetAtPhase (float phase) noexcept
    {
        clear();
        lfo.setPhase (phase);
        // Starts at the LFO's own value instead of gliding in from the old position.
        position = clampToInt32 (static_cast<double> (depth) * static_cast<double> (lfo.next()));
        step = 0;
    }

    // Takes one LFO value per block, scaled to 1/65536 sample: a depth of 655360 and an LFO value
    // of 0.5 give 327680, which is 5 samples.
    void DelayItemLFO::startBlock() noexcept
    {
        const int32_t target = clampToInt32 (static_cast<double> (lfo.next()) * static_cast<double> (depth));
        step = stepTowards (position, target);
    }

    void DelayItemLFO::process (float* out, const float* in) noexcept
    {
        startBlock();
        const float g = feedback;
        int32_t p = position;
        int r = readIndex, w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // The position counts back from the reader, so it adds to the gap set by setDelay. For
            // a negative position the shift rounds down and the masked fraction stays positive:
            // -16384 gives -1 and 0.75, a quarter sample ahead of the reader.
            const int base = r - (p >> 16);
            const float y0 = at (base);
            const float y = y0 + (at (base - 1) - y0) * (static_cast<float> (p & 65535) * (1.0f / 65536.0f));
            const float x = in[i];
            out[i] = y;
            buffer[w] = g * y + x;
            r = (r + 1) & mask;
            w = (w + 1) & mask;
            p += step;
        }

        position = p;
        readIndex = r;
        writeIndex = w;
    }

    void DelayItemLFO::processAllpass (float* out, const float* in) noexcept
    {
        startBlock();
        const float g = feedback;
        int32_t p = position;
        int r = readIndex, w = writeIndex;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const int base = r - (p >> 16);
            const float t = static_cast<float> (p & 65535) * (1.0f / 65536.0f);
            // base + 1 is one slot newer than base, so at position 0 the reader has to be at least
            // 2 slots behind the writer for that slot to be filled already.
            const float v = catmullRom (at (base + 1), at (base), at (base - 1), at (base - 2), t);
            const float x = in[i];
            const float y = v - g * x;
            out[i] = y;
            buffer[w] = g * y + x;
            r = (r + 1) & mask;
            w = (w + 1) & mask;
            p += step;
        }

        position = p;
        readIndex = r;
        writeIndex = w;
    }
} // namespace tw::dsp
