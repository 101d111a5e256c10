#pragma once

#include <cstdint>

/*  The keys that obscure the skin archive and the enciphered entries of sprite containers, and the
    digest the skin archive must have. Shared by the skin generator and the runtime. The keys only
    obscure the files; never log or show them. They are built when asked for, not stored as text.
*/
namespace qx::skin
{
    namespace detail
    {
        inline void buildKey (uint8_t (&out)[16], uint32_t seed) noexcept
        {
            // A small xorshift generator spreads the seed over the 16 bytes.
            uint32_t x = seed ^ 0x9e3779b9u;

            for (auto& b : out)
            {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = (uint8_t) ((x >> 11) & 0xffu);
            }
        }
    }

    /** The 16-byte key of the skin archive "box_main.bin". */
    inline void buildArchiveKey (uint8_t (&out)[16]) noexcept { detail::buildKey (out, 0x52584232u); }

    /** The 16-byte key of the ".rc4" entries of sprite containers. */
    inline void buildEntryKey (uint8_t (&out)[16]) noexcept { detail::buildKey (out, 0x426f7845u); }

    /** The MD5 digest of the shipped skin archive as 32 lower-case hexadecimal characters. Defined
        in a source file that the skin generator writes next to the archive. */
    const char* getArchiveDigest() noexcept;
}
