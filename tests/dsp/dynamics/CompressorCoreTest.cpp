#include "dsp/dynamics/CompressorCore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    void fillBlock (SampleBlock& block, float value)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = value;
    }

    /** The core as its owner sets it up for the exponential law: threshold -9 dB. */
    void prepareExponential (CompressorCore& core, int channels)
    {
        core.setSampleRate (44100.0f, channels);
        core.reset();
        core.clearState();
        core.thresholdDb = -9.0f;
        core.thresholdLinear = std::pow (10.0f, -0.45f);
        core.attackCoefficient = std::pow (10.0f, -2.0f / (44100.0f * 0.02f));
        core.releaseCoefficient = std::pow (2.718f, -1.0f / (44100.0f * 0.5f));
        core.ratioTerm = -3.0f;
    }
}

TEST (CompressorCore, ConstructionValues)
{
    CompressorCore core;
    EXPECT_EQ (core.channelCount, 2);
    EXPECT_EQ (core.sampleRate, 44100.0f);
    EXPECT_EQ (core.inputGain, 1.0f);
    EXPECT_EQ (core.outputGain, 1.0f);
    EXPECT_EQ (core.ratioTerm, -3.0f);
    EXPECT_EQ (core.linearLaw, 0);
    EXPECT_EQ (core.gainState, 1.0e-6f);
    EXPECT_EQ (core.detectorFilter[1].getSampleRate(), 44100.0f);
    EXPECT_EQ (core.gainSmoother.getSampleRate(), 44100.0f);

    core.setSampleRate (96000.0f, 1);
    EXPECT_EQ (core.channelCount, 1);
    EXPECT_EQ (core.detectorFilter[0].getSampleRate(), 96000.0f);
    EXPECT_EQ (core.gainSmoother.getSampleRate(), 96000.0f);
}

TEST (CompressorCore, StaticCurveAtThresholdAndRatioPoints)
{
    // Values worked out by hand from the curve: f = 1/(1 - (r + 1) 0.4), below a threshold
    // T <= 0: k = f^(T 0.08/6 + 1) 40 - 1.2 T, y = T + (x - T) k / (x + 80).
    struct Case
    {
        const char* name;
        int law;
        float thresholdDb;
        float ratioTerm;
        float x;
        float y;
    };
    const Case cases[] = {
        { "below threshold", 0, -9.0f, -3.0f, -20.0f, -20.0f },
        { "just below", 0, -9.0f, -3.0f, -9.001f, -9.001f },
        { "at threshold", 0, -9.0f, -3.0f, -9.0f, -9.0f },
        { "0 dB in, ratio term -3", 0, -9.0f, -3.0f, 0.0f, -5.1022963f },
        { "-3 dB in, ratio term -3", 0, -9.0f, -3.0f, -3.0f, -6.3002918f },
        { "ratio term clamped to -1", 0, -9.0f, 0.5f, 0.0f, -3.285f },
        { "ratio term clamped to -5 (== -5)", 0, -9.0f, -12.0f, 0.0f, 0.0f },
        { "positive threshold", 0, 6.0f, -3.0f, 10.0f, 6.6036522f },
        { "linear law", 1, -9.0f, -3.0f, 1.0f, -8.1f },
        { "linear law below", 1, -9.0f, -3.0f, -12.0f, -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CompressorCore core;
        core.linearLaw = c.law;
        core.thresholdDb = c.thresholdDb;
        core.thresholdLinear = std::pow (10.0f, c.thresholdDb / 20.0f);
        core.ratioTerm = c.ratioTerm;

        if (std::string (c.name).find ("== -5") != std::string::npos)
        {
            CompressorCore five;
            five.thresholdDb = c.thresholdDb;
            five.thresholdLinear = core.thresholdLinear;
            five.ratioTerm = -5.0f;
            EXPECT_EQ (core.staticCurve (c.x), five.staticCurve (c.x));
            continue;
        }

        EXPECT_NEAR (core.staticCurve (c.x), c.y, 2.0e-5f);
    }
}

TEST (CompressorCore, TransferCurveAveragesFivePointsAndHonoursSkip)
{
    CompressorCore core;
    core.thresholdDb = -9.0f;
    core.thresholdLinear = std::pow (10.0f, -0.45f);
    core.inputGainTarget = 2.0f;  // +6.02 dB
    core.outputGainTarget = 0.5f; // -6.02 dB

    CompressorCore::Point points[120];

    for (auto& p : points)
        p = { 123.0f, 456.0f };

    core.transferCurve (1, points);
    EXPECT_EQ (points[0].x, 123.0f);
    EXPECT_EQ (points[119].y, 456.0f);

    core.transferCurve (0, points);
    EXPECT_EQ (points[0].x, -96.0f);
    EXPECT_EQ (points[119].x, 23.0f);

    // Well below the threshold the curve is the identity shifted by both gains (which cancel).
    EXPECT_NEAR (points[10].y, -86.0f, 1.0e-3f);

    const float a = 20.0f * std::log10 (2.0f);
    const float b = 20.0f * std::log10 (0.5f);
    float sum = 0.0f;

    for (int k = -2; k <= 2; ++k)
        sum += core.staticCurve (static_cast<float> (100 - 96 + k) + a) + b;

    EXPECT_NEAR (points[100].y, sum * 0.2f, 1.0e-4f);
}

TEST (CompressorCore, LoudSignalSettlesAtTheFeedbackFixedPoint)
{
    // Steady state of the exponential law: the state stops moving where
    // s = -ratio * (x exp (-s) - T). Found here by bisection, independent of the core.
    CompressorCore core;
    prepareExponential (core, 1);
    core.releaseCoefficient = 1.0f; // no release drift: the state settles from below
    core.attackCoefficient = 0.99f;

    const float x = 1.0f;
    const double T = core.thresholdLinear;
    double lo = 0.0, hi = 10.0;

    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (mid < 3.0 * (x * std::exp (-mid) - T) ? lo : hi) = mid;
    }

    SampleBlock in[1], out[1];
    fillBlock (in[0], x);

    for (int b = 0; b < 400; ++b)
        core.process (out, in, 0);

    EXPECT_NEAR (core.gainState, lo, 1.0e-4);
    EXPECT_NEAR (out[0][31], x * std::exp (-lo), 1.0e-4);
    EXPECT_NEAR (core.gainReductionDb(), 20.0 * std::log10 (std::exp (-lo)), 1.0e-3);
}

