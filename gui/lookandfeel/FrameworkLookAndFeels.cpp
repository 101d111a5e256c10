/*
 * Makes alert windows keep their look-and-feel, clears the V2 colours for invisible widgets, draws
 * bare button text, and frames widgets in red on top of another look-and-feel's drawing. The
 * transparent variant finds its colour ids once and reuses that list in its constructor. The
 * framing variant passes each drawing call to the inner look-and-feel first and adds the frame
 * last, because the reverse order would let the widget paint over it.
 */
#include "gui/lookandfeel/FrameworkLookAndFeels.h"

namespace qx
{

    juce::AlertWindow* FixedLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                                            juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent)
    {
        // The V2 call is qualified, so it builds the window without coming back into this
        // override. Setting the look-and-feel on the window itself makes it independent of the
        // default one, and this object must therefore outlive the window.
        auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

        if (window != nullptr)
            window->setLookAndFeel (this);

        return window;
    }

    //==============================================================================
    const juce::Array<int>& TransparentLookAndFeel::getStandardColourIds()
    {
        // JUCE's colour ids all lie in 0x1000000 to 0x100ffff; ask a V2 look-and-feel which of them
        // it sets, so that the list follows the JUCE version in use.
        static const juce::Array<int> ids = []
        {
            // This has to be a plain V2 object: a TransparentLookAndFeel here would call back into
            // this function from its constructor while the list is still being built. The scan
            // covers 65536 ids and runs once, on first use.
            juce::LookAndFeel_V2 reference;
            juce::Array<int> found;

            for (int id = 0x1000000; id < 0x1010000; ++id)
                if (reference.isColourSpecified (id))
                    found.add (id);

            return found;
        }();

        return ids;
    }

    TransparentLookAndFeel::TransparentLookAndFeel()
    {
        // The V2 base constructor has already set its own colours by now, so these calls replace
        // them.
        for (auto id : getStandardColourIds())
            setColour (id, juce::Colour (0x00000000));
    }

    TransparentLookAndFeel& TransparentLookAndFeel::getInstance()
    {
        static TransparentLookAndFeel instance;
        return instance;
    }

    //==============================================================================
    void MinimalTextButtonLookAndFeel::setFont (const juce::Font* font)
    {
        // With null, the old customFont stays stored but is no longer used. Nothing here repaints,
        // so buttons already on screen show the change at their next paint.
        hasCustomFont = font != nullptr;

        if (font != nullptr)
            customFont = *font;
    }

    juce::Font MinimalTextButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        return hasCustomFont ? customFont : juce::LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
    }

    void MinimalTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        g.setFont (getTextButtonFont (button, button.getHeight()));
        // The toggle state selects the text colour, while the highlighted and down arguments are
        // ignored. Disabled text gets half the alpha of that colour, so an alpha of 0.8 becomes
        // 0.4.
        const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
        g.setColour (button.findColour (id).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), justification, 2, 0.0f);
    }

    //==============================================================================
    HighlightLookAndFeel::HighlightLookAndFeel (juce::LookAndFeel* innerLookAndFeel, bool owns, juce::BorderSize<int> frameInsets)
        : inner (innerLookAndFeel), ownsInner (owns), insets (frameInsets)
    {
    }

    HighlightLookAndFeel::~HighlightLookAndFeel()
    {
        // Deleting a null inner is harmless, so owning "nothing" is allowed.
        if (ownsInner)
            delete inner;
    }

    void HighlightLookAndFeel::drawWriteEnableFrame (juce::Graphics& g, juce::Component& component) const
    {
        // A component that never had the property set counts as false and gets no frame.
        if (! (bool) component.getProperties().getWithDefault (writeEnableProperty, false))
            return;

        g.setColour (juce::Colour (0xffff0000));
        // The insets move the frame inwards: a 100 × 40 component with 3 left and right and 2 top
        // and bottom gets a 94 × 36 outline at (3, 2), one pixel thick.
        g.drawRect (insets.getLeft(), insets.getTop(),
                    component.getWidth() - insets.getLeftAndRight(),
                    component.getHeight() - insets.getTopAndBottom(), 1);
    }

    void HighlightLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool over, bool down)
    {
        getInner().drawButtonBackground (g, button, colour, over, down);
        drawWriteEnableFrame (g, button);
    }

    void HighlightLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        getInner().drawLabel (g, label);
        drawWriteEnableFrame (g, label);
    }

    void HighlightLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos,
                                                 float maxPos, juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        getInner().drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, slider);
        drawWriteEnableFrame (g, slider);
    }

    int HighlightLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
    {
        // The V2 slider layout inherited here indents the track by this radius, so it has to come
        // from the look-and-feel that draws the thumb.
        return getInner().getSliderThumbRadius (slider);
    }

    void HighlightLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                 float startAngle, float endAngle, juce::Slider& slider)
    {
        getInner().drawRotarySlider (g, x, y, width, height, pos, startAngle, endAngle, slider);
        drawWriteEnableFrame (g, slider);
    }

} // namespace qx
