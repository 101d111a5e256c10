/*
 * Checks the sample rate changers: fixed upsamplers and decimators, the Oversampler that joins
 * both directions with a matching dry delay, and a resampler with a free ratio. Impulses are
 * compared with tables, polynomials with their exact values at the delayed position, and sines by
 * their level after settling. The objects keep history between calls, so tests of steady behaviour
 * skip the first outputs, and tests that compare two paths give each its own object. Where two
 * paths should do the same arithmetic, equality is exact.
 */
#include "dsp/resampling/Oversampling.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/fixtures/FilterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tw::dsp;

namespace ff = filterfixtures;

namespace
{
    // Root mean square of x from index `from` to the end, which leaves out the settling time.
    // `from` must be below the size, or the division has no samples to count.
    double rms (const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (x.size() - from));
    }
}

//==============================================================================
TEST (Upsampler2x, ImpulseAndConstant)
{
    Upsampler2x up;
    float in[32] = {}, out[64];
    in[0] = 1.0f;
    up.process (out, in, 32);

    // Odd outputs are the input one sample late. Even ones weigh four inputs by -1/16, 9/16, 9/16
    // and -1/16, which sum to 1. These are exact binary fractions, so the comparison needs no
    // tolerance.
    const float expected[8] = { -0.0625f, 0.0f, 0.5625f, 1.0f, 0.5625f, 0.0f, -0.0625f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out[i], expected[i]) << i;
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ (out[i], 0.0f) << i;

    Upsampler2x constant;
    for (float& x : in)
        x = 0.7f;
    // In this first block the kernel still reaches into the zeros of the empty history.
    constant.process (out, in, 32); // fills the history
    constant.process (out, in, 32);
    for (float y : out)
        EXPECT_FLOAT_EQ (y, 0.7f);
}

TEST (Upsampler2x, CubicSignalsComeOutExactOneAndAHalfSamplesLate)
{
    // The four-point kernel is exact for cubics: out[j] = f (j / 2 - 1.5) across block edges.
    auto f = [] (double t)
    { return 0.001 * t * t * t - 0.02 * t * t + 0.3 * t - 1.0; };
    Upsampler2x up;
    float in[16], out[32];
    for (int block = 0; block < 3; ++block)
    {
        for (int m = 0; m < 16; ++m)
            in[m] = (float) f (16 * block + m);
        up.process (out, in, 16);
        // The first block starts from zero history, which is not part of the cubic, so its output
        // is not compared.
        if (block == 0)
            continue;
        // In block 1, out[0] is f (14.5), midway between inputs 14 and 15. Its kernel covers
        // inputs 13 to 16, so three of the four values come from the previous block.
        for (int j = 0; j < 32; ++j)
            EXPECT_NEAR (out[j], f (32 * block / 2.0 + j / 2.0 - 1.5), 2.0e-5) << block << " " << j;
    }
}

TEST (PolynomialUpsamplers, CubicIsExactForQuadraticsAndLinearForRamps)
{
    // The quadratic feeds the cubic upsampler. The linear one gets a plain ramp, because straight
    // lines between samples would miss a curve.
    auto f = [] (double t)
    { return 0.01 * t * t - 0.5 * t + 2.0; };
    CubicUpsampler4x cubic;
    LinearUpsampler4x linear;
    float in[32], outC[128], outL[128];

    for (int block = 0; block < 2; ++block)
    {
        for (int i = 0; i < 32; ++i)
            in[i] = (float) f (32 * block + i);
        cubic.process (outC, in);
        for (int i = 0; i < 32; ++i)
            in[i] = (float) (32 * block + i);
        linear.process (outL, in);
        if (block == 0)
            continue;

        for (int j = 0; j < 128; ++j)
        {
            // Position of output j in input samples. For block 1 and j = 1 it is 32.25, so the
            // cubic output is f (30.25) and the linear output 31.25.
            const double t = 32.0 * block + j / 4.0;
            EXPECT_NEAR (outC[j], f (t - 2.0), 2.0e-4) << j; // two input samples of latency
            EXPECT_NEAR (outL[j], t - 1.0, 1.0e-4) << j;     // one input sample of latency
        }
    }
}

