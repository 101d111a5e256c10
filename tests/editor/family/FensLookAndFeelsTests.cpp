/*
 * Checks the family's look-and-feel classes by drawing with them into in-memory images and
 * comparing single pixels with the FensColours constants. Most tests run a table of cases, each
 * traced by name, through one draw or measure call, and pass the mouse state as arguments so that
 * no real pointer is needed. Measuring and layout calls are checked through the sizes and bounds
 * they hand back. The alert test alone asks for a display and is skipped without one. The last
 * test covers the cutStrip helper and two constants.
 */
#include "tests/common/TestSupport.h"

#include "product/editor/family/FensLookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
    juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

    /** Paints a component (with its look-and-feel) into an opaque black image. */
    juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        component.paintEntireComponent (g, false);
        return image;
    }

    ::testing::AssertionResult sameColour (juce::Colour seen, juce::Colour expected, int tolerance = 2)
    {
        // Each channel may differ by the tolerance: with 2, a red of 100 matches 102 but not 103.
        // Alpha is left out of the comparison, so pixels of different opacity but equal red, green
        // and blue count as the same.
        const auto near = [tolerance] (juce::uint8 x, juce::uint8 y)
        { return std::abs ((int) x - (int) y) <= tolerance; };
        if (near (seen.getRed(), expected.getRed()) && near (seen.getGreen(), expected.getGreen()) && near (seen.getBlue(), expected.getBlue()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "seen " << seen.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
    }
}

TEST (FensButtonLookAndFeel, TheFillFollowsTheOnStateAndNeverTheHighlight)
{
    struct Case
    {
        const char* name;
        bool enabled, toggles, toggleState, down, over;
        juce::uint32 fill;
    };
    // For a plain button the fill follows `down`; for one that toggles it follows the toggle
    // state, so "toggled off but pressed" stays at the panel colour. Disabled wins over both, and
    // `over` alone changes nothing.
    const Case cases[] = {
        { "off", true, false, false, false, false, FensColours::panel },
        { "pressed", true, false, false, true, true, FensColours::accent },
        { "highlighted only", true, false, false, false, true, FensColours::panel },
        { "toggled on under the mouse", true, true, true, false, true, FensColours::accent },
        { "toggled off but pressed", true, true, false, true, true, FensColours::panel },
        { "disabled and on", false, true, true, false, false, FensColours::disabledFill },
        { "disabled and pressed", false, false, false, true, false, FensColours::disabledFill },
    };

    FensButtonLookAndFeel lookAndFeel (nullptr);

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (60, 30);
        button.setClickingTogglesState (k.toggles);
        button.setToggleState (k.toggleState, juce::dontSendNotification);
        button.setEnabled (k.enabled);

        juce::Image image (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (image);
        // Over and down go in as arguments, while the enabled, toggles and toggle states are read
        // from the button, which is why those were set on it above.
        lookAndFeel.drawButtonBackground (g, button, {}, k.over, k.down);
        // Two pixels in from the corner is inside the edge, so this reads the fill.
        EXPECT_TRUE (sameColour (image.getPixelAt (2, 2), c (k.fill)));
        // JUCE expects no component to refer to a look-and-feel that is being destroyed, so each
        // button is detached before the pair goes away.
        button.setLookAndFeel (nullptr);
    }
}

TEST (FensButtonLookAndFeel, AnIconIsDrawnOnlyWhenItHasAPathAndAnArea)
{
    // A horizontal line through the middle of a 40 x 40 area. Stroked 6 wide it covers y from 17
    // to 23, so the pixel at (20, 20) shows the icon when one is drawn and the button's fill when
    // none is.
    juce::Path bar;
    bar.startNewSubPath (0.0f, 20.0f);
    bar.lineTo (40.0f, 20.0f);

    struct Case
    {
        const char* name;
        bool withPath, withArea, enabled;
        juce::uint32 centre;
    };
    const Case cases[] = {
        { "icon", true, true, true, FensColours::text },
        { "disabled icon", true, true, false, FensColours::disabledText },
        { "no path", false, true, true, FensColours::panel },
        { "no area", true, false, true, FensColours::panel },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // setIcon changes the look-and-feel itself, so each case gets a fresh one and no icon
        // carries over from the case before.
        FensButtonLookAndFeel lookAndFeel (nullptr);
        lookAndFeel.setIcon (k.withPath ? bar : juce::Path(), juce::PathStrokeType (6.0f),
                             k.withArea ? juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 40.0f) : juce::Rectangle<float>(),
                             juce::RectanglePlacement::centred);
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (40, 40);
        button.setEnabled (k.enabled);
        const auto image = paint (button);
        EXPECT_TRUE (sameColour (image.getPixelAt (20, 20), c (k.centre)));
        button.setLookAndFeel (nullptr);
    }
}

