#pragma once

#include "dsp/effect/TEffect.h"

namespace tw::dsp
{
    //==============================================================================
    /** The face of a thin wrapper over one inner model: the wrapper's own table answers
    describe(), setParameterNormalised() and setParameter() (clamped there), and everything else
    goes to the inner model, which keeps the thread contract (it posts and takes at its block
    start).

    Derived (CRTP) provides
        static const ParameterRow parameterTable[NumRows];   // or its Table names another table
        float forward (int row, float plain, float normalised) noexcept;
                                                             // hands a clamped row to the inner
                                                             // model; answers setParameter's value
    and may hide latencyNow() (what describe() reports; the default 0). Kind and Flag are the
    description's kind code and flag. Declare the face a friend (`friend InnerModelFace;`) to
    keep the hooks private.
*/
    template <typename Derived, typename Inner, int NumRows, int Kind = 6, int Flag = 0>
    class InnerModelFace : public TEffect
    {
    public:
        static constexpr int numParameters = NumRows;

        void reset() override { inner.reset(); }
        void prepare (float sampleRate, int numInputs, int numOutputs) override { inner.prepare (sampleRate, numInputs, numOutputs); }

        const ParameterRow* describe (EffectDescription& out) override
        {
            return describeTable (out, table(), NumRows, Kind, Flag, self().latencyNow());
        }

        float setParameterNormalised (int index, float normalised, bool queryOnly) override
        {
            return setParameterNormalisedFromTable (table(), NumRows, index, normalised, queryOnly);
        }

        float setParameter (int index, float value, bool queryOnly) override
        {
            float v = value, n = 0.0f;

            if (! normaliseFromTable (table(), NumRows, index, v, n))
                return -1.0f;

            return queryOnly ? n : self().forward (index, v, n);
        }

        void process (SampleBlock* outputs, const SampleBlock* inputs, int numSideChains) override
        {
            inner.process (outputs, inputs, numSideChains);
        }

        float getMeter (int index) override { return inner.getMeter (index); }

    protected:
        int latencyNow() const noexcept { return 0; }

        Inner inner;

    private:
        static const ParameterRow* table() noexcept { return Derived::parameterTable; }
        Derived& self() noexcept { return static_cast<Derived&> (*this); }
        const Derived& self() const noexcept { return static_cast<const Derived&> (*this); }
    };
} // namespace tw::dsp
