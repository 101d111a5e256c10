#pragma once

#include "dsp/effect/TEffect.h"
#include "dsp/util/ParameterInbox.h"

namespace tw::dsp
{
    //==============================================================================
    /** The base of a model whose rows reach the audio thread through a parameter inbox (the
    thread contract is TEffect's): it answers describe(), setParameterNormalised() and
    setParameter() from the model's table, posts every clamped value to an inbox sized to the
    table, and drains it at the block start.

    Derived (CRTP) provides
        static const ParameterRow parameterTable[NumRows];
        void applyParameter (int row, float plain) noexcept;   // audio thread, at a block start
    and may hide any of the hooks below (the base calls the derived one; declare the base a
    friend, `friend InboxModel;`, to keep them private):
        int latencyNow() const noexcept;                        // what describe() reports now
        void keepOnSettingThread (int row, float plain, float normalised) noexcept;
                                                                // the setting thread's own work,
                                                                // before the value is posted
        void switched() noexcept;                               // after the switch changed
    A model whose applyParameter also wants the row's normalised position declares
        void applyParameter (int row, float plain, float normalised) noexcept;
        using InboxModel::applyParameter;
    and the base works the position out. Kind and Flag are the description's kind code (6 for
    the dynamics and equalisers, 1 for the tape family) and flag.
*/
    template <typename Derived, int NumRows, int Kind = 6, int Flag = 0>
    class InboxModel : public TEffect
    {
    public:
        static constexpr int numParameters = NumRows;

        const ParameterRow* describe (EffectDescription& out) override
        {
            return describeTable (out, Derived::parameterTable, NumRows, Kind, Flag, self().latencyNow());
        }

        float setParameterNormalised (int index, float normalised, bool queryOnly) override
        {
            return setParameterNormalisedFromTable (Derived::parameterTable, NumRows, index, normalised, queryOnly);
        }

        float setParameter (int index, float value, bool queryOnly) override
        {
            return postParameterFromTable (Derived::parameterTable, NumRows, inbox, index, value, queryOnly,
                                           [this] (int row, float v, float n)
                                           { self().keepOnSettingThread (row, v, n); });
        }

    protected:
        /** The block start of a model that takes its rows first: applies the rows posted since
        the last block, then takes the switch and, when it changed, calls switched(). Audio
        thread (or prepare); never waits. */
        void takeControls() noexcept
        {
            if (takePostedControls (inbox, [this] (int row, float v)
                                    { self().applyParameter (row, v); }))
                self().switched();
        }

        /** Applies the rows posted since the last block (a model that takes its switch itself). */
        void drainRows() noexcept
        {
            inbox.drain ([this] (int row, float v)
                         { self().applyParameter (row, v); });
        }

        /** For a model whose applyParameter takes the normalised position too (see above). */
        void applyParameter (int row, float v) noexcept
        {
            float plain = v, normalised = 0.0f;
            normaliseFromTable (Derived::parameterTable, NumRows, row, plain, normalised);
            self().applyParameter (row, plain, normalised);
        }

        // The hooks' defaults.
        int latencyNow() const noexcept { return 0; }
        void keepOnSettingThread (int, float, float) noexcept {}
        void switched() noexcept {}

        ParameterInbox<NumRows> inbox;

    private:
        Derived& self() noexcept { return static_cast<Derived&> (*this); }
        const Derived& self() const noexcept { return static_cast<const Derived&> (*this); }
    };
} // namespace tw::dsp
