#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A new label named "error message" that shows the text in place of the panel: bold, height 20,
    white on dark red, 40 pixels of border, sized to fit its lines. The caller owns it. Message
    thread. */
juce::Component* createErrorMessageComponent (const juce::String& text);
