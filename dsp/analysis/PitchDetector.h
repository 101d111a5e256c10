#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/filters/FirstOrderSection.h"

#include <cstdint>

namespace tw::dsp
{
    /** A monophonic pitch detector for 32-sample blocks.

    The input is low-passed and decimated into a ring of 16-bit samples. For a list of lags
    spaced logarithmically between the period of the lowest frequency and a few samples, it keeps
    running integer sums (64-bit) of the cross products and energies over a sliding window of one
    and a half of the longest periods, and every second block picks the first strong peak of the
    normalised autocorrelation (cross / energy, 0.5 for a perfectly periodic signal), refined by
    a parabola through its neighbours.

    setup allocates (message thread, while stopped); process runs on the audio thread and neither
    allocates nor locks.
*/
    class PitchDetector
    {
    public:
        PitchDetector() noexcept = default;
        ~PitchDetector();

        PitchDetector (const PitchDetector&) = delete;
        PitchDetector& operator= (const PitchDetector&) = delete;

        /** Input rate in Hz; decimation 1, 2, 4, 8, 16 or 32 (others round down to one of them);
        the lowest frequency to detect (kept between decimatedRate / 16384 and decimatedRate / 10);
        clarity 0 to 2, the normalised correlation a peak must exceed being clarity / 2. Returns
        false, leaving the detector unusable (process answers -1), when the rate is not positive
        or the heap fails. Then reset. */
        bool setup (float rate, int decimation, float minFrequency, float clarity);

        /** The current estimate in Hz, -1 when there is no pitch (or no setup). Audio thread. */
        float process (const SampleBlock& in) noexcept;

        /** Zeroes the sums and the ring; the estimate becomes -1. */
        void reset() noexcept;

        int getLagCount() const noexcept { return lagCount; }
        int getLag (int index) const noexcept { return lags[index]; }
        int getRingSize() const noexcept { return ringSize; }
        int getWindowLength() const noexcept { return windowLength; }
        float getDecimatedRate() const noexcept { return decimatedRate; }

        static constexpr int maxLags = 160;

    private:
        void updateSums() noexcept;
        float estimate() const noexcept;

        float rate = 44100.0f;
        float decimatedRate = 22050.0f;
        int decimation = 2;
        int samplesPerBlock = 16;
        FirstOrderSection lowPass;
        SampleBlock scratch;
        bool estimateReady = false;
        float lastEstimate = -1.0f;

        float threshold = 0.35f;
        int lagCount = 0;
        int lags[maxLags] {};
        int64_t cross[maxLags] {};
        int64_t energy[maxLags] {};
        int largestLag = 0;
        int windowLength = 0;
        int ringSize = 0;
        int ringMask = 0;
        // Positions count samples modulo 2^30 (a multiple of every ring size) and are masked into
        // the ring on access.
        static constexpr int positionMask = 0x3fffffff;
        int writePosition = 0;  // samples written so far
        int summedPosition = 0; // samples already in the sums
        int16_t* ring = nullptr;
    };

    //==============================================================================
    /** (1 - cos (i pi / 256)) / 2 for i = 0 to 255, followed by 1: a rising raised-cosine fade. */
    class RaisedCosineTable
    {
    public:
        RaisedCosineTable() noexcept;
        float operator[] (int i) const noexcept { return values[i]; }
        static constexpr int size = 256;

    private:
        float values[size + 1];
    };
} // namespace tw::dsp
