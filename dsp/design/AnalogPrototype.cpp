#include "dsp/design/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    void AnalogPrototype::copyFrom (const BaseFilter& filter) noexcept
    {
        order = filter.order;
        const auto copy = [] (const std::vector<double>& from, double* to)
        {
            std::fill (to, to + maxOrder + 1, 0.0);
            std::copy_n (from.begin(), std::min<std::size_t> (from.size(), maxOrder + 1), to);
        };
        copy (filter.analogDenominator, analogDenominator);
        copy (filter.analogNumerator, analogNumerator);
        copy (filter.digitalDenominator, digitalDenominator);
        copy (filter.digitalNumerator, digitalNumerator);
    }

    void AnalogPrototype::copyTo (BaseFilter& filter) const noexcept
    {
        const auto copy = [] (const double* from, std::vector<double>& to)
        { std::copy_n (from, std::min<std::size_t> (to.size(), maxOrder + 1), to.begin()); };
        copy (analogDenominator, filter.analogDenominator);
        copy (analogNumerator, filter.analogNumerator);
        copy (digitalDenominator, filter.digitalDenominator);
        copy (digitalNumerator, filter.digitalNumerator);
    }

    PrototypeType classifyPrototype (const double* b) noexcept
    {
        const bool has2 = b[2] != 0.0, has1 = b[1] != 0.0, has0 = b[0] != 0.0;

        if (has2 && has1 && has0)
            return PrototypeType::General;
        if (has2 && has1)
            return PrototypeType::NoConstantNumerator;
        if (has2 && has0)
            return PrototypeType::Notch;
        if (has1 && has0)
            return PrototypeType::LinearNumerator;
        if (has2)
            return PrototypeType::HighPass;
        if (has1)
            return PrototypeType::BandPass;
        if (has0)
            return PrototypeType::LowPass;
        return PrototypeType::Unmatched;
    }

    void analyseSecondOrder (const double* b, const double* a, double sampleRate, PrototypeAnalysis& out) noexcept
    {
        const auto type = classifyPrototype (b);

        switch (type)
        {
            case PrototypeType::HighPass:
            case PrototypeType::NoConstantNumerator: out.gainScale = b[2]; break;
            case PrototypeType::BandPass: out.gainScale = b[1] / std::sqrt (a[0]); break;
            case PrototypeType::Unmatched: out.gainScale = 1.0; break;
            default: out.gainScale = b[0] / a[0]; break;
        }

        const double n0 = b[0] / out.gainScale, n1 = b[1] / out.gainScale, n2 = b[2] / out.gainScale;

        out.poleFrequency = std::sqrt (a[0]);
        out.poleDamping = a[1] / out.poleFrequency;

        switch (type)
        {
            case PrototypeType::HighPass: out.zeroTerm = 1.0; break;
            case PrototypeType::LowPass:
            case PrototypeType::BandPass:
            case PrototypeType::Unmatched: out.zeroTerm = 0.0; break;
            case PrototypeType::LinearNumerator:
            case PrototypeType::NoConstantNumerator: out.zeroTerm = n1 / out.poleFrequency; break;
            default: out.zeroTerm = std::sqrt (n2); break;
        }

        out.zeroDamping = type == PrototypeType::General ? n1 / (out.zeroTerm * out.poleFrequency) : 0.0;

        const double wN = M_PI * sampleRate;
        const double nr = n0 - n2 * wN * wN, ni = n1 * wN;
        const double dr = a[0] - a[2] * wN * wN, di = a[1] * wN;
        out.nyquistMagnitude = std::sqrt ((ni * ni + nr * nr) / (di * di + dr * dr));
    }
} // namespace tw::dsp
