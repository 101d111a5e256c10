#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace qx
{

    /** The style the label factory applies. */
    struct LabelStyle
    {
        juce::Font font;
        juce::Justification justification { juce::Justification::centredLeft }; // 33
        float minimumHorizontalScale = 1.0f;
        bool interceptsMouseClicks = false; // used for the label and for its children
        juce::BorderSize<int> border;
        std::map<int, juce::Colour> colours;      // colour id -> colour, applied in ascending id order
        juce::LookAndFeel* lookAndFeel = nullptr; // not owned; left alone when null
    };

    /** A new label (owned by the caller) with the name and text, styled: font, mouse-click
    interception, justification, border, minimum horizontal scale, colours, look-and-feel.
    Message thread; allocates. */
    juce::Label* createLabel (const juce::String& componentName, const juce::String& text, const LabelStyle& style);

    /** The same with an empty text. */
    juce::Label* createLabel (const juce::String& componentName, const LabelStyle& style);

    /** Single-coordinate setters: move or resize, keeping the other coordinate. Message thread. */
    void setComponentX (juce::Component& component, int x);
    void setComponentY (juce::Component& component, int y);
    void setComponentWidth (juce::Component& component, int width);
    void setComponentHeight (juce::Component& component, int height);

    /** The union of the children's bounds (children without area skipped); the empty rectangle at
    (0, 0) when no child counts. */
    juce::Rectangle<int> getChildrenBounds (const juce::Component& parent);

    /** Sizes the component to enclose its children with the same margin on the right and bottom as
    they leave on the left and top (a negative margin counts as none). */
    void sizeToFitChildren (juce::Component& component);

    /** Moves the component to `target`: animated through the animator (unless it already moves the
    component there), or at once, cancelling any running animation of it. Message thread. */
    void setBoundsAnimated (juce::Component& component, juce::Rectangle<int> target, bool animate,
                            juce::ComponentAnimator* animator, int milliseconds, bool useProxyComponent,
                            double startSpeed, double endSpeed);

} // namespace qx
