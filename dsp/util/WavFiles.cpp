/*
 * Writes WAV files through stdio and reads them back from disk or from a memory image. The writer
 * puts out a header based on an expected frame count, appends frames while counting them, and
 * patches the size fields with that count on closing. Both readers walk the chunk list up to
 * "data", taking the format from a "fmt " chunk on the way, and then hand out raw frame bytes with
 * zeros past the end. A successful open() must come before reading or writing, and isOpen records
 * that state.
 */
#include "dsp/util/WavFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::dsp
{
    //==============================================================================
    namespace
    {
        inline void putLE32 (uint8_t* p, uint32_t v) noexcept
        {
            // Shifting instead of copying memory gives the same byte order on any host: 36 becomes
            // the bytes 36, 0, 0, 0.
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
            // Each byte is widened to unsigned before its shift; a plain uint8_t would promote to
            // int, and a top byte of 128 or more would run into the sign bit.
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
            // The product is formed in 64 bits because long multichannel recordings can exceed 32.
            // A negative frame count is taken as 0.
            const uint64_t bytes = static_cast<uint64_t> (frames > 0 ? frames : 0)
                                   * static_cast<uint64_t> (channels) * static_cast<uint64_t> (bytesPerSample);
            // The cap leaves room for the 36 that is added to this value for the size field at
            // byte 4, so that sum cannot wrap.
            return static_cast<uint32_t> (std::min<uint64_t> (bytes, 0xffffffffu - 36u));
        }

        // For 48000 Hz, two channels and 3 bytes per sample, the byte rate is 288000, the frame
        // size 6 and the bit depth 24.
        void buildWavHeader (uint8_t header[44], int sampleRate, int channels, int bytesPerSample, int frames) noexcept
        {
            const uint32_t dataBytes = wavDataBytes (frames, channels, bytesPerSample);
            std::memcpy (header, "RIFF", 4);
            // This size counts what follows the first 8 bytes: the remaining 36 of the 44 header
            // bytes, then the data.
            putLE32 (header + 4, dataBytes + 36);
            std::memcpy (header + 8, "WAVE", 4);
            std::memcpy (header + 12, "fmt ", 4);
            putLE32 (header + 16, 16);
            putLE16 (header + 20, bytesPerSample == 4 ? 3 : 1);
            putLE16 (header + 22, static_cast<uint32_t> (channels));
            putLE32 (header + 24, static_cast<uint32_t> (sampleRate));
            putLE32 (header + 28, static_cast<uint32_t> (sampleRate) * static_cast<uint32_t> (channels * bytesPerSample));
            putLE16 (header + 32, static_cast<uint32_t> (channels * bytesPerSample));
            putLE16 (header + 34, static_cast<uint32_t> (bytesPerSample * 8));
            std::memcpy (header + 36, "data", 4);
            putLE32 (header + 40, dataBytes);
        }

        // The three fields the readers take from a "fmt " chunk (of which they read at most 16 bytes).
        struct WavFormat
        {
            // These zeros stand for "no format read yet". isAcceptable() rejects them, so a "data"
            // chunk that precedes the "fmt " chunk makes open() fail.
            int channels = 0;
            int sampleRate = 0;
            int bytesPerSample = 0;

            void parse (const uint8_t* fmt, uint32_t available) noexcept
            {
                // The zero-filled copy lets the fixed offsets below be read from a short chunk.
                // With 14 bytes the bit depth stays 0 and isAcceptable() refuses the format.
                uint8_t bytes[16] = {};
                std::memcpy (bytes, fmt, std::min<uint32_t> (available, 16u));
                channels = static_cast<int> (getLE16 (bytes + 2));
                // Clearing the top bit keeps the rate from turning negative in an int.
                sampleRate = static_cast<int> (getLE32 (bytes + 4) & 0x7fffffffu);
                // Bits to bytes: 16 gives 2 and 24 gives 3, while 8 gives 1, which isAcceptable()
                // refuses.
                bytesPerSample = static_cast<int> (getLE16 (bytes + 14) / 8);
            }

            bool isAcceptable (uint32_t dataSize) const noexcept
            {
                // The limits on sample width and channels also keep the frame size between 2 and 8
                // bytes, so the divisions by it in the readers never divide by zero.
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

            // Converting a double outside the int64_t range is undefined, and the limit lies just
            // below 2^63. The negated comparison also catches NaN, which becomes 0.
            if (! (std::fabs (v) < 9.0e18))
                v = 0.0;

            // Going through uint64_t keeps the two's complement bits of negative values: -0.5
            // becomes -4194304, whose low 24 bits are 0xC00000.
            return static_cast<uint32_t> (static_cast<uint64_t> (static_cast<int64_t> (v)) & 0xffffffu);
        }
    }

    WavFileWriter::~WavFileWriter()
    {
        // Completes the header of a file still open; on a closed writer close() just returns -1.
        close();
    }

    int WavFileWriter::open (const char* path, int rate, int numChannels, int bytes, int frames)
    {
        // An open writer is refused so that its file handle is not overwritten. 65535 is the
        // largest channel count the 16-bit header field holds.
        if (isOpen != 0 || path == nullptr || numChannels < 1 || numChannels > 65535
            || bytes < 1 || bytes > 4 || rate <= 0)
            return -1;

        uint8_t header[44];
        buildWavHeader (header, rate, numChannels, bytes, frames);

        file = std::fopen (path, "wb");

        if (file == nullptr)
            return -1;

        // A failed header write closes the file again and leaves isOpen at 0, so open() can be
        // called once more.
        if (std::fwrite (header, 1, sizeof (header), file) != sizeof (header))
        {
            std::fclose (file);
            file = nullptr;
            return -1;
        }

        // The fields change only once the header is written. Resetting framesWritten makes close()
        // count the frames of this file alone.
        sampleRate = rate;
        channels = numChannels;
        bytesPerSample = bytes;
        expectedFrames = frames;
        framesWritten = 0;
        isOpen = 1;
        return 0;
    }

    int WavFileWriter::writeInterleaved (const void* frames, int count)
    {
        // A closed writer answers -1; an open one that is given nothing to write answers 0 and
        // leaves framesWritten alone.
        if (isOpen == 0 || count <= 0 || frames == nullptr)
            return isOpen == 0 ? -1 : 0;

        framesWritten += count;
        const size_t bytes = static_cast<size_t> (count) * static_cast<size_t> (channels * bytesPerSample);
        return static_cast<int> (std::fwrite (frames, 1, bytes, file));
    }

    int WavFileWriter::writeFloat24 (const float* left, const float* right, int count)
    {
        if (isOpen == 0)
            return -1;

        if (count <= 0)
            return 0;

        framesWritten += count;

        for (int i = 0; i < count; ++i)
        {
            // Room for two samples of 3 bytes; used ends at 3 for mono and 6 for stereo.
            uint8_t frame[6];
            int used = 0;

            const auto put = [&] (float x)
            {
                const uint32_t v = toInt24Bits (x);
                frame[used++] = static_cast<uint8_t> (v);
                frame[used++] = static_cast<uint8_t> (v >> 8);
                frame[used++] = static_cast<uint8_t> (v >> 16);
            };

            put (left[i]);

            // A null right channel is written as silence, which keeps the interleaving intact.
            if (channels > 1)
                put (right != nullptr ? right[i] : 0.0f);

            std::fwrite (frame, 1, static_cast<size_t> (used), file);
        }

        return bytesPerSample * channels * count;
    }

    int WavFileWriter::setFrameCount (int frames)
    {
        if (isOpen == 0)
            return -1;

        const uint32_t dataBytes = wavDataBytes (frames, channels, bytesPerSample);
        uint8_t field[4];
        // The write position is saved here and restored at the end, so that frames written after
        // this call still append instead of overwriting the start of the data.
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

        // Must run while isOpen is still 1 and the file is open, since setFrameCount() refuses a
        // closed writer. It replaces the sizes derived from expectedFrames.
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

    void WavFileReader::close()
    {
        // The null test allows repeated calls, and the destructor's call after an explicit close.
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

        // Closes the file on each rejected path below; isOpen is still 0 then, so a later open()
        // is accepted.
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

        // Each pass reads an 8-byte chunk header and skips the body, so unknown chunks before
        // "data" are passed over. Running out of file before "data" ends in fail().
        for (;;)
        {
            uint8_t chunk[8];

            if (std::fread (chunk, 1, sizeof (chunk), file) != sizeof (chunk))
                return fail();

            const uint32_t chunkSize = getLE32 (chunk + 4);

            if (std::memcmp (chunk, "data", 4) == 0)
            {
                // The body is not skipped here: the file now stands at the first sample, which is
                // the offset ftell() reports below.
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
                // Only the rest of the chunk is left to skip: for a 40-byte "fmt " chunk 16 bytes
                // are read and 24 remain.
                toSkip = chunkSize - wanted;
            }

            if (toSkip > 0 && std::fseek (file, static_cast<long> (toSkip), SEEK_CUR) != 0)
                return fail();
        }

        if (! format.isAcceptable (dataSize))
            return fail();

        const long offset = std::ftell (file);

        // The offset is kept in an int, while long can be wider on some platforms.
        if (offset < 0 || offset > 0x7fffffffL)
            return fail();

        channels = format.channels;
        sampleRate = format.sampleRate;
        bytesPerSample = format.bytesPerSample;
        // A partial frame at the end is dropped. The smallest frame is 2 bytes, so even the
        // largest 32-bit data size gives a count that fits an int.
        frames = static_cast<int> (dataSize / static_cast<uint32_t> (bytesPerSample * channels));
        dataOffset = static_cast<int> (offset);
        position = 0;
        isOpen = 1;
        return 0;
    }

    int WavFileReader::readFrames (void* out, int count)
    {
        if (isOpen == 0)
            return -1;

        if (count <= 0 || out == nullptr)
            return 0;

        const size_t frameBytes = static_cast<size_t> (bytesPerSample * channels);
        // With 1000 frames, position 900 and count 256, 100 frames are wanted, the other 156 are
        // zeroed and 100 is returned.
        const int wanted = std::min (count, frames - position);
        size_t got = 0;

        if (wanted > 0)
            got = std::fread (out, frameBytes, static_cast<size_t> (wanted), file);

        // Starts from what fread delivered, so a file shorter than its header claims is padded
        // too. The buffer must therefore hold count whole frames, even near the end.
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
        // Unlike the file reader, this one may be opened again without closing, as it owns
        // nothing. A failed attempt leaves it closed.
        isOpen = 0;
        formatMarker = 0;

        const auto* bytes = static_cast<const uint8_t*> (image);

        if (bytes == nullptr || imageSize < 12 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
            return -1;

        WavFormat format;
        uint32_t dataSize = 0;
        size_t at = 12;

        for (;;)
        {
            // The loop keeps at no greater than imageSize: 12 is checked above, and each advance
            // follows a check of the bytes left. The unsigned subtraction therefore cannot wrap.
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
                // The parse happens before the chunk's full length is checked, so the bytes
                // offered are limited to those the image holds.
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
        // Frames are counted from bytes present: a data size of 4000 with 1000 bytes left gives
        // 250 frames of 16-bit stereo. readFrames() relies on this to stay inside the buffer.
        const size_t held = std::min<size_t> (dataSize, imageSize - at);

        channels = format.channels;
        sampleRate = format.sampleRate;
        bytesPerSample = format.bytesPerSample;
        frames = static_cast<int> (held / frameBytes);
        dataOffset = static_cast<int> (at);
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
        // Position is a byte offset, so it is first turned into frames: at 444 with data from 44
        // and 4-byte frames, 100 are used. Of 250 frames 150 remain, and a request for 200 copies
        // 150 and zeroes 50.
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
        // Back to the first sample rather than to byte 0, which holds the header.
        position = dataOffset;
    }
} // namespace tw::dsp
