/*
 * Compares the vectorised block maths and the noise source with plain scalar code that works out
 * each expected sample. The free functions run from tables of name, function and per-sample
 * reference, over random input from fixed seeds; edge cases and the member operations use values
 * set by hand or the same random filler. The noise generator is state shared by the whole process,
 * so the test that seeds it puts the old state back. The gain ramps are checked last, across two
 * blocks in a row, because each one starts where the one before ended.
 */
#include "dsp/blocks/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace tw::dsp;

namespace
{
    // The same seed gives the same samples, so a failure repeats on the next run. `x` needs room
    // for kBlockSize floats.
    void fillRandom (float* x, unsigned seed, float scale = 2.0f)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-scale, scale);

        for (int i = 0; i < kBlockSize; ++i)
            x[i] = dist (rng);
    }

    bool isAligned16 (const void* p)
    {
        // An address is a multiple of 16 exactly when its low four bits are zero.
        return (reinterpret_cast<uintptr_t> (p) & 15u) == 0;
    }

    // The generator's sample mapping: low 30 bits x become x * 2^-29 - 1.
    float noiseValue (uint32_t state)
    {
        // The division runs in double because a float's 24-bit mantissa cannot hold all 30 bits;
        // rounding then happens once, in the final cast. State 0 maps to -1 and 0x20000000 to 0.
        return static_cast<float> (static_cast<double> (state & 0x3fffffffu) / 536870912.0 - 1.0);
    }
}

TEST (SampleBlock, SamplesStartOn16ByteBoundariesWhereverTheBlockLives)
{
    struct Offset1
    {
        // The char keeps the block away from the struct's first byte, so the alignment must come
        // from SampleBlock itself and not from where the struct happens to lie.
        char c;
        SampleBlock b;
    };
    struct Offset4
    {
        float f;
        SampleBlock b;
    };

    SampleBlock onStack;
    Offset1 a;
    Offset4 b;
    // Several elements, because an aligned first block says nothing about the spacing of those
    // after it.
    auto onHeap = std::make_unique<SampleBlock[]> (5);
    SampleBlockSet set;

    EXPECT_TRUE (isAligned16 (onStack.data()));
    EXPECT_TRUE (isAligned16 (a.b.data()));
    EXPECT_TRUE (isAligned16 (b.b.data()));

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (isAligned16 (onHeap[i].data()));

    for (int i = 0; i < SampleBlockSet::numBlocks; ++i)
        EXPECT_TRUE (isAligned16 (set[i].data()));

    EXPECT_EQ (set.inputs(), &set[8]);
    EXPECT_EQ (set.outputs(), &set[0]);
}

TEST (SampleBlock, FillModes)
{
    SampleBlock b;

    b.fill (1);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (b.sampleAt (i), 1.0f);

    // Modes other than 1 and 2 must write silence. Filling with ones first shows that the zeros
    // are really written and not left over from the previous mode.
    for (int mode : { 0, 7, -1 })
    {
        b.fill (1);
        b.fill (mode);
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_EQ (b.sampleAt (i), 0.0f) << "mode " << mode;
    }
}

TEST (SampleBlock, NoiseFollowsTheSharedGeneratorSequence)
{
    const uint32_t saved = noiseGenerator.getState();
    noiseGenerator.seed (12345u);

    SampleBlock first, second;
    first.fill (2);
    second.fill (2);

    // Closed form: state = state * 1103515245 + 12345 (mod 2^32), advanced before each sample.
    uint32_t s = 12345u;
    bool differ = false;

    for (int i = 0; i < kBlockSize; ++i)
    {
        // Unsigned arithmetic wraps at 2^32, which is the modulus the generator needs, so no
        // explicit reduction appears.
        s = s * 1103515245u + 12345u;
        ASSERT_EQ (first[i], noiseValue (s));
        ASSERT_GE (first[i], -1.0f);
        ASSERT_LT (first[i], 1.0f);
    }

    for (int i = 0; i < kBlockSize; ++i)
    {
        // `s` carries on from the first loop: a fill that reseeded would repeat the first block
        // and fail here.
        s = s * 1103515245u + 12345u;
        ASSERT_EQ (second[i], noiseValue (s)) << "the second block continues the sequence";
        differ |= first[i] != second[i];
    }

    EXPECT_TRUE (differ);
    // Equal states after two blocks show that the generator advances once per sample and no
    // further.
    EXPECT_EQ (noiseGenerator.getState(), s);
    noiseGenerator.seed (saved);
}

