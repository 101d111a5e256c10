#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{

    /** Addresses one parameter of a setup: the effect's position inside the setup and the
    parameter's name. A plain value type, copied freely; any thread (copies allocate).

    Its text form is "<effectIndex>;<parameterName>", e.g. "0;in_level". On a component the key is
    kept as the two properties "qx_effectHandle" (int) and "qx_parameterName" (text).
*/
    class ParameterKey
    {
    public:
        /** Effect 0, empty name. */
        ParameterKey() = default;

        /** Effect 0 and the given name. */
        ParameterKey (const juce::String& name);

        /** The given effect index and name. */
        ParameterKey (int effectIndex, const juce::String& name);

        bool operator== (const ParameterKey& other) const noexcept;
        bool operator!= (const ParameterKey& other) const noexcept { return ! operator== (other); }

        /** Orders by effect index first, then by name (juce::String ordering). */
        bool operator<(const ParameterKey& other) const noexcept;

        /** "<effectIndex>;<name>". */
        juce::String toString() const;

        /** Parses the text form. Fails, leaving the key unchanged, when the text holds fewer than two
        ";"-separated items; otherwise the first item is read as a decimal integer (0 when it holds
        no digits) and the second is taken whole as the name (further items are ignored). */
        bool fromString (const juce::String& text);

        /** The same key with another name. */
        ParameterKey withName (const juce::String& newName) const;

        /** The same key with the suffix appended to the name. */
        ParameterKey withNameSuffix (const juce::String& suffix) const;

        /** Stores the key as the component properties "qx_effectHandle" and "qx_parameterName".
        Message thread. */
        void writeToComponent (juce::Component& component) const;

        /** Reads the key back from the two component properties; fails, leaving the key unchanged,
        unless both exist. Message thread. */
        bool readFromComponent (const juce::Component& component);

        int getEffectIndex() const noexcept { return effectIndex; }
        const juce::String& getParameterName() const noexcept { return parameterName; }

        /** The component property names. */
        static const juce::Identifier effectHandleProperty;  // "qx_effectHandle"
        static const juce::Identifier parameterNameProperty; // "qx_parameterName"

        int effectIndex = 0;
        juce::String parameterName;
    };

} // namespace qx
