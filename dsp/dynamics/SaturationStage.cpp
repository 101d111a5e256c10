/*
 * Builds harmonics from the filtered signal in a scratch block and adds them back, one block at a
 * time. The voicing fixes two things that must agree: the clipper and tone filter designs, made
 * when it is set, and the order in which process runs them. Drive setters only move a target,
 * which process approaches once per block. The meter reads the harmonics that process leaves in
 * scratch, so it has to be updated straight afterwards.
 */
#include "dsp/dynamics/SaturationStage.h"

#include <cmath>

namespace tw::dsp
{
    SaturationStage::SaturationStage() noexcept
    {
        postFilter.setUnity();
        inputFilter.setUnity();
        outputFilter.setUnity();
        setSampleRate (44100.0f);
        reset();
    }

    void SaturationStage::setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        postFilter.setSampleRate (rate);
        inputFilter.setSampleRate (rate);
        outputFilter.setSampleRate (rate);
        toneFilter.setSampleRate (rate);
        // The tone filter's cutoffs are given in hertz, so it is designed again, and only after it
        // holds the new rate.
        setVoicing (voicing);
    }

    void SaturationStage::setVoicing (int newVoicing) noexcept
    {
        // Values such as -1 or 7 are stored as 2, so the getter agrees with the default branch
        // that both switches take.
        voicing = (newVoicing == 0 || newVoicing == 1) ? newVoicing : 2;

        switch (voicing)
        {
            case 0:
                clipper.setup (1.3f, -1.3f, Clipper::quadraticKnee, 0.7f, -0.7f);
                toneFilter.designLowPass (5500.0f, 1.42f);
                break;
            case 1:
                clipper.setup (16.0f, -12.0f, Clipper::quadraticKnee, 0.0f, 0.0f);
                toneFilter.designLowPass (5500.0f, 1.42f);
                break;
            default:
                clipper.setup (1.7f, -1.7f, Clipper::quadraticKnee, 1.5f, -1.5f);
                toneFilter.designLowPass (8000.0f, 1.7f);
                break;
        }
    }

    void SaturationStage::setPolynomial (float p0, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        poly[0] = p0;
        poly[1] = p1;
        poly[2] = p2;
        poly[3] = p3;
        poly[4] = p4;
        poly[5] = p5;
    }

    void SaturationStage::setDrive (float parameter) noexcept
    {
        driveParameter = parameter;
        driveTarget = drivePreFactor * driveParameter * drivePostFactor;
    }

    void SaturationStage::setDriveFactors (float preFactor, float postFactor) noexcept
    {
        drivePreFactor = preFactor;
        drivePostFactor = postFactor;
        driveTarget = drivePreFactor * driveParameter * drivePostFactor;
    }

    // The clipper and tone coefficients arrive already designed, so the voicing number is copied
    // without calling setVoicing. The smoothed drive is not copied and glides from this stage's
    // own value.
    void SaturationStage::copySettings (const SaturationStage& other) noexcept
    {
        sampleRate = other.sampleRate;
        clipper = other.clipper;
        postFilter.copyCoefficients (other.postFilter);
        inputFilter.copyCoefficients (other.inputFilter);
        outputFilter.copyCoefficients (other.outputFilter);
        toneFilter.copyCoefficients (other.toneFilter);
        voicing = other.voicing;

        for (int i = 0; i < 6; ++i)
            poly[i] = other.poly[i];

        driveScale = other.driveScale;
        setDrive (other.driveTarget);
    }

    void SaturationStage::process (SampleBlock& signal, SampleBlock& scratch) noexcept
    {
        float* __restrict s = signal.data();
        float* __restrict h = scratch.data();

        inputFilter.processInPlace (s);

        // One smoothing step per block keeps the gain constant within a block: towards a target of
        // 0 it runs 1, 0.92, 0.8464. The decay alone would linger at tiny values, so these become
        // 0.
        driveGain += (driveTarget - driveGain) * 0.08f;
        if (std::abs (driveGain) < 1.0e-6f)
            driveGain = 0.0f;

        const float g = driveScale * driveGain;

        switch (voicing)
        {
            // The driven copy lives in scratch and s stays undriven for the final sum. With p0 =
            // 0.2 and the other coefficients 0, a filtered sample of 0.5 yields 0.25 * 0.2 = 0.05.
            case 0:
            {
                blockCopyScaled (h, s, g);
                clipper.process (h, kBlockSize);
                toneFilter.processInPlace (h);
                const float p0 = poly[0], p1 = poly[1], p2 = poly[2];

                for (int i = 0; i < kBlockSize; ++i)
                {
                    const float x = h[i];
                    h[i] = x * x * (p0 + x * (p1 + x * p2));
                }
                break;
            }
            case 1:
                blockCopyScaled (h, s, g);
                toneFilter.processInPlace (h);
                clipper.processResidual (h);
                break;
            default:
            {
                // Drive and clipping change s itself here, so the final sum carries the driven
                // signal. The copy to scratch must follow the clipper.
                blockScale (s, g);
                clipper.process (s, kBlockSize);
                scratch.copyFrom (signal);
                toneFilter.processInPlace (h);
                const float p0 = poly[0], p1 = poly[1], p2 = poly[2], p3 = poly[3], p4 = poly[4], p5 = poly[5];

                for (int i = 0; i < kBlockSize; ++i)
                {
                    const float x = h[i];
                    h[i] = x * x * (p0 + x * (p1 + x * (p2 + x * (p3 + x * (p4 + x * p5)))));
                }
                break;
            }
        }

        postFilter.processInPlace (h);
        blockAdd (s, h);
        outputFilter.processInPlace (s);
    }

    void SaturationStage::processWithMeter (SampleBlock& signal, SampleBlock& scratch) noexcept
    {
        process (signal, scratch);

        const float decay = sampleRate <= 48000.0f ? 0.995f : 0.9978f;
        // The meter accumulates: a constant peak of 0.01 at decay 0.995 settles at 0.005 * 0.995 /
        // 0.005 = 0.995.
        meter = (scratch.peak() * 0.5f + meter) * decay;

        if (meter < 1.0e-7f)
            meter = 0.0f;
    }

    float SaturationStage::readMeter() noexcept
    {
        // Reading changes the meter, so more frequent calls make it fall faster: 1, 0.98, 0.9604.
        meter -= meter * 0.02f;

        if (meter < 1.0e-7f)
            meter = 0.0f;

        return meter;
    }

    void SaturationStage::reset() noexcept
    {
        postFilter.clear();
        inputFilter.clear();
        outputFilter.clear();
        toneFilter.clear();
        meter = 0.0f;
    }
} // namespace tw::dsp
