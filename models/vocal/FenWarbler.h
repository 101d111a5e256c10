#pragma once

#include "dsp/control/ControlUtilities.h"
#include "dsp/control/Smoothers.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/dynamics/SaturationStage.h"
#include "dsp/effect/InboxModel.h"
#include "dsp/effect/ModelUnits.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/spectral/CrossfadeConvolver.h"
#include "dsp/spectral/SpectralAnalyser.h"
#include "models/vocal/VocalDynamics.h"
#include "models/vocal/VocalEqualiser.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tw::models
{
    class CakeTapeSim;
    class FenMarlin;
    class Urei1176;
    class DynamicsLA2A;
    class BinsonEchorec;

    //==============================================================================
    /** The family's vocal channel strip (model type 415): nine switchable sections, each with
    power, solo, a model selector, controls and a level (mic preamplifier, tape, enhancer, de-box
    and de-esser, gate and compressor, equaliser, convolution space, echo, limiter), then a
    master stage. The front end (mic pre and tape) runs 1x, 2x or 4x oversampled; the tape,
    enhancer, compressors and echo are the family's own models, owned here as members. The space
    section convolves with one of 25 stereo impulse responses embedded in the module.

    Threads: the setters clamp and post; the audio thread applies the rows at the next block
    start and forwards member rows there. "Space Model" and "Reverb Time mult" also prepare the
    new response on the calling (message) thread and hand it to the convolver wait-free; the old
    engines are deleted on the message thread. Meters and display data may be read on any one
    thread; each peak is read and cleared with one atomic exchange. prepare() and reset() run on
    the message thread while stopped. Nothing allocates in process().
*/
    class FenWarbler : public InboxModel<FenWarbler, 73>
    {
    public:
        FenWarbler();
        ~FenWarbler() override;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        int getDisplayData (int kind, float* data, int count) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        float getReadout (int kind, int, int index, int) override { return kind == 3 ? getMeter (index) : 0.0f; }
        void advanceTime (int milliseconds) override;

        /** The rows of parameterTable, by name. Each section's rows start with its power and solo. */
        struct Row
        {
            enum : int
            {
                micPrePower = 0,
                micPreSolo,
                micPreModel,
                micGain,
                micPhase,
                micLevel,
                tapePower,
                tapeSolo,
                tapeModel,
                tapeAmount,
                tapeBlend,
                tapeLevel,
                enhancerPower,
                enhancerSolo,
                enhancerModel,
                enhancerAmount,
                enhancerLevel,
                multiBPower,
                multiBSolo,
                multiBModel,
                deBoxAmount,
                deBoxFreq,
                deEsserAmount,
                deEsserFreq,
                multiBLevel,
                comprPower,
                comprSolo,
                comprModel,
                comprAmount,
                comprTime,
                comprLfSens,
                comprLevel,
                eqPower,
                eqSolo,
                eqModel,
                eqLowCut,
                eqLowGain,
                eqLowFreq,
                eqMidGain,
                eqMidFreq,
                eqHighGain,
                eqHighFreq,
                eqLevel,
                spacePower,
                spaceSolo,
                spaceModel,
                spaceAmount,
                spaceWide,
                spaceTone,
                spaceLevel,
                delayPower,
                delaySolo,
                delayModel,
                delayAmount,
                delayTime,
                syncSpeed,
                delaySyncOnOff,
                delayLevel,
                limiterPower,
                limiterSolo,
                limiterThreshold,
                masterLeft,
                masterRight,
                masterStereoMode,
                oversampling,
                eqPosition,
                micPreHpf,
                spaceDepth,
                eqHpfOnOff,
                deboxCueOnOff,
                deEsserCueOnOff,
                expanderGate,
                reverbTimeMult,
            };
        };

        /** Each section's power row (its solo row follows), in the order of the sections. */
        static constexpr int sectionPowerRows[9] = { Row::micPrePower, Row::tapePower, Row::enhancerPower,
                                                     Row::multiBPower, Row::comprPower, Row::eqPower,
                                                     Row::spacePower, Row::delayPower, Row::limiterPower };
        static_assert (Row::reverbTimeMult + 1 == 73, "the row table has 73 rows");

        static const ParameterRow parameterTable[numParameters];

        /** The embedded responses: sample counts of models 0 to 24 (all at 44100 Hz). */
        static constexpr int numResponses = 25;
        static const int responseLengths[numResponses];
        /** Decodes response m into left and right (room for `capacity` samples each); returns its
        sample count, or -1 for a bad index or a damaged stream. Any thread; no allocation. */
        static int decodeResponse (int m, float* left, float* right, int capacity) noexcept;
        /** Sample count response m's stream announces, or -1. */
        static int responseLength (int m) noexcept;

        /** Display axis: 325 points from 22 Hz to 20000 Hz. */
        static constexpr int displayPoints = 325;

        const ChargeLimiter& getLimiter() const noexcept { return limiter; }
        int getOversampling() const noexcept { return oversampling; }

    private:
        friend InboxModel;
        using InboxModel::applyParameter; // works out the row's normalised position
        int latencyNow() const noexcept { return units::oversamplingLatency (requestedFactor.load (std::memory_order_relaxed)); }
        /** The message thread's own work for a row: the response, the display's state. */
        void keepOnSettingThread (int row, float plain, float normalised);
        enum Section
        {
            micPre = 0,
            tapeSection,
            enhancerSection,
            multiSection,
            comprSection,
            eqSection,
            spaceSection,
            delaySection,
            limiterSection
        };

        void applyParameter (int index, float v, float n) noexcept;
        void prepareFrontEnd() noexcept;
        void front (SampleBlock* dst, SampleBlock* src) noexcept;
        void raisePeaks (int pair, const SampleBlock* blocks, int channels) noexcept;

        void setupMicModel() noexcept;
        void setupMicHighPass() noexcept;
        void setupTapeModel() noexcept;
        void setupEnhancerModel() noexcept;
        void setupDynamicsModel() noexcept;
        void setupCompressorModel() noexcept;
        void setupCompressorTimes() noexcept;
        void setupDelayModel() noexcept;
        void designSpaceTone() noexcept;
        void designEqualiser (int band) noexcept;
        void runEqualiser (SampleBlock* dst, const SampleBlock* src, int channels) noexcept;

        /** Decodes the current response, shapes it for the reverb-time setting and hands it to the
        convolver. Message thread; allocates. */
        void loadResponse (int model, float timeMult);

        std::atomic<int32_t> requestedFactor { 1 };

        float sampleRate = 44100.0f;
        int32_t numInputs = 1, numOutputs = 1;

        // Mic Pre
        SmoothedGain micGain, micLevel;
        BiquadSection micHighPass[2];
        SaturationStage micStage[2];
        bool micHighPassOn = false;

        // Tape
        std::unique_ptr<CakeTapeSim> tape;
        float tapeAmount = 0.0f, tapeDrive = 1.0f;
        BiquadSection tapeEmphasis[2], tapeDeEmphasis[2];
        FirstOrderSection tapeDcBlock[2];
        Clipper tapeClipper;
        SmoothedGain tapeLevel;
        float tapeBlend = 1.0f;

        // Enhancer
        std::unique_ptr<FenMarlin> enhancer;

        // MultiB
        DynamicBandCut deBox;
        DynamicDeEsser deEsser;
        SmoothedGain multiLevel;

        // Compr
        ExpanderGate gate;
        bool gateOn = false;
        std::unique_ptr<Urei1176> fetCompressor;
        std::unique_ptr<DynamicsLA2A> opticalCompressor;
        TEffect* currentCompressor = nullptr;
        float comprTime = 0.5f, timeBase = 0.5f;

        // EQ
        VocalEqSettings eq;
        bool eqEarly = false;
        BiquadSection eqSections[2][VocalEqualiserDesign::numBands];
        FirstOrderSection eqVoicing[2];
        SmoothedGain eqLevel;

        std::unique_ptr<SpectralAnalyser> analyser;
        float detector = 0.0f;

        // Space
        std::unique_ptr<DelayItem> preDelay[2];
        float spaceDepth = 0.0f;
        CrossfadeConvolver convolver;
        SmoothedGain spaceAmount, spaceLevel;
        float spaceWide = 1.0f;
        BiquadSection spaceTone[2];
        float spaceToneValue = 0.0f;

        // Delay
        std::unique_ptr<BinsonEchorec> echo;
        SmoothedGain delayLevel;

        // Limiter
        ChargeLimiter limiter;
        Clipper outputClipper;

        BandSoloMute sections;

        // Master
        SmoothedGain masterLeft, masterRight;
        bool monoSum = false;

        int32_t oversampling = 1;
        Oversampler oversamplers[2];
        alignas (16) float upsampled[2][128];
        SampleBlock frontIn[2], frontOut[2];
        SampleBlock work[2], scratch[2];

        int32_t micModel = 0, tapeModel = 0, enhancerModel = 0, multiModel = 0, comprModel = 0, delayModel = 0;

        // Meters: 18 peaks (a pair per section 0 to 7, one for the master), the de-box and de-esser
        // gains, the detector and the limiter's gain, shared with getMeter().
        std::atomic<float> peaks[18];
        std::atomic<bool> meterFromOptical { false };
        std::atomic<float> deBoxMeter { 1.0f }, deEsserMeter { 1.0f }, detectorMeter { 0.0f }, limiterMeter { 1.0f };

        // Message-thread state: the response settings, the section states for the display and the
        // equaliser curve (designed on copies of the sections, never those the audio thread runs).
        int32_t spaceModel = 0;
        float reverbTimeMult = 1.0f;
        float loadedRate = 0.0f;
        int32_t loadedChannels = 0;
        BandSoloMute displaySections;
        VocalEqSettings displayEq;
        float displayRate = 44100.0f;
        std::atomic<bool> eqDirty { true };
        float eqCurve[displayPoints] {};
    };
} // namespace tw::models
