/*
 * Rewrites the analog coefficients of first- and second-order prototypes in place, ahead of a
 * bilinear transform. First-order ones use closed formulas; second-order ones are classified,
 * measured, corrected by table lookups and rebuilt from the corrected measures. The second-order
 * path works on local copies and writes back after its last check, so an early return leaves the
 * prototype as it was. The BaseFilter overloads copy into an AnalogPrototype, run the same code
 * and copy the result back.
 */
#include "dsp/design/EqBandMatching.h"

#include "dsp/design/EqMatchTables.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    void matchFirstOrderPrototype (AnalogPrototype& p, double sampleRate) noexcept
    {
        double* b = p.analogNumerator;
        double* a = p.analogDenominator;
        // Nyquist in rad/s, about 150796 at 48 kHz.
        const double wN = 3.1415927410125732 * sampleRate;

        // The formulas below work with a constant term of 0 or more; its sign is put back when the
        // result is written.
        const bool negative = b[0] < 0.0;
        double b0 = std::abs (b[0]), b1 = b[1];

        // The larger of the gain at DC (b0 / a0) and the gain at infinite frequency (b1 / a1).
        // Dividing by it brings the larger one to 1, and the results are multiplied by it again.
        // a[0] and a[1] must not be 0.
        const double scale = std::max (b0 / a[0], b1 / a[1]);
        b0 /= scale;
        b1 /= scale;

        // Magnitude of the scaled prototype at Nyquist, taken before b1 is adjusted below.
        const double m = std::sqrt ((b0 * b0 + (b1 * wN) * (b1 * wN)) / (a[0] * a[0] + (a[1] * wN) * (a[1] * wN)));

        // Keeps the division for wz finite when the prototype has no s term in its numerator.
        if (std::abs (b1) < 1.0e-8)
            b1 = 9.99999993922529e-9;

        // Corner frequencies of the zero and the pole in rad/s; their order selects the formula.
        const double wz = b0 / b1;
        const double wp = a[0] / a[1];
        double nb0, nb1, na0;

        if (wz < 1.0e-6)
        {
            // The zero is at DC or close to it, and is set to exactly 0. The factor falls as the
            // pole rises: 0.9625 for a pole at half of Nyquist, held at 0.75 from about 3.3 times
            // Nyquist.
            const double u = std::max (0.75, 1.0 - 0.07500000298023224 * wp / wN) * m;
            nb1 = u * scale;
            nb0 = 0.0;
            na0 = u * wp;
        }
        else
        {
            // The bilinear transform maps infinite s onto Nyquist, so with a1 = 1 this coefficient
            // becomes the gain there: the analog magnitude m.
            nb1 = m * scale;

            if (wz < wp)
            {
                // Here and in the branch below, nb0 / na0 stays (b0 / a0) * scale, so the gain at
                // DC does not change while the pole moves.
                nb0 = m * wz * scale;
                na0 = m * wz / (b0 / a[0]);
            }
            else
            {
                // 0.935 for a pole at half of Nyquist, held at 0.35 from 5 times Nyquist upwards.
                const double u = std::max (0.3499999940395355, 1.0 - 0.12999999523162842 * wp / wN);
                nb0 = (b0 / a[0]) * wp * u * scale;
                na0 = u * wp;
            }
        }

        b[0] = negative ? -nb0 : nb0;
        b[1] = nb1;
        a[0] = na0;
        a[1] = 1.0;
    }

    namespace
    {
        constexpr double fittedLevelLimit = 24.0; // the level axis of the correction tables, in dB

        double clampToFittedLevels (double level) noexcept { return std::clamp (level, -fittedLevelLimit, fittedLevelLimit); }

        /** 0 at a pole frequency of fs / 1000 (Nyquist / 500), 1 at 2 x Nyquist. */
        double frequencyCoordinate (double poleFrequency, double sampleRate) noexcept
        {
            return std::log10 (500.0 * poleFrequency / (M_PI * sampleRate)) / 3.0;
        }

        /** 0 at damping 0.1, 1 at damping 10. */
        double dampingCoordinate (double damping) noexcept { return std::log10 (10.0 * damping) / 2.0; }

        /** The level coordinate in dB (40 or 20 log10 of the zero term). A zero term of 0 (a
            numerator term that underflowed) would give the log of 0: it is held at 1e-6. */
        double levelCoordinate (double zeroTerm, double dbPerDecade) noexcept
        {
            // The tables are fitted for levels of -24 to +24 dB: far outside it, the tables'
            // linear extrapolation gives factors that are far off (a section whose zeros lie
            // decades below its poles came out 8 dB low), so the level is held at the edge.
            const double level = dbPerDecade * std::log10 (std::max (zeroTerm, 1.0e-6));
            // An infinite level is passed on as it is: clamping would turn it into an ordinary 24
            // and hide it from the caller's check.
            return std::isfinite (level) ? clampToFittedLevels (level) : level;
        }

        bool allFinite (std::initializer_list<double> values) noexcept
        {
            for (double v : values)
                if (! std::isfinite (v))
                    return false;
            return true;
        }
    } // namespace

    void matchSecondOrderPrototype (AnalogPrototype& p, double sampleRate) noexcept
    {
        double* b = p.analogNumerator;
        double* a = p.analogDenominator;
        const auto type = classifyPrototype (b);
        const auto& t = eqMatchTables();

        // A null general[0] means that the tables are not built or are already freed. The test of
        // a[2] guards the divisions below.
        if (type == PrototypeType::Unmatched || t.general[0] == nullptr || a[2] == 0.0)
            return;

        // Normalised to a2 = 1, measured; a prototype whose measures are not finite (an unstable
        // or sign-flipped one, for instance) goes through the plain transform unchanged.
        double nb[3] { b[0] / a[2], b[1] / a[2], b[2] / a[2] };
        const double na[3] { a[0] / a[2], a[1] / a[2], 1.0 };

        PrototypeAnalysis m;
        analyseSecondOrder (nb, na, sampleRate, m);

        double zeroDampingSign = 1.0;

        // The damping coordinate is a logarithm and needs a positive value, so the sign is set
        // aside here and multiplied back in after the lookup.
        if (type == PrototypeType::General && m.zeroDamping < 0.0)
        {
            zeroDampingSign = -1.0;
            m.zeroDamping = -m.zeroDamping;
        }

        const double F = frequencyCoordinate (m.poleFrequency, sampleRate);
        const double Dp = dampingCoordinate (m.poleDamping);
        double w = m.poleFrequency, d = m.poleDamping, z = m.zeroDamping;

        // These are the measures that all types use. The zero term and the zero damping are
        // checked in the branches that read them.
        if (! allFinite ({ F, Dp, m.gainScale, m.nyquistMagnitude, w, d }))
            return;

        using Q = EqMatchTables::Quantity;

        switch (type)
        {
            case PrototypeType::HighPass:
                // No zero damping is looked up, as the middle numerator term of a high-pass is set
                // to 0 below.
                w *= t.highPass[Q::poleFrequency]->lookup (F, Dp);
                d *= t.highPass[Q::poleDamping]->lookup (F, Dp);
                break;

            case PrototypeType::LowPass:
                w *= t.lowPass[Q::poleFrequency]->lookup (F, Dp);
                // Assigned, not multiplied: for this type the table holds the zero damping itself,
                // while the pole entries are factors. Band-pass and the three types with a level
                // axis do the same.
                z = t.lowPass[Q::zeroDamping]->lookup (F, Dp);
                d *= t.lowPass[Q::poleDamping]->lookup (F, Dp);
                break;

            case PrototypeType::BandPass:
                w *= t.bandPass[Q::poleFrequency]->lookup (F, Dp);
                z = t.bandPass[Q::zeroDamping]->lookup (F, Dp);
                d *= t.bandPass[Q::poleDamping]->lookup (F, Dp);
                break;

            case PrototypeType::Notch:
            case PrototypeType::LinearNumerator:
            case PrototypeType::NoConstantNumerator:
            {
                const bool notch = type == PrototypeType::Notch;
                // A zero term of 2 gives 12.04 dB for a notch and 6.02 dB for the two other types.
                const double G = levelCoordinate (m.zeroTerm, notch ? 40.0 : 20.0);
                const auto& set = notch ? t.notch : (type == PrototypeType::LinearNumerator ? t.linearNumerator : t.noConstantNumerator);

                if (! std::isfinite (G))
                    return;

                w *= set[Q::poleFrequency]->lookup (F, G, Dp);
                z = set[Q::zeroDamping]->lookup (F, G, Dp);
                d *= set[Q::poleDamping]->lookup (F, G, Dp);
                break;
            }

            default: // General, and the shapes 4 and 5 that are never produced
            {
                const double G = levelCoordinate (m.zeroTerm, 40.0);
                const double Dz = dampingCoordinate (m.zeroDamping);

                // A zero damping of exactly 0 has no finite logarithm, so such a prototype stays
                // unmatched.
                if (! allFinite ({ G, Dz }))
                    return;

                w *= t.general[Q::poleFrequency]->lookup (F, G, Dz, Dp);
                z *= t.general[Q::zeroDamping]->lookup (F, G, Dz, Dp) * zeroDampingSign;
                d *= t.general[Q::poleDamping]->lookup (F, G, Dz, Dp);
                break;
            }
        }

        const double g = m.gainScale, mag = m.nyquistMagnitude;
        const bool noMiddle = type == PrototypeType::HighPass;
        const bool noConstant = type == PrototypeType::HighPass || type == PrototypeType::BandPass
                                || type == PrototypeType::NoConstantNumerator;

        // b0 / a0 is g, the gain at DC, and b2 over a2 = 1 is mag * g, which the bilinear
        // transform puts at Nyquist. With w = 2, d = 1, z = 1.5, g = 1 and mag = 0.25 the
        // numerator is 4, 1.5, 0.25 and the denominator 4, 2, 1. Terms missing from the type's
        // shape are exact zeros, so a zero at DC stays there.
        const double newB[3] { noConstant ? 0.0 : w * w * g, noMiddle ? 0.0 : std::sqrt (mag) * z * w * g, mag * g };
        const double newA[3] { w * w, d * w, 1.0 };

        // The last check before the prototype is overwritten.
        if (! allFinite ({ newB[0], newB[1], newB[2], newA[0], newA[1] }))
            return;

        std::copy (newB, newB + 3, b);
        std::copy (newA, newA + 3, a);
    }

    void matchPrototype (AnalogPrototype& p, double sampleRate) noexcept
    {
        if (p.order == 1)
            matchFirstOrderPrototype (p, sampleRate);
        else if (p.order == 2)
            matchSecondOrderPrototype (p, sampleRate);
    }

    namespace
    {
        template <typename Match>
        void onFilter (BaseFilter& filter, double sampleRate, Match&& match) noexcept
        {
            // The arrays must reach index order: an order-2 filter needs at least three entries in
            // both, or it is left alone.
            if (filter.order < 0 || filter.order > AnalogPrototype::maxOrder
                || (int) filter.analogNumerator.size() <= filter.order || (int) filter.analogDenominator.size() <= filter.order)
                return;

            AnalogPrototype p;
            // The digital coefficients make the round trip unchanged, since the matching touches
            // the analog arrays alone.
            p.copyFrom (filter);
            match (p, sampleRate);
            p.copyTo (filter);
        }
    } // namespace

    void matchPrototype (BaseFilter& f, double sampleRate) noexcept
    {
        // The lambda's parameter is an AnalogPrototype, so the call resolves to that overload and
        // does not come back here.
        onFilter (f, sampleRate, [] (AnalogPrototype& p, double r)
                  { matchPrototype (p, r); });
    }

    void matchFirstOrderPrototype (BaseFilter& f, double sampleRate) noexcept
    {
        onFilter (f, sampleRate, [] (AnalogPrototype& p, double r)
                  { matchFirstOrderPrototype (p, r); });
    }

    void matchSecondOrderPrototype (BaseFilter& f, double sampleRate) noexcept
    {
        onFilter (f, sampleRate, [] (AnalogPrototype& p, double r)
                  { matchSecondOrderPrototype (p, r); });
    }
} // namespace tw::dsp
