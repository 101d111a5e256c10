/*
 * Asks several look-and-feels for fonts, colours and button positions, and draws with them into
 * images whose pixels are compared or counted. The theme is one shared object that the tests read
 * and attach to components. A look-and-feel attached to a button is detached again once the
 * picture is taken, since JUCE expects no component to use one that is being destroyed.
 */
#include "gui/lookandfeel/FrameworkLookAndFeels.h"
#include "gui/lookandfeel/SnowWhiteTheme.h"
#include "tests/gui/GuiTestHelpers.h"

TEST (SnowWhiteTheme, CarriesItsOwnTypefacesFontsAndColours)
{
    auto& theme = qx::getSnowWhiteTheme();
    // Two calls must give the same object, because components keep pointing at it.
    EXPECT_EQ (&theme, &qx::getSnowWhiteTheme());

    struct Case
    {
        // The reference may bind to a font returned by value; brace initialisation of the array
        // then keeps that temporary alive as long as the array.
        const juce::Font& font;
        const char* typeface;
        float height;
    };

    const Case cases[] = {
        { theme.font0, "Myriad Pro Regular", 16.0f },
        { theme.getFont1(), "Myriad Pro Regular", 18.0f },
        { theme.font2, "Myriad Pro Semibold", 16.0f },
        { theme.getFont7(), "Myriad Pro Semibold", 18.0f },
        { theme.getFont9(), "Myriad Pro Regular", 15.0f },
        { theme.getBodyFont (true), "Myriad Pro Semibold", 16.0f },
        { theme.getBodyFont (false), "Myriad Pro Regular", 16.0f },
        { theme.getFont12(), "Myriad Pro Regular", 18.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeface);
        EXPECT_EQ (c.font.getTypefaceName(), c.typeface);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        // A width above zero shows that the typeface can measure real text and is not just a name.
        EXPECT_GT (c.font.getStringWidthFloat ("Fen RXB-2"), 0.0f);
    }

    EXPECT_EQ (theme.boldTypeface->getName(), "Myriad Pro Bold");
    EXPECT_TRUE (theme.getFont5().isUnderlined());
    EXPECT_FLOAT_EQ (theme.getAlertWindowMessageFont().getHeight(), 18.0f);
    EXPECT_EQ (theme.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xfef1f0ed));
    EXPECT_EQ (theme.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xffc1272d));
    // A colour that the theme leaves alone has to match the one in LookAndFeel_V2.
    EXPECT_EQ (theme.findColour (juce::Slider::thumbColourId), juce::LookAndFeel_V2().findColour (juce::Slider::thumbColourId));
}

TEST (SnowWhiteTheme, TextIsDrawnInTheThemesTypefaceNotTheFallback)
{
    // The same button drawn by the theme and by a theme whose button font is JUCE's fallback.
    struct FallbackFont : qx::SnowWhiteTheme
    {
        // The override has the same height of 16 as font2 and changes nothing else, so a
        // difference between the two pictures comes from the typeface.
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return juce::Font (16.0f); }
    } fallback;

    juce::TextButton button ("ok");
    button.setButtonText ("Download");
    button.setSize (120, 30);

    button.setLookAndFeel (&qx::getSnowWhiteTheme());
    const auto themed = guitest::snapshot (button);

    // Rebuilds by hand what the theme should paint: the button shape, then the text in two layers.
    juce::Image reference (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (reference);
        qx::SnowWhiteTheme::drawButtonShape (g, button.getLocalBounds().toFloat(), true, false, false);
        g.setFont (qx::getSnowWhiteTheme().font2);
        // The light copy is drawn one pixel lower and first, so that the ink text covers it except
        // for a thin edge below the letters. The reverse order would wash out the text.
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.drawFittedText ("Download", 0, 1, 120, 29, juce::Justification::centred, 1, 1.0f);
        g.setColour (juce::Colour (qx::SnowWhiteTheme::ink));
        g.drawFittedText ("Download", 0, 0, 120, 29, juce::Justification::centred, 1, 1.0f);
    }

    button.setLookAndFeel (&fallback);
    const auto plain = guitest::snapshot (button);
    // Detaches the button, so it no longer refers to the local fallback theme.
    button.setLookAndFeel (nullptr);

    EXPECT_TRUE (guitest::imagesEqual (themed, reference));
    EXPECT_FALSE (guitest::imagesEqual (themed, plain));
}

