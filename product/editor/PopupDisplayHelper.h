#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a set of popup components while the mouse button is held on one of its trigger
    components and hides them on release. Neither triggers nor popups are owned; remove a
    component before deleting it. Message thread. */
class PopupDisplayHelper : public juce::MouseListener
{
public:
    PopupDisplayHelper() = default;
    ~PopupDisplayHelper() override;

    /** Stores the state and shows (non-zero) or hides every popup, bringing each to the front
        without taking the focus. */
    void setShown (int state);
    int getShown() const noexcept { return shown; }

    void addTrigger (juce::Component* trigger);
    void removeTrigger (juce::Component* trigger);
    void addPopup (juce::Component* popup);
    void removePopup (juce::Component* popup);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int shown = 0;
    juce::Array<juce::Component*> triggers, popups;

    JUCE_DECLARE_NON_COPYABLE (PopupDisplayHelper)
};
