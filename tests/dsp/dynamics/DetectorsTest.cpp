/*
 * Compares two envelope followers and a peak meter with closed-form one-pole results computed
 * here, independently of the classes. EnvelopeDetector moves a level towards the scaled, rectified
 * input and passes it once per block through a low-pass to give its output. PeakHoldFollower
 * delivers an envelope per sample, or one smoothed value per block from the block's peak. State
 * carries over from block to block, so the order of the process calls within a test matters.
 */
#include "dsp/dynamics/Detectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tw::dsp;

namespace
{
    // True e would not do for the fast attack case: after 32 samples it would be off by about
    // 2.5e-5 of the target, more than the 2e-5 allowed there.
    constexpr double base = 2.7185; // the detectors' four-decimal e

    /** The per-sample factor by which a one-pole of time t keeps its distance: 2.7185^(-1/(rate t)). */
    double keep (double rate, double seconds, double samples = 1.0)
    {
        // The samples argument jumps ahead in one step, since n equal factors multiply to one
        // power: 32 samples at 0.0014 s and 44100 Hz keep about 0.596 of the distance.
        return std::pow (base, -samples / (rate * seconds));
    }

    /** b0 of a plain bilinear low-pass at f Hz and the given rate (w/(w + 2 rate)). */
    double lowPassB0 (double f, double rate)
    {
        // For 400 Hz at the block rate 44100 / 32 = 1378.125 Hz this is 2513.3 / (2513.3 +
        // 2756.25), about 0.477.
        const double w = 6.2831855 * f;
        return w / (w + 2.0 * rate);
    }

    void fillBlock (SampleBlock& block, float value)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = value;
    }
}

TEST (EnvelopeDetector, FastModeFullScaleStereoIsCappedAtTheCeiling)
{
    EnvelopeDetector detector;
    detector.setFastAttack (true);

    SampleBlock ones;
    ones.fill (1);

    // 0.5 * 5.2 * (1 + 1) = 5.2 would be the target; 32 samples of attack at 0.0014 s reach
    // 5.2 * (1 - 0.596) = 2.1, above the ceiling.
    ASSERT_GT (5.2 * (1.0 - keep (44100.0, 0.0014, 32.0)), 2.0);
    detector.processStereo (ones, ones);
    // Exact equality holds because the level is cut to the ceiling, not approaching it; the output
    // lags behind in the low-pass and gets only a tolerance.
    EXPECT_EQ (detector.getLevel(), 2.0f);

    for (int n = 0; n < 50; ++n)
        detector.processStereo (ones, ones);

    EXPECT_EQ (detector.getLevel(), 2.0f);
    EXPECT_LE (detector.getOutput(), 2.0f);
    EXPECT_NEAR (detector.getOutput(), 2.0f, 0.05f);
}

