/*
 * Supplies the neutral defaults a model inherits: hooks that do nothing, option setters that just
 * store, and queries that answer 0, -1 or null. It also holds the shared table code, which turns a
 * normalised position into a plain value and hands it to the virtual setParameter(). A switch
 * posted by setActive() waits in an atomic until the block start takes it.
 */
#include "dsp/effect/TEffect.h"

#include <cstddef>

namespace tw::dsp
{
    TEffect::~TEffect()
    {
        delete[] parameterCache;
    }

    void TEffect::prepare (float, int, int) {}

    const ParameterRow* TEffect::describe (EffectDescription&)
    {
        return nullptr;
    }

    float TEffect::setParameter (int, float, bool)
    {
        return -1.0f;
    }

    int TEffect::getDisplayData (int, float*, int)
    {
        return 0;
    }

    void TEffect::setTempo (float) {}

    float TEffect::getMeter (int)
    {
        return 0.0f;
    }

    float TEffect::getReadout (int, int, int, int)
    {
        return 0.0f;
    }

    void TEffect::setActive (int on)
    {
        requestedActive.store (on, std::memory_order_relaxed);
    }

    void TEffect::takeSwitchAndResetWhenOn() noexcept
    {
        // The take must come first, because it updates active and the second test reads the new
        // value. A change from 1 to 0 is taken without a reset.
        if (takeRequestedActive() && active == 1)
            reset();
    }

    void TEffect::setOptionA (int value)
    {
        optionA = value;
    }

    void TEffect::advanceTime (int) {}
    void TEffect::beginParameterSet() {}
    void TEffect::endParameterSet() {}

    void TEffect::setOptionB (int value)
    {
        optionB = value;
    }

    void TEffect::allocateParameterCache()
    {
        EffectDescription description; // flag 0, latency 0, flags 0x4000
        describe (description);
        parameterCount = description.count;

        // A model that keeps the base describe() leaves count at 0 and so gets no cache here.
        if (parameterCount < 1)
            return;

        delete[] parameterCache;
        parameterCache = new float[static_cast<size_t> (parameterCount) + 2];

        // With 3 rows the cache becomes -1, -1, -1, 0, 0.
        for (int i = 0; i < parameterCount + 2; ++i)
            parameterCache[i] = i < parameterCount ? -1.0f : 0.0f;
    }

    float TEffect::setParameterNormalisedFromTable (const ParameterRow* rows, int count, int index,
                                                    float normalised, bool queryOnly)
    {
        if (index < 0 || index >= count)
            return 0.0f;

        // The overload without a count does no range check, so index has to be valid by this
        // point.
        return setParameterNormalisedFromTable (rows, index, normalised, queryOnly);
    }

    bool TEffect::normaliseFromTable (const ParameterRow* rows, int count, int index,
                                      float& value, float& normalised) noexcept
    {
        if (index < 0 || index >= count)
            return false;

        normalised = valueToNormalised (rows[index], value);
        return true;
    }

    float TEffect::setParameterNormalisedFromTable (const ParameterRow* rows, int index,
                                                    float normalised, bool queryOnly)
    {
        const float plain = normalisedToValue (rows[index], normalised);

        // The virtual call lets the model store the value its own way; its return value is
        // dropped, as callers get the plain value.
        if (! queryOnly)
            setParameter (index, plain, false);

        return plain;
    }
} // namespace tw::dsp
