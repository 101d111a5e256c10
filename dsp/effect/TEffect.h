#pragma once

#include "dsp/effect/ParameterRow.h"
#include "dsp/blocks/SampleBlock.h"

#include <atomic>
#include <cstdint>

namespace tw::dsp
{
    /** What a model reports about itself from TEffect::describe().
    The caller owns it (usually on its stack); the defaults are the values a caller presets. */
    struct EffectDescription
    {
        const ParameterRow* rows = nullptr; // the model's parameter table
        int32_t count = 0;                  // number of rows
        int32_t kind = 0;                   // model kind code (1 or 6; stored, never interpreted)
        uint8_t flag = 0;                   // stored, never interpreted
        int32_t latencySamples = 0;         // the model's own latency at the current setting
        int32_t flags = 0x4000;             // bit set; stored, never interpreted
    };

    //==============================================================================
    /** The abstract base of every effect model.

    A model processes exactly one block of 32 samples per channel per process() call and keeps
    its parameters as plain values in the units of its parameter table.

    Threads: the constructor, prepare(), reset(), the parameter setters, setTempo() and
    setActive() run on the message thread; process() and getMeter() on the audio thread. The
    owner (the block runner) never runs prepare() or reset() while process() runs. Nothing in
    a model takes a lock, and process() never allocates.
*/
    class TEffect
    {
    public:
        TEffect() noexcept = default;

        /** Frees the parameter cache when there is one. */
        virtual ~TEffect();

        TEffect (const TEffect&) = delete;
        TEffect& operator= (const TEffect&) = delete;

        /** Clears every piece of signal state (delay lines, filter states, detectors, smoothers). */
        virtual void reset() = 0;

        /** Called before processing and again whenever the rate or the channel counts change;
        recomputes every rate-dependent coefficient. The base does nothing. */
        virtual void prepare (float sampleRate, int numInputs, int numOutputs);

        /** Fills `out` (rows, count, kind, flag, latencySamples) and returns the parameter table.
        The base writes nothing and returns null. */
        virtual const ParameterRow* describe (EffectDescription& out);

        /** plain = normalisedToValue (row, normalised); unless queryOnly, calls
        setParameter (index, plain, false). Returns the plain value.
        setParameterNormalisedFromTable() does exactly this for a model's own table. */
        virtual float setParameterNormalised (int index, float normalised, bool queryOnly) = 0;

        /** Clamps `value` through valueToNormalised on the row `index`; unless queryOnly, applies
        the clamped plain value. Returns the normalised value. The base returns -1. */
        virtual float setParameter (int index, float value, bool queryOnly);

        /** Display curves (kind 3: frequency to axis position, 5: back, 6: magnitudes in dB).
        The base returns 0. */
        virtual int getDisplayData (int kind, float* data, int count);

        /** Host tempo in beats per minute. The base does nothing. */
        virtual void setTempo (float bpm);

        /** Processes one block: `inputs` holds the audio inputs (as announced by prepare, at most 2)
        followed by `numSideChains` side-chain blocks (0 to 2); `outputs` one block per output
        channel. Inputs and outputs are distinct blocks. Audio thread; never allocates. */
        virtual void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) = 0;

        /** A model-defined meter value (dB level, delay time, gain reduction ...). Base: 0. */
        virtual float getMeter (int index);

        /** Models that override it return getMeter (index) for kind 3, else 0. Base: 0. */
        virtual float getReadout (int kind, int unused1, int index, int unused2);

        /** Switches the model on (1) or off (0). A change to 1 runs reset(); an unchanged value
        does nothing, so switching off keeps the state until the model is switched on again. */
        virtual void setActive (int on);

        /** Stores optionA (nothing interprets it). */
        virtual void setOptionA (int value);

        /** Lets detectors decay as if that much silence had passed. The base does nothing. */
        virtual void advanceTime (int milliseconds);

        /** Stores optionB (nothing interprets it). */
        virtual void setOptionB (int value);

