#include "dsp/design/EqBandMatching.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    void matchFirstOrderPrototype (AnalogPrototype& p, double sampleRate) noexcept
    {
        double* b = p.analogNumerator;
        double* a = p.analogDenominator;
        const double wN = 3.1415927410125732 * sampleRate;

        const bool negative = b[0] < 0.0;
        double b0 = std::abs (b[0]), b1 = b[1];

        const double scale = std::max (b0 / a[0], b1 / a[1]);
        b0 /= scale;
        b1 /= scale;

        const double m = std::sqrt ((b0 * b0 + (b1 * wN) * (b1 * wN)) / (a[0] * a[0] + (a[1] * wN) * (a[1] * wN)));

        if (std::abs (b1) < 1.0e-8)
            b1 = 9.99999993922529e-9;

        const double wz = b0 / b1;
        const double wp = a[0] / a[1];
        double nb0, nb1, na0;

        if (wz < 1.0e-6)
        {
            const double u = std::max (0.75, 1.0 - 0.07500000298023224 * wp / wN) * m;
            nb1 = u * scale;
            nb0 = 0.0;
            na0 = u * wp;
        }
        else
        {
            nb1 = m * scale;

            if (wz < wp)
            {
                nb0 = m * wz * scale;
                na0 = m * wz / (b0 / a[0]);
            }
            else
            {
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

    void matchSecondOrderPrototype (AnalogPrototype&, double) noexcept
    {
        // The fitted correction tables are not in yet: the plain bilinear transform applies.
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
            if (filter.order < 0 || filter.order > AnalogPrototype::maxOrder
                || (int) filter.analogNumerator.size() <= filter.order || (int) filter.analogDenominator.size() <= filter.order)
                return;

            AnalogPrototype p;
            p.copyFrom (filter);
            match (p, sampleRate);
            p.copyTo (filter);
        }
    } // namespace

    void matchPrototype (BaseFilter& f, double sampleRate) noexcept
    {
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
