/*
 * Pressing a trigger sets the state to 1 and the release sets it back to 0, and setShown passes
 * each change to all popups.
 */
#include "product/editor/PopupDisplayHelper.h"

PopupDisplayHelper::~PopupDisplayHelper()
{
    for (auto* trigger : triggers)
        trigger->removeMouseListener (this);
}

void PopupDisplayHelper::setShown (int state)
{
    shown = state;

    for (auto* popup : popups)
    {
        popup->toFront (false);
        popup->setVisible (state != 0);
    }
}

void PopupDisplayHelper::addTrigger (juce::Component* trigger)
{
    // A second add must not register the listener again. False leaves out presses on the trigger's
    // children.
    if (trigger != nullptr && triggers.addIfNotAlreadyThere (trigger))
        trigger->addMouseListener (this, false);
}

void PopupDisplayHelper::removeTrigger (juce::Component* trigger)
{
    if (trigger != nullptr && triggers.contains (trigger))
    {
        trigger->removeMouseListener (this);
        triggers.removeFirstMatchingValue (trigger);
    }
}

void PopupDisplayHelper::addPopup (juce::Component* popup)
{
    // A popup that joins while the others show appears at once.
    if (popup != nullptr && popups.addIfNotAlreadyThere (popup))
        popup->setVisible (shown != 0);
}

void PopupDisplayHelper::removePopup (juce::Component* popup)
{
    popups.removeFirstMatchingValue (popup);
}

void PopupDisplayHelper::mouseDown (const juce::MouseEvent& e)
{
    if (triggers.contains (e.eventComponent))
        setShown (1);
}

void PopupDisplayHelper::mouseUp (const juce::MouseEvent&)
{
    // Ends only the state a press sets; another non-zero state given to setShown outlasts the
    // release.
    if (shown == 1)
        setShown (0);
}