        /** Between these two calls the setters hold back what they hand to the audio thread;
        endParameterSet() hands it over at once, so process() takes a run of setter calls (a
        whole state) together at one block start, never part of it. Pairs nest; the set is
        handed over when the outermost one ends. Message thread. The base does nothing: its
        model takes each value as it is set. */
        virtual void beginParameterSet();
        virtual void endParameterSet();

        //==============================================================================
        /** Calls describe() and, for a table of at least one row, allocates count + 2 floats and
        sets the first count to -1. Message thread; allocates. */
        void allocateParameterCache();

        int getActive() const noexcept { return active; }
        int getOptionA() const noexcept { return optionA; }
        int getOptionB() const noexcept { return optionB; }
        int getParameterCount() const noexcept { return parameterCount; }
        const float* getParameterCache() const noexcept { return parameterCache; }

    protected:
        /** The common body of setParameterNormalised for a model whose table is `rows`:
        converts through normalisedToValue and, unless queryOnly, calls setParameter. */
        float setParameterNormalisedFromTable (const ParameterRow* rows, int index,
                                               float normalised, bool queryOnly);

        /** The same for a table of `count` rows: 0 for an index outside it. */
        float setParameterNormalisedFromTable (const ParameterRow* rows, int count, int index,
                                               float normalised, bool queryOnly);

        /** The common start of setParameter for a model whose table is rows[0..count): false (the
        model answers -1) for an index outside the table; otherwise clamps `value` to its row in
        place and stores the row's normalised position of it in `normalised`. */
        static bool normaliseFromTable (const ParameterRow* rows, int count, int index,
                                        float& value, float& normalised) noexcept;

        /** The common body of describe: fills `out` for the table and answers the table. */
        static const ParameterRow* describeTable (EffectDescription& out, const ParameterRow* rows, int count, int kind,
                                                  int flag, int latencySamples) noexcept
        {
            out.rows = rows;
            out.count = count;
            out.kind = kind;
            out.flag = static_cast<uint8_t> (flag);
            out.latencySamples = latencySamples;
            return rows;
        }

        /** The common start of a block for a model fed through an inbox: applies every value
        posted since the last block (apply (row, value)), then takes the requested on/off state.
        Answers whether that state changed. Audio thread; never waits. */
        template <typename Inbox, typename Apply>
        bool takePostedControls (Inbox& inbox, const std::atomic<int32_t>& requestedActive, Apply&& apply) noexcept
        {
            inbox.drain (apply);
            const int32_t on = requestedActive.load (std::memory_order_relaxed);

            if (on == active)
                return false;

            active = on;
            return true;
        }

        /** The common body of setParameter for a model that hands its values to the audio thread
        through an inbox (anything with post (row, value)): -1 for an index outside the table;
        otherwise the normalised position of the clamped value, which, unless queryOnly, is
        posted for its row after `beforePost (row, value, normalised)` has run (what the model
        keeps on the setting thread). */
        template <typename Inbox, typename BeforePost>
        static float postParameterFromTable (const ParameterRow* rows, int count, Inbox& inbox, int index,
                                             float value, bool queryOnly, BeforePost&& beforePost)
        {
            float normalised = 0.0f;

            if (! normaliseFromTable (rows, count, index, value, normalised))
                return -1.0f;

            if (! queryOnly)
            {
                beforePost (index, value, normalised);
                inbox.post (index, value);
            }

            return normalised;
        }

        template <typename Inbox>
        static float postParameterFromTable (const ParameterRow* rows, int count, Inbox& inbox, int index,
                                             float value, bool queryOnly)
        {
            return postParameterFromTable (rows, count, inbox, index, value, queryOnly, [] (int, float, float) {});
        }

        int32_t active = 1; // 1 = processes; 0 = switched off (read in process)
        int32_t optionA = 0;
        int32_t optionB = 2;
        int32_t parameterCount = 0;
        float* parameterCache = nullptr; // owned; null unless allocateParameterCache ran
    };
} // namespace tw::dsp
