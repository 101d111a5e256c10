/*
 * Tests a codec that stores float samples as integers in steps of 1 / 2^21, in blocks of 512, from
 * two sides. Whole-stream tests encode generated signals and decode them again, while block tests
 * compare against bit sequences assembled by BitPacker, so that a matching mistake in encoder and
 * decoder cannot hide. The stream is an int32 vector: word 0 is the channel count, word 1 the
 * length in samples, and the first block starts at word 3. The last tests feed input that must be
 * refused and damaged copies of a good stream.
 */
#include "dsp/util/SampleBlockCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tw::dsp;

namespace
{
    /** Packs bits from bit 0 of each word upwards, as the stream does. */
    struct BitPacker
    {
        std::vector<uint32_t> words;
        int bits = 0;

        void put (uint32_t value, int count) // least significant bit first
        {
            // count may be at most 32, since shifting a uint32_t by 32 is undefined. put (6, 4)
            // stores 0, 1, 1, 0.
            for (int i = 0; i < count; ++i)
                bit ((value >> i) & 1u);
        }
        void code (const char* text) // bits in stored order
        {
            for (; *text != 0; ++text)
                bit (*text == '1' ? 1u : 0u);
        }
        // Opens a new zero word at each multiple of 32 bits, so back() exists before the OR. The
        // 33rd bit, with bits at 32, creates words[1] and lands in its bit 0.
        void bit (uint32_t b)
        {
            if (bits % 32 == 0)
                words.push_back (0);
            words.back() |= b << (bits % 32);
            ++bits;
        }
    };

    std::vector<float> randomSamples (int n, unsigned seed, float gain)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-gain, gain);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    // The value a sample should have after one trip through the codec: the nearest multiple of 1 /
    // 2^21. 0.25 is 524288 steps and comes back unchanged. Up to 2^24 steps the cast to float is
    // exact, so the tests can compare for equality without a tolerance.
    float quantised (float v)
    {
        return (float) std::nearbyint ((double) v * 2097152.0) / 2097152.0f;
    }

    /** A decaying noise burst, like an impulse response. */
    std::vector<float> decayingNoise (int n, unsigned seed)
    {
        auto x = randomSamples (n, seed, 0.9f);
        // The envelope falls from 1 to about exp (-6) = 0.0025, so late blocks hold far smaller
        // numbers than early ones.
        for (int i = 0; i < n; ++i)
            x[(size_t) i] *= std::exp (-6.0f * (float) i / (float) n);
        return x;
    }
}

