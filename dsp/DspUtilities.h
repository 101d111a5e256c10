#pragma once

#include "dsp/TEffect.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

//==============================================================================
// Aligned memory. Every DSP buffer comes from here.

/** A heap block of `bytes` bytes starting on a 16-byte boundary; the heap pointer is kept in
    the pointer-sized word just before the returned address. Null when the heap fails or bytes
    is negative. Allocates: never call it on the audio thread. */
void* alignedMalloc (int bytes) noexcept;

/** Frees a block from alignedMalloc (null does nothing). */
void alignedFree (void* block) noexcept;

//==============================================================================
/** MD5 message digest (RFC 1321) of `length` bytes, as the four state words A, B, C, D (the
    digest's bytes are the words in little-endian order). A negative length counts as 0. */
void md5Digest (const void* data, int length, uint32_t digest[4]) noexcept;

/** Standard base64 (RFC 4648 alphabet, "=" fill) of `length` bytes into `out`, terminated
    with a zero. `out` must hold 4 * ceil (length / 3) + 1 bytes. Returns the number of
    characters written including the zero. */
int encodeBase64 (const char* data, char* out, unsigned length) noexcept;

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
    int formatMarker = 0;       // -1 once a "fmt " chunk was read
    int isOpen = 0;
    int dataOffset = 0;         // file position of the first sample
    int position = 0;           // frames read since the first sample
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
    int dataOffset = 0;         // byte offset of the first sample
    int position = 0;           // byte offset of the next frame
    int frames = 0;

private:
    const uint8_t* buffer = nullptr;
    size_t size = 0;
};

//==============================================================================
// Operating-system services (see DspPlatform.h for the layer underneath).

/** Sleeps the calling thread for about ms milliseconds. Never on the audio thread. */
void sleepMilliseconds (int ms) noexcept;

/** Zeroed bytes from the process heap; null on failure or a negative size. */
void* heapAllocZeroed (int bytes) noexcept;
void heapFree (void* block) noexcept;

/** Bytes of free physical memory reported by the system (0 when unknown). */
uint64_t availablePhysicalMemory() noexcept;

/** Measures elapsed time with the high-resolution performance counter. */
class Stopwatch
{
public:
    Stopwatch() noexcept = default;
    /** Stores the counter frequency (counts per second). */
    void readFrequency() noexcept;
    /** Stores the current count. */
    void start() noexcept;
    /** Seconds since start(); 0 before readFrequency(). */
    float elapsedSeconds() const noexcept;

    int64_t frequency = 0;
    int64_t startCount = 0;
};

/** Copies the folder part of `src`, including its trailing separator (a backslash, or on this
    platform a slash), into dst (at most dstSize bytes, zero-terminated; cut short when it does
    not fit). An empty string when src holds no separator. */
void folderOfPath (char* dst, size_t dstSize, const char* src) noexcept;

/** A block of read-write memory pages locked in physical memory. Not for the audio thread. */
struct LockedMemoryBlock
{
    void* address = nullptr;
    unsigned size = 0;

    /** Keeps the block when it is at least `newSize` bytes; otherwise unlocks and releases it
        and commits a new block of that size. 0 on success, -1 when the allocation fails. */
    int ensureSize (unsigned newSize) noexcept;
    /** Locks the pages in memory; returns the address (null without a block). */
    void* lock() noexcept;
    void unlock() noexcept;
    void release() noexcept;
};

/** Pan law: linear interpolation at x * 128 in a table of 129 gain pairs (x in 0 to 1). */
void panLawLookup (float x, float* a, float* b) noexcept;

//==============================================================================
/** Runs an effect on one block given as raw channel pointers (32 samples each).
    Does not own the effect. Audio thread. */
class EffectPointerAdapter
{
public:
    EffectPointerAdapter (TEffect& effect, int numInputs, int numOutputs) noexcept;

    /** With fewer than 2 inputs the first input is used twice; the second output is written only
        with 2 outputs. */
    void process (float* const outputs[2], float* const inputs[2]) noexcept;

private:
    TEffect& effect;
    int numInputs;
    int numOutputs;
};

/** The block runner's host-block loop split into two calls for a caller that runs its own
    processing per 32-sample block, for two channels:

        if (fifo.begin (inputs, outputs, n))
            do { process fifo.input (c) into fifo.output (c) } while (fifo.next());

    In place while every call is a multiple of 32 and nothing is pending; otherwise through the
    buffers, with 32 samples of latency from then on. Allocates only in the constructor. */
class BlockFifoAdapter
{
public:
    static constexpr int bufferSize = 24576;
    static constexpr int maxFifoPiece = bufferSize - kBlockSize;

    BlockFifoAdapter();
    ~BlockFifoAdapter();

    BlockFifoAdapter (const BlockFifoAdapter&) = delete;
    BlockFifoAdapter& operator= (const BlockFifoAdapter&) = delete;

    /** Starts a host block of `count` samples (any length); true when a block is ready in
        input (0..1). The buffers and blocks must stay untouched by the caller between calls. */
    bool begin (const float* const* inputs, float* const* outputs, int count) noexcept;

    /** Delivers the output of the block just processed; true when another block is ready. */
    bool next() noexcept;

    SampleBlock& input (int channel) noexcept       { return inBlocks[channel]; }
    SampleBlock& output (int channel) noexcept      { return outBlocks[channel]; }
    bool isAligned() const noexcept                 { return aligned; }

private:
    bool startPiece() noexcept;
    void finishPiece() noexcept;
    void loadFromBuffers() noexcept;

    float* buffers[2] = {};
    SampleBlock inBlocks[2];
    SampleBlock outBlocks[2];
    const float* const* hostInputs = nullptr;
    float* const* hostOutputs = nullptr;
    int count = 0;
    int pieceOffset = 0;    // start of the piece of the host block now in the buffers
    int pieceLength = 0;
    int fifoFill = kBlockSize;
    int pending = 0;
    int d = 0;          // next output position (in place: in the host block; else in the piece)
    int e = 0;          // next read position in the buffers
    bool aligned = true;
    bool inPlace = false;
};

/** A short fixed delay of up to 64 samples for one or two channels. Audio thread. */
class BlockDelay
{
public:
    static constexpr int maxDelay = 64;

    BlockDelay() noexcept;

    /** Delays each channel by `delay` samples; inputs and outputs may be the same buffers. */
    void process (float** outputs, float** inputs, int count) noexcept;

    /** Zeroes both buffers. */
    void clear() noexcept;

    void setDelay (int samples) noexcept;
    void setChannels (int n) noexcept               { channels = n < 1 ? 1 : (n > 2 ? 2 : n); }

    int delay = 0;
    int channels = 1;

private:
    float buffers[2][maxDelay];
};
