/*
 * Checks ring-buffer delays numerically: block reads, interpolated and gliding reads, combs and
 * allpasses, LFO-moved delays and segment-reversed playback. Impulses, ramps, sines and seeded
 * noise go in as blocks of 32 samples, and the output is compared with a closed form or with the
 * input history. In the tests that call write and then read, the block just written is at offset
 * 0, so a ring can look back at most its size minus 32. Gliding readers take a fixed-point start
 * position and a target in samples, and return the position to hand to the next block. Reverse
 * mode needs createReverseBuffer before it can produce sound.
 */
#include "dsp/filters/BiquadSection.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/filters/FilterStack.h"
#include "dsp/filters/FirstOrderSection.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace tw::dsp;

namespace
{
    // Takes an int length so that products such as 32 * 200 can be passed without a cast at each
    // call.
    std::vector<float> randomSignal (int length, unsigned seed)
    {
        return dsptest::randomSignal (static_cast<size_t> (length), seed);
    }

    struct PassThrough
    {
        float processSample (float x) noexcept { return x; }
        void processInPlace (float*) noexcept {}
        void process (float*, int) noexcept {}
        void process (float*) noexcept {}
    };
}

TEST (DelayItem, RingSizeIsThePowerOfTwoAtOrAboveTheMaximum)
{
    struct Case
    {
        int maxDelay;
        int size;
        int delay;
    };
    // Sizes round up to a power of two so that index & (size - 1) can replace a modulo: 1025 needs
    // 2048, while zero and negative requests still give one slot. The initial delay is half the
    // size, which integer division turns into 0 for a ring of one.
    const Case cases[] = { { 1000, 1024, 512 }, { 1024, 1024, 512 }, { 1025, 2048, 1024 }, { 1, 1, 0 }, { 0, 1, 0 }, { -5, 1, 0 }, { 262144, 262144, 131072 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxDelay);
        DelayItem line (c.maxDelay);
        EXPECT_EQ (line.getSize(), c.size);
        EXPECT_EQ (line.getMask(), c.size - 1);
        EXPECT_EQ (line.getDelay(), c.delay);
        EXPECT_EQ (line.getWriteIndex(), c.delay);
        EXPECT_EQ (line.getReadIndex(), 0);
        EXPECT_EQ (line.getFeedback(), 0.5f);
    }
}

TEST (DelayItem, BeforeTheFirstClearSetDelayDoesNotMoveTheReader)
{
    DelayItem line (1024);
    line.setDelay (100);
    EXPECT_EQ (line.getDelay(), 100);
    EXPECT_EQ (line.getReadIndex(), 0);
    EXPECT_FALSE (line.isCleared());

    // clear places the writer at the stored delay and the reader at 0, so the 100 set earlier
    // takes effect here.
    line.clear();
    EXPECT_TRUE (line.isCleared());
    EXPECT_EQ (line.getWriteIndex(), 100);
    EXPECT_EQ (line.getReadIndex(), 0);

    // Once cleared, setDelay moves the reader and leaves the writer: 100 - 40 = 60.
    line.setDelay (40);
    EXPECT_EQ (line.getReadIndex(), 60);
}

TEST (DelayItem, BlockReadsReturnTheNewestAndOlderBlocks)
{
    DelayItem line (1000);
    line.clear();

    SampleBlock ones, twos, out;
    ones.fill (1);
    twos.setScaled (ones, 2.0f);

    line.write (ones);
    line.read (out.data(), 0);
    EXPECT_EQ (out.peak(), 1.0f);
    // Energy is the sum of squares: 32 ones give 32, and the block of twos below gives 32 * 4 =
    // 128.
    EXPECT_EQ (out.energy(), 32.0f);

    // One block further back lies the silence left by clear; after the next write the same offset
    // finds the ones.
    line.read (out.data(), 32);
    EXPECT_EQ (out.peak(), 0.0f);

    line.write (twos);
    line.read (out.data(), 32);
    EXPECT_EQ (out.energy(), 32.0f);
    line.read (out.data(), 0);
    EXPECT_EQ (out.energy(), 128.0f);
}

