/*
 * Splits text into items and joins them again, using whichever separator is set at the time of the
 * call.
 */
#include "framework/util/DelimitedList.h"

namespace qx
{

    DelimitedList::DelimitedList (const juce::String& text)
    {
        parse (text);
    }

    void DelimitedList::parse (const juce::String& text)
    {
        items.addTokens (text, separator, juce::StringRef());
    }

    juce::String DelimitedList::toString() const
    {
        if (items.isEmpty())
            return {};

        if (items.size() == 1)
            return items[0];

        return items.joinIntoString (separator);
    }

    bool DelimitedList::remove (int index)
    {
        if (! juce::isPositiveAndBelow (index, items.size()))
            return false;

        // Later items move down by one, so a loop removing several by index should run from the
        // end.
        items.remove (index);
        return true;
    }

} // namespace qx
