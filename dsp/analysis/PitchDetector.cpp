#include "dsp/analysis/PitchDetector.h"

#include "dsp/util/AlignedMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::dsp
{
    PitchDetector::~PitchDetector()
    {
        alignedFree (ring);
    }

    bool PitchDetector::setup (float newRate, int newDecimation, float minFrequency, float clarity)
    {
        alignedFree (ring);
        ring = nullptr;
        ringSize = 0;
        lagCount = 0;

        if (! (newRate > 0.0f) || ! std::isfinite (newRate))
            return false;

        int d = 1;
        while (d * 2 <= std::clamp (newDecimation, 1, kBlockSize))
            d *= 2;

        rate = newRate;
        decimation = d;
        samplesPerBlock = kBlockSize / d;
        decimatedRate = rate / (float) d;
        lowPass.setSampleRate (rate);
        lowPass.designLowPass (std::min (5000.0f / (float) d, 0.45f * rate));

        const double dr = decimatedRate;
        const double fMin = std::clamp ((double) (std::isfinite (minFrequency) ? minFrequency : 0.0f), dr / 16384.0, dr / 10.0);

        for (int l = 3; l <= 9; ++l)
            lags[lagCount++] = l;

        for (int n = 140; n >= 0; --n)
        {
            const int L = (int) std::floor (dr / (fMin * std::pow (dr / (9.0 * fMin), n / 140.0)) + 0.00001);
            if (L != lags[lagCount - 1] && lagCount < maxLags - 1)
                lags[lagCount++] = L;
        }

        lags[lagCount] = 2 * lags[lagCount - 1] - lags[lagCount - 2];
        ++lagCount;
        largestLag = lags[lagCount - 1];

        // The window spans one and a half of the longest periods; the ring holds it, the longest
        // lag behind it and the samples of two blocks not summed yet.
        windowLength = (3 * largestLag) / 2;
        const int needed = std::max (2, (5 * largestLag) / 2 + 2 * samplesPerBlock);
        ringSize = 2;
        while (ringSize < needed)
            ringSize *= 2;
        ringMask = ringSize - 1;

        // Twice the ring: every sample is stored at its place and once more a ring further on, so
        // that any window ending in the second copy reads without wrapping.
        ring = static_cast<int16_t*> (alignedMalloc (2 * ringSize * (int) sizeof (int16_t)));
        if (ring == nullptr)
        {
            ringSize = 0;
            lagCount = 0;
            return false;
        }

        threshold = clarity / 2.0f;
        reset();
        return true;
    }

    void PitchDetector::reset() noexcept
    {
        for (int k = 0; k < lagCount; ++k)
            cross[k] = energy[k] = 0;

        if (ring != nullptr)
            std::memset (ring, 0, (size_t) (2 * ringSize) * sizeof (int16_t));

        writePosition = 0;
        summedPosition = 0;
        estimateReady = false;
        lastEstimate = -1.0f;
        lowPass.clear();
    }

    void PitchDetector::updateSums() noexcept
    {
        // Each new sample enters the window and the one windowLength before it leaves; the ring
        // still holds everything back to the oldest sample's longest lag. Products are shifted
        // right by 9 as they are summed; adding and removing the same terms keeps the integer
        // sums exact. A run of at most 64 new samples changes a sum by less than 2^30, so each
        // run is summed in 32 bits (which the compiler vectorises) and then added to the 64-bit
        // totals, which hold what 32 bits would overflow at full scale.
        int remaining = (writePosition - summedPosition) & positionMask;
        int position = summedPosition;

        while (remaining > 0)
        {
            // Samples from the second copy, up to its end.
            const int start = (position & ringMask) + ringSize;
            const int run = std::min (remaining, 2 * ringSize - start);
            const int16_t* __restrict newest = ring + start;
            const int16_t* __restrict oldest = ring + start - windowLength;

            for (int k = 0; k < lagCount; ++k)
            {
                const int tau = lags[k];
                const int16_t* __restrict newestLagged = newest - tau;
                const int16_t* __restrict oldestLagged = oldest - tau;
                int32_t crossChange = 0, energyChange = 0;

                for (int c = 0; c < run; ++c)
                {
                    const int32_t x = newest[c], xd = newestLagged[c], o = oldest[c], od = oldestLagged[c];
                    crossChange += ((x * xd) >> 9) - ((o * od) >> 9);
                    energyChange += ((x * x) >> 9) + ((xd * xd) >> 9) - ((o * o) >> 9) - ((od * od) >> 9);
                }

                cross[k] += crossChange;
                energy[k] += energyChange;
            }

            position += run;
            remaining -= run;
        }

        summedPosition = writePosition;
    }

    float PitchDetector::estimate() const noexcept
    {
        float corr[maxLags];

        for (int k = 0; k < lagCount; ++k)
            corr[k] = (cross[k] >= 16384 && energy[k] >= 16384) ? (float) ((double) cross[k] / (double) energy[k]) : -0.5f;

        int first = -1;
        for (int k = 1; k < lagCount; ++k)
            if (corr[k - 1] <= 0.0f && corr[k] > 0.0f)
            {
                first = k;
                break;
            }

        if (first < 0)
            return -1.0f;

        float largest = corr[first];
        for (int k = first; k < lagCount; ++k)
            largest = std::max (largest, corr[k]);

        for (int k = first + 1; k < lagCount - 1; ++k)
        {
            if (corr[k] > corr[k - 1] && corr[k] > corr[k + 1] && corr[k] > 0.85f * largest)
            {
                if (corr[k] <= threshold)
                    return -1.0f;

                // Vertex of the parabola through three points with unequal spacing.
                const double x0 = lags[k - 1], x1 = lags[k], x2 = lags[k + 1];
                const double y0 = corr[k - 1], y1 = corr[k], y2 = corr[k + 1];
                const double num = (x1 - x0) * (x1 - x0) * (y1 - y2) - (x1 - x2) * (x1 - x2) * (y1 - y0);
                const double den = (x1 - x0) * (y1 - y2) - (x1 - x2) * (y1 - y0);
                const double period = den != 0.0 ? x1 - 0.5 * num / den : x1;
                const double hz = (double) decimatedRate / period;
                return std::isfinite (hz) && hz > 0.0 ? (float) hz : -1.0f;
            }
        }

        return -1.0f;
    }

    float PitchDetector::process (const SampleBlock& in) noexcept
    {
        if (ring == nullptr)
            return -1.0f;

        lowPass.process (scratch.data(), in.data());

        for (int i = decimation - 1; i < kBlockSize; i += decimation)
        {
            float x = scratch[i];

            // Clamped to full scale; a damaged (NaN) sample counts as silence and restarts the
            // filter, which would otherwise hold the NaN.
            if (! (std::abs (x) <= 1.0f))
            {
                if (x != x)
                    lowPass.clear();
                x = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
            }

            const int16_t v = (int16_t) (x * 32767.0f);
            ring[writePosition & ringMask] = v;
            ring[(writePosition & ringMask) + ringSize] = v;
            writePosition = (writePosition + 1) & positionMask;
        }

        if (estimateReady)
        {
            updateSums();
            estimateReady = false;
        }
        else
        {
            lastEstimate = estimate();
            estimateReady = true;
        }

        return lastEstimate;
    }

    //==============================================================================
    RaisedCosineTable::RaisedCosineTable() noexcept
    {
        for (int i = 0; i < size; ++i)
            values[i] = (float) ((1.0 - std::cos (i * M_PI / size)) / 2.0);
        values[size] = 1.0f;
    }
} // namespace tw::dsp