TEST (DelayItem, IntegerDelaysReturnTheInputExactlyDelayed)
{
    for (const int maxDelay : { 1024, 64 }) // a short ring splits most reads at its end
    {
        SCOPED_TRACE (maxDelay);
        DelayItem line (maxDelay);
        line.clear();

        const int size = line.getSize();
        const auto x = randomSignal (32 * 200, 7);
        // The longest usable delay is size - 32, because a read spans 32 samples behind the newest
        // block's start. On the 64-sample ring that is 32, so 33, 100 and 511 are skipped below.
        const int delays[] = { 0, 1, 5, 31, 32, 33, 100, 511, size - 32 };

        for (int b = 0; b < 200; ++b)
        {
            line.write (x.data() + 32 * b);

            for (const int d : delays)
            {
                if (d > size - 32 || d < 0)
                    continue;

                SampleBlock out, added, scaled;
                line.read (out.data(), d);
                // Starting from ones shows that readAdd adds to the buffer rather than replacing
                // its contents.
                added.fill (1);
                line.readAdd (added.data(), d, 0.5f);
                line.readScaled (scaled.data(), d, -2.0f);

                for (int i = 0; i < 32; ++i)
                {
                    // Index of the input sample expected at output i. In block 1 with delay 33,
                    // output 0 needs sample -1, which is from before the start and so reads as
                    // silence.
                    const int n = 32 * b + i - d;
                    const float expected = n >= 0 ? x[static_cast<size_t> (n)] : 0.0f;
                    ASSERT_EQ (out[i], expected) << "block " << b << " delay " << d << " sample " << i;
                    ASSERT_EQ (added[i], 1.0f + 0.5f * expected);
                    ASSERT_EQ (scaled[i], expected * -2.0f);
                }
            }
        }
    }
}

TEST (DelayItem, FixedDelayReaderDelaysByTheSetDelay)
{
    DelayItem line (4096);
    line.clear();
    // Must follow clear: before the first clear, setDelay stores the length without moving the
    // reader.
    line.setDelay (100);

    const auto x = randomSignal (32 * 50, 3);
    std::vector<float> y (x.size());

    for (int b = 0; b < 50; ++b)
        line.readWrite (y.data() + 32 * b, x.data() + 32 * b);

    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_EQ (y[n], n >= 100 ? x[n - 100] : 0.0f) << n;
}

TEST (DelayItem, LongerDelaysExposeSilenceAndDelaysAreClamped)
{
    DelayItem line (1024);
    line.clear();
    line.setDelay (100);

    SampleBlock ones, out;
    ones.fill (1);

    // 40 blocks are 1280 samples, more than the ring's 1024, so every slot has been overwritten
    // with ones before the delay grows.
    for (int b = 0; b < 40; ++b)
        line.readWrite (out.data(), ones.data());

    EXPECT_EQ (out.peak(), 1.0f);

    // 200 more samples of delay: the first 200 samples out are the silenced old ones.
    line.setDelay (300);
    std::vector<float> y;

    // Moving the reader back 200 samples would replay old ones, so setDelay has to silence that
    // stretch. The 100 samples already on their way follow it, which is why ones return at output
    // 200.
    for (int b = 0; b < 10; ++b)
    {
        line.readWrite (out.data(), ones.data());
        y.insert (y.end(), out.data(), out.data() + 32);
    }

    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_EQ (y[n], n < 200 ? 0.0f : 1.0f) << n;

    // The limit is size - 1 = 1023; a delay of 1024 would wrap onto the write position and act as
    // 0.
    line.setDelay (1024 + 5);
    EXPECT_EQ (line.getDelay(), 1023);
    line.setDelay (-3);
    EXPECT_EQ (line.getDelay(), 0);
}

