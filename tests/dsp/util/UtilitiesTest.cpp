/*
 * Tests small support routines: aligned heap blocks, MD5 and Base64, WAV writing and reading, path
 * splitting, a pan-law table and operating system services. Expected values come from published
 * vectors, from arithmetic written out in the tests, or from WAV bytes assembled by makeWav, so
 * the writer and the readers are never checked against each other. Files written in a test are
 * closed first and then loaded whole with readFile, and le16 and le32 pick header fields out of
 * the bytes.
 */
#include "dsp/util/AlignedMemory.h"
#include "dsp/util/Encoding.h"
#include "dsp/util/PanLaw.h"
#include "dsp/util/SystemServices.h"
#include "dsp/util/WavFiles.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/CoreTestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tw::dsp;

namespace
{
    // Prints each word from its lowest byte up, the order in which MD5 digests are written:
    // 0xdb65c8e2 becomes "e2c865db". Printing the words as plain hex numbers would reverse each
    // group of four bytes.
    std::string digestHex (const uint32_t digest[4])
    {
        static const char* hex = "0123456789abcdef";
        std::string s;

        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
            {
                const auto byte = static_cast<unsigned> ((digest[w] >> (8 * b)) & 0xffu);
                s += hex[byte >> 4];
                s += hex[byte & 15u];
            }

        return s;
    }

    // A load failure is not reported here. It shows up as an empty vector, so callers assert the
    // size before they index into the result.
    std::vector<uint8_t> readFile (const juce::File& f)
    {
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        const auto* p = static_cast<const uint8_t*> (mb.getData());
        return std::vector<uint8_t> (p, p + mb.getSize());
    }

    uint32_t le32 (const std::vector<uint8_t>& b, size_t at)
    {
        // The bytes are promoted to int before shifting, so the top one is cast first: 0xff << 24
        // does not fit a signed int. There is no bounds check; at + 3 must lie inside the vector.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t> (b[at + 3]) << 24);
    }

    uint32_t le16 (const std::vector<uint8_t>& b, size_t at)
    {
        return b[at] | (b[at + 1] << 8);
    }

    /** A WAV image put together by hand, so the readers are checked against bytes, not
        against our own writer. */
    std::vector<uint8_t> makeWav (int channels, int rate, int bits, int frames, bool extraChunk = false, int fmtSize = 16)
    {
        std::vector<uint8_t> w;
        const auto put32 = [&] (uint32_t v)
        { for (int i = 0; i < 4; ++i) w.push_back (static_cast<uint8_t> (v >> (8 * i))); };
        const auto put16 = [&] (uint32_t v)
        { w.push_back (static_cast<uint8_t> (v)); w.push_back (static_cast<uint8_t> (v >> 8)); };
        const auto tag = [&] (const char* t)
        { w.insert (w.end(), t, t + 4); };
        const int bytes = bits / 8;

        tag ("RIFF");
        // The RIFF size stays 0 in these images. Cases that are expected to open therefore also
        // require that the readers do not depend on it.
        put32 (0);
        tag ("WAVE");

        if (extraChunk)
        {
            tag ("LIST");
            // An even size, so the chunk needs no padding byte before the next tag. The chunk adds
            // 14 bytes and moves the data from offset 44 to 58.
            put32 (6);
            for (int i = 0; i < 6; ++i)
                w.push_back ('x');
        }

        tag ("fmt ");
        put32 (static_cast<uint32_t> (fmtSize));
        // Format 3 is IEEE float and 1 is PCM, so only 32-bit images are float; 24-bit ones are
        // PCM.
        put16 (bits == 32 ? 3 : 1);
        put16 (static_cast<uint32_t> (channels));
        put32 (static_cast<uint32_t> (rate));
        // Bytes per second, then bytes per frame. 16-bit stereo at 44100 Hz gives 176400 and 4.
        put32 (static_cast<uint32_t> (rate * channels * bytes));
        put16 (static_cast<uint32_t> (channels * bytes));
        put16 (static_cast<uint32_t> (bits));
        // A format chunk of 18 bytes gets two zero bytes after the standard 16 fields bytes, which
        // a reader has to step over to find the data chunk.
        for (int i = 16; i < fmtSize; ++i)
            w.push_back (0);

        tag ("data");
        put32 (static_cast<uint32_t> (frames * channels * bytes));
        // Since 7 is odd, the pattern repeats only after 256 bytes, so data read from a slightly
        // wrong offset does not match.
        for (int i = 0; i < frames * channels * bytes; ++i)
            w.push_back (static_cast<uint8_t> (i * 7));

        return w;
    }
}

