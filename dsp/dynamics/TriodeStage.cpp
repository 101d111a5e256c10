/*
 * Computes triode stage gains, voltages and filter networks from component values, and runs a
 * stage whose transfer curve is a table of cubic segments. For that stage, load maps the resistor
 * pair to a curve set, adds supply and grid steps to get an index, and tries the file before the
 * built-in table. It then derives the lookup values and rebuilds the two filters. Processing runs
 * input filter, curve and output filter in that order, and a segment count of 0 marks a stage
 * without a curve.
 */
#include "dsp/dynamics/TriodeStage.h"

#include "dsp/dynamics/ValveCurveData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tw::dsp
{
    namespace triode
    {
        // With rl = 100k and rk = 1.5k, a bypassed cathode gives 1e7 / 162500 = 61.5 and an
        // unbypassed one 1e7 / 314000 = 31.8.
        float gain (float rk, float rl, float ck) noexcept
        {
            constexpr float mu = 100.0f, rp = 62500.0f;
            return ck > 0.0f ? mu * rl / (rl + rp) : mu * rl / ((mu + 1.0f) * rk + rl + rp);
        }

        namespace
        {
            // The load enters only the signal path, so the quiescent current uses rl alone; a load
            // of 0 or less means none. For mu 60, rp 11k, rl 100k, rk 1k and 344 V, dc is 172k and
            // ip 2 mA, which puts the cathode at 2 V and the plate at 144 V. Sums that are not
            // positive give 0 instead of a division.
            StageSolution solve (float mu, float rp, float supply, float rl, float rk, float load) noexcept
            {
                StageSolution s;
                const float rac = load > 0.0f ? rl * load / (rl + load) : rl;
                const float dc = rp + rl + (mu + 1.0f) * rk;
                const float ac = rp + rac + (mu + 1.0f) * rk;
                const float ip = dc > 0.0f ? supply / dc : 0.0f;
                s.gain = ac > 0.0f ? mu * rac / ac : 0.0f;
                s.cathodeVoltage = ip * rk;
                s.plateVoltage = supply - ip * rl;
                return s;
            }
        }

        StageSolution solveMu60 (float supply, float rl, float rk, float load) noexcept
        {
            return solve (60.0f, 11000.0f, supply, rl, rk, load);
        }

        StageSolution solveMu96 (float supply, float rl, float rk, float load) noexcept
        {
            auto s = solve (96.0f, 34000.0f, supply, rl, rk, load);
            s.plateVoltage -= 2.0f * supply / 300.0f;
            return s;
        }

        void millerLowPass (FirstOrderSection& section, float r, float stageGain) noexcept
        {
            // A gain of 61 gives 62 * 2.4 + 2.3 = 151.1 pF; behind 68k that is a corner near 15.5
            // kHz. Unlike the two networks below, this function does not set the section's rate.
            const double cin = (stageGain + 1.0) * 2.4e-12 + 2.3e-12;
            section.designFromAnalog (0.0, 1.0, (double) r * cin, 1.0);
        }

        namespace
        {
            // Designs H = (A s + B) / (C s + D). The rate is set first on both paths, so a
            // pass-through section holds it too.
            void bilinearOrPassThrough (FirstOrderSection& section, float rate, double A, double B, double C, double D) noexcept
            {
                section.setSampleRate (rate);
                const double K = 2.0 * rate;
                // The bilinear map divides by K C + D; a zero (or a non-number) has no section.
                const double det = K * C + D;
                // The negated comparison also rejects a NaN in C, and a NaN or infinite D shows up
                // in det.
                if (! (C > 0.0) || ! std::isfinite (det) || det == 0.0 || ! std::isfinite (A) || ! std::isfinite (B))
                {
                    section.setUnity();
                    return;
                }
                section.bilinear (A, B, C, D);
            }
        }

        void cathodeNetwork (FirstOrderSection& section, float rate, float mu, float rp, float rl, float rk, float ck) noexcept
        {
            if (! (ck > 0.0f) || ! (rk > 0.0f))
            {
                section.setSampleRate (rate);
                section.setUnity();
                return;
            }
            const double r = (double) rp + rl;
            const double tau = (double) rk * ck;
            // At DC this falls to r / (r + (mu + 1) rk), for example 162500 / 314000 = 0.52 with
            // rl = 100k and rk = 1.5k, and it rises to 1 at high frequencies, where the capacitor
            // shorts the resistor.
            bilinearOrPassThrough (section, rate, r * tau, r, r * tau, r + (mu + 1.0) * rk);
        }

        void couplingNetwork (FirstOrderSection& section, float rate, float rp, float rl, float cc, float rg, float rnext) noexcept
        {
            // A plate side with either resistance not positive counts as an ideal source. With 22
            // nF into 1 M the time constant is then 0.022 s, a high-pass corner near 7.2 Hz.
            const double rout = (rp > 0.0f && rl > 0.0f) ? (double) rp * rl / ((double) rp + rl) : 0.0;
            const double load = rnext > 0.0f ? (double) rg * rnext / ((double) rg + rnext) : (double) rg;
            if (! (cc > 0.0f) || ! (load > 0.0))
            {
                section.setSampleRate (rate);
                section.setUnity();
                return;
            }
            bilinearOrPassThrough (section, rate, cc * load, 0.0, cc * (rout + load), 1.0);
        }

        OperatingPoint operatingPoint (float supply, float r1, float r2, float r3, float mu, int flag) noexcept
        {
            OperatingPoint p;
            p.vMax = supply;
            const float d1 = r1 + r2;
            p.vMin = d1 != 0.0f ? r1 * supply / d1 : 0.0f;
            const float a = (mu + 1.0f) * r1 + r3;
            const float d2 = a + r2;
            p.vBias = d2 != 0.0f ? a * supply / d2 : supply;
            // Replaces the divider value by 2.2 times the drop from supply to bias. With 300 V, r1
            // = 33k, r2 = 100k, r3 = 62.5k and mu 100, vBias is 291.4, so vMin becomes 300 - 18.9
            // = 281.1 instead of 74.4.
            if (r1 >= 33000.0f && flag < 0)
                p.vMin = supply - (supply - p.vBias) * 2.2f;
            return p;
        }
    }

    //==============================================================================
    namespace
    {
        // 32-bit FNV-1a over the bytes as they lie in memory, so the result depends on the byte
        // order of the floats.
        uint32_t fnv1a (const void* data, size_t bytes) noexcept
        {
            uint32_t h = 2166136261u;
            const auto* p = static_cast<const unsigned char*> (data);
            for (size_t i = 0; i < bytes; ++i)
                h = (h ^ p[i]) * 16777619u;
            return h;
        }

        struct FileCloser
        {
            void operator() (std::FILE* f) const noexcept { std::fclose (f); }
        };
    }

    TriodeCurveStage::TriodeCurveStage() noexcept
    {
        updateFilters();
        reset();
    }

    void TriodeCurveStage::setSampleRate (float rate) noexcept
    {
        // A rate of 0, below 0 or NaN keeps the previous one.
        if (rate > 0.0f)
            sampleRate = rate;
        updateFilters();
    }

    int TriodeCurveStage::curveSetFor (float p, float k) noexcept
    {
        struct Pair
        {
            float plate, cathode;
            int set;
        };
        static constexpr Pair pairs[] = {
            { 100000, 820, 0 },
            { 100000, 1000, 1 },
            { 100000, 1500, 2 },
            { 100000, 2200, 3 },
            { 100000, 2700, 4 },
            { 100000, 3300, 5 },
            { 100000, 4700, 6 },
            { 100000, 10000, 7 },
            { 100000, 22000, 8 },
            { 100000, 39000, 9 },
            { 150000, 1500, 10 },
            { 150000, 2200, 11 },
            { 220000, 1500, 12 },
            { 220000, 1800, 13 },
            { 220000, 1820, 13 },
            { 220000, 2200, 14 },
            { 220000, 2700, 15 },
            { 220000, 3300, 16 },
        };
        // Exact comparison works because these whole numbers are exact in a float. A near miss
        // such as 1501 ohms finds no set.
        for (const auto& pair : pairs)
            if (pair.plate == p && pair.cathode == k)
                return pair.set;
        return -1;
    }

    int TriodeCurveStage::curveIndexFor (int set, float supply, float grid) noexcept
    {
        const float s = std::clamp (std::isfinite (supply) ? supply : 240.0f, 240.0f, 440.0f);
        // Subtracting 220 rather than 240 picks the nearest step: 259 V gives 0, 260 V gives 1,
        // 320 V gives 2 and 440 V gives 5.
        const int supplyStep = (int) ((s - 220.0f) / 40.0f);
        // A grid resistor below 50 k (or not a number) would index before the set's curves.
        const float g = std::isfinite (grid) ? std::min (grid, 1000000.0f) : 1000000.0f;
        const int gridStep = std::clamp ((int) ((g - 50000.0f) / 100000.0f), 0, 9);
        return set * valvedata::stageCurvesPerSet + 10 * supplyStep + gridStep;
    }

    // Members change only after every check has passed, so a failure at any point leaves the
    // fallback a clean start, and the file closes itself on each return.
    bool TriodeCurveStage::readFromFile (int index)
    {
        // Only the installation folder is searched, never a path of the file system's root.
        if (installationFolder.empty() || installationFolder.front() != '/')
            return false;

        const std::string path = installationFolder + (installationFolder.back() == '/' ? "" : "/") + "tube.bin";
        std::unique_ptr<std::FILE, FileCloser> f (std::fopen (path.c_str(), "rb"));
        if (f == nullptr)
            return false;

        char magic[8];
        if (std::fread (magic, 1, sizeof (magic), f.get()) != sizeof (magic)
            || std::memcmp (magic, valvedata::curveFileMagic, sizeof (magic)) != 0)
            return false;

        const auto& record = valvedata::stageCurveIndex[index];
        // Checked before the count sizes the buffer and the offset is used for seeking. A width of
        // at least one quarter volt also keeps the inverse width finite.
        if (record.count < 2 || record.count > 4096 || record.widthQuarters < 1 || record.offset > (1ull << 31))
            return false;

        std::vector<float> data ((size_t) record.count * 4);
        if (std::fseek (f.get(), (long) record.offset, SEEK_SET) != 0
            || std::fread (data.data(), sizeof (float), data.size(), f.get()) != data.size()
            || fnv1a (data.data(), data.size() * sizeof (float)) != record.checksum)
            return false;

        // A matching checksum only shows that the bytes are as recorded; a NaN or infinity among
        // them would still reach the audio.
        for (float v : data)
            if (! std::isfinite (v))
                return false;

        segments = std::move (data);
        segmentCount = record.count;
        width = 0.25f * (float) record.widthQuarters;
        return true;
    }

    void TriodeCurveStage::useBuiltIn (int set)
    {
        const auto& fb = valvedata::stageFallbacks[set];
        // firstSegment counts segments of four floats. Only the set selects this table, so supply
        // and grid resistor have no influence on it.
        const float* first = valvedata::stageFallbackSegments + fb.firstSegment * 4;
        segments.assign (first, first + fb.count * 4);
        segmentCount = fb.count;
        width = 0.25f * (float) fb.widthQuarters;
    }

    bool TriodeCurveStage::load (float newPlateR, float newCathodeR, float newGridR, float supply, float newCouplingC, float newBypassC)
    {
        // Stored before the lookup because updateFilters reads them, even when the pair has no
        // curve.
        plateR = newPlateR;
        cathodeR = newCathodeR;
        gridR = newGridR;
        couplingC = newCouplingC;
        bypassC = newBypassC;

        const int set = curveSetFor (plateR, cathodeR);
        if (set < 0)
        {
            // No curve for this pair: nothing is loaded.
            curveSet = -1;
            segments.clear();
            segmentCount = 0;
            fromFile = false;
            updateFilters();
            reset();
            return false;
        }

        curveSet = set;
        curveIndex = curveIndexFor (set, supply, gridR);
        fromFile = readFromFile (curveIndex);
        if (! fromFile)
            useBuiltIn (set);

        invWidth = 1.0f / width;
        // The table starts at -12 V, so 64 segments of 0.25 V would end at 4 V. These values
        // depend on the segments, count and width just loaded and must follow them.
        top = (float) segmentCount * width - 12.0f;
        lastValue = segments[(size_t) (segmentCount - 1) * 4 + 3];
        updateFilters();
        reset();
        return true;
    }

    void TriodeCurveStage::updateFilters() noexcept
    {
        constexpr float mu = 100.0f, rp = 62500.0f;
        // Zero plate resistances and a negative next resistor reduce this to couplingC into gridR
        // alone. The output section becomes a pass-through at the default bypassC of -1.
        triode::couplingNetwork (inputSection, sampleRate, 0.0f, 0.0f, couplingC, gridR, -1.0f);
        triode::cathodeNetwork (outputSection, sampleRate, mu, rp, plateR, cathodeR, bypassC);
    }

    void TriodeCurveStage::reset() noexcept
    {
        inputSection.clear();
        outputSection.clear();
    }

    float TriodeCurveStage::evaluateCurve (float x) const noexcept
    {
        if (segmentCount == 0)
            return x;
        // Written as a negation so that a NaN also lands here, on the curve's value at -12 V, and
        // never reaches the integer conversion.
        if (! (x >= -12.0f))
            return segments[3];
        if (x > top)
            return lastValue;

        // With a width of 0.25, x = -11.4 gives 0.6 * 4 = 2.4, so k = 2 and t = 0.1. At x equal to
        // top the quotient is the segment count itself, which the minimum brings back to the last
        // segment.
        const int k = std::min ((int) ((x + 12.0f) * invWidth), segmentCount - 1);
        const float t = x + 12.0f - (float) k * width;
        const float* p = segments.data() + (size_t) k * 4;
        return ((p[0] * t + p[1]) * t + p[2]) * t + p[3];
    }

    void TriodeCurveStage::process (SampleBlock* blocks, int count) noexcept
    {
        // Without a curve the filters are skipped as well, so the samples stay untouched.
        if (segmentCount == 0)
            return;

        for (int b = 0; b < count; ++b)
        {
            float* x = blocks[b].data();
            inputSection.processInPlace (x);
            for (int i = 0; i < kBlockSize; ++i)
                x[i] = evaluateCurve (x[i]);
            outputSection.processInPlace (x);
        }
    }
} // namespace tw::dsp