TEST (CompressorCore, LevelExactlyAtTheThresholdReleases)
{
    // After clearState the exponential state is 0, so the gain is exactly 1 and, with a unity
    // detector filter, the level is exactly |x|. At the threshold e = -state = 0: no attack,
    // the state stays 0 for the whole block (and is floored to 1e-6 after it).
    for (const bool justBelow : { false, true })
    {
        SCOPED_TRACE (justBelow);
        CompressorCore core;
        prepareExponential (core, 1);
        ASSERT_EQ (core.gainState, 0.0f);
        core.thresholdLinear = justBelow ? 0.499f : 0.5f;

        SampleBlock in[1], out[1];
        fillBlock (in[0], 0.5f);
        core.process (out, in, 0);

        if (justBelow)
        {
            EXPECT_LT (out[0][31], 0.5f); // e > 0: attack
            EXPECT_GT (core.gainState, 1.0e-6f);
        }
        else
        {
            for (int i = 0; i < kBlockSize; ++i)
                EXPECT_EQ (out[0][i], 0.5f);
            EXPECT_EQ (core.gainState, 1.0e-6f);
        }
    }
}

TEST (CompressorCore, SilenceAndAZeroInputGain)
{
    CompressorCore core;
    prepareExponential (core, 2);

    SampleBlock in[2], out[2];
    fillBlock (in[0], 0.9f);
    fillBlock (in[1], -0.9f);

    for (int b = 0; b < 50; ++b)
        core.process (out, in, 0);

    const float compressed = core.gainState;
    EXPECT_GT (compressed, 0.01f);

    // Input gain target 0: the gain glides to exactly 0 (0.92^n below 1e-6 after 166 blocks);
    // from then on the output is silent and the detector, seeing 0, releases.
    core.inputGainTarget = 0.0f;
    int silentFrom = -1;

    for (int b = 0; b < 400; ++b)
    {
        core.process (out, in, 0);

        if (silentFrom < 0 && out[0].peak() == 0.0f && out[1].peak() == 0.0f)
            silentFrom = b;
    }

    EXPECT_EQ (core.inputGain, 0.0f);
    EXPECT_EQ (silentFrom, 165);
    EXPECT_LT (core.gainState, compressed);

    // Long silence: the state floors at 1e-6 (a gain just under 1), never below.
    fillBlock (in[0], 0.0f);
    fillBlock (in[1], 0.0f);
    core.inputGainTarget = 1.0f;

    for (int b = 0; b < 20000; ++b)
        core.process (out, in, 0);

    EXPECT_EQ (core.gainState, 1.0e-6f);
}

