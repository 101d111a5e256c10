/*
 * Runs impulse responses over 32-sample blocks with a partitioned convolver, at half the host rate
 * once the host is above 48 kHz. Both engines follow the same set-up path: clean the rates, choose
 * the processing rate, resample the impulse to it, choose a partition layout, then install. They
 * differ in the layout tables and in the second engine keeping a faded impulse that it can load
 * again. An engine must be set up before its first block, because process() relies on the rate
 * factor and convolver layout that install() sets together.
 */
#include "dsp/spectral/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace tw::dsp
{
    namespace
    {
        /** A partition layout for the impulse lengths `length` stands for. */
        struct Layout
        {
            int length, stages, ratios[3];
        };

        /** The first layout whose length matches: its stage count, its ratios into `ratios`; 0
        when none does. */
        template <size_t count, typename Match>
        int pickLayout (const Layout (&layouts)[count], Match matches, int ratios[3]) noexcept
        {
            // The first match wins, so a table matched by upper bound must be in ascending order.
            for (const auto& layout : layouts)
            {
                if (matches (layout.length))
                {
                    std::copy (std::begin (layout.ratios), std::end (layout.ratios), ratios);
                    return layout.stages;
                }
            }

            // Without a match `ratios` is left unwritten, so callers must test for 0 before
            // reading it.
            return 0;
        }
    } // namespace

    float ConvolutionEngineBase::sanitiseRate (float rate) noexcept
    {
        // NaN fails the comparison and infinity fails isfinite, so later divisions by a rate are
        // well defined.
        return rate > 0.0f && std::isfinite (rate) ? rate : 44100.0f;
    }

    int ConvolutionEngineBase::rateFactorFor (float hostRate) noexcept
    {
        // The factor stops at 2: 96000 Hz is processed at 48000 Hz, but 192000 Hz still at 96000
        // Hz. Exactly 48000 Hz stays at full rate.
        return hostRate > 48000.0f ? 2 : 1;
    }

    const float* ConvolutionEngineBase::resampleImpulse (const float* impulse, int& length, float impulseRate,
                                                         float processingRate, int maxLength, std::vector<float>& storage)
    {
        // This path leaves `length` alone and ignores maxLength, so callers limit the length
        // beforehand.
        if (std::abs (processingRate - impulseRate) <= 1.0f)
            return impulse;

        // Clamping happens in double, before the cast, so a huge product cannot overflow int. For
        // example, 1000 samples from 48000 to 44100 Hz give 918.75, hence 918.
        const double newLength = std::floor ((double) length * processingRate / impulseRate);
        const int sourceLength = (int) std::clamp (newLength, 1.0, (double) maxLength);

        RatioResampler resampler;
        resampler.reset();
        resampler.setRatio (impulseRate / processingRate);
        resampler.setPhase (0.0f);

        // One leading and three trailing zeros around the impulse for the kernel's reach, and
        // enough input for every output at the resampler's (clamped) ratio.
        std::vector<float> padded ((size_t) length + 4, 0.0f);
        std::copy (impulse, impulse + length, padded.begin() + 1);
        padded.resize (std::max (padded.size(), (size_t) resampler.computeConsumed (sourceLength) + 8), 0.0f);
        storage.assign ((size_t) sourceLength, 0.0f);
        resampler.resample (storage.data(), padded.data(), sourceLength);
        length = sourceLength;
        // The result points into `storage`, which the caller must keep alive and unchanged while
        // using it.
        return storage.data();
    }

    void ConvolutionEngineBase::install (int factor, const float* impulse, int length, int stages, const int* ratios)
    {
        rateFactor = factor;
        // The convolver's block must match what process() hands it: 32 samples at factor 1, 16 at
        // factor 2.
        const int block = kBlockSize / rateFactor;
        convolver.configure (block, stages, ratios, length, block);
        convolver.loadImpulse (impulse);
        reset();
    }

    void ConvolutionEngineBase::process (SampleBlock& out, const SampleBlock& in) noexcept
    {
        if (rateFactor == 1)
        {
            convolver.process (out.data(), in.data());
            return;
        }

        // The whole input is reduced to 16 samples in `scratch` before `out` is written, which
        // lets both be the same block here.
        decimator[0].decimate (scratch, in.data(), kBlockSize / 2);
        convolver.process (convolved, scratch);
        upsampler.process (out.data(), convolved, kBlockSize / 2);
    }

    void ConvolutionEngineBase::reset() noexcept
    {
        // The convolver and filters carry state between blocks; left uncleared, the old signal
        // would ring into the next output.
        convolver.reset();
        upsampler.reset();

        for (auto& u : halfbandUp)
            u.reset();

        for (auto& d : decimator)
            d.reset();

        std::fill (std::begin (scratch), std::end (scratch), 0.0f);
        std::fill (std::begin (convolved), std::end (convolved), 0.0f);
    }

    //==============================================================================
    int ConvolutionEngine::chooseScheme (int length, int ratios[3]) noexcept
    {
        static constexpr Layout schemes[] = {
            { 1536, 2, { 4, 2, 0 } },
            { 12288, 2, { 8, 8, 0 } },
            { 24576, 2, { 16, 8, 0 } },
            { 98304, 3, { 8, 8, 8 } },
            { 196608, 3, { 8, 16, 8 } },
            { 393216, 3, { 16, 16, 8 } },
            { 0x7fffffff, 4, { 8, 16, 8 } },
        };

        // The last bound is the largest int, so a row is always found; 1537 samples, for instance,
        // take the 12288 row.
        return pickLayout (schemes, [length] (int upTo) { return length <= upTo; }, ratios);
    }

    void ConvolutionEngine::configure (float hostRate, float impulseRate, const float* impulse, int length)
    {
        hostRate = sanitiseRate (hostRate);
        impulseRate = sanitiseRate (impulseRate);
        // A length below 1 becomes 1, so `impulse` must point to at least one sample.
        length = std::clamp (length, 1, maxImpulseLength);

        const int factor = rateFactorFor (hostRate);
        const float processingRate = hostRate / (float) factor;

        std::vector<float> resampled;
        const float* source = resampleImpulse (impulse, length, impulseRate, processingRate, maxImpulseLength, resampled);

        int ratios[3];
        const int stages = chooseScheme (length, ratios);
        install (factor, source, length, stages, ratios);
    }

    //==============================================================================
    TaperedConvolutionEngine::TaperedConvolutionEngine()
        : impulse (std::make_unique<ImpulseBuffer>())
    {
        // Setting a rate before any impulse then loads a single zero sample rather than an empty
        // impulse.
        impulse->length = 1;
    }

    int TaperedConvolutionEngine::fixedLayout (int length, int ratios[3]) noexcept
    {
        static constexpr Layout layouts[] = {
            { 512, 2, { 2, 2, 0 } },
            { 1024, 2, { 4, 2, 0 } },
            { 2048, 2, { 4, 4, 0 } },
            { 4096, 3, { 4, 4, 2 } },
            { 8192, 3, { 4, 4, 4 } },
        };

        return pickLayout (layouts, [length] (int key) { return length == key; }, ratios);
    }

    void TaperedConvolutionEngine::setImpulse (const float* samples, int length, float impulseRateFactor)
    {
        auto& kept = *impulse;
        // Clearing first removes the tail of a longer earlier impulse. It also means `samples`
        // must not point into this buffer.
        std::fill (std::begin (kept.samples), std::end (kept.samples), 0.0f);

        if (samples == nullptr || length < 1)
        {
            kept.length = 1;
        }
        else
        {
            kept.length = std::min (length, maxImpulseLength);
            std::copy (samples, samples + kept.length, kept.samples);
        }

        // This scales the impulse's own rate and is separate from the factor getRateFactor()
        // returns.
        kept.rateFactor = impulseRateFactor > 0.0f && std::isfinite (impulseRateFactor) ? impulseRateFactor : 1.0f;

        // The last quarter fades from 1 towards 0.
        const int quarter = kept.length / 4;
        // For 1024 samples the fade starts at 768 with gain 1 and passes about 0.5 at 896. Below 4
        // samples `quarter` is 0 and the loop, with its division, is skipped.
        float* tail = kept.samples + (kept.length - quarter);

        for (int i = 0; i < quarter; ++i)
            tail[i] *= (std::cos ((float) i * 3.1415f / (float) quarter) + 1.0f) / 2.0f;

        int ratios[3];

        if (const int stages = fixedLayout (kept.length, ratios); stages > 0)
        {
            layoutStages = stages;
            std::copy (std::begin (ratios), std::end (ratios), layoutRatios);
        }

        // Before the first setSampleRate() the impulse is only stored; that call loads it later.
        if (loadedRate > 0.0f)
            load();
    }

    void TaperedConvolutionEngine::setSampleRate (float hostRate)
    {
        hostRate = sanitiseRate (hostRate);

        // The comparison is with the last loaded rate, so small steps add up: after 48000, 48000.8
        // is ignored but 48001.6 reloads.
        if (loadedRate > 0.0f && std::abs (hostRate - loadedRate) <= 1.0f)
            return;

        loadedRate = hostRate;
        load();
    }

    void TaperedConvolutionEngine::load()
    {
        const int factor = rateFactorFor (loadedRate);
        const float processingRate = loadedRate / (float) factor;

        // resampleImpulse() changes `length`, so a copy is passed and each load starts from the
        // kept impulse. At a 96000 Hz host, 8192 samples at 44100 Hz become 8916 at 48000 Hz.
        int length = impulse->length;
        std::vector<float> resampled;
        const float* source = resampleImpulse (impulse->samples, length, baseRate * impulse->rateFactor, processingRate,
                                               bufferCapacity, resampled);
        install (factor, source, length, layoutStages, layoutRatios);
    }
} // namespace tw::dsp