//==============================================================================
TEST (HalfbandUpsampler, ImpulseResponsesAreTheAllpassBranches)
{
    // Two objects keep the runs of upsample32() and upsample64() apart; each impulse has to meet
    // empty chains.
    HalfbandUpsampler up1, up2;
    SteepHalfbandUpsampler steep;
    float in[64] = {}, out[128];
    in[0] = 1.0f;

    up1.upsample32 (out, in);
    // Even outputs come from one branch and odd outputs from the other, so each is compared with
    // its own table.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_NEAR (out[2 * i], ff::even2xImpulse[i], 1.0e-6) << i;
        EXPECT_NEAR (out[2 * i + 1], ff::odd2xImpulse[i], 1.0e-6) << i;
    }

    // The 64-sample form is compared with the second-stage tables, not with those of the 32-sample
    // form.
    up2.upsample64 (out, in);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (out[2 * i], ff::evenStage2Impulse[i], 1.0e-6) << i;
        EXPECT_NEAR (out[2 * i + 1], ff::oddStage2Impulse[i], 1.0e-6) << i;
    }

    steep.upsample (out, in, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (out[2 * i], ff::evenSteepImpulse[i], 1.0e-6) << i;
        EXPECT_NEAR (out[2 * i + 1], ff::oddSteepImpulse[i], 1.0e-6) << i;
    }

    // reset() clears the chains.
    up1.reset();
    // The impulse response would still be ringing here, so exact zeros on silent input show that
    // no state is left.
    float zeros[32] = {};
    up1.upsample32 (out, zeros);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (out[i], 0.0f);
}

TEST (HalfbandDecimator, ImpulseResponsesFollowTheFullRateHalfband)
{
    // out[i] = sum h[2i - n] x[n], with h the full-rate half-band filter; an impulse at
    // position j therefore gives out[i] = h[2i - j] (0 for 2i < j).
    for (int j : { 0, 1, 2, 5 })
    {
        SCOPED_TRACE (j);
        HalfbandDecimator d;
        Resampler2x r;
        HalfbandDecimatorB b;
        float in[64] = {}, out[32], outR[32], outB[32];
        in[j] = 1.0f;
        // Three decimators get the same impulse. The first two are held to the 2x table and to
        // each other, HalfbandDecimatorB to the second-stage table.
        d.decimate (out, in, 32);
        downsample2x (r, outR, in);
        b.decimate (outB, in, 32);

        for (int i = 0; i < 32; ++i)
        {
            // For j = 5 the outputs 0 to 2 are zero and out[3] is h[1]. The condition also keeps
            // the table index from going negative.
            const double h = 2 * i >= j ? ff::halfband2xImpulse[2 * i - j] : 0.0;
            EXPECT_NEAR (out[i], h, 1.0e-6) << i;
            EXPECT_EQ (outR[i], out[i]) << i; // decimator B uses the 2x chains
            const double hB = 2 * i >= j ? ff::halfbandStage2Impulse[2 * i - j] : 0.0;
            EXPECT_NEAR (outB[i], hB, 1.0e-6) << i;
        }

        HalfbandDecimator d4;
        float in128[128] = {}, out64[64];
        in128[j] = 1.0f;
        // decimate64() has its own table, and a new object so that the earlier impulse is not in
        // its state.
        d4.decimate64 (out64, in128);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (out64[i], 2 * i >= j ? ff::halfbandDecim4xImpulse[2 * i - j] : 0.0, 1.0e-6) << i;
    }

    // An impulse at in[1] enters through the odd branch one output later.
    HalfbandDecimator d;
    float in[8] = { 0, 1, 0, 0, 0, 0, 0, 0 }, out[4];
    d.decimate (out, in, 4);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_NE (out[1], 0.0f);
}

