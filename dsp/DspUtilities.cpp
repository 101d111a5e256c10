/*
 * Supplies the support layer around the audio processing: aligned buffers, an MD5 digest, base64
 * text, WAV reading and writing, operating-system wrappers, a pan table and adapters for 32-sample
 * blocks. The WAV classes share one set of little-endian helpers and one format check, and both
 * readers walk the chunks up to "data" before they hand out raw sample bytes by the frame.
 * BlockFifoAdapter sits between host blocks of any length and fixed-size processing, driven by
 * begin() and then next() until that returns false. Its buffers come from alignedMalloc and must
 * go back through alignedFree.
 */
#include "dsp/DspUtilities.h"

#include "dsp/DspPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
    constexpr size_t blockBytes = sizeof (float) * kBlockSize;
}

//==============================================================================
// The heap pointer is kept whole in the pointer-sized word just before the aligned block
// (a 4-byte slot would truncate it on 64-bit systems and free the wrong address).
void* alignedMalloc (int bytes) noexcept
{
    // A negative count would turn into a huge size_t below. Zero is accepted and still gives a
    // block that must be freed.
    if (bytes < 0)
        return nullptr;

    constexpr size_t alignment = 16;
    constexpr size_t slot = sizeof (void*);
    // The extra bytes cover the worst case: one slot for the heap pointer plus up to 15 bytes of
    // rounding. With 8-byte pointers, 100 bytes become 123.
    void* heap = std::malloc (static_cast<size_t> (bytes) + slot + alignment - 1);

    if (heap == nullptr)
        return nullptr;

    const auto first = reinterpret_cast<uintptr_t> (heap) + slot;
    // Rounds up only after the slot has been added, so there is room for the pointer below the
    // block. With 8-byte pointers, heap address 0x1000 gives first 0x1008 and a block at 0x1010,
    // with the pointer stored at 0x1008.
    const auto aligned = (first + alignment - 1) & ~static_cast<uintptr_t> (alignment - 1);
    auto* block = reinterpret_cast<void*> (aligned);
    std::memcpy (static_cast<char*> (block) - slot, &heap, slot);
    return block;
}

void alignedFree (void* block) noexcept
{
    if (block == nullptr)
        return;

    void* heap;
    // Reads back the word that alignedMalloc stored. A pointer from any other allocator has no
    // such word in front of it and must not be passed in.
    std::memcpy (&heap, static_cast<char*> (block) - sizeof (void*), sizeof (void*));
    std::free (heap);
}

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
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };

    constexpr int md5Shifts[64] = {
        7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
        5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20,
        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };

    // Needs n from 1 to 31, because a shift by 32 is undefined in C++. The shift table holds
    // values from 4 to 23.
    inline uint32_t rotateLeft (uint32_t x, int n) noexcept
    {
        return (x << n) | (x >> (32 - n));
    }

    // Mixes one 64-byte chunk into state. Chunks must be passed in input order, since each one
    // starts from the state that the one before it left.
    void md5Chunk (uint32_t state[4], const uint8_t* chunk) noexcept
    {
        uint32_t m[16];

        // Builds each word from single bytes, so the result does not depend on the machine's byte
        // order and chunk may have any alignment.
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<uint32_t> (chunk[i * 4])
                 | (static_cast<uint32_t> (chunk[i * 4 + 1]) << 8)
                 | (static_cast<uint32_t> (chunk[i * 4 + 2]) << 16)
                 | (static_cast<uint32_t> (chunk[i * 4 + 3]) << 24);

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

        for (int i = 0; i < 64; ++i)
        {
            uint32_t f;
            // Index of the message word for this step. The mask with 15 keeps it inside m: step 16
            // takes word 81 & 15 = 1, and step 32 takes word 101 & 15 = 5.
            int g;

            if (i < 16)      { f = (b & c) | (~b & d);  g = i; }
            else if (i < 32) { f = (d & b) | (~d & c);  g = (5 * i + 1) & 15; }
            else if (i < 48) { f = b ^ c ^ d;           g = (3 * i + 5) & 15; }
            else             { f = c ^ (b | ~d);        g = (7 * i) & 15; }

            // Keeps the old d until the end of the step: a must still hold its old value in the
            // sum for b, and can only be replaced after that.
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
    // A null pointer counts as empty input, just like a length of zero or less, and the result is
    // then the digest of no bytes.
    const size_t total = length > 0 && bytes != nullptr ? static_cast<size_t> (length) : 0;

    size_t offset = 0;

    for (; offset + 64 <= total; offset += 64)
        md5Chunk (state, bytes + offset);

    // The tail, the 0x80 marker and the bit length fill one or two final chunks.
    uint8_t tail[128] = {};
    const size_t rest = total - offset;

    if (rest > 0)
        std::memcpy (tail, bytes + offset, rest);

    // The marker is added even when rest is 0, so an input of exactly 64 bytes still gets a final
    // padding chunk.
    tail[rest] = 0x80;
    // One chunk must hold the rest, the marker byte and 8 length bytes. 55 + 1 + 8 = 64 just fits,
    // while a rest of 56 needs the second chunk.
    const size_t tailSize = rest < 56 ? 64 : 128;
    // Widened to 64 bits because the bit count of a large int length does not fit in 32.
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
    // Read as unsigned bytes, since a negative char would be sign-extended and spill into the
    // neighbouring 6-bit groups.
    const auto* in = reinterpret_cast<const uint8_t*> (data);
    char* o = out;

    unsigned i = 0;

    // Turns each 3 bytes into 4 characters through one 24-bit value. The bytes of "Man" give
    // 0x4D616E, which splits into 19, 22, 5 and 46, or "TWFu".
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
        // The bytes that are not there count as zero bits, and '=' fills the unused places. A lone
        // "M" gives 0x4D0000, so 19 and 16, or "TQ==".
        uint32_t v = static_cast<uint32_t> (in[i]) << 16;

        if (rest == 2)
            v |= static_cast<uint32_t> (in[i + 1]) << 8;

        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }

    *o++ = 0;
    // The count includes the terminator: 3 bytes return 5, 4 bytes return 9, and no bytes return
    // 1.
    return static_cast<int> (o - out);
}

