/*
 * Keeps a set of prototype effects and the lookups over them: by id, by category and by parameter
 * number. addEffect fills all three and removeEffect empties them again, so the raw pointers in
 * the number map refer only to effects held here. Numbers are shifted earlier, when
 * CatalogEffect::addParameter runs, and are read once in addEffect, so an effect needs its offset
 * first, then its parameters, and only then goes into the catalog. Extra entries share the same
 * number range without belonging to an effect; the hasNumber and getNumber... methods look in both
 * tables.
 */
#include "framework/parameters/PluginCatalog.h"

namespace qx
{

    //==============================================================================
    PluginCatalog::CatalogEffect::CatalogEffect (const juce::String& idToUse, const juce::String& nameToUse,
                                                 int typeNumberToUse, const juce::String& categoryToUse)
        : Effect (idToUse, nameToUse, typeNumberToUse, categoryToUse, 0.0f)
    {
        addGroupRecord ({}, {});
    }

    void PluginCatalog::CatalogEffect::addParameter (Parameter* parameter)
    {
        if (parameter == nullptr)
            return;

        // The offset is applied once, as the parameter comes in, so a later setNumberOffset leaves
        // earlier parameters alone. With an offset of 100, number 3 becomes 103, while -1 stays -1
        // and is never mapped. A parameter that already has an owner keeps its number.
        if (parameter->getNumber() >= 0 && ! parameter->hasOwner())
            parameter->setNumber (parameter->getNumber() + numberOffset);

        Effect::addParameter (parameter);
    }

    void PluginCatalog::CatalogEffect::addGroup (const juce::String& groupName, const juce::String& groupDisplayName)
    {
        addGroupRecord (groupName, groupDisplayName);
    }

    //==============================================================================
    PluginCatalog::PluginCatalog (const juce::StringArray& categoryNames)
    {
        for (const auto& categoryName : categoryNames)
            addCategory (categoryName, categoryName);

        // Added last, so the default category takes the final position unless its key was already
        // in the list.
        addCategory ({}, {});
    }

    PluginCatalog::PluginCatalog (const juce::StringPairArray& categoryKeysAndNames)
    {
        for (int i = 0; i < categoryKeysAndNames.size(); ++i)
            addCategory (categoryKeysAndNames.getAllKeys()[i], categoryKeysAndNames.getAllValues()[i]);

        addCategory ({}, {});
    }

    PluginCatalog::~PluginCatalog()
    {
        // The number map holds plain pointers into the effects, so it is emptied before the
        // effects are deleted.
        parametersByNumber.clear();
        extraEntriesByNumber.clear();
        effectsById.clear();
        categoriesByKey.clear();
    }

    void PluginCatalog::addCategory (const juce::String& key, const juce::String& displayName)
    {
        auto category = std::make_unique<Category>();
        category->key = key;
        category->displayName = displayName;

        // A repeated key gets a new Category object below but keeps its first position, so
        // categoryKeys holds no duplicates. The new object starts with an empty effect list, which
        // is harmless here because the constructors add categories before there are effects.
        if (categoriesByKey.find (key) == categoriesByKey.end())
            categoryKeys.add (key);

        categoriesByKey[key] = std::move (category);
    }

    void PluginCatalog::addEffect (Effect* effect)
    {
        if (effect == nullptr)
            return;

        // A copy of the id, since it is used after a possible removeEffect and as the key in
        // several containers.
        const auto effectId = effect->getId();

        // A replaced effect takes its numbers with it.
        if (effectsById.find (effectId) != effectsById.end())
            removeEffect (effectId);

        effectsById[effectId] = std::unique_ptr<Effect> (effect);
        effectIds.add (effectId);

        auto category = categoriesByKey.find (effect->getCategory());
        jassert (category != categoriesByKey.end()); // the effect's category must exist

        // The assertion acts in debug builds only. In other builds an effect with an unknown
        // category is still found by id and number, but no category lists it.
        if (category != categoriesByKey.end())
            category->second->effectIds.add (effectId);

        // Runs from the last parameter to the first, so if two parameters of this effect share a
        // number, the one with the lower index is written last and wins.
        for (int i = effect->getNumParameters(); --i >= 0;)
        {
            auto* parameter = effect->getParameter (i);
            const auto number = parameter->getNumber();

            if (number >= 0)
            {
                // A number already mapped for another effect passes to this one.
                parametersByNumber[number] = { effect, parameter };
                // Only ever raised: removing an effect does not lower it, so it is an upper bound
                // on the numbers in use, or -1 before the first.
                maxNumber = juce::jmax (maxNumber, number);
            }
        }
    }

