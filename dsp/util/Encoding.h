#pragma once

#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** MD5 message digest (RFC 1321) of `length` bytes, as the four state words A, B, C, D (the
    digest's bytes are the words in little-endian order). A negative length counts as 0. */
    void md5Digest (const void* data, int length, uint32_t digest[4]) noexcept;

    /** Standard base64 (RFC 4648 alphabet, "=" fill) of `length` bytes into `out`, terminated
    with a zero. `out` must hold 4 * ceil (length / 3) + 1 bytes. Returns the number of
    characters written including the zero. */
    int encodeBase64 (const char* data, char* out, unsigned length) noexcept;
} // namespace tw::dsp