TEST (DelayItem, LinearReadAtAWholeDelayIsExactAndGlidesInQ13Steps)
{
    DelayItem line (1024);
    line.clear();

    const auto x = randomSignal (32 * 4, 11);

    for (int b = 0; b < 4; ++b)
        line.write (x.data() + 32 * b);

    SampleBlock out;
    out.fill (0);
    // Positions are in 1/8192 sample, so 8192 * 10 is a delay of 10. The start equals the target,
    // so the step is 0 and the returned position is unchanged.
    EXPECT_EQ (line.readLinearAdd (out.data(), 8192 * 10, 10.0f, 0.5f), 81920);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[i], 0.5f * x[static_cast<size_t> (96 + i - 10)]);

    // Towards 11 samples: 8192 / 32 = 256 units per sample.
    out.fill (0);
    EXPECT_EQ (line.readLinear (out.data(), 8192 * 10, 11.0f, 1.0f), 90112);

    for (int i = 0; i < 32; ++i)
    {
        // The step is applied after each sample, so output 0 still uses a delay of exactly 10 and
        // output 31 uses 10 + 31/32. Only the returned position, 90112 = 11 * 8192, reaches the
        // target.
        const double t = 256.0 * i / 8192.0;
        const double expected = (1.0 - t) * x[static_cast<size_t> (96 + i - 10)] + t * x[static_cast<size_t> (96 + i - 11)];
        EXPECT_NEAR (out[i], expected, 1.0e-6) << i;
    }
}

TEST (DelayItem, LinearInterpolationHasTheResponseOfATwoTapFilter)
{
    // Reading D + t samples back is y[n] = (1 - t) x[n - D] + t x[n - D - 1]:
    // H(w) = e^(-jwD) (1 - t + t e^(-jw)).
    struct Case
    {
        double t;
        double w;
    };
    const Case cases[] = { { 0.5, 0.3 }, { 0.25, 1.0 }, { 0.75, 2.5 }, { 0.125, 3.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "t " << c.t << " w " << c.w);
        const int D = 40;
        const float position = static_cast<float> (D + c.t);
        const int q13 = static_cast<int> (position * 8192.0f);
        // The chosen fractions are multiples of 1/8, so they fit 13 fractional bits exactly (0.125
        // is 1024). Rounding of the position therefore adds nothing to the error measured below.
        ASSERT_EQ (q13 & 8191, static_cast<int> (c.t * 8192));

        DelayItem line (1024);
        line.clear();

        const std::complex<double> h = std::exp (std::complex<double> (0.0, -c.w * D))
                                       * (1.0 - c.t + c.t * std::exp (std::complex<double> (0.0, -c.w)));
        SampleBlock in, out;
        int p = q13;

        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < 32; ++i)
                in[i] = static_cast<float> (std::sin (c.w * (32 * b + i)));

            line.write (in);
            p = line.readLinear (out.data(), p, position, 1.0f);
            EXPECT_EQ (p, q13);

            // The sine starts abruptly at sample 0 and the filter reaches 41 samples back, so the
            // first blocks contain a transient. Block 3 starts at sample 96, well past it.
            if (b < 3)
                continue;

            for (int i = 0; i < 32; ++i)
            {
                const double n = 32 * b + i;
                // The input is the imaginary part of e^(jwn), so the steady output is the
                // imaginary part of that exponential times H(w).
                const double expected = std::imag (h * std::exp (std::complex<double> (0.0, c.w * n)));
                ASSERT_NEAR (out[i], expected, 2.0e-5) << "sample " << n;
            }
        }
    }
}

