/*
 * Turns the peak level of each 32-sample block into a per-sample gain curve. The setters turn
 * seconds and decibels into coefficients and counts, and setSampleRate runs them again for a new
 * rate. process picks rise or fall once per block from the hold counter and carries the gain into
 * the next block.
 */
#include "dsp/control/GateEnvelope.h"

#include <cmath>
#include <limits>

namespace tw::dsp
{
    GateEnvelope::GateEnvelope() noexcept
    {
        setSampleRate (44100.0f);
        reset();
    }

    void GateEnvelope::setSampleRate (float rate) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;

        setThresholdDb (thresholdDb);
        setAttack (attackTime);
        setRelease (releaseTime);
        setHold (holdTime);
    }

    void GateEnvelope::setThresholdDb (float db) noexcept
    {
        thresholdDb = db;
        threshold = std::pow (10.0f, db / 20.0f);
    }

    void GateEnvelope::setAttack (float seconds) noexcept
    {
        attackTime = seconds;
        // A time of 0 (or less) opens at once.
        attackCoef = seconds > 0.0f ? 1.0f - std::pow (10.0f, -2.0f / (sampleRate * seconds)) : 1.0f;
    }

    // Multiplying by this coefficient sampleRate * seconds times gives 10^-2, which is -40 dB; the
    // attack uses the same power for the distance left to 1.
    void GateEnvelope::setRelease (float seconds) noexcept
    {
        releaseTime = seconds;
        releaseCoef = seconds > 0.0f ? std::pow (10.0f, -2.0f / (sampleRate * seconds)) : 0.0f;
    }

    void GateEnvelope::setHold (float seconds) noexcept
    {
        holdTime = seconds;
        const double samples = std::floor ((double) sampleRate * (double) seconds);
        // Half the int range leaves room for process to add one more block without overflow.
        holdSamples = samples > 0.0 ? (int) std::min (samples, (double) std::numeric_limits<int>::max() / 2) : 0;
    }

    void GateEnvelope::process (SampleBlock& gainOut, const SampleBlock& in) noexcept
    {
        if (blockPeak (in.data()) > threshold)
            holdCounter = 0;
        else if (holdCounter < holdSamples)
            holdCounter += kBlockSize; // stops counting once past the hold: no overflow in long silences

        float g = gain;

        // With the default 4410 hold samples, the 138th quiet block brings the counter to 4416 and
        // starts the fall.
        if (holdCounter < holdSamples)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                g += (1.0f - g) * attackCoef;
                gainOut[i] = g;
            }
        }
        else
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                g *= releaseCoef;
                gainOut[i] = g;
            }
        }

        gain = g < 0.00001f ? 0.0f : g;
    }

    void GateEnvelope::reset() noexcept
    {
        gain = 0.0f;
        holdCounter = 0;
    }
} // namespace tw::dsp
