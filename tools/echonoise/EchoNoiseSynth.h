#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

/** The tape-hiss bed the drum echo loops under its record path: 76709 signed 16-bit samples at
44.1 kHz, about 10000 RMS, made by a fixed procedure so that the data in the product can be
rebuilt and checked bit for bit.

The procedure, in double precision with only +, -, *, / and sqrt (each correctly rounded, so
the result does not depend on the platform's maths library):
  1. xorshift64* from the seed 0x52584232 (the product's four letters) gives uniform numbers in
     [0, 1); the sum of four of them, minus 2, is a near-Gaussian white noise.
  2. The hiss colour: a first-order difference x - 0.35 x' lifts the highs a little (tape hiss
     rises with frequency), and a one-pole low-pass (y += 0.62 (x - y)) rounds off the top
     octave, roughly the playback head's gap loss.
  3. A slow ripple of +-6 % with the drum's turn (a triangle of 3 cycles per loop) keeps the
     loop from sounding perfectly stationary.
  4. The loop's seam: 1024 extra samples are made and faded, with equal-power weights, into the
     first 1024 of the loop, so that the end runs into the start without a step.
  5. The whole is scaled to an RMS of 10000, rounded to nearest and held in +-32767. */
namespace echonoise
{
    constexpr int loopLength = 76709;
    constexpr int seamLength = 1024;

    inline std::vector<int16_t> synthesise()
    {
        uint64_t state = 0x52584232ull;
        auto uniform = [&state]
        {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const uint64_t r = state * 0x2545F4914F6CDD1Dull;
            return static_cast<double> (r >> 11) * (1.0 / 9007199254740992.0);
        };

        const int total = loopLength + seamLength;
        std::vector<double> raw (static_cast<size_t> (total));
        double previous = 0.0, smooth = 0.0;

        for (int i = 0; i < total; ++i)
        {
            const double white = uniform() + uniform() + uniform() + uniform() - 2.0;
            const double lifted = white - 0.35 * previous;
            previous = white;
            smooth += 0.62 * (lifted - smooth);

            // Triangle of three cycles over the loop, between 0.94 and 1.06.
            const double phase = 3.0 * static_cast<double> (i % loopLength) / loopLength;
            const double frac = phase - static_cast<double> (static_cast<int> (phase));
            const double tri = frac < 0.5 ? 4.0 * frac - 1.0 : 3.0 - 4.0 * frac;
            raw[static_cast<size_t> (i)] = smooth * (1.0 + 0.06 * tri);
        }

        std::vector<double> loop (raw.begin(), raw.begin() + loopLength);
        for (int i = 0; i < seamLength; ++i)
        {
            const double w = (i + 0.5) / seamLength; // 0 -> 1 across the seam
            loop[static_cast<size_t> (i)] = std::sqrt (w) * raw[static_cast<size_t> (i)]
                                            + std::sqrt (1.0 - w) * raw[static_cast<size_t> (loopLength + i)];
        }

        double energy = 0.0;
        for (double x : loop)
            energy += x * x;
        const double scale = 10000.0 / std::sqrt (energy / loopLength);

        std::vector<int16_t> out (static_cast<size_t> (loopLength));
        for (int i = 0; i < loopLength; ++i)
        {
            double v = loop[static_cast<size_t> (i)] * scale;
            v = v < -32767.0 ? -32767.0 : (v > 32767.0 ? 32767.0 : v);
            out[static_cast<size_t> (i)] = static_cast<int16_t> (v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5));
        }
        return out;
    }
}