TEST (DelayItem, CubicReadReproducesQuadraticsThreeSamplesFurtherBack)
{
    // A 4-point Catmull-Rom interpolator is exact on polynomials up to degree 2.
    DelayItem line (1024);
    line.clear();

    auto signal = [] (double n)
    { return 0.001 * n * n - 0.3 * n + 2.0; };
    SampleBlock in, out;

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 32; ++i)
            in[i] = static_cast<float> (signal (32 * b + i));

        line.write (in);
    }

    const int from = 8192 * 20 + 1000;
    const float to = 27.3f;
    const int target = static_cast<int> (to * 8192.0f);
    // Integer division makes the glide stop slightly short: from 164840 to 223641 is 58801 units,
    // or 1837 per sample, which ends at 223624. The reader must return this reached position, not
    // the target, or the next block would start with a jump.
    const int step = (target - from) / 32;
    EXPECT_EQ (line.readCubic (out.data(), from, to, 2.0f), from + 32 * step);

    for (int i = 0; i < 32; ++i)
    {
        // The cubic reader adds a fixed 3 samples to the requested delay, so callers that need an
        // exact time must allow for it.
        const double delay = 3.0 + (from + i * step) / 8192.0;
        EXPECT_NEAR (out[i], 2.0 * signal (96 + i - delay), 2.0e-4) << i;
    }

    // The adding form.
    SampleBlock sum;
    sum.fill (1);
    line.readCubicAdd (sum.data(), from, to, 2.0f);

    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ (sum[i], 1.0f + out[i]);
}

TEST (DelayItem, InterpolatingReadsMatchTheSignalHistoryWhereverTheRingWraps)
{
    // Random gliding positions on a small ring, so that many blocks straddle the ring's end;
    // every output is checked against the input history itself.
    DelayItem line (256);
    line.clear();

    const int blocks = 400;
    const auto x = randomSignal (32 * blocks, 17);
    std::mt19937 rng (23);
    // The upper bound of 210 stays below the longest delays this 256-sample ring allows, about 220
    // for the cubic reader and 224 for the linear one, so clamping never alters the expected
    // values.
    std::uniform_real_distribution<float> delays (0.0f, 210.0f);
    int linearPosition = 0, cubicPosition = 0;

    // Samples from before the start read as zero, matching the cleared ring.
    auto history = [&] (long n)
    { return n >= 0 ? static_cast<double> (x[static_cast<size_t> (n)]) : 0.0; };

    for (int b = 0; b < blocks; ++b)
    {
        line.write (x.data() + 32 * b);
        const float target = delays (rng);

        for (const bool cubic : { false, true })
        {
            // Each reader carries its own position from block to block, and the step is worked out
            // from where it really is, so the remainders of the division do not add up.
            int& position = cubic ? cubicPosition : linearPosition;
            const int from = position;
            SampleBlock out;
            position = cubic ? line.readCubic (out.data(), from, target, 1.0f)
                             : line.readLinear (out.data(), from, target, 1.0f);

            const int step = (static_cast<int> (target * 8192.0f) - from) / 32;
            ASSERT_EQ (position, from + 32 * step);

            for (int i = 0; i < 32; ++i)
            {
                const int p = from + i * step;
                // The upper bits of p are whole samples and the low 13 the fraction: p = 20480 is
                // 2.5 samples, so n lies 2 back (5 for the cubic) and t is 0.5.
                const long n = 32L * b + i - (cubic ? 3 : 0) - (p >> 13);
                const double t = (p & 8191) / 8192.0;
                double expected;

                if (cubic)
                {
                    // Indices fall as the delay grows, so ym is the newer neighbour of y0, while
                    // y1 and y2 are older.
                    const double ym = history (n + 1), y0 = history (n), y1 = history (n - 1), y2 = history (n - 2);
                    // Catmull-Rom between y0 (t = 0) and y1 (t = 1).
                    expected = y0 + 0.5 * t * (y1 - ym)
                               + t * t * (ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2)
                               + t * t * t * (1.5 * (y0 - y1) + 0.5 * (y2 - ym));
                }
                else
                {
                    expected = (1.0 - t) * history (n) + t * history (n - 1);
                }

                ASSERT_NEAR (out[i], expected, 1.0e-5) << (cubic ? "cubic" : "linear") << " block " << b << " sample " << i;
            }
        }
    }
}

