/*
 * Measures signal power at logarithmically spaced frequencies, for a running stream or for single
 * frames, and turns a magnitude curve into a minimum-phase impulse response. Both analysers take
 * their bins from a band map and read power out of the packed spectrum. The streaming one gathers
 * samples in rings, snapshots them once per hop into work buffers, then spreads the two transforms
 * and the level update over later blocks. In both, levels[i] belongs to map entry i, not to band
 * i; entryPosition[i] gives the band.
 */
#include "dsp/spectral/SpectralAnalyser.h"

#include "dsp/filters/FirstOrderSection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tw::dsp
{
    //==============================================================================
    void SpectrumBandMap::build (float rate, int size, int firstBin, float topFrequency, int bandCount)
    {
        // At most one entry per band, so these sizes suffice; entryCount tells how many are valid.
        entryPosition.allocate (bandCount);
        entryBin.allocate (bandCount);
        entryCount = 0;

        const double w = (double) rate / (double) size;
        const double f0 = firstBin * w;
        // The clamp needs 4 f0 <= rate / 2, so firstBin must lie between 1 and size / 8.
        const double top = std::isfinite (topFrequency) ? std::clamp ((double) topFrequency, 4.0 * f0, rate * 0.5) : rate * 0.5;
        const double perLog = bandCount / std::log (top / f0);
        // Band index of a frequency: f0 maps to 0 and top to bandCount. The 0.001 Hz keeps
        // rounding from dropping a frequency on a band edge into the band below.
        const auto position = [&] (double f)
        { return (int) std::floor (std::log ((f + 0.001) / f0) * perLog); };

        int b = firstBin;

        // Low bins lie several bands apart, so each gets one entry at its own position until the
        // spacing falls below two bands. With size 1024, rate 48000, firstBin 1, top 24000 and 90
        // bands, bins 1 to 7 land at 0, 10, 15, 20, 23, 25 and 28; bin 8 stops the loop, as 8 and
        // 9 map to 30 and 31.
        while (entryCount < bandCount && b < size / 2 && position ((b + 1) * w) - position (b * w) >= 2)
        {
            entryPosition[entryCount] = position (b * w);
            entryBin[entryCount] = b;
            ++entryCount;
            ++b;
        }

        const int lastBin = size / 2;

        // From here bins are denser than entries, so every second band looks up its bin instead.
        // In the same example j runs on from 30, and j = 32 gives 9.19 bin widths, hence bin 9.
        for (int j = entryCount > 0 ? entryPosition[entryCount - 1] + 2 : 0; j < bandCount && entryCount < bandCount; j += 2)
        {
            const double f = f0 * std::pow (top / f0, (double) j / bandCount);
            entryPosition[entryCount] = j;
            entryBin[entryCount] = std::clamp ((int) std::floor (f / w), 0, lastBin);
            ++entryCount;
        }
    }

    namespace
    {
        /** Power of bin b of a packed real spectrum of n floats. */
        float binPower (const float* spectrum, int n, int b) noexcept
        {
            // Bins 0 and n/2 are purely real and share the first two floats, so neither fits the
            // general pair formula.
            if (b <= 0)
                return spectrum[0] * spectrum[0];

            if (b >= n / 2)
                return spectrum[1] * spectrum[1];

            return spectrum[2 * b] * spectrum[2 * b] + spectrum[2 * b + 1] * spectrum[2 * b + 1];
        }
    }

    //==============================================================================
    SpectralAnalyser::SpectralAnalyser (float top)
        : topFrequency (top),
          transform (std::make_unique<RealFft> (size))
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            rings[ch].allocate (size);
            work[ch].allocate (size);
        }

        window.allocate (size);

        // Hann: rising over the first half, falling over the second.
        for (int i = 0; i < hop; ++i)
        {
            const float x = (float) ((std::cos (i * 3.1415 / 1024.0) + 1.0) / 2.0);
            window[hop - 1 - i] = x;
            window[hop + i] = x;
        }

        levels.allocate (bandCount);
        setSampleRate (44100.0f, 2);
        reset();
    }

    void SpectralAnalyser::setSampleRate (float rate, int newChannels)
    {
        channels = std::clamp (newChannels, 1, 2);
        decimation = 1;

        // Halves the rate until it is at most 48000, stopping at a factor of 4: 96000 gives 2,
        // 192000 gives 4.
        for (float r = rate; r > 48000.0f && decimation < 4; r *= 0.5f)
            decimation *= 2;

        analysisRate = 44100.0f;
        map.build (analysisRate, size, firstBin, topFrequency, bandCount);
    }

    void SpectralAnalyser::reset() noexcept
    {
        for (auto& ring : rings)
            ring.clear();

        writePos = 0;
        hopPos = 0;
        // Any value above 11 keeps the stages in pushBlock idle until the first hop has been
        // captured.
        stageCounter = 1000;

        for (int i = 0; i < bandCount; ++i)
            levels[i] = -1000.0f;
    }

    // Does at most one heavy step per call. Counting from the block that captures a frame, the 4th
    // block after it transforms channel 0, the 8th channel 1, and the 12th updates the levels. A
    // hop must therefore span more than twelve blocks, or the next capture restarts the count
    // before the levels are reached.
    void SpectralAnalyser::pushBlock (const SampleBlock* blocks) noexcept
    {
        const int count = kBlockSize / decimation;

        for (int ch = 0; ch < channels; ++ch)
        {
            float* ring = rings[ch].get();
            const float* in = blocks[ch].data();

            // The mask wraps the index, which requires size to be a power of two; the same holds
            // for hop below.
            for (int i = 0; i < count; ++i)
                ring[(writePos + i) & (size - 1)] = in[i * decimation];
        }

        writePos = (writePos + count) & (size - 1);
        hopPos = (hopPos + count) & (hop - 1);
        const int before = stageCounter++;

        // Reached only if count divides hop evenly. The snapshot leaves the rings free to take new
        // samples while the stages work on the copy.
        if (hopPos == 0)
        {
            // Oldest first: the ring from the write position on.
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* ring = rings[ch].get();
                float* buffer = work[ch].get();
                const int tail = size - writePos;
                std::memcpy (buffer, ring + writePos, sizeof (float) * (size_t) tail);
                std::memcpy (buffer + tail, ring, sizeof (float) * (size_t) writePos);
            }

            stageCounter = 0;
            return;
        }

        if (before == 3 || before == 7)
        {
            float* buffer = work[before == 3 ? 0 : 1].get();

            for (int i = 0; i < size; ++i)
                buffer[i] *= window[i];

            transform->forward (buffer);
        }
        else if (before == 11)
        {
            updateLevels();
        }
    }

    // Rises at once and falls by 1.4 dB per update. Channel powers are added before the logarithm,
    // so two identical channels read about 3 dB above one. Zero power gives minus infinity, which
    // fails the comparison and simply lets the level fall.
    void SpectralAnalyser::updateLevels() noexcept
    {
        for (int i = 0; i < map.entryCount; ++i)
        {
            float power = binPower (work[0].get(), size, map.entryBin[i]);

            if (channels == 2)
                power += binPower (work[1].get(), size, map.entryBin[i]);

            const float level = 10.0f * std::log10 (power) - 16.0f;
            levels[i] = level > levels[i] ? level : levels[i] - 1.4f;
        }
    }

    //==============================================================================
    SpectrumProbe::SpectrumProbe (int size, float sampleRate, float topFrequency, int bandCount)
        : transform (size)
    {
        buffer.allocate (transform.getSize());
        map.build (sampleRate, transform.getSize(), 1, topFrequency, std::max (bandCount, 1));
        levels.allocate (std::max (bandCount, 1));
    }

    // Reads transform.getSize() samples from frame, which exceeds the requested size if that was
    // not a power of two. The copy keeps the caller's data intact, since the transform works in
    // place.
    void SpectrumProbe::analyse (const float* frame) noexcept
    {
        const int n = transform.getSize();
        std::memcpy (buffer.get(), frame, sizeof (float) * (size_t) n);
        transform.forward (buffer.get());

        for (int i = 0; i < map.entryCount; ++i)
        {
            const float power = binPower (buffer.get(), n, map.entryBin[i]);
            // The floor joins on without a step, as a power of 1e-10 is exactly -100 dB, and it
            // keeps zero out of the logarithm.
            levels[i] = power < 1e-10f ? -100.0f : 10.0f * std::log10 (power);
        }
    }

    //==============================================================================
    void designMinimumPhase (int n, const float* magnitudes, float* out)
    {
        RealFft fft (2 * n);
        // n may grow here: a request for 3 becomes 4. Both magnitudes and out must hold the raised
        // count.
        n = fft.getSize() / 2;
        std::vector<float> x ((size_t) (2 * n), 0.0f);
        const auto logMagnitude = [] (float m)
        { return std::log (std::max (m, 1e-10f)); };

        // Log magnitude spectrum (real), then the real cepstrum.
        x[0] = logMagnitude (magnitudes[0]);
        // The n magnitudes cover bins 0 to n - 1, so the last one also serves for bin n.
        x[1] = logMagnitude (magnitudes[n - 1]);

        for (int k = 1; k < n; ++k)
            x[(size_t) (2 * k)] = logMagnitude (magnitudes[k]);

        // With all imaginary parts zero the result is symmetric, x[i] equal to x[2n - i], which is
        // what allows the folding below.
        fft.inverse (x.data());

        // Fold the anti-causal part onto the causal one.
        for (int i = 1; i < n; ++i)
            x[(size_t) i] *= 2.0f;

        // Elements 0 and n are their own mirror images, so they are neither doubled nor cleared.
        // The folding keeps the real part of the spectrum, the log magnitude, and makes the
        // imaginary part the matching minimum phase.
        for (int i = n + 1; i < 2 * n; ++i)
            x[(size_t) i] = 0.0f;

        fft.forward (x.data());
        x[0] = std::exp (x[0]);
        x[1] = std::exp (x[1]);

        // Complex exponential: the real part becomes the magnitude, the imaginary part the angle.
        // Bins 0 and n have no imaginary part and needed only exp above.
        for (int k = 1; k < n; ++k)
        {
            const float re = x[(size_t) (2 * k)], im = x[(size_t) (2 * k + 1)];
            const float e = std::exp (re);
            x[(size_t) (2 * k)] = e * std::cos (im);
            x[(size_t) (2 * k + 1)] = e * std::sin (im);
        }

        fft.inverse (x.data());
        std::copy (x.begin(), x.begin() + n, out);

        FirstOrderSection smoother;
        smoother.setSampleRate (44100.0f);
        smoother.designLowPass (100000.0f);
        smoother.clear();

        for (int i = 0; i + kBlockSize <= n; i += kBlockSize)
            smoother.processInPlace (out + i);

        // Sizes below one block: sample by sample.
        for (int i = n / kBlockSize * kBlockSize; i < n; ++i)
            out[i] = smoother.processSample (out[i]);

        const int half = n / 2;

        // Half-cosine fade over the second half, from a gain of 1 at i = 0 through about 0.5
        // midway to nearly 0, so the truncated response does not end abruptly.
        for (int i = 0; i < half; ++i)
            out[half + i] *= (float) ((std::cos (i * 3.1415 / half) + 1.0) / 2.0);
    }
} // namespace tw::dsp