TEST (HalfbandDecimator, SilenceStaysSilentAndDcPassesUnchanged)
{
    HalfbandDecimator d;
    std::vector<float> in (64, 0.0f), out (32);
    d.decimate (out.data(), in.data(), 32);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    in.assign (64, 0.8f);
    // Twenty blocks let the filter settle on the constant. Each call overwrites out, so just the
    // last block is compared.
    for (int block = 0; block < 20; ++block)
        d.decimate (out.data(), in.data(), 32);
    for (float v : out)
        EXPECT_NEAR (v, 0.8f, 1.0e-5f);
}

TEST (Downsample2x, RejectsTheImageBandOfTheDoubledRate)
{
    // A tone at 0.58 of the high rate's Nyquist frequency would fold to 0.42 of the low rate's.
    // Decimator B's chains must reject it by more than 60 dB (the second-stage chains would
    // leave about -38 dB); a tone at 0.2 passes within 0.01 dB.
    for (double fraction : { 0.58, 0.2 })
    {
        Resampler2x r;
        std::vector<float> in (64), out, all;
        for (int block = 0; block < 64; ++block)
        {
            // The phase runs on across blocks; a jump at each edge would spread energy into the
            // band that should be rejected.
            for (int i = 0; i < 64; ++i)
                in[(size_t) i] = (float) std::sin (M_PI * fraction * (64 * block + i));
            float o[32];
            downsample2x (r, o, in.data());
            all.insert (all.end(), o, o + 32);
        }

        // The first 512 of 2048 outputs are skipped as settling time. Dividing by sqrt (0.5), the
        // RMS of a unit sine, turns the rest into a gain; -60 dB is 0.001.
        const double gain = rms (all, 512) / std::sqrt (0.5);
        if (fraction > 0.5)
            EXPECT_LT (20.0 * std::log10 (gain), -60.0);
        else
            EXPECT_NEAR (20.0 * std::log10 (gain), 0.0, 0.01);
    }
}

