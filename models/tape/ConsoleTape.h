#pragma once

#include "dsp/effect/InboxModel.h"
#include "dsp/effect/InnerModelFace.h"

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
    whose rows of Part's own table (Part::parameterTable) are forwarded to the embedded model's
    rows Part::innerRows. Its output always takes the embedded model's default outputs and no
    side chain. Threads and allocation as ConsoleTape. */
    template <typename Part, int NumRows>
    class ConsoleTapePart : public InnerModelFace<Part, ConsoleTape, NumRows, 1>
    {
    public:
        void prepare (float sampleRate, int numInputs, int /*numOutputs*/) override
        {
            this->takeActiveSwitch();
            this->inner.prepare (sampleRate, numInputs, -1);
        }

        void process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/) override
        {
            this->takeActiveSwitch(); // the base's switch: switching on resets the embedded model
            this->inner.process (outputs, inputs, 0);
        }

    protected:
        /** `console` says which part stays on. */
        explicit ConsoleTapePart (bool console)
        {
            this->inner.setParameter (0, console ? 1.0f : 0.0f, false);
            this->inner.setParameter (9, console ? 0.0f : 1.0f, false);
            this->inner.setParameter (19, 0.0f, false);
            this->inner.prepare (44100.0f, 2, -1);
        }

    private:
        friend InnerModelFace<Part, ConsoleTape, NumRows, 1>;

        float forward (int row, float plain, float normalised) noexcept
        {
            this->inner.setParameter (Part::innerRows[row], plain, false);
            return normalised;
        }
    };

    /** The console part of ConsoleTape alone (tape off): eight rows forwarded to the embedded
    model's console rows. */
    class QVConsoleEmulation : public ConsoleTapePart<QVConsoleEmulation, 8>
    {
    public:
        QVConsoleEmulation() : ConsoleTapePart (true) {}

        static const ParameterRow parameterTable[numParameters];
        static constexpr int innerRows[numParameters] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    };

    /** The tape part of ConsoleTape alone (console off): five rows forwarded to the embedded
    model's tape rows. */
    class QVTapeEmulation : public ConsoleTapePart<QVTapeEmulation, 5>
    {
    public:
        QVTapeEmulation() : ConsoleTapePart (false) {}

        static const ParameterRow parameterTable[numParameters];
        static constexpr int innerRows[numParameters] = { 10, 11, 12, 13, 14 };
    };

    TEffect* createQVConsoleEmulation();
    TEffect* createQVTapeEmulation();
} // namespace tw::models
