#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    /** A list of text items joined and split at a separator (";" unless changed), as used for
    parameter keys and change messages. A value type; any thread; allocates. */
    class DelimitedList
    {
    public:
        /** Separator ";", no items. */
        DelimitedList() = default;

        /** Separator ";", then parse (text). */
        explicit DelimitedList (const juce::String& text);

        DelimitedList (const DelimitedList&) = default;
        DelimitedList (DelimitedList&&) = default;
        DelimitedList& operator= (const DelimitedList&) = default;
        DelimitedList& operator= (DelimitedList&&) = default;

        /** Appends the items of the text, split at any character of the separator (no quotes): an
        empty text adds nothing, two separators in a row give an empty item between them and a
        trailing separator gives a final empty item. Does not clear the list first. */
        void parse (const juce::String& text);

        /** "" for no items, the item itself for one, else the items joined with the separator. */
        juce::String toString() const;

        void add (const juce::String& item) { items.add (item); }
        void addInt (int value) { items.add (juce::String (value)); }

        /** The item, or "" when the index is out of range. */
        juce::String get (int index) const { return items[index]; }
        int size() const noexcept { return items.size(); }

        /** Removes the item when the index is in range; reports whether it did. */
        bool remove (int index);
        void clear() { items.clear(); }

        void setSeparator (const juce::String& newSeparator) { separator = newSeparator; }
        const juce::String& getSeparator() const noexcept { return separator; }
        const juce::StringArray& getItems() const noexcept { return items; }

    private:
        juce::String separator { ";" };
        juce::StringArray items;
    };

} // namespace qx