TEST (CompressorCore, SideChainsKeyTheDetectors)
{
    // Each case puts a loud key in one input block; the detector filter [0] is zeroed in the
    // stereo cases so that only detector [1] can react.
    struct Case
    {
        const char* name;
        int channels;
        int sideChains;
        int keyBlock;
        bool zeroDetector0;
        bool expectReduction;
    };
    const Case cases[] = {
        { "mono keyed from in[1]", 1, 1, 1, false, true },
        { "mono key ignored without side chain", 1, 0, 1, false, false },
        { "stereo two side chains: [1] reads in[3]", 2, 2, 3, true, true },
        { "stereo two side chains: in[2] goes to [0]", 2, 2, 2, true, false },
        { "stereo one side chain: [1] reads in[2]", 2, 1, 2, true, true },
        { "stereo without side chain: [1] reads in[1]", 2, 0, 1, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CompressorCore core;
        prepareExponential (core, c.channels);

        if (c.zeroDetector0)
            core.detectorFilter[0].setCoefficients (FirstOrderCoefficients { 0.0f, 0.0f, 0.0f });

        SampleBlock in[4], out[2];

        for (auto& block : in)
            fillBlock (block, 0.05f); // far below the threshold

        fillBlock (in[c.keyBlock], 1.0f);

        for (int b = 0; b < 20; ++b)
            core.process (out, in, c.sideChains);

        if (c.expectReduction)
            EXPECT_GT (core.gainState, 0.05f);
        else
            EXPECT_EQ (core.gainState, 1.0e-6f);

        // The audio always comes from the main channels.
        const float g = std::exp (-core.gainState);
        EXPECT_NEAR (out[0][31], in[0][31] * g, 0.02f * std::abs (in[0][31]) + 1.0e-6f);
    }
}

TEST (CompressorCore, OutputGainGlidesAndTheOutputEqualiserApplies)
{
    CompressorCore core;
    prepareExponential (core, 1);
    core.thresholdLinear = 100.0f; // never compress
    core.outputGainTarget = 0.5f;
    core.outputFilter[0].setSampleRate (44100.0f);
    core.outputFilter[0].designDoubleShelf (100.0f, 0.85f, 18000.0f, 0.85f);

    SampleBlock in[1], out[1];
    fillBlock (in[0], 1.0f);
    core.process (out, in, 0);
    EXPECT_FLOAT_EQ (core.outputGain, 0.96f);

    for (int b = 0; b < 3000; ++b)
        core.process (out, in, 0);

    // DC through the shelf (gain 0.85 at DC) and the settled output gain 0.5; the gain
    // stage itself passes exp (-1e-6).
    EXPECT_NEAR (out[0][31], 0.85f * 0.5f, 1.0e-3f);
}

TEST (CompressorCore, LinearLawUsesTheGainSmoother)
{
    CompressorCore core;
    core.setSampleRate (44100.0f, 1);
    core.linearLaw = 1;
    core.clearState();
    EXPECT_EQ (core.gainState, 1.0f);

    core.gainSmoother.designLowPass (157.0f);
    core.thresholdLinear = 0.5f;
    core.attackCoefficient = 0.999f;
    core.releaseCoefficient = 0.9999f;

    SampleBlock in[1], out[1];
    fillBlock (in[0], 1.0f);

    for (int b = 0; b < 200; ++b)
        core.process (out, in, 0);

    // Loud input: every sample asks for state * attack, and the smoother passes that with
    // its DC gain of 1 and a one-sample lag: the state shrinks by about 1 - 2 b0 (1 - attack)
    // per sample, with b0 = w / (w + 2 rate) of the 157 Hz low-pass.
    const double w = 6.2831855 * 157.0;
    const double b0 = w / (w + 88200.0);
    const double expected = std::pow (1.0 - 2.0 * b0 * (1.0 - 0.999), 200.0 * 32.0);
    EXPECT_NEAR (core.gainState, expected, 0.01);
    EXPECT_GT (core.gainState, 0.5f); // still above the threshold: no release yet
    EXPECT_NEAR (core.gainReductionDb(), 20.0f * std::log10 (core.gainState), 1.0e-4f);

    core.reset();
    EXPECT_EQ (core.linearLaw, 0);
    EXPECT_EQ (core.gainState, 1.0e-6f);
}
