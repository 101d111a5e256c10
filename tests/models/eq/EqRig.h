#pragma once

// Helpers for the equaliser models' tests: a model behind its block runner (the model tool's
// code path), impulse responses read as frequency responses, and harmonic levels.

#include "tests/models/dynamics/DynamicsRig.h"

#include <array>
#include <complex>
#include <utility>

namespace eqtest
{
    using namespace dyntest;

    using Settings = std::vector<std::pair<int, float>>;

    /** A rig with the rows set and the gains and glides settled (silence in whole blocks). */
    inline std::unique_ptr<Rig> makeRig (TEffect* model, float rate, const Settings& settings, int settleBlocks = 600)
    {
        auto rig = std::make_unique<Rig> (model, rate);

        for (const auto& [row, value] : settings)
            rig->set (row, value);

        rig->idle (32 * settleBlocks);
        return rig;
    }

    /** The response at `hz` in dB from an impulse response measured with amplitude `amp`. */
    inline double responseDb (const Signal& ir, double hz, double rate, double amp)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < ir.size(); ++n)
            sum += static_cast<double> (ir[n]) * std::polar (1.0, -2.0 * M_PI * hz * static_cast<double> (n) / rate);

        return toDb (std::abs (sum) / amp);
    }

    /** Impulse response of a settled model (left channel), `length` samples. */
    inline Signal impulseResponse (Rig& rig, int length = 32768, float amp = 0.01f)
    {
        auto in = impulse (length, 0);

        for (auto& x : in)
            x *= amp;

        return rig.render (in)[0];
    }

    /** The model's response in dB at each frequency (small impulse: the nonlinear stages stay
    far below the tolerances). */
    inline std::vector<double> response (int type, float rate, const Settings& settings, const std::vector<double>& hz)
    {
        auto rig = makeRig (createModel (type), rate, settings);
        const auto ir = impulseResponse (*rig);
        std::vector<double> db;

        for (double f : hz)
            db.push_back (responseDb (ir, f, rate, 0.01));

        return db;
    }

    inline double responseAt (int type, float rate, const Settings& settings, double hz)
    {
        return response (type, rate, settings, { hz })[0];
    }

    /** Level of the second harmonic relative to the fundamental (dB) for a steady sine. */
    inline double secondHarmonicDb (Rig& rig, double hz, double amplitude)
    {
        const int n = 16384;
        const auto out = rig.render (sine (n, hz, rig.sampleRate, amplitude))[0];
        return toDb (amplitudeAt (out, n / 2, n, 2.0 * hz, rig.sampleRate) / amplitudeAt (out, n / 2, n, hz, rig.sampleRate));
    }

    /** Position of the largest magnitude. */
    inline int peakPosition (const Signal& v)
    {
        int best = 0;

        for (int i = 1; i < static_cast<int> (v.size()); ++i)
            if (std::abs (v[static_cast<size_t> (i)]) > std::abs (v[static_cast<size_t> (best)]))
                best = i;

        return best;
    }

    inline bool identical (const Signal& a, const Signal& b)
    {
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
    }
} // namespace eqtest