//==============================================================================
TEST (AlignedMemory, BlocksAre16ByteAlignedAndFreeTheirWholeHeapPointer)
{
    // Many sizes, so the heap hands out addresses at every offset; each block is written to its
    // end and freed. A heap pointer kept in 4 bytes would be cut on a 64-bit system, and freeing
    // it would corrupt the heap or abort here.
    std::vector<void*> blocks;

    // Size 0 is included and must still give a real block. All blocks stay allocated until the
    // loop ends, so the heap cannot hand the same address out again and again.
    for (int bytes = 0; bytes < 600; ++bytes)
    {
        void* p = alignedMalloc (bytes);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (p) & 15u, 0u) << bytes;
        std::memset (p, 0xab, static_cast<size_t> (bytes));

        // The word just before the block holds the whole heap address, a few bytes below it.
        uintptr_t stored;
        std::memcpy (&stored, static_cast<char*> (p) - sizeof (void*), sizeof (void*));
        const auto block = reinterpret_cast<uintptr_t> (p);
        // On a 64-bit system the distance is 8 to 23 bytes: 8 for the stored address and up to 15
        // more to reach the next multiple of 16.
        EXPECT_GE (block - stored, sizeof (void*));
        EXPECT_LT (block - stored, sizeof (void*) + 16);

        blocks.push_back (p);
    }

    for (auto* p : blocks)
        alignedFree (p);

    EXPECT_EQ (alignedMalloc (-1), nullptr);
    // Null has no stored heap address in front of it, so alignedFree must return before it looks
    // for one.
    alignedFree (nullptr);
}

