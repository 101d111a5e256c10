#pragma once

class TEffect;
struct ParameterRow;

/** The family's effect models by type number. Message thread.

    createModel: a new model of the type (the caller owns it), or null for a type this build
    does not offer. */
TEffect* createModel (int type);

/** The model's parameter table for a type, or null; rowCount receives its length (0 for null). */
const ParameterRow* getModelParameterTable (int type, int& rowCount);

/** A model parameter's plain value for a normalised one (0..1), through its row's curve; the
    value itself for an unknown type or index. */
float modelParameterToPlain (int type, int index, float normalised);

/** The normalised value (0..1) for a plain one; the value itself for an unknown type or index. */
float modelParameterToNormalised (int type, int index, float plain);
