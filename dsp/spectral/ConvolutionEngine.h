#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/spectral/PartitionedConvolver.h"

namespace tw::dsp
{
    /** One channel's zero-latency convolver for 32-sample blocks: picks the partition scheme from
    the impulse length, resamples the impulse to the processing rate and, above 48 kHz, runs the
    convolution at half the host rate (16-sample blocks between a half-band decimator and a 2x
    interpolator).

    configure() allocates (message thread, before the engine is handed to the audio thread);
    process() and reset() allocate nothing.
*/
    class ConvolutionEngine
    {
    public:
        ConvolutionEngine() = default;

        /** Impulses above this length (at the processing rate) are cut. */
        static constexpr int maxImpulseLength = 1 << 23;

        /** Sets the engine up for `length` samples of `impulse` given at impulseRate and loads
        it. A rate that is not positive counts as 44100 Hz. */
        void configure (float hostRate, float impulseRate, const float* impulse, int length);

        /** One 32-sample block; `out` may be `in`. Audio thread. */
        void process (SampleBlock& out, const SampleBlock& in) noexcept;

        void reset() noexcept;

        int getRateFactor() const noexcept { return rateFactor; }
        const PartitionedConvolver& getConvolver() const noexcept { return convolver; }

        /** The partition scheme for an impulse of `length` samples: the stage count and the
        ratios between successive partitions (two or three entries used). */
        static int chooseScheme (int length, int ratios[3]) noexcept;

    private:
        alignas (16) float scratch[16] {};
        alignas (16) float convolved[16] {};
        PartitionedConvolver convolver;
        Upsampler2x upsampler;
        HalfbandUpsampler halfbandUp[2];
        HalfbandDecimator decimator[2];
        int rateFactor = 1;
    };
} // namespace tw::dsp