TEST (FensCheckBoxLookAndFeel, TheBoxKeepsItsSizeInANarrowButtonAndTicksWhenOn)
{
    FensCheckBoxLookAndFeel lookAndFeel (nullptr);
    juce::ToggleButton box ("Sync");
    box.setLookAndFeel (&lookAndFeel);

    // Font height 18: the box is 19 x 19, centred in a column as wide as the button allows.
    box.setSize (10, 30);
    auto image = paint (box);
    // (30 - 19) / 2 is 5 in whole pixels, so the box covers rows 5 to 23.
    const int top = (30 - 19) / 2;
    // The box is wider than the 10 pixels of the button and sticks out on both sides, so columns 0
    // and 9 both lie inside it. A box shrunk to the width would be about 10 high and leave rows 6
    // and 22 black.
    EXPECT_TRUE (sameColour (image.getPixelAt (0, top + 1), c (FensColours::panel)));
    EXPECT_TRUE (sameColour (image.getPixelAt (9, top + 17), c (FensColours::panel)));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, top - 2), juce::Colours::black));

    box.setSize (100, 30);
    box.setToggleState (false, juce::dontSendNotification);
    const auto off = paint (box);
    box.setToggleState (true, juce::dontSendNotification);
    const auto on = paint (box);

    // Comparing the two states counts what the tick adds without depending on its shape or colour.
    // The limit of 10 keeps a few stray edge pixels from passing as a tick.
    int tickPixels = 0;
    for (int y = top; y < top + 19; ++y)
        for (int x = 0; x < 19; ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                ++tickPixels;

    EXPECT_GT (tickPixels, 10);
    box.setLookAndFeel (nullptr);
}

TEST (FensPopupMenuLookAndFeel, ItemSizesFollowTheFontAndSeparatorsTheStandardHeight)
{
    FensPopupMenuLookAndFeel lookAndFeel (nullptr);
    const auto font = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);

    struct Case
    {
        const char* name;
        bool separator;
        int standard, width, height;
    };
    // 18 * 1.3 is 23.4, rounded up to 24.
    const int itemHeight = (int) std::ceil (18.0f * 1.3f);
    // An item is as high as the larger of the font's 24 and the standard height: 10 gives 24, 40
    // gives 40. Its width is an icon column of 5/4 of that height, 30 or 50 here, plus the text
    // and 11 more. A separator ignores the text: 30 wide, with the standard height or 10 when that
    // is 0.
    const Case cases[] = {
        { "separator", true, 24, 30, 24 },
        { "separator without a standard height", true, 0, 30, 10 },
        { "item", false, 10, itemHeight * 5 / 4 + font.getStringWidth ("Save As...") + 11, itemHeight },
        { "item in a taller menu", false, 40, 40 * 5 / 4 + font.getStringWidth ("Save As...") + 11, 40 },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Neither value can be a right answer, so an output left unwritten fails the check.
        int w = -1, h = -1;
        lookAndFeel.getIdealPopupMenuItemSize ("Save As...", k.separator, k.standard, w, h);
        EXPECT_EQ (w, k.width);
        EXPECT_EQ (h, k.height);
    }
}

TEST (FensPopupMenuLookAndFeel, HighlightedItemsTakeTheAccentAndTickedOnesADot)
{
    FensPopupMenuLookAndFeel lookAndFeel (nullptr);
    const juce::Rectangle<int> area (0, 0, 200, 24);

    struct Case
    {
        const char* name;
        bool active, highlighted, ticked;
        juce::Colour background, dot;
    };
    // The blend below uses the alpha read back from this colour, because 0.5 cannot be stored
    // exactly in eight bits.
    const auto half = c (FensColours::text).withMultipliedAlpha (0.5f);
    const Case cases[] = {
        { "plain", true, false, false, juce::Colours::black, juce::Colours::black },
        { "ticked", true, false, true, juce::Colours::black, c (FensColours::text) },
        { "highlighted and ticked", true, true, true, c (FensColours::accent), c (FensColours::textOn) },
        { "inactive and ticked", false, false, true, juce::Colours::black, juce::Colours::black.interpolatedWith (c (FensColours::text), half.getFloatAlpha()) },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The texts are empty and there is no icon, so only the background and the dot can colour
        // the sampled pixels.
        lookAndFeel.drawPopupMenuItem (g, area, false, k.active, k.highlighted, k.ticked, false, "", "", nullptr, nullptr);

        // The icon column: 1 + (22 * 5 / 4) / 2 across, the middle of the row down.
        EXPECT_TRUE (sameColour (image.getPixelAt (1 + 27 / 2, 12), k.dot, 3));
        EXPECT_TRUE (sameColour (image.getPixelAt (150, 12), k.background));
    }

    // A separator is one line across the middle, 5 pixels short of each end.
    juce::Image image (juce::Image::ARGB, 200, 11, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 11 }, true, true, false, false, false, "", "", nullptr, nullptr);
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 5), c (FensColours::text)));
    EXPECT_TRUE (sameColour (image.getPixelAt (3, 5), juce::Colours::black));
    // The row just above stays black, so the line is sharp and not spread over two rows.
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 4), juce::Colours::black));
}

