#pragma once

#include "models/DspLibrary.h"
#include "dsp/effect/ParameterRow.h"

namespace tw::models
{
    /** Parameter tables of the family's model types whose models are not part of this build:
    the factory answers their row counts and conversions with them (and creates no model).
    Static, read-only data; any thread. */
    namespace familyTables
    {
        /** FenWarbler (type 415), 73 rows. */
        constexpr int fenWarblerRows = 73;
        extern const ParameterRow fenWarbler[fenWarblerRows];
    }
} // namespace tw::models
