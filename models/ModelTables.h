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
        /** EQPultecDSP (type 419), 26 rows. */
        constexpr int eqPultecRows = 26;
        extern const ParameterRow eqPultec[eqPultecRows];
        /** NeumannW495b (type 405), 12 rows. */
        constexpr int neumannW495bRows = 12;
        extern const ParameterRow neumannW495b[neumannW495bRows];
        /** Neve1084 (type 408), 24 rows. */
        constexpr int neve1084Rows = 24;
        extern const ParameterRow neve1084[neve1084Rows];
        /** TAPI550A (type 410), 19 rows. */
        constexpr int tapi550ARows = 19;
        extern const ParameterRow tapi550A[tapi550ARows];
    }
} // namespace tw::models
