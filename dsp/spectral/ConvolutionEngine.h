#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/spectral/PartitionedConvolver.h"

#include <memory>
#include <vector>

namespace tw::dsp
{
    /** What both engine kinds share: one channel's zero-latency PartitionedConvolver for 32-sample
    blocks that, above 48 kHz, runs at half the host rate (16-sample blocks between a half-band
    decimator and a 2x interpolator), and the set-up steps that lead to it.

    The set-up allocates (message thread, before the engine is handed to the audio thread);
    process() and reset() allocate nothing.
*/
    class ConvolutionEngineBase
    {
    public:
        /** One 32-sample block; `out` may be `in`. Audio thread. */
        void process (SampleBlock& out, const SampleBlock& in) noexcept;

        void reset() noexcept;

        int getRateFactor() const noexcept { return rateFactor; }
        const PartitionedConvolver& getConvolver() const noexcept { return convolver; }

    protected:
        ConvolutionEngineBase() = default;
        ~ConvolutionEngineBase() = default;

        /** A rate that is not positive or not finite counts as 44100 Hz. */
        static float sanitiseRate (float rate) noexcept;
        /** 2 above 48 kHz, else 1. */
        static int rateFactorFor (float hostRate) noexcept;

        /** The impulse at processingRate: `impulse` itself when the rates are within 1 Hz, else
        `storage` filled with floor (length * processingRate / impulseRate) resampled samples
        (at least 1, at most maxLength); `length` becomes the new length. Allocates. */
        static const float* resampleImpulse (const float* impulse, int& length, float impulseRate, float processingRate,
                                             int maxLength, std::vector<float>& storage);

        /** Lays the convolver out for `length` samples of `impulse` (at the processing rate of
        `factor`) with the given stages and ratios, loads the impulse and resets. Allocates. */
        void install (int factor, const float* impulse, int length, int stages, const int* ratios);

    private:
        alignas (16) float scratch[16] {};
        alignas (16) float convolved[16] {};
        PartitionedConvolver convolver;
        Upsampler2x upsampler;
        HalfbandUpsampler halfbandUp[2];
        HalfbandDecimator decimator[2];
        int rateFactor = 1;
    };

    //==============================================================================
    /** One channel's convolver that picks the partition scheme from the impulse length and
    resamples the impulse to the processing rate. */
    class ConvolutionEngine : public ConvolutionEngineBase
    {
    public:
        ConvolutionEngine() = default;

        /** Impulses above this length (at the processing rate) are cut. */
        static constexpr int maxImpulseLength = 1 << 23;

        /** Sets the engine up for `length` samples of `impulse` given at impulseRate and loads
        it. A rate that is not positive counts as 44100 Hz. */
        void configure (float hostRate, float impulseRate, const float* impulse, int length);

        /** The partition scheme for an impulse of `length` samples: the stage count and the
        ratios between successive partitions (two or three entries used). */
        static int chooseScheme (int length, int ratios[3]) noexcept;
    };

    //==============================================================================
    /** A convolver for short impulses (at most 8192 samples) that keeps its impulse in its own
    buffer: the last quarter of the impulse is faded out with (cos (i 3.1415 / (L/4)) + 1) / 2,
    and the faded impulse, given at 44100 * rateFactor Hz, is resampled to the processing rate
    each time the host rate changes by more than 1 Hz.

    The partition layout follows the kept length: 512 samples take ratios 2, 2 (two stages),
    1024 take 4, 2, 2048 take 4, 4, 4096 take 4, 4, 2 (three stages) and 8192 take 4, 4, 4; any
    other length keeps the layout in use (4, 4, 4 in three stages until one of those lengths
    comes). Processing and reset are ConvolutionEngine's, at half rate above 48 kHz.

    setImpulse() and setSampleRate() allocate; process() and reset() do not.
*/
    class TaperedConvolutionEngine : public ConvolutionEngineBase
    {
    public:
        static constexpr int maxImpulseLength = 8192;
        static constexpr int bufferCapacity = 16800;
        static constexpr float baseRate = 44100.0f;

        /** The engine's own impulse buffer: a two-word header, then the samples. */
        struct ImpulseBuffer
        {
            int length = 0;          // samples kept, at most maxImpulseLength
            float rateFactor = 1.0f; // the impulse's rate is baseRate * rateFactor
            float samples[bufferCapacity] {}; // the faded impulse, then zeros
        };

        TaperedConvolutionEngine();

        /** Keeps the first `length` samples (at most maxImpulseLength) of `samples`, given at
        44100 * impulseRateFactor Hz (a factor that is not positive or not finite counts as 1),
        fades their last quarter, takes the fixed layout for the kept length if there is one
        and, once a sample rate is set, loads them. Null samples or a length below 1 keep one
        sample of silence. */
        void setImpulse (const float* samples, int length, float impulseRateFactor);

        /** Loads the kept impulse for hostRate unless the engine was last loaded for a rate
        within 1 Hz of it. The impulse at the processing rate is cut to bufferCapacity samples. */
        void setSampleRate (float hostRate);

        bool isHalfRate() const noexcept { return getRateFactor() == 2; }
        const ImpulseBuffer& getImpulse() const noexcept { return *impulse; }

        /** The fixed layout for a kept length: the stage count and ratios, or 0 for a length
        that keeps the layout in use. */
        static int fixedLayout (int length, int ratios[3]) noexcept;

    private:
        void load();

        std::unique_ptr<ImpulseBuffer> impulse;
        float loadedRate = 0.0f; // the host rate of the last load; 0 until a rate is set
        int layoutStages = 3;
        int layoutRatios[3] { 4, 4, 4 };
    };
} // namespace tw::dsp
