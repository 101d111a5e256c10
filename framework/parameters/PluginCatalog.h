#pragma once

#include "framework/parameters/Effect.h"

#include <map>
#include <memory>

namespace qx
{

    /** The product's list of the effects it offers, built once by the product and owned by the
    process-wide resources. Setups never use a catalog effect directly: createEffect() gives each a
    copy. Also offers a catalog-wide numbering of parameters and effect categories.

    Threads: built on one thread, then only read (createEffect, hasEffectWithId); no locks.
*/
    class PluginCatalog
    {
    public:
        /** An effect built by the catalog's owner, with the default group, whose parameters'
        catalog numbers are shifted by `numberOffset`. */
        class CatalogEffect : public Effect
        {
        public:
            CatalogEffect (const juce::String& id, const juce::String& name, int typeNumber,
                           const juce::String& category);

            /** Adds numberOffset to the parameter's number (when 0 or more and still unowned), then
            adds it as Effect::addParameter does. */
            void addParameter (Parameter* parameter) override;

            /** Adds a group (empty name list) under the name, replacing the lookup entry of an existing
            group of the same name. */
            void addGroup (const juce::String& groupName, const juce::String& groupDisplayName);

            void setNumberOffset (int newOffset) noexcept { numberOffset = newOffset; }
            int getNumberOffset() const noexcept { return numberOffset; }

        private:
            int numberOffset = 0;
        };

        /** A category of effects. */
        struct Category
        {
            juce::String key, displayName;
            juce::StringArray effectIds;
        };

        /** One category per name (key and display name alike), then the default category (empty key). */
        explicit PluginCatalog (const juce::StringArray& categoryNames = {});
        /** One category per key/display-name pair, then the default category. */
        explicit PluginCatalog (const juce::StringPairArray& categoryKeysAndNames);
        virtual ~PluginCatalog();

        /** Takes ownership; registers the effect under its id (replacing one of the same id), in its
        category (which must exist) and maps its parameters' catalog numbers. */
        void addEffect (Effect* effect);

        /** Removes and deletes the effect of that id with its numbers; an unknown id changes nothing. */
        void removeEffect (const juce::String& effectId);

        /** A new copy of the effect (owned by the caller), or null for an unknown id. */
        Effect* createEffect (const juce::String& effectId) const;

        /** The catalog's own effect; the id must be known. */
        Effect& getEffect (const juce::String& effectId) const;
        bool hasEffectWithId (const juce::String& effectId) const;
        const juce::StringArray& getEffectIds() const noexcept { return effectIds; }
        juce::String getEffectId (int position) const { return effectIds[position]; }
        int getEffectPosition (const juce::String& effectId) const { return effectIds.indexOf (effectId); }

        /** The catalog effect's parameter of that name, or null (the effect must exist). */
        Parameter* findParameter (const juce::String& effectId, const juce::String& parameterName) const;
        /** A clone of that parameter (owned by the caller), or null. */
        Parameter* createParameter (const juce::String& effectId, const juce::String& parameterName) const;

        bool hasParameterNumber (int number) const;
        Parameter* getParameterByNumber (int number) const;
        bool findByNumber (int number, Effect*& effectOut, Parameter*& parameterOut) const;
        int getMaxNumber() const noexcept { return maxNumber; }

        void addExtraEntry (int number, const juce::String& entryName, float value);
        bool hasExtraEntry (int number) const;
        juce::String getExtraEntryName (int number) const;
        float getExtraEntryValue (int number) const;
        bool hasNumber (int number) const;
        juce::String getNumberDisplayName (int number) const;
        float getNumberDefault (int number) const;

        bool hasCategory (const juce::String& key) const;
        /** The category of that key; it must exist. */
        Category& getCategory (const juce::String& key) const;
        juce::String getCategoryKey (int position) const { return categoryKeys[position]; }
        int getNumCategories() const noexcept { return categoryKeys.size(); }
        void setCategoryDisplayName (const juce::String& key, const juce::String& displayName);

    private:
        void addCategory (const juce::String& key, const juce::String& displayName);

        juce::StringPairArray firstTable { true }, secondTable { true };
        juce::String firstText, secondText, thirdText;

        std::map<juce::String, std::unique_ptr<Effect>> effectsById;
        juce::StringArray effectIds;
        std::map<juce::String, std::unique_ptr<Category>> categoriesByKey;
        juce::StringArray categoryKeys;
        std::map<int, std::pair<Effect*, Parameter*>> parametersByNumber;
        std::map<int, std::pair<juce::String, float>> extraEntriesByNumber;
        int maxNumber = -1;

        JUCE_DECLARE_NON_COPYABLE (PluginCatalog)
    };

} // namespace qx