//==============================================================================
namespace
{
    inline void putLE32 (uint8_t* p, uint32_t v) noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t> (v >> (8 * i));
    }

    inline void putLE16 (uint8_t* p, uint32_t v) noexcept
    {
        p[0] = static_cast<uint8_t> (v);
        p[1] = static_cast<uint8_t> (v >> 8);
    }

    inline uint32_t getLE32 (const uint8_t* p) noexcept
    {
        return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
             | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
    }

    inline uint32_t getLE16 (const uint8_t* p) noexcept
    {
        return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8);
    }

    // Data bytes for a frame count, kept inside the 32-bit size fields.
    uint32_t wavDataBytes (int frames, int channels, int bytesPerSample) noexcept
    {
        // Multiplied in 64 bits so that long files do not wrap before the limit is applied. A
        // negative frame count gives 0.
        const uint64_t bytes = static_cast<uint64_t> (frames > 0 ? frames : 0)
                             * static_cast<uint64_t> (channels) * static_cast<uint64_t> (bytesPerSample);
        // The limit leaves room for the 36 that the RIFF size field adds on top, so that sum
        // cannot wrap either.
        return static_cast<uint32_t> (std::min<uint64_t> (bytes, 0xffffffffu - 36u));
    }

    // Fills the fixed 44-byte layout field by field. setFrameCount later patches the sizes at
    // offsets 4 and 40, so the two must change together.
    void buildWavHeader (uint8_t header[44], int sampleRate, int channels, int bytesPerSample, int frames) noexcept
    {
        const uint32_t dataBytes = wavDataBytes (frames, channels, bytesPerSample);
        std::memcpy (header, "RIFF", 4);
        putLE32 (header + 4, dataBytes + 36);
        std::memcpy (header + 8, "WAVE", 4);
        std::memcpy (header + 12, "fmt ", 4);
        putLE32 (header + 16, 16);
        putLE16 (header + 20, bytesPerSample == 4 ? 3 : 1);
        putLE16 (header + 22, static_cast<uint32_t> (channels));
        putLE32 (header + 24, static_cast<uint32_t> (sampleRate));
        // Bytes per second, followed by bytes per frame. Stereo 24-bit at 48000 Hz gives 288000
        // and 6.
        putLE32 (header + 28, static_cast<uint32_t> (sampleRate) * static_cast<uint32_t> (channels * bytesPerSample));
        putLE16 (header + 32, static_cast<uint32_t> (channels * bytesPerSample));
        putLE16 (header + 34, static_cast<uint32_t> (bytesPerSample * 8));
        std::memcpy (header + 36, "data", 4);
        putLE32 (header + 40, dataBytes);
    }

    // The three fields the readers take from a "fmt " chunk (of which they read at most 16 bytes).
    struct WavFormat
    {
        int channels = 0;
        int sampleRate = 0;
        int bytesPerSample = 0;

        void parse (const uint8_t* fmt, uint32_t available) noexcept
        {
            // Zeroed first, so a chunk shorter than 16 bytes leaves its absent fields at 0, which
            // isAcceptable then rejects.
            uint8_t bytes[16] = {};
            std::memcpy (bytes, fmt, std::min<uint32_t> (available, 16u));
            channels = static_cast<int> (getLE16 (bytes + 2));
            // Clears the top bit so that the value fits a non-negative int.
            sampleRate = static_cast<int> (getLE32 (bytes + 4) & 0x7fffffffu);
            bytesPerSample = static_cast<int> (getLE16 (bytes + 14) / 8);
        }

        // Both readers depend on these limits: they keep the frame size between 2 and 8 bytes, so
        // the later divisions by it are never by zero.
        bool isAcceptable (uint32_t dataSize) const noexcept
        {
            return dataSize != 0
                && bytesPerSample >= 2 && bytesPerSample <= 4
                && channels >= 1 && channels <= 2
                && sampleRate >= 8000 && sampleRate <= 192000;
        }
    };

    // float * 2^23 truncated to an integer; only its low 24 bits are written, so values outside
    // -1 to 1 wrap as they would in a 24-bit word. The conversion itself stays in range.
    inline uint32_t toInt24Bits (float x) noexcept
    {
        double v = static_cast<double> (x) * 8388608.0;

        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // ends up as 0. The bound lies just below 2^63, the limit of the int64_t conversion.
        if (! (std::fabs (v) < 9.0e18))
            v = 0.0;

        // Going through a 64-bit integer keeps the two's complement bits of negative values: -0.5
        // becomes -4194304 and then 0xC00000.
        return static_cast<uint32_t> (static_cast<uint64_t> (static_cast<int64_t> (v)) & 0xffffffu);
    }
}

