#pragma once

#include "framework/parameters/Parameter.h"

#include <map>
#include <memory>

namespace qx
{

    /** One effect's identity (class id, display name, the model's type number) with its parameters,
    their groups and its XML form ("effect" element).

    A catalog effect is built once and frozen; setups work on clones (clone()), each owning its own
    parameter objects and carrying the live values. The group records are shared between an effect
    and its clones.

    Threads: not thread-safe; message thread in practice. Everything but the lookups allocates.
*/
    class Effect
    {
    public:
        /** A named group of parameters; the default group has an empty name. */
        struct Group
        {
            juce::String name, displayName;
            juce::StringArray parameterNames; // in the order the parameters were added
        };

        /** Option bits of loadXml(). */
        enum LoadOptions
        {
            skipQuietParameters = 1,   // leave the quiet parameters (the power switch) alone
            loadConstantParameters = 4 // also read constant parameters (skipped otherwise)
        };

        Effect (const juce::String& id, const juce::String& name, int typeNumber,
                const juce::String& category, float auxValue);
        virtual ~Effect();

        /** Adopts the parameter (the effect owns it from then on), enters it under its name (a later
        parameter of the same name replaces the lookup entry; both stay in the list) and appends its
        name to its group. The parameter's group must exist. */
        virtual void addParameter (Parameter* parameter);

        /** The parameter of that name, or null. */
        Parameter* findParameter (const juce::String& parameterName) const;
        bool hasParameter (const juce::String& parameterName) const;
        Parameter* getParameter (int position) const;
        int getNumParameters() const noexcept;

        bool hasGroup (const juce::String& groupName) const;
        /** The group of that name; it must exist. */
        Group& getGroup (const juce::String& groupName) const;
        int getNumGroups() const noexcept;
        Group& getGroupAt (int position) const;

        const juce::String& getId() const noexcept { return id; }
        const juce::String& getName() const noexcept { return name; }
        int getTypeNumber() const noexcept { return typeNumber; }
        bool hasTypeNumber() const noexcept { return typeNumber >= 0; }
        const juce::String& getCategory() const noexcept { return category; }
        float getAuxValue() const noexcept { return auxValue; }
        bool getAuxFlag() const noexcept { return auxFlag; }
        void setAuxFlag (bool shouldBeSet) noexcept { auxFlag = shouldBeSet; }
        juce::PropertySet& getProperties() noexcept { return properties; }
        const juce::PropertySet& getProperties() const noexcept { return properties; }

        /** A new effect (owned by the caller) with the same identity, properties and groups, and a
        clone of every parameter, adopted in the same order. */
        Effect* clone() const;

        /** A new "effect" element (owned by the caller) with a "parameters" child holding every
        persistent parameter's element, in parameter order. */
        juce::XmlElement* createXml() const;

        /** Reads an "effect" element; returns an empty text on success, else the error. Stops at the
        first failing parameter (those read before it keep their new values); parameters missing
        from the element keep their values. `options` is a combination of LoadOptions. */
        juce::String loadXml (const juce::XmlElement& element, int options);

    protected:
        /** Adds a new group record under the name (replacing the lookup entry of an existing group of
        the same name) and appends it to the group list. */
        void addGroupRecord (const juce::String& groupName, const juce::String& groupDisplayName);

        /** Adopts and enters the parameter without touching the groups (used by clone()). */
        void enterParameter (Parameter* parameter);

    private:
        juce::PropertySet properties;
        juce::String id, name;
        int typeNumber;
        juce::String category;
        float auxValue;
        bool auxFlag = false;

        std::map<juce::String, Parameter*> parametersByName;
        juce::OwnedArray<Parameter> parameters;
        std::map<juce::String, std::shared_ptr<Group>> groupsByName;
        std::vector<std::shared_ptr<Group>> groups;

        JUCE_DECLARE_NON_COPYABLE (Effect)
    };

} // namespace qx
