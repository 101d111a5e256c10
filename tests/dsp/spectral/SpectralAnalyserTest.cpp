/*
 * Drives a block-fed spectrum analyser with sines and silence and checks which display entry
 * responds, when levels update and how they fall. The sample rate is set before any block is
 * pushed, since it decides the decimation and so how many blocks make up a hop. A single-frame
 * probe is checked with a cosine that sits exactly on a bin. The minimum-phase design is checked
 * by transforming its impulse response back and comparing magnitudes.
 */
#include "dsp/spectral/SpectralAnalyser.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tw::dsp;

namespace
{
    /** Feeds `blocks` blocks of a sine (or silence with amplitude 0) on the given channels. */
    void feed (SpectralAnalyser& analyser, double rate, double hz, int blocks, double& phase, float amplitude0 = 0.5f,
               float amplitude1 = 0.5f)
    {
        SampleBlock in[2];
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
            {
                const auto s = (float) std::sin (phase);
                in[0][i] = amplitude0 * s;
                in[1][i] = amplitude1 * s;
                // The caller owns the phase, so successive calls continue the same sine without a
                // jump that would spread energy over other bins.
                phase += 2.0 * M_PI * hz / rate;
            }
            analyser.pushBlock (in);
        }
    }

    int loudestEntry (const SpectralAnalyser& analyser)
    {
        // The comparison is strict, so a tie goes to the lowest entry.
        int best = 0;
        for (int i = 1; i < analyser.getEntryCount(); ++i)
            if (analyser.getLevel (i) > analyser.getLevel (best))
                best = i;
        return best;
    }
}

//==============================================================================
TEST (SpectralAnalyser, BandMapForTheDisplay)
{
    SpectralAnalyser analyser (20000.0f);
    ASSERT_EQ (analyser.getEntryCount(), 110);
    const int firstPositions[] = { 0, 32, 52, 65, 76, 85 };
    // Positions are logarithmic over 325 steps from bin 1 to 20 kHz, rounded down: bin 2 gives 325
    // ln (2) / ln (928.8) = 32.96, so 32.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (analyser.getEntryPosition (i), firstPositions[i]);
        EXPECT_EQ (analyser.getEntryBin (i), i + 1);
    }
    // One entry per bin up to bin 24 (position 151), then every second position.
    EXPECT_EQ (analyser.getEntryBin (23), 24);
    EXPECT_EQ (analyser.getEntryPosition (23), 151);
    EXPECT_EQ (analyser.getEntryPosition (24), 153);
    for (int i = 25; i < 110; ++i)
        EXPECT_EQ (analyser.getEntryPosition (i), analyser.getEntryPosition (i - 1) + 2);
    EXPECT_EQ (analyser.getEntryPosition (109), 323);
    // 21.533203125 is 44100 / 2048, the bin spacing. Position 323 maps back to about 890.55
    // spacings, hence bin 890.
    EXPECT_EQ (analyser.getEntryBin (109), (int) std::floor (21.533203125 * std::pow (20000.0 / 21.533203125, 323.0 / 325.0) / 21.533203125));

    // Every rate analyses at 44.1 kHz: the same map, with decimation above 48 kHz.
    struct Case
    {
        float rate;
        int decimation;
    };
    for (const Case c : { Case { 48000.0f, 1 }, Case { 96000.0f, 2 }, Case { 192000.0f, 4 } })
    {
        SCOPED_TRACE (c.rate);
        SpectralAnalyser other (20000.0f);
        other.setSampleRate (c.rate, 2);
        EXPECT_EQ (other.getDecimation(), c.decimation);
        ASSERT_EQ (other.getEntryCount(), 110);
        for (int i = 0; i < 110; ++i)
        {
            EXPECT_EQ (other.getEntryBin (i), analyser.getEntryBin (i));
            EXPECT_EQ (other.getEntryPosition (i), analyser.getEntryPosition (i));
        }
    }
}

TEST (SpectralAnalyser, SineAtABinShowsAtItsEntry)
{
    struct Case
    {
        double rate;
        int entry;
    };
    for (const Case c : { Case { 44100.0, 9 }, Case { 44100.0, 70 }, Case { 96000.0, 9 }, Case { 192000.0, 40 } })
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.entry);
        SpectralAnalyser analyser (20000.0f);
        analyser.setSampleRate ((float) c.rate, 2);
        const int entry = c.entry;

        double phase = 0.0;
        // The map is the one for 44.1 kHz at every rate; the bin's frequency is that of the rate
        // actually analysed.
        const double hz = analyser.getEntryBin (entry) * (c.rate / analyser.getDecimation()) / 2048.0;
        // A block leaves 32 / decimation samples, so a hop of 1024 takes 32, 64 or 128 blocks at
        // decimation 1, 2 or 4.
        const int blocksPerHop = 1024 / (32 / analyser.getDecimation());
        {
            // Counting starts after construction and setSampleRate, so only allocations made while
            // feeding blocks can fail the check.
            rxb2test::ScopedAllocationCounter counter;
            feed (analyser, c.rate, hz, 3 * blocksPerHop + 12, phase);
            EXPECT_EQ (counter.count(), 0);
        }
        EXPECT_EQ (loudestEntry (analyser), entry);
        EXPECT_GT (analyser.getLevel (entry), 0.0f);
    }
}

