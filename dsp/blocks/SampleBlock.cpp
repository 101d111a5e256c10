/*
 * Implements fixed-length sample arithmetic, with the SampleBlock methods as thin wrappers that
 * pass their sample pointers to free functions working on raw float arrays. Those functions take
 * no length and read or write exactly kBlockSize elements, so a caller has to supply full blocks.
 * Noise fills draw on one process-wide generator, and the quiet guard block is built from it
 * during static initialisation, which makes the definition order of these globals significant.
 * Ramps are evaluated per sample from a start value and a step, and GainRampBlock carries its end
 * value over to the next block.
 */
#include "dsp/blocks/SampleBlock.h"

#include <cmath>
#include <cstring>

namespace tw::dsp
{
    // The block functions are plain fixed-length loops: the compiler turns each into four-lane (or
    // wider) vector operations with no branches. Alignment is not assumed, so blocks over outside
    // buffers work as well.

    namespace
    {
        // A plain comparison (not std::fmax, whose NaN rules keep it out of vector registers).
        inline float maxOf (float x, float y) noexcept
        {
            // If either argument is NaN the comparison is false and y is returned, so the argument
            // order decides whether a NaN survives.
            return x > y ? x : y;
        }

        float* firstAlignedIn (float* storage) noexcept
        {
            // Adding 15 and clearing the low four bits rounds up to a multiple of 16: an address
            // ending in hex 4 moves on 12 bytes, one ending in 0 stays. Floats are themselves
            // 4-byte aligned, so at most three are skipped and the four spare ones in storage
            // cover it.
            const auto address = reinterpret_cast<uintptr_t> (storage);
            return reinterpret_cast<float*> ((address + 15u) & ~static_cast<uintptr_t> (15u));
        }

        // x * 2^-29 - 1 of the low 30 bits: a value in [-1, 1).
        inline float noiseSample (uint32_t state) noexcept
        {
            // The arithmetic is done in double because a float cannot hold every 30-bit integer
            // exactly. State bits 0 give -1, and 2^29 gives 0.
            return static_cast<float> (static_cast<double> (state & 0x3fffffffu) * (1.0 / 536870912.0) - 1.0);
        }
    }

    //==============================================================================
    NoiseGenerator noiseGenerator;

    namespace
    {
        // Made once at load time, after the generator (defined above in this file) is constant-
        // initialised at state 1, so its content is the same in every run.
        struct GuardBlock
        {
            GuardBlock() noexcept
            {
                // This fill moves the shared generator on by 32 steps, so later noise doesn't
                // begin at the initial state.
                block.fill (2);
                blockScale (block.data(), 1e-10f);
            }

            SampleBlock block;
        };

        GuardBlock guardBlock;
    }

    // Bound by reference because a SampleBlock cannot be copied. The samples exist only after
    // guardBlock's constructor has run, so static initialisers in other source files must not rely
    // on them.
    const SampleBlock& denormalGuardBlock = guardBlock.block;

    uint32_t NoiseGenerator::next() noexcept
    {
        // The load and store are separate atomic operations, so two threads can read the same
        // state and return the same number. From state 1 the first result is 1103527590.
        const auto s = step (state.load (std::memory_order_relaxed));
        state.store (s, std::memory_order_relaxed);
        return s;
    }

    void NoiseGenerator::nextMany (uint32_t* out, int count) noexcept
    {
        // One load and one store: a concurrent caller may see overlapping values, never a broken state.
        auto s = state.load (std::memory_order_relaxed);

        for (int i = 0; i < count; ++i)
        {
            s = step (s);
            out[i] = s;
        }

        // Writes back the state reached from the earlier load, so a seed() made by another thread
        // in between is overwritten. With a count of zero the loaded state is stored unchanged.
        state.store (s, std::memory_order_relaxed);
    }

    //==============================================================================
    SampleBlock::SampleBlock() noexcept
        : samples (firstAlignedIn (storage))
    {
    }

    // The pointer is kept as given, without rounding up to a boundary, and the buffer must outlive
    // the block.
    SampleBlock::SampleBlock (float* outsideSamples) noexcept
        : samples (outsideSamples)
    {
    }

    void SampleBlock::load (const float* src) noexcept
    {
        std::memcpy (samples, src, sizeof (float) * kBlockSize);
    }

    void SampleBlock::copyFrom (const SampleBlock& other) noexcept
    {
        std::memcpy (samples, other.samples, sizeof (float) * kBlockSize);
    }

