#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::dsp
{
    //==============================================================================
    // A compact integer coder for long sample sequences (impulse responses). Samples are
    // integers scaled by 2^21 (so 24 bits hold -4 to +4); each channel block of 512 samples is
    // predicted by a three-tap integer predictor in sixteenths, and its residuals are stored in
    // sixteen partitions of 32 with a shift per partition and a short prefix code for the
    // quotient. Stereo is stored as a sum block and a halved difference block.
    //
    // Stream (32-bit little-endian words): [0] channel mode (1 mono, else stereo), [1] samples
    // per channel n, [2] a free word (the encoder stores the sample rate as a float), then frames
    // of 512 samples, each one channel block (mono) or a sum and a difference block (stereo).
    //
    // Channel block of W words (1 to 512), bits packed from bit 0 of each word upwards: W - 1
    // (9 bits), c1 + 64 (6), c2 + 63 (7), x[0], x[1], x[2] (24 bits each, two's complement),
    // then 16 partitions of a 5-bit shift k and 32 residuals (quotient code, then k low bits).
    // Reconstruction: x[i] = r[i] - ((c1 x[i-1] + c2 x[i-2] + c3 x[i-3]) >> 4) with
    // c3 = -c1 - c2 - 16.
    //
    // Nothing here is for the audio thread: decode when an impulse is selected.

    namespace SampleCodec
    {
        constexpr int blockLength = 512;
        constexpr int maxBlockWords = 512;
        constexpr int headerWords = 3;
        /** 2^21: the scale between float samples and the codec's integers. */
        constexpr float integerScale = 2097152.0f;
        constexpr int32_t maxSample = (1 << 23) - 1;
        constexpr int32_t minSample = -(1 << 23);
    }

    //==============================================================================
    /** Decodes one channel block. */
    class BlockDecoder
    {
    public:
        /** Decodes the block at `words` (at most `available` words of it may be read) into 512
        integers. Returns the block's W, or -1 when the block is damaged: it claims more words
        than are available, its codes run past its W words, or a sample leaves the 24-bit range.
        Never reads outside words[0 .. available - 1]. */
        static int decodeBlock (int32_t x[SampleCodec::blockLength], const uint32_t* words, int available) noexcept;
    };

    //==============================================================================
    /** Encodes one channel's blocks; the predictor pair of each block is the starting point
    for the next one's search. */
    class BlockEncoder
    {
    public:
        /** Writes the block of 512 integers (each within 24 bits) to `words` (room for 512
        words) and returns W, or -1 when a sample is out of range or the block would need more
        than 512 words (its length would not fit the 9-bit field); nothing is written then. */
        int encodeBlock (uint32_t* words, const int32_t x[SampleCodec::blockLength]);

        /** 1 (default) to 4: more effort searches more predictor pairs (above 3: all of them). */
        void setEffort (int newEffort) noexcept { effort = newEffort; }
        /** Back to c1 = -40, c2 = 16 with the block counter at 0. */
        void resetPredictors() noexcept;

        int getC1() const noexcept { return c1; }
        int getC2() const noexcept { return c2; }

        /** The cost estimate of a pair for a block, in bits: over the 16 partitions,
        32 k + the quotient code lengths + 4. */
        static int estimate (const int32_t* x, int c1, int c2) noexcept;

    private:
        void choosePredictor (const int32_t* x) noexcept;

        uint32_t* output = nullptr;
        uint64_t accumulator = 0;
        int bitsInAccumulator = 0;
        int wordsWritten = 0;
        int blockCounter = 0;
        int c1 = -40, c2 = 16;
        int effort = 1;
    };

    /** Encodes stereo frames as a sum block S = A + B and a difference block D = (A - B) >> 1. */
    class StereoBlockEncoder
    {
    public:
        /** Writes both blocks to `words` (room for 1024 words); returns the words of both, or -1
        when either block cannot be encoded (nothing is written then). */
        int encodeStereoFrame (uint32_t* words, const int32_t left[SampleCodec::blockLength],
                               const int32_t right[SampleCodec::blockLength]);
        void setEffort (int newEffort) noexcept;
        void resetPredictors() noexcept;

    private:
        BlockEncoder encoders[2];
        int32_t sum[SampleCodec::blockLength] {}, difference[SampleCodec::blockLength] {};
    };

    //==============================================================================
    /** Whole streams. */
    namespace SampleBlockCodec
    {
        /** The samples per channel a stream holds, or -1 when its header is damaged. */
        int readLength (const int32_t* stream, int streamWords) noexcept;

        /** Decodes a stream of `streamWords` words into `left` and `right` (room for `capacity`
        samples each; a mono stream is copied to both). Returns n, or -1 when the stream is
        damaged or n exceeds the capacity; every length and offset is checked, nothing is read
        outside the stream, and the outputs may then hold partial data. */
        int decode (float* left, float* right, int capacity, const int32_t* stream, int streamWords) noexcept;

        /** Encodes n samples per channel (right null or mono true: one channel) as a stream
        appended to `stream`. Samples are scaled by 2^21 and rounded; each must lie within
        [-4, 4) (a stereo sum too). Returns an empty text on success, else the error (and
        `stream` is left as it was). Allocates. */
        std::string encode (std::vector<int32_t>& stream, const float* left, const float* right, int n, bool mono,
                            int effort = 1, float freeWord = 0.0f);
    }
} // namespace tw::dsp