//==============================================================================
TEST (SampleBlockCodec, RoundTripsAreExact)
{
    struct Case
    {
        const char* name;
        int n;
        bool mono;
        int effort;
        int kind; // 0 random, 1 constant, 2 decaying
    };
    // The lengths cover full and partial last blocks: 3001 is 5 * 512 + 441, 1536 is exactly 3
    // blocks, 5 is less than one block and 0 has none.
    const Case cases[] = {
        { "random stereo, length not a multiple of 512", 3001, false, 1, 0 },
        { "constant stereo", 1024, false, 1, 1 },
        { "decaying mono", 2000, true, 1, 2 },
        { "decaying stereo, effort 2", 1536, false, 2, 2 },
        { "decaying stereo, effort 3", 1100, false, 3, 2 },
        { "random mono, exhaustive search", 700, true, 4, 0 },
        { "shorter than a block", 5, false, 1, 0 },
        { "empty", 0, false, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> left, right;
        if (c.kind == 0)
        {
            // 1.9 * 2^21 is about 3.98 million, so even the sum of both channels stays below 2^23
            // = 8388608. Different seeds make the channels differ, so swapped outputs would fail.
            left = randomSamples (c.n, 1u, 1.9f);
            right = randomSamples (c.n, 2u, 1.9f);
        }
        else if (c.kind == 1)
        {
            left.assign ((size_t) c.n, 0.25f);
            right.assign ((size_t) c.n, -0.75f);
        }
        else
        {
            left = decayingNoise (c.n, 3u);
            right = decayingNoise (c.n, 4u);
        }

        std::vector<int32_t> stream;
        ASSERT_EQ (SampleBlockCodec::encode (stream, left.data(), right.data(), c.n, c.mono, c.effort, 44100.0f), "");
        ASSERT_EQ (SampleBlockCodec::readLength (stream.data(), (int) stream.size()), c.n);
        EXPECT_EQ (stream[0], c.mono ? 1 : 2);

        // The extra element keeps the buffers non-empty when n is 0.
        std::vector<float> l ((size_t) c.n + 1), r ((size_t) c.n + 1);
        ASSERT_EQ (SampleBlockCodec::decode (l.data(), r.data(), c.n, stream.data(), (int) stream.size()), c.n);
        for (int i = 0; i < c.n; ++i)
        {
            ASSERT_EQ (l[(size_t) i], quantised (left[(size_t) i])) << i;
            // In mono the right input is ignored, so the right output is held against the decoded
            // left.
            ASSERT_EQ (r[(size_t) i], c.mono ? l[(size_t) i] : quantised (right[(size_t) i])) << i;
        }
    }
}

TEST (SampleBlockCodec, DecayingSignalsPackSmallerThanTheirSamples)
{
    const auto x = decayingNoise (44100, 5u);
    std::vector<int32_t> stream;
    ASSERT_EQ (SampleBlockCodec::encode (stream, x.data(), x.data(), 44100, false), "");
    EXPECT_LT (stream.size(), (size_t) 44100); // two channels in fewer words than one
}

TEST (SampleBlockCodec, ConstantBlockMatchesTheHandBuiltCode)
{
    // Every residual from index 3 on is 0: k = 0 in every partition, each residual "10".
    int32_t x[512];
    for (auto& v : x)
        v = -5;

    // Fields in stream order: 9 bits for the word count less one, 6 for c1 + 64, 7 for c2 + 63,
    // three raw 24-bit samples, then 16 partitions of a 5-bit k and 32 codes. The third
    // coefficient is not stored: it makes the three sum to -16, so any pair predicts a constant
    // exactly, and the test pins the pair written, -40 and 16.
    BitPacker expected;
    expected.put (0, 9);
    expected.put (-40 + 64, 6);
    expected.put (16 + 63, 7);
    for (int i = 0; i < 3; ++i)
        expected.put ((uint32_t) -5 & 0xffffffu, 24);
    // Partition 0 also carries codes for indices 0 to 2, whose samples were already sent raw. They
    // are coded as 0, which keeps 32 codes in every partition.
    for (int p = 0; p < 16; ++p)
    {
        expected.put (0, 5);
        for (int i = 0; i < 32; ++i)
            expected.code ("10");
    }
    // The length is known only now. Its 9 bits were put as zeros, so an OR fills them: 22 + 72 +
    // 16 * 69 = 1198 bits take 38 words, stored as 37.
    expected.words[0] |= (uint32_t) expected.words.size() - 1;

    BlockEncoder encoder;
    std::vector<uint32_t> words (512);
    const int w = encoder.encodeBlock (words.data(), x);
    ASSERT_EQ (w, (int) expected.words.size());
    EXPECT_EQ (w, 38);
    words.resize ((size_t) w);
    EXPECT_EQ (words, expected.words);
}

TEST (SampleBlockCodec, DecoderReadsTheQuotientCodesOfTheTable)
{
    // k = 0 in partition 0 with residuals -1 ("01"), -8 ("00000000"), 7 ("11111111") and
    // 2 with k = 2 in partition 1 ("10" and the low bits 10, least significant first: "01").
    const int c1 = -32, c2 = 16; // x[i] = r[i] + 2 x[i-1] - x[i-2]: stays in range
    BitPacker block;
    block.put (0, 9);
    block.put ((uint32_t) (c1 + 64), 6);
    block.put ((uint32_t) (c2 + 63), 7);
    const int32_t start[3] = { 100, -200, 300 };
    for (int32_t v : start)
        block.put ((uint32_t) v & 0xffffffu, 24);

    // These residuals and the codes written in the loop below must agree index by index, as the
    // expected samples are computed from this array alone.
    int32_t residual[512] = {};
    residual[3] = -1;
    residual[4] = -8;
    residual[5] = 7;
    residual[32] = 2;
    for (int p = 0; p < 16; ++p)
    {
        const int k = p == 1 ? 2 : 0;
        block.put ((uint32_t) k, 5);
        for (int i = 0; i < 32; ++i)
        {
            const int index = 32 * p + i;
            if (index == 3)
                block.code ("01");
            else if (index == 4)
                block.code ("00000000");
            else if (index == 5)
                block.code ("11111111");
            else if (index == 32)
                block.code ("1001");
            else
                block.code (k == 2 ? "1000" : "10");
        }
    }
    block.words[0] |= (uint32_t) block.words.size() - 1;

    int32_t expected[512];
    expected[0] = start[0];
    expected[1] = start[1];
    expected[2] = start[2];
    const int c3 = -c1 - c2 - 16;
    for (int i = 3; i < 512; ++i)
    {
        // Index 3 gives -32 * 300 + 16 * -200 = -12800, which over 16 is -800, so x[3] = -1 + 800
        // = 799. The division rounds down, not towards zero: a sum of -33 would give -3, where
        // integer division gives -2.
        const long long sum = (long long) c1 * expected[i - 1] + (long long) c2 * expected[i - 2] + (long long) c3 * expected[i - 3];
        expected[i] = (int32_t) (residual[i] - (int32_t) std::floor ((double) sum / 16.0));
    }

    int32_t decoded[512];
    ASSERT_EQ (BlockDecoder::decodeBlock (decoded, block.words.data(), (int) block.words.size()), (int) block.words.size());
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (decoded[i], expected[i]) << i;
}

TEST (SampleBlockCodec, MonoStreamGivesIdenticalChannels)
{
    const auto x = decayingNoise (600, 8u);
    std::vector<int32_t> stream;
    // A null right channel is enough to make the stream mono, although the mono flag is false.
    ASSERT_EQ (SampleBlockCodec::encode (stream, x.data(), nullptr, 600, false), "");
    EXPECT_EQ (stream[0], 1);
    // r starts at 9 so that a decoder leaving it untouched would fail the comparison.
    std::vector<float> l (600), r (600, 9.0f);
    ASSERT_EQ (SampleBlockCodec::decode (l.data(), r.data(), 600, stream.data(), (int) stream.size()), 600);
    EXPECT_EQ (l, r);
}

TEST (SampleBlockCodec, SamplesOutsideTheCodeRangeAreRefused)
{
    // Such samples would need blocks longer than the 9-bit length field can state.
    std::vector<float> loud (1000, 0.1f);
    // Sample 700 lies in the second block, behind a block that can be coded. The old content of
    // the vector must still be all there is, so no partial output may remain.
    loud[700] = 100.0f;
    std::vector<int32_t> stream = { 42 };
    const auto error = SampleBlockCodec::encode (stream, loud.data(), loud.data(), 1000, true);
    EXPECT_NE (error, "");
    EXPECT_EQ (stream, std::vector<int32_t> { 42 }) << "nothing appended";

    std::vector<float> half (1000, 2.5f); // each channel fits, their sum does not
    EXPECT_NE (SampleBlockCodec::encode (stream, half.data(), half.data(), 1000, false), "");

    // Comparisons with NaN are false, so a check of the form "too large" alone would let it
    // through.
    std::vector<float> nan (10, std::nanf (""));
    EXPECT_NE (SampleBlockCodec::encode (stream, nan.data(), nullptr, 10, true), "");

    int32_t x[512] = {};
    x[10] = 1 << 24;
    uint32_t words[512];
    BlockEncoder encoder;
    EXPECT_EQ (encoder.encodeBlock (words, x), -1);
}

TEST (SampleBlockCodec, DamagedStreamsGiveAnErrorWithoutReadingPastTheEnd)
{
    const auto x = decayingNoise (2000, 9u);
    std::vector<int32_t> good;
    ASSERT_EQ (SampleBlockCodec::encode (good, x.data(), x.data(), 2000, false), "");
    std::vector<float> l (4000), r (4000);

    // Each damaged copy sits in a buffer of exactly its size, so a read past it is caught by
    // AddressSanitizer.
    auto decodeCopy = [&] (const std::vector<int32_t>& stream, int capacity = 4000)
    {
        auto* copy = new int32_t[stream.size() + (stream.empty() ? 1 : 0)];
        std::copy (stream.begin(), stream.end(), copy);
        const int result = SampleBlockCodec::decode (l.data(), r.data(), capacity, copy, (int) stream.size());
        delete[] copy;
        return result;
    };

    EXPECT_EQ (decodeCopy (good), 2000);
    EXPECT_EQ (decodeCopy (good, 1999), -1) << "more samples than the caller's buffers hold";

    // The cuts fall inside the header, right after it, one word into the first block, halfway, and
    // one word before the end.
    for (size_t cut : { (size_t) 0, (size_t) 2, (size_t) 3, (size_t) 4, good.size() / 2, good.size() - 1 })
    {
        SCOPED_TRACE (cut);
        EXPECT_EQ (decodeCopy (std::vector<int32_t> (good.begin(), good.begin() + (long) cut)), -1);
    }

    auto negative = good;
    negative[1] = -5;
    EXPECT_EQ (decodeCopy (negative), -1);

    auto longer = good;
    // The capacity argument is raised as well, so that the capacity check cannot be what refuses
    // the stream. The buffers still hold 4000 samples, so decode has to give up before writing
    // more than that.
    longer[1] = 1 << 30; // claims far more samples than the stream holds
    EXPECT_EQ (decodeCopy (longer, 1 << 30), -1);

    auto wide = good;
    // The low 9 bits hold the word count less one, so 511 means 512 words, while the 100-word copy
    // has only 97 after the header.
    wide[3] |= 511; // the first block claims 512 words
    EXPECT_EQ (decodeCopy (std::vector<int32_t> (wide.begin(), wide.begin() + 100)), -1);

    // Random damage: an error or a decode, never a read outside the stream.
    std::mt19937 rng (77u);
    for (int trial = 0; trial < 300; ++trial)
    {
        auto damaged = good;
        for (int flips = 0; flips < 4; ++flips)
        {
            // Starting at word 3 leaves the header intact, so the stated length stays 2000 and the
            // only possible results are 2000 or -1. Two flips may hit the same bit and cancel out.
            const auto word = 3 + rng() % (damaged.size() - 3);
            damaged[word] ^= (int32_t) (1u << (rng() % 32));
        }
        const int result = decodeCopy (damaged);
        EXPECT_TRUE (result == -1 || result == 2000);
    }
}
