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
    /** One value that any thread may post and the audio thread takes at a block start (a host
    tempo): the latest value posted wins, and every post counts, so a model can redo what a post
    asks for even when the value is unchanged. post() and take() never wait. */
    class PostedValue
    {
    public:
        explicit PostedValue (float initial) noexcept : value (initial), taken (initial) {}

        /** Any thread. */
        void post (float v) noexcept
        {
            value.store (v, std::memory_order_relaxed);
            posts.fetch_add (1, std::memory_order_release);
        }

        /** The latest value posted (any thread). */
        float latest() const noexcept { return value.load (std::memory_order_relaxed); }

        /** Takes the latest value; answers whether anything was posted since the last take. The
        reader thread (the audio thread at a block start, or prepare). */
        bool take() noexcept
        {
            const uint32_t count = posts.load (std::memory_order_acquire);

            if (count == postsTaken)
                return false;

            postsTaken = count;
            taken = value.load (std::memory_order_relaxed);
            return true;
        }

        /** The value taken last (reader thread). */
        float get() const noexcept { return taken; }

        /** Whether anything was posted since the last take (reader thread). */
        bool isPending() const noexcept { return posts.load (std::memory_order_acquire) != postsTaken; }

    private:
        std::atomic<float> value;
        std::atomic<uint32_t> posts { 0 };
        float taken;
        uint32_t postsTaken = 0;
    };

    //==============================================================================
    /** The abstract base of every effect model.

    A model processes exactly one block of 32 samples per channel per process() call and keeps
    its parameters as plain values in the units of its parameter table.

    Threads (the one contract every model, its runner and the setups that own them keep):
    - The setting thread (the message thread, or whichever single thread the owner lets set
      values): setParameter(), setParameterNormalised(), setActive(), setOptionA/B() and
      advanceTime(). Any thread: setTempo() (a host reports its tempo on the audio thread, the
      panel's own tempo comes from the message thread). None of these ever touches what
      process() uses: each posts its value (a lock-free inbox for the rows, one atomic each for
      the switch and the tempo, see PostedValue) and returns. A model may keep work on the setting
      thread (a filter design, a display value) in records only that thread writes, handing
      them over through a one-writer exchange.
    - The audio thread: process() and getMeter(). At the start of each block process() takes
      everything posted since the last block: the rows (each applied once with its latest
      value), the on/off switch (what a switch-on does is the model's; the base resets the
      model) and the tempo. A posted value therefore takes effect at the next block start,
      never within a block.
    - While no block runs (the owner guarantees it): the constructor, prepare(), reset() and
      describe(). prepare() takes what was posted at once, as a block start would.
    No model writes a piece of shared state from two threads. Nothing in a model takes a lock,
    and process() never allocates.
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

        /** Host tempo in beats per minute. Any thread; a model posts it and takes it at its next
        block start. The base does nothing. */
        virtual void setTempo (float bpm);

        /** Processes one block: `inputs` holds the audio inputs (as announced by prepare, at most 2)
        followed by `numSideChains` side-chain blocks (0 to 2); `outputs` one block per output
        channel. Inputs and outputs are distinct blocks. Audio thread; never allocates. */
        virtual void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) = 0;

        /** A model-defined meter value (dB level, delay time, gain reduction ...). Base: 0. */
        virtual float getMeter (int index);

        /** Models that override it return getMeter (index) for kind 3, else 0. Base: 0. */
        virtual float getReadout (int kind, int unused1, int index, int unused2);

        /** Asks to switch the model on (1) or off (0): posts the value, which the model takes at
        its next block start (takeActiveSwitch() or takeRequestedActive()). The base's switch-on
        (a change to 1) runs reset() there; an unchanged value does nothing, so switching off
        keeps the state until the model is switched on again. Setting thread. */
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

        /** The switch in force (the audio thread's; read it there or between blocks). */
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

        /** Takes the switch posted by setActive() into `active`; answers whether it changed.
        Audio thread at a block start (or prepare); never waits. */
        bool takeRequestedActive() noexcept
        {
            const int32_t on = requestedActive.load (std::memory_order_relaxed);

            if (on == active)
                return false;

            active = on;
            return true;
        }

        /** Whether setActive() posted a switch that differs from the one in force (a block
        start's quick look). */
        bool isSwitchRequested() const noexcept { return requestedActive.load (std::memory_order_relaxed) != active; }

        /** The base's switch at a block start: takes the posted switch and runs reset() when it
        changed to 1. Audio thread (or prepare); reset() must not allocate. */
        void takeActiveSwitch() noexcept
        {
            if (isSwitchRequested()) [[unlikely]]
                takeSwitchAndResetWhenOn();
        }

        /** The common start of a block for a model fed through an inbox: applies every value
        posted since the last block (apply (row, value)), then takes the switch posted by
        setActive(). Answers whether the switch changed (what that does is the model's).
        Audio thread; never waits. */
        template <typename Inbox, typename Apply>
        bool takePostedControls (Inbox& inbox, Apply&& apply) noexcept
        {
            inbox.drain (apply);
            return takeRequestedActive();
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

        int32_t active = 1; // 1 = processes; 0 = switched off (the audio thread's, taken at a block start)
        std::atomic<int32_t> requestedActive { 1 }; // posted by setActive

    private:
        [[gnu::cold]] void takeSwitchAndResetWhenOn() noexcept;

    protected:
        int32_t optionA = 0;
        int32_t optionB = 2;
        int32_t parameterCount = 0;
        float* parameterCache = nullptr; // owned; null unless allocateParameterCache ran
    };
} // namespace tw::dsp
