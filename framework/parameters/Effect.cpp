/*
 * Keeps an effect's parameters in an owning list, which fixes their order, and in a name map that
 * only points into that list. Groups are kept the same way, as a list plus a map, but through
 * shared records that hold parameter names, not parameters. A group must be added before the
 * parameters that belong to it. clone() copies the parameters and shares the groups, while
 * createXml() and loadXml() carry the values out and back in by parameter name.
 */
#include "framework/parameters/Effect.h"

namespace qx
{

    Effect::Effect (const juce::String& idToUse, const juce::String& nameToUse, int typeNumberToUse,
                    const juce::String& categoryToUse, float auxValueToUse)
        : id (idToUse), name (nameToUse), typeNumber (typeNumberToUse), category (categoryToUse),
          auxValue (auxValueToUse)
    {
    }

    Effect::~Effect() = default;

    void Effect::enterParameter (Parameter* parameter)
    {
        parameter->adoptBy (this);
        parametersByName[parameter->getName()] = parameter;
        parameters.add (parameter);
    }

    void Effect::addParameter (Parameter* parameter)
    {
        // Null is ignored, so the result of a failed creation can be passed straight in.
        if (parameter == nullptr)
            return;

        enterParameter (parameter);

        auto group = groupsByName.find (parameter->getGroupName());
        jassert (group != groupsByName.end()); // every parameter's group must exist

        if (group != groupsByName.end())
            group->second->parameterNames.add (parameter->getName());
    }

    Parameter* Effect::findParameter (const juce::String& parameterName) const
    {
        auto found = parametersByName.find (parameterName);
        return found != parametersByName.end() ? found->second : nullptr;
    }

    bool Effect::hasParameter (const juce::String& parameterName) const
    {
        return parametersByName.find (parameterName) != parametersByName.end();
    }

    // An out-of-range position gives null, as juce::OwnedArray checks the index.
    Parameter* Effect::getParameter (int position) const { return parameters[position]; }
    int Effect::getNumParameters() const noexcept { return parameters.size(); }

    bool Effect::hasGroup (const juce::String& groupName) const
    {
        return groupsByName.find (groupName) != groupsByName.end();
    }

    Effect::Group& Effect::getGroup (const juce::String& groupName) const
    {
        // at() throws std::out_of_range for an unknown name instead of adding an empty entry, as
        // operator[] would.
        return *groupsByName.at (groupName);
    }

    int Effect::getNumGroups() const noexcept { return (int) groups.size(); }
    Effect::Group& Effect::getGroupAt (int position) const { return *groups.at ((size_t) position); }

    void Effect::addGroupRecord (const juce::String& groupName, const juce::String& groupDisplayName)
    {
        auto group = std::make_shared<Group>();
        group->name = groupName;
        group->displayName = groupDisplayName;
        // The map and the list share one record, so names added through the map also show up in
        // getGroupAt().
        groupsByName[groupName] = group;
        groups.push_back (group);
    }

    Effect* Effect::clone() const
    {
        auto* copy = new Effect (id, name, typeNumber, category, auxValue);
        copy->auxFlag = auxFlag;
        copy->properties = properties;
        // This copies the pointers, not the records: a change to a group made through one effect
        // is seen by the original and all its clones.
        copy->groupsByName = groupsByName;
        copy->groups = groups;

        // The group records already list every name, so the clones only enter the lookup.
        for (auto* parameter : parameters)
            copy->enterParameter (parameter->clone());

        return copy;
    }

    juce::XmlElement* Effect::createXml() const
    {
        auto* element = new juce::XmlElement ("effect");
        element->setAttribute ("id", id);

        auto* list = element->createNewChildElement ("parameters");

        // Parameters that are not persistent, or that return no element, are left out; the list
        // element is written even when it stays empty.
        for (auto* parameter : parameters)
            if (parameter->isPersistent())
                if (auto* child = parameter->createXml())
                    list->addChildElement (child);

        return element;
    }

    juce::String Effect::loadXml (const juce::XmlElement& element, int options)
    {
        const auto foundId = element.getStringAttribute ("id");

        if (foundId != id)
        {
            // This one pairing counts as success but reads nothing, so all parameters keep their
            // values. The reverse pairing is an error.
            if (id == "PW_NEWLOOPER" && foundId == "PW_LOOPER")
                return {};

            return "Mismatching class id: \"" + id + "\" expected, got \"" + foundId + "\" instead ";
        }

        auto* list = element.getChildByName ("parameters");

        if (list == nullptr)
            return {};

        for (auto* child : list->getChildWithTagNameIterator ("parameter"))
        {
            if (! child->hasAttribute ("name"))
                return "Parameter is missing its \"name\" attribute, which is required";

            auto* parameter = findParameter (child->getStringAttribute ("name"));

            // Unknown names are skipped, so an element that lists parameters this effect lacks
            // still loads.
            if (parameter == nullptr)
                continue;

            // The two bits work in opposite directions: options = 0 reads quiet parameters and
            // skips constant ones, while options = 5 (1 + 4) skips quiet ones and reads constants.
            if (parameter->isQuiet() && (options & skipQuietParameters) != 0)
                continue;

            if (parameter->getKind() == Parameter::constantKind && (options & loadConstantParameters) == 0)
                continue;

            auto error = parameter->loadXml (*child);

            if (error.isNotEmpty())
                return error;
        }

        return {};
    }

} // namespace qx