TEST (SampleBlock, DenormalGuardIsTheFirst32NoiseValuesScaled)
{
    uint32_t s = 1u;

    for (int i = 0; i < kBlockSize; ++i)
    {
        // From 1 the first state is 1103527590; its low 30 bits are 29785766, which map to about
        // -0.94452, so guard sample 0 is about -9.4452e-11.
        s = s * 1103515245u + 12345u;
        EXPECT_EQ (denormalGuardBlock[i], noiseValue (s) * 1.0e-10f);
    }

    EXPECT_LE (denormalGuardBlock.peak(), 1.0e-10f);
    EXPECT_GT (denormalGuardBlock.peak(), 0.0f);
    // Values near 1e-10 are far above the smallest normal float, about 1.18e-38.
    EXPECT_FALSE (denormalGuardBlock.hasDenormal());
}

TEST (SampleBlock, EdgeCasesOfTheBlockMaths)
{
    alignas (16) float a[kBlockSize];

    {
        SCOPED_TRACE ("blockLimit");
        std::fill (a, a + kBlockSize, 0.0f);
        a[0] = 0.9999f;
        a[1] = 1.5f;
        // Just past the limit of 0.99995, so it is pulled in, while a[4] sits exactly on the limit
        // and must stay as it is.
        a[2] = -0.99996f;
        a[3] = -7.0f;
        a[4] = 0.99995f;
        blockLimit (a);
        EXPECT_EQ (a[0], 0.9999f);
        EXPECT_EQ (a[1], 0.99995f);
        EXPECT_EQ (a[2], -0.99995f);
        EXPECT_EQ (a[3], -0.99995f);
        EXPECT_EQ (a[4], 0.99995f);
    }

    {
        SCOPED_TRACE ("blockScaleRamp from 0 to 1 on ones");
        // On ones the result is the gain itself: sample i gets i / 32, so the last is 31 / 32 and
        // the end value is left for the next block to start on.
        std::fill (a, a + kBlockSize, 1.0f);
        blockScaleRamp (a, 0.0f, 1.0f);
        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_FLOAT_EQ (a[i], static_cast<float> (i) / 32.0f);

        std::fill (a, a + kBlockSize, 2.0f);
        blockScaleRampFrom (a, 1.0f, 0.5f); // end first, then start
        EXPECT_FLOAT_EQ (a[0], 1.0f);
        // Halfway the gain is 0.5 + 0.5 * 16 / 32 = 0.75. Swapped arguments would give the same
        // value here, so it is a[0] that tells the order.
        EXPECT_FLOAT_EQ (a[16], 2.0f * 0.75f);
    }

    {
        SCOPED_TRACE ("blockPeak");
        std::fill (a, a + kBlockSize, 0.0f);
        // A negative sample inside the block: a peak that ignored the sign would answer 0.
        a[13] = -3.0f;
        EXPECT_EQ (blockPeak (a), 3.0f);
    }

    {
        SCOPED_TRACE ("hasDenormal");
        SampleBlock b;
        b.fill (0);
        EXPECT_FALSE (b.hasDenormal());
        b[5] = std::numeric_limits<float>::denorm_min();
        EXPECT_TRUE (b.hasDenormal());
        b[5] = -std::numeric_limits<float>::denorm_min();
        EXPECT_TRUE (b.hasDenormal());
        // The smallest normal float marks the boundary: it must not count as denormal, and neither
        // does zero.
        b[5] = std::numeric_limits<float>::min();
        EXPECT_FALSE (b.hasDenormal());
    }
}

