/*
 * Packs 24-bit integer audio without loss into blocks of 512 samples, each a whole number of
 * 32-bit words, and unpacks it again. A block holds a predictor pair, its first three samples as
 * they are, and the prediction errors of the rest in 16 partitions with a shift each. The stream
 * encoder rounds floats to integers, codes stereo as sum and halved difference, and puts a short
 * header in front. Decoding follows the same layout, each block's length telling where the next
 * begins. Encoders carry their pair from block to block; the decoder carries nothing over.
 */
#include "dsp/util/SampleBlockCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::dsp
{
    namespace
    {
        using namespace SampleCodec;

        constexpr int partitions = 16;
        constexpr int partitionLength = 32;
        // Bits of the longest block the encoder can produce before the length check:
        // 94 header bits, 16 shifts and 512 residuals of at most 8 + 31 bits.
        constexpr int scratchWords = 1024;

        // Returns the negated prediction, so the encoder adds it to get a residual and the decoder
        // subtracts it to get the sample back. The three weights sum to -16, which lets a constant
        // signal predict itself: c1 = -40 and c2 = 16 give c3 = 8, and three samples of 100 give
        // -1600 >> 4 = -100, a residual of 0. Both directions must round alike, or the rebuilt
        // samples would differ.
        int64_t prediction (int c1, int c2, int64_t x1, int64_t x2, int64_t x3) noexcept
        {
            const int c3 = -c1 - c2 - 16;
            // Arithmetic (flooring) shift.
            return (c1 * x1 + c2 * x2 + c3 * x3) >> 4;
        }

        // Position of the highest set bit plus one: 0 gives 0, 5 gives 3, 100 gives 7.
        int significantBits (uint32_t m) noexcept
        {
            int b = 0;

            while (m != 0)
            {
                ++b;
                m >>= 1;
            }

            return b;
        }

        // Picks the shift that brings all residuals of a partition into the quotient range -8 to
        // 7. A largest magnitude of 100 has 7 bits, so the shift is 4: 100 >> 4 is 6 and -100 >> 4
        // is -7.
        int shiftFor (uint32_t largest) noexcept
        {
            const int b = significantBits (largest);
            return b < 4 ? 0 : b - 3;
        }

        /** Length of the quotient code of q (-8 to 7). */
        int codeLength (int q) noexcept
        {
            // q + 1 ones and a closing zero; 7 needs no closing bit, because eight equal bits
            // already end the code.
            if (q >= 0)
                return q < 7 ? q + 2 : 8;

            return q > -8 ? 1 - q : 8;
        }

        void computeResiduals (const int32_t* x, int c1, int c2, int32_t* r) noexcept
        {
            // The first three samples are stored whole and lack three predecessors. Their zero
            // residuals are still coded as part of the first partition.
            r[0] = r[1] = r[2] = 0;

            for (int i = 3; i < blockLength; ++i)
                r[i] = (int32_t) (x[i] + prediction (c1, c2, x[i - 1], x[i - 2], x[i - 3]));
        }

        //======================================================================
        /** Reads bits from bit 0 of each word upwards, never past its end. */
        class BitReader
        {
        public:
            BitReader (const uint32_t* w, int count) noexcept : words (w), wordsLeft (count) {}

            /** Reads `count` bits (0 to 32), least significant first; false past the end. */
            bool read (int count, uint32_t& value) noexcept
            {
                value = 0;

                for (int got = 0; got < count;)
                {
                    if (bitsLeft == 0)
                    {
                        if (wordsLeft == 0)
                            return false;

                        currentWord = *words++;
                        --wordsLeft;
                        bitsLeft = 32;
                    }

                    // A field may straddle two words: with 10 bits left, a 24-bit read takes those
                    // 10 first and puts the next word's low 14 bits above them.
                    const int take = std::min (count - got, bitsLeft);
                    // Shifting a 32-bit value by 32 is undefined, so taking a whole word is
                    // handled apart, here and two lines below.
                    const uint32_t mask = take == 32 ? 0xffffffffu : ((1u << take) - 1u);
                    value |= (currentWord & mask) << got;
                    currentWord = take == 32 ? 0u : currentWord >> take;
                    bitsLeft -= take;
                    got += take;
                }

                return true;
            }

            bool readBit (int& bit) noexcept
            {
                uint32_t v;

                if (! read (1, v))
                    return false;

                bit = (int) v;
                return true;
            }

        private:
            const uint32_t* words;
            int wordsLeft;
            uint32_t currentWord = 0;
            int bitsLeft = 0;
        };

        // The bits 1110 give q = 2 and 001 gives q = -2. The differing bit that ends a run is
        // consumed too.
        bool readQuotient (BitReader& reader, int& q) noexcept
        {
            int first;

            if (! reader.readBit (first))
                return false;

            // 1...10 (q + 1 ones) for q >= 0, 0...01 (-q zeros) for q < 0; eight equal bits
            // stand for 7 and -8.
            int run = 1;

            while (run < 8)
            {
                int bit;

                if (! reader.readBit (bit))
                    return false;

                if (bit != first)
                    break;

                ++run;
            }

            if (first == 1)
                q = run == 8 ? 7 : run - 1;
            else
                q = run == 8 ? -8 : -run;

            return true;
        }

        // Moves bit 23 up to the sign bit and shifts back arithmetically: 0xffffff becomes -1.
        int32_t signExtend24 (uint32_t v) noexcept
        {
            return (int32_t) (v << 8) >> 8;
        }
    } // namespace

    //==============================================================================
    int BlockDecoder::decodeBlock (int32_t x[blockLength], const uint32_t* words, int available) noexcept
    {
        if (words == nullptr || available < 1)
            return -1;

        // The low 9 bits hold the word count minus one, so 1 to 512 words can be told apart. The
        // count is taken before the reader exists so that the reader stops at the end of this
        // block, not at the end of all available words.
        const int w = (int) (words[0] & 511u) + 1;

        if (w > available)
            return -1;

        BitReader reader (words, w);
        uint32_t v;
        // Steps over the length taken above; this cannot fail, since w is at least 1.
        reader.read (9, v);

        uint32_t c1Field, c2Field;

        if (! reader.read (6, c1Field) || ! reader.read (7, c2Field))
            return -1;

        const int c1 = (int) c1Field - 64;
        const int c2 = (int) c2Field - 63;

        for (int i = 0; i < 3; ++i)
        {
            if (! reader.read (24, v))
                return -1;

            x[i] = signExtend24 (v);
        }

        int32_t r[blockLength];

        for (int p = 0; p < partitions; ++p)
        {
            uint32_t k;

            if (! reader.read (5, k))
                return -1;

            for (int i = 0; i < partitionLength; ++i)
            {
                int q;
                uint32_t low;

                if (! readQuotient (reader, q) || ! reader.read ((int) k, low))
                    return -1;

                // Undoes the split made in encodeBlock(): -100 with k = 4 arrives as q = -7 and
                // low = 12, and -7 * 16 + 12 = -100. The product is formed in 64 bits because the
                // 5-bit field allows a k of up to 31.
                r[p * partitionLength + i] = (int32_t) (((int64_t) q * ((int64_t) 1 << k)) + (int64_t) low);
            }
        }

        // Each sample needs the three rebuilt before it, so the order must be upwards.
        for (int i = 3; i < blockLength; ++i)
        {
            const int64_t value = (int64_t) r[i] - prediction (c1, c2, x[i - 1], x[i - 2], x[i - 3]);

            // The encoder only takes 24-bit samples: anything else is damage (and would overflow).
            if (value < minSample || value > maxSample)
                return -1;

            x[i] = (int32_t) value;
        }

        // The caller advances by this count, which includes the padding bits of the last word.
        return w;
    }

    //==============================================================================
    void BlockEncoder::resetPredictors() noexcept
    {
        // The pair is where the next search starts, and the counter decides which blocks get the
        // grid scan at effort 1. Blocks already written stay decodable, because each one stores
        // its own pair.
        c1 = -40;
        c2 = 16;
        blockCounter = 0;
    }

    // Adds up the bits the residuals would take with this pair without writing them: k low bits
    // for each of 32 residuals plus the quotient codes. The fixed amount per partition is the same
    // for every pair, so it does not affect which one wins.
    int BlockEncoder::estimate (const int32_t* x, int pc1, int pc2) noexcept
    {
        int32_t r[blockLength];
        computeResiduals (x, pc1, pc2, r);
        int bits = 0;

        for (int p = 0; p < partitions; ++p)
        {
            const int32_t* part = r + p * partitionLength;
            uint32_t largest = 0;

            for (int i = 0; i < partitionLength; ++i)
                largest = std::max (largest, (uint32_t) std::abs ((int64_t) part[i]));

            const int k = shiftFor (largest);
            bits += 32 * k + 4;

            for (int i = 0; i < partitionLength; ++i)
                bits += codeLength (part[i] >> k);
        }

        return bits;
    }

    // Leaves the chosen pair in c1 and c2. Effort above 3 tries all 49 * 97 = 4753 pairs. Lower
    // efforts walk downhill from the last block's pair; effort 1 on even block counts, and efforts
    // 2 and 3 on every block, then scan a grid around the result.
    void BlockEncoder::choosePredictor (const int32_t* x) noexcept
    {
        int estimates = 0;
        auto cost = [&] (int a, int b)
        {
            ++estimates;
            return estimate (x, a, b);
        };

        if (effort > 3)
        {
            int best = 0x7fffffff;

            for (int a = -64; a <= -16; ++a)
            {
                for (int b = -32; b <= 64; ++b)
                {
                    const int e = cost (a, b);

                    if (e < best)
                    {
                        best = e;
                        c1 = a;
                        c2 = b;
                    }
                }
            }

            return;
        }

        // Unit-step coordinate descent from the previous block's pair.
        int best = cost (c1, c2);
        int directions[2] = { 1, 1 };
        int* coordinates[2] = { &c1, &c2 };
        bool moved = true;

        // Ends when a pass improves neither coordinate or the budget is spent. The budget is
        // tested once per coordinate, which may use two estimates, so the count can reach 41.
        while (moved && estimates < 40)
        {
            moved = false;

            for (int i = 0; i < 2 && estimates < 40; ++i)
            {
                // Refers to the member itself, so each step changes the pair that cost (c1, c2)
                // measures.
                int& c = *coordinates[i];
                c += directions[i];
                int e = cost (c1, c2);

                if (e < best)
                {
                    best = e;
                    moved = true;
                    continue;
                }

                // Goes from one step ahead of the old value to one step behind it.
                c -= 2 * directions[i];
                e = cost (c1, c2);

                if (e < best)
                {
                    best = e;
                    directions[i] = -directions[i];
                    moved = true;
                    continue;
                }

                // Neither neighbour was cheaper, so the old value comes back.
                c += directions[i];
                directions[i] = 1;
            }
        }

        if (effort >= 2 || (effort == 1 && blockCounter % 2 == 0))
        {
            // Copied because c1 and c2 change as soon as a better pair turns up, which would shift
            // the loop limits. The grid has 7 * 7 = 49 pairs, up to 12 away in steps of 4.
            const int centre1 = c1, centre2 = c2;
            bool improved = false;

            for (int a = centre1 - 12; a <= centre1 + 12; a += 4)
            {
                for (int b = centre2 - 12; b <= centre2 + 12; b += 4)
                {
                    const int e = cost (a, b);

                    if (e < best)
                    {
                        best = e;
                        c1 = a;
                        c2 = b;
                        improved = true;
                    }
                }
            }

            // Looks at the pairs that the grid's step of 4 left out, up to 3 away from its winner.
            if (effort == 3 && improved)
            {
                const int fine1 = c1, fine2 = c2;

                for (int a = fine1 - 3; a <= fine1 + 3; ++a)
                {
                    for (int b = fine2 - 3; b <= fine2 + 3; ++b)
                    {
                        const int e = cost (a, b);

                        if (e < best)
                        {
                            best = e;
                            c1 = a;
                            c2 = b;
                        }
                    }
                }
            }
        }

        // The searches can step beyond what the block header holds: c1 + 64 must fit 6 bits and c2
        // + 63 must fit 7. A c1 of -65 would be stored as 63 and decoded as -1.
        c1 = std::clamp (c1, -64, -16);
        c2 = std::clamp (c2, -32, 64);
    }

    // Returns the number of words, or -1 with `words` untouched. Samples are checked before the
    // counter and the pair change, so an out-of-range block leaves the search state as it was; a
    // block found too long has already moved it.
    int BlockEncoder::encodeBlock (uint32_t* words, const int32_t x[blockLength])
    {
        for (int i = 0; i < blockLength; ++i)
            if (x[i] < minSample || x[i] > maxSample)
                return -1;

        ++blockCounter;
        choosePredictor (x);

        int32_t r[blockLength];
        computeResiduals (x, c1, c2, r);

        // A block can reach 630 words before the length check, so it is built here and copied only
        // once it is known to fit.
        uint32_t scratch[scratchWords];
        output = scratch;
        accumulator = 0;
        bitsInAccumulator = 0;
        wordsWritten = 0;

        auto write = [this] (uint32_t value, int count)
        {
            // Least significant bit first; at most 32 bits at a time.
            accumulator |= (uint64_t) (count == 32 ? value : (value & ((1u << count) - 1u))) << bitsInAccumulator;
            bitsInAccumulator += count;

            // Fewer than 32 bits are pending before each write, so at most 63 are held here and
            // one flush is enough.
            if (bitsInAccumulator >= 32)
            {
                if (wordsWritten < scratchWords)
                    output[wordsWritten] = (uint32_t) accumulator;

                // Counts on even when the word was not stored, so the length check below sees the
                // true size.
                ++wordsWritten;
                accumulator >>= 32;
                bitsInAccumulator -= 32;
            }
        };

        // Holds the place of the length, which is known only at the end. It must be zero because
        // the count is ORed in.
        write (0, 9);
        write ((uint32_t) (c1 + 64), 6);
        write ((uint32_t) (c2 + 63), 7);

        for (int i = 0; i < 3; ++i)
            write ((uint32_t) x[i] & 0xffffffu, 24);

        for (int p = 0; p < partitions; ++p)
        {
            const int32_t* part = r + p * partitionLength;
            uint32_t largest = 0;

            for (int i = 0; i < partitionLength; ++i)
                largest = std::max (largest, (uint32_t) std::abs ((int64_t) part[i]));

            const int k = shiftFor (largest);
            write ((uint32_t) k, 5);

            for (int i = 0; i < partitionLength; ++i)
            {
                // The shift rounds down, so the k low bits are a non-negative remainder for
                // negative residuals too.
                const int q = part[i] >> k;

                if (q >= 0)
                {
                    // write() keeps only the lowest bits of 0xff, which gives a run of q + 1 ones,
                    // or eight for q = 7.
                    write (0xffu, std::min (q + 1, 8));

                    if (q < 7)
                        write (0, 1);
                }
                else
                {
                    write (0, std::min (-q, 8));

                    if (q > -8)
                        write (1, 1);
                }

                if (k > 0)
                    write ((uint32_t) part[i], k);
            }
        }

        // Fills the last word with zeros so that the next block starts on a word boundary.
        if (bitsInAccumulator > 0)
            write (0, 32 - bitsInAccumulator);

        const int w = wordsWritten;

        // The length field has 9 bits: such a block cannot be stored.
        if (w > maxBlockWords)
            return -1;

        scratch[0] |= (uint32_t) (w - 1);
        std::memcpy (words, scratch, sizeof (uint32_t) * (size_t) w);
        output = nullptr;
        return w;
    }

    //==============================================================================
    int StereoBlockEncoder::encodeStereoFrame (uint32_t* words, const int32_t left[blockLength],
                                               const int32_t right[blockLength])
    {
        for (int i = 0; i < blockLength; ++i)
        {
            // Two samples inside the range can have a sum outside it, and such a frame cannot be
            // stored.
            const int64_t s = (int64_t) left[i] + right[i];

            if (s < minSample || s > maxSample)
                return -1;

            sum[i] = (int32_t) s;
            // Halving drops the low bit, which decode() recovers from the sum. Left 5 and right 2
            // give 7 and 1; back again, (7 + 2 + 1) >> 1 = 5 and (7 - 2) >> 1 = 2.
            difference[i] = (int32_t) (((int64_t) left[i] - right[i]) >> 1);
        }

        uint32_t scratch[2 * maxBlockWords];
        const int ws = encoders[0].encodeBlock (scratch, sum);

        if (ws < 0)
            return -1;

        // The difference has its own encoder, so its predictor pair develops apart from the sum's.
        // If it fails, `words` is still untouched, as both blocks are in the scratch buffer.
        const int wd = encoders[1].encodeBlock (scratch + ws, difference);

        if (wd < 0)
            return -1;

        std::memcpy (words, scratch, sizeof (uint32_t) * (size_t) (ws + wd));
        return ws + wd;
    }

    void StereoBlockEncoder::setEffort (int newEffort) noexcept
    {
        for (auto& e : encoders)
            e.setEffort (newEffort);
    }

    void StereoBlockEncoder::resetPredictors() noexcept
    {
        for (auto& e : encoders)
            e.resetPredictors();
    }

    //==============================================================================
    int SampleBlockCodec::readLength (const int32_t* stream, int streamWords) noexcept
    {
        // The size is tested before stream[1] is read, so a stream shorter than its header gives
        // -1.
        if (stream == nullptr || streamWords < headerWords || stream[1] < 0)
            return -1;

        return stream[1];
    }

    // Returns the sample count, or -1. A count above the capacity is refused before anything is
    // written, but damage in a later block leaves the samples of earlier blocks in the outputs.
    int SampleBlockCodec::decode (float* left, float* right, int capacity, const int32_t* stream, int streamWords) noexcept
    {
        const int n = readLength (stream, streamWords);

        if (n < 0 || n > capacity || left == nullptr || right == nullptr)
            return -1;

        const bool mono = stream[0] == 1;
        const auto* words = reinterpret_cast<const uint32_t*> (stream);
        int position = headerWords;
        int32_t a[blockLength], b[blockLength];
        constexpr float toFloat = 1.0f / integerScale;

        for (int done = 0; done < n; done += blockLength)
        {
            // A block always decodes to 512 samples; for n = 1000 the second one supplies 488 and
            // the rest is dropped.
            const int count = std::min (blockLength, n - done);
            const int wa = BlockDecoder::decodeBlock (a, words + position, streamWords - position);

            if (wa < 0)
                return -1;

            position += wa;

            if (mono)
            {
                for (int i = 0; i < count; ++i)
                    left[done + i] = right[done + i] = (float) a[i] * toFloat;

                continue;
            }

            const int wb = BlockDecoder::decodeBlock (b, words + position, streamWords - position);

            if (wb < 0)
                return -1;

            position += wb;

            for (int i = 0; i < count; ++i)
            {
                // S = A + B and A - B have the same parity: the sum's low bit restores the bit
                // the halved difference dropped, so left comes back exactly.
                const int64_t s = a[i], d = b[i];
                left[done + i] = (float) ((s + 2 * d + (s & 1)) >> 1) * toFloat;
                right[done + i] = (float) ((s - 2 * d) >> 1) * toFloat;
            }
        }

        return n;
    }

    // Returns an empty string on success and a message otherwise. The new data is collected in
    // `out` and appended at the very end, so a failure leaves `stream` as it was. With n = 0 only
    // the header is appended.
    std::string SampleBlockCodec::encode (std::vector<int32_t>& stream, const float* left, const float* right, int n,
                                          bool mono, int effort, float freeWord)
    {
        if (n < 0 || (left == nullptr && n > 0))
            return "no samples to encode";

        mono = mono || (right == nullptr && n > 0);
        std::vector<int32_t> out;
        out.reserve ((size_t) headerWords + (size_t) n);
        int32_t tag;
        // Keeps the float's bit pattern unchanged in an integer word; decode() does not look at
        // it.
        std::memcpy (&tag, &freeWord, sizeof (tag));
        out.push_back (mono ? 1 : 2);
        out.push_back (n);
        out.push_back (tag);

        auto toInteger = [] (float v, int32_t& result)
        {
            const double scaled = std::nearbyint ((double) v * integerScale);

            // Written as a negated range test so that NaN, which fails every comparison, is
            // refused before the cast.
            if (! (scaled >= minSample && scaled <= maxSample))
                return false;

            result = (int32_t) scaled;
            return true;
        };

        // Made anew for each call, so no predictor pair from an earlier stream affects this one.
        BlockEncoder monoEncoder;
        StereoBlockEncoder stereoEncoder;
        monoEncoder.setEffort (effort);
        stereoEncoder.setEffort (effort);
        int32_t a[blockLength], b[blockLength];
        uint32_t words[2 * maxBlockWords];

        for (int done = 0; done < n; done += blockLength)
        {
            const int count = std::min (blockLength, n - done);

            for (int i = 0; i < blockLength; ++i)
            {
                // Zeros fill the last block beyond n, since encodeBlock() takes full blocks only;
                // the stored n tells decode() where to stop.
                a[i] = b[i] = 0;

                if (i < count && (! toInteger (left[done + i], a[i]) || (! mono && ! toInteger (right[done + i], b[i]))))
                    return "sample " + std::to_string (done + i) + " lies outside -4 to 4";
            }

            const int w = mono ? monoEncoder.encodeBlock (words, a) : stereoEncoder.encodeStereoFrame (words, a, b);

            if (w < 0)
                return "the block at sample " + std::to_string (done)
                       + (mono ? " does not fit 512 words" : " does not fit 512 words, or its stereo sum lies outside -4 to 4");

            for (int i = 0; i < w; ++i)
                out.push_back ((int32_t) words[i]);
        }

        stream.insert (stream.end(), out.begin(), out.end());
        return {};
    }
} // namespace tw::dsp