WavFileWriter::~WavFileWriter()
{
    close();
}

// The object's fields are set only once the header is on disk, so after a failed open() the writer
// is still closed and can be opened again.
int WavFileWriter::open (const char* path, int rate, int numChannels, int bytes, int frames)
{
    if (isOpen != 0 || path == nullptr || numChannels < 1 || numChannels > 65535
         || bytes < 1 || bytes > 4 || rate <= 0)
        return -1;

    uint8_t header[44];
    buildWavHeader (header, rate, numChannels, bytes, frames);

    file = std::fopen (path, "wb");

    if (file == nullptr)
        return -1;

    if (std::fwrite (header, 1, sizeof (header), file) != sizeof (header))
    {
        std::fclose (file);
        file = nullptr;
        return -1;
    }

    sampleRate = rate;
    channels = numChannels;
    bytesPerSample = bytes;
    expectedFrames = frames;
    framesWritten = 0;
    isOpen = 1;
    return 0;
}

// Returns bytes, not frames: 100 stereo frames of 24 bits give 600 when all are written. The data
// must already have the sample size and channel order given to open().
int WavFileWriter::writeInterleaved (const void* frames, int count)
{
    if (isOpen == 0 || count <= 0 || frames == nullptr)
        return isOpen == 0 ? -1 : 0;

    framesWritten += count;
    const size_t bytes = static_cast<size_t> (count) * static_cast<size_t> (channels * bytesPerSample);
    return static_cast<int> (std::fwrite (frames, 1, bytes, file));
}

// Emits 3 bytes per sample whatever bytesPerSample says, so the writer must have been opened with
// 3 bytes per sample and one or two channels. left must hold count samples.
int WavFileWriter::writeFloat24 (const float* left, const float* right, int count)
{
    if (isOpen == 0)
        return -1;

    if (count <= 0)
        return 0;

    framesWritten += count;

    for (int i = 0; i < count; ++i)
    {
        uint8_t frame[6];
        int used = 0;

        // Packs one sample low byte first and moves used along, so a frame ends up as 3 bytes for
        // mono or 6 for stereo.
        const auto put = [&] (float x)
        {
            const uint32_t v = toInt24Bits (x);
            frame[used++] = static_cast<uint8_t> (v);
            frame[used++] = static_cast<uint8_t> (v >> 8);
            frame[used++] = static_cast<uint8_t> (v >> 16);
        };

        put (left[i]);

        // A null right channel is written as silence, which keeps the frame size in step with the
        // header.
        if (channels > 1)
            put (right != nullptr ? right[i] : 0.0f);

        std::fwrite (frame, 1, static_cast<size_t> (used), file);
    }

    return bytesPerSample * channels * count;
}

