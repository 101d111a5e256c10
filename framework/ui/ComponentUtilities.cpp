/*
 * Creates styled labels and moves, sizes or measures components. No state is kept between calls:
 * each function works on what it is given, and the measured bounds of the children drive the
 * fit-to-children sizing. An animated move is handed to the caller's animator; a plain one sets
 * the bounds directly.
 */
#include "framework/ui/ComponentUtilities.h"

namespace qx
{

    juce::Label* createLabel (const juce::String& componentName, const juce::String& text, const LabelStyle& style)
    {
        auto* label = new juce::Label (componentName, text);
        label->setFont (style.font);
        label->setInterceptsMouseClicks (style.interceptsMouseClicks, style.interceptsMouseClicks);
        label->setJustificationType (style.justification);
        label->setBorderSize (style.border);
        label->setMinimumHorizontalScale (style.minimumHorizontalScale);

        for (const auto& entry : style.colours)
            label->setColour (entry.first, entry.second);

        if (style.lookAndFeel != nullptr)
            label->setLookAndFeel (style.lookAndFeel);

        return label;
    }

    juce::Label* createLabel (const juce::String& componentName, const LabelStyle& style)
    {
        return createLabel (componentName, {}, style);
    }

    void setComponentX (juce::Component& component, int x) { component.setTopLeftPosition (x, component.getY()); }
    void setComponentY (juce::Component& component, int y) { component.setTopLeftPosition (component.getX(), y); }
    void setComponentWidth (juce::Component& component, int width) { component.setSize (width, component.getHeight()); }
    void setComponentHeight (juce::Component& component, int height) { component.setSize (component.getWidth(), height); }

    juce::Rectangle<int> getChildrenBounds (const juce::Component& parent)
    {
        juce::Rectangle<int> result;
        bool any = false;

        for (int i = parent.getNumChildComponents(); --i >= 0;)
        {
            const auto bounds = parent.getChildComponent (i)->getBounds();

            if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
                continue;

            // Visibility is not looked at, so hidden children count too. Children at (10, 10, 20,
            // 20) and (40, 5, 10, 10) give (10, 5, 40, 25).
            result = any ? result.getUnion (bounds) : bounds;
            any = true;
        }

        return result;
    }

    void sizeToFitChildren (juce::Component& component)
    {
        const auto r = getChildrenBounds (component);
        // getRight() already contains the left margin, so adding getX() repeats it on the right:
        // children spanning x 10 to 110 give a width of 120. The children themselves stay where
        // they are.
        component.setSize (r.getRight() + juce::jmax (r.getX(), 0), r.getBottom() + juce::jmax (r.getY(), 0));
    }

    void setBoundsAnimated (juce::Component& component, juce::Rectangle<int> target, bool animate,
                            juce::ComponentAnimator* animator, int milliseconds, bool useProxyComponent,
                            double startSpeed, double endSpeed)
    {
        if (animate && animator != nullptr)
        {
            // Starting again towards the same target would restart the timing, so repeated calls
            // let the running animation finish.
            if (animator->isAnimating (&component) && animator->getComponentDestination (&component) == target)
                return;

            animator->animateComponent (&component, target, component.getAlpha(), milliseconds,
                                        useProxyComponent, startSpeed, endSpeed);
            return;
        }

        // Without the cancel, the animator's next step would move the component off the bounds set
        // below; false keeps it from first jumping to the old destination.
        if (animator != nullptr)
            animator->cancelAnimation (&component, false);

        component.setBounds (target);
    }

} // namespace qx