TEST (DelayItem, InterpolatingReadsNeverReachPastTheOldestSample)
{
    // A ramp fills the whole ring: sample k holds k. A read at the longest delays must give
    // values from the oldest samples, never the newest ones that sit next to them in the ring.
    DelayItem line (64);
    line.clear();
    // Four blocks go round the 64-sample ring twice and leave samples 64 to 127 in it. A read that
    // goes one too far back meets a value 64 too high, which the tolerance cannot hide.
    const int size = line.getSize();

    SampleBlock in, out;

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 32; ++i)
            in[i] = static_cast<float> (32 * b + i);

        line.write (in);
    }

    const int newest = 127;

    // Cubic: integer part size - 36 (plus a fraction) would read the newest sample as its
    // fourth point; the reader stops at size - 37.
    {
        const float delay = static_cast<float> (size - 36) + 0.5f;
        line.readCubic (out.data(), static_cast<int> (delay * 8192.0f), delay, 1.0f);
        // Output 0 belongs to sample 96. With a whole part of 27, the cubic's fourth point is 3 +
        // 27 + 2 = 32 back, at sample 64, the oldest one held. A whole part of 28 would need
        // sample 63, whose slot now holds 127.
        const double longest = size - 37 + 8191.0 / 8192.0;

        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR (out[i], (newest - 31 + i) - 3.0 - longest, 1.0e-3) << i;
    }

    // Linear: at most size - 33.
    {
        const float delay = static_cast<float> (size) + 10.0f;
        line.readLinear (out.data(), static_cast<int> (delay * 8192.0f), delay, 1.0f);
        // The linear reader has no extra 3 samples and uses two points, so it may go to 31: its
        // older point is again 32 back from sample 96.
        const double longest = size - 33 + 8191.0 / 8192.0;

        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR (out[i], (newest - 31 + i) - longest, 1.0e-3) << i;
    }

    // Negative and non-finite positions read the newest samples.
    line.readLinear (out.data(), -5000, std::nanf (""), 1.0f);

    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ (out[i], static_cast<float> (newest - 31 + i));
}

TEST (DelayItem, CombAndAllpassImpulseResponses)
{
    const int D = 50;
    const float g = 0.6f;

    DelayItem comb (256), allpass (256);
    comb.clear();
    allpass.clear();
    comb.setDelay (D);
    allpass.setDelay (D);
    comb.setFeedback (g);
    allpass.setFeedback (g);

    std::vector<float> c, a;
    SampleBlock in, out;

    for (int b = 0; b < 10; ++b)
    {
        in.fill (0);

        if (b == 0)
            in[0] = 1.0f;

        // The comb's output is the delayed signal alone, so nothing appears at sample 0; the
        // allpass also passes the input directly with gain -g.
        comb.processComb (out.data(), in.data());
        c.insert (c.end(), out.data(), out.data() + 32);
        allpass.processAllpass (out.data(), in.data());
        a.insert (a.end(), out.data(), out.data() + 32);
    }

    double energy = 0.0, expectedEnergy = 0.0;

    for (size_t n = 0; n < c.size(); ++n)
    {
        const bool tap = n > 0 && n % D == 0;
        // Number of trips round the loop. With g = 0.6, the comb gives 1 at sample 50 and 0.6 at
        // 100, while the allpass gives -0.6 at 0, 0.64 at 50 and 0.384 at 100.
        const int k = static_cast<int> (n / D);
        // Comb: h[kD] = g^(k-1) for k >= 1.
        EXPECT_NEAR (c[n], tap ? std::pow (g, k - 1) : 0.0, 1.0e-6) << n;
        // Schroeder allpass: h[0] = -g, h[kD] = (1 - g^2) g^(k-1).
        const double expected = n == 0 ? -g : (tap ? (1.0 - g * g) * std::pow (g, k - 1) : 0.0);
        EXPECT_NEAR (a[n], expected, 1.0e-6) << n;
        energy += a[n] * a[n];
        expectedEnergy += expected * expected;
    }

    // An allpass keeps the energy: what is missing from 1 is the tail past the last block.
    EXPECT_NEAR (energy, expectedEnergy, 1.0e-5);
    // 320 samples hold 6 echoes, so the geometric series leaves (1 - g^2) g^12, about 0.0014,
    // beyond the last block.
    EXPECT_NEAR (1.0 - expectedEnergy, (1.0 - g * g) * std::pow (g, 2.0 * (320 / D)), 1.0e-6);
}

