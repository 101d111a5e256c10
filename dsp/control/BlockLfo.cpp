#include "dsp/control/BlockLfo.h"

#include "dsp/blocks/SampleBlock.h"

#include <cmath>

namespace tw::dsp
{
    namespace
    {
        // Slightly below pi / 2^31; used as it stands so that the sine reaches its peaks where the
        // other shapes do.
        constexpr float phaseToRadians = 1.4628749e-9f;
        constexpr float phaseToUnit = 1.0f / 2147483648.0f; // 2^-31

        /** trunc (x) as a signed 32-bit phase step; out-of-range and non-finite values are clamped
        (NaN gives 0), then stored in two's complement. */
        uint32_t stepFromUnits (double x) noexcept
        {
            if (! (x == x))
                return 0u;

            if (x >= 2147483647.0)
                x = 2147483647.0;
            else if (x <= -2147483648.0)
                x = -2147483648.0;

            const auto signedStep = static_cast<int32_t> (x); // truncates toward zero
            return static_cast<uint32_t> (signedStep);
        }

        // The phase arithmetic is single precision, as the stored fields are: the default step is
        // then trunc (float (1/1378.125) * 4294901760) = 3116482.

        /** The phase step per block for a block period (s) and a rate (Hz). */
        uint32_t stepFor (float period, float rateHz) noexcept
        {
            return stepFromUnits (static_cast<double> (period * 4294901760.0f * rateHz));
        }

        /** trunc ((p - 0.5) * 4294901760) phase units, wrapped modulo 2^32. */
        uint32_t unitsFromCycles (float p) noexcept
        {
            return BlockLfo::wrapUnits (static_cast<double> ((p - 0.5f) * 4294901760.0f));
        }

        float noiseValue() noexcept
        {
            const uint32_t n = noiseGenerator.next();
            return static_cast<float> (n & 0x3fffffffu) * (1.0f / 536870912.0f) - 1.0f;
        }

        float triangleAt (int32_t signedPhase) noexcept
        {
            const float x = static_cast<float> (signedPhase) * phaseToUnit;
            return 2.0f * (std::abs (x) - 0.5f);
        }
    }

    //==============================================================================
    uint32_t BlockLfo::wrapUnits (double units) noexcept
    {
        if (! std::isfinite (units))
            return 0u;

        double t = std::trunc (units);
        t = std::fmod (t, 4294967296.0);

        if (t < 0.0)
            t += 4294967296.0;

        if (t >= 4294967296.0) // fmod of a value just below -2^32 can round up to 2^32
            t = 0.0;

        return static_cast<uint32_t> (t);
    }

    BlockLfo::BlockLfo() noexcept
    {
        updateSkewLines();
        next();
    }

    void BlockLfo::set (float rateHz, float newSkew, int newShape) noexcept
    {
        rate = rateHz;
        skew = newSkew;
        shape = newShape;
        increment = stepFor (period, rate);
        updateSkewLines();
    }

    void BlockLfo::updateSkewLines() noexcept
    {
        // Skew 0 or 1 would make one of the two lines vertical (a division by zero), so the
        // breakpoint is kept a little inside the cycle.
        float s = skew;

        if (! (s >= minimumSkew)) // also catches NaN
            s = minimumSkew;
        else if (s > 1.0f - minimumSkew)
            s = 1.0f - minimumSkew;

        const float d = 2.0f * s - 1.0f;
        breakpoint = static_cast<int32_t> (d * 2147450880.0f);
        slopeUp = 2.0f / (d + 1.0f);
        offsetUp = slopeUp - 1.0f;
        slopeDown = -2.0f / (1.0f - d);
        offsetDown = 2.0f * d / (1.0f - d) + 1.0f;
    }

    void BlockLfo::setRate (float rateHz) noexcept
    {
        rate = rateHz;
        updateIncrement();
    }