//==============================================================================
TEST (Md5, PublishedVectors)
{
    struct Case
    {
        std::string input;
        const char* hex;
    };
    // MD5 appends one marker byte and an 8-byte length, then fills up to 64-byte blocks. 55 + 1 +
    // 8 = 64 just fits one block, while 56 spills into a second; 119 and 120 repeat this one block
    // later.
    const Case cases[] = {
        // RFC 1321, appendix A.5
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
        // Padding boundaries (digests from Python's hashlib)
        { std::string (55, 'a'), "ef1772b6dff9a122358552954ad0df65" },
        { std::string (56, 'a'), "3b0c8ac703f828b04c6c197006d17218" },
        { std::string (63, 'a'), "b06521f39153d618550606be297466d5" },
        { std::string (64, 'a'), "014842d480b571495a4a0363793f7367" },
        { std::string (65, 'a'), "c743a45e0d2e6a95cb859adae0248435" },
        { std::string (119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613" },
        { std::string (120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537" },
        { std::string (1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.size());
        uint32_t digest[4];
        md5Digest (c.input.data(), static_cast<int> (c.input.size()), digest);
        EXPECT_EQ (digestHex (digest), c.hex);
    }

    // Covers each byte value once, including 0 in the first place and values above 127, which
    // would go wrong if the length came from a terminator or the bytes were read as signed.
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t> (i);

    uint32_t digest[4];
    md5Digest (all, 256, digest);
    EXPECT_EQ (digestHex (digest), "e2c865db4162bed963bfaa9ef6ac18f0");
    EXPECT_EQ (digest[0], 0xdb65c8e2u); // word A is the first four digest bytes, little-endian
}

TEST (Base64, PublishedVectorsAndReturnedLengths)
{
    struct Case
    {
        std::string input;
        const char* expected;
        // The returned length counts the terminating zero: 4 characters for each started group of
        // 3 bytes, plus 1. "foob" has 4 bytes, so two groups, and returns 9.
        int returned;
    };
    // The bytes ff fe fd split into the 6-bit values 63, 63, 59 and 61, hence "//79". The last
    // case passes its length explicitly, because the zero byte would otherwise end the string at
    // once.
    const Case cases[] = {
        // RFC 4648, section 10
        { "", "", 1 },
        { "f", "Zg==", 5 },
        { "fo", "Zm8=", 5 },
        { "foo", "Zm9v", 5 },
        { "foob", "Zm9vYg==", 9 },
        { "fooba", "Zm9vYmE=", 9 },
        { "foobar", "Zm9vYmFy", 9 },
        // high bytes must not sign-extend
        { "\xff\xfe\xfd", "//79", 5 },
        { std::string ("\x00\x01", 2), "AAE=", 5 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // The buffer has exactly the size needed, with no slack for an overrun. The '#' fill means
        // the terminator must come from the encoder.
        std::vector<char> out (4 * ((c.input.size() + 2) / 3) + 1, '#');
        const int n = encodeBase64 (c.input.data(), out.data(), static_cast<unsigned> (c.input.size()));
        EXPECT_EQ (n, c.returned);
        EXPECT_STREQ (out.data(), c.expected);
    }
}

//==============================================================================
TEST (WavFiles, WriterHeaderFieldsAndFormatPerFile)
{
    rxb2test::TempFolder temp;
    const auto floatFile = temp / "float.wav";
    const auto pcmFile = temp / "pcm.wav";

    {
        WavFileWriter w;
        // The last argument is 10 but only 3 frames follow. The header checks below expect 24 data
        // bytes, not 80, so the sizes must come from what was written.
        ASSERT_EQ (w.open (floatFile.getFullPathName().toRawUTF8(), 48000, 2, 4, 10), 0);
        EXPECT_EQ (w.open (floatFile.getFullPathName().toRawUTF8(), 48000, 2, 4, 10), -1); // already open
        std::vector<float> frames (6, 0.25f);
        w.writeInterleaved (frames.data(), 3);
        EXPECT_EQ (w.close(), 0);
        // After close the writer has no open file, so a second close and setFrameCount both fail
        // with -1.
        EXPECT_EQ (w.close(), -1);
        EXPECT_EQ (w.setFrameCount (3), -1);
    }

    {
        // A different writer object with another sample size, which would reveal a format
        // remembered across writers.
        WavFileWriter w;
        ASSERT_EQ (w.open (pcmFile.getFullPathName().toRawUTF8(), 44100, 1, 2, 100), 0);
        std::vector<int16_t> frames (5, 1000);
        w.writeInterleaved (frames.data(), 5);
        EXPECT_EQ (w.close(), 0);
    }

    const auto f = readFile (floatFile);
    ASSERT_EQ (f.size(), 44u + 24u);
    EXPECT_EQ (std::string (f.begin(), f.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte tag and size: the file has 68 bytes, so the field
    // says 60.
    EXPECT_EQ (le32 (f, 4), 24u + 36u); // sizes rewritten for the frames actually written
    EXPECT_EQ (std::string (f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ (le32 (f, 16), 16u);
    EXPECT_EQ (le16 (f, 20), 3u); // IEEE float
    EXPECT_EQ (le16 (f, 22), 2u);
    EXPECT_EQ (le32 (f, 24), 48000u);
    EXPECT_EQ (le32 (f, 28), 48000u * 8u);
    EXPECT_EQ (le16 (f, 32), 8u);
    EXPECT_EQ (le16 (f, 34), 32u);
    EXPECT_EQ (std::string (f.begin() + 36, f.begin() + 40), "data");
    EXPECT_EQ (le32 (f, 40), 24u);

    const auto p = readFile (pcmFile);
    ASSERT_EQ (p.size(), 44u + 10u);
    EXPECT_EQ (le16 (p, 20), 1u) << "a 16-bit file written after a 32-bit one is PCM";
    EXPECT_EQ (le16 (p, 34), 16u);
    EXPECT_EQ (le32 (p, 40), 10u);

    WavFileWriter bad;
    // The parent folder does not exist, so open must fail instead of creating it.
    EXPECT_EQ (bad.open ((temp / "no-such-folder").getChildFile ("x.wav").getFullPathName().toRawUTF8(), 44100, 1, 2, 0), -1);
}

TEST (WavFiles, Float24WritesTruncatedWrappingSamples)
{
    rxb2test::TempFolder temp;
    const auto file = temp / "24.wav";

    WavFileWriter w;
    ASSERT_EQ (w.open (file.getFullPathName().toRawUTF8(), 44100, 2, 3, 0), 0);
    // Samples are scaled by 2^23 and only the low 24 bits are kept, without clipping. 1.5 gives
    // 12582912 = 0xc00000, which reads back as a negative sample, and -0.25 gives -2097152, whose
    // low 24 bits are 0xe00000.
    const float left[4] = { 0.5f, -1.0f, 1.5f, 1.0e12f };
    const float right[4] = { -0.25f, 1.0f / 8388608.0f, 0.0f, std::nanf ("") };
    EXPECT_EQ (w.writeFloat24 (left, right, 4), 3 * 2 * 4);
    EXPECT_EQ (w.close(), 0);

    const auto b = readFile (file);
    ASSERT_EQ (b.size(), 44u + 24u);
    // Channels are interleaved, so even indices are left and odd ones right: sample (4) is
    // left[2]. The result is the raw 24-bit pattern without sign extension, which is why negative
    // samples are compared as 0x800000 and above.
    const auto sample = [&] (int i)
    { const size_t at = 44 + 3 * static_cast<size_t> (i); return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16); };
    EXPECT_EQ (sample (0), 0x400000); // 0.5
    EXPECT_EQ (sample (1), 0xe00000); // -0.25
    EXPECT_EQ (sample (2), 0x800000); // -1
    EXPECT_EQ (sample (3), 0x000001); // one step
    EXPECT_EQ (sample (4), 0xc00000); // 1.5 wraps in 24 bits
    EXPECT_EQ (sample (6), 0);        // 1e12 * 2^23 is a multiple of 2^24: low bits 0, no overflow
    EXPECT_EQ (sample (7), 0);        // NaN writes 0
    EXPECT_EQ (le32 (b, 40), 24u);
}

TEST (WavFiles, ReadersAcceptTheNamedFormatsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        bool accepted;
    };
    auto notWave = makeWav (2, 44100, 16, 4);
    std::memcpy (notWave.data() + 8, "WAVX", 4);

    const Case cases[] = {
        { "16-bit stereo", makeWav (2, 44100, 16, 4), true },
        { "24-bit mono with a chunk to skip", makeWav (1, 96000, 24, 5, true), true },
        { "32-bit at 192 kHz with a long fmt chunk", makeWav (2, 192000, 32, 3, false, 18), true },
        { "8-bit samples", makeWav (1, 44100, 8, 4), false },
        { "three channels", makeWav (3, 44100, 16, 4), false },
        { "4000 Hz", makeWav (1, 4000, 16, 4), false },
        { "above 192 kHz", makeWav (1, 384000, 16, 4), false },
        { "no data", makeWav (1, 44100, 16, 0), false },
        { "not WAVE", notWave, false }
    };

    rxb2test::TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / "in.wav";
        file.replaceWithData (c.image.data(), c.image.size());

        // Both readers are new in each round, because a reader that is already open refuses
        // another open.
        WavFileReader fileReader;
        WavMemoryReader memoryReader;
        const int fileResult = fileReader.open (file.getFullPathName().toRawUTF8());
        const int memoryResult = memoryReader.open (c.image.data(), c.image.size());
        EXPECT_EQ (fileResult, c.accepted ? 0 : -1);
        EXPECT_EQ (memoryResult, c.accepted ? 0 : -1);

        if (c.accepted)
        {
            EXPECT_EQ (fileReader.formatMarker, -1);
            EXPECT_EQ (fileReader.open (file.getFullPathName().toRawUTF8()), -1) << "already open";

            // Both readers give the data bytes as they are in the image.
            const size_t frameBytes = static_cast<size_t> (fileReader.bytesPerSample * fileReader.channels);
            // The data chunk is last in the image, so its start is found by counting back from the
            // end, whatever comes before it. The 24-bit mono case has 73 bytes and 5 frames of 3
            // bytes, so its data starts at 58.
            const size_t dataAt = c.image.size() - frameBytes * static_cast<size_t> (fileReader.frames);
            // 8 frames are more than any accepted image holds. readFrames returns the real count
            // and must zero the rest, which the 0xee fill makes visible.
            std::vector<uint8_t> a (frameBytes * 8, 0xee), m (frameBytes * 8, 0xee);
            EXPECT_EQ (fileReader.readFrames (a.data(), 8), fileReader.frames);
            EXPECT_EQ (memoryReader.readFrames (m.data(), 8), memoryReader.frames);
            EXPECT_EQ (fileReader.frames, memoryReader.frames);

            for (size_t i = 0; i < frameBytes * static_cast<size_t> (fileReader.frames); ++i)
            {
                ASSERT_EQ (a[i], c.image[dataAt + i]);
                ASSERT_EQ (m[i], c.image[dataAt + i]);
            }

            for (size_t i = frameBytes * static_cast<size_t> (fileReader.frames); i < a.size(); ++i)
                ASSERT_EQ (a[i], 0) << "frames past the end are zero";

            // Both readers are at the end here; after a rewind a one-frame read must return 1
            // again.
            fileReader.rewind();
            memoryReader.rewind();
            EXPECT_EQ (fileReader.readFrames (a.data(), 1), 1);
            EXPECT_EQ (a[0], c.image[dataAt]);
            EXPECT_EQ (memoryReader.readFrames (m.data(), 1), 1);
            EXPECT_EQ (m[0], c.image[dataAt]);
        }
    }

    WavFileReader missing;
    EXPECT_EQ (missing.open ((temp / "missing.wav").getFullPathName().toRawUTF8()), -1);
}

TEST (WavFiles, MemoryReaderStaysInsideDamagedImages)
{
    // Every cut of a valid image, and chunk sizes that point past the end, are refused or read
    // within bounds (the address sanitizer, or a crash, would show a stray read).
    const auto image = makeWav (2, 44100, 16, 20, true);

    for (size_t cut = 0; cut < image.size(); ++cut)
    {
        // Each cut is copied into a vector of its own size, so that a read past the cut leaves the
        // allocation and does not just land in the rest of the image.
        std::vector<uint8_t> part (image.begin(), image.begin() + static_cast<long> (cut));
        WavMemoryReader r;

        if (r.open (part.data(), part.size()) == 0)
        {
            std::vector<uint8_t> out (4 * 30);
            const int got = r.readFrames (out.data(), 30);
            // A cut inside the data may be refused or give fewer frames; both are accepted. 30
            // frames are requested where the full image has 20, at 4 bytes each.
            EXPECT_LE (static_cast<size_t> (got) * 4, part.size());
        }
    }

    auto huge = image;
    // Bytes 16 to 19 become 0x7fffffff, the largest signed 32-bit value. Adding it to a position
    // in 32-bit signed arithmetic would overflow, and a wrapped result could point back into the
    // image.
    huge[16] = 0xff;
    huge[17] = 0xff;
    huge[18] = 0xff;
    huge[19] = 0x7f; // LIST chunk size
    WavMemoryReader r;
    EXPECT_EQ (r.open (huge.data(), huge.size()), -1);
}

//==============================================================================
TEST (DspUtilities, FolderOfPath)
{
    struct Case
    {
        const char* src;
        const char* expected;
    };
    // Both kinds of slash count as separators and the last one is kept in the result. A path
    // without one gives an empty string.
    const Case cases[] = {
        { "C:\\Plug-ins\\Fen\\rxb2.dll", "C:\\Plug-ins\\Fen\\" },
        { "/usr/lib/vst3/rxb2.so", "/usr/lib/vst3/" },
        { "name-only", "" },
        { "", "" },
        { "\\", "\\" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.src);
        // Prefilled so that an empty result has to be written, not merely left alone.
        char dst[64] = "garbage";
        folderOfPath (dst, sizeof (dst), c.src);
        EXPECT_STREQ (dst, c.expected);
    }

    // Five bytes hold four characters and the terminator, so "/abcdef/" is cut to "/abc".
    char small[5];
    folderOfPath (small, sizeof (small), "/abcdef/x");
    EXPECT_STREQ (small, "/abc");
}

TEST (DspUtilities, PanLawTableAndInterpolation)
{
    float a, b;
    struct Case
    {
        float x;
        float a;
        float b;
    };
    // x is scaled by 128 to find the entry, and at each entry a * a + b * b = 2. In the lower half
    // b is entry / 64, so entry 32 gives 0.5 and a follows as sqrt (1.75). At entry 66 a is (127 -
    // 66) / 64 = 61/64 and b follows.
    const Case cases[] = {
        { 0.0f, std::sqrt (2.0f), 0.0f },
        { 0.25f, std::sqrt (2.0f - 0.25f), 0.5f }, // entry 32
        { 0.5f, 1.0f, 1.0f },                      // entry 64
        { 66.0f / 128.0f, 61.0f / 64.0f, std::sqrt (2.0f - (61.0f / 64.0f) * (61.0f / 64.0f)) },
        { 1.0f, 0.0f, std::sqrt (2.0f) }, // entry 128 = entry 127
        { 2.0f, 0.0f, std::sqrt (2.0f) }, // held inside the table
        { -1.0f, std::sqrt (2.0f), 0.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        panLawLookup (c.x, &a, &b);
        EXPECT_NEAR (a, c.a, 1.0e-6f);
        EXPECT_NEAR (b, c.b, 1.0e-6f);
    }

    // Halfway between entries 0 and 1.
    panLawLookup (0.5f / 128.0f, &a, &b);
    // Linear interpolation gives the mean of both entries: b runs from 0 to 1/64, and a from sqrt
    // (2) to sqrt (2 - 1/4096), as 1/64 squared is 1/4096.
    EXPECT_NEAR (a, 0.5f * (std::sqrt (2.0f) + std::sqrt (2.0f - 1.0f / 4096.0f)), 1.0e-6f);
    EXPECT_NEAR (b, 0.5f / 64.0f, 1.0e-7f);

    // Converting NaN to an integer index is undefined, so it must be caught before the table is
    // read. The test asks only for finite gains, not for particular ones.
    panLawLookup (std::nanf (""), &a, &b);
    EXPECT_TRUE (std::isfinite (a) && std::isfinite (b));
}

TEST (DspUtilities, OperatingSystemServices)
{
    void* zeroed = heapAllocZeroed (100);
    ASSERT_NE (zeroed, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (static_cast<uint8_t*> (zeroed)[i], 0);
    heapFree (zeroed);
    EXPECT_EQ (heapAllocZeroed (-5), nullptr);

    EXPECT_GT (availablePhysicalMemory(), 0u);

    Stopwatch watch;
    // A stopwatch that was never started reads exactly 0. Afterwards the frequency is read before
    // start, ahead of any real measurement.
    EXPECT_EQ (watch.elapsedSeconds(), 0.0f);
    watch.readFrequency();
    watch.start();
    sleepMilliseconds (5);
    // The limit is a little under the 5 ms slept, to allow for timer granularity. There is no
    // upper limit, since a busy machine may sleep much longer.
    EXPECT_GE (watch.elapsedSeconds(), 0.004f);

    LockedMemoryBlock block;
    ASSERT_EQ (block.ensureSize (8192), 0);
    void* first = block.address;
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (block.lock(), first);
    std::memset (first, 1, 8192);
    block.unlock();
    EXPECT_EQ (block.ensureSize (100), 0);
    EXPECT_EQ (block.address, first) << "a smaller size keeps the block";
    // Growing past the current size may move the block, so first is not used from here on.
    EXPECT_EQ (block.ensureSize (20000), 0);
    EXPECT_EQ (block.size, 20000u);
    block.release();
    EXPECT_EQ (block.address, nullptr);
}
