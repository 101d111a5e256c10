#pragma once

#include "presets/preferences/PreferencesSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qx
{

    /** Binds a widget to preferences: listens to the set, copies the value into the widget and
    writes the widget's changes back with setValue (save = the save-immediately flag, notify on).
    The creator owns a carer; it owns neither its widget nor the set and must be deleted before
    either. Message thread. */
    class PreferencesSet::Carer : public PreferencesSet::Listener
    {
    public:
        explicit Carer (PreferencesSet& set);
        ~Carer() override;

        void setSaveImmediately (bool shouldSave) noexcept { saveImmediately = shouldSave; }
        PreferencesSet& getPreferencesSet() const noexcept { return set; }

        void preferenceChanged (PreferencesSet&, int) override {}

        /** Copies the value into the widget; calls update by default. */
        virtual void refresh() { update(); }

        /** Copies the value into the widget without notification. */
        virtual void update() = 0;

    protected:
        PreferencesSet& set;
        bool saveImmediately = false;
    };

    /** A carer of one preference. */
    class PreferencesSet::SinglePreferenceCarer : public PreferencesSet::Carer
    {
    public:
        SinglePreferenceCarer (PreferencesSet& set, int preferenceId);

        void preferenceChanged (PreferencesSet&, int id) override;
        const juce::var& getValue() const { return set.getValue (preferenceId); }
        int getPreferenceId() const noexcept { return preferenceId; }

    protected:
        void write (const juce::var& value);

        int preferenceId;
    };

    /** A toggle button: on value true, off value false. Another stored value leaves the toggle. */
    class PreferencesSet::SwitchCarer : public PreferencesSet::SinglePreferenceCarer, private juce::Button::Listener
    {
    public:
        SwitchCarer (PreferencesSet& set, int preferenceId, juce::Button& button);
        ~SwitchCarer() override;
        void update() override;

    private:
        void buttonClicked (juce::Button*) override;
        juce::Button& button;
        juce::var onValue { true }, offValue { false };
    };

    /** A radio button standing for one value. */
    class PreferencesSet::RadioCarer : public PreferencesSet::SinglePreferenceCarer, private juce::Button::Listener
    {
    public:
        RadioCarer (PreferencesSet& set, int preferenceId, juce::Button& button, const juce::var& radioValue);
        ~RadioCarer() override;
        void update() override;

    private:
        void buttonClicked (juce::Button*) override;
        juce::Button& button;
        juce::var radioValue;
    };

    /** A combo box, by item index (default) or by item id. */
    class PreferencesSet::ComboBoxCarer : public PreferencesSet::SinglePreferenceCarer, private juce::ComboBox::Listener
    {
    public:
        ComboBoxCarer (PreferencesSet& set, int preferenceId, juce::ComboBox& comboBox);
        ~ComboBoxCarer() override;
        void useItemIds (bool shouldUseIds = true) noexcept { byItemId = shouldUseIds; }
        void update() override;

    private:
        void comboBoxChanged (juce::ComboBox*) override;
        juce::ComboBox& comboBox;
        bool byItemId = false;
    };

    /** Calls a function whenever the preference changes (and on update). */
    class PreferencesSet::LambdaPreferenceCarer : public PreferencesSet::SinglePreferenceCarer
    {
    public:
        using SinglePreferenceCarer::SinglePreferenceCarer;
        std::function<void()> function;
        void update() override;
    };

}