TEST (EnvelopeDetector, AttackAndReleaseFollowTheirClosedForms)
{
    struct Case
    {
        const char* name;
        bool fast;
        bool stereo;
        float input;
        double factor;
        double attack;
    };
    // The targets are 0.405, 0.2025 and 0.26, far enough below the ceiling of 2 for the plain
    // exponential to hold.
    const Case cases[] = {
        { "normal mono", false, false, 0.1f, 4.05, 0.023 },
        { "normal stereo", false, true, 0.1f, 4.05, 0.023 },
        { "fast mono", true, false, 0.05f, 5.2, 0.0014 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EnvelopeDetector detector;
        detector.setFastAttack (c.fast);

        SampleBlock in, silence;
        fillBlock (in, c.input);
        fillBlock (silence, 0.0f);

        // The target is the rectified input times the factor (stereo: the mean of both sides).
        const double target = c.factor * c.input * (c.stereo ? 0.5 : 1.0);

        // The level is never reset between blocks, so the closed form is taken at 32, 64 and 96
        // samples from the start.
        for (int block = 1; block <= 3; ++block)
        {
            if (c.stereo)
                detector.processStereo (in, silence);
            else
                detector.processMono (in);

            const double expected = target * (1.0 - keep (44100.0, c.attack, 32.0 * block));
            EXPECT_NEAR (detector.getLevel(), expected, 2.0e-5 * target);
        }

        const double peak = detector.getLevel();

        // Release depends only on the level reached, so a mono block of silence serves the stereo
        // case as well. The time of 0.67 s is the same in fast mode.
        for (int block = 1; block <= 3; ++block)
        {
            detector.processMono (silence);
            EXPECT_NEAR (detector.getLevel(), peak * keep (44100.0, 0.67, 32.0 * block), 1.0e-5 * peak);
        }
    }
}

TEST (EnvelopeDetector, OutputIsTheLevelThroughABlockRateLowPass)
{
    EnvelopeDetector detector;
    SampleBlock in;
    fillBlock (in, 0.2f);

    detector.processMono (in);

    // First step from a cleared section: y = b0 * level.
    const double b0 = lowPassB0 (1.0 / (2.5 * 0.023), 44100.0 / 32.0);
    EXPECT_NEAR (detector.getOutput(), b0 * detector.getLevel(), 1.0e-6);

    for (int n = 0; n < 2000; ++n)
        detector.processMono (in);

    EXPECT_NEAR (detector.getOutput(), detector.getLevel(), 1.0e-4 * detector.getLevel());
}

TEST (EnvelopeDetector, SilenceFloorsTheLevel)
{
    EnvelopeDetector detector;
    detector.setLevel (1.0e-7f);

    // The level is raised to the floor before it enters the low-pass, so the output is b0 * 1e-6
    // and not b0 times the smaller decayed level.
    const float out = detector.processSilence();
    EXPECT_EQ (detector.getLevel(), 1.0e-6f);

    const double b0 = lowPassB0 (1.0 / (2.5 * 0.023), 44100.0 / 32.0);
    EXPECT_NEAR (out, b0 * 1.0e-6, 1.0e-12);

    // A level of 1 releases by the 32-sample factor.
    detector.setLevel (1.0f);
    detector.processSilence();
    EXPECT_NEAR (detector.getLevel(), keep (44100.0, 0.67, 32.0), 1.0e-6);
}

TEST (EnvelopeDetector, LevelInDecibels)
{
    EnvelopeDetector detector;
    // A new detector reports -10000 in place of the minus infinity that a logarithm of zero would
    // give.
    EXPECT_EQ (detector.getLevelDb(), -10000.0f);

    detector.setLevel (0.5f);
    // No time passes, so the level stays at 0.5, while the call still settles the smoothing on it;
    // 20 log10 (0.5) is -6.0206.
    detector.advanceTime (0);
    EXPECT_NEAR (detector.getLevelDb(), -6.0206f, 1.0e-4f);
}

TEST (EnvelopeDetector, SampleRateChangesOnlyBeyondOneHertz)
{
    EnvelopeDetector detector;
    const float attack = detector.getAttackCoefficient();
    const float release = detector.getReleaseCoefficient();

    // A change of 0.5 Hz is ignored completely: the stored rate stays at 44100 and the
    // coefficients are not recomputed.
    detector.setSampleRate (44100.5f);
    EXPECT_EQ (detector.getSampleRate(), 44100.0f);
    EXPECT_EQ (detector.getAttackCoefficient(), attack);
    EXPECT_EQ (detector.getReleaseCoefficient(), release);

    detector.setSampleRate (96000.0f);
    EXPECT_EQ (detector.getSampleRate(), 96000.0f);
    // The coefficients are the fraction of the distance covered per sample, 1 - keep, and follow
    // the new rate with the times unchanged.
    EXPECT_NEAR (detector.getAttackCoefficient(), 1.0 - keep (96000.0, 0.023), 1.0e-7);
    EXPECT_NEAR (detector.getReleaseCoefficient(), 1.0 - keep (96000.0, 0.67), 1.0e-8);
}

TEST (EnvelopeDetector, AdvanceTimeReleasesAndSettlesTheSmoothing)
{
    EnvelopeDetector detector;
    detector.setLevel (1.0f);
    detector.advanceTime (500);

    // The argument is in milliseconds, 500 being 0.5 s. This path uses the true exponential: with
    // 2.7185 the result would differ by about 2.8e-5, far outside the tolerance.
    const double expected = std::exp (-0.5 / 0.67);
    EXPECT_NEAR (detector.getLevel(), expected, 1.0e-6);
    EXPECT_NEAR (detector.getOutput(), expected, 1.0e-6);

    // Settled: a block that keeps the level gives the same output again.
    detector.setRelease (1.0e9f);
    SampleBlock silence;
    fillBlock (silence, 0.0f);
    EXPECT_NEAR (detector.processMono (silence), expected, 1.0e-6);

    // A long time floors at 1e-6.
    detector.setRelease (0.67f);
    detector.advanceTime (1000000);
    EXPECT_EQ (detector.getLevel(), 1.0e-6f);
}

TEST (EnvelopeDetector, DecibelSettersAndAZeroAttack)
{
    EnvelopeDetector detector;
    detector.setSensitivityDb (-14.0f);
    EXPECT_FLOAT_EQ (detector.getSensitivity(), 4.05f);
    // Sensitivity falls as the setting rises: 20 dB above -14 divides 4.05 by 10. Ceiling and
    // input gain use the ordinary 10^(dB / 20).
    detector.setSensitivityDb (6.0f);
    EXPECT_NEAR (detector.getSensitivity(), 4.05 * std::pow (10.0, -1.0), 1.0e-5);
    detector.setCeilingDb (6.0f);
    EXPECT_NEAR (detector.getCeiling(), 1.9953, 1.0e-4);
    detector.setInputGainDb (-6.0f);
    EXPECT_NEAR (detector.getInputGain(), 0.50119, 1.0e-4);

    // A zero attack time: immediate attack, the output simply follows the level (no NaN).
    detector.setAttack (0.0f);
    EXPECT_EQ (detector.getAttackCoefficient(), 1.0f);
    SampleBlock in;
    fillBlock (in, 0.25f);
    const float out = detector.processMono (in);
    EXPECT_TRUE (std::isfinite (out));
    EXPECT_FLOAT_EQ (out, detector.getLevel());
}

//==============================================================================
TEST (PeakHoldFollower, PerSampleAttackAndReleaseFollowTheirClosedForms)
{
    PeakHoldFollower follower;
    SampleBlock in, out;
    fillBlock (in, -1.0f);

    follower.process (out, &in);

    // out[i] already includes the step for sample i, hence i + 1. The input is -1, so a positive
    // envelope also shows the rectification.
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_NEAR (out[i], 1.0 - keep (44100.0, 0.001, i + 1.0), 1.0e-6) << i;

    const float peak = out[31];
    fillBlock (in, 0.0f);
    follower.process (out, &in);

    // Release starts with the first silent sample; with the default settings no hold delays it.
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_NEAR (out[i], peak * keep (44100.0, 0.1, i + 1.0), 1.0e-6) << i;
}

TEST (PeakHoldFollower, StereoUsesTheMeanOfBothMagnitudes)
{
    PeakHoldFollower follower;
    follower.setSampleRate (48000.0f, 2);
    follower.setAttack (0.0f);

    SampleBlock in[2], out;
    fillBlock (in[0], 0.8f);
    fillBlock (in[1], -0.2f);
    follower.process (out, in);

    // (0.8 + 0.2) / 2 = 0.5; averaging the signed values would give 0.3.
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_FLOAT_EQ (out[i], 0.5f);
}

TEST (PeakHoldFollower, TinyEnvelopesFlushToZero)
{
    PeakHoldFollower follower;
    follower.setAttack (0.0f);
    follower.setRelease (0.0f); // immediate release

    SampleBlock in, out;
    fillBlock (in, 0.0f);
    // The tiny value sits in the last sample, so it still reaches the output but is flushed from
    // the envelope kept for the next block.
    in[31] = 5.0e-9f;
    follower.process (out, &in);
    EXPECT_EQ (out[31], 5.0e-9f);
    EXPECT_EQ (follower.getEnvelope(), 0.0f);
}

TEST (PeakHoldFollower, BlockPeakFollowerUsesTheBlockCoefficients)
{
    PeakHoldFollower follower;
    SampleBlock in;
    fillBlock (in, 0.0f);
    in[7] = -0.5f;

    const float out = follower.processBlockPeak (&in);
    // Only the block's largest magnitude counts, not its position. One block step equals 32 sample
    // steps, giving about 0.258, and the smoothing then lets through about 0.123.
    const double envelope = 0.5 * (1.0 - keep (44100.0, 0.001, 32.0));
    EXPECT_NEAR (follower.getEnvelope(), envelope, 1.0e-6);

    // The block-rate smoothing section at 1/(2.5 * 0.001) Hz and 44100/32 Hz, from rest.
    EXPECT_NEAR (out, lowPassB0 (400.0, 44100.0 / 32.0) * envelope, 1.0e-6);
}

TEST (PeakHoldFollower, HoldIsKeptInSamples)
{
    PeakHoldFollower follower;
    follower.setHold (0.01f);
    EXPECT_EQ (follower.getHoldSamples(), 441);

    // The hold time is remembered in seconds and converted again for the new rate: 0.01 * 96000 =
    // 960.
    follower.setSampleRate (96000.0f, 1);
    EXPECT_EQ (follower.getHoldSamples(), 960);

    // Times too long for an int saturate at its maximum, and negative ones become 0.
    follower.setHold (std::numeric_limits<float>::infinity());
    EXPECT_EQ (follower.getHoldSamples(), std::numeric_limits<int>::max());
    follower.setHold (-1.0f);
    EXPECT_EQ (follower.getHoldSamples(), 0);
}

//==============================================================================
TEST (PeakMeter, KeepsTheLargestPeakUntilRead)
{
    PeakMeter meter;
    SampleBlock a, b;
    fillBlock (a, 0.25f);
    fillBlock (b, 0.0f);
    b[3] = -0.5f;

    meter.update (a);
    meter.update (b);
    meter.update (a);
    EXPECT_NEAR (meter.readDbAndReset(), -6.0206f, 1.0e-4f);
    EXPECT_EQ (meter.readDbAndReset(), -10000.0f);

    // 9e-5 is about -80.9 dB, yet it reads as silence, so the meter's cutoff lies above it.
    fillBlock (a, 9.0e-5f);
    meter.update (a);
    EXPECT_EQ (meter.readDbAndReset(), -10000.0f);
}