    void BlockLfo::updateIncrement() noexcept
    {
        const float r = synced ? tempo / (division * 240.0f) : rate;
        increment = stepFor (period, r);
    }

    void BlockLfo::setSampleRate (float sampleRate) noexcept
    {
        if (! (sampleRate > 0.0f) || ! std::isfinite (sampleRate))
            return;

        blockRate = sampleRate / 32.0f;
        period = 32.0f / sampleRate;
        updateIncrement();
    }

    float BlockLfo::setPhase (float p) noexcept
    {
        phaseOffset = p;
        phase = unitsFromCycles (p);
        return next();
    }

    float BlockLfo::next() noexcept
    {
        const float value = valueAt (phase);
        phase += increment;
        return value;
    }

    float BlockLfo::valueAtOffset (float p) noexcept
    {
        const float value = valueAt (phase + unitsFromCycles (p));
        phase += increment;
        return value;
    }

    float BlockLfo::valueAt (uint32_t atPhase) noexcept
    {
        const int32_t sp = toSigned (atPhase);

        switch (shape)
        {
            case 0:
                return triangleAt (sp);

            case 1:
                return sp < 0 ? -1.0f : 1.0f;

            case 2:
                return static_cast<float> (sp) * phaseToUnit;

            case 3:
                return std::sin (static_cast<float> (sp) * phaseToRadians);

            case 4:
            {
                // A new value whenever this block's step crosses a sign change of the phase
                // (at the top and in the middle of the cycle).
                const int32_t nextPhase = toSigned (atPhase + increment);

                if ((sp < 0) != (nextPhase < 0))
                    held = noiseValue();

                return held;
            }

            case 5:
            {
                const float x = static_cast<float> (sp) * phaseToUnit;
                return sp < breakpoint ? slopeUp * x + offsetUp
                                       : slopeDown * x + offsetDown;
            }

            case 6:
                return -std::cos (static_cast<float> (sp) * phaseToRadians) * skew
                       + triangleAt (sp) * (1.0f - skew);

            default:
                return 0.0f;
        }
    }

    //==============================================================================
    void FadeInLfo::setSampleRate (float sampleRate) noexcept
    {
        if (! (sampleRate > 0.0f) || ! std::isfinite (sampleRate))
            return;

        blockRate = sampleRate / 32.0f;
        period = 32.0f / sampleRate;
        increment = stepFor (period, rate);
    }

    void FadeInLfo::set (int newShape, float rateHz, float fadeTimeSeconds) noexcept
    {
        shape = newShape;
        rate = rateHz;
        increment = stepFor (period, rate);

        const double blocks = static_cast<double> (blockRate) * static_cast<double> (fadeTimeSeconds);
        fadeCounter = (blocks >= 1.0 && blocks < 2147483647.0) ? static_cast<int32_t> (blocks) : 0;

        if (fadeCounter > 0)
        {
            fadeFactor = static_cast<float> (std::pow (10.0, 2.0 / fadeCounter));
            fadeGain = 0.01f;
        }
        else
        {
            fadeFactor = 1.0f;
            fadeGain = 1.0f;
        }
    }

    void FadeInLfo::setPhase (float p) noexcept
    {
        phase = unitsFromCycles (p);
    }

    float FadeInLfo::next() noexcept
    {
        const int32_t sp = BlockLfo::toSigned (phase);
        float value = 0.0f;

        switch (shape)
        {
            case 0: value = triangleAt (sp); break;
            case 1: value = sp < 0 ? -1.0f : 1.0f; break;
            case 2: value = static_cast<float> (sp) * phaseToUnit; break;
            case 3: value = std::sin (static_cast<float> (sp) * phaseToRadians); break;
            default: break;
        }

        phase += increment;

        if (fadeCounter > 0)
        {
            --fadeCounter;
            fadeGain *= fadeFactor;
            return value * fadeGain;
        }

        return value;
    }
} // namespace tw::dsp
