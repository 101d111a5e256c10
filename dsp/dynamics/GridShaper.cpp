/*
 * Distorts audio through a table of cubic segments while a slowly moving bias, charged by large
 * input peaks, shifts the point at which the curve is read. The curve's scaled and inverted output
 * then passes a DC blocker. ShiftedValveCurve builds the working table that both shapers read.
 * GridShaper uses one operating point and changes it in place, whereas DriftingShaper blends two
 * variants in setMorph and hands the finished set to process through an exchange. Bias and blocker
 * memory are kept per channel and carry over from call to call.
 */
#include "dsp/dynamics/GridShaper.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    namespace
    {
        constexpr float tableTop = valvedata::curveStart + valvedata::curveWidth * valvedata::curveSegments;

        int shiftFor (const int* table, float vMin, float vBias, float vMax) noexcept
        {
            // Where the bias lies between the two voltages picks the table entry: 50, 180 and 300
            // give 32 * 130 / 250 = 16.64, so entry 16. An empty range, a bias below the minimum
            // or a NaN uses entry 0.
            const float span = vMax - vMin;
            const float place = span > 0.0f ? 32.0f * (vBias - vMin) / span : 0.0f;
            const int i = place >= 0.0f ? std::min ((int) place, valvedata::shiftEntries - 1) : 0;
            return table[i] - 65;
        }

        float dcBlockerCoefficient (float rate, float rc) noexcept
        {
            // With no time constant the coefficient is 0, and the blocker becomes a plain
            // difference between neighbouring samples. Otherwise, at 44100 Hz an rc of 0.022 s
            // gives t = 1940.4 and a coefficient of about 0.999.
            if (! (rc > 0.0f))
                return 0.0f;
            const float t = 2.0f * rate * rc;
            return (t - 1.0f) / (t + 1.0f);
        }
    }

    //==============================================================================
    int ShiftedValveCurve::build (const float* base, const int* table, float vMin, float vBias, float vMax) noexcept
    {
        const int g = shiftFor (table, vMin, vBias, vMax);
        // The shift is a whole number of segments, so each working segment comes from exactly one
        // source segment. A positive g moves the curve towards lower inputs.
        const double s = valvedata::curveWidth * g;
        const int last = valvedata::curveSegments - 1;
        // The original curve's values at the ends of its table, for segments shifted past them.
        const double bottom = base[3] + valvedata::curveStart * (base[2] + valvedata::curveStart * (base[1] + valvedata::curveStart * base[0]));
        const double topValue = base[last * 4 + 3] + tableTop * (base[last * 4 + 2] + tableTop * (base[last * 4 + 1] + tableTop * base[last * 4]));

        for (int k = 0; k < valvedata::curveSegments; ++k)
        {
            const int src = k + g;
            float* out = segments + k * 4;

            if (src < 0 || src > last)
            {
                out[0] = out[1] = out[2] = 0.0f;
                out[3] = (float) (src < 0 ? bottom : topValue);
                continue;
            }

            // The working copy holds each segment in its local offset t = x - (start of segment k):
            // q (t) = p (X + t) with X = start of segment k + s, expanded in double, so the float
            // evaluation does not lose the small values to the large terms of the absolute form.
            const double a = base[src * 4], b = base[src * 4 + 1], c = base[src * 4 + 2], d = base[src * 4 + 3];
            const double X = valvedata::curveStart + valvedata::curveWidth * k + s;
            out[0] = (float) a;
            out[1] = (float) (3.0 * a * X + b);
            out[2] = (float) ((3.0 * a * X + 2.0 * b) * X + c);
            out[3] = (float) (((a * X + b) * X + c) * X + d);
        }

        // evaluate returns these fields for inputs outside the table, so what an earlier build
        // left in them is cleared before the value at 0 is read. Subtracting that value from every
        // segment then makes the curve pass through 0 at input 0.
        offset = 0.0f;
        upper = 1.0f;
        offset = evaluate (0.0f);

        for (int k = 0; k < valvedata::curveSegments; ++k)
            segments[k * 4 + 3] -= offset;

        // Above the table the curve holds the value it reached at the top: 1 - offset when the
        // shift moved the saturated end into the table, a little less when it moved it out.
        const float* p = segments + last * 4;
        const float t = valvedata::curveWidth;
        upper = ((p[0] * t + p[1]) * t + p[2]) * t + p[3];
        return g;
    }

    float ShiftedValveCurve::evaluate (float x) const noexcept
    {
        // The negated comparison also catches a NaN, which must not reach the integer conversion
        // below.
        if (! (x >= valvedata::curveStart))
            return -offset;
        if (x >= tableTop)
            return upper;

        // Rounding can put x just below the top into segment 128: the last segment serves.
        const int k = std::min ((int) ((x - valvedata::curveStart) * (1.0f / valvedata::curveWidth)), valvedata::curveSegments - 1);
        const float t = x - (valvedata::curveStart + valvedata::curveWidth * (float) k);
        const float* p = segments + k * 4;
        return ((p[0] * t + p[1]) * t + p[2]) * t + p[3];
    }

    //==============================================================================
    GridShaper::GridShaper() noexcept
    {
        // The order matters: reset evaluates the curve, which setOperatingPoint has to build
        // first.
        setSampleRate (44100.0f, 2);
        setOperatingPoint (50.0f, 180.0f, 300.0f);
        reset();
    }

    void GridShaper::setSampleRate (float rate, int numChannels) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;
        channels = numChannels > 1 ? 2 : 1;
        // networkRc already holds the product of both factors, so passing 1 as the second keeps it
        // unchanged.
        setNetwork (networkR, networkC, networkRc, 1.0f);
    }

    void GridShaper::setCurve (const float* newCurve, const int* newShiftTable) noexcept
    {
        if (newCurve != nullptr && newShiftTable != nullptr)
        {
            // Only the pointers are kept, so the tables must stay valid for later builds. The new
            // curve is not heard until setOperatingPoint builds from it.
            baseCurve = newCurve;
            shiftTable = newShiftTable;
        }
    }

    void GridShaper::setOperatingPoint (float newMin, float newBias, float newMax) noexcept
    {
        vMin = newMin;
        vBias = newBias;
        vMax = newMax;
        shift = curve.build (baseCurve, shiftTable, vMin, vBias, vMax);
        const float range = vMax - vMin;
        // A range of 0 (or less) has no scale: the grid then sees the drive one to one.
        invRange = range > 0.0f ? 1.0f / range : 1.0f;
        negRange = range > 0.0f ? -range : -1.0f;
    }

    void GridShaper::setNetwork (float r, float c1, float rc1, float rc2) noexcept
    {
        networkR = r;
        networkC = c1;
        networkRc = rc1 * rc2;
        const float denominator = (r / 220000.0f + 1.0f) * 0.001f * sampleRate * c1;
        // A denominator of 0 or less turns charging off, and the bias can then only decay.
        charge = denominator > 0.0f ? 1.0f / denominator : 0.0f;
        // The bias falls to 1 % in 10 ms, which is 441 samples at 44100 Hz.
        decay = std::pow (0.01f, 1.0f / (0.01f * sampleRate));
        dcBlock = dcBlockerCoefficient (sampleRate, networkRc);
    }

    void GridShaper::processChannel (Channel& c, float* samples, int count) noexcept
    {
        float bias = c.bias, previous = c.previous, y1 = c.y1;

        for (int n = 0; n < count; ++n)
        {
            const float e = samples[n] - bias;
            // Half the voltage range maps to a curve input of 1: with a range of 250, e = 125
            // gives 1.
            const float w = negRange * curve.evaluate (2.0f * e * invRange);
            // Only the part of e above 150 charges the bias, so 170 adds 20 * charge. With 0 as
            // the first argument, std::max returns 0 for a NaN, which keeps a damaged sample out
            // of the bias.
            bias += std::max (0.0f, e - 150.0f) * charge;
            bias *= decay;
            const float y = w - previous + dcBlock * y1;
            previous = w;
            y1 = y;
            samples[n] = y;
        }

        // An infinite sample can still ruin the bias, so it is cleared here before it reaches the
        // next call. The small threshold ends the decay at a true 0.
        c.bias = std::isfinite (bias) && std::abs (bias) >= 1.0e-8f ? bias : 0.0f;
        c.previous = previous;
        c.y1 = std::isfinite (y1) ? y1 : 0.0f;
    }

    void GridShaper::process (float* ch0, float* ch1, int count) noexcept
    {
        processChannel (state[0], ch0, count);
        if (channels > 1 && ch1 != nullptr)
            processChannel (state[1], ch1, count);
    }

    void GridShaper::reset() noexcept
    {
        for (auto& c : state)
            c = Channel {};
        // The blocker starts from the curve's rest value, so the first sample does not click.
        for (auto& c : state)
            c.previous = negRange * curve.evaluate (0.0f);
    }

    //==============================================================================
    DriftingShaper::DriftingShaper() noexcept
    {
        setSampleRate (44100.0f, 2);
        for (int v = 0; v < 2; ++v)
            setVariantGridLeak (v, valvedata::ecc83Curve, valvedata::ecc83Shift, 1.0e6f, 2.2e-8f);
        // setMorph must follow the variant setup because it is what reads the variants, and it
        // must precede reset, which evaluates the curve it publishes.
        setMorph (0.0f);
        reset();
    }

    void DriftingShaper::setSampleRate (float rate, int numChannels) noexcept
    {
        if (rate > 0.0f)
            sampleRate = rate;
        channels = numChannels > 1 ? 2 : 1;
        // The decay and the DC blocker depend on the rate.
        setMorph (morph);
    }

    void DriftingShaper::setVariantThresholds (int which, const float* curve, const int* shiftTable, float chargeRate, float r, float c) noexcept
    {
        auto& v = variants[which & 1];
        if (curve != nullptr && shiftTable != nullptr)
        {
            v.curve = curve;
            v.shift = shiftTable;
        }
        // The logarithms must already be set by setVariantVoltages. A top of 300 and an a of 120
        // are stored as the logs of 300 and 180, which gives limits of 300 and 120 here.
        v.upper = std::exp (v.logV[0]);
        v.lower = std::exp (v.logV[0]) - std::exp (v.logV[1]);
        v.chargeRate = chargeRate;
        v.rc = r * c;
    }

    void DriftingShaper::setVariantGridLeak (int which, const float* curve, const int* shiftTable, float r, float c) noexcept
    {
        auto& v = variants[which & 1];
        if (curve != nullptr && shiftTable != nullptr)
        {
            v.curve = curve;
            v.shift = shiftTable;
        }
        // A lower limit this far down leaves, in practice, only the upper one to charge the bias.
        v.lower = -10000.0f;
        v.upper = 150.0f;
        // The result is fixed for the rate in force now, so set the sample rate first. With r = 1
        // MOhm at 44100 Hz it is about 0.00136. The variant is heard only after the next setMorph.
        v.chargeRate = 1.0f / ((r / 220000.0f + 1.0f) * 0.003f * sampleRate);
        v.rc = r * c;
    }

    void DriftingShaper::setVariantVoltages (int which, float top, float a, float b) noexcept
    {
        auto& v = variants[which & 1];
        // Voltages must stay positive to have logarithms.
        auto safeLog = [] (float x)
        { return std::log (std::max (x, 1.0e-3f)); };
        v.logV[0] = safeLog (top);
        v.logV[1] = safeLog (top - a);
        v.logV[2] = safeLog (top - b);
    }

    void DriftingShaper::setMorph (float x) noexcept
    {
        morph = std::clamp (x, 0.0f, 1.0f);
        const auto& A = variants[0];
        const auto& B = variants[1];
        // The curve tables are not blended but switch at the halfway point, while the voltages and
        // bias constants move continuously.
        const auto& tables = morph < 0.5f ? A : B;
        auto lerp = [this] (float a, float b)
        { return a + (b - a) * morph; };

        // Blending logarithms moves the voltages by equal ratios: halfway between 100 and 400 is
        // 200, not 250.
        const float vTop = std::exp (lerp (A.logV[0], B.logV[0]));
        const float vMid = std::exp (lerp (A.logV[1], B.logV[1]));
        const float vLow = std::exp (lerp (A.logV[2], B.logV[2]));

        auto& w = exchange.writeSlot();
        w.curve.build (tables.curve, tables.shift, vLow, vMid, vTop);
        const float range = vTop - vLow;
        w.invRange = range > 0.0f ? 1.0f / range : 1.0f;
        w.negRange = range > 0.0f ? -range : -1.0f;
        w.charge = lerp (A.chargeRate, B.chargeRate);
        w.lower = lerp (A.lower, B.lower);
        w.upper = lerp (A.upper, B.upper);
        w.decay = std::pow (0.01f, 1.0f / (0.05f * sampleRate));
        w.dcBlock = dcBlockerCoefficient (sampleRate, lerp (A.rc, B.rc));
        // Publishing comes last, so the curve, its scale and the bias constants reach process as
        // one matching set.
        exchange.publish();
    }

    void DriftingShaper::process (float* ch0, float* ch1, int count) noexcept
    {
        // Acquiring once per call keeps both channels on the same set for all samples; a new morph
        // takes effect at the next call.
        exchange.acquire();
        const auto& w = exchange.current();

        for (int ch = 0; ch < channels; ++ch)
        {
            float* samples = ch == 0 ? ch0 : ch1;
            if (samples == nullptr)
                continue;

            auto& c = state[ch];
            float bias = c.bias, previous = c.previous, y1 = c.y1;

            for (int n = 0; n < count; ++n)
            {
                const float e = samples[n] - bias;
                const float out = w.negRange * w.curve.evaluate (2.0f * e * w.invRange);
                // Between the two limits the bias gets no charge. With limits of -10000 and 150, e
                // = 170 gives 20 and e = 100 gives 0.
                const float excess = e > w.upper ? e - w.upper : (e < w.lower ? e - w.lower : 0.0f);
                bias += excess * w.charge;
                bias *= w.decay;
                const float y = out - previous + w.dcBlock * y1;
                previous = out;
                y1 = y;
                samples[n] = y;
            }

            c.bias = std::isfinite (bias) && std::abs (bias) >= 1.0e-8f ? bias : 0.0f;
            c.previous = previous;
            c.y1 = std::isfinite (y1) ? y1 : 0.0f;
        }
    }

    void DriftingShaper::reset() noexcept
    {
        // This takes the newest published set, as process does, and rewrites the channel state
        // process uses, so the two must not run at the same time.
        exchange.acquire();
        const auto& w = exchange.current();
        for (auto& c : state)
        {
            c = Channel {};
            c.previous = w.negRange * w.curve.evaluate (0.0f);
        }
    }
} // namespace tw::dsp
