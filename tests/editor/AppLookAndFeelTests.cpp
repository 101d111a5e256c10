/*
 * Checks how the product's look-and-feel draws and measures its widgets, by rendering them into
 * off-screen images and probing or counting pixels, and how a popup helper shows and hides
 * components. The look-and-feel tests share a fixture whose installed product and core bring up
 * the skin repository, and they fetch the object registered there instead of building their own.
 * Drawing tests hand a lambda to render and judge the image with near and countPixels. The last
 * test needs no product and feeds hand-made mouse events straight to the helper.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "gui/skin/StuffRepository.h"
#include "product/editor/AppLookAndFeel.h"
#include "product/editor/PopupDisplayHelper.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    /** The product's resources (the skin archive, "/interface") brought up by a core. */
    class ProductLookAndFeel : public ::testing::Test
    {
    protected:
        // The fixture's members are constructed before SetUp runs, so product and core already
        // exist here. The returned flag is ignored, so none of these tests is skipped because of
        // it.
        void SetUp() override { rxb2test::installNonFatalXErrorHandler(); }

        qx::StuffRepository& repository() { return *qx::PluginResources::getInstance()->getStuffRepository(); }

        // Hands out the repository's own instance, not a copy, so a change a test makes to it
        // would be seen by whoever asks the repository next.
        AppLookAndFeel& lookAndFeel()
        {
            auto* registered = dynamic_cast<AppLookAndFeel*> (repository().getLookAndFeel ("/interface"));
            EXPECT_NE (registered, nullptr);
            return *registered;
        }

        // Declared before the core, so it is built first and destroyed last: the installed files
        // are there for the whole life of the core.
        rxb2test::InstalledProduct product;
        Core core;
    };

    // The canvas is opaque black, so a pixel that the lambda leaves alone reads as 0xff000000 and
    // half-covered edges come out darker than the pure colour.
    juce::Image render (int w, int h, std::function<void (juce::Graphics&)> draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        draw (g);
        return image;
    }

    // Tests each pixel once, so the result lies between 0 and width times height, for example at
    // most 2400 for an 80 by 30 image.
    int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> match)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += match (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    // Compares red, green and blue separately, limits included, and ignores alpha. With the
    // default tolerance, 0xffff0000 accepts red from 247 to 255 and green and blue from 0 to 8.
    bool near (juce::Colour c, juce::uint32 argb, int tolerance = 8)
    {
        const juce::Colour e (argb);
        return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
               && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
    }
}

// The list background has alpha 0, so whatever lies behind a list shows through; the other three
// colours are opaque.
TEST_F (ProductLookAndFeel, IsRegisteredUnderInterfaceWithItsColours)
{
    auto& laf = lookAndFeel();
    EXPECT_EQ (laf.findColour (juce::Label::textColourId), juce::Colour (0xffdddddd));
    EXPECT_EQ (laf.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff8800));
    EXPECT_EQ (laf.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff333333));
    EXPECT_EQ (laf.findColour (juce::ListBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_FALSE (laf.areScrollbarButtonsVisible());
}

// Absent and -1 must both give the default height of 12.65, while 9 is taken as it stands. The
// button height passed in stays at 30, so only the property can change the result.
TEST_F (ProductLookAndFeel, TextButtonFontFollowsTheFontHeightProperty)
{
    auto& laf = lookAndFeel();
    juce::TextButton button ("b");

    struct Case
    {
        const char* name;
        juce::var property;
        float height;
    };
    // A void var stands for the absent case, which the loop turns into a removal.
    const Case cases[] = { { "absent", {}, 12.65f }, { "-1", -1, 12.65f }, { "9", 9, 9.0f } };
    for (const auto& c : cases)
    {
        // The one button serves all cases, so each pass has to bring the property into its own
        // state before it asks for the font.
        SCOPED_TRACE (c.name);
        if (c.property.isVoid())
            button.getProperties().remove (productProperties::fontHeight);
        else
            button.getProperties().set (productProperties::fontHeight, c.property);

        const auto font = laf.getTextButtonFont (button, 30);
        EXPECT_NEAR (font.getHeight(), c.height, 1.0e-4f);
        // Compares typeface pointers: the font must carry the repository's own typeface object,
        // not just one of the same name.
        EXPECT_EQ (font.getTypefacePtr(), repository().getTypeface ("Myriad Pro Bold"));
    }
}

TEST_F (ProductLookAndFeel, ButtonsAreDarkBoxesWithRedOutlinesAndTextInTheStateColour)
{
    auto& laf = lookAndFeel();
    juce::TextButton button ("OK");
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 80, 30);

    const auto image = render (80, 30, [&] (juce::Graphics& g)
                               { button.paintEntireComponent (g, false); });
    // (40, 1) is the middle of the top edge, where the outline runs; (8, 15) is near the left edge
    // at half height, clear of the centred text, and shows the fill.
    EXPECT_TRUE (near (image.getPixelAt (40, 1), 0xffff0000)) << image.getPixelAt (40, 1).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (8, 15), 0xff242424)) << image.getPixelAt (8, 15).toDisplayString (true);
    // Text is counted, not probed, because the exact place of a glyph depends on the font. The
    // wide tolerance of 30 also takes in pixels that the strokes cover only partly.
    EXPECT_GT (countPixels (image, [] (juce::Colour c)
                            { return near (c, 0xffdddddd, 30); }),
               10);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = render (80, 30, [&] (juce::Graphics& g)
                            { button.paintEntireComponent (g, false); });
    EXPECT_GT (countPixels (on, [] (juce::Colour c)
                            { return near (c, 0xfff7931e, 30); }),
               10);
    // With the button on, the text colour must have replaced the off colour completely, not been
    // drawn over it.
    EXPECT_EQ (countPixels (on, [] (juce::Colour c)
                            { return near (c, 0xffdddddd, 10); }),
               0);
    button.setLookAndFeel (nullptr);
}

