#pragma once

#include "tests/models/dynamics/DynamicsRig.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tapetest
{
    using namespace dyntest;

    /** The largest magnitude over [from, to). */
    inline float peakIn (const Signal& v, int from, int to)
    {
        float p = 0.0f;
        for (int i = std::max (0, from); i < to && i < static_cast<int> (v.size()); ++i)
            p = std::max (p, std::abs (v[static_cast<size_t> (i)]));
        return p;
    }

    /** Standard deviation of the periods between rising zero crossings over [from, to), relative
    to their mean: 0 for a steady tone, larger the more its pitch moves. */
    inline double periodSpread (const Signal& v, int from, int to)
    {
        std::vector<double> crossings;
        for (int i = from + 1; i < to; ++i)
        {
            const double a = v[static_cast<size_t> (i - 1)], b = v[static_cast<size_t> (i)];
            if (a < 0.0 && b >= 0.0)
                crossings.push_back (i - 1 + a / (a - b));
        }
        if (crossings.size() < 3)
            return 0.0;
        double sum = 0.0, sum2 = 0.0;
        const size_t n = crossings.size() - 1;
        for (size_t i = 0; i < n; ++i)
        {
            const double p = crossings[i + 1] - crossings[i];
            sum += p;
            sum2 += p * p;
        }
        const double mean = sum / n;
        return std::sqrt (std::max (0.0, sum2 / n - mean * mean)) / mean;
    }
}
