#pragma once

#include "models/DspLibrary.h"

#include "dsp/filters/BiquadSection.h"
#include "dsp/control/BlockLfo.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/dynamics/Detectors.h"
#include "dsp/filters/FirstOrderSection.h"
#include "dsp/resampling/Oversampling.h"
#include "dsp/control/Smoothers.h"
#include "dsp/effect/TEffect.h"
#include "models/dynamics/AltecCompr.h"
#include "dsp/util/SnapshotExchange.h"
#include "dsp/filters/StereoSections.h"
#include "models/delay/StereoOversampling.h"
#include "models/delay/TapDelayLine.h"
#include "models/delay/WetShaper.h"

#include <atomic>
#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** The stereo tapped delay (model type 414).

    Each channel's send passes the wet colour ("Age": low-passes, a 2x oversampled clipper and
    waveshaper, a 28 Hz high-pass) into its own delay line, read by six taps. Every tap can be
    switched on and sent to the left or right wet bus; one tap feeds a regeneration path with a
    high cut and three stereo routings (Mono, Cross, Verb). A sine sweep, whose rate a triangle
    varies, moves the delay; "Quantize" moves the taps from an uneven to an even pattern; the
    delay base runs in three modes (Standard, Wide, Sync), and a change of base fades the wet
    path out and in (250 blocks each way). The wet buses end in an embedded AltecCompr.

    Threads as TEffect. The parameter setters store their values and designs in a control record
    that only the setting thread writes and hand a complete copy to the audio thread through a
    lock-free triple buffer; process() takes the latest copy at the start of each block, so a
    block never sees a half-written filter design or set of tap times. Inside a parameter set
    (beginParameterSet / endParameterSet) the copy is handed over once, at the end, so a block
    takes either none or all of the set's values. The on/off switch travels in the record too, so
    a switch set inside a parameter set arrives with the set's other values. The tempo (which a
    host reports on the audio thread) is posted apart from the record and taken at the same
    block start; the audio thread works out a tempo's delay base itself. It reports the
    delay base requested and in force and the tap times back through atomics. Nothing allocates
    after construction and nothing locks.
