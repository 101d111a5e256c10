#pragma once

#include <cstdint>
#include <memory>

namespace qx
{

    /** The RC4 stream cipher: the key schedule, then a key stream combined with the data by exclusive
    or, so enciphering and deciphering are the same call. The key stream can be skipped or sought
    to an absolute position, so a caller may decipher from any offset.

    Not thread-safe: one object per stream. The constructor allocates the copy of the key;
    process, skip and seek never allocate.
*/
    class Rc4Stream
    {
    public:
        /** Copies the key (1 to 256 bytes are used; a null or empty key behaves as one zero byte)
        and runs the key schedule. */
        Rc4Stream (const void* key, int keyLength);
        ~Rc4Stream();

        /** Replaces each of `size` bytes of `data` by its exclusive or with the next key-stream byte. */
        void process (void* data, int size) noexcept;

        /** Produces and discards `count` key-stream bytes (nothing for count <= 0). */
        void skip (int count) noexcept;

        /** Positions the key stream so that the next byte produced is byte p of the stream. Going
        backwards runs the key schedule again and then generates p bytes. */
        void seek (uint32_t p) noexcept;

        /** The same with a 64-bit position, of which the low 32 bits are used. */
        void seek (uint64_t p) noexcept { seek ((uint32_t) (p & 0xffffffffu)); }

        /** Number of key-stream bytes produced since the last key schedule. */
        uint32_t getPosition() const noexcept { return position; }

    private:
        void schedule() noexcept;
        uint8_t next() noexcept;

        uint8_t state[256];
        int i = 0, j = 0;
        uint32_t position = 0;
        std::unique_ptr<uint8_t[]> key;
        int keyLength = 0;

        Rc4Stream (const Rc4Stream&) = delete;
        Rc4Stream& operator= (const Rc4Stream&) = delete;
    };

} // namespace qx