TEST (Downsample, FourTimesAndSixteenSampleForms)
{
    // downsample4x equals decimate64 into a scratch buffer followed by decimator B.
    Resampler2x r;
    HalfbandDecimator a, b;
    float in[128], out[32], mid[64], ref[32];
    for (int i = 0; i < 128; ++i)
        in[i] = (float) std::sin (0.05 * i) + (i == 9 ? 1.0f : 0.0f);
    downsample4x (r, out, in);
    // The reference builds the two stages by hand, 128 to 64 to 32 samples, with a separate
    // decimator for each so that their states do not mix.
    a.decimate64 (mid, in);
    b.decimate (ref, mid, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[i], ref[i]);

    // A second resampler is needed, as the first one holds state from the 4x run. This form reads
    // 32 inputs and writes 16 outputs.
    Resampler2x s;
    float out16[16];
    HalfbandDecimator c;
    float ref16[16];
    downsample16 (s, out16, in);
    c.decimate (ref16, in, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (out16[i], ref16[i]);
}

//==============================================================================
TEST (Oversampler, DryDelayMatchesTheLatencyAcrossBlocks)
{
    for (int factor : { 2, 4 })
    {
        SCOPED_TRACE (factor);
        Oversampler o;
        o.setFactor (factor);
        o.reset();
        const int delay = factor == 4 ? 4 : 3;
        EXPECT_EQ (o.getLatency(), delay);

        SampleBlock block;
        for (int b = 0; b < 3; ++b)
        {
            // Values start at 1, so a zero in the output can come just from the initially empty
            // delay line.
            for (int i = 0; i < kBlockSize; ++i)
                block[i] = (float) (1 + b * kBlockSize + i);
            o.delayDry (block);
            for (int i = 0; i < kBlockSize; ++i)
            {
                const int n = b * kBlockSize + i;
                // With a delay of 3, samples 0 to 2 are zero and sample 3 is 1. Later blocks must
                // start with the tail of the one before.
                EXPECT_EQ (block[i], n < delay ? 0.0f : (float) (1 + n - delay)) << n;
            }
        }
    }

    Oversampler o;
    // An unsupported factor of 3 falls back to 2.
    o.setFactor (3);
    EXPECT_EQ (o.getFactor(), 2);
}

TEST (Oversampler, RoundTripPassesTheAudioBand)
{
    for (int factor : { 2, 4 })
    {
        SCOPED_TRACE (factor);
        Oversampler o;
        o.setFactor (factor);
        o.reset();
        SampleBlock in;
        // Room for 32 samples at factor 4; factor 2 fills just the first 64.
        float high[128], out[32];
        std::vector<float> all;
        for (int b = 0; b < 64; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
                in[i] = (float) std::sin (2.0 * M_PI * 40.0 / 1792.0 * (b * kBlockSize + i)); // 40 periods in the measured 1792 samples
            o.upsample (high, in);
            o.downsample (out, high);
            all.insert (all.end(), out, out + 32);
        }
        // Of 2048 outputs the first 256 are skipped. The other 1792 hold whole periods, so the RMS
        // of a unit sine is sqrt (0.5) without an error from a cut period.
        EXPECT_NEAR (20.0 * std::log10 (rms (all, 256) / std::sqrt (0.5)), 0.0, 0.005);
    }
}

TEST (Oversampler, BypassDelaysTheBlockAndRestartsTheFilters)
{
    for (int factor : { 2, 4 })
    {
        SCOPED_TRACE (factor);
        const int delay = factor == 4 ? 4 : 3;
        Oversampler o, fresh;
        o.setFactor (factor);
        fresh.setFactor (factor);
        o.reset();
        fresh.reset();

        SampleBlock a, b, out;
        for (int i = 0; i < kBlockSize; ++i)
        {
            a[i] = (float) (i + 1);
            b[i] = (float) (100 + i);
        }

        float high[128], low[32];
        o.upsample (high, a); // leaves state in the filters and the history
        o.processBypassed (out, b);
        // The dry delay must already hold a's tail, although a went through upsample() and not
        // through delayDry(). At factor 2, out[0] is a[29] = 30 and out[3] is b[0] = 100.
        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_EQ (out[i], i < delay ? a[kBlockSize - delay + i] : b[i - delay]) << i;

        // In place, the next block continues from b's tail.
        SampleBlock c;
        c.fill (0);
        // Input and output are the same block, so the tail has to be kept before it is
        // overwritten.
        o.processBypassed (c, c);
        EXPECT_EQ (c[0], b[kBlockSize - delay]);
        EXPECT_EQ (c[delay], 0.0f);

        // Afterwards the oversampled path starts like a freshly reset one.
        float highFresh[128], lowFresh[32];
        o.upsample (high, b);
        fresh.upsample (highFresh, b);
        o.downsample (low, high);
        fresh.downsample (lowFresh, highFresh);
        // Exact equality shows that nothing of block a is left in either direction's filters after
        // the bypass.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (low[i], lowFresh[i]) << i;
    }
}

//==============================================================================
TEST (RatioResampler, UnitRatioCopiesTheDelayedInput)
{
    RatioResampler r;
    r.reset();
    r.setRatio (1.0f);
    // Four slots of history followed by 32 new samples.
    std::vector<float> buffer (36);
    SampleBlock out;

    for (int block = 0; block < 3; ++block)
    {
        // Slots 0 to 3 are not written here, yet the checks below expect the previous block's last
        // samples in them. process() has to put them there: in block 1, buffer[1] must hold 30.
        for (int i = 0; i < 32; ++i)
            buffer[(size_t) (4 + i)] = (float) (block * 32 + i + 1);
        // The consumed count is set before process(), which works with it. At ratio 1 from phase
        // 0, 32 outputs use exactly 32 inputs.
        r.setConsumed (r.computeConsumed (32));
        EXPECT_EQ (r.getConsumed(), 32);
        r.process (out, buffer.data());
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ (out[i], buffer[(size_t) (i + 1)]) << i;
            const int n = block * 32 + i - 3; // three samples behind the new data
            EXPECT_EQ (out[i], n < 0 ? 0.0f : (float) (n + 1)) << i;
        }
    }
}

