/*
 * Compares pipelined filter stacks with direct ones and with a plain cascade of four sections. The
 * signal tests fill a buffer of whole blocks, copy it for the stacks under comparison, run them in
 * place and compare sample by sample. The pipelined output is expected three samples behind the
 * direct one, so those loops shift the index by 3. Filter state stays in the stack objects between
 * blocks, so a comparison holds only if both sides start from equal state.
 */
#include "dsp/filters/FilterStack.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tw::dsp;

namespace
{
    /** Four designed biquads for the stack tests (44.1 kHz). */
    void designFour (BiquadSection (&s)[4])
    {
        // The rate is set before the designs, since their frequencies in Hz depend on it.
        for (auto& x : s)
            x.setSampleRate (44100.0f);
        s[0].designLowPass (8000.0f, 0.8f);
        s[1].designPeak (6.0f, 1000.0f, 2.0f);
        s[2].designHighPass (60.0f, 1.2f);
        s[3].designHighShelf (-4.0f, 5000.0f, 0.7f, 0.7f);
    }

    // Adds a slow sine (about 126 samples per period), a fast one (about 3.7) and a single extra 1
    // at index 7, so low band, high band and transient response all count.
    std::vector<float> testSignal (int blocks)
    {
        std::vector<float> x ((size_t) (blocks * kBlockSize));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (std::sin (0.05 * (double) i) + 0.3 * std::sin (1.7 * (double) i)) + (i == 7 ? 1.0f : 0.0f);
        return x;
    }

    // Filters x in place and carries the stack's state from block to block. The size of x must be
    // a multiple of kBlockSize, or the last call would run past its end.
    template <typename Stack>
    void runBlocks (Stack& stack, std::vector<float>& x)
    {
        for (size_t b = 0; b < x.size(); b += kBlockSize)
            stack.process (x.data() + b);
    }
}

TEST (FilterStacks, UnityPipelinedStackDelaysByThreeSamples)
{
    BiquadStack pipelined;
    pipelined.setAllUnity();
    BilinStack bilin;
    bilin.setAllUnity();
    // The direct stacks get no setter call: new ones are expected to pass their input unchanged.
    BiquadStackNoDelay direct;
    BilinStackNoDelay directBilin;

    std::vector<float> a (2 * kBlockSize, 0.0f);
    a[kBlockSize - 2] = 1.0f; // crosses the block boundary on its way through the lanes
    auto b = a, c = a, d = a;

    runBlocks (pipelined, a);
    runBlocks (bilin, b);
    runBlocks (direct, c);
    runBlocks (directBilin, d);

    for (size_t i = 0; i < a.size(); ++i)
    {
        // The impulse enters at kBlockSize - 2 and leaves 3 samples later, at kBlockSize + 1.
        // Lanes that lost their content between two process() calls would drop it.
        const float delayed = i == (size_t) kBlockSize + 1 ? 1.0f : 0.0f;
        const float same = i == (size_t) kBlockSize - 2 ? 1.0f : 0.0f;
        EXPECT_EQ (a[i], delayed) << i;
        EXPECT_EQ (b[i], delayed) << i;
        EXPECT_EQ (c[i], same) << i;
        EXPECT_EQ (d[i], same) << i;
    }
}

TEST (FilterStacks, PipelinedStackEqualsTheCascadeThreeSamplesLater)
{
    BiquadSection designs[4];
    designFour (designs);

    BiquadStack pipelined;
    BiquadStackNoDelay direct;
    BiquadSection reference[4];
    for (int i = 0; i < 4; ++i)
    {
        pipelined.setLane (i, designs[i]);
        direct.setBiquad (i, designs[i].getCoefficients());
        reference[i].copyCoefficients (designs[i]);
    }

    auto x = testSignal (6);
    auto y = x, z = x;
    runBlocks (pipelined, x);
    runBlocks (direct, y);
    // The reference runs the four sections one after another over each block, in the lane order of
    // the direct stack, so the two agree to within float rounding.
    for (size_t b = 0; b < z.size(); b += kBlockSize)
        for (auto& s : reference)
            s.processInPlace (z.data() + b);

    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_FLOAT_EQ (y[i], z[i]);

    // The order of the lanes does not change a linear cascade: compare with a tolerance.
    for (size_t i = 3; i < x.size(); ++i)
        EXPECT_NEAR (x[i], y[i - 3], 1.0e-5f * (1.0f + std::abs (y[i - 3]))) << i;
    // Nothing has crossed the lanes yet, so the first three samples must be exactly zero.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (x[i], 0.0f);
}