TEST (DelayItem, CombWithPerSampleDelays)
{
    DelayItem line (256);
    line.clear();
    // A new line has a feedback of 0.5, which would add further echoes from sample 20 on and break
    // the two-tap expectation.
    line.setFeedback (0.0f);

    SampleBlock in, out, delays;
    std::vector<float> y;

    for (int i = 0; i < 32; ++i)
        delays[i] = 10.5f;

    for (int b = 0; b < 2; ++b)
    {
        in.fill (0);

        if (b == 0)
            in[0] = 1.0f;

        line.processCombVaried (out.data(), in.data(), delays.data());
        y.insert (y.end(), out.data(), out.data() + 32);
    }

    // A delay of 10.5 lies midway between two samples, so the impulse is split equally over
    // outputs 10 and 11.
    for (size_t n = 0; n < y.size(); ++n)
        EXPECT_FLOAT_EQ (y[n], (n == 10 || n == 11) ? 0.5f : 0.0f) << n;

    // Hostile delays stay inside the ring.
    const float hostile[32] = { -1.0e9f, 1.0e9f, std::nanf (""), 1.0e30f };
    // The entries not listed in the array are zero, so this block also covers a zero delay. Only
    // finiteness is checked, since no particular output is defined for such values.
    line.processCombVaried (out.data(), in.data(), hostile);

    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (std::isfinite (out[i]));
}

TEST (CombVariable, StartsAtSixteenHundredSamplesAndGlidesToNewDelays)
{
    CombVariable comb (4096);
    comb.clear();
    comb.setFeedback (0.5f);

    std::vector<float> y;
    SampleBlock in, out;

    for (int b = 0; b < 120; ++b)
    {
        in.fill (0);

        if (b == 0)
            in[0] = 1.0f;

        // The target equals the starting delay, so nothing glides. The impulse returns at 1600,
        // then halved by the feedback at 3200; the next echo, at 4800, lies past the 3840 samples
        // collected.
        comb.process (out.data(), in.data(), 1600.0f);
        y.insert (y.end(), out.data(), out.data() + 32);
    }

    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_FLOAT_EQ (y[n], n == 1600 ? 1.0f : (n == 3200 ? 0.5f : 0.0f)) << n;

    // A new delay is reached by the end of the block, in 32 equal steps.
    comb.process (out.data(), in.data(), 1000.25f);
    // This class counts in 1/4096 sample, unlike the 1/8192 of the readers above. The way from
    // 6553600 to 4097024 divides evenly into 32 steps of -76768, so the glide lands exactly on
    // 1000.25.
    EXPECT_EQ (comb.getPosition(), 1600 * 4096 + 32 * ((static_cast<int> (1000.25f * 4096) - 1600 * 4096) / 32));

    // The filtered form with a unity section equals the plain one.
    CombVariable a (4096), b (4096);
    a.clear();
    b.clear();
    b.getFilter().setUnity();
    const auto x = randomSignal (32 * 80, 5);
    SampleBlock ya, yb;

    for (int k = 0; k < 80; ++k)
    {
        // The target falls by 7.3 samples per block, so the two forms are compared while gliding
        // through fractional positions, not only at rest.
        const float d = 1600.0f - 7.3f * k;
        a.process (ya.data(), x.data() + 32 * k, d);
        b.processFiltered (yb.data(), x.data() + 32 * k, d);

        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (ya[i], yb[i]);
    }
}

TEST (DelayItemLFO, WithoutDepthIsACombAtTheFixedDelay)
{
    DelayItemLFO line (1024);
    line.clear();
    line.setDelay (100);
    // Without feedback the impulse comes out once, at sample 100, instead of repeating.
    line.setFeedback (0.0f);
    line.resetAtPhase (0.0f);

    std::vector<float> y;
    SampleBlock in, out;

    for (int b = 0; b < 8; ++b)
    {
        in.fill (0);

        if (b == 0)
            in[0] = 1.0f;

        line.process (out.data(), in.data());
        y.insert (y.end(), out.data(), out.data() + 32);
    }

    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_EQ (y[n], n == 100 ? 1.0f : 0.0f) << n;
}

