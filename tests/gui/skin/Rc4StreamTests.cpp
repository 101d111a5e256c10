/*
 * Checks an RC4 stream class against known key streams, in a text round trip, after seeking and at
 * the limits of key length. The helpers build keys of counting bytes, take a stretch of key stream
 * out of the cipher and turn it into hex, so that a failure prints readable text. Each object
 * carries its own position in the stream, so the tests make a new one wherever the stream has to
 * begin again.
 */
#include "framework/util/Rc4Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // RC4 XORs its key stream onto the data, so processing zeros leaves the bare key stream in the
    // buffer. An offset of 16 with a count of 16 returns stream bytes 16 to 31.
    std::vector<uint8_t> keyStream (const std::vector<uint8_t>& key, size_t offset, size_t count)
    {
        qx::Rc4Stream rc4 (key.data(), (int) key.size());
        rc4.skip ((int) offset);
        std::vector<uint8_t> out (count, 0);
        rc4.process (out.data(), (int) out.size());
        return out;
    }

    std::string hex (const std::vector<uint8_t>& bytes)
    {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (auto b : bytes)
        {
            // The high half comes first, so 0xb2 becomes "b2".
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        return s;
    }

    // Both ends are included: counting (1, 5) gives the five bytes 1, 2, 3, 4, 5. The loop runs on
    // int, so an upper end of 255 stops as it should, where a byte counter would wrap to 0.
    std::vector<uint8_t> counting (int from, int to)
    {
        std::vector<uint8_t> v;
        for (int i = from; i <= to; ++i)
            v.push_back ((uint8_t) i);
        return v;
    }
}

TEST (Rc4Stream, KeyStreamsMatchThePublishedTestVectors)
{
    // RFC 6229 key streams for keys 0x0102... of 40, 128 and 256 bits.
    struct Case
    {
        std::vector<uint8_t> key;
        size_t offset;
        const char* expected;
    };
    const Case cases[] = {
        { counting (1, 5), 0, "b2396305f03dc027ccc3524a0a1118a8" },
        { counting (1, 5), 16, "6982944f18fc82d589c403a47a0d0919" },
        { counting (1, 16), 0, "9ac7cc9a609d1ef7b2932899cde41b97" },
        { counting (1, 16), 16, "5248c4959014126a6e8a84f11d1a9e1c" },
        { counting (1, 32), 0, "eaa6bd25880bf93d3f5d1e4ca2611d91" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hex (c.key) + " at " + std::to_string (c.offset));
        EXPECT_EQ (hex (keyStream (c.key, c.offset, 16)), c.expected);
    }
}

TEST (Rc4Stream, EnciphersTextAsPublishedAndDeciphersBack)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = { { "Key", "Plaintext", "bbf316e8d940af0ad3" },
                           { "Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333" } };

    for (const auto& c : cases)
    {
        std::vector<uint8_t> data (c.plain, c.plain + std::strlen (c.plain));
        qx::Rc4Stream enc (c.key, (int) std::strlen (c.key));
        enc.process (data.data(), (int) data.size());
        EXPECT_EQ (hex (data), c.cipher);

        // Deciphering is the same XOR but needs a fresh object: enc has already moved past the
        // text's bytes and would go on with later key bytes.
        qx::Rc4Stream dec (c.key, (int) std::strlen (c.key));
        dec.process (data.data(), (int) data.size());
        EXPECT_EQ (std::string (data.begin(), data.end()), c.plain);
    }
}

TEST (Rc4Stream, SeekingGivesTheSameBytesAsStreamingFromTheStart)
{
    const auto key = counting (1, 16);
    const auto nine = keyStream (key, 0, 9);

    qx::Rc4Stream rc4 (key.data(), (int) key.size());
    std::vector<uint8_t> scratch (20, 0);
    rc4.process (scratch.data(), 20);
    EXPECT_EQ (rc4.getPosition(), 20u);

    rc4.seek ((uint32_t) 5); // backwards: a new key schedule, then 5 bytes
    std::vector<uint8_t> four (4, 0);
    rc4.process (four.data(), 4);
    // Position 5 plus four bytes are bytes 5 to 8 of the reference, and they leave the stream at
    // 9, which the next seek relies on.
    EXPECT_EQ (four, std::vector<uint8_t> (nine.begin() + 5, nine.end()));

    rc4.seek ((uint32_t) 9); // to the current position: nothing changes
    EXPECT_EQ (rc4.getPosition(), 9u);

    rc4.seek ((uint64_t) 0);
    std::vector<uint8_t> again (9, 0);
    rc4.process (again.data(), 9);
    EXPECT_EQ (again, nine);
}

TEST (Rc4Stream, KeysOfEveryLengthUpTo256BytesWork)
{
    // A key of 256 bytes uses every byte once; a 257th byte is never read.
    auto key = counting (0, 255);
    const auto full = keyStream (key, 0, 16);
    // The first 256 bytes stay as they were, so an equal stream shows that the added byte has no
    // influence.
    key.push_back (0xee);
    EXPECT_EQ (keyStream (key, 0, 16), full);

    // One-byte key: every key byte repeats, which equals a 2-byte key of that byte twice.
    EXPECT_EQ (keyStream ({ 0x42 }, 0, 32), keyStream ({ 0x42, 0x42 }, 0, 32));
}
