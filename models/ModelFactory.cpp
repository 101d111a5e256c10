/*
 * Maps model type numbers to names, parameter tables and constructors, so callers can create a
 * model or convert its parameters knowing only the number. Every query by type goes through
 * findType on one constant table, and an unknown number yields null, zero, false or a marker value
 * rather than an error. Parameter conversion reads the static tables and needs no model instance.
 */
#include "models/ModelFactory.h"

#include "models/delay/TwAdaStd1.h"
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/dynamics/Fairchild670.h"
#include "models/dynamics/FenMarlin.h"
#include "models/dynamics/QVCultureVulture.h"
#include "models/dynamics/Urei1176.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/ConsoleTape.h"
#include "models/tape/FenTesselDSP.h"
#include "models/eq/EQPultecDSP.h"
#include "models/eq/NeumannW495b.h"
#include "models/eq/Neve1084.h"
#include "models/eq/TAPI550A.h"
#include "models/vocal/FenWarbler.h"

namespace tw::models
{
    namespace
    {
        /** The family's fifteen model types, each with its model's parameter table and its create
        function. */
        struct ModelType
        {
            // Identifies the model to callers. The numbers have gaps, so entries are found by
            // comparison, not used as an array index.
            int type;
            const char* name;
            // Points at the model class's own table and is not owned here; rowCount is the bound
            // for indexing it.
            const ParameterRow* rows;
            int rowCount;
            // A null function would mark a type as known but not buildable: its name and
            // parameters could still be queried, while createModel returns null.
            TEffect* (*create)();
        };

        // Gives each constructor the same plain function signature, so it can be stored in the
        // table. Model must derive from TEffect and be default constructible.
        template <typename Model>
        TEffect* create()
        {
            return new Model();
        }

        // A type added here must also be added to the list in getModelTypes, which repeats these
        // numbers in the same order.
        const ModelType modelTypes[] = {
            { 329, "QVCultureVulture", QVCultureVulture::parameterTable, QVCultureVulture::numParameters, create<QVCultureVulture> },
            { 404, "Fairchild670", Fairchild670::parameterTable, Fairchild670::numParameters, create<Fairchild670> },
            { 405, "NeumannW495b", NeumannW495b::parameterTable, NeumannW495b::numParameters, create<NeumannW495b> },
            { 406, "Urei1176", Urei1176::parameterTable, Urei1176::numParameters, create<Urei1176> },
            { 407, "ConsoleTape", ConsoleTape::parameterTable, ConsoleTape::numParameters, create<ConsoleTape> },
            { 408, "Neve1084", Neve1084::parameterTable, Neve1084::numParameters, create<Neve1084> },
            { 409, "FenMarlin", FenMarlin::parameterTable, FenMarlin::numParameters, create<FenMarlin> },
            { 410, "TAPI550A", TAPI550A::parameterTable, TAPI550A::numParameters, create<TAPI550A> },
            { 411, "DynamicsSSL4000", DynamicsSSL4000::parameterTable, DynamicsSSL4000::numParameters, create<DynamicsSSL4000> },
            { 412, "BinsonEchorec", BinsonEchorec::parameterTable, BinsonEchorec::numParameters, create<BinsonEchorec> },
            { 413, "DynamicsLA2A", DynamicsLA2A::parameterTable, DynamicsLA2A::numParameters, create<DynamicsLA2A> },
            { 414, "TwAdaStd1", TwAdaStd1::parameterTable, TwAdaStd1::numParameters, create<TwAdaStd1> },
            { 415, "FenWarbler", FenWarbler::parameterTable, FenWarbler::numParameters, create<FenWarbler> },
            { 418, "FenTesselDSP", FenTesselDSP::parameterTable, FenTesselDSP::numParameters, create<FenTesselDSP> },
            { 419, "EQPultecDSP", EQPultecDSP::parameterTable, EQPultecDSP::numParameters, create<EQPultecDSP> },
        };

        // Linear search; 406 finds the Urei1176 entry, while 416 falls in a gap and gives null.
        const ModelType* findType (int type) noexcept
        {
            for (const auto& entry : modelTypes)
                if (entry.type == type)
                    return &entry;

            return nullptr;
        }

        // Returned for an unknown type and for an index out of range alike, so callers can't tell
        // the two apart by the value.
        constexpr float unknownTypeValue = -1000.0f;
    }

    // The model is allocated with new and handed over as a raw pointer, so the caller becomes
    // responsible for deleting it.
    TEffect* createModel (int type)
    {
        const auto* entry = findType (type);
        return entry != nullptr && entry->create != nullptr ? entry->create() : nullptr;
    }

    const ParameterRow* getModelParameterTable (int type, int& rowCount)
    {
        const auto* entry = findType (type);
        // Written even for an unknown type, so a caller looping up to rowCount never touches the
        // null table.
        rowCount = entry != nullptr ? entry->rowCount : 0;
        return entry != nullptr ? entry->rows : nullptr;
    }

    float modelParameterToPlain (int type, int index, float normalised)
    {
        const auto* entry = findType (type);

        // The null test comes first because the index bound is read from the entry. With n rows
        // the valid indices are 0 to n - 1.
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
    // Answers from the table alone, without constructing a model.
    bool isModelBuilt (int type)
    {
        const auto* entry = findType (type);
        return entry != nullptr && entry->create != nullptr;
    }

    const char* getModelName (int type)
    {
        const auto* entry = findType (type);
        return entry != nullptr ? entry->name : nullptr;
    }

    int getModelTypes (const int*& types)
    {
        static const int numbers[] = { 329, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 418, 419 };
        // The array is static, so the pointer stays valid after the return; the caller must not
        // free it.
        types = numbers;
        // Derived from the array, so the count follows when a number is added.
        return static_cast<int> (sizeof (numbers) / sizeof (numbers[0]));
    }
} // namespace tw::models