TEST (SampleBlock, BlockFunctionsMatchTheirElementwiseDefinitions)
{
    alignas (16) float a[kBlockSize], b[kBlockSize], out[kBlockSize], expected[kBlockSize];
    alignas (16) float a0[kBlockSize];
    fillRandom (a0, 1);
    fillRandom (b, 2);

    using Ref = float (*) (float, float);
    // Functions that take an extra factor are wrapped in captureless lambdas, which convert to the
    // plain function pointer `fn`, with the factor repeated in `ref`. Change both together.
    struct InPlace
    {
        const char* name;
        void (*fn) (float*, const float*);
        Ref ref;
    };
    const InPlace inPlace[] = {
        { "blockAdd", blockAdd, [] (float x, float y)
          { return x + y; } },
        { "blockSubtract", blockSubtract, [] (float x, float y)
          { return x - y; } },
        { "blockMultiply", blockMultiply, [] (float x, float y)
          { return x * y; } },
        { "blockMaxAbs", blockMaxAbs, [] (float x, float y)
          { return std::max (std::fabs (x), std::fabs (y)); } },
        { "blockAddScaled by 0.3", [] (float* x, const float* y)
          { blockAddScaled (x, y, 0.3f); },
          [] (float x, float y)
          { return x + y * 0.3f; } },
        { "blockCrossfade by 0.25", [] (float* x, const float* y)
          { blockCrossfade (x, y, 0.25f); },
          [] (float x, float y)
          { return x + (y - x) * 0.25f; } },
        { "blockScale by -1.5", [] (float* x, const float*)
          { blockScale (x, -1.5f); },
          [] (float x, float)
          { return x * -1.5f; } },
        { "blockAddConstant 0.125", [] (float* x, const float*)
          { blockAddConstant (x, 0.125f); },
          [] (float x, float)
          { return x + 0.125f; } },
        { "blockAbs", [] (float* x, const float*)
          { blockAbs (x); },
          [] (float x, float)
          { return std::fabs (x); } }
    };

    for (const auto& c : inPlace)
    {
        SCOPED_TRACE (c.name);
        // Each row overwrites `a`, so it starts again from `a0`, which also stays intact as the
        // input for `ref`.
        std::memcpy (a, a0, sizeof (a));
        c.fn (a, b);

        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_NEAR (a[i], c.ref (a0[i], b[i]), 1.0e-6f);
    }

    struct ToOut
    {
        const char* name;
        void (*fn) (float*, const float*, const float*);
        Ref ref;
    };
    const ToOut toOut[] = {
        { "blockSum", blockSum, [] (float x, float y)
          { return x + y; } },
        { "blockDifference", blockDifference, [] (float x, float y)
          { return x - y; } },
        { "blockProduct", blockProduct, [] (float x, float y)
          { return x * y; } },
        { "blockMaxAbsOf", blockMaxAbsOf, [] (float x, float y)
          { return std::max (std::fabs (x), std::fabs (y)); } },
        { "blockSumScaled by 2", [] (float* o, const float* x, const float* y)
          { blockSumScaled (o, x, y, 2.0f); },
          [] (float x, float y)
          { return x + y * 2.0f; } },
        { "blockCopyScaled by 0.5", [] (float* o, const float* x, const float*)
          { blockCopyScaled (o, x, 0.5f); },
          [] (float x, float)
          { return x * 0.5f; } }
    };

    for (const auto& c : toOut)
    {
        SCOPED_TRACE (c.name);
        // No expected result comes near 99: inputs lie within -2..2, so the largest, x + y * 2,
        // stays within 6. A sample the function fails to write is therefore caught.
        std::fill (out, out + kBlockSize, 99.0f);
        c.fn (out, a0, b);

        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_NEAR (out[i], c.ref (a0[i], b[i]), 1.0e-6f);
    }

    double energy = 0.0;
    float peak = 0.0f;

    for (int i = 0; i < kBlockSize; ++i)
    {
        energy += static_cast<double> (a0[i]) * a0[i];
        peak = std::max (peak, std::fabs (a0[i]));
        expected[i] = a0[i];
    }

    // The tolerance is relative, since the rounding error of a sum grows with its size. The peak
    // is compared exactly because it is one of the input magnitudes, with no arithmetic on it.
    EXPECT_NEAR (blockEnergy (a0), energy, 1.0e-5 * energy);
    EXPECT_EQ (blockPeak (a0), peak);
    (void) expected;
}

