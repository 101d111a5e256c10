#include "dsp/spectral/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::dsp
{
    int ConvolutionEngine::chooseScheme (int length, int ratios[3]) noexcept
    {
        struct Scheme
        {
            int upTo, stages, r0, r1, r2;
        };
        static constexpr Scheme schemes[] = {
            { 1536, 2, 4, 2, 0 },
            { 12288, 2, 8, 8, 0 },
            { 24576, 2, 16, 8, 0 },
            { 98304, 3, 8, 8, 8 },
            { 196608, 3, 8, 16, 8 },
            { 393216, 3, 16, 16, 8 },
            { 0x7fffffff, 4, 8, 16, 8 },
        };

        for (const auto& s : schemes)
        {
            if (length <= s.upTo)
            {
                ratios[0] = s.r0;
                ratios[1] = s.r1;
                ratios[2] = s.r2;
                return s.stages;
            }
        }

        return 0;
    }

    void ConvolutionEngine::configure (float hostRate, float impulseRate, const float* impulse, int length)
    {
        if (! (hostRate > 0.0f) || ! std::isfinite (hostRate))
            hostRate = 44100.0f;

        if (! (impulseRate > 0.0f) || ! std::isfinite (impulseRate))
            impulseRate = 44100.0f;

        length = std::clamp (length, 1, maxImpulseLength);

        rateFactor = hostRate > 48000.0f ? 2 : 1;
        const int block = kBlockSize / rateFactor;
        const float processingRate = hostRate / (float) rateFactor;

        std::vector<float> resampled;
        const float* source = impulse;
        int sourceLength = length;

        if (std::abs (processingRate - impulseRate) > 1.0f)
        {
            const double newLength = std::floor ((double) length * processingRate / impulseRate);
            sourceLength = (int) std::clamp (newLength, 1.0, (double) maxImpulseLength);

            // One leading and three trailing zeros around the impulse for the kernel's reach.
            std::vector<float> padded ((size_t) length + 4, 0.0f);
            std::copy (impulse, impulse + length, padded.begin() + 1);
            // Enough input for every output, whatever the ratio's rounding.
            padded.resize (std::max (padded.size(), (size_t) std::ceil ((double) sourceLength * impulseRate / processingRate) + 8), 0.0f);

            RatioResampler resampler;
            resampler.reset();
            resampler.setRatio (impulseRate / processingRate);
            resampler.setPhase (0.0f);
            resampled.assign ((size_t) sourceLength, 0.0f);
            resampler.resample (resampled.data(), padded.data(), sourceLength);
            source = resampled.data();
        }

        int ratios[3];
        const int stages = chooseScheme (sourceLength, ratios);
        convolver.configure (block, stages, ratios, sourceLength, block);
        convolver.loadImpulse (source);
        reset();
    }

    void ConvolutionEngine::process (SampleBlock& out, const SampleBlock& in) noexcept
    {
        if (rateFactor == 1)
        {
            convolver.process (out.data(), in.data());
            return;
        }

        decimator[0].decimate (scratch, in.data(), kBlockSize / 2);
        convolver.process (convolved, scratch);
        upsampler.process (out.data(), convolved, kBlockSize / 2);
    }

    void ConvolutionEngine::reset() noexcept
    {
        convolver.reset();
        upsampler.reset();

        for (auto& u : halfbandUp)
            u.reset();

        for (auto& d : decimator)
            d.reset();

        std::fill (std::begin (scratch), std::end (scratch), 0.0f);
        std::fill (std::begin (convolved), std::end (convolved), 0.0f);
    }
} // namespace tw::dsp
