/*
 * Streams layout operations with << into components and rectangles, and also checks a mouse
 * listener made of callbacks and the drawing of a flat scroll bar. A table runs an operation once
 * per target type from the same start bounds and compares both results with one expected
 * rectangle. A second test covers where the operations keep their values and where the two targets
 * part, which is a negative width. The scroll bar is painted into an image in memory whose pixels
 * are read back, so no window is opened.
 */
#include "gui/layout/LayoutOperations.h"
#include "tests/gui/GuiTestHelpers.h"

using namespace qx::vorn;

TEST (LayoutOperations, EachOperationChangesOnlyItsValuesOnComponentsAndRectanglesAlike)
{
    // The two callbacks hold the same operation for the two target types, so one expected
    // rectangle, given as x, y, width and height, serves both.
    struct Case
    {
        const char* name;
        std::function<void (juce::Component&)> onComponent;
        std::function<void (juce::Rectangle<int>&)> onRectangle;
        juce::Rectangle<int> expected; // from (10, 20, 40, 24)
    };

    // SetBottom keeps the top and changes the height: 50 - 20 = 30, while a bottom of 5, above the
    // top at 20, gives 0 and not -15. SetRightX and SetBottomY keep the size and move: x = 100 -
    // 40 = 60 and y = 100 - 24 = 76. In the chain the right edge of 60 gives x = 60 - 40 = 20.
    const Case cases[] = {
        { "SetSize", [] (auto& c)
          { c << SetSize (5, 6); },
          [] (auto& r)
          { r << SetSize (5, 6); },
          { 10, 20, 5, 6 } },
        { "SetHeight", [] (auto& c)
          { c << SetHeight (7); },
          [] (auto& r)
          { r << SetHeight (7); },
          { 10, 20, 40, 7 } },
        { "SetBottom", [] (auto& c)
          { c << SetBottom (50); },
          [] (auto& r)
          { r << SetBottom (50); },
          { 10, 20, 40, 30 } },
        { "SetBottom above the top", [] (auto& c)
          { c << SetBottom (5); },
          [] (auto& r)
          { r << SetBottom (5); },
          { 10, 20, 40, 0 } },
        { "SetRightX", [] (auto& c)
          { c << SetRightX (100); },
          [] (auto& r)
          { r << SetRightX (100); },
          { 60, 20, 40, 24 } },
        { "SetY", [] (auto& c)
          { c << SetY (3); },
          [] (auto& r)
          { r << SetY (3); },
          { 10, 3, 40, 24 } },
        { "SetBottomY", [] (auto& c)
          { c << SetBottomY (100); },
          [] (auto& r)
          { r << SetBottomY (100); },
          { 10, 76, 40, 24 } },
        { "SetXAndWidth", [] (auto& c)
          { c << SetXAndWidth (1, 2); },
          [] (auto& r)
          { r << SetXAndWidth (1, 2); },
          { 1, 20, 2, 24 } },
        { "SetLeftAndRight", [] (auto& c)
          { c << SetLeftAndRight (5, 25); },
          [] (auto& r)
          { r << SetLeftAndRight (5, 25); },
          { 5, 20, 20, 24 } },
        { "SetYAndHeight", [] (auto& c)
          { c << SetYAndHeight (2, 3); },
          [] (auto& r)
          { r << SetYAndHeight (2, 3); },
          { 10, 2, 40, 3 } },
        { "chain", [] (auto& c)
          { c << SetY (0) << SetHeight (10) << SetRightX (60); },
          [] (auto& r)
          { r << SetY (0) << SetHeight (10) << SetRightX (60); },
          { 20, 0, 40, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new component per case keeps one operation's result out of the next case's start
        // bounds.
        juce::Component component;
        component.setBounds (10, 20, 40, 24);
        c.onComponent (component);
        EXPECT_EQ (component.getBounds(), c.expected);

        juce::Rectangle<int> r (10, 20, 40, 24);
        c.onRectangle (r);
        EXPECT_EQ (r, c.expected);
    }
}

TEST (LayoutOperations, SourcesAreCopiedAndRectangleChainsLeaveTheComponentAlone)
{
    juce::Rectangle<int> source (3, 4, 30, 40);
    const SetSameXAndWidthAs sameX (source);
    // The source changes after the operation was built from it, so the x of 3 and width of 30
    // expected below can come only from values the operation copied.
    source.setBounds (0, 0, 1, 1);

    juce::Component component;
    component.setBounds (10, 20, 40, 24);
    // getBounds returns a value, so the chain works on a separate rectangle and the component must
    // keep its bounds.
    auto copy = component.getBounds();
    // The second operation takes y = 7 and height = 8 from its rectangle; the zeros for x and
    // width must not overwrite the 3 and 30 set just before.
    copy << sameX << SetSameYAndHeightAs (juce::Rectangle<int> (0, 7, 0, 8));
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (10, 20, 40, 24));
    EXPECT_EQ (copy, juce::Rectangle<int> (3, 7, 30, 8));

    // A negative width stays in a rectangle; a component clamps it.
    juce::Rectangle<int> r;
    // The width is right minus left, here 4 - 10 = -6.
    r << SetLeftAndRight (10, 4);
    EXPECT_EQ (r.getWidth(), -6);
    component << SetLeftAndRight (10, 4);
    EXPECT_EQ (component.getWidth(), 0);
}

TEST (LambdaMouseListener, OnlyTheSetCallbacksRun)
{
    juce::Component component;
    component.setBounds (0, 0, 10, 10);
    // The other callbacks stay empty, and calling an empty std::function would throw, so the
    // listener has to test each one before the call.
    LambdaMouseListener listener;
    int ups = 0;
    listener.onMouseUp = [&ups] (const juce::MouseEvent&)
    { ++ups; };

    const auto e = guitest::mouseEvent (component, { 1.0f, 1.0f }, guitest::left);
    listener.mouseMove (e);
    listener.mouseDown (e);
    listener.mouseDrag (e);
    listener.mouseDoubleClick (e);
    listener.mouseWheelMove (e, {});
    listener.mouseMagnify (e, 2.0f);
    listener.mouseUp (e);
    // A count of 1 shows that the release arrived once and that no other event was passed on as a
    // release.
    EXPECT_EQ (ups, 1);
}

TEST (FlatScrollBarLookAndFeel, ThumbSizeTrackOnlyWhenDisabledAndTheDownOverlay)
{
    FlatScrollBarLookAndFeel laf;
    laf.thumbInsets = juce::BorderSize<int> (1);
    juce::ScrollBar bar (true);
    bar.setBounds (0, 0, 12, 100);
    // The minimum thumb length equals the bar's width of 12; the insets of 1 are not taken off.
    EXPECT_EQ (laf.getMinimumScrollbarThumbSize (bar), 12);

    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::red);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::blue);

    // Paints a vertical bar whose thumb starts at 10 and is 40 long, with the mouse both over it
    // and down. The image starts out transparent.
    auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 12, 100, true);
        juce::Graphics g (image);
        laf.drawScrollbar (g, bar, 0, 0, 12, 100, true, 10, 40, true, true);
        return image;
    };

    // A disabled bar shows its track without a thumb, even though the mouse flags are set, so no
    // pixel may be blue.
    bar.setEnabled (false);
    auto image = draw();
    EXPECT_EQ (guitest::countPixels (image, [] (juce::Colour c)
                                     { return c.getBlue() > 128; }),
               0);

    bar.setEnabled (true);
    image = draw();
    // The pressed state lays white with an alpha of 0x33, which is 51 of 255 or 20 percent, over
    // the thumb colour.
    const auto expected = juce::Colours::blue.overlaidWith (juce::Colour (0x33FFFFFF));
    EXPECT_EQ (laf.getThumbColour (bar, true, true), expected);
    // Row 30 lies inside the thumb, which runs from 10 to 50, while row 5 lies above it and shows
    // the bare track.
    EXPECT_EQ (image.getPixelAt (6, 30), expected);
    EXPECT_EQ (image.getPixelAt (6, 5), juce::Colours::red);
}
