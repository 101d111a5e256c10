#include "dsp/util/Encoding.h"

#include <cstring>

namespace tw::dsp
{
    //==============================================================================
    // MD5 (RFC 1321), worked through the input in place; only the padded tail is copied.
    namespace
    {
        constexpr uint32_t md5Sines[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391
        };

        constexpr int md5Shifts[64] = {
            7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
            5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21
        };

        inline uint32_t rotateLeft (uint32_t x, int n) noexcept
        {
            return (x << n) | (x >> (32 - n));
        }

        void md5Chunk (uint32_t state[4], const uint8_t* chunk) noexcept
        {
            uint32_t m[16];

            for (int i = 0; i < 16; ++i)
                m[i] = static_cast<uint32_t> (chunk[i * 4])
                       | (static_cast<uint32_t> (chunk[i * 4 + 1]) << 8)
                       | (static_cast<uint32_t> (chunk[i * 4 + 2]) << 16)
                       | (static_cast<uint32_t> (chunk[i * 4 + 3]) << 24);

            uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

            for (int i = 0; i < 64; ++i)
            {
                uint32_t f;
                int g;

                if (i < 16)
                {
                    f = (b & c) | (~b & d);
                    g = i;
                }
                else if (i < 32)
                {
                    f = (d & b) | (~d & c);
                    g = (5 * i + 1) & 15;
                }
                else if (i < 48)
                {
                    f = b ^ c ^ d;
                    g = (3 * i + 5) & 15;
                }
                else
                {
                    f = c ^ (b | ~d);
                    g = (7 * i) & 15;
                }

                const uint32_t next = d;
                d = c;
                c = b;
                b = b + rotateLeft (a + f + md5Sines[i] + m[g], md5Shifts[i]);
                a = next;
            }

            state[0] += a;
            state[1] += b;
            state[2] += c;
            state[3] += d;
        }
    }

    void md5Digest (const void* data, int length, uint32_t digest[4]) noexcept
    {
        uint32_t state[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
        const auto* bytes = static_cast<const uint8_t*> (data);
        const size_t total = length > 0 && bytes != nullptr ? static_cast<size_t> (length) : 0;

        size_t offset = 0;

        for (; offset + 64 <= total; offset += 64)
            md5Chunk (state, bytes + offset);

        // The tail, the 0x80 marker and the bit length fill one or two final chunks.
        uint8_t tail[128] = {};
        const size_t rest = total - offset;

        if (rest > 0)
            std::memcpy (tail, bytes + offset, rest);

        tail[rest] = 0x80;
        const size_t tailSize = rest < 56 ? 64 : 128;
        const uint64_t bits = static_cast<uint64_t> (total) * 8u;

        for (int i = 0; i < 8; ++i)
            tail[tailSize - 8 + static_cast<size_t> (i)] = static_cast<uint8_t> (bits >> (8 * i));

        md5Chunk (state, tail);

        if (tailSize == 128)
            md5Chunk (state, tail + 64);

        for (int i = 0; i < 4; ++i)
            digest[i] = state[i];
    }

    //==============================================================================
    int encodeBase64 (const char* data, char* out, unsigned length) noexcept
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto* in = reinterpret_cast<const uint8_t*> (data);
        char* o = out;

        unsigned i = 0;

        for (; i + 3 <= length; i += 3)
        {
            const uint32_t v = (static_cast<uint32_t> (in[i]) << 16) | (static_cast<uint32_t> (in[i + 1]) << 8) | in[i + 2];
            *o++ = alphabet[(v >> 18) & 63];
            *o++ = alphabet[(v >> 12) & 63];
            *o++ = alphabet[(v >> 6) & 63];
            *o++ = alphabet[v & 63];
        }

        const unsigned rest = length - i;

        if (rest > 0)
        {
            uint32_t v = static_cast<uint32_t> (in[i]) << 16;

            if (rest == 2)
                v |= static_cast<uint32_t> (in[i + 1]) << 8;

            *o++ = alphabet[(v >> 18) & 63];
            *o++ = alphabet[(v >> 12) & 63];
            *o++ = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
            *o++ = '=';
        }

        *o++ = 0;
        return static_cast<int> (o - out);
    }
} // namespace tw::dsp
