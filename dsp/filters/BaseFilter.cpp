/*
 * Keeps a filter's analog prototype, digital coefficients and sample histories in vectors, and
 * measures the prototype's gain, poles and zeros. Measuring copies the lowest three coefficients
 * into small arrays and hands them to free functions, so the same analysis also works without a
 * filter object. Those formulas take the highest denominator coefficient as 1, so
 * normaliseDenominator has to run before their results mean anything. Running samples is separate:
 * processSample reads only the digital coefficients and the histories, and nothing here derives
 * the former from the prototype.
 */
#include "dsp/filters/BaseFilter.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    BaseFilter::BaseFilter()
    {
        // Both orders default to 2, so a new filter holds three zeros in each vector. A later
        // change of order or stateOrder takes effect only once the matching realloc function is
        // called.
        BaseFilter::reallocCoefficients();
        BaseFilter::reallocState();
    }

    void BaseFilter::reallocCoefficients()
    {
        // An order of -1 or less gives empty vectors, which at() reads as zeros.
        const auto n = (size_t) std::max (0, order + 1);
        analogDenominator.assign (n, 0.0);
        analogNumerator.assign (n, 0.0);
        digitalDenominator.assign (n, 0.0);
        digitalNumerator.assign (n, 0.0);
    }

    void BaseFilter::reallocState()
    {
        const auto n = (size_t) std::max (0, stateOrder + 1);
        inputHistory.assign (n, 0.0);
        outputHistory.assign (n, 0.0);
    }

    void BaseFilter::clearCoefficients()
    {
        std::fill (analogDenominator.begin(), analogDenominator.end(), 0.0);
        std::fill (analogNumerator.begin(), analogNumerator.end(), 0.0);
        std::fill (digitalDenominator.begin(), digitalDenominator.end(), 0.0);
        std::fill (digitalNumerator.begin(), digitalNumerator.end(), 0.0);
    }

    void BaseFilter::clearState()
    {
        std::fill (inputHistory.begin(), inputHistory.end(), 0.0);
        std::fill (outputHistory.begin(), outputHistory.end(), 0.0);
    }

    void BaseFilter::copyState (const BaseFilter& other)
    {
        // If this filter holds the longer history, its oldest entries keep their previous values.
        const auto n = std::min (inputHistory.size(), other.inputHistory.size());
        std::copy_n (other.inputHistory.begin(), n, inputHistory.begin());
        const auto m = std::min (outputHistory.size(), other.outputHistory.size());
        std::copy_n (other.outputHistory.begin(), m, outputHistory.begin());
    }

    void BaseFilter::processArray (const double* in, double* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample (in[i]);
    }

    //==============================================================================
    void BaseFilter::normaliseDenominator() noexcept
    {
        // Taken by value because the second loop overwrites this very element. It must not be 0.
        const double q2 = at (analogDenominator, 2);

        for (auto& p : analogNumerator)
            p /= q2;

        for (auto& q : analogDenominator)
            q /= q2;
    }

    void BaseFilter::scaleNumerator (double x) noexcept
    {
        for (auto& p : analogNumerator)
            p *= x;
    }

    double BaseFilter::normaliseGain() noexcept
    {
        PrototypeAnalysis analysis;
        // The gain scale does not depend on the sample rate, so 0 will do; only the unused Nyquist
        // magnitude is affected.
        analysePrototype (0.0, analysis);
        const double scale = analysis.gainScale;
        scaleNumerator (1.0 / scale);
        return scale;
    }

    double BaseFilter::analogMagnitude (double w) const noexcept
    {
        const double p0 = at (analogNumerator, 0), p1 = at (analogNumerator, 1), p2 = at (analogNumerator, 2);
        const double q0 = at (analogDenominator, 0), q1 = at (analogDenominator, 1), q2 = at (analogDenominator, 2);
        // With s = jw, s^2 becomes -w^2: the even powers form the real part and the odd power the
        // imaginary part.
        const double nr = p0 - p2 * w * w, ni = p1 * w;
        const double dr = q0 - q2 * w * w, di = q1 * w;
        return std::sqrt ((ni * ni + nr * nr) / (di * di + dr * dr));
    }

    PrototypeType classifyPrototype (const double* b) noexcept
    {
        // The comparison with 0 is exact, so a tiny leftover coefficient changes the type. The
        // tests below run from three coefficients down to one, and the single tests rely on the
        // pairs having been ruled out.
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

        // The scale is the gain at high frequencies when b2 is present without b0, and the gain at
        // DC when b0 is present. For b = {8, 0, 2} and a0 = 4 it is 2, leaving a numerator of {4,
        // 0, 1}.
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
            // With b0 scaled to a0, the zeros lie at poleFrequency / zeroTerm.
            default: out.zeroTerm = std::sqrt (n2); break;
        }

        // The numerator's counterpart of poleDamping. For b = {4, 6, 4} and a = {4, 2, 1} the pole
        // frequency is 2 and zeroTerm is 2, so this is 6 / (2 * 2) = 1.5, matching 4 (s^2 + 1.5 s
        // + 1).
        out.zeroDamping = type == PrototypeType::General ? n1 / (out.zeroTerm * out.poleFrequency) : 0.0;

        // Nyquist in rad/s, 2 pi times half the sample rate. The magnitude is that of the scaled
        // numerator, so gainScale is not included in it.
        const double wN = M_PI * sampleRate;
        const double nr = n0 - n2 * wN * wN, ni = n1 * wN;
        const double dr = a[0] - a[2] * wN * wN, di = a[1] * wN;
        out.nyquistMagnitude = std::sqrt ((ni * ni + nr * nr) / (di * di + dr * dr));
    }

    PrototypeType BaseFilter::prototypeType() const noexcept
    {
        const double b[3] = { at (analogNumerator, 0), at (analogNumerator, 1), at (analogNumerator, 2) };
        return classifyPrototype (b);
    }

    void BaseFilter::analysePrototype (double sampleRate, PrototypeAnalysis& out) const noexcept
    {
        const double b[3] = { at (analogNumerator, 0), at (analogNumerator, 1), at (analogNumerator, 2) };
        const double a[3] = { at (analogDenominator, 0), at (analogDenominator, 1), at (analogDenominator, 2) };
        analyseSecondOrder (b, a, sampleRate, out);
    }

    void BaseFilter::analyseNormalised (double sampleRate, PrototypeAnalysis& out) noexcept
    {
        normaliseDenominator();
        analysePrototype (sampleRate, out);
    }

    //==============================================================================
    void BiquadraticFilter::processArray (const double* in, double* out, int count)
    {
        // The qualified call skips virtual dispatch, so a subclass that overrides only
        // processSample is not reached from here.
        for (int i = 0; i < count; ++i)
            out[i] = BiquadraticFilter::processSample (in[i]);
    }

    double BiquadraticFilter::processSample (double x)
    {
        // History index = delay in samples: [0] the newest value, [1] one sample older ...
        auto& xh = inputHistory;
        auto& yh = outputHistory;

        if (xh.size() < 3 || yh.size() < 3 || digitalNumerator.size() < 3 || digitalDenominator.size() < 3)
            return x; // not a second-order layout

        // The oldest value moves first; the other order would copy the new sample into every slot.
        xh[2] = xh[1];
        xh[1] = xh[0];
        xh[0] = x;

        const auto& b = digitalNumerator;
        const auto& a = digitalDenominator;
        // The output history has not been shifted yet, so yh[0] is still the previous output,
        // while xh[0] is already the current input.
        const double y = b[0] * xh[0] + b[1] * xh[1] + b[2] * xh[2] - a[1] * yh[0] - a[2] * yh[1];

        yh[2] = yh[1];
        yh[1] = yh[0];
        yh[0] = y;
        return y;
    }
} // namespace tw::dsp
