/*
 * Turns the signal down by a gain computed from its own already reduced output. The envelope
 * applied to a sample comes from the samples before it and carries over between blocks. The input
 * gain acts ahead of this loop and the output gain after it, so the output gain changes how hard
 * the clipper is driven but not the envelope.
 */
#include "dsp/dynamics/EnvelopeLimiter.h"

#include <cmath>

namespace tw::dsp
{
    EnvelopeLimiter::EnvelopeLimiter() noexcept
    {
        setSampleRate (44100.0f);
    }

    void EnvelopeLimiter::setSampleRate (float rate) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;

        // These calls overwrite earlier times and limits, so custom values must be set after the
        // rate.
        setAttack (0.3f);
        setRelease (0.07f);
        setClip (1.4f);
    }

    void EnvelopeLimiter::setAttack (float seconds) noexcept
    {
        if (seconds > 0.0f)
            attackFactor = 1.0f - std::pow (10.0f, -2.0f / (sampleRate * seconds));
    }

    void EnvelopeLimiter::setRelease (float seconds) noexcept
    {
        if (seconds > 0.0f)
            releaseCoefficient = std::pow (10.0f, -2.0f / (sampleRate * seconds));
    }

    void EnvelopeLimiter::setReleaseTimeConstant (float seconds) noexcept
    {
        if (seconds > 0.0f)
            releaseCoefficient = std::pow (2.718f, -1.0f / (sampleRate * seconds));
    }

    void EnvelopeLimiter::setClip (float limit) noexcept
    {
        clipper.setup (limit, -limit, Clipper::quadraticKnee, 0.5f * limit, -0.5f * limit);
    }

    void EnvelopeLimiter::process (SampleBlock& block, float gain) noexcept
    {
        float* x = block.data();
        blockScale (x, inputGain * gain);
        float e = envelope;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // A steady input of 1 settles near 0.42, where envelope and output agree: exp (-12 *
            // 0.42^3) is about 0.41.
            const float y = x[i] * std::exp (-12.0f * e * e * e);
            const float d = std::abs (y) - e;
            e = d < 0.0f ? releaseCoefficient * e : e + attackFactor * d;
            x[i] = y;
        }

        // The comparison also drops a NaN (from a damaged input) instead of keeping it forever.
        envelope = e >= 1.0e-5f ? e : 0.0f;
        blockScale (x, outputGain);
        clipper.process (x, kBlockSize);
    }
} // namespace tw::dsp
