#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/SampleBlock.h"

//==============================================================================
/** Two biquads with one design, for the left and right channel, run in one loop so that the
    two channels' recursions overlap. Each channel computes exactly what BiquadSection computes
    (direct form I, y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, feedback signs folded in).
    setCoefficients and clear between blocks; process on the audio thread; no allocation.
*/
class StereoBiquad
{
public:
    void setCoefficients (const BiquadCoefficients& c) noexcept     { k = c; }
    BiquadCoefficients getCoefficients() const noexcept             { return k; }

    void clear() noexcept
    {
        for (auto& s : state)
            s = {};
    }

    /** Filters 32 samples of each channel in place. */
    void process (float* left, float* right) noexcept
    {
        const float b0 = k.b0, b1 = k.b1, b2 = k.b2, a1 = k.a1, a2 = k.a2;
        float lx1 = state[0].x1, lx2 = state[0].x2, ly1 = state[0].y1, ly2 = state[0].y2;
        float rx1 = state[1].x1, rx2 = state[1].x2, ry1 = state[1].y1, ry2 = state[1].y2;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float xl = left[i];
            const float xr = right[i];
            const float yl = b0 * xl + b1 * lx1 + b2 * lx2 + a1 * ly1 + a2 * ly2;
            const float yr = b0 * xr + b1 * rx1 + b2 * rx2 + a1 * ry1 + a2 * ry2;
            left[i] = yl;
            right[i] = yr;
            lx2 = lx1;  lx1 = xl;  ly2 = ly1;  ly1 = yl;
            rx2 = rx1;  rx1 = xr;  ry2 = ry1;  ry1 = yr;
        }

        state[0] = { lx1, lx2, ly1, ly2 };
        state[1] = { rx1, rx2, ry1, ry2 };
    }

private:
    struct State
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    BiquadCoefficients k;
    State state[2];
};

//==============================================================================
/** Two first-order sections with one design (y = b0 x + b1 x1 + a1 y1), left and right, in
    one loop; each channel computes exactly what FirstOrderSection computes. */
class StereoFirstOrder
{
public:
    void setCoefficients (const FirstOrderCoefficients& c) noexcept { k = c; }
    FirstOrderCoefficients getCoefficients() const noexcept         { return k; }

    void clear() noexcept
    {
        lx = ly = rx = ry = 0.0f;
    }

    /** Filters 32 samples of each channel in place. */
    void process (float* left, float* right) noexcept
    {
        const float b0 = k.b0, b1 = k.b1, a1 = k.a1;
        float lxp = lx, lyp = ly, rxp = rx, ryp = ry;

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float xl = left[i];
            const float xr = right[i];
            const float yl = b0 * xl + b1 * lxp + a1 * lyp;
            const float yr = b0 * xr + b1 * rxp + a1 * ryp;
            left[i] = yl;
            right[i] = yr;
            lxp = xl;  lyp = yl;
            rxp = xr;  ryp = yr;
        }

        lx = lxp;  ly = lyp;  rx = rxp;  ry = ryp;
    }

private:
    FirstOrderCoefficients k;
    float lx = 0.0f, ly = 0.0f, rx = 0.0f, ry = 0.0f;
};
