#include "models/ModelFactory.h"

#include "models/delay/TwAdaStd1.h"

namespace tw::models
{
    namespace
    {
        /** The family's model types: the ones this build offers have a table; the others are
        known numbers whose models are not part of this build yet. */
        struct ModelType
        {
            int type;
            const ParameterRow* rows;
            int rowCount;
            TEffect* (*create)();
        };

        TEffect* createTwAdaStd1() { return new TwAdaStd1(); }

        const ModelType modelTypes[] = {
            { 329, nullptr, 0, nullptr },
            { 404, nullptr, 0, nullptr },
            { 405, nullptr, 0, nullptr },
            { 406, nullptr, 0, nullptr },
            { 407, nullptr, 0, nullptr },
            { 408, nullptr, 0, nullptr },
            { 409, nullptr, 0, nullptr },
            { 410, nullptr, 0, nullptr },
            { 411, nullptr, 0, nullptr },
            { 412, nullptr, 0, nullptr },
            { 413, nullptr, 0, nullptr },
            { 414, TwAdaStd1::parameterTable, TwAdaStd1::numParameters, createTwAdaStd1 },
            { 415, nullptr, 0, nullptr },
            { 418, nullptr, 0, nullptr },
            { 419, nullptr, 0, nullptr }
        };

        const ModelType* findType (int type) noexcept
        {
            for (const auto& entry : modelTypes)
                if (entry.type == type)
                    return entry.rows != nullptr ? &entry : nullptr;

            return nullptr;
        }

        constexpr float unknownTypeValue = -1000.0f;
    }

    TEffect* createModel (int type)
    {
        const auto* entry = findType (type);
        return entry != nullptr ? entry->create() : nullptr;
    }

    const ParameterRow* getModelParameterTable (int type, int& rowCount)
    {
        const auto* entry = findType (type);
        rowCount = entry != nullptr ? entry->rowCount : 0;
        return entry != nullptr ? entry->rows : nullptr;
    }

    float modelParameterToPlain (int type, int index, float normalised)
    {
        const auto* entry = findType (type);

        if (entry == nullptr || index < 0 || index >= entry->rowCount)
            return unknownTypeValue;

        return normalisedToValue (entry->rows[index], normalised);
    }

    float modelParameterToNormalised (int type, int index, float plain)
    {
        const auto* entry = findType (type);

        if (entry == nullptr || index < 0 || index >= entry->rowCount)
            return unknownTypeValue;

        float value = plain; // clamped by the conversion; the caller's value stays as it is
        return valueToNormalised (entry->rows[index], value);
    }
} // namespace tw::models
