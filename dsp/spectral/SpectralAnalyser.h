#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/spectral/AlignedArray.h"
#include "dsp/spectral/RealFft.h"

#include <memory>

namespace tw::dsp
{
    //==============================================================================
    /** Positions on a logarithmic frequency axis and the FFT bin read for each.

    Bin width w = rate / size, f0 = firstBin w, position (f) =
    floor (ln ((f + 0.001) / f0) * bandCount / ln (topFrequency / f0)). The low bins each get
    an entry while the next bin lies at least two positions higher; above them every second
    position gets the bin under its frequency. Allocates in build() only.
*/
    struct SpectrumBandMap
    {
        /** Builds the map; topFrequency is kept between 4 f0 and half the rate. Allocates. */
        void build (float rate, int size, int firstBin, float topFrequency, int bandCount);

        int entryCount = 0;
        AlignedArray<int> entryPosition, entryBin;
    };

    //==============================================================================
    /** A running spectrum for a display: 2048-point Hann-windowed power spectra every 1024
    analysed samples, read at the entries of a logarithmic band map (325 positions up to the top
    frequency), in dB with a peak hold that falls 1.4 dB per update.

    The work is spread over the blocks: the ring copy at the end of a hop, then channel 0's
    transform, channel 1's transform and the level update each in a block of their own.
    Above 48 kHz every second (or fourth) sample is analysed, so the map is always the one for
    44.1 kHz. The constructor and setSampleRate() allocate (message thread); pushBlock() runs
    on the audio thread and allocates nothing. The owner reads the levels between blocks.
*/
    class SpectralAnalyser
    {
    public:
        static constexpr int size = 2048;
        static constexpr int hop = 1024;
        static constexpr int bandCount = 325;
        static constexpr int firstBin = 1;

        /** topFrequency: the top of the axis in Hz (for example 20000). Allocates. */
        explicit SpectralAnalyser (float topFrequency);

        /** Stores the channel count (1 or 2) and the decimation for the rate (1 up to 48 kHz,
        2 up to 96 kHz, else 4), and rebuilds the band map. Message thread, not while pushing. */
        void setSampleRate (float rate, int channels);

        /** One 32-sample block per channel. Audio thread. */
        void pushBlock (const SampleBlock* blocks) noexcept;

        /** Clears the rings; every level reads -1000 until the first update. */
        void reset() noexcept;

        int getEntryCount() const noexcept { return map.entryCount; }
        int getEntryPosition (int i) const noexcept { return map.entryPosition[i]; }
        int getEntryBin (int i) const noexcept { return map.entryBin[i]; }
        float getLevel (int i) const noexcept { return levels[i]; }
        int getDecimation() const noexcept { return decimation; }
        float getAnalysisRate() const noexcept { return analysisRate; }

    private:
        void updateLevels() noexcept;

        int channels = 2;
        float analysisRate = 44100.0f;
        float topFrequency;
        int writePos = 0, hopPos = 0;
        std::unique_ptr<RealFft> transform;
        AlignedArray<float> rings[2], work[2];
        AlignedArray<float> window;
        int decimation = 1;
        int stageCounter = 1000;
        SpectrumBandMap map;
        AlignedArray<float> levels;
    };

    //==============================================================================
    /** A one-shot spectrum reader: transforms one frame (no window) and gives 10 log10 of the
    power at each entry of its band map (-100 below a power of 1e-10). The constructor
    allocates; analyse() does not. */
    class SpectrumProbe
    {
    public:
        SpectrumProbe (int size, float sampleRate, float topFrequency, int bandCount);

        /** Reads getSize() samples from `frame`. */
        void analyse (const float* frame) noexcept;

        int getSize() const noexcept { return transform.getSize(); }
        int getEntryCount() const noexcept { return map.entryCount; }
        int getEntryBin (int i) const noexcept { return map.entryBin[i]; }
        int getEntryPosition (int i) const noexcept { return map.entryPosition[i]; }
        float getLevel (int i) const noexcept { return levels[i]; }

    private:
        RealFft transform;
        AlignedArray<float> buffer, levels;
        SpectrumBandMap map;
    };

    //==============================================================================
    /** Builds the minimum-phase impulse response of n samples (n a power of two, at least 4)
    whose magnitude response at bins 0 to n - 1 of a 2n-point transform is `magnitudes`
    (magnitudes[n - 1] also stands for the half-rate bin), by folding the real cepstrum. The
    result is smoothed by a gentle first-order low-pass and its second half faded out.
    Magnitudes below 1e-10 count as 1e-10. Allocates: not for the audio thread. */
    void designMinimumPhase (int n, const float* magnitudes, float* out);
} // namespace tw::dsp