// Changes only the header, not framesWritten. For 100 stereo 24-bit frames the data size is 600
// and the RIFF size 636.
int WavFileWriter::setFrameCount (int frames)
{
    if (isOpen == 0)
        return -1;

    const uint32_t dataBytes = wavDataBytes (frames, channels, bytesPerSample);
    uint8_t field[4];
    // Remembers the write position, so that samples written after this call continue where they
    // left off instead of overwriting the start of the data.
    const long end = std::ftell (file);

    putLE32 (field, dataBytes + 36);
    std::fseek (file, 4, SEEK_SET);
    std::fwrite (field, 1, 4, file);

    putLE32 (field, dataBytes);
    std::fseek (file, 40, SEEK_SET);
    std::fwrite (field, 1, 4, file);

    std::fseek (file, end, SEEK_SET);
    return 0;
}

int WavFileWriter::close()
{
    if (isOpen == 0)
        return -1;

    // Must come before isOpen is cleared and the file is closed, since setFrameCount does nothing
    // on a closed writer. It replaces the size estimated at open() with the frames counted.
    setFrameCount (framesWritten);
    std::fclose (file);
    file = nullptr;
    isOpen = 0;
    return 0;
}

//==============================================================================
WavFileReader::~WavFileReader()
{
    close();
}

// Works in any state, including a second call or a reader that was never opened, and allows
// another open().
void WavFileReader::close()
{
    if (file != nullptr)
        std::fclose (file);

    file = nullptr;
    isOpen = 0;
}

int WavFileReader::open (const char* path)
{
    if (isOpen != 0 || path == nullptr)
        return -1;

    file = std::fopen (path, "rb");

    if (file == nullptr)
        return -1;

    // Shared exit for each failure after fopen. It closes the file and nulls the pointer, so
    // close() and the destructor do not close it a second time.
    const auto fail = [this]
    {
        std::fclose (file);
        file = nullptr;
        return -1;
    };

    uint8_t riff[12];

    if (std::fread (riff, 1, sizeof (riff), file) != sizeof (riff) || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return fail();

    WavFormat format;
    formatMarker = 0;
    uint32_t dataSize = 0;

    // Walks the chunks until "data". Other chunks are skipped, and a file that ends first is
    // refused. "fmt " has to come before "data", because format otherwise keeps its zeros and
    // fails the check below.
    for (;;)
    {
        uint8_t chunk[8];

        if (std::fread (chunk, 1, sizeof (chunk), file) != sizeof (chunk))
            return fail();

        const uint32_t chunkSize = getLE32 (chunk + 4);

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            dataSize = chunkSize;
            break;
        }

        uint32_t toSkip = chunkSize;

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            uint8_t fmt[16] = {};
            const uint32_t wanted = std::min<uint32_t> (chunkSize, 16u);

            if (std::fread (fmt, 1, wanted, file) != wanted)
                return fail();

            format.parse (fmt, wanted);
            formatMarker = -1;
            // Only the first 16 bytes were read, so the remainder of a longer "fmt " chunk still
            // has to be skipped.
            toSkip = chunkSize - wanted;
        }

        if (toSkip > 0 && std::fseek (file, static_cast<long> (toSkip), SEEK_CUR) != 0)
            return fail();
    }

    if (! format.isAcceptable (dataSize))
        return fail();

    const long offset = std::ftell (file);

    // dataOffset is an int, while long may be 64 bits wide, so a larger offset must be refused
    // before the cast.
    if (offset < 0 || offset > 0x7fffffffL)
        return fail();

    channels = format.channels;
    sampleRate = format.sampleRate;
    bytesPerSample = format.bytesPerSample;
    // Rounds down, so a partial frame at the end is left out. The smallest accepted frame is 2
    // bytes, which keeps the result within int even for the largest 32-bit size.
    frames = static_cast<int> (dataSize / static_cast<uint32_t> (bytesPerSample * channels));
    dataOffset = static_cast<int> (offset);
    position = 0;
    isOpen = 1;
    return 0;
}