*/
    class TwAdaStd1 : public TEffect
    {
    public:
        /** Creates the two delay lines (262144 samples each; throws std::bad_alloc when the heap
        fails), prepares for 44100 Hz, one input, two outputs, and sets the initial gains,
        oscillators, clippers, detector and compressor. Message thread; allocates. */
        TwAdaStd1();
        ~TwAdaStd1() override;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        const ParameterRow* describe (EffectDescription& out) override;
        float setParameterNormalised (int index, float normalised, bool queryOnly) override;
        float setParameter (int index, float value, bool queryOnly) override;
        /** Posts the tempo (any thread; taken at the next block start). Non-finite or non-positive
        tempi are ignored (the last valid one stays, initially 120). */
        void setTempo (float bpm) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        /** 0: input level in dB (-10000 below 1e-4); 1 to 6: tap delay in seconds; else -1000.
        Reads only values the audio thread published, so any thread may call it. */
        float getMeter (int index) override;
        /** Puts the switch into the control record and hands it over with it (at the end of an
            open parameter set, with the set's other values). Switching changes only the power
            gain. Setting thread. */
        void setActive (int on) override;
        /** The setters in between change the control record without handing it over; the end
        of the outermost set hands over the record once. */
        void beginParameterSet() override;
        void endParameterSet() override;

        /** The rows of parameterTable. Rows tap1LeftAssign to tap6RightOnOff come in pairs
            (assign, on/off): taps 1L..6L, then 1R..6R. */
        enum Row : int
        {
            inLevel = 0,
            inputMode,
            dryLeft,
            dryRight,
            wetLeft,
            wetRight,
            outLevel,
            age,
            tap1LeftAssign,
            tap6RightOnOff = tap1LeftAssign + 23,
            regenerationOnOff,
            quantize,
            regenLevel,
            regenHiCut,
            regenTap,
            stereoMode,
            delayMode,
            delaySyncDivision,
            delayFixed,
            delayCvMix,
            delaySweep,
            delayMod
        };

        /** Meters: the input level, then the six tap delays (firstTapMeter .. firstTapMeter + 5). */
        enum Meter : int
        {
            inputLevelMeter = 0,
            firstTapMeter = 1
        };

        /** What describe() reports of the model: its kind code, flag and the bit it adds to the
            description's flags. */
        static constexpr int32_t descriptionKind = 1;
        static constexpr uint8_t descriptionFlag = 1;
        static constexpr int32_t descriptionFlagBits = 0x20000;

        static constexpr int numParameters = delayMod + 1;
        static_assert (numParameters == 44, "the row table has 44 rows");
        static const ParameterRow parameterTable[numParameters];

        static constexpr int delayCapacity = 262144;
        static constexpr float longestTapDelay = 262080.0f;

        /** Synchronised divisions (whole notes) by the value of "Delay Sync Division". */
        static const float divisionTable[11];
        /** Tap patterns: uneven (Quantize 0) and even (Quantize 100 %), in units of 1/300000 s. */
        static const float patternA[6];
        static const float patternB[6];

        //==============================================================================
        // Read-only views for the panel's neighbours and for tests (message thread unless noted).

        /** The delay base requested, as the audio thread took it at the last block start. */
        float getRequestedBase() const noexcept { return requestedBaseShared.load (std::memory_order_relaxed); }
        /** The delay base and mode in force (set by the audio thread at the end of a fade-out). */
        float getAppliedBase() const noexcept { return appliedBaseShared.load (std::memory_order_relaxed); }
        int getAppliedDelayMode() const noexcept { return appliedModeShared.load (std::memory_order_relaxed); }
        /** Tap k's (0 to 5) delay in samples per unit of base, as in force. */
        float getTapTime (int k) const noexcept { return tapTimeShared[k & 7].load (std::memory_order_relaxed); }
        /** The latest valid tempo posted. */
        float getTempo() const noexcept { return postedTempo.latest(); }
        float getModDepth() const noexcept { return controls.modDepth; }
        float getModRate() const noexcept { return controls.modRate; }
        int getRegenTap() const noexcept { return controls.regenTap; }
        /** Audio-side state (read between blocks only). */
        float getFade() const noexcept { return fade; }
        int getFadeState() const noexcept { return fadeState; }
        BiquadCoefficients getAppliedPreLowPass() const noexcept { return preLowPass.getCoefficients(); }
        BiquadCoefficients getAppliedRegenFilter() const noexcept { return regenFilter.getCoefficients(); }

    private:
        /** Everything the setters decide, as one plain record handed to the audio thread. */
        struct Controls
        {
            float sampleRate = 44100.0f;

            int32_t active = 1; // the on/off switch
            float inGain = 1.0f, outGain = 1.0f;
            float dryGain[2] = { 1.0f, 1.0f };
            float wetGain[2] = { 0.5f, 0.5f };
            float tapGain[12] = { 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1 };
            int32_t tapAssign[12] = { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1 };
            bool monoInput = false;
            bool regenOn = false;

            float age = 0.0f;
            float quantize = 0.0f;
            float regenLevel = 0.0f;
            float regenHiCut = 0.5f;
            int32_t regenTap = 5;
            int32_t stereoMode = 0;

            int32_t delayMode = 0;
            float division = 0.25f;
            float fixedBase = 2.0f;
            float cvMix = 0.5f;
            float sweep = 0.0f;
            float modDepth = 0.0f;
            float modRate = 0.5f;
            float requestedBase = 10.0f;
            /** Counts the bases the setters computed; the audio thread takes requestedBase on a change. */
            uint32_t baseUpdates = 0;

            /** Counts the requests for a cross-fade; the audio thread starts one on every change. */
            uint32_t fadeRequests = 0;

            // Designs (float coefficients, feedback signs folded in).
            FirstOrderCoefficients outHighPass, sweepSmoother, cvSmoother;
            BiquadCoefficients preLowPass, postLowPass, regenFilter;
            float compressorRatio = 3.0f;
            float compressorLevel = -4.0f;
            /** Counts the colour updates; the compressor takes Ratio and Level only on a change. */
            uint32_t ageUpdates = 0;
        };

        /** The delay base a record asks for at this tempo: in sync (mode 2) one division at the
            tempo over the regeneration tap's time, otherwise the fixed base. False when the synced
            base is no finite positive number (an absurd tempo): it is not taken. */
        static bool reckonBase (const Controls& c, float tempo, float regenTapTime, float& base) noexcept;
        /** True when going from the applied base and mode to these needs a cross-fade. */
        static bool baseNeedsFade (float base, int32_t mode, float appliedBase, int32_t appliedMode) noexcept;

        void updateTapTimes() noexcept;   // audio side: tap times from the record in force
        void updateDelayBase() noexcept;  // message side
        void requestTempoBase() noexcept; // audio side: the delay base for a tempo taken
        void updateAge() noexcept;        // message side
        void updateRegenHiCut() noexcept; // message side
        void requestFade() noexcept { ++controls.fadeRequests; }
        /** Hands the record to the audio thread, or marks it for the end of an open parameter set. */
        void publishControls() noexcept;
        /** Audio side: takes a newer record when there is one and applies its gains and designs. */
        void takeControls() noexcept;
        void stepCrossFade (bool& retap) noexcept;

        //==============================================================================
        // Message thread.
        Controls controls;
        FirstOrderSection designFirstOrder; // design scratch at the host rate
        FirstOrderSection designBlockRate;  // design scratch at the block rate
        BiquadSection designBiquad;         // design scratch at the host rate

        SnapshotExchange<Controls> exchange;
        int32_t parameterSetDepth = 0;
        bool heldForParameterSet = false;   // a change waits for the end of the set
        PostedValue postedTempo { 120.0f }; // any thread posts, the audio thread takes

        // Written by the audio thread, read by the setters and by getMeter (which may then be called
        // from any thread).
        std::atomic<float> requestedBaseShared { 10.0f };
        std::atomic<float> appliedBaseShared { 10.0f };
        std::atomic<int32_t> appliedModeShared { 0 };
        std::atomic<float> tapTimeShared[8] {};
        std::atomic<float> fixedBaseShared { 2.0f };
        std::atomic<float> inputLevelShared { 1.0e-6f };

        //==============================================================================
        // Audio thread (and prepare / reset / constructor, which never overlap process).
        float sampleRate = 44100.0f;
        int32_t numInputs = 1, numOutputs = 2;
        uint32_t fadeRequestsSeen = 0;
        uint32_t baseUpdatesSeen = 0;
        float requestedBase = 10.0f; // the record's, or the audio side's for a tempo
        bool tempoFadeRequested = false;
        uint32_t ageUpdatesSeen = 0;

        FirstOrderSection sweepSmoother, cvSmoother;
        Clipper sweepClipper;
        BlockLfo sweepLfo, modLfo;
        float appliedModRate = 0.5f;
        float lastSweepPosition = -1.0f; // the sweep rate's position last applied (0 to 1)

        // The tap-sum normaliser and its powers, recomputed only when the tap sum changes.
        float lastTapSum = -1.0f;
        float normaliser = 1.0f, normaliserStandardVerb = 1.0f, normaliserWideVerb = 1.0f;

        float tapTime[6] = {};
        TapDelayLine* delayLine[2] = { nullptr, nullptr };
        int32_t tapPosition[2][6] = {};
        SmoothedGain tapGain[12];

        int32_t appliedDelayMode = 0;
        float appliedBase = 10.0f;
        int32_t fadeState = 1;
        float fade = 0.0f;

        SmoothedGain dryGain[2], wetGain[2], inGain, outGain, powerGain;

        // Left and right sections of one design each, run side by side.
        StereoFirstOrder outHighPass;
        StereoBiquad preLowPass, postLowPass, regenFilter;
        WetShaper wetClipper;                           // the saturation's clipper and the waveshaper
        alignas (16) float oversampled[4 * kBlockSize]; // both channels at twice the rate, interleaved
        StereoUpsampler2x upsampler;
        StereoDecimator2x downsampler;
        AltecCompr compressor;

        SampleBlock wet[2];
        SampleBlock regen[2];
        EnvelopeDetector inputDetector;
    };
} // namespace tw::models
