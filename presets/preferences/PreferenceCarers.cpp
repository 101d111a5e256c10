/*
 * Keeps widgets and preferences in step in both directions. A change in the set reaches
 * preferenceChanged, which for a matching id runs refresh and then update to set the widget
 * silently; a user's action reaches the widget callback, which stores the value through write.
 * Constructors only register listeners, so the creator must call refresh once for the widget to
 * show the stored value before any change.
 */
#include "presets/preferences/PreferenceCarers.h"

namespace qx
{

    PreferencesSet::Carer::Carer (PreferencesSet& s) : set (s)
    {
        set.addListener (this);
    }

    PreferencesSet::Carer::~Carer()
    {
        set.removeListener (this);
    }

    //==============================================================================
    PreferencesSet::SinglePreferenceCarer::SinglePreferenceCarer (PreferencesSet& s, int id)
        : PreferencesSet::Carer (s), preferenceId (id)
    {
    }

    void PreferencesSet::SinglePreferenceCarer::preferenceChanged (PreferencesSet&, int id)
    {
        if (id == preferenceId)
            refresh();
    }

    void PreferencesSet::SinglePreferenceCarer::write (const juce::var& value)
    {
        // The set notifies this carer too, so the widget is updated again from its own change;
        // updates send no widget notification, which ends the round. An equal value or an unknown
        // id is dropped by the set without saving or notifying.
        set.setValue (preferenceId, value, saveImmediately, true);
    }

    //==============================================================================
    PreferencesSet::SwitchCarer::SwitchCarer (PreferencesSet& s, int id, juce::Button& b)
        : PreferencesSet::SinglePreferenceCarer (s, id), button (b)
    {
        button.addListener (this);
    }

    PreferencesSet::SwitchCarer::~SwitchCarer()
    {
        button.removeListener (this);
    }

    void PreferencesSet::SwitchCarer::update()
    {
        // An id the set does not know reads as void, which equals neither value, so the toggle
        // stays as it is.
        const auto& v = getValue();

        if (v == onValue)
            button.setToggleState (true, juce::dontSendNotification);
        else if (v == offValue)
            button.setToggleState (false, juce::dontSendNotification);
    }

    void PreferencesSet::SwitchCarer::buttonClicked (juce::Button*)
    {
        write (button.getToggleState() ? onValue : offValue);
    }

    //==============================================================================
    PreferencesSet::RadioCarer::RadioCarer (PreferencesSet& s, int id, juce::Button& b, const juce::var& value)
        : PreferencesSet::SinglePreferenceCarer (s, id), button (b), radioValue (value)
    {
        button.addListener (this);
    }

    PreferencesSet::RadioCarer::~RadioCarer()
    {
        button.removeListener (this);
    }

    void PreferencesSet::RadioCarer::update()
    {
        button.setToggleState (getValue() == radioValue, juce::dontSendNotification);
    }

    void PreferencesSet::RadioCarer::buttonClicked (juce::Button*)
    {
        write (radioValue);
    }

    //==============================================================================
    PreferencesSet::ComboBoxCarer::ComboBoxCarer (PreferencesSet& s, int id, juce::ComboBox& c)
        : PreferencesSet::SinglePreferenceCarer (s, id), comboBox (c)
    {
        comboBox.addListener (this);
    }

    PreferencesSet::ComboBoxCarer::~ComboBoxCarer()
    {
        comboBox.removeListener (this);
    }

    void PreferencesSet::ComboBoxCarer::update()
    {
        const auto v = (int) getValue();

        if (byItemId)
            comboBox.setSelectedId (v, juce::dontSendNotification);
        else
            comboBox.setSelectedItemIndex (v, juce::dontSendNotification);
    }

    void PreferencesSet::ComboBoxCarer::comboBoxChanged (juce::ComboBox*)
    {
        // For items with ids 10 and 20, choosing the second is stored as 1 by index and as 20 by
        // id, so changing the mode gives numbers already stored another meaning.
        write (byItemId ? comboBox.getSelectedId() : comboBox.getSelectedItemIndex());
    }

    //==============================================================================
    void PreferencesSet::LambdaPreferenceCarer::update()
    {
        // An empty std::function would throw when called.
        if (function)
            function();
    }

}