// out must have room for count frames even near the end, because the unread part is zeroed. With
// 30 frames left, a request for 100 reads 30, clears 70 and returns 30.
int WavFileReader::readFrames (void* out, int count)
{
    if (isOpen == 0)
        return -1;

    if (count <= 0 || out == nullptr)
        return 0;

    const size_t frameBytes = static_cast<size_t> (bytesPerSample * channels);
    // Limits the read to the data chunk, so chunks that follow it are never returned as audio. At
    // the end this is 0 and the read is skipped.
    const int wanted = std::min (count, frames - position);
    size_t got = 0;

    if (wanted > 0)
        got = std::fread (out, frameBytes, static_cast<size_t> (wanted), file);

    std::memset (static_cast<char*> (out) + got * frameBytes, 0, (static_cast<size_t> (count) - got) * frameBytes);
    position += static_cast<int> (got);
    return static_cast<int> (got);
}

void WavFileReader::rewind()
{
    if (isOpen != 0)
    {
        std::fseek (file, dataOffset, SEEK_SET);
        position = 0;
    }
}

//==============================================================================
int WavMemoryReader::open (const void* image, size_t imageSize)
{
    // Cleared first, so the reader can be opened again without closing, and a failed open leaves
    // it closed rather than on the earlier image.
    isOpen = 0;
    formatMarker = 0;

    const auto* bytes = static_cast<const uint8_t*> (image);

    if (bytes == nullptr || imageSize < 12 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return -1;

    WavFormat format;
    uint32_t dataSize = 0;
    // From here on, at never exceeds imageSize: each advance is checked against the bytes left.
    // That is why the unsigned subtractions imageSize - at cannot wrap.
    size_t at = 12;

    for (;;)
    {
        if (imageSize - at < 8)
            return -1;

        const uint8_t* chunk = bytes + at;
        const uint32_t chunkSize = getLE32 (chunk + 4);
        at += 8;

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            dataSize = chunkSize;
            break;
        }

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            // Passes on no more bytes than the image holds, so parse does not read past its end
            // when the chunk size is larger than that.
            const uint32_t available = static_cast<uint32_t> (std::min<size_t> (imageSize - at, chunkSize));
            format.parse (bytes + at, available);
            formatMarker = -1;
        }

        if (imageSize - at < chunkSize)
            return -1;

        at += chunkSize;
    }

    if (! format.isAcceptable (dataSize) || at > 0x7fffffff)
        return -1;

    const size_t frameBytes = static_cast<size_t> (format.bytesPerSample * format.channels);
    // A data chunk that claims more bytes than the image contains is cut to what is there, which
    // gives fewer frames instead of an error.
    const size_t held = std::min<size_t> (dataSize, imageSize - at);

    channels = format.channels;
    sampleRate = format.sampleRate;
    bytesPerSample = format.bytesPerSample;
    frames = static_cast<int> (held / frameBytes);
    dataOffset = static_cast<int> (at);
    // Counts in bytes from the start of the image, unlike WavFileReader, whose position counts
    // frames from the first sample.
    position = dataOffset;
    buffer = bytes;
    size = imageSize;
    isOpen = 1;
    return 0;
}

int WavMemoryReader::readFrames (void* out, int count)
{
    if (isOpen == 0)
        return -1;

    if (count <= 0 || out == nullptr)
        return 0;

    const int frameBytes = bytesPerSample * channels;
    // Converts the byte position back to frames: with 6-byte frames, data at 44 and position at
    // 104, 10 frames are already used.
    const int framesLeft = frames - (position - dataOffset) / frameBytes;
    const int got = std::max (0, std::min (count, framesLeft));
    const auto gotBytes = static_cast<size_t> (got) * static_cast<size_t> (frameBytes);

    std::memcpy (out, buffer + position, gotBytes);
    std::memset (static_cast<char*> (out) + gotBytes, 0,
                 static_cast<size_t> (count - got) * static_cast<size_t> (frameBytes));
    position += static_cast<int> (gotBytes);
    return got;
}

void WavMemoryReader::rewind()
{
    position = dataOffset;
}

//==============================================================================
void sleepMilliseconds (int ms) noexcept                { dspplatform::sleepMilliseconds (ms); }
uint64_t availablePhysicalMemory() noexcept             { return dspplatform::availablePhysicalMemory(); }
void heapFree (void* block) noexcept                    { dspplatform::heapFree (block); }

void* heapAllocZeroed (int bytes) noexcept
{
    // The negative case must be caught before the cast, which would turn it into a huge request.
    return bytes < 0 ? nullptr : dspplatform::heapAllocZeroed (static_cast<size_t> (bytes));
}