TEST (DelayItemLFO, TheLfoMovesTheDelayByUpToTheDepth)
{
    DelayItemLFO line (4096);
    line.setSampleRate (44100.0f);
    line.getLfo().set (20.0f, 0.5f, 0);
    // Depth is given in 1/65536 sample.
    line.setDepth (65536.0f * 8.0f); // +-8 samples
    line.setDelay (200);
    line.setFeedback (0.0f);
    line.resetAtPhase (0.0f);

    // A ramp in: the output is the ramp delayed by 200 - offset samples.
    SampleBlock in, out;
    double smallest = 1.0e9, largest = -1.0e9;

    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < 32; ++i)
            in[i] = static_cast<float> (32 * b + i);

        line.process (out.data(), in.data());

        // Until the ramp has passed through the longest delay of 208 samples, the output still
        // contains initial silence and would give false delays. Ten blocks, 320 samples, clear
        // that.
        if (b < 10)
            continue;

        for (int i = 0; i < 32; ++i)
        {
            // Each ramp sample holds its own index, so input index minus output value is the delay
            // at that moment.
            const double delay = (32 * b + i) - out[i];
            smallest = std::min (smallest, delay);
            largest = std::max (largest, delay);
        }
    }

    EXPECT_NEAR (smallest, 192.0, 0.5);
    EXPECT_NEAR (largest, 208.0, 0.5);

    DelayItemLFO ap (1024);
    ap.setDepth (65536.0f * 3.0f);
    ap.setDelay (64);
    ap.resetAtPhase (0.25f);

    for (int b = 0; b < 100; ++b)
    {
        in.fill (2);
        ap.processAllpass (out.data(), in.data());

        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (std::isfinite (out[i]));
    }
}

//==============================================================================
TEST (DelayItemReverse, ShortDelaysPlayPairsBackwardsInsideTheRing)
{
    // A delay below 2 would make an empty segment that stores at index -1; the shortest
    // segment is 2 samples, so each pair comes out swapped one segment later.
    for (const int d : { 0, 1, 2 })
    {
        SCOPED_TRACE (d);
        DelayItem line (64);
        // Reversal reads one ring while the other is being filled, so this second buffer must
        // exist before reverse mode is used.
        ASSERT_TRUE (line.createReverseBuffer());
        line.clear();
        line.setDelay (d);
        line.setReverse (true);

        PassThrough section;
        SampleBlock in, out;

        for (int i = 0; i < 32; ++i)
            in[i] = static_cast<float> (i + 1);

        line.processReverse (out.data(), in.data(), section, 0.0f);

        EXPECT_EQ (out[0], 0.0f);
        EXPECT_EQ (out[1], 0.0f);

        // Input 1, 2, 3, 4 comes out as 0, 0, 2, 1, 4, 3. Full level is expected, because a
        // sixteenth of a 2-sample segment rounds down to no fade at all.
        for (int k = 1; k < 16; ++k)
        {
            EXPECT_EQ (out[2 * k], in[2 * k - 1]) << k;
            EXPECT_EQ (out[2 * k + 1], in[2 * k - 2]) << k;
        }
    }
}

