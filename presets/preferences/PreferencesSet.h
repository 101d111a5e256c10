#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

namespace qx
{

    /** The plug-in's user preferences: numbered entries, each with a key name and a value, kept
    for the whole process and stored in a JUCE properties file in XML form, each value as its
    JSON text.

    A change is saved at once when its writer asks for it, otherwise with the next save (a later
    saving change, an explicit save, the destruction of the set).

    Message thread only; no lock. Listeners are called synchronously inside setValue, the last
    added first.
*/
    class PreferencesSet : private juce::Timer
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void preferenceChanged (PreferencesSet& set, int preferenceId) = 0;
        };

        // Carers bind widgets to preferences (presets/preferences/PreferenceCarers.h).
        class Carer;
        class SinglePreferenceCarer;
        class SwitchCarer;
        class RadioCarer;
        class ComboBoxCarer;
        class LambdaPreferenceCarer;

        /** Largest preferences file that is read, in bytes; a larger one counts as damaged. */
        static constexpr juce::int64 maxFileBytes = 1024 * 1024;

        PreferencesSet();
        /** Saves, then closes the file. */
        ~PreferencesSet() override;

        /** Registers, or replaces, the key name and the current value of preference `id`; with
        `saveNow` also saves the set. */
        void addPreference (int id, const juce::String& name, const juce::var& defaultValue, bool saveNow);

        /** The stored value, or a shared void value for an id that was never registered. */
        const juce::var& getValue (int id) const;
        bool getBoolValue (int id) const { return (bool) getValue (id); }
        int getIntValue (int id) const { return (int) getValue (id); }

        /** Stores a new value. False (nothing saved, nobody told) for an unregistered id or a value
        equal to the stored one. With `save` the set is saved at once; with `notify` every
        listener hears of it. */
        bool setValue (int id, const juce::var& value, bool save, bool notify);

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** Saves and closes the file in use, then attaches `file` (none: no file). A file that is
        larger than maxFileBytes or not well-formed XML is replaced by the next save: it is
        never handed to the XML parser of the properties file. Values are not touched. */
        void setFile (const juce::File& file);

        /** For every registered preference whose key is in the file, takes the file's value (text
        that is not valid JSON gives a void value). Nothing without a file. */
        void load();

        /** Writes every registered value into the file under its key and saves the file when it
        changed. The save's result; true without a file. */
        bool save();

        juce::PropertiesFile* getPropertiesFile() const noexcept { return properties.get(); }

    private:
        void timerCallback() override;
        void saveAfter (int milliseconds);

        std::map<int, juce::String> keys;
        std::map<int, juce::var> values;
        std::unique_ptr<juce::PropertiesFile> properties;
        juce::ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (PreferencesSet)
    };

}
