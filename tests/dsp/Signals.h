#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace dsptest
{
    /** A deterministic test signal: `length` samples uniform in -1..1 from the seed. */
    inline std::vector<float> randomSignal (size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (length);

        for (auto& v : x)
            v = dist (rng);

        return x;
    }
}
