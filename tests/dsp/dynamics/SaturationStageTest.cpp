/*
 * Drives a saturation stage with sine blocks and compares what comes out with what went in. The
 * sound should change when there is drive, stay clean once the drive has decayed to zero, and be
 * the same from two stages with copied settings. The stage overwrites its signal block and carries
 * its drive gain and meter from one block to the next, so the drive checks wait for the start-up
 * to pass.
 */
#include "dsp/dynamics/SaturationStage.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    // The phase comes from blockIndex, so consecutive blocks join into one unbroken sine; a jump
    // at a block edge would add harmonics of its own.
    void sineBlock (SampleBlock& b, int blockIndex, double cyclesPerSample, float amplitude)
    {
        for (int i = 0; i < kBlockSize; ++i)
            b[i] = amplitude * (float) std::sin (2.0 * M_PI * cyclesPerSample * (blockIndex * kBlockSize + i));
    }

    /** Largest |output - input| over the last `measured` of `blocks` blocks of a 440 Hz sine. */
    float largestChange (SaturationStage& stage, int blocks, int measured, float amplitude)
    {
        SampleBlock signal, input, scratch;
        float largest = 0.0f;

        for (int n = 0; n < blocks; ++n)
        {
            sineBlock (input, n, 440.0 / 44100.0, amplitude);
            signal.copyFrom (input);
            stage.process (signal, scratch);

            // With 200 blocks and 50 measured, only blocks 150 to 199 count, which leaves out the
            // start-up.
            if (n >= blocks - measured)
                for (int i = 0; i < kBlockSize; ++i)
                    largest = std::max (largest, std::abs (signal[i] - input[i]));
        }

        return largest;
    }
}

TEST (SaturationStage, DriveAddsHarmonicsInEveryVoicing)
{
    for (int voicing : { 0, 1, 2 })
    {
        SCOPED_TRACE (voicing);
        SaturationStage stage;
        stage.setVoicing (voicing);
        stage.setPolynomial (0.2f, 0.1f, 0.05f, 0.0f, 0.0f, 0.0f);
        stage.setDrive (voicing == 1 ? 30.0f : 2.0f);
        EXPECT_GT (largestChange (stage, 200, 50, 0.9f), 1.0e-3f);
    }
}

TEST (SaturationStage, ZeroDriveAddsNoHarmonicsOnceTheDriveHasDecayed)
{
    struct Case
    {
        const char* name;
        int voicing;
        bool silent; // voicing 2 drives the signal itself: no drive, no signal
    };
    constexpr Case cases[] = { { "smooth polynomial", 0, false }, { "clipper residual", 1, false }, { "filters", 2, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SaturationStage stage;
        stage.setVoicing (c.voicing);
        stage.setPolynomial (0.2f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f);
        stage.setDriveScale (5.0f);
        stage.setDrive (0.0f);

        SampleBlock signal, input, scratch;
        int decayedAt = -1;

        for (int n = 0; n < 400; ++n)
        {
            sineBlock (input, n, 440.0 / 44100.0, 0.9f);
            signal.copyFrom (input);
            stage.process (signal, scratch);

            // The gain shrinks by 0.92 per block from 1 and reads exactly 0 once below 1e-6:
            // 0.92^165 is about 1.06e-6, 0.92^166 about 9.7e-7. That is the 166th block, so index
            // 165.
            if (decayedAt < 0 && stage.getDriveGain() == 0.0f)
                decayedAt = n;

            // With the gain at zero in block 165, output is checked from block 216 on, so that
            // remaining signal can die away. If the gain never got there these checks would not
            // run at all, and the comparison after the loop catches that.
            if (decayedAt >= 0 && n > decayedAt + 50)
            {
                for (int i = 0; i < kBlockSize; ++i)
                    ASSERT_NEAR (signal[i], c.silent ? 0.0f : input[i], 1.0e-9f) << "block " << n;
            }
        }

        // 0.92^n falls below 1e-6 after 166 blocks.
        EXPECT_EQ (decayedAt, 165);
    }
}

TEST (SaturationStage, MeterFollowsTheHarmonicsAndDecaysByTwoPercentPerRead)
{
    SaturationStage stage;
    stage.setVoicing (0);
    stage.setDrive (3.0f);
    SampleBlock signal, scratch;

    for (int n = 0; n < 100; ++n)
    {
        sineBlock (signal, n, 440.0 / 44100.0, 0.9f);
        stage.processWithMeter (signal, scratch);
    }

    // Reading is not passive: each read lowers the value by 2 %, so this first one sets the
    // starting point for the loop.
    float previous = stage.readMeter();
    ASSERT_GT (previous, 1.0e-3f);
    int reads = 0;

    // From a reading of 1 about 800 reads reach the floor; the cap of 10000 only stops a meter
    // that never gets to zero.
    while (previous > 0.0f && reads < 10000)
    {
        const float m = stage.readMeter();
        ++reads;

        if (m == 0.0f)
        {
            // A decayed value below 1e-7 becomes 0. For instance 1.01e-7 would go to 9.9e-8 and
            // therefore reads 0.
            EXPECT_LT (previous * 0.98f, 1.0e-7f);
            EXPECT_GE (previous, 1.0e-7f);
        }
        else
            EXPECT_FLOAT_EQ (m, previous - previous * 0.02f);

        previous = m;
    }

    EXPECT_EQ (previous, 0.0f);
    EXPECT_EQ (stage.readMeter(), 0.0f);
}

TEST (SaturationStage, CopiedSettingsProduceTheSameOutput)
{
    SaturationStage a, b;
    a.setSampleRate (96000.0f);
    a.setVoicing (2);
    a.setPolynomial (0.1f, 0.2f, 0.3f, 0.0f, 0.1f, 0.0f);
    a.setDriveScale (0.7f);
    a.setDriveFactors (2.0f, 0.5f);
    a.setDrive (3.0f);
    // The filters are designed through their getters, so copySettings must also carry over what
    // the design stored in them.
    a.getInputFilter().designHighPass (20.0f);
    a.getPostFilter().designHighPass (35.0f);
    a.getOutputFilter().designLowPass (15000.0f);

    b.setDriveFactors (1.0f, 1.0f);
    b.copySettings (a);
    EXPECT_EQ (b.getSampleRate(), 96000.0f);
    EXPECT_EQ (b.getVoicing(), 2);
    EXPECT_FLOAT_EQ (b.getDriveTarget(), a.getDriveTarget());

    SampleBlock sa, sb, scratch;

    for (int n = 0; n < 50; ++n)
    {
        sineBlock (sa, n, 0.01, 0.8f);
        sb.copyFrom (sa);
        a.process (sa, scratch);
        b.process (sb, scratch);

        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_FLOAT_EQ (sa[i], sb[i]);
    }
}

TEST (SaturationStage, ProcessAllocatesNothing)
{
    SaturationStage stage;
    SampleBlock signal, scratch;
    signal.fill (2);
    rxb2test::ScopedAllocationCounter counter;

    for (int v = 0; v < 3; ++v)
    {
        stage.setVoicing (v);
        stage.process (signal, scratch);
        stage.processWithMeter (signal, scratch);
        stage.readMeter();
    }

    EXPECT_EQ (counter.count(), 0);
}
