/*
 * Runs the block operations of the detectors, smoothers, LFOs, delay lines and compressor core 64
 * times and requires that none of them allocates memory. All objects and buffers are set up first,
 * then an allocation counter is started, and its total is checked once the loop ends. Results are
 * never compared, so this guards real-time use and not the sound.
 */
#include "dsp/control/BlockLfo.h"
#include "dsp/dynamics/CompressorCore.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/control/Smoothers.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw::dsp;

namespace
{
    // Stands in for the processors that the reverse delay calls on its signal. The block and
    // in-place overloads do nothing and the sample version returns its input, so a counted
    // allocation cannot come from here.
    struct PassThrough
    {
        float processSample (float x) noexcept { return x; }
        void processInPlace (float*) noexcept {}
        void process (float*, int) noexcept {}
        void process (float*) noexcept {}
    };
}

TEST (DynamicsRealtime, NoBlockOperationAllocates)
{
    // Everything is built (and allocated) before the counter starts.
    EnvelopeDetector detector;
    PeakHoldFollower follower;
    follower.setSampleRate (48000.0f, 2);
    PeakMeter meter;
    BlockLfo lfo;
    FadeInLfo fadeLfo;
    SmoothedGain gain;
    SlewLimiter slew;
    GlideValue glide;
    BasicDelay line (262144);
    line.clear();
    DelayItem reverse (4096);
    ASSERT_TRUE (reverse.createReverseBuffer());
    reverse.clear();
    CombVariable comb (4096);
    comb.clear();
    DelayItemLFO lfoLine (4096);
    lfoLine.resetAtPhase (0.3f);
    CompressorCore core;
    core.reset();
    core.clearState();
    PassThrough pass;

    SampleBlock in[4], out[2], delays;

    for (auto& b : in)
        b.fill (2);

    // A ramp from 100 upwards gives processCombVaried a different delay for each sample.
    for (int i = 0; i < kBlockSize; ++i)
        delays[i] = 100.0f + static_cast<float> (i);

    rxb2test::ScopedAllocationCounter counter;

    for (int block = 0; block < 64; ++block)
    {
        detector.processStereo (in[0], in[1]);
        detector.processMono (in[0]);
        detector.processSilence();
        detector.advanceTime (10);
        follower.process (out[0], in);
        follower.processBlockPeak (in);
        meter.update (in[0]);
        meter.readDbAndReset();

        for (int shape = 0; shape < 7; ++shape)
        {
            lfo.set (2.0f, 0.3f, shape);
            lfo.next();
            lfo.valueAtOffset (0.25f);
        }

        fadeLfo.next();
        gain.setValue (0.5f);
        gain.next();
        slew.setTarget (1.0f);
        slew.next();
        glide.setTarget (2.0f);
        glide.step();

        line.write (in[0]);
        line.read (out[0].data(), 1000);
        line.readAdd (out[0].data(), 1000, 0.5f);
        line.readScaled (out[0].data(), 1000, 0.5f);
        // Each interpolated read returns a position that the next one takes as its second
        // argument, so p links the four calls and their order matters.
        int p = line.readLinear (out[0].data(), 8192 * 500, 510.5f, 1.0f);
        p = line.readLinearAdd (out[0].data(), p, 520.0f, 1.0f);
        p = line.readCubic (out[0].data(), p, 530.0f, 1.0f);
        line.readCubicAdd (out[0].data(), p, 540.0f, 1.0f);
        line.readWrite (out[1].data(), in[1].data());
        line.processComb (out[0].data(), in[0].data());
        line.processAllpass (out[0].data(), in[0].data());
        line.processCombVaried (out[0].data(), in[0].data(), delays.data());
        comb.process (out[0].data(), in[0].data(), 1500.0f);
        comb.processFiltered (out[0].data(), in[0].data(), 1400.0f);
        lfoLine.process (out[0].data(), in[0].data());
        lfoLine.processAllpass (out[0].data(), in[0].data());

        // The direction flips every eight blocks (0 to 7 reversed, 8 to 15 not), so switching is
        // counted too, while the delay grows from 300 to 363.
        reverse.setReverse (block % 16 < 8);
        reverse.setDelay (300 + block);
        reverse.processReverse (out[0].data(), in[0].data(), pass, 0.5f);
        reverse.processReverseChain (out[0].data(), in[0].data(), pass, pass, pass, 0.5f);

        core.process (out, in, block % 3);
    }

    // One total covers the whole loop, so a failure says that some call allocated but not which.
    EXPECT_EQ (counter.count(), 0);
}
