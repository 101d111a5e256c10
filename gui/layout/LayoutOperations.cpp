/*
 * Turns layout values fixed at construction into new bounds, either for a live component or for a
 * plain rectangle. On a component, each operation ends in one bounds setter, so moved and resized
 * callbacks can run before the next operation in a chain; on a rectangle it is arithmetic only.
 * The second half draws a flat scroll bar, where the minimum thumb length and the painting both
 * depend on the same thumb insets and have to change together.
 */
#include "gui/layout/LayoutOperations.h"

#include "gui/widgets/MouseTracking.h"

namespace qx::vorn
{

    void SetSize::apply (juce::Component& c) const { c.setSize (width, height); }
    void SetSize::apply (juce::Rectangle<int>& r) const { r.setSize (width, height); }

    void SetHeight::apply (juce::Component& c) const { c.setSize (c.getWidth(), height); }
    void SetHeight::apply (juce::Rectangle<int>& r) const { r.setHeight (height); }

    // Stretches rather than moves: with top 30, a bottom of 100 gives height 70, and a bottom of
    // 20 gives 0 instead of -10.
    void SetBottom::apply (juce::Component& c) const
    {
        const auto top = c.getY();
        c.setBounds (c.getX(), top, c.getWidth(), juce::jmax (0, bottom - top));
    }

    void SetBottom::apply (juce::Rectangle<int>& r) const { r.setHeight (juce::jmax (0, bottom - r.getY())); }

    void SetRightX::apply (juce::Component& c) const { c.setTopRightPosition (right, c.getY()); }
    void SetRightX::apply (juce::Rectangle<int>& r) const { r.setX (right - r.getWidth()); }

    void SetY::apply (juce::Component& c) const { c.setTopLeftPosition (c.getX(), y); }
    void SetY::apply (juce::Rectangle<int>& r) const { r.setY (y); }

    // Moves without resizing, so the height must be final first: height 30 and bottom 100 give y
    // 70.
    void SetBottomY::apply (juce::Component& c) const { c.setTopLeftPosition (c.getX(), bottom - c.getHeight()); }
    void SetBottomY::apply (juce::Rectangle<int>& r) const { r.setY (bottom - r.getHeight()); }

    void SetXAndWidth::apply (juce::Component& c) const { c.setBounds (x, c.getY(), width, c.getHeight()); }

    // A negative width survives here: left 50 and right 20 store -30, while a component ends up
    // with 0.
    void SetXAndWidth::apply (juce::Rectangle<int>& r) const
    {
        // Rectangle::setWidth would clamp; the operation keeps what it was given.
        r = juce::Rectangle<int> (x, r.getY(), width, r.getHeight());
    }

    void SetYAndHeight::apply (juce::Component& c) const { c.setBounds (c.getX(), y, c.getWidth(), height); }
    void SetYAndHeight::apply (juce::Rectangle<int>& r) const { r = juce::Rectangle<int> (r.getX(), y, r.getWidth(), height); }

    //==============================================================================
    FlatScrollBarLookAndFeel::FlatScrollBarLookAndFeel()
    {
        // White at about 10% and 20% opacity, laid over the thumb colour rather than replacing it.
        setColour (thumbOverColourId, juce::Colour (0x1AFFFFFF));
        setColour (thumbDownColourId, juce::Colour (0x33FFFFFF));
    }

    juce::Colour FlatScrollBarLookAndFeel::getThumbColour (juce::ScrollBar& bar, bool isMouseOver, bool isMouseDown) const
    {
        auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

        // Tested first because a pressed thumb is usually hovered too. The overlays come from this
        // look-and-feel, the base colour through the bar.
        if (isMouseDown)
            colour = colour.overlaidWith (findColour (thumbDownColourId));
        else if (isMouseOver)
            colour = colour.overlaidWith (findColour (thumbOverColourId));

        return colour;
    }

    void FlatScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                  bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                                  bool isMouseOver, bool isMouseDown)
    {
        const CornerRadii radii { cornerRadii[0], cornerRadii[1], cornerRadii[2], cornerRadii[3] };
        // The track colour counts only if set on the bar itself or on this look-and-feel;
        // otherwise the background colour fills the track.
        const auto trackSet = bar.isColourSpecified (juce::ScrollBar::trackColourId) || isColourSpecified (juce::ScrollBar::trackColourId);
        g.setColour (bar.findColour (trackSet ? juce::ScrollBar::trackColourId : juce::ScrollBar::backgroundColourId));
        fillRoundedRectanglePath (g, (float) x, (float) y, (float) width, (float) height, radii);

        // A disabled bar shows its track without a thumb.
        if (! bar.isEnabled())
            return;

        const auto& in = thumbInsets;
        juce::Rectangle<int> thumb;

        // Insets shorten the thumb along its travel as well: with 2 on each side, a 12 wide bar
        // and a thumb of 30 at 40 paint 8 by 26, starting at 42.
        if (isScrollbarVertical)
            thumb = { x + in.getLeft(), thumbStartPosition + in.getTop(), width - in.getLeftAndRight(), thumbSize - in.getTopAndBottom() };
        else
            thumb = { thumbStartPosition + in.getLeft(), y + in.getTop(), thumbSize - in.getLeftAndRight(), height - in.getTopAndBottom() };

        g.setColour (getThumbColour (bar, isMouseOver, isMouseDown));
        fillRoundedRectanglePath (g, (float) thumb.getX(), (float) thumb.getY(), (float) thumb.getWidth(), (float) thumb.getHeight(), radii);
    }

    int FlatScrollBarLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
    {
        const auto& in = thumbInsets;

        // Adds back the insets that drawing takes off, so the painted thumb is at least 10 long
        // and no shorter than it is thick. Width 20 with insets of 2 gives 16 + 4 = 20, painted as
        // 16 by 16.
        if (bar.isVertical())
            return juce::jmax (10, bar.getWidth() - in.getLeftAndRight()) + in.getTopAndBottom();

        return juce::jmax (10, bar.getHeight() - in.getTopAndBottom()) + in.getLeftAndRight();
    }

    int FlatScrollBarLookAndFeel::getScrollbarButtonSize (juce::ScrollBar& bar)
    {
        return bar.isVertical() ? bar.getWidth() : bar.getHeight();
    }

} // namespace qx::vorn
