/*
 * Turns a parameter address into text and into component properties, and back again. Both readers
 * check that the two parts are present before assigning, so a failed read keeps the old key.
 * Comparison uses the same two fields throughout, which keeps equality and ordering consistent for
 * sorted containers.
 */
#include "framework/parameters/ParameterKey.h"
#include "framework/util/DelimitedList.h"

namespace qx
{

    // Writing and reading share these two names, so a component tagged by writeToComponent is
    // understood by readFromComponent.
    const juce::Identifier ParameterKey::effectHandleProperty ("qx_effectHandle");
    const juce::Identifier ParameterKey::parameterNameProperty ("qx_parameterName");

    namespace
    {
        /** Leading blanks skipped, an optional sign, then the leading digits; 0 without digits.
        Saturates at the int range instead of overflowing. */
        int parseLeadingInt (const juce::String& text)
        {
            auto p = text.getCharPointer();

            while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                ++p;

            bool negative = false;

            // At the end of the text the character read is the terminating zero, which matches
            // neither sign.
            if (*p == '-' || *p == '+')
            {
                negative = (*p == '-');
                ++p;
            }

            juce::int64 value = 0;

            // The cap is one above the largest int so that -2147483648 can still be formed.
            // Capping at each digit also keeps value * 10 far inside the 64-bit range, however
            // long the digit run is.
            for (; ! p.isEmpty() && *p >= '0' && *p <= '9'; ++p)
                value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

            if (negative)
                value = -value;

            // Without a minus sign the capped 2147483648 comes down to 2147483647 here.
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), value);
        }
    }

    ParameterKey::ParameterKey (const juce::String& name)
        : parameterName (name)
    {
    }

    ParameterKey::ParameterKey (int index, const juce::String& name)
        : effectIndex (index), parameterName (name)
    {
    }

    bool ParameterKey::operator== (const ParameterKey& other) const noexcept
    {
        return effectIndex == other.effectIndex && parameterName == other.parameterName;
    }

    bool ParameterKey::operator<(const ParameterKey& other) const noexcept
    {
        // Names matter only within the same effect: effect 1 sorts before effect 2 whatever the
        // names are.
        if (effectIndex != other.effectIndex)
            return effectIndex < other.effectIndex;

        return parameterName < other.parameterName;
    }

    juce::String ParameterKey::toString() const
    {
        DelimitedList list;
        list.addInt (effectIndex);
        list.add (parameterName);
        return list.toString();
    }

    bool ParameterKey::fromString (const juce::String& text)
    {
        DelimitedList list (text);

        // Checked before the first assignment, so a text such as "3" leaves both fields alone.
        if (list.size() < 2)
            return false;

        effectIndex = parseLeadingInt (list.get (0));
        parameterName = list.get (1);
        return true;
    }

    ParameterKey ParameterKey::withName (const juce::String& newName) const
    {
        // Builds a new key, so the one it is called on keeps its name.
        return { effectIndex, newName };
    }

    ParameterKey ParameterKey::withNameSuffix (const juce::String& suffix) const
    {
        return { effectIndex, parameterName + suffix };
    }

    void ParameterKey::writeToComponent (juce::Component& component) const
    {
        auto& props = component.getProperties();
        props.set (effectHandleProperty, effectIndex);
        props.set (parameterNameProperty, parameterName);
    }

    bool ParameterKey::readFromComponent (const juce::Component& component)
    {
        const auto& props = component.getProperties();

        // One property alone is not a key. Both are required before either field is overwritten.
        if (! props.contains (effectHandleProperty) || ! props.contains (parameterNameProperty))
            return false;

        effectIndex = (int) props[effectHandleProperty];
        parameterName = props[parameterNameProperty].toString();
        return true;
    }

} // namespace qx