TEST (SnowWhiteTheme, EmptyCasesDrawNothing)
{
    auto& theme = qx::getSnowWhiteTheme();
    juce::DocumentWindow window ("title", juce::Colours::grey, juce::DocumentWindow::allButtons, false);
    juce::Image image (juce::Image::ARGB, 50, 20, true);

    {
        juce::Graphics g (image);
        // The first title bar is 1 pixel high and the second has no width; neither leaves room for
        // anything, and both must return without painting.
        theme.drawDocumentWindowTitleBar (window, g, 50, 1, 0, 50, nullptr, false);
        theme.drawDocumentWindowTitleBar (window, g, 0, 20, 0, 0, nullptr, false);

        juce::TextEditor editor;
        editor.setSize (50, 20);
        // With a transparent background the fill must leave the image as it was.
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        theme.fillTextEditorBackground (g, 50, 20, editor);
    }

    EXPECT_EQ (guitest::countPixels (image, [] (juce::Colour c)
                                     { return c.getAlpha() != 0; }),
               0);

    // The caller owns the button that is returned, hence the unique_ptr.
    std::unique_ptr<juce::Button> close (theme.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "close");
    // 3 combines the minimise and maximise flags and so names no single button; the answer is
    // null.
    EXPECT_EQ (std::unique_ptr<juce::Button> (theme.createDocumentWindowButton (3)), nullptr);
}

TEST (SnowWhiteTheme, TitleBarButtonsArePlacedFromTheirSide)
{
    auto& theme = qx::getSnowWhiteTheme();
    juce::DocumentWindow window ("title", juce::Colours::grey, 0, false);
    juce::TextButton minimise, close;

    theme.positionDocumentWindowButtons (window, 0, 0, 200, 26, &minimise, nullptr, &close, false);
    // The buttons are 20 pixels square in a bar 26 high, so y = (26 - 20) / 2 = 3. Close ends 3
    // pixels before the right edge: 200 - 3 - 20 = 177, and the next button sits at 177 - 20 =
    // 157.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (177, 3, 20, 20));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (157, 3, 20, 20)); // the missing maximise leaves no gap

    theme.positionDocumentWindowButtons (window, 0, 0, 200, 26, &minimise, nullptr, &close, true);
    // From the left the order is mirrored: close starts at the margin of 3 and the next button at
    // 3 + 20 = 23.
    EXPECT_EQ (close.getX(), 3);
    EXPECT_EQ (minimise.getX(), 23);
}

TEST (TransparentLookAndFeel, EveryStandardColourIsTransparent)
{
    auto& laf = qx::TransparentLookAndFeel::getInstance();
    const auto& ids = qx::TransparentLookAndFeel::getStandardColourIds();
    // A lower bound lets the list grow without breaking the test.
    EXPECT_GE (ids.size(), 108);
    EXPECT_TRUE (ids.contains (juce::TextButton::buttonColourId));
    EXPECT_TRUE (ids.contains (juce::FileBrowserComponent::filenameBoxTextColourId));

    for (auto id : ids)
        ASSERT_EQ (laf.findColour (id), juce::Colour (0x00000000)) << juce::String::toHexString (id);

    juce::TextButton button ("invisible");
    // The button has a text so that the text colour is tested along with the background.
    button.setButtonText ("text");
    button.setSize (40, 20);
    button.setLookAndFeel (&laf);
    const auto image = guitest::snapshot (button);
    button.setLookAndFeel (nullptr);
    EXPECT_EQ (guitest::countPixels (image, [] (juce::Colour c)
                                     { return c.getAlpha() != 0; }),
               0);
}

TEST (HighlightLookAndFeel, FramesOnlyWriteEnabledComponents)
{
    // BorderSize takes top, left, bottom and right, so in a label of 20 by 10 the frame spans x
    // from 3 to 16 and y from 2 to 7.
    qx::HighlightLookAndFeel laf (new juce::LookAndFeel_V2(), true, juce::BorderSize<int> (2, 3, 2, 3));
    juce::Label label ("l", "");
    label.setSize (20, 10);

    auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 20, 10, true);
        juce::Graphics g (image);
        laf.drawLabel (g, label);
        return image;
    };

    const auto isRed = [] (juce::Colour c)
    { return c == juce::Colour (0xffff0000); };
    // A label without the property counts as not writable, just like one where it is false.
    EXPECT_EQ (guitest::countPixels (draw(), isRed), 0);
    label.getProperties().set ("write_enable", false);
    EXPECT_EQ (guitest::countPixels (draw(), isRed), 0);
    label.getProperties().set ("write_enable", true);
    const auto image = draw();
    // (3, 2) and (16, 7) are opposite corners of the frame, and (2, 2) lies just outside its left
    // side.
    EXPECT_TRUE (isRed (image.getPixelAt (3, 2)));
    EXPECT_FALSE (isRed (image.getPixelAt (2, 2)));
    EXPECT_TRUE (isRed (image.getPixelAt (16, 7)));
}

TEST (MinimalTextButtonLookAndFeel, UsesItsFontOnlyWhileSet)
{
    qx::MinimalTextButtonLookAndFeel laf;
    juce::TextButton button;
    const juce::Font big (30.0f);
    laf.setFont (&big);
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 20).getHeight(), 30.0f);
    // Null ends the override, and the height is again the one LookAndFeel_V2 picks for a button of
    // 20.
    laf.setFont (nullptr);
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 20).getHeight(), juce::LookAndFeel_V2().getTextButtonFont (button, 20).getHeight());
}