    void PluginCatalog::removeEffect (const juce::String& effectId)
    {
        auto found = effectsById.find (effectId);

        if (found == effectsById.end())
            return;

        auto* effect = found->second.get();

        // Matches on the effect pointer rather than on its parameters' numbers, so a number that
        // another effect has since taken over keeps its newer mapping. erase returns the next
        // iterator, hence no increment in that branch.
        for (auto it = parametersByNumber.begin(); it != parametersByNumber.end();)
        {
            if (it->second.first == effect)
                it = parametersByNumber.erase (it);
            else
                ++it;
        }

        effectIds.removeString (effectId);

        for (auto& category : categoriesByKey)
            category.second->effectIds.removeString (effectId);

        // Deletes the effect, so it comes after the pointers to it have left the number map.
        effectsById.erase (found);
    }

    Effect* PluginCatalog::createEffect (const juce::String& effectId) const
    {
        auto found = effectsById.find (effectId);
        return found != effectsById.end() ? found->second->clone() : nullptr;
    }

    Effect& PluginCatalog::getEffect (const juce::String& effectId) const
    {
        // at() throws std::out_of_range for an unknown id; hasEffectWithId tells beforehand.
        return *effectsById.at (effectId);
    }

    bool PluginCatalog::hasEffectWithId (const juce::String& effectId) const
    {
        return effectsById.find (effectId) != effectsById.end();
    }

    Parameter* PluginCatalog::findParameter (const juce::String& effectId, const juce::String& parameterName) const
    {
        auto found = effectsById.find (effectId);
        return found != effectsById.end() ? found->second->findParameter (parameterName) : nullptr;
    }

    Parameter* PluginCatalog::createParameter (const juce::String& effectId, const juce::String& parameterName) const
    {
        // Null covers both an unknown effect and an unknown parameter name.
        auto* parameter = findParameter (effectId, parameterName);
        return parameter != nullptr ? parameter->clone() : nullptr;
    }

    bool PluginCatalog::hasParameterNumber (int number) const
    {
        return parametersByNumber.find (number) != parametersByNumber.end();
    }

    Parameter* PluginCatalog::getParameterByNumber (int number) const
    {
        auto found = parametersByNumber.find (number);
        return found != parametersByNumber.end() ? found->second.second : nullptr;
    }

    // On false both out arguments are left untouched, so callers must not read them without
    // checking the result.
    bool PluginCatalog::findByNumber (int number, Effect*& effectOut, Parameter*& parameterOut) const
    {
        auto found = parametersByNumber.find (number);

        if (found == parametersByNumber.end())
            return false;

        effectOut = found->second.first;
        parameterOut = found->second.second;
        return true;
    }

    void PluginCatalog::addExtraEntry (int number, const juce::String& entryName, float value)
    {
        // Replaces an earlier entry of the same number. A parameter with that number is not
        // affected and takes precedence in the combined lookups.
        extraEntriesByNumber[number] = { entryName, value };
        maxNumber = juce::jmax (maxNumber, number);
    }

    bool PluginCatalog::hasExtraEntry (int number) const
    {
        return extraEntriesByNumber.find (number) != extraEntriesByNumber.end();
    }

    juce::String PluginCatalog::getExtraEntryName (int number) const
    {
        auto found = extraEntriesByNumber.find (number);
        return found != extraEntriesByNumber.end() ? found->second.first : juce::String();
    }

    float PluginCatalog::getExtraEntryValue (int number) const
    {
        auto found = extraEntriesByNumber.find (number);
        return found != extraEntriesByNumber.end() ? found->second.second : 0.0f;
    }

    bool PluginCatalog::hasNumber (int number) const
    {
        return hasParameterNumber (number) || hasExtraEntry (number);
    }

    // A parameter wins over an extra entry of the same number; a number found in neither gives an
    // empty string.
    juce::String PluginCatalog::getNumberDisplayName (int number) const
    {
        if (auto* parameter = getParameterByNumber (number))
            return parameter->getDisplayName();

        return getExtraEntryName (number);
    }

    // Same precedence as getNumberDisplayName. An unknown number gives 0, which a real default can
    // also be, so use hasNumber to tell them apart.
    float PluginCatalog::getNumberDefault (int number) const
    {
        if (auto* parameter = getParameterByNumber (number))
            return parameter->getDefaultNormalisedValue();

        return getExtraEntryValue (number);
    }

    bool PluginCatalog::hasCategory (const juce::String& key) const
    {
        return categoriesByKey.find (key) != categoriesByKey.end();
    }

    PluginCatalog::Category& PluginCatalog::getCategory (const juce::String& key) const
    {
        // Throws std::out_of_range for an unknown key, unlike setCategoryDisplayName, which
        // ignores it.
        return *categoriesByKey.at (key);
    }

    void PluginCatalog::setCategoryDisplayName (const juce::String& key, const juce::String& displayName)
    {
        auto found = categoriesByKey.find (key);

        if (found != categoriesByKey.end())
            found->second->displayName = displayName;
    }

} // namespace qx
