/*
 * Builds each parameter kind with new and hands it back as a plain Parameter pointer, so that
 * effect definitions need not name the concrete classes. Nothing is registered or kept here: the
 * caller holds the only pointer until an effect adopts the object. Chained builder calls such as
 * setQuiet have to come before that adoption, since they are ignored afterwards. Factories without
 * a number argument leave it at -1, and setNumber can still fill it in while there is no owner.
 */
#include "framework/parameters/ParameterFactories.h"

namespace qx
{

    Parameter* createEngineContinuousParameter (const juce::String& name, const juce::String& displayName,
                                                int engineIndex, float defaultValue,
                                                const juce::String& unit, const juce::String& groupName)
    {
        // The default is a plain value in the given unit, not a 0..1 position. Its position is
        // worked out at adoption, when the owner's model type is known.
        return new EngineContinuousParameter (-1, name, displayName, engineIndex, defaultValue, unit, groupName);
    }

    Parameter* createEngineBoolParameter (const juce::String& name, const juce::String& displayName,
                                          int engineIndex, bool defaultValue, const juce::String& offText,
                                          const juce::String& onText, const juce::String& groupName)
    {
        // The default also becomes the starting value, and the two texts serve both as value text
        // and as state names.
        return new EngineBoolParameter (-1, name, displayName, engineIndex, defaultValue, offText, onText, groupName);
    }

    Parameter* createEngineListParameter (const juce::String& name, const juce::String& displayName,
                                          int engineIndex, int defaultIndex, const ChoiceList& choices,
                                          const juce::String& groupName)
    {
        // The default is a position in the list, not one of its values: with the values 10, 20 and
        // 40, index 2 starts at 40. The names and values are copied out of the list, so the
        // caller's list may go away.
        return new EngineListParameter (-1, name, displayName, engineIndex, defaultIndex, choices, groupName);
    }

    Parameter* createEngineDiscreteParameter (const juce::String& name, const juce::String& displayName,
                                              int engineIndex, int defaultIndex,
                                              const juce::StringArray& stateNames,
                                              const juce::String& groupName)
    {
        // An index outside the names is clamped by the constructor: with three names, 7 becomes 2
        // and -1 becomes 0.
        return new EngineDiscreteParameter (-1, name, displayName, engineIndex, defaultIndex, stateNames, groupName);
    }

    Parameter* createBoolParameter (const juce::String& name, const juce::String& displayName,
                                    bool defaultValue, const juce::String& offText,
                                    const juce::String& onText, const juce::String& groupName)
    {
        // No engine index is set, so it stays at -1 and hasEngineIndex answers false.
        return new BoolParameter (-1, name, displayName, defaultValue, offText, onText, groupName);
    }

    Parameter* createConstantParameter (const juce::String& name, int engineIndex, float value)
    {
        // The display name and the group are both empty. The constructor itself turns persistence
        // off.
        auto* parameter = new ConstantParameter (-1, name, {}, {}, value);
        // The constructor takes no engine index, so it is added here. This works because the new
        // object has no owner yet.
        parameter->setEngineIndex (engineIndex);
        return parameter;
    }

    Parameter* createFloatParameter (int number, const juce::String& name, const juce::String& displayName,
                                     const juce::String& unit, float defaultValue,
                                     const juce::String& groupName)
    {
        // The starting value equals the default. The unit text also selects how the value is
        // displayed, see FloatParameter::formatValueText.
        return new FloatParameter (number, name, displayName, unit, defaultValue, groupName);
    }

    Parameter* createDiscreteParameter (int number, const juce::String& name, const juce::String& displayName,
                                        int defaultIndex, const juce::StringArray& stateNames,
                                        const juce::String& groupName)
    {
        return new DiscreteParameter (number, name, displayName, defaultIndex, stateNames, groupName);
    }

    Parameter* createListParameter (int number, const juce::String& name, const juce::String& displayName,
                                    int defaultIndex, const ChoiceList& choices,
                                    const juce::String& groupName)
    {
        // Number and position differ here too: the number identifies the parameter, while the
        // default index picks the starting entry.
        return new ListParameter (number, name, displayName, defaultIndex, choices, groupName);
    }

    Parameter* createEngineSyncableParameter (int number, const juce::String& name,
                                              const juce::String& displayName,
                                              int unsyncedEngineIndex, float unsyncedDefault,
                                              const juce::String& unit,
                                              int syncedEngineIndex, int syncedDefaultIndex,
                                              const juce::StringArray& syncedStateNames,
                                              int syncEngineIndex, bool syncDefault,
                                              const juce::String& groupName)
    {
        // The three engine indices go to three inner parameters, while the outer object keeps -1
        // for its own. The number, the names and the group are shared by all four.
        return new EngineSyncableParameter (number, name, displayName, unsyncedEngineIndex, unsyncedDefault, unit,
                                            syncedEngineIndex, syncedDefaultIndex, syncedStateNames,
                                            syncEngineIndex, syncDefault, groupName);
    }

    Parameter* createStringParameter (const juce::String& name, const juce::String& displayName,
                                      const juce::String& initialText, const juce::String& groupName)
    {
        // The constructor takes no number and passes -1 to the base itself.
        return new StringParameter (name, displayName, initialText, groupName);
    }

    Parameter* createEventParameter (int number, const juce::String& name, const juce::String& displayName,
                                     float initialValue, const juce::String& groupName)
    {
        // The initial value is stored as it is; later ones pass through setPlainValue, which
        // refuses numbers that are not finite.
        return new EventParameter (number, name, displayName, initialValue, groupName);
    }

} // namespace qx
