#pragma once

#include "dsp/dynamics/ValveCurveData.h"
#include "dsp/util/SnapshotExchange.h"

namespace tw::dsp
{
    //==============================================================================
    /** A valve transfer curve moved to an operating point: the built-in normalised curve (0 cut
    off, 1 saturated) shifted by whole segments so that the quiescent point sits at input 0, and
    offset so that it passes 0 there. The segments are held as (a, b, c, d) cubics in the offset
    from each segment's start. Plain record; no allocation. */
    struct ShiftedValveCurve
    {
        float segments[valvedata::curveFloats] {};
        float offset = 0.0f;
        /** The value above the table: the curve's value at its top. */
        float upper = 1.0f;

        /** Shifts `curve` by the segments its shift table gives for the operating point. Returns the
        shift in segments. */
        int build (const float* curve, const int* shiftTable, float vMin, float vBias, float vMax) noexcept;

        /** The curve at x: -offset below the table, its value at the top above it (1 - offset unless
        the shift moved the saturated end out of the table), a NaN counting as below. */
        float evaluate (float x) const noexcept;
    };

    //==============================================================================
    /** A triode grid modelled as a waveshaper whose bias drifts with the signal: the grid drive
    (input minus bias) is scaled by the plate-voltage range and passed through the valve curve;
    drive beyond 150 V charges the grid-leak bias (it conducts), which then leaks away (to 1 % in
    10 ms). The plate's change is inverted, scaled back to volts and passed through a DC blocker
    (a coupling capacitor into the next stage).

    Voltages in volts. Setters between blocks; process on the audio thread. Nothing allocates.
*/
    class GridShaper
    {
    public:
        /** 44.1 kHz, two channels, the 12AX7 curve at 50 / 180 / 300 V, a 68 kOhm grid network
        (c1 = 22) and a 1 MOhm, 22 nF coupling. */
        GridShaper() noexcept;

        void setSampleRate (float rate, int channels) noexcept;

        /** The curve and its shift table (the built-in 12AX7 ones at construction; the arrays must
        outlive the shaper). Call setOperatingPoint after. */
        void setCurve (const float* curve, const int* shiftTable) noexcept;

        /** Lowest and highest plate voltage and the quiescent one. */
        void setOperatingPoint (float vMin, float vBias, float vMax) noexcept;

        /** Grid resistor r and capacitor c1 (bias charge 1 / ((r / 220000 + 1) 0.001 rate c1) per
        volt of excess per sample: c1 = 22 for 22 nF), coupling resistor and capacitor (the DC
        blocker's time constant rc1 * rc2 in seconds, none when 0). */
        void setNetwork (float r, float c1, float rc1, float rc2) noexcept;

        /** `count` samples of channel 0 in place, and of channel 1 with two channels. */
        void process (float* ch0, float* ch1, int count) noexcept;
        void reset() noexcept;

        const ShiftedValveCurve& getCurve() const noexcept { return curve; }
        int getShift() const noexcept { return shift; }
        float getBias (int channel) const noexcept { return state[channel & 1].bias; }

    private:
        struct Channel
        {
            float bias = 0.0f, previous = 0.0f, y1 = 0.0f;
        };

        void processChannel (Channel& c, float* samples, int count) noexcept;

        float sampleRate = 44100.0f;
        int channels = 2;
        Channel state[2];
        const float* baseCurve = valvedata::ecc83Curve;
        const int* shiftTable = valvedata::ecc83Shift;
        ShiftedValveCurve curve;
        int shift = 0;
        float invRange = 1.0f, negRange = -1.0f;
        float charge = 0.0f, decay = 1.0f, dcBlock = 0.0f;
        float networkR = 68000.0f, networkC = 22.0f, networkRc = 0.022f;
        float vMin = 50.0f, vBias = 180.0f, vMax = 300.0f;
    };

    //==============================================================================
    /** A valve waveshaper whose operating point drifts with the signal and morphs between two
    settings A and B: their voltages are interpolated on a log scale, the other values linearly,
    and the curve tables are A's below the middle and B's above. The bias charges by how far the
    grid drive passes an upper threshold (or falls below a lower one) and leaks away to 1 % in
    50 ms.

    setMorph builds the new working set (shifted curve and all factors) and hands it to the audio
    thread wait-free (a triple buffer), so it may run on the message thread while process runs.
    The setVariant forms take effect with the next setMorph; they, setSampleRate (which re-applies
    the morph) and reset run while process is not running. Nothing allocates.
*/
    class DriftingShaper
    {
    public:
        DriftingShaper() noexcept;

        void setSampleRate (float rate, int channels) noexcept;

        /** Variant `which` (0 = A, 1 = B) with explicit thresholds: upper = v, lower = v - (v - a)
        (= a) from its stored voltages; `chargeRate` per volt of excess per sample; RC = r c. */
        void setVariantThresholds (int which, const float* curve, const int* shiftTable, float chargeRate, float r, float c) noexcept;
        /** Variant with a grid-leak bias: lower threshold -10000 (never), upper 150 V, charge rate
        1 / ((r / 220000 + 1) 0.003 rate); RC = r c. */
        void setVariantGridLeak (int which, const float* curve, const int* shiftTable, float r, float c) noexcept;
        /** The variant's voltages: top v, and v - a and v - b (a < v, b < v); stored as logs. */
        void setVariantVoltages (int which, float v, float a, float b) noexcept;

        /** 0 = A, 1 = B. Any thread that owns the settings (one at a time). */
        void setMorph (float x) noexcept;

        /** `count` samples of channel 0 in place, and channel 1 with two channels. Audio thread. */
        void process (float* ch0, float* ch1, int count) noexcept;
        void reset() noexcept;

        float getBias (int channel) const noexcept { return state[channel & 1].bias; }

    private:
        struct Variant
        {
            float logV[3] = { 5.70378f, 5.29832f, 4.60517f }; // ln 300, ln 200, ln 100
            float chargeRate = 0.0f;
            float lower = -10000.0f, upper = 150.0f;
            float rc = 0.022f;
            const float* curve = valvedata::ecc83Curve;
            const int* shift = valvedata::ecc83Shift;
        };

        struct WorkingSet
        {
            ShiftedValveCurve curve;
            float invRange = 1.0f, negRange = -1.0f;
            float charge = 0.0f, lower = -10000.0f, upper = 150.0f;
            float decay = 1.0f, dcBlock = 0.0f;
        };

        struct Channel
        {
            float bias = 0.0f, previous = 0.0f, y1 = 0.0f;
        };

        float sampleRate = 44100.0f;
        int channels = 2;
        float morph = 0.0f;
        Variant variants[2];
        SnapshotExchange<WorkingSet> exchange;
        Channel state[2];
    };
} // namespace tw::dsp