void Stopwatch::readFrequency() noexcept                { frequency = dspplatform::performanceFrequency(); }
void Stopwatch::start() noexcept                        { startCount = dspplatform::performanceCount(); }

// Needs readFrequency() once and start() before each measurement. Reading does not stop the watch,
// so it can be called repeatedly.
float Stopwatch::elapsedSeconds() const noexcept
{
    if (frequency <= 0)
        return 0.0f;

    // The counts are subtracted before the conversion to double, so large raw counts do not cost
    // precision in a short interval.
    return static_cast<float> (static_cast<double> (dspplatform::performanceCount() - startCount)
                                / static_cast<double> (frequency));
}

// Scans for the last separator and copies up to and including it: "C:\a\b.wav" gives "C:\a\". dst
// and src must not overlap, because dst is cleared before src is read.
void folderOfPath (char* dst, size_t dstSize, const char* src) noexcept
{
    if (dst == nullptr || dstSize == 0)
        return;

    dst[0] = 0;

    if (src == nullptr)
        return;

    const char* lastSeparator = nullptr;

    for (const char* p = src; *p != 0; ++p)
        if (*p == '\\' || *p == '/')
            lastSeparator = p;

    if (lastSeparator == nullptr)
        return;

    // Keeps one byte for the terminator. The same path with a dstSize of 4 copies 3 characters and
    // gives "C:\".
    const size_t length = std::min (static_cast<size_t> (lastSeparator - src) + 1, dstSize - 1);
    std::memcpy (dst, src, length);
    dst[length] = 0;
}

//==============================================================================
int LockedMemoryBlock::ensureSize (unsigned newSize) noexcept
{
    if (address != nullptr && newSize < size)
        return 0;

    // The old block goes before the new one is requested, so its contents are lost and addresses
    // taken earlier become invalid. If the request fails, the struct is left empty.
    release();

    address = dspplatform::allocatePages (newSize);

    if (address == nullptr)
        return -1;

    size = newSize;
    return 0;
}

// ensureSize() only allocates, so this is a separate step after it, and it has to be repeated
// whenever the block was replaced.
void* LockedMemoryBlock::lock() noexcept
{
    dspplatform::lockPages (address, size);
    return address;
}

void LockedMemoryBlock::unlock() noexcept
{
    dspplatform::unlockPages (address, size);
}

// The struct has no destructor, so its owner must call this. Clearing both fields makes a second
// call do nothing.
void LockedMemoryBlock::release() noexcept
{
    if (address != nullptr)
    {
        dspplatform::unlockPages (address, size);
        dspplatform::freePages (address, size);
    }

    address = nullptr;
    size = 0;
}

//==============================================================================
namespace
{
    // Each pair satisfies a * a + b * b = 2, up to rounding, so the summed power stays the same at
    // every table entry. It is filled once at start-up, which spares panLawLookup the square
    // roots.
    struct PanLawTable
    {
        float a[129];
        float b[129];

        PanLawTable() noexcept
        {
            // The first half runs from a = sqrt(2), b = 0 at entry 0 to a = b = 1 at entry 64.
            for (int i = 0; i <= 64; ++i)
            {
                const double t = i / 64.0;
                a[i] = static_cast<float> (std::sqrt (2.0 - t * t));
                b[i] = static_cast<float> (t);
            }

            // The second half swaps the roles: a falls linearly to 0 at entry 127 while b rises to
            // sqrt(2).
            for (int i = 65; i <= 127; ++i)
            {
                const double u = (127 - i) / 64.0;
                a[i] = static_cast<float> (u);
                b[i] = static_cast<float> (std::sqrt (2.0 - u * u));
            }

            // Repeats the last pair, so that interpolation from entry 127 has an upper neighbour
            // and x = 1 gives exactly the end values.
            a[128] = a[127];
            b[128] = b[127];
        }
    };

    const PanLawTable panLawTable;
}

void panLawLookup (float x, float* a, float* b) noexcept
{
    // Held inside 0..1 (NaN counts as 0) so the table index stays in range.
    const float clamped = x > 0.0f ? std::min (x, 1.0f) : 0.0f;
    const float position = clamped * 128.0f;
    // x = 1 gives position 128. Holding i at 127 makes t equal 1, so i + 1 stays on the last
    // entry.
    const int i = std::min (static_cast<int> (position), 127);
    const float t = position - static_cast<float> (i);

    *a = panLawTable.a[i] + (panLawTable.a[i + 1] - panLawTable.a[i]) * t;
    *b = panLawTable.b[i] + (panLawTable.b[i + 1] - panLawTable.b[i]) * t;
}

