/*
 * Base behaviour shared by the parameter kinds: identity fields, XML storage, configuration before
 * adoption and the hand-over to an effect. The value operations here are neutral fallbacks, so a
 * kind overrides just those that make sense for it. Saving and loading go through the virtual
 * plain value, which lets a kind with one number reuse createXml and loadXml unchanged. The owner
 * pointer is the shared switch: while it is null the builder setters work, and adoptBy sets it
 * once and then calls the adopted hook.
 */
#include "framework/parameters/Parameter.h"

#include <cmath>

namespace qx
{

    Parameter::Parameter (int numberToUse, const juce::String& nameToUse, const juce::String& displayNameToUse,
                          const juce::String& groupNameToUse)
        : name (nameToUse), displayName (displayNameToUse), number (numberToUse), groupName (groupNameToUse)
    {
    }

    // The copy starts without an owner even when the source has one, so its builder setters work
    // again and another effect can adopt it.
    Parameter::Parameter (const Parameter& other)
        : name (other.name),
          displayName (other.displayName),
          number (other.number),
          persistent (other.persistent),
          quiet (other.quiet),
          groupName (other.groupName),
          properties (other.properties),
          engineIndex (other.engineIndex),
          owner (nullptr)
    {
    }

    Parameter::~Parameter() = default;

    //==============================================================================
    juce::XmlElement* Parameter::createXml() const
    {
        auto* element = new juce::XmlElement ("parameter");
        element->setAttribute ("name", name);
        // The virtual getter supplies the number, so a derived kind decides what is stored. The
        // float is widened to double, which loses nothing.
        element->setAttribute ("user_value", (double) getPlainValue());
        return element;
    }

    juce::String Parameter::checkNameAttribute (const juce::XmlElement& element) const
    {
        const auto found = element.getStringAttribute ("name");

        // The comparison is exact and case-sensitive. The error text carries both names so that a
        // mismatch can be traced in the preset.
        if (found != name)
            return "wrong name: expected \"" + name + "\", got \"" + found + "\"";

        return {};
    }

    bool Parameter::readFiniteAttribute (const juce::XmlElement& element, const juce::String& attribute,
                                         double& result)
    {
        if (! element.hasAttribute (attribute))
            return false;

        // Both widths are tested because the setters take a float: 1e300 is finite as a double but
        // not as a float, so it is refused.
        const auto value = element.getDoubleAttribute (attribute);

        // A value that is not finite, or that a float cannot hold, is damage, not a setting.
        if (! std::isfinite (value) || ! std::isfinite ((float) value))
            return false;

        // Written on success alone, so a caller's preset default survives a false return.
        result = value;
        return true;
    }

    // Checks run from the outside in: tag, name, presence of the attribute, then its number. The
    // value is touched after the last check, which keeps the parameter unchanged on error.
    juce::String Parameter::loadXml (const juce::XmlElement& element)
    {
        if (! element.hasTagName ("parameter"))
            return "wrong parameter tag";

        auto error = checkNameAttribute (element);

        if (error.isNotEmpty())
            return error;

        if (! element.hasAttribute ("user_value"))
            return "missing \"user_value\" attribute";

        double value = 0.0;

        if (! readFiniteAttribute (element, "user_value", value))
            return "invalid \"user_value\" attribute: not a finite number";

        // The result is ignored on purpose of the contract: a stored number equal to the current
        // value changes nothing, yet the load still succeeded.
        setPlainValue ((float) value);
        return {};
    }

    //==============================================================================
    bool Parameter::setBoolValue (bool) { return false; }
    // A kind that does not override a setter reports "nothing changed", so callers can try one on
    // a Parameter pointer without checking the kind first.
    bool Parameter::setNormalisedValue (float) { return false; }
    bool Parameter::setPlainValue (float) { return false; }
    bool Parameter::setIndexValue (int) { return false; }
    bool Parameter::setSynced (bool) { return false; }
    bool Parameter::setTextValue (const juce::String&) { return false; }
    bool Parameter::setOtherValue (const juce::var&) { return false; }

    bool Parameter::getBoolValue() const { return false; }
    float Parameter::getNormalisedValue() const { return 0.0f; }
    float Parameter::getPlainValue() const { return 0.0f; }
    int Parameter::getIndexValue() const { return 0; }
    int Parameter::getNumStates() const { return 0; }
    bool Parameter::isSynced() const { return false; }
    void Parameter::getTextValue (juce::String& out) const { out = {}; }
    void Parameter::getDataValue (juce::MemoryBlock& out) const { out.reset(); }

    bool Parameter::getDefaultBoolValue() const { return false; }
    float Parameter::getDefaultNormalisedValue() const { return 0.0f; }
    float Parameter::getDefaultPlainValue() const { return 0.0f; }
    int Parameter::getDefaultIndexValue() const { return 0; }

    void Parameter::getValueText (bool, juce::String& out) const { out = {}; }
    void Parameter::getUnit (juce::String& out) const { out = {}; }
    void Parameter::getStateText (int, juce::String& out) const { out = {}; }

    void Parameter::adopted() {}

    //==============================================================================
    bool Parameter::isEngineParameter() const
    {
        // The kind code decides, not the engine index: a constant may carry an engine index and
        // still answers false here. A new engine kind must be added to this list.
        switch (getKind())
        {
            case engineContinuousKind:
            case engineBoolKind:
            case engineDiscreteKind:
            case engineListKind:
            case engineSyncableKind:
                return true;

            default:
                return false;
        }
    }

    Parameter& Parameter::setEngineIndex (int newEngineIndex)
    {
        // After adoption the call is ignored without an error, but the chain still gets its
        // reference back.
        if (owner == nullptr)
            engineIndex = newEngineIndex;

        return *this;
    }

    Parameter& Parameter::setNotPersistent()
    {
        if (owner == nullptr)
            persistent = false;

        return *this;
    }

    Parameter& Parameter::setQuiet()
    {
        if (owner == nullptr)
            quiet = true;

        return *this;
    }

    Parameter& Parameter::setProperty (const juce::Identifier& propertyName, const juce::var& value)
    {
        if (owner == nullptr)
            properties.setValue (propertyName.toString(), value);

        return *this;
    }

    void Parameter::setNumber (int newNumber)
    {
        if (owner == nullptr)
            number = newNumber;
    }

    void Parameter::adoptBy (Effect* newOwner)
    {
        // The first owner wins; a second adoption or a null owner leaves everything as it was.
        if (owner != nullptr || newOwner == nullptr)
            return;

        // The owner must be stored before the hook runs, because
        // EngineContinuousParameter::adopted reads the owner's type number and
        // EngineSyncableParameter::adopted passes the owner on to its children.
        owner = newOwner;
        adopted();
    }

    //==============================================================================
    juce::String Parameter::getValueText (bool withUnit) const
    {
        juce::String text;
        // Calls the virtual two-argument form, so overriding that one is enough to change both.
        getValueText (withUnit, text);
        return text;
    }

    juce::String Parameter::getUnit() const
    {
        juce::String text;
        getUnit (text);
        return text;
    }

    juce::String Parameter::getTextValue() const
    {
        juce::String text;
        getTextValue (text);
        return text;
    }

    juce::String Parameter::getStateText (int index) const
    {
        juce::String text;
        getStateText (index, text);
        return text;
    }

    juce::StringArray Parameter::getStateTexts() const
    {
        juce::StringArray texts;

        // Without states the count is 0 and the result is an empty array. Otherwise position i in
        // the array holds the text of state i.
        for (int i = 0; i < getNumStates(); ++i)
            texts.add (getStateText (i));

        return texts;
    }

} // namespace qx
