#pragma once

#include <atomic>
#include <cstdint>

namespace tw::dsp
{
    /** Number of samples per channel in every block the DSP library processes. */
    constexpr int kBlockSize = 32;

    //==============================================================================
    /** One channel's block of 32 float samples, starting on a 16-byte boundary.

    The samples live inside the object (storage of 32 floats plus 16 spare bytes; the pointer
    refers to the first 16-byte boundary in it), or, for adapters around host buffers, in an
    outside buffer given to the constructor. The constructor does not initialise the samples.

    A block is never copied as an object, since its pointer refers into the object itself:
    use copyFrom() to copy samples. Nothing here allocates; every operation is real-time safe.
*/
    class SampleBlock
    {
    public:
        /** A block over its own storage; the samples are left uninitialised. */
        SampleBlock() noexcept;

        /** A block over an outside buffer of at least 32 floats. The block does not own the buffer. */
        explicit SampleBlock (float* outsideSamples) noexcept;

        SampleBlock (const SampleBlock&) = delete;
        SampleBlock& operator= (const SampleBlock&) = delete;

        /** The 32 samples. */
        float* data() noexcept { return samples; }
        const float* data() const noexcept { return samples; }

        float& operator[] (int i) noexcept { return samples[i]; }
        float operator[] (int i) const noexcept { return samples[i]; }

        /** Sample i (0 to 31). */
        float sampleAt (int i) const noexcept { return samples[i]; }

        /** Copies 32 samples from src. */
        void load (const float* src) noexcept;

        /** Copies the other block's samples. */
        void copyFrom (const SampleBlock& other) noexcept;

        /** Mode 1: all 1.0; mode 2: white noise in [-1, 1) from the shared noiseGenerator;
        any other mode: all 0. */
        void fill (int mode) noexcept;

        void add (const SampleBlock& other) noexcept;                   // this += other
        void subtract (const SampleBlock& other) noexcept;              // this -= other
        void multiply (const SampleBlock& other) noexcept;              // this *= other
        void scale (float gain) noexcept;                               // this *= gain
        void addScaled (const SampleBlock& other, float gain) noexcept; // this += other * gain

        void setSum (const SampleBlock& a, const SampleBlock& b) noexcept;        // a + b
        void setDifference (const SampleBlock& a, const SampleBlock& b) noexcept; // a - b
        void setProduct (const SampleBlock& a, const SampleBlock& b) noexcept;    // a * b
        void setScaled (const SampleBlock& other, float gain) noexcept;           // other * gain

        /** Replaces each sample by its magnitude. */
        void abs() noexcept;

        /** The largest magnitude of the 32 samples. */
        float peak() const noexcept;

        /** The sum of the squared samples. */
        float energy() const noexcept;

        /** True when some sample is non-zero and its exponent field is zero (a denormal). */
        bool hasDenormal() const noexcept;

    private:
        float storage[kBlockSize + 4];
        float* samples;
    };

    //==============================================================================
    /** Twelve blocks in one allocation, as the block runners use them: blocks 0 to 7 take a
    model's outputs, blocks 8 to 11 its inputs (audio inputs first, then side chains).
    Allocate it once (prepare or constructor); it never allocates afterwards. */
    class SampleBlockSet
    {
    public:
        static constexpr int numBlocks = 12;
        static constexpr int firstInput = 8;

        SampleBlockSet() noexcept = default;

        SampleBlock& operator[] (int i) noexcept { return blocks[i]; }
        const SampleBlock& operator[] (int i) const noexcept { return blocks[i]; }

        /** Block 0, the first of the model's output blocks. */
        SampleBlock* outputs() noexcept { return blocks; }

        /** Block 8, the first of the model's input blocks. */
        SampleBlock* inputs() noexcept { return blocks + firstInput; }

        /** Zeroes every block. */
        void clear() noexcept;

    private:
        SampleBlock blocks[numBlocks];
    };

    //==============================================================================
    /** A block-rate gain ramp: fillTowards() writes a straight line from the current value to the
    target across the 32 samples of its block and leaves the value at the target, so that
    multiplying a signal block by it moves a gain smoothly within one block. Audio thread. */
    class GainRampBlock
    {
    public:
        explicit GainRampBlock (float initialValue = 0.0f) noexcept;

        /** Writes value + i * (target - value) / 32 into sample i and moves value to target. */
        void fillTowards (float target) noexcept;

