/*
 * Ties member variables to the keys of an XML properties file. openFile checks and attaches the
 * file, then calls the subclass's reload; the sync methods pull stored values into members or seed
 * missing keys, and the setters push new values the other way. Until a file is attached the sync
 * methods do nothing, while the setters still change the member and notify.
 */
#include "presets/preferences/PreferencesManagerBase.h"

#include "framework/state/UntrustedXml.h"

namespace qx
{

    PreferencesManagerBase::~PreferencesManagerBase() = default;

    void PreferencesManagerBase::openFile (const juce::File& file, int argument)
    {
        // The old object goes first: its destructor may still write unsaved changes, and when the
        // same path is reopened that must happen before the file is checked.
        properties.reset();

        // The properties file's own loader follows DOCTYPE declarations and has no depth limit: a
        // file that the safe loader refuses is removed, so the settings start from their defaults.
        if (file.existsAsFile())
        {
            juce::String error;
            UntrustedXmlLimits limits;
            limits.maxBytes = 1024 * 1024;
            limits.maxDepth = 8;

            if (parseUntrustedXmlFile (file, error, limits) == nullptr)
                file.deleteFile();
        }

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Zero saves the file at once on a change, so even the seeding writes made by sync go to
        // disk one by one.
        options.millisecondsBeforeSaving = 0;
        properties = std::make_unique<juce::PropertiesFile> (file, options);
        reload (argument);
    }

    // An existing key wins over the member. With a member of 5, a missing key writes 5 and gives
    // false, a stored 5 gives false, and a stored 7 makes the member 7 and gives true.
    template <typename T, typename Read, typename Write>
    bool PreferencesManagerBase::sync (T& member, const juce::String& key, Read read, Write write)
    {
        if (properties == nullptr)
            return false;

        if (! properties->containsKey (key))
        {
            write (member);
            return false;
        }

        const T value = read (member);

        if (value == member)
            return false;

        member = value;
        return true;
    }

    bool PreferencesManagerBase::syncFile (juce::File& member, const juce::String& key)
    {
        return sync (
            member, key,
            [&] (const juce::File& m)
            { return juce::File (properties->getValue (key, m.getFullPathName())); },
            [&] (const juce::File& m)
            { properties->setValue (key, m.getFullPathName()); });
    }

    bool PreferencesManagerBase::syncString (juce::String& member, const juce::String& key)
    {
        return sync (
            member, key,
            [&] (const juce::String& m)
            { return properties->getValue (key, m); },
            [&] (const juce::String& m)
            { properties->setValue (key, m); });
    }

    bool PreferencesManagerBase::syncInt64 (juce::int64& member, const juce::String& key)
    {
        // The number is stored and read as text, because getIntValue would return only 32 bits.
        return sync (
            member, key,
            [&] (juce::int64 m)
            { return properties->getValue (key, juce::String (m)).getLargeIntValue(); },
            [&] (juce::int64 m)
            { properties->setValue (key, juce::String (m)); });
    }

    bool PreferencesManagerBase::syncFloat (float& member, const juce::String& key)
    {
        // The comparison is made in float: a stored 0.1 narrows to 0.1f and matches a member of
        // 0.1f, so it does not count as a change.
        return sync (
            member, key,
            [&] (float m)
            { return (float) properties->getDoubleValue (key, (double) m); },
            [&] (float m)
            { properties->setValue (key, (double) m); });
    }

    bool PreferencesManagerBase::syncInt (int& member, const juce::String& key)
    {
        return sync (
            member, key,
            [&] (int m)
            { return properties->getIntValue (key, m); },
            [&] (int m)
            { properties->setValue (key, m); });
    }

    bool PreferencesManagerBase::syncBool (bool& member, const juce::String& key)
    {
        return sync (
            member, key,
            [&] (bool m)
            { return properties->getBoolValue (key, m); },
            [&] (bool m)
            { properties->setValue (key, m); });
    }

    void PreferencesManagerBase::setInt64 (juce::int64& member, juce::int64 value, const juce::String& key, bool notify)
    {
        // An equal value also skips changed(), so a handler that sets the same value again does
        // not loop.
        if (member == value)
            return;

        member = value;

        if (properties != nullptr)
            properties->setValue (key, juce::String (value));

        if (notify)
            changed (key);
    }

    void PreferencesManagerBase::setFile (juce::File& member, const juce::File& value, const juce::String& key, bool notify)
    {
        if (member == value)
            return;

        member = value;

        if (properties != nullptr)
            properties->setValue (key, value.getFullPathName());

        // Notifying last lets changed() find the new value in both the member and the properties.
        if (notify)
            changed (key);
    }

}
