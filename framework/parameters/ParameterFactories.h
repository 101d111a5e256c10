/*
 * Declares the functions that create parameters, one for each kind, all returning the common base
 * type. A caller creates a parameter, refines it with the builder setters and then lets an effect
 * adopt it, in that order, because adoption freezes the configuration. The engine variants take an
 * engine index; the others leave it unset, apart from the constant, which takes one without
 * counting as an engine parameter.
 */
#pragma once

#include "framework/parameters/ParameterKinds.h"

namespace qx
{

    /** Factories of the parameter kinds. Each returns a new, unowned parameter (the caller owns it
    until an effect adopts it); `number` is -1 unless the factory takes it. Allocate; any thread. */

    Parameter* createEngineContinuousParameter (const juce::String& name, const juce::String& displayName,
                                                int engineIndex, float defaultValue,
                                                const juce::String& unit, const juce::String& groupName);

    // offText is shown for false and onText for true; they are also the texts of states 0 and 1.
    Parameter* createEngineBoolParameter (const juce::String& name, const juce::String& displayName,
                                          int engineIndex, bool defaultValue, const juce::String& offText,
                                          const juce::String& onText, const juce::String& groupName);

    // defaultIndex counts entries of choices from 0 and is clamped to them. The plain value is the
    // number stored with the chosen entry.
    Parameter* createEngineListParameter (const juce::String& name, const juce::String& displayName,
                                          int engineIndex, int defaultIndex, const ChoiceList& choices,
                                          const juce::String& groupName);

    // Here the plain value is the state index itself, so the order of stateNames is part of what a
    // saved value means.
    Parameter* createEngineDiscreteParameter (const juce::String& name, const juce::String& displayName,
                                              int engineIndex, int defaultIndex,
                                              const juce::StringArray& stateNames,
                                              const juce::String& groupName);

    // Takes no engine index and is not an engine parameter, so isEngineParameter answers false.
    Parameter* createBoolParameter (const juce::String& name, const juce::String& displayName,
                                    bool defaultValue, const juce::String& offText,
                                    const juce::String& onText, const juce::String& groupName);

    /** A constant with an empty display name and group; not persistent. */
    Parameter* createConstantParameter (const juce::String& name, int engineIndex, float value);

    // The unit is more than a suffix: certain texts, such as "Hz" or "dB", select their own
    // display format.
    Parameter* createFloatParameter (int number, const juce::String& name, const juce::String& displayName,
                                     const juce::String& unit, float defaultValue,
                                     const juce::String& groupName);

    // An empty stateNames is accepted; the index then stays at 0 and the state texts are empty.
    Parameter* createDiscreteParameter (int number, const juce::String& name, const juce::String& displayName,
                                        int defaultIndex, const juce::StringArray& stateNames,
                                        const juce::String& groupName);

    // Setting a plain value picks the nearest entry, so the parameter can hold just the numbers in
    // choices.
    Parameter* createListParameter (int number, const juce::String& name, const juce::String& displayName,
                                    int defaultIndex, const ChoiceList& choices,
                                    const juce::String& groupName);

    // unsyncedDefault is a plain value in the given unit, while syncedDefaultIndex is a position
    // in syncedStateNames. syncDefault decides which of the two is active at the start.
    Parameter* createEngineSyncableParameter (int number, const juce::String& name,
                                              const juce::String& displayName,
                                              int unsyncedEngineIndex, float unsyncedDefault,
                                              const juce::String& unit,
                                              int syncedEngineIndex, int syncedDefaultIndex,
                                              const juce::StringArray& syncedStateNames,
                                              int syncEngineIndex, bool syncDefault,
                                              const juce::String& groupName);

    // initialText is both the default and the starting text.
    Parameter* createStringParameter (const juce::String& name, const juce::String& displayName,
                                      const juce::String& initialText, const juce::String& groupName);

    // No default is passed on separately; initialValue is simply the first stored value.
    Parameter* createEventParameter (int number, const juce::String& name, const juce::String& displayName,
                                     float initialValue, const juce::String& groupName);

} // namespace qx
