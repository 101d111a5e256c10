#include "dsp/dynamics/DiodeClipper.h"

#include <cmath>

namespace tw::dsp
{
    DiodeClipper::DiodeClipper() noexcept
    {
        setup (200.0f, -110.0f, quadraticKnee, 90.0f, -60.0f);
        setNetwork (22000.0f, 4.7e-6f, 220000.0f);
    }

    void DiodeClipper::setSampleRate (float rate) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;
        setNetwork (seriesR, capacitance, shuntR);
    }

    void DiodeClipper::setNetwork (float newSeriesR, float newCapacitance, float newShuntR) noexcept
    {
        // Non-positive parts would divide by zero or make the network active: keep the last ones.
        if (! (newSeriesR > 0.0f && newCapacitance > 0.0f && newShuntR > 0.0f))
            return;

        seriesR = newSeriesR;
        capacitance = newCapacitance;
        shuntR = newShuntR;
        divider = shuntR / (seriesR + shuntR);
        capStep = 0.5f / (sampleRate * capacitance);
    }

    int DiodeClipper::process (float* samples, int count) noexcept
    {
        float v = capVoltage, last = lastCurrent;

        for (int n = 0; n < count; ++n)
        {
            const float x = samples[n];
            const float clipped = evaluateSoft (divider * (x - v));
            const float i = (x - v - clipped) / seriesR;
            v += (last + i) * capStep;
            last = i;
            samples[n] = clipped;
        }

        // A damaged input must not leave the capacitor charged with a NaN for good.
        if (! std::isfinite (v) || ! std::isfinite (last))
            v = last = 0.0f;

        capVoltage = v;
        lastCurrent = last;
        return count;
    }
} // namespace tw::dsp