TEST (FensComboBoxLookAndFeel, TheBoxIsDisabledPressedOrPlain)
{
    FensComboBoxLookAndFeel lookAndFeel (nullptr);
    struct Case
    {
        const char* name;
        bool enabled, down;
        juce::uint32 fill;
    };
    // Disabled is decided before pressed, as the last case has both.
    const Case cases[] = {
        { "plain", true, false, FensColours::panel },
        { "pressed", true, true, FensColours::accent },
        { "disabled while pressed", false, true, FensColours::disabledFill },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::ComboBox box;
        box.setEnabled (k.enabled);
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 120, 30, k.down, 90, 0, 30, 30, box);
        // The arrow's area starts at x = 90, far from this sample.
        EXPECT_TRUE (sameColour (image.getPixelAt (5, 5), c (k.fill)));
    }
}

TEST (FensAlertWindowLookAndFeel, AlertsShowNoIconEvenForWarnings)
{
    if (! rxb2test::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    FensAlertWindowLookAndFeel lookAndFeel (nullptr);
    // The caller owns the window. It is declared after the look-and-feel it uses and so is
    // destroyed before it.
    std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow ("Delete", "Delete the preset?", "Yes", "No", {},
                                                                             juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (&alert->getLookAndFeel(), &lookAndFeel);

    juce::Image image (juce::Image::ARGB, alert->getWidth(), alert->getHeight(), true);
    juce::Graphics g (image);
    juce::TextLayout layout;
    lookAndFeel.drawAlertBox (g, *alert, { 0, 0, 0, 0 }, layout); // no text: only background and outline

    // The grid starts 2 pixels in, past the outline, and its step of 7 is small enough that an
    // icon of ordinary size cannot fall between the samples.
    for (int y = 2; y < alert->getHeight() - 2; y += 7)
        for (int x = 2; x < alert->getWidth() - 2; x += 7)
            ASSERT_TRUE (sameColour (image.getPixelAt (x, y), juce::Colours::black)) << x << "," << y;

    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowTitleFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowMessageFont().getHeight(), 18.0f);
}

TEST (FensDocumentWindowLookAndFeel, AWindowGetsACloseButtonOnlyPlacedFromTheRight)
{
    FensDocumentWindowLookAndFeel lookAndFeel (nullptr);

    // The factory hands over ownership, and null is its answer for a button this style does not
    // have. A caller must therefore expect null for minimise and maximise.
    std::unique_ptr<juce::Button> minimise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    EXPECT_EQ (minimise, nullptr);
    EXPECT_EQ (maximise, nullptr);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "closeButton");
    EXPECT_TRUE (close->getButtonText().isEmpty());

    // The last argument keeps the window off the desktop, so this test needs no display.
    juce::DocumentWindow window ("Preferences", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    juce::TextButton second, third;

    // Title bar 200 x 30 at (10, 4): buttons 26 x 26 from the right end inward, 2 apart.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 4, 200, 30, &second, &third, close.get(), false);
    // 10 + 200 - 2 - 26 = 182, and each further button lies 26 + 2 = 28 to the left.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (182, 6, 26, 26));
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (154, 6, 26, 26));
    EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (126, 6, 26, 26));

    // On the left: close, then maximise, then minimise, from x + gap rightward.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 4, 200, 30, &second, &third, close.get(), true);
    // The left layout is not a mirror of the right one: here maximise comes next to close, while
    // on the right minimise does.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (12, 6, 26, 26));
    EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (40, 6, 26, 26));
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (68, 6, 26, 26));

    close->setLookAndFeel (nullptr);
}

TEST (FensEditorItems, CutStripTakesAtMostTheWidthFromTheChosenSide)
{
    struct Case
    {
        const char* name;
        int width;
        bool fromLeft;
        juce::Rectangle<int> strip, rest;
    };
    // The width is limited to between 0 and that of the rectangle, 100. From the right, 30 starts
    // at 110 - 30 = 80. An empty strip still sits at the chosen edge, x = 110 for the negative
    // width.
    const Case cases[] = {
        { "left", 30, true, { 10, 0, 30, 20 }, { 40, 0, 70, 20 } },
        { "right", 30, false, { 80, 0, 30, 20 }, { 10, 0, 70, 20 } },
        { "wider than the rectangle", 500, true, { 10, 0, 100, 20 }, { 110, 0, 0, 20 } },
        { "negative", -5, false, { 110, 0, 0, 20 }, { 10, 0, 100, 20 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // cutStrip shrinks the rectangle it is given, so each case starts from a new one and the
        // remainder is checked after the call.
        juce::Rectangle<int> area (10, 0, 100, 20);
        EXPECT_EQ (cutStrip (area, k.width, k.fromLeft), k.strip);
        EXPECT_EQ (area, k.rest);
    }

    EXPECT_EQ (initialPresetName, "Initial Preset");
    EXPECT_EQ (fitAroundThisProperty.toString(), "fitAroundThis");
}