        float getValue() const noexcept { return value; }
        void setValue (float newValue) noexcept { value = newValue; }

        SampleBlock& getBlock() noexcept { return block; }
        const SampleBlock& getBlock() const noexcept { return block; }

    private:
        float value;
        SampleBlock block;
    };

    //==============================================================================
    /** The process-wide 32-bit linear congruential noise source:
    state = state * 1103515245 + 12345 (mod 2^32), starting at 1.

    One state word shared by every plug-in instance, without a lock: concurrent callers may
    receive overlapping values, but the state is always a valid one. */
    class NoiseGenerator
    {
    public:
        constexpr NoiseGenerator() noexcept = default;

        /** Advances the generator once and returns the new state. */
        uint32_t next() noexcept;

        /** Advances the generator `count` times, storing the successive states in `out`. */
        void nextMany (uint32_t* out, int count) noexcept;

        /** Sets the state (tests and reproducible runs). */
        void seed (uint32_t newState) noexcept { state.store (newState, std::memory_order_relaxed); }
        uint32_t getState() const noexcept { return state.load (std::memory_order_relaxed); }

        /** One LCG step (exposed for tests and for code that keeps its own copy of the sequence). */
        static constexpr uint32_t step (uint32_t s) noexcept { return s * 1103515245u + 12345u; }

    private:
        std::atomic<uint32_t> state { 1u };
    };

    /** The shared noise source used by SampleBlock::fill (2). */
    extern NoiseGenerator noiseGenerator;

    /** White noise scaled by 1e-10, made once at load time from the generator's initial state.
    The block runners add it to every audio input block to keep the models out of denormals. */
    extern const SampleBlock& denormalGuardBlock;

    //==============================================================================
    // Block maths on raw arrays of exactly 32 floats. The arrays should start on a 16-byte
    // boundary (every SampleBlock does). All are branch-free, allocate nothing and are safe on the
    // audio thread.

    void blockScale (float* a, float gain) noexcept; // a *= g
    /** a[i] *= start + i * (end - start) / 32 (the last sample gets 31/32 of the way). */
    void blockScaleRamp (float* a, float start, float end) noexcept;
    /** The same ramp with its arguments in the other order: a[i] *= start + i * (end - start) / 32. */
    void blockScaleRampFrom (float* a, float end, float start) noexcept;
    void blockAdd (float* a, const float* b) noexcept;                                     // a += b
    void blockSubtract (float* a, const float* b) noexcept;                                // a -= b
    void blockMultiply (float* a, const float* b) noexcept;                                // a *= b
    void blockAddScaled (float* a, const float* b, float gain) noexcept;                   // a += b * g
    void blockCrossfade (float* a, const float* b, float t) noexcept;                      // a += (b - a) * t
    void blockSum (float* out, const float* a, const float* b) noexcept;                   // out = a + b
    void blockDifference (float* out, const float* a, const float* b) noexcept;            // out = a - b
    void blockProduct (float* out, const float* a, const float* b) noexcept;               // out = a * b
    void blockSumScaled (float* out, const float* a, const float* b, float gain) noexcept; // a + b * g
    void blockCopyScaled (float* out, const float* a, float gain) noexcept;                // out = a * g
    void blockAbs (float* a) noexcept;                                                     // a = |a|
    void blockMaxAbs (float* a, const float* b) noexcept;                                  // a = max (|a|, |b|)
    void blockMaxAbsOf (float* out, const float* a, const float* b) noexcept;              // out = max (|a|, |b|)
    /** A sample whose magnitude exceeds 0.99995 becomes +0.99995 when positive, else -0.99995. */
    void blockLimit (float* a) noexcept;
    /** The largest magnitude of the 32 samples. */
    float blockPeak (const float* a) noexcept;
    /** The sum of the 32 squared samples (summed in four lanes, then across the lanes). */
    float blockEnergy (const float* a) noexcept;
    void blockAddConstant (float* a, float c) noexcept; // a += c
    /** out[i] = in[i] * 2^-15. */
    void blockFromInt16 (float* out, const int16_t* in) noexcept;
    /** The 32 words at `a` hold 32-bit integers; each is replaced in place by the float
    value * 2^-15. */
    void blockFromInt32Scaled (float* a) noexcept;
} // namespace tw::dsp
