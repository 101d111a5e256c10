#pragma once

namespace qx
{
    /** What a parameter setter did: whether the value changed, and whether that change belongs to
        the saved state (changed, and the parameter is persistent). Only state changes can mark the
        core's state dirty. */
    struct ParameterChange
    {
        bool changed = false;
        bool stateChanged = false;
    };
}
