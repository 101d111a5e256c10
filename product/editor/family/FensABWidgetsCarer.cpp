/*
 * Keeps four buttons and the core's A/B slot in step. A click only asks the core to switch or
 * copy; the buttons then follow through abSlotChanged() and updateButtons(), which reads the slot
 * back from the core. The constructor registers with the core and the buttons and the destructor
 * undoes it, so all of them must outlive this object.
 */
#include "product/editor/family/FensABWidgetsCarer.h"

FensABWidgetsCarer::FensABWidgetsCarer (FensCore& c, juce::Button* a, juce::Button* b, juce::Button* abCopy, juce::Button* baCopy)
    : core (c), aButton (a), bButton (b), abCopyButton (abCopy), baCopyButton (baCopy)
{
    core.addListener (this);

    for (auto* button : { aButton, bButton, abCopyButton, baCopyButton })
        if (button != nullptr)
            button->addListener (this);
}

FensABWidgetsCarer::~FensABWidgetsCarer()
{
    for (auto* button : { baCopyButton, abCopyButton, bButton, aButton })
        if (button != nullptr)
            button->removeListener (this);

    core.removeListener (this);
}

void FensABWidgetsCarer::buttonClicked (juce::Button* button)
{
    // A null button would otherwise match an absent aButton or bButton below and be dereferenced.
    if (button == nullptr)
        return;

    if (button == aButton || button == bButton)
    {
        // A click that leaves the button off asks nothing of the core.
        if (button->getToggleState())
            core.selectAbSlot (button == aButton ? 1 : 0);
    }
    else if (button == abCopyButton || button == baCopyButton)
    {
        // Both copy into the slot that is not live: the direction follows from the live slot.
        core.copyStateToOtherSlot();
    }
}

void FensABWidgetsCarer::abSlotChanged (FensCore&)
{
    updateButtons();
}

void FensABWidgetsCarer::updateButtons()
{
    // Slot 1 is A and slot 0 is B, as buttonClicked() sends them.
    const bool aIsLive = core.getAbSlot() != 0;

    // Without a notification, so that mirroring the slot does not come back through
    // buttonClicked() as a new request.
    if (aButton != nullptr)
        aButton->setToggleState (aIsLive, juce::dontSendNotification);
    if (bButton != nullptr)
        bButton->setToggleState (! aIsLive, juce::dontSendNotification);
    if (abCopyButton != nullptr)
        abCopyButton->setVisible (aIsLive);
    if (baCopyButton != nullptr)
        baCopyButton->setVisible (! aIsLive);
}