TEST (SampleBlock, MemberOperationsMatchTheBlockFunctions)
{
    SampleBlock x, y, r;
    fillRandom (x.data(), 3);
    fillRandom (y.data(), 4);

    // One operation per sample rounds the same way in scalar code, so equality is exact here; the
    // chained operations further down round more than once and get a tolerance.
    r.setSum (x, y);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (r[i], x[i] + y[i]);
    r.setDifference (x, y);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (r[i], x[i] - y[i]);
    r.setProduct (x, y);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (r[i], x[i] * y[i]);
    r.setScaled (x, 3.0f);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (r[i], x[i] * 3.0f);

    r.copyFrom (x);
    r.add (y);
    r.subtract (y);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_NEAR (r[i], x[i], 1.0e-6f);

    // For x = 1.5 and y = 2 the steps give 3, then 6, then 6 - 1.5 = 4.5.
    r.copyFrom (x);
    r.multiply (y);
    r.scale (2.0f);
    r.addScaled (x, -1.0f);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_NEAR (r[i], 2.0f * x[i] * y[i] - x[i], 1.0e-5f);

    r.load (x.data());
    r.abs();
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ (r[i], std::fabs (x[i]));
    EXPECT_EQ (r.peak(), x.peak());
    EXPECT_NEAR (r.energy(), x.energy(), 1.0e-6f);

    alignas (16) float outside[kBlockSize];
    // The wrapper uses the array as its storage, so a write through it must show up in `outside`,
    // which has to outlive it.
    SampleBlock wrapped (outside);
    wrapped.copyFrom (x);
    EXPECT_EQ (outside[31], x[31]);
}

TEST (SampleBlock, IntegerConversions)
{
    alignas (16) int16_t pcm[kBlockSize];
    alignas (16) float out[kBlockSize];

    // Runs from -32768 at i = 0 to 29232 at i = 31, so the cast never overflows.
    for (int i = 0; i < kBlockSize; ++i)
        pcm[i] = static_cast<int16_t> (i * 2000 - 32768);

    blockFromInt16 (out, pcm);

    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (out[i], static_cast<float> (pcm[i]) / 32768.0f);

    EXPECT_EQ (out[0], -1.0f);

    alignas (16) float words[kBlockSize];
    // The scale is 1 / 32768, and 8388608 giving 256 shows that nothing is clipped to -1..1.
    const int32_t values[4] = { 32768, -16384, 0, 8388608 };

    // Copies the integers' bit patterns into the float array, because the conversion works in
    // place on that storage.
    for (int i = 0; i < kBlockSize; ++i)
        std::memcpy (words + i, &values[i % 4], sizeof (int32_t));

    blockFromInt32Scaled (words);
    EXPECT_EQ (words[0], 1.0f);
    EXPECT_EQ (words[1], -0.5f);
    EXPECT_EQ (words[2], 0.0f);
    EXPECT_EQ (words[3], 256.0f);
}

TEST (GainRampBlock, RampsLinearlyToTheTargetWithinOneBlock)
{
    GainRampBlock ramp (0.0f);
    ramp.fillTowards (1.0f);

    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_FLOAT_EQ (ramp.getBlock()[i], static_cast<float> (i) / 32.0f);

    // The value is the target itself, although the last sample written was only 31 / 32.
    EXPECT_EQ (ramp.getValue(), 1.0f);

    // Starts from the stored 1, so sample 16 is 1 - 0.5 * 16 / 32 = 0.75.
    ramp.fillTowards (0.5f);
    EXPECT_FLOAT_EQ (ramp.getBlock()[0], 1.0f);
    EXPECT_FLOAT_EQ (ramp.getBlock()[16], 0.75f);
    EXPECT_EQ (ramp.getValue(), 0.5f);
}
