#include "presets/preferences/PreferencesSet.h"

#include "framework/state/UntrustedXml.h"

namespace qx
{

    namespace
    {
        /** The JSON reader recurses per nesting level; our values are scalars, so a text with deep
        nesting is damaged and read as void rather than parsed. */
        juce::var parseStoredValue (const juce::String& text)
        {
            int depth = 0;

            for (auto c : text)
                if ((c == '[' || c == '{') && ++depth > 32)
                    return {};

            return juce::JSON::fromString (text);
        }

        bool isWellFormedPreferencesFile (const juce::File& file)
        {
            juce::String error;
            UntrustedXmlLimits limits;
            limits.maxBytes = (size_t) PreferencesSet::maxFileBytes;
            limits.maxDepth = 8;
            return parseUntrustedXmlFile (file, error, limits) != nullptr;
        }
    }

    PreferencesSet::PreferencesSet() = default;

    PreferencesSet::~PreferencesSet()
    {
        save();
        properties.reset();
    }

    void PreferencesSet::addPreference (int id, const juce::String& name, const juce::var& defaultValue, bool saveNow)
    {
        keys[id] = name;
        values[id] = defaultValue;

        if (saveNow)
            save();
    }

    const juce::var& PreferencesSet::getValue (int id) const
    {
        static const juce::var none;
        const auto it = values.find (id);
        return it != values.end() ? it->second : none;
    }

    bool PreferencesSet::setValue (int id, const juce::var& value, bool saveNow, bool notify)
    {
        const auto it = values.find (id);

        if (it == values.end() || it->second == value)
            return false;

        it->second = value;

        if (saveNow)
            save();

        if (notify)
            listeners.call ([this, id] (Listener& l)
                            { l.preferenceChanged (*this, id); });

        return true;
    }

    void PreferencesSet::saveAfter (int milliseconds)
    {
        if (milliseconds > 0)
            startTimer (milliseconds);
        else if (milliseconds == 0)
            save();
    }

    void PreferencesSet::addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.add (listener);
    }

    void PreferencesSet::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    void PreferencesSet::setFile (const juce::File& file)
    {
        if (properties != nullptr && properties->needsToBeSaved())
            properties->save();

        properties.reset();

        if (file == juce::File())
            return;

        // A damaged or hostile file is not parsed by the properties file's loader (which follows
        // DOCTYPE declarations and has no depth limit): it is set aside so the defaults are used and
        // the next save writes a complete file in its place.
        if (file.existsAsFile() && ! isWellFormedPreferencesFile (file))
            file.deleteFile();

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        properties = std::make_unique<juce::PropertiesFile> (file, options);
    }

    void PreferencesSet::load()
    {
        if (properties == nullptr)
            return;

        for (const auto& [id, key] : keys)
            if (properties->containsKey (key))
                values[id] = parseStoredValue (properties->getValue (key));
    }

    bool PreferencesSet::save()
    {
        stopTimer();

        if (properties == nullptr)
            return true;

        for (const auto& [id, key] : keys)
            properties->setValue (key, juce::JSON::toString (getValue (id), true));

        // A file that is missing (first start, or set aside as damaged) is written even when the
        // values match what the properties object holds.
        if (properties->needsToBeSaved() || ! properties->getFile().existsAsFile())
            return properties->save();

        return true;
    }

    void PreferencesSet::timerCallback()
    {
        save();
    }

}
