#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tw::dsp
{
    //==============================================================================
    /** Writes a WAV file: a 44-byte header (format 3, IEEE float, for 4-byte samples, else 1, PCM),
    then the frames as given. File I/O: not for the audio thread. */
    class WavFileWriter
    {
    public:
        WavFileWriter() noexcept = default;
        ~WavFileWriter();

        WavFileWriter (const WavFileWriter&) = delete;
        WavFileWriter& operator= (const WavFileWriter&) = delete;

        /** Opens `path` for writing and writes the header sized for expectedFrames.
        -1 when the file cannot be opened (or is already open, or the format is unusable), else 0. */
        int open (const char* path, int sampleRate, int channels, int bytesPerSample, int expectedFrames);

        /** Writes count frames of interleaved samples as they are. Returns the bytes written, or -1
        when not open. */
        int writeInterleaved (const void* frames, int count);

        /** Writes count frames of 24-bit samples from left (and right when channels > 1): each sample
        times 8388608 truncated to an integer, 3 bytes little-endian; values outside -1 to 1 wrap
        in 24 bits. Returns bytesPerSample * channels * count, or -1 when not open. */
        int writeFloat24 (const float* left, const float* right, int count);

        /** Rewrites the two size fields for `frames` frames. -1 when not open. */
        int setFrameCount (int frames);

        /** setFrameCount (framesWritten), closes the file. -1 when not open, else 0. */
        int close();

        int sampleRate = 0;
        int channels = 0;
        int bytesPerSample = 0;
        int framesWritten = 0;
        int isOpen = 0;
        int expectedFrames = 0;

    private:
        std::FILE* file = nullptr;
    };

    /** Reads 16-, 24- or 32-bit WAV files of 1 or 2 channels at 8000 to 192000 Hz.
    File I/O: not for the audio thread. */
    class WavFileReader
    {
    public:
        WavFileReader() noexcept = default;
        ~WavFileReader();

        WavFileReader (const WavFileReader&) = delete;
        WavFileReader& operator= (const WavFileReader&) = delete;

        /** Opens and checks the file, leaves it at the first sample. -1 when already open, when the
        file cannot be opened or when its format is not one of those named; else 0. */
        int open (const char* path);

        /** Reads up to count frames into `out`; frames past the end of the data are zero-filled.
        Returns the frames actually read (-1 when not open). */
        int readFrames (void* out, int count);

        /** Positions at the first sample. */
        void rewind();

        void close();

        int sampleRate = 0;
        int channels = 0;
        int bytesPerSample = 0;
        int formatMarker = 0; // -1 once a "fmt " chunk was read
        int isOpen = 0;
        int dataOffset = 0; // file position of the first sample
        int position = 0;   // frames read since the first sample
        int frames = 0;

    private:
        std::FILE* file = nullptr;
    };

    /** Reads a WAV image held in memory, with the same checks as WavFileReader. The buffer is not
    copied and must outlive the reader. Every read stays inside the given size. */
    class WavMemoryReader
    {
    public:
        /** -1 when the image is not an acceptable WAV file or is cut short, else 0. */
        int open (const void* buffer, size_t size);

        /** Copies up to count frames into `out` and advances; frames past the end of the data are
        zero-filled. Returns the frames actually copied (-1 when not open). */
        int readFrames (void* out, int count);

        void rewind();

        int sampleRate = 0;
        int channels = 0;
        int bytesPerSample = 0;
        int formatMarker = 0;
        int isOpen = 0;
        int dataOffset = 0; // byte offset of the first sample
        int position = 0;   // byte offset of the next frame
        int frames = 0;

    private:
        const uint8_t* buffer = nullptr;
        size_t size = 0;
    };
} // namespace tw::dsp
