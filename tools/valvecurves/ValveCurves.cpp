// Generates the valve transfer curves of the DSP library from a physical triode model.
//
//   rxb2_valvecurves --source <ValveCurveData.cpp>   the built-in tables (committed)
//   rxb2_valvecurves --bin <tube.bin>                the curve file of the installation
//
// The triode is Norman Koren's model ("Improved VT models for SPICE simulations", Glass Audio
// 5/1996): E1 = (Vpk / Kp) ln (1 + exp (Kp (1/mu + Vgk / sqrt (Kvb + Vpk^2)))),
// Ip = 2 E1^Ex / Kg1 for E1 > 0, else 0; with Koren's published 12AX7 and 12AT7 parameters.
// Every operating point is found by bisection on the stage's nodal equation (monotonic in the
// plate current), in double precision.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    struct Triode
    {
        const char* name;
        double mu, ex, kg1, kp, kvb;

        double plateCurrent (double vgk, double vpk) const
        {
            if (vpk <= 0.0)
                return 0.0;
            const double arg = kp * (1.0 / mu + vgk / std::sqrt (kvb + vpk * vpk));
            const double soft = arg > 40.0 ? arg : std::log1p (std::exp (arg));
            const double e1 = vpk / kp * soft;
            return e1 > 0.0 ? 2.0 * std::pow (e1, ex) / kg1 : 0.0;
        }
    };

    constexpr Triode ecc83 { "12AX7", 100.0, 1.4, 1060.0, 600.0, 300.0 };
    constexpr Triode ecc81 { "12AT7", 60.0, 1.35, 460.0, 300.0, 300.0 };

    /** Root of an increasing function on [lo, hi] by bisection. */
    template <typename F>
    double bisect (F f, double lo, double hi)
    {
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (f (mid) > 0.0 ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    }

    //==============================================================================
    // The normalised curve of the shapers: plate current along the DC load line of a stage with
    // its cathode at ground potential, against a normalised grid drive u (Vgk = scale * u). Above
    // u = 0 the grid conducts: its 2 kOhm grid-cathode resistance against a 68 kOhm grid stopper
    // passes only a fraction of the drive. Normalised to 1 at the top of the table.
    struct ShaperDesign
    {
        const Triode& tube;
        double supply, plateLoad, voltsPerUnit;

        double current (double u) const
        {
            const double drive = voltsPerUnit * u;
            const double vgk = drive <= 0.0 ? drive : drive * 2000.0 / (2000.0 + 68000.0);
            return bisect ([&] (double i)
                           { return i - tube.plateCurrent (vgk, supply - i * plateLoad); },
                           0.0, supply / plateLoad);
        }
    };

    constexpr int shaperSegments = 128;
    constexpr double shaperStart = -7.36, shaperWidth = 0.115;

    struct ShaperTables
    {
        std::vector<double> curve; // 128 x (a, b, c, d) in the absolute input
        int shift[32];
    };

    /** Cubic Hermite segment from values and slopes at its ends, in local t, as (a, b, c, d). */
    void hermite (double y0, double y1, double m0, double m1, double h, double out[4])
    {
        const double dy = y1 - y0;
        out[3] = y0;
        out[2] = m0;
        out[1] = 3.0 * dy / (h * h) - (2.0 * m0 + m1) / h;
        out[0] = (m0 + m1) / (h * h) - 2.0 * dy / (h * h * h);
    }

    ShaperTables makeShaper (const ShaperDesign& d)
    {
        const double top = d.current (shaperStart + shaperWidth * shaperSegments);
        auto c = [&] (double u)
        { return d.current (u) / top; };
        // One-sided slopes at the knots: the grid-conduction corner at u = 0 sits on a knot, and a
        // slope averaged across it would make the segments beside it overshoot.
        auto slopeAfter = [&] (double u)
        { return (c (u + 1.0e-6) - c (u)) / 1.0e-6; };
        auto slopeBefore = [&] (double u)
        { return (c (u) - c (u - 1.0e-6)) / 1.0e-6; };

        ShaperTables t;
        t.curve.resize (shaperSegments * 4);

        for (int k = 0; k < shaperSegments; ++k)
        {
            // The knot nearest 0 is put on 0 exactly, where the corner is.
            const double x0 = k == 64 ? 0.0 : shaperStart + shaperWidth * k;
            const double x1 = k == 63 ? 0.0 : shaperStart + shaperWidth * (k + 1);
            double local[4];
            hermite (c (x0), c (x1), slopeAfter (x0), slopeBefore (x1), x1 - x0, local);

            // Flat stretches (cut off, or saturated) are stored as exact constants.
            if (std::abs (c (x1) - c (x0)) < 1.0e-9)
                local[0] = local[1] = local[2] = 0.0;

            // The same cubic in the absolute input: p (x - x0) expanded.
            const double a = local[0], b = local[1], cc = local[2], dd = local[3];
            double* out = &t.curve[(size_t) k * 4];
            out[0] = a;
            out[1] = b - 3.0 * a * x0;
            out[2] = cc - 2.0 * b * x0 + 3.0 * a * x0 * x0;
            out[3] = dd - cc * x0 + b * x0 * x0 - a * x0 * x0 * x0;
        }

        // The shift places the quiescent point at u = 0: with the bias at a fraction beta of the
        // way from the fully-on plate voltage to the supply, the normalised current is 1 - beta.
        for (int i = 0; i < 32; ++i)
        {
            const double beta = (i + 0.5) / 32.0;
            const double u = bisect ([&] (double x)
                                     { return c (x) - (1.0 - beta); },
                                     shaperStart, -shaperStart);
            const int g = std::clamp ((int) std::lround (u / shaperWidth), -18, 11);
            t.shift[i] = g + 65;
        }

        return t;
    }

    //==============================================================================
    // The curves of the triode stage: a 12AX7 common-cathode stage with its cathode resistor
    // bypassed, the plate loaded by its resistor and (through the coupling capacitor) by the next
    // grid's resistor. Input: the grid signal in volts; output: the plate's departure from its
    // quiescent voltage in volts.
    struct StageDesign
    {
        double plateR, cathodeR, gridR, supply;
    };

    struct StageCurve
    {
        std::vector<float> segments; // count x (a, b, c, d), local offset within the segment
        int count = 0;
        int widthQuarters = 1;
    };

    StageCurve makeStageCurve (const StageDesign& s)
    {
        const Triode& tube = ecc83;
        // Quiescent point: Vk = I Rk, Vgk = -Vk, Vpk = supply - I (Rp + Rk).
        const double iq = bisect ([&] (double i)
                                  { return i - tube.plateCurrent (-i * s.cathodeR, s.supply - i * (s.plateR + s.cathodeR)); },
                                  0.0, s.supply / (s.plateR + s.cathodeR));
        const double vk = iq * s.cathodeR;
        const double vq = s.supply - iq * s.plateR;
        const double rac = s.plateR * s.gridR / (s.plateR + s.gridR);

        auto out = [&] (double x)
        {
            const double vgk = x - vk;
            const double i = bisect ([&] (double ip)
                                     { return ip - tube.plateCurrent (vgk, vq - (ip - iq) * rac - vk); },
                                     0.0, iq + (vq - vk) / rac);
            return -(i - iq) * rac;
        };
        auto slope = [&] (double x)
        { return (out (x + 1.0e-5) - out (x - 1.0e-5)) / 2.0e-5; };

        StageCurve c;
        const double w = 0.25 * c.widthQuarters;
        // From -12 V to one volt into grid conduction, then one flat segment.
        c.count = (int) std::ceil ((vk + 1.0 + 12.0) / w) + 1;
        c.segments.resize ((size_t) c.count * 4);

        for (int k = 0; k < c.count; ++k)
        {
            const double x0 = -12.0 + w * k;
            double local[4];
            if (k == c.count - 1)
            {
                local[0] = local[1] = local[2] = 0.0;
                local[3] = out (x0);
            }
            else
                hermite (out (x0), out (x0 + w), slope (x0), slope (x0 + w), w, local);

            for (int j = 0; j < 4; ++j)
                c.segments[(size_t) k * 4 + (size_t) j] = (float) local[j];
        }

        return c;
    }

    struct CurveSet
    {
        double plateR, cathodeR;
    };

    constexpr CurveSet curveSets[] = {
        { 100000, 820 },
        { 100000, 1000 },
        { 100000, 1500 },
        { 100000, 2200 },
        { 100000, 2700 },
        { 100000, 3300 },
        { 100000, 4700 },
        { 100000, 10000 },
        { 100000, 22000 },
        { 100000, 39000 },
        { 150000, 1500 },
        { 150000, 2200 },
        { 220000, 1500 },
        { 220000, 1820 },
        { 220000, 2200 },
        { 220000, 2700 },
        { 220000, 3300 },
    };
    constexpr int numSets = (int) (sizeof (curveSets) / sizeof (curveSets[0]));
    constexpr int curvesPerSet = 60;
    constexpr char fileMagic[8] = { 'R', 'X', 'B', '2', 'T', 'U', 'B', 'E' };

    StageDesign designFor (int index)
    {
        const int set = index / curvesPerSet, rest = index % curvesPerSet;
        return { curveSets[set].plateR, curveSets[set].cathodeR, 100000.0 + 100000.0 * (rest % 10), 240.0 + 40.0 * (rest / 10) };
    }

    uint32_t fnv1a (const void* data, size_t bytes)
    {
        uint32_t h = 2166136261u;
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 16777619u;
        return h;
    }

    struct IndexRecord
    {
        uint64_t offset;
        int32_t count, widthQuarters;
        uint32_t checksum, reserved;
    };
    static_assert (sizeof (IndexRecord) == 24, "24-byte index records");

    std::vector<StageCurve> allStageCurves()
    {
        std::vector<StageCurve> curves;
        for (int i = 0; i < numSets * curvesPerSet; ++i)
            curves.push_back (makeStageCurve (designFor (i)));
        return curves;
    }

    int writeBin (const char* path)
    {
        const auto curves = allStageCurves();
        FILE* f = std::fopen (path, "wb");
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path);
            return 1;
        }
        bool ok = std::fwrite (fileMagic, 1, sizeof (fileMagic), f) == sizeof (fileMagic);
        for (const auto& c : curves)
            ok = ok && std::fwrite (c.segments.data(), sizeof (float), c.segments.size(), f) == c.segments.size();
        ok = (std::fclose (f) == 0) && ok;
        if (! ok)
            std::fprintf (stderr, "writing %s failed\n", path);
        return ok ? 0 : 1;
    }

    void printFloats (FILE* f, const float* v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%.9g", (double) v[i]);
            const bool plain = std::strpbrk (text, ".e") == nullptr;
            std::fprintf (f, "%s%s%sf,%s", i % 4 == 0 ? "        " : " ", text, plain ? ".0" : "", i % 4 == 3 ? "\n" : "");
        }
    }

    int writeSource (const char* path)
    {
        FILE* f = std::fopen (path, "w");
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path);
            return 1;
        }

        std::fprintf (f, "// Generated by tools/valvecurves (rxb2_valvecurves --source): do not edit.\n"
                         "// Koren triode model; see the generator for the circuits.\n\n"
                         "#include \"dsp/dynamics/ValveCurveData.h\"\n\nnamespace tw::dsp::valvedata\n{\n");

        const ShaperDesign shapers[] = { { ecc83, 300.0, 100000.0, 2.0 }, { ecc81, 300.0, 47000.0, 4.0 } };
        const char* names[] = { "ecc83", "ecc81" };

        for (int s = 0; s < 2; ++s)
        {
            const auto t = makeShaper (shapers[s]);
            std::vector<float> v (t.curve.begin(), t.curve.end());
            std::fprintf (f, "    // %s, %g V supply, %g Ohm plate load, %g V of grid drive per unit.\n",
                          shapers[s].tube.name, shapers[s].supply, shapers[s].plateLoad, shapers[s].voltsPerUnit);
            std::fprintf (f, "    const float %sCurve[curveFloats] = {\n", names[s]);
            printFloats (f, v.data(), v.size());
            std::fprintf (f, "    };\n\n    const int %sShift[shiftEntries] = {", names[s]);
            for (int i = 0; i < 32; ++i)
                std::fprintf (f, "%s%d,", i % 16 == 0 ? "\n        " : " ", t.shift[i]);
            std::fprintf (f, "\n    };\n\n");
        }

        const auto curves = allStageCurves();
        std::fprintf (f, "    const StageCurveRecord stageCurveIndex[stageCurveCount] = {\n");
        uint64_t offset = sizeof (fileMagic);
        for (const auto& c : curves)
        {
            const uint32_t sum = fnv1a (c.segments.data(), c.segments.size() * sizeof (float));
            std::fprintf (f, "        { %lluu, %d, %d, %uu, 0u },\n", (unsigned long long) offset, c.count, c.widthQuarters, sum);
            offset += c.segments.size() * sizeof (float);
        }
        std::fprintf (f, "    };\n\n");

        // One curve per set stays built in (320 V supply, 1 MOhm next grid) for when the file is absent.
        std::fprintf (f, "    const float stageFallbackSegments[] = {\n");
        std::vector<int> starts;
        int start = 0;
        for (int set = 0; set < numSets; ++set)
        {
            const auto& c = curves[(size_t) (set * curvesPerSet + 29)];
            starts.push_back (start);
            printFloats (f, c.segments.data(), c.segments.size());
            start += c.count;
        }
        std::fprintf (f, "    };\n\n    const StageFallback stageFallbacks[stageSetCount] = {\n");
        for (int set = 0; set < numSets; ++set)
        {
            const auto& c = curves[(size_t) (set * curvesPerSet + 29)];
            std::fprintf (f, "        { %d, %d, %d },\n", starts[(size_t) set], c.count, c.widthQuarters);
        }
        std::fprintf (f, "    };\n} // namespace tw::dsp::valvedata\n");
        return std::fclose (f) == 0 ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--bin") == 0)
        return writeBin (argv[2]);
    if (argc == 3 && std::strcmp (argv[1], "--source") == 0)
        return writeSource (argv[2]);

    std::fprintf (stderr, "usage: rxb2_valvecurves --bin <tube.bin> | --source <ValveCurveData.cpp>\n");
    return 2;
}