// More than 40 of the 15 by 20 = 300 pixels must be strongly red. Black and grey have equal
// channels, so they can't pass both limits, red above 200 and green below 120.
TEST_F (ProductLookAndFeel, ANarrowToggleButtonUsesItsWholeWidthForTheTick)
{
    auto& laf = lookAndFeel();
    juce::ToggleButton toggle ("A long label that has no room");
    toggle.setLookAndFeel (&laf);
    toggle.setBounds (0, 0, 15, 20);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto image = render (15, 20, [&] (juce::Graphics& g)
                               { toggle.paintEntireComponent (g, false); });
    // The lit tick (the skin's accent) fills the middle of the square; no text is drawn beside it.
    EXPECT_GT (countPixels (image, [] (juce::Colour c)
                            { return c.getRed() > 200 && c.getGreen() < 120; }),
               40);
    toggle.setLookAndFeel (nullptr);
}

// The line is as long as the width less twice the height: 100 - 2 * 20 = 60 grey pixels in one
// row. At a width of 30 the same sum is negative and nothing may be drawn.
TEST_F (ProductLookAndFeel, ASeparatorNarrowerThanTwiceItsHeightHasNoLine)
{
    auto& laf = lookAndFeel();
    const auto draw = [&] (int w, int h)
    {
        // The first true makes the item a separator and the second makes it active; text,
        // shortcut, icon and colour play no part.
        return render (w, h, [&] (juce::Graphics& g)
                       { laf.drawPopupMenuItem (g, { 0, 0, w, h }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    };
    const auto grey = [] (juce::Colour c)
    { return near (c, 0xff666666, 4); };

    EXPECT_EQ (countPixels (draw (100, 20), grey), 60);
    EXPECT_EQ (countPixels (draw (30, 20), grey), 0);
}

// With a start angle of 0 and an end angle of pi, the pointer must stand straight up and then
// straight down. Both probes sit on the centre column, x = 30, and mirror each other: 59 - 6 = 53.
TEST_F (ProductLookAndFeel, TheKnobPointerStandsAtTheStartAndEndAnglesExactly)
{
    auto& laf = lookAndFeel();
    juce::Slider slider;
    constexpr auto pi = juce::MathConstants<float>::pi;

    struct Case
    {
        const char* name;
        float position;
        int probeY, darkY;
    };
    // The pointer (light grey) lies 3 to 11 pixels from the top at angle 0, from the bottom at pi.
    const Case cases[] = { { "position 0 at the start angle", 0.0f, 6, 53 }, { "position 1 at the end angle", 1.0f, 53, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = render (60, 60, [&] (juce::Graphics& g)
                                   { laf.drawRotarySlider (g, 0, 0, 60, 60, c.position, 0.0f, pi, slider); });
        // Each case checks both ends, so a knob that is light all over fails as surely as one with
        // its pointer on the wrong side.
        EXPECT_GT (image.getPixelAt (30, c.probeY).getBrightness(), 0.8f);
        EXPECT_LT (image.getPixelAt (30, c.darkY).getBrightness(), 0.5f);
    }
}

TEST_F (ProductLookAndFeel, TooltipTextSplitsIntoTitleBodyAndNote)
{
    auto& laf = lookAndFeel();

    // Collects run colours in order of first appearance. Repeats are dropped, so a part split into
    // several runs still counts once.
    const auto runColours = [] (const juce::TextLayout& layout)
    {
        juce::Array<juce::uint32> colours;
        for (int i = 0; i < layout.getNumLines(); ++i)
            for (auto* run : layout.getLine (i).runs)
                colours.addIfNotAlreadyThere (run->colour.getARGB());
        return colours;
    };

    // The part between the asterisks is the title, the part after the bar the note, and the rest
    // the body. Each takes a line and a colour of its own: orange, black, red.
    const auto full = laf.layoutTooltip ("*Delay* The time between taps | Hold shift for fine steps");
    EXPECT_EQ (full.getNumLines(), 3);
    EXPECT_EQ (runColours (full), (juce::Array<juce::uint32> { 0xffff8800, 0xff000000, 0xffff0000 }));

    const auto plain = laf.layoutTooltip ("Just a body");
    EXPECT_EQ (plain.getNumLines(), 1);
    EXPECT_EQ (runColours (plain), (juce::Array<juce::uint32> { 0xff000000 }));

    const auto bounds = laf.getTooltipBounds ("Just a body", { 100, 200 }, {});
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (100, 200));
    // The tip is the laid-out text, cut to whole pixels, plus 16 pixels: a text 70.4 wide gives
    // 86.
    EXPECT_EQ (bounds.getWidth(), (int) plain.getWidth() + 16);
}

TEST_F (ProductLookAndFeel, AlertButtonsSitInHolesAndWindowsHaveOnlyACloseButton)
{
    auto& laf = lookAndFeel();
    // The caller owns the returned window. Two buttons are asked for, so the third button text
    // stays empty.
    std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("T", "M", "Yes", "No", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
    ASSERT_NE (alert, nullptr);
    int holes = 0;
    // A button without the property yields a void var, which converts to false, so only buttons
    // explicitly marked are counted.
    for (auto* child : alert->getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            holes += (bool) child->getProperties()[productProperties::withHole] ? 1 : 0;
    EXPECT_EQ (holes, 2);

    // A null button is how the window learns that it has no minimise button.
    EXPECT_EQ (laf.createDocumentWindowButton (juce::DocumentWindow::minimiseButton), nullptr);
    std::unique_ptr<juce::Button> close (laf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "closeButton");
    EXPECT_GT (close->getWidth(), 0);

    // The size is fixed first because the expected place follows from it: 200 - 20 - 5 = 175
    // across and (30 - 20) / 2 = 5 down.
    close->setSize (20, 20);
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    laf.positionDocumentWindowButtons (window, 0, 0, 200, 30, nullptr, nullptr, close.get(), false);
    EXPECT_EQ (close->getPosition(), juce::Point<int> (175, 5));
}

//==============================================================================
TEST (PopupDisplayHelper, PressingATriggerShowsThePopupsAndReleasingHidesThem)
{
    juce::Component trigger, other, popupA, popupB;
    PopupDisplayHelper helper;
    helper.addTrigger (&trigger);
    helper.addPopup (&popupA);
    helper.addPopup (&popupA); // once only
    helper.addPopup (&popupB);
    EXPECT_FALSE (popupA.isVisible());

    // Builds a single undragged click whose event component and originator are both c; positions,
    // modifiers and pressure are left at zero.
    const auto event = [] (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {},
                                 juce::Time::getCurrentTime(), 1, false);
    };

    // A press on a component that was never added as a trigger must change nothing.
    helper.mouseDown (event (other));
    EXPECT_FALSE (popupA.isVisible());

    helper.mouseDown (event (trigger));
    EXPECT_TRUE (popupA.isVisible());
    EXPECT_TRUE (popupB.isVisible());

    // The release comes from a component that is no trigger and still hides the popups, so hiding
    // doesn't depend on where the button is let go.
    helper.mouseUp (event (other));
    EXPECT_FALSE (popupA.isVisible());
    EXPECT_FALSE (popupB.isVisible());

    helper.removePopup (&popupB);
    // Showing must pass over popupB now that it has been removed.
    helper.setShown (1);
    EXPECT_FALSE (popupB.isVisible());
    helper.removeTrigger (&trigger);
}
