#pragma once

#include "dsp/effect/InboxModel.h"

#include "models/tape/CakeTapeSim.h"
#include "models/tape/MixBusDSP.h"

#include <atomic>

namespace tw::models
{
    //==============================================================================
    /** A console channel strip, a tape machine and a console summing bus in a chain: a MixBusDSP
    as channel strip, a CakeTapeSim, a "Mix Level" gain and a second MixBusDSP as bus. Console
    and tape have their own power switches; the model's own switch turns both off.

    Twenty rows (see parameterTable). Meters: 0 input, 1 tape input (or output, by "Meter Tape
    In/Out"), 2 output, 3 tape input, 4 tape output, all in dB.

    Threads as TEffect: the setters post their clamped values; the audio thread applies them at
    the next block start, forwarding them to the members, which apply them before their own
    processing. The model's switch, taken there too, sets both powers in effect; the model is
    not reset (the tape resets itself when its own switch turns on). Nothing allocates after
    construction.
*/
    class ConsoleTape : public InboxModel<ConsoleTape, 20, 1>
    {
    public:
        ConsoleTape();
        ~ConsoleTape() override = default;

        void reset() override;
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override;
        void advanceTime (int milliseconds) override;

        static const ParameterRow parameterTable[numParameters];

    private:
        friend InboxModel;
        int latencyNow() const noexcept { return oversamplingRequested.load (std::memory_order_relaxed) ? 4 : 0; }
        void keepOnSettingThread (int row, float v, float) noexcept
        {
            if (row == 19)
                oversamplingRequested.store (v > 0.5f, std::memory_order_relaxed);
        }
        void applyParameter (int index, float v) noexcept;
        void drainInbox() noexcept;

        float sampleRate = 44100.0f;
        int32_t numInputs = 2, numOutputs = 2;
        MixBusDSP channelStrip, busStage;
        CakeTapeSim tape;
        EnvelopeDetector tapeOutMeter;
        float tapeOutLevel = 0.01f;
        SmoothedGain mixLevelGain;
        uint8_t consoleOn = 1, showTapeOutput = 0, consolePower = 1, tapePower = 1, oversamplingOn = 0;
        std::atomic<bool> oversamplingRequested { false }; // what describe reports before the next block
        SampleBlock tapeOut[2];
    };

    //==============================================================================
    /** One part of ConsoleTape alone: an embedded ConsoleTape with the other part switched off,
    whose rows of its own table are forwarded to the embedded model's rows. Threads and
    allocation as ConsoleTape. */
    class ConsoleTapePart : public TEffect
    {
    public:
        void reset() override { inner.reset(); }
        void prepare (float sampleRate, int numInputs, int numOutputs) override;
        const ParameterRow* describe (EffectDescription& out) override;
        float setParameterNormalised (int index, float normalised, bool queryOnly) override;
        float setParameter (int index, float value, bool queryOnly) override;
        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override;
        float getMeter (int index) override { return inner.getMeter (index); }

    protected:
        /** `rows` (count of them) forward to the embedded rows `innerRows`; `console` says which
            part stays on. The tables must outlive the object (static tables). */
        ConsoleTapePart (const ParameterRow* rows, int count, const int* innerRows, bool console);

    private:
        const ParameterRow* rows;
        int count;
        const int* innerRows;
        ConsoleTape inner;
    };

    /** The console part of ConsoleTape alone (tape off): eight rows forwarded to the embedded
    model's console rows. */
    class QVConsoleEmulation : public ConsoleTapePart
    {
    public:
        QVConsoleEmulation();

        static constexpr int numParameters = 8;
        static const ParameterRow parameterTable[numParameters];
    };

    /** The tape part of ConsoleTape alone (console off): five rows forwarded to the embedded
    model's tape rows. */
    class QVTapeEmulation : public ConsoleTapePart
    {
    public:
        QVTapeEmulation();

        static constexpr int numParameters = 5;
        static const ParameterRow parameterTable[numParameters];
    };

    TEffect* createQVConsoleEmulation();
    TEffect* createQVTapeEmulation();
} // namespace tw::models