TEST (SpectralAnalyser, SilenceFallsFromTheLastLevelAndMonoIgnoresChannelOne)
{
    SpectralAnalyser analyser (20000.0f);
    double phase = 0.0;
    // These 43 blocks stop one short of the first update, which comes 12 blocks after the first
    // hop of 32. Later updates follow every 32 blocks, each lowering a silent level by 1.4.
    feed (analyser, 44100.0, 1000.0, 32 + 11, phase, 0.0f, 0.0f);
    EXPECT_EQ (analyser.getLevel (0), -1000.0f) << "no update yet";
    feed (analyser, 44100.0, 1000.0, 1, phase, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (analyser.getLevel (0), -1001.4f);
    feed (analyser, 44100.0, 1000.0, 32, phase, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (analyser.getLevel (5), -1002.8f);

    SpectralAnalyser mono (20000.0f);
    mono.setSampleRate (44100.0f, 1);
    // Only channel 1 carries signal, so levels that keep falling below the initial -1000 show that
    // it was not mixed in.
    feed (mono, 44100.0, 1000.0, 3 * 32 + 12, phase, 0.0f, 0.9f);
    for (int i = 0; i < mono.getEntryCount(); ++i)
        EXPECT_LT (mono.getLevel (i), -1000.0f) << i;
}

TEST (SpectrumProbe, ReadsThePowerOfTheMappedBins)
{
    SpectrumProbe probe (1024, 44100.0f, 20000.0f, 200);
    std::vector<float> frame (1024);
    const int bin = 37;
    // Exactly 37 periods fit the frame, so nothing leaks into other bins, and bin 37 has magnitude
    // 1024 / 2 = 512, about 54.2 dB.
    for (int i = 0; i < 1024; ++i)
        frame[(size_t) i] = (float) std::cos (2.0 * M_PI * bin * i / 1024.0);
    probe.analyse (frame.data());
    for (int i = 0; i < probe.getEntryCount(); ++i)
    {
        if (probe.getEntryBin (i) == bin)
            EXPECT_NEAR (probe.getLevel (i), 20.0 * std::log10 (512.0), 0.01);
        else
            EXPECT_EQ (probe.getLevel (i), -100.0f) << i;
    }
}

//==============================================================================
TEST (MinimumPhase, DesignKeepsTheMagnitudeWithEnergyAtTheStart)
{
    const int n = 1024;
    std::vector<float> magnitudes ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        // A 9 dB bump around bin 40 on a gentle tilt.
        const double x = std::log ((k + 1.0) / 41.0);
        // At k = 40 the bump is at its full 9 dB and the tilt takes off 0.12 dB, giving a
        // magnitude of about 2.78.
        magnitudes[(size_t) k] = (float) std::pow (10.0, (9.0 * std::exp (-x * x * 4.0) - 3.0 * k / n) / 20.0);
    }
    std::vector<float> h ((size_t) n);
    designMinimumPhase (n, magnitudes.data(), h.data());

    // The response's magnitude at the design bins (the low-pass smoothing barely touches them).
    std::vector<float> spectrum ((size_t) (2 * n), 0.0f);
    // Zero padding to 2n puts bin k of this spectrum at the frequency of magnitudes[k].
    std::copy (h.begin(), h.end(), spectrum.begin());
    RealFft fft (2 * n);
    fft.forward (spectrum.data());
    // Bin 0 is left out because its pair holds the half-rate bin in place of an imaginary part.
    for (int k = 1; k < n / 4; ++k)
    {
        const double m = std::hypot (spectrum[(size_t) (2 * k)], spectrum[(size_t) (2 * k + 1)]);
        EXPECT_NEAR (20.0 * std::log10 (m), 20.0 * std::log10 (magnitudes[(size_t) k]), 0.3) << k;
    }

    double early = 0.0, total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        total += (double) h[(size_t) i] * h[(size_t) i];
        // The first 64 of 1024 samples must hold over 99% of the energy; a linear-phase response,
        // centred in the buffer, would fail.
        if (i < n / 16)
            early += (double) h[(size_t) i] * h[(size_t) i];
    }
    EXPECT_GT (early / total, 0.99);

    // Zero magnitudes are no reason for NaN.
    std::fill (magnitudes.begin() + 100, magnitudes.end(), 0.0f);
    // The logarithm of a zero magnitude is minus infinity, and one such value in a transform can
    // spoil every output sample, so all of h is checked.
    designMinimumPhase (n, magnitudes.data(), h.data());
    for (float v : h)
        ASSERT_TRUE (std::isfinite (v));
}