TEST (FilterStacks, FirstOrderLanesAndStackSetters)
{
    FirstOrderSection f[4];
    for (auto& s : f)
        s.setSampleRate (48000.0f);
    f[0].designLowPass (3000.0f);
    f[1].designHighPass (100.0f);
    f[2].designLowShelf (300.0f, 2.0f);
    f[3].designTilt (2000.0f, 0.5f);

    BilinStack pipelined;
    BilinStackNoDelay direct;
    BiquadStackNoDelay asBiquads;
    BiquadStack pipelinedBiquads;
    for (int i = 0; i < 4; ++i)
    {
        pipelined.setLane (i, f[i]);
        direct.setFirstOrder (i, f[i].getCoefficients());
        asBiquads.setFirstOrder (i, f[i].getCoefficients());
        pipelinedBiquads.setFirstOrder (i, f[i].getCoefficients());
        // A bilinear stack ignores biquads.
        pipelined.setBiquad (i, BiquadCoefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        // All-zero coefficients would mute a lane that accepted them, and the comparisons with the
        // biquad stacks below would fail.
        direct.setBiquad (i, BiquadCoefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    }

    // A first-order section fits a biquad lane when both second-order terms are zero.
    EXPECT_EQ (asBiquads.getSection (2).getCoefficients().b2, 0.0f);
    EXPECT_EQ (asBiquads.getSection (2).getCoefficients().a2, 0.0f);

    auto x = testSignal (4);
    auto y = x, z = x, w = x;
    runBlocks (pipelined, x);
    runBlocks (direct, y);
    runBlocks (asBiquads, z);
    runBlocks (pipelinedBiquads, w);

    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR (y[i], z[i], 1.0e-5f * (1.0f + std::abs (y[i])));
    for (size_t i = 3; i < x.size(); ++i)
    {
        EXPECT_NEAR (x[i], y[i - 3], 1.0e-5f * (1.0f + std::abs (y[i - 3])));
        EXPECT_NEAR (w[i], y[i - 3], 1.0e-5f * (1.0f + std::abs (y[i - 3])));
    }

    // Zero and inversion lanes.
    BiquadStack s;
    s.setAllUnity();
    // The other lanes stay at unity, so the impulse comes out as -1, three samples late at index
    // 3.
    s.setInvert (2);
    std::vector<float> impulse (kBlockSize, 0.0f);
    impulse[0] = 1.0f;
    s.process (impulse.data());
    EXPECT_EQ (impulse[3], -1.0f);

    s.clear();
    s.setZero (0);
    impulse.assign (kBlockSize, 1.0f);
    s.process (impulse.data());
    for (float v : impulse)
        EXPECT_EQ (v, 0.0f);

    // The base class setters do nothing.
    FilterStack base;
    // Nothing is asserted here: the calls just have to compile and return.
    base.setBiquad (0, BiquadCoefficients {});
    base.setFirstOrder (0, FirstOrderCoefficients {});

    EXPECT_EQ (laneShiftMask[0], 0u);
    EXPECT_EQ (laneShiftMask[3], 0xffffffffu);
}

TEST (FilterStacks, CopyAndClearOfTheDirectStacks)
{
    BiquadSection designs[4];
    designFour (designs);
    BiquadStackNoDelay a, b;
    a.setSampleRate (44100.0f);
    for (int i = 0; i < 4; ++i)
        a.getSection (i).copyCoefficients (designs[i]);
    b.copyCoefficients (a);
    EXPECT_EQ (b.getSection (1).getSampleRate(), 44100.0f);

    auto x = testSignal (2);
    auto y = x;
    runBlocks (a, x);
    runBlocks (b, y);
    // Equal coefficients and equal starting state give bit-identical results, so no tolerance is
    // needed.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i], y[i]);

    // After two blocks the filters would still ring into the silence; zeros are expected once
    // their state is cleared.
    a.clear();
    std::vector<float> silence (kBlockSize, 0.0f);
    a.process (silence.data());
    for (float v : silence)
        EXPECT_EQ (v, 0.0f);

    BilinStackNoDelay c, d;
    c.setSampleRate (48000.0f);
    c.getSection (0).designLowPass (1000.0f);
    d.copyCoefficients (c);
    EXPECT_EQ (d.getSection (0).getCoefficients().b0, c.getSection (0).getCoefficients().b0);
    // One muted section silences the whole cascade, whatever the low pass in section 0 delivers.
    c.setZero (1);
    std::vector<float> ones (kBlockSize, 1.0f);
    c.process (ones.data());
    EXPECT_EQ (ones[5], 0.0f);
}

TEST (FilterStacks, ProcessDoesNotAllocate)
{
    BiquadStack a;
    BilinStack b;
    BiquadStackNoDelay c;
    a.setAllUnity();
    b.setAllUnity();
    alignas (16) float x[kBlockSize] = {};
    // Counting starts after the setup, so just the three process() calls are measured.
    rxb2test::ScopedAllocationCounter counter;
    a.process (x);
    b.process (x);
    c.process (x);
    EXPECT_EQ (counter.count(), 0);
}