//==============================================================================
EffectPointerAdapter::EffectPointerAdapter (TEffect& effectToRun, int inputs, int outputs) noexcept
    : effect (effectToRun), numInputs (inputs), numOutputs (outputs)
{
}

void EffectPointerAdapter::process (float* const outputs[2], float* const inputs[2]) noexcept
{
    // Takes the place of the second output when there is only one, so the effect still gets two
    // blocks and outputs[1] is not looked at.
    SampleBlock spare;
    SampleBlock ins[2] = { SampleBlock (inputs[0]), SampleBlock (numInputs < 2 ? inputs[0] : inputs[1]) };
    SampleBlock outs[2] = { SampleBlock (outputs[0]), SampleBlock (numOutputs >= 2 ? outputs[1] : spare.data()) };

    effect.process (outs, ins, 0);
}

//==============================================================================
BlockFifoAdapter::BlockFifoAdapter()
{
    for (auto*& buffer : buffers)
    {
        buffer = static_cast<float*> (alignedMalloc (static_cast<int> (sizeof (float)) * bufferSize));

        if (buffer == nullptr)
        {
            // The destructor does not run when a constructor throws, so the buffers are freed
            // here. Those not yet allocated are still null, which alignedFree accepts.
            for (auto* b : buffers)
                alignedFree (b);

            throw std::bad_alloc();
        }

        std::memset (buffer, 0, sizeof (float) * bufferSize);
    }

    for (int c = 0; c < 2; ++c)
    {
        inBlocks[c].fill (0);
        outBlocks[c].fill (0);
    }
}

BlockFifoAdapter::~BlockFifoAdapter()
{
    for (auto* buffer : buffers)
        alignedFree (buffer);
}

// Keeps the two pointer arrays without copying them, so they and the host buffers must stay valid
// until next() returns false. When this returns false there is no block to process and next() must
// not be called.
bool BlockFifoAdapter::begin (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    hostInputs = inputs;
    hostOutputs = outputs;
    count = numSamples;
    pieceOffset = 0;
    pieceLength = 0;
    d = 0;
    e = 0;

    if (count <= 0)
        return false;

    if (aligned && pending == 0 && (count % kBlockSize) == 0)
    {
        inPlace = true;

        for (int c = 0; c < 2; ++c)
            inBlocks[c].load (hostInputs[c]);

        return true;
    }

    // The class never sets aligned back to true. Once the buffered path has added its 32 samples
    // of latency, later calls keep it, even those with a multiple of 32.
    aligned = false;
    inPlace = false;
    return startPiece();
}

bool BlockFifoAdapter::next() noexcept
{
    if (inPlace)
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy (hostOutputs[c] + d, outBlocks[c].data(), blockBytes);

        d += kBlockSize;

        if (d >= count)
            return false;

        for (int c = 0; c < 2; ++c)
            inBlocks[c].load (hostInputs[c] + d);

        return true;
    }

    const int left = pieceLength - d;
    // The last block of a piece may reach past its end. Only the part that fits is delivered now,
    // and the rest stays in outBlocks as pending output for the next piece.
    const auto n = static_cast<size_t> (std::min (left, kBlockSize));

    for (int c = 0; c < 2; ++c)
        std::memcpy (hostOutputs[c] + pieceOffset + d, outBlocks[c].data(), sizeof (float) * n);

    d += kBlockSize;
    e += kBlockSize;

    if (d < pieceLength)
    {
        loadFromBuffers();
        return true;
    }

    // Must run before startPiece(), which appends new input at fifoFill and relies on the updated
    // pending count.
    finishPiece();
    pieceOffset += pieceLength;
    return startPiece();
}

void BlockFifoAdapter::loadFromBuffers() noexcept
{
    for (int c = 0; c < 2; ++c)
        inBlocks[c].load (buffers[c] + e);
}

// Drops the e samples already processed and moves the rest to the front. Between pieces fifoFill +
// pending is always 32: a first piece of 10 samples runs one block, leaving fifoFill = 42 - 32 =
// 10 and pending = 32 - 10 = 22.
void BlockFifoAdapter::finishPiece() noexcept
{
    fifoFill -= e;
    pending = d - pieceLength;

    for (int c = 0; c < 2; ++c)
        std::memmove (buffers[c], buffers[c] + e, sizeof (float) * static_cast<size_t> (fifoFill));
}

