#pragma once

#include "product/engine/FensCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds the toolbar's four A/B buttons to the family core both ways: clicks become core
    operations, and every change of the live slot, whoever made it, is mirrored onto the buttons.
    The core's flag is the only truth; the carer keeps no state. The buttons are not owned: their
    owner destroys the carer first. Message thread. */
class FensABWidgetsCarer : public juce::Button::Listener,
                           public FensCoreListener
{
public:
    /** Buttons may be null. Does not update the buttons: call updateButtons() once after. */
    FensABWidgetsCarer (FensCore& core, juce::Button* aButton, juce::Button* bButton,
                        juce::Button* abCopyButton, juce::Button* baCopyButton);
    ~FensABWidgetsCarer() override;

    void buttonClicked (juce::Button* button) override;
    void abSlotChanged (FensCore&) override;

    /** A and B show which slot is live (without notifications); only the copy button pointing
        away from the live slot is visible. */
    void updateButtons();

private:
    FensCore& core;
    juce::Button* const aButton;
    juce::Button* const bButton;
    juce::Button* const abCopyButton;
    juce::Button* const baCopyButton;

    JUCE_DECLARE_NON_COPYABLE (FensABWidgetsCarer)
};
