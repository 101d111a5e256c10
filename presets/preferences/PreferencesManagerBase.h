#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qx
{

    /** A base for settings objects that keep member variables and a properties file (XML, saved on
    every change) in step. Subclasses say what happens when a value changed and how they reload.
    Message thread. */
    class PreferencesManagerBase
    {
    public:
        virtual ~PreferencesManagerBase();

        /** A value was set through setInt64 or setFile with notification. */
        virtual void changed (const juce::String& key) = 0;

        /** Called by openFile once the new file is attached. */
        virtual void reload (int argument) = 0;

        /** Replaces the properties object by one on `file` (XML, saved on every change), then calls
        reload (argument). A damaged or hostile file is replaced rather than parsed. */
        void openFile (const juce::File& file, int argument);

        juce::PropertiesFile* getProperties() const noexcept { return properties.get(); }

        /** Each reads the key with the member's value as default, writes the member's value when the
        key is missing, and takes the read value into the member when it differs. True when the
        member changed. Without a properties object nothing happens (false). */
        bool syncFile (juce::File& member, const juce::String& key);
        bool syncString (juce::String& member, const juce::String& key);
        bool syncInt64 (juce::int64& member, const juce::String& key);
        bool syncFloat (float& member, const juce::String& key);
        bool syncInt (int& member, const juce::String& key);
        bool syncBool (bool& member, const juce::String& key);

        /** Assigns a differing value to the member, writes it under the key (when a properties object
        exists) and, with notify, calls changed (key). */
        void setInt64 (juce::int64& member, juce::int64 value, const juce::String& key, bool notify);
        void setFile (juce::File& member, const juce::File& value, const juce::String& key, bool notify);

    private:
        template <typename T, typename Read, typename Write>
        bool sync (T& member, const juce::String& key, Read read, Write write);

        std::unique_ptr<juce::PropertiesFile> properties;
    };

}
