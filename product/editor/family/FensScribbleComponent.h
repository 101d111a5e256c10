#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FensEditor;

/** One sticky note over the panel, showing a scribble of the current setup at its position and
    height. Made and deleted by its FensEditor. Message thread. */
class FensScribbleComponent : public juce::Component
{
public:
    FensScribbleComponent (int scribbleId, FensEditor& editor);

    int getScribbleId() const noexcept { return scribbleId; }

    /** Takes the text, position and height of the scribble's record; a scribble that is gone
        leaves the component as it is. */
    void updateFromScribble();

    void paint (juce::Graphics&) override;

private:
    int scribbleId;
    FensEditor& editor;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (FensScribbleComponent)
};