TEST (DelayItemReverse, SegmentsComeBackReversedWithFades)
{
    const int L = 256;
    const int F = L / 16;
    DelayItem line (1024);
    ASSERT_TRUE (line.createReverseBuffer());
    line.clear();
    line.setDelay (L + 1); // rounded down to an even length
    line.setReverse (true);

    const auto x = randomSignal (L * 4, 9);
    std::vector<float> y (x.size());
    PassThrough section;

    for (size_t b = 0; b < x.size() / 32; ++b)
        line.processReverse (y.data() + 32 * b, x.data() + 32 * b, section, 0.0f);

    // Starts at segment 1, because during the first segment there is nothing recorded to play
    // back.
    for (int s = 1; s < 4; ++s)
    {
        for (int p = 0; p < L; ++p)
        {
            // Output p of a segment is the previous segment's sample counted from its end: output
            // 256 takes x[255] and output 511 takes x[0].
            const float source = x[static_cast<size_t> ((s - 1) * L + (L - 1 - p))];
            double fade = 1.0;

            if (p < F)
                fade = static_cast<double> (p) / F;
            else if (p > L - F)
                fade = static_cast<double> (L - p) / F;

            // The end is faded twice, so the gain there is squared: p = 248 gives 0.5 * 0.5 =
            // 0.25, whereas p = 8 at the start gives 0.5.
            if (p > L - F)
                fade *= static_cast<double> (L - p) / F; // the read side's end fade

            ASSERT_NEAR (y[static_cast<size_t> (s * L + p)], source * fade, 1.0e-6) << "segment " << s << " p " << p;
        }
    }
}

TEST (DelayItemReverse, NewDelaysWaitForTheEndOfTheSegment)
{
    DelayItem line (1024);
    ASSERT_TRUE (line.createReverseBuffer());
    line.clear();
    line.setDelay (128);
    line.setReverse (true);

    PassThrough section;
    SampleBlock in, out;
    in.fill (1);

    line.processReverse (out.data(), in.data(), section, 0.5f);
    // A change of length in mid-segment would break the reversed read, so the new value is held as
    // pending and getDelay keeps reporting the active one.
    line.setDelay (200);
    EXPECT_EQ (line.getDelay(), 128);
    EXPECT_EQ (line.getPendingReverseLength(), 200);

    line.processReverse (out.data(), in.data(), section, 0.5f);
    line.processReverse (out.data(), in.data(), section, 0.5f);
    EXPECT_EQ (line.getDelay(), 128);

    line.processReverse (out.data(), in.data(), section, 0.5f); // passes sample 128
    line.processReverse (out.data(), in.data(), section, 0.5f);
    EXPECT_EQ (line.getDelay(), 200);
    // -1 means that no change is waiting.
    EXPECT_EQ (line.getPendingReverseLength(), -1);

    // Leaving reverse mode puts the fixed reader back at the delay.
    line.setReverse (false);
    // The mask brings the distance back into range when the writer has wrapped round to a lower
    // index than the reader.
    EXPECT_EQ ((line.getWriteIndex() - line.getReadIndex()) & line.getMask(), 200);
}

TEST (DelayItemReverse, ChainFiltersTheFeedbackBlockBeforeStoringIt)
{
    // With unity filters and a pass-through shaper the chain equals the per-sample form
    // (no segment boundary inside a block: L is a multiple of 32).
    DelayItem a (1024), b (1024);
    ASSERT_TRUE (a.createReverseBuffer());
    ASSERT_TRUE (b.createReverseBuffer());

    for (auto* line : { &a, &b })
    {
        line->clear();
        line->setDelay (128);
        line->setReverse (true);
    }

    FirstOrderSection first;
    Clipper clipper;
    clipper.setup (4.0f, -4.0f, 0, 4.0f, -4.0f);
    BiquadStackNoDelay stack;
    PassThrough section;

    const auto x = randomSignal (32 * 40, 21);
    SampleBlock ya, yb;

    for (int k = 0; k < 40; ++k)
    {
        // Both lines get the same input and feedback. 40 blocks make ten 128-sample segments, so
        // the fed-back signal goes round repeatedly and any difference between the two forms would
        // build up.
        a.processReverse (ya.data(), x.data() + 32 * k, section, 0.7f);
        b.processReverseChain (yb.data(), x.data() + 32 * k, first, clipper, stack, 0.7f);

        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ (ya[i], yb[i]) << k << " " << i;
    }

    // Without a second ring the reverse mode is silent rather than unsafe.
    DelayItem bare (256);
    bare.clear();
    bare.setReverse (true);
    // ya still holds sound from the loop above, so a zero peak proves that the call writes silence
    // and does not merely return early.
    bare.processReverse (ya.data(), x.data(), section, 0.5f);
    EXPECT_EQ (ya.peak(), 0.0f);
}