    void SampleBlock::fill (int mode) noexcept
    {
        if (mode == 1)
        {
            for (int i = 0; i < kBlockSize; ++i)
                samples[i] = 1.0f;
        }
        else if (mode == 2)
        {
            uint32_t states[kBlockSize];
            // Drawing all the states first confines the step-by-step dependency to the generator;
            // the conversion loop below then treats each sample independently.
            noiseGenerator.nextMany (states, kBlockSize);

            for (int i = 0; i < kBlockSize; ++i)
                samples[i] = noiseSample (states[i]);
        }
        else
        {
            for (int i = 0; i < kBlockSize; ++i)
                samples[i] = 0.0f;
        }
    }

    // Passing a block to its own method is fine, since element i depends only on element i: x.add
    // (x) doubles x.
    void SampleBlock::add (const SampleBlock& other) noexcept { blockAdd (samples, other.samples); }
    void SampleBlock::subtract (const SampleBlock& other) noexcept { blockSubtract (samples, other.samples); }
    void SampleBlock::multiply (const SampleBlock& other) noexcept { blockMultiply (samples, other.samples); }
    void SampleBlock::scale (float gain) noexcept { blockScale (samples, gain); }
    void SampleBlock::addScaled (const SampleBlock& other, float gain) noexcept { blockAddScaled (samples, other.samples, gain); }

    void SampleBlock::setSum (const SampleBlock& a, const SampleBlock& b) noexcept { blockSum (samples, a.samples, b.samples); }
    void SampleBlock::setDifference (const SampleBlock& a, const SampleBlock& b) noexcept { blockDifference (samples, a.samples, b.samples); }
    void SampleBlock::setProduct (const SampleBlock& a, const SampleBlock& b) noexcept { blockProduct (samples, a.samples, b.samples); }
    void SampleBlock::setScaled (const SampleBlock& other, float gain) noexcept { blockCopyScaled (samples, other.samples, gain); }

    void SampleBlock::abs() noexcept { blockAbs (samples); }
    float SampleBlock::peak() const noexcept { return blockPeak (samples); }
    float SampleBlock::energy() const noexcept { return blockEnergy (samples); }

    bool SampleBlock::hasDenormal() const noexcept
    {
        bool found = false;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Testing the bit pattern avoids floating-point comparisons, which may treat denormals
            // as zero when the processor is set to flush them. Zero of either sign has an empty
            // mantissa and isn't counted; 1e-40f is.
            uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            found |= ((bits & 0x7f800000u) == 0) && ((bits & 0x007fffffu) != 0);
        }

