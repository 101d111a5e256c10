#pragma once

#include "models/DspLibrary.h"

namespace tw::dsp
{
    class TEffect;
    struct ParameterRow;
}

namespace tw::models
{

    /** The family's effect models by type number. Message thread.

    createModel: a new model of the type, made with its default constructor (prepared for
    44100 Hz); the caller owns it. Null for a number that is not one of the family's fifteen
    types. Allocates. */
    TEffect* createModel (int type);

    /** The model's static parameter table for a type, or null; rowCount receives its length
    (0 for null). Any thread; no allocation. */
    const ParameterRow* getModelParameterTable (int type, int& rowCount);

    /** A model parameter's plain value for a normalised one (0..1), through its row's curve;
    -1000 for an unknown type or a row the type's table does not have. Any thread. */
    float modelParameterToPlain (int type, int index, float normalised);

    /** The normalised value (0..1) for a plain one (a clamped copy; the argument is not changed);
    -1000 for an unknown type or a row the type's table does not have. Any thread. */
    float modelParameterToNormalised (int type, int index, float plain);

    /** Whether createModel makes a model for the type (false for unknown numbers). Any thread. */
    bool isModelBuilt (int type);

    /** The model class name of a type ("Fairchild670" for 404), or null. Any thread. */
    const char* getModelName (int type);

    /** The fifteen type numbers in rising order; returns their count. Any thread. */
    int getModelTypes (const int*& types);
} // namespace tw::models
