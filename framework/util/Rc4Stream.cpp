/*
 * Produces an RC4 key stream from a private copy of the key and applies it to data in place. Every
 * key-stream byte comes from next(), which also advances the position, so processing, skipping and
 * seeking all move the same place in the stream.
 */
#include "framework/util/Rc4Stream.h"

#include <cstring>

namespace qx
{

    Rc4Stream::Rc4Stream (const void* keyData, int length)
    {
        // The length is never below 1, which keeps n % used in schedule() from dividing by zero.
        keyLength = (keyData != nullptr && length > 0) ? length : 1;
        key.reset (new uint8_t[(size_t) keyLength]);

        if (keyData != nullptr && length > 0)
            std::memcpy (key.get(), keyData, (size_t) keyLength);
        else
            key[0] = 0;

        schedule();
    }

    Rc4Stream::~Rc4Stream() = default;

    void Rc4Stream::schedule() noexcept
    {
        for (int n = 0; n < 256; ++n)
            state[n] = (uint8_t) n;

        // Only the first 256 key bytes take part, as in the published algorithm.
        const int used = keyLength < 256 ? keyLength : 256;
        int k = 0;

        for (int n = 0; n < 256; ++n)
        {
            // Short keys repeat: with a 5-byte key, n = 7 takes key[2].
            k = (k + state[n] + key[(size_t) (n % used)]) & 0xff;
            const auto t = state[n];
            state[n] = state[k];
            state[k] = t;
        }

        i = 0;
        j = 0;
        position = 0;
    }

    uint8_t Rc4Stream::next() noexcept
    {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        const auto t = state[i];
        state[i] = state[j];
        state[j] = t;
        ++position;
        return state[(state[i] + state[j]) & 0xff];
    }

    void Rc4Stream::process (void* data, int size) noexcept
    {
        if (data == nullptr)
            return;

        auto* bytes = static_cast<uint8_t*> (data);

        for (int n = 0; n < size; ++n)
            bytes[n] ^= next();
    }

    void Rc4Stream::skip (int count) noexcept
    {
        for (int n = 0; n < count; ++n)
            next();
    }

    void Rc4Stream::seek (uint32_t p) noexcept
    {
        // The generator only runs forwards. From position 10, seek (4) reschedules and discards 4
        // bytes; from 4, seek (10) just discards 6.
        if (p < position)
            schedule();

        while (position < p)
            next();
    }

} // namespace qx