        return found;
    }

    //==============================================================================
    void SampleBlockSet::clear() noexcept
    {
        for (auto& b : blocks)
            b.fill (0);
    }

    //==============================================================================
    GainRampBlock::GainRampBlock (float initialValue) noexcept
        : value (initialValue)
    {
        // The block starts silent whatever initialValue is; the ramp appears in it only after
        // fillTowards().
        block.fill (0);
    }

    void GainRampBlock::fillTowards (float target) noexcept
    {
        const float stepSize = (target - value) * (1.0f / kBlockSize);
        auto* s = block.data();

        // From 0 to 1 the samples run 0, 1/32 up to 31/32. The target itself is left for sample 0
        // of the next block, so consecutive ramps join without repeating a value.
        for (int i = 0; i < kBlockSize; ++i)
            s[i] = value + static_cast<float> (i) * stepSize;

        // Assigned directly, not taken from the last step, so rounding errors don't build up over
        // blocks and a repeated target gives a constant block.
        value = target;
    }

    //==============================================================================
    void blockScale (float* a, float gain) noexcept
    {
        auto* x = a;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] *= gain;
    }

    void blockScaleRamp (float* a, float start, float end) noexcept
    {
        auto* x = a;
        const float stepSize = (end - start) * (1.0f / kBlockSize);

        // Computing each gain from i, with no running sum, keeps the iterations independent.
        // Fading from 1 to 0 ends on a factor of 1/32; passing this end as the next start
        // continues the line.
        for (int i = 0; i < kBlockSize; ++i)
            x[i] *= start + static_cast<float> (i) * stepSize;
    }

    void blockScaleRampFrom (float* a, float end, float start) noexcept
    {
        blockScaleRamp (a, start, end);
    }

    void blockAdd (float* a, const float* b) noexcept
    {
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += y[i];
    }

    void blockSubtract (float* a, const float* b) noexcept
    {
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] -= y[i];
    }

    void blockMultiply (float* a, const float* b) noexcept
    {
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] *= y[i];
    }

    void blockAddScaled (float* a, const float* b, float gain) noexcept
    {
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += y[i] * gain;
    }

    void blockCrossfade (float* a, const float* b, float t) noexcept
    {
        auto* x = a;
        auto* y = b;
        // t is not clamped: 0 keeps a, 1 arrives at b apart from rounding, and values outside that
        // range extrapolate. With a = 1, b = 3 and t = 0.25 the result is 1.5.
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += (y[i] - x[i]) * t;
    }

    // The output may be the same array as either input, but not a shifted overlap of one, because
    // later inputs would then be overwritten before they are read.
    void blockSum (float* out, const float* a, const float* b) noexcept
    {
        auto* o = out;
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = x[i] + y[i];
    }

    void blockDifference (float* out, const float* a, const float* b) noexcept
    {
        auto* o = out;
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = x[i] - y[i];
    }

    void blockProduct (float* out, const float* a, const float* b) noexcept
    {
        auto* o = out;
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = x[i] * y[i];
    }

    void blockSumScaled (float* out, const float* a, const float* b, float gain) noexcept
    {
        auto* o = out;
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = x[i] + y[i] * gain;
    }

    void blockCopyScaled (float* out, const float* a, float gain) noexcept
    {
        auto* o = out;
        auto* x = a;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = x[i] * gain;
    }

    void blockAbs (float* a) noexcept
    {
        auto* x = a;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] = std::fabs (x[i]);
    }

    void blockMaxAbs (float* a, const float* b) noexcept
    {
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] = maxOf (std::fabs (x[i]), std::fabs (y[i]));
    }

    void blockMaxAbsOf (float* out, const float* a, const float* b) noexcept
    {
        auto* o = out;
        auto* x = a;
        auto* y = b;
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = maxOf (std::fabs (x[i]), std::fabs (y[i]));
    }

    void blockLimit (float* a) noexcept
    {
        constexpr float limit = 0.99995f;
        auto* x = a;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float v = x[i];
            const float limited = v > 0.0f ? limit : -limit;
            // Both candidates are ready before the selection, so no branch is needed. 1.2 becomes
            // 0.99995 and minus infinity becomes -0.99995, while a NaN fails the comparison and
            // passes through.
            x[i] = std::fabs (v) > limit ? limited : v;
        }
    }

    float blockPeak (const float* a) noexcept
    {
        auto* x = a;
        float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

        // Lane l sees samples l, l + 4, l + 8 and so on, which matches a four-wide register; this
        // needs kBlockSize to be a multiple of 4. Starting from zero is correct because magnitudes
        // are never negative.
        for (int i = 0; i < kBlockSize; i += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] = maxOf (lanes[l], std::fabs (x[i + l]));

        return maxOf (maxOf (lanes[0], lanes[1]), maxOf (lanes[2], lanes[3]));
    }

    float blockEnergy (const float* a) noexcept
    {
        auto* x = a;
        float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

        // Float addition isn't associative, so the four partial sums are spelled out here to
        // permit vector code without changing the result. A block of all 0.5 gives 2 per lane and
        // 8 in total; there is no division by the block length.
        for (int i = 0; i < kBlockSize; i += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] += x[i + l] * x[i + l];

        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    void blockAddConstant (float* a, float c) noexcept
    {
        auto* x = a;
        for (int i = 0; i < kBlockSize; ++i)
            x[i] += c;
    }

    void blockFromInt16 (float* out, const int16_t* in) noexcept
    {
        auto* o = out;
        // -32768 maps to exactly -1 and 32767 to just under 1; every 16-bit value converts without
        // rounding.
        for (int i = 0; i < kBlockSize; ++i)
            o[i] = static_cast<float> (in[i]) * (1.0f / 32768.0f);
    }

    void blockFromInt32Scaled (float* a) noexcept
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            int32_t v;
            // memcpy reinterprets the word without breaking the aliasing rules. An integer of
            // 32768 becomes 1.0, and full-range 32-bit values reach magnitudes of 65536, so the
            // result isn't confined to -1 to 1.
            std::memcpy (&v, a + i, sizeof (v));
            const float f = static_cast<float> (v) * (1.0f / 32768.0f);
            std::memcpy (a + i, &f, sizeof (f));
        }
    }
} // namespace tw::dsp