bool BlockFifoAdapter::startPiece() noexcept
{
    // Pieces of at most maxFifoPiece samples keep the buffers from overflowing; the output is
    // the same as for one long pass.
    while (pieceOffset < count)
    {
        // At most 32 samples are held over from before, so a piece of bufferSize - 32 fills the
        // buffers exactly.
        pieceLength = std::min (maxFifoPiece, count - pieceOffset);
        const auto bytes = sizeof (float) * static_cast<size_t> (pieceLength);

        // The whole piece of input is copied for both channels before any output is written to it,
        // so the host may pass the same buffers for input and output.
        for (int c = 0; c < 2; ++c)
            std::memcpy (buffers[c] + fifoFill, hostInputs[c] + pieceOffset, bytes);

        fifoFill += pieceLength;

        // The leftover output covers this piece completely, so no block is run. With 22 pending, a
        // piece of 10 takes samples 10 to 19 of the last output block and leaves 12 pending.
        if (pieceLength < pending)
        {
            for (int c = 0; c < 2; ++c)
                std::memcpy (hostOutputs[c] + pieceOffset, outBlocks[c].data() + (kBlockSize - pending), bytes);

            pending -= pieceLength;
            pieceOffset += pieceLength;
            continue;
        }

        if (pending > 0)
            for (int c = 0; c < 2; ++c)
                std::memcpy (hostOutputs[c] + pieceOffset, outBlocks[c].data() + (kBlockSize - pending),
                             sizeof (float) * static_cast<size_t> (pending));

        // New output starts after the pending samples. If they filled the piece exactly, no block
        // is due and the piece is finished below with nothing left pending.
        d = pending;
        e = 0;

        if (d < pieceLength)
        {
            loadFromBuffers();
            return true;
        }

        finishPiece();
        pieceOffset += pieceLength;
    }

    return false;
}

//==============================================================================
BlockDelay::BlockDelay() noexcept
{
    clear();
}

void BlockDelay::clear() noexcept
{
    std::memset (buffers, 0, sizeof (buffers));
}

// Leaves the held samples alone; clear() is what zeroes them.
void BlockDelay::setDelay (int samples) noexcept
{
    delay = std::clamp (samples, 0, maxDelay);
}

// Between calls the first dl entries of each buffer are the samples still to be output, oldest
// first. The three cases below differ only in how the delay compares with the block length, and
// each keeps that order.
void BlockDelay::process (float** outputs, float** inputs, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const int numChannels = std::clamp (channels, 1, 2);
    // Both fields are public and can be set without the setters, so they are limited again here.
    // The local arrays and buffers hold only maxDelay samples.
    const int dl = std::clamp (delay, 0, maxDelay);
    const auto bytesOf = [] (int samples) { return sizeof (float) * static_cast<size_t> (samples); };

    for (int c = 0; c < numChannels; ++c)
    {
        float* out = outputs[c];
        const float* in = inputs[c];
        float* buffer = buffers[c];

        if (dl == 0)
        {
            if (out != in)
                std::memmove (out, in, bytesOf (numSamples));
        }
        else if (dl == numSamples)
        {
            // Output the held samples and hold the new ones (inputs and outputs may be shared).
            float held[maxDelay];
            std::memcpy (held, in, bytesOf (dl));
            std::memcpy (out, buffer, bytesOf (dl));
            std::memcpy (buffer, held, bytesOf (dl));
        }
        else if (dl > numSamples)
        {
            // The new input is saved before out is written, as both may be the same memory. With a
            // delay of 64 and 32 samples, entries 0 to 31 go out, 32 to 63 move down and the new
            // samples fill the upper half.
            float fresh[maxDelay];
            std::memcpy (fresh, in, bytesOf (numSamples));
            std::memcpy (out, buffer, bytesOf (numSamples));
            std::memmove (buffer, buffer + numSamples, bytesOf (dl - numSamples));
            std::memcpy (buffer + (dl - numSamples), fresh, bytesOf (numSamples));
        }
        else
        {
            // The last dl inputs are saved first, because the shift overwrites them when the
            // buffers are shared. With a delay of 3 and 8 samples, in[5..7] is saved, in[0..4]
            // moves to out[3..7] and the held 3 go to the front.
            float last[maxDelay];
            std::memcpy (last, in + (numSamples - dl), bytesOf (dl));
            std::memmove (out + dl, in, bytesOf (numSamples - dl));
            std::memcpy (out, buffer, bytesOf (dl));
            std::memcpy (buffer, last, bytesOf (dl));
        }
    }
}