TEST (RatioResampler, KernelsPreserveRampsAndConstants)
{
    struct Case
    {
        const char* name;
        float ratio;
    };
    // The ratios are chosen so that each kernel is used at least once; the names say which one
    // applies.
    const Case cases[] = { { "cubic", 0.5f }, { "cubic up to 1.25", 1.2f }, { "linear", 1.4f }, { "narrow", 1.7f }, { "wide", 2.0f }, { "wide, fractional", 3.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A constant source stays constant (the wide and narrow kernels sum to 1 within 1e-4).
        RatioResampler r;
        r.setRatio (c.ratio);
        // At the largest ratio 40 outputs advance about 132 samples, so 200 leave room for the
        // width of the kernel.
        std::vector<float> ones (200, 1.0f), out (40);
        r.resample (out.data(), ones.data(), 40);
        for (float v : out)
            EXPECT_NEAR (v, 1.0f, 1.0e-4f);
        // The count is truncated and the rest stays in the phase. 3.3f lies slightly below 3.3, so
        // 40 steps consume 131 samples, not 132.
        EXPECT_EQ (r.getConsumed(), (int) (40.0 * c.ratio));
        EXPECT_GE (r.getPhase(), 0.0f);
        EXPECT_LT (r.getPhase(), 1.0f);

        // The cubic and linear kernels reproduce a ramp at the fractional positions.
        if (c.ratio <= 1.5f)
        {
            RatioResampler s;
            s.setRatio (c.ratio);
            std::vector<float> ramp (200);
            for (size_t i = 0; i < ramp.size(); ++i)
                ramp[i] = (float) i;
            s.resample (out.data(), ramp.data(), 40);
            for (int i = 0; i < 40; ++i)
                EXPECT_NEAR (out[(size_t) i], 1.0 + i * (double) c.ratio, 2.0e-3) << i;
        }
    }
}

TEST (RatioResampler, HostileRatiosStayBounded)
{
    RatioResampler r;
    // NaN fails ordinary range comparisons, so it needs its own result, which is 1.
    r.setRatio (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (r.getRatio(), 1.0f);
    r.setRatio (1.0e30f);
    EXPECT_EQ (r.getRatio(), RatioResampler::maxRatio);
    r.setRatio (-3.0f);
    EXPECT_EQ (r.getRatio(), 0.0f);
    // At ratio 0 the read position stands still and no input is used.
    EXPECT_EQ (r.computeConsumed (32), 0);

    RatioResampler big;
    big.setRatio (RatioResampler::maxRatio);
    // The product does not fit an int, so the result has to stop at the largest int; converting an
    // out-of-range float would be undefined.
    EXPECT_EQ (big.computeConsumed (std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
    r.setConsumed (-5);
    EXPECT_EQ (r.getConsumed(), 0);
    // A phase outside 0 to 1 ends up as 0, so reading cannot start several samples ahead.
    r.setPhase (7.0f);
    EXPECT_EQ (r.getPhase(), 0.0f);
}

TEST (RateChangers, ProcessDoesNotAllocate)
{
    Oversampler o;
    o.setFactor (4);
    o.reset();
    RatioResampler rr;
    rr.setRatio (1.3f);
    Upsampler2x up;
    SampleBlock in, out;
    in.fill (1);
    float high[128], low[32], buffer[64] = {};

    // Counting starts after setFactor() and reset(), so setup may allocate but the processing
    // calls may not.
    rxb2test::ScopedAllocationCounter counter;
    o.upsample (high, in);
    // This call has to come before up.process(), which reads low; until then the array is
    // uninitialised.
    o.downsample (low, high);
    o.delayDry (in);
    o.processBypassed (out, in);
    up.process (high, low, 32);
    // Ratio 1.3 consumes 41 samples for 32 outputs, which fit the 64-sample buffer together with
    // the four history slots.
    rr.setConsumed (rr.computeConsumed (32));
    rr.process (out, buffer);
    EXPECT_EQ (counter.count(), 0);
}
