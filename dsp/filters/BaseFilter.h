#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw::dsp
{
    /** Shape of a second-order prototype's numerator (b2, b1, b0), used by the band matching. */
    enum class PrototypeType : int32_t
    {
        HighPass = 0,            // b2 only
        LowPass = 1,             // b0 only
        BandPass = 2,            // b1 only
        Notch = 3,               // b2 and b0
        General = 6,             // all three
        LinearNumerator = 7,     // b1 and b0
        NoConstantNumerator = 8, // b2 and b1
        Unmatched = 9            // all zero
    };

    /** Measures of a second-order prototype normalised to a2 = 1 (frequencies in rad/s). */
    struct PrototypeAnalysis
    {
        double gainScale = 1.0;
        double zeroTerm = 0.0;
        double zeroDamping = 0.0;
        double poleDamping = 0.0;
        double poleFrequency = 0.0;
        double nyquistMagnitude = 0.0;
    };

    /** The numerator's shape of a second-order prototype (b in rising powers, three entries). */
    PrototypeType classifyPrototype (const double* numerator) noexcept;

    /** The measures of a second-order prototype normalised to a2 = 1 (b, a in rising powers),
        with the magnitude taken at the Nyquist frequency of `sampleRate`. The arrays are not
        changed. BaseFilter::analysePrototype gives them for its own coefficients. */
    void analyseSecondOrder (const double* numerator, const double* denominator, double sampleRate,
                             PrototypeAnalysis& out) noexcept;

    //==============================================================================
    /** A double-precision filter of order `order` with its analog prototype and digital
    coefficients, meant for design and analysis (sample by sample, not for the models' audio
    path).

    Arrays hold coefficients in rising powers (of s for the prototype, of z^-1 for the digital
    filter). The constructor and the realloc operations allocate: call them off the audio
    thread. processSample() does not allocate.
*/
    class BaseFilter
    {
    public:
        BaseFilter();
        virtual ~BaseFilter() = default;

        /** Allocates the four coefficient arrays anew with order + 1 elements, cleared. */
        virtual void reallocCoefficients();
        /** Allocates the two histories anew with stateOrder + 1 elements, cleared. */
        virtual void reallocState();
        virtual void clearCoefficients();
        virtual void clearState();
        /** Copies the other filter's histories (as many values as both hold). */
        virtual void copyState (const BaseFilter& other);
        /** Runs processSample over `count` values. */
        virtual void processArray (const double* in, double* out, int count);
        virtual double processSample (double x) = 0;

        //==============================================================================
        /** Divides every prototype coefficient by the highest denominator coefficient q2. */
        void normaliseDenominator() noexcept;
        /** Multiplies the prototype numerator by x. */
        void scaleNumerator (double x) noexcept;
        /** Divides the numerator by the prototype's gain scale and returns that scale. */
        double normaliseGain() noexcept;
        /** The second-order prototype's magnitude at w rad/s. */
        double analogMagnitude (double w) const noexcept;
        /** The numerator's shape (second order; missing coefficients count as 0). */
        PrototypeType prototypeType() const noexcept;
        /** The measures of the (normalised) prototype; leaves the numerator as it was. */
        void analysePrototype (double sampleRate, PrototypeAnalysis& out) const noexcept;
        /** normaliseDenominator() then analysePrototype(). */
        void analyseNormalised (double sampleRate, PrototypeAnalysis& out) noexcept;

        int32_t order = 2;
        int32_t stateOrder = 2;

        std::vector<double> analogDenominator, analogNumerator;
        std::vector<double> digitalDenominator, digitalNumerator;
        std::vector<double> inputHistory, outputHistory;

    protected:
        static double at (const std::vector<double>& v, int i) noexcept { return i < (int) v.size() ? v[(std::size_t) i] : 0.0; }
    };

    //==============================================================================
    /** A second-order BaseFilter: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with b the digital
    numerator and a the digital denominator (a0 taken as 1). */
    class BiquadraticFilter : public BaseFilter
    {
    public:
        BiquadraticFilter() = default;

        void processArray (const double* in, double* out, int count) override;
        double processSample (double x) override;
    };
} // namespace tw::dsp
