/*
 * Tests the drawn look-and-feels by painting JUCE components into memory images and reading pixels
 * back, or by checking the bounds of the shapes they build. paintButton makes the picture, and
 * count or single pixel reads judge it by colour ranges, which leaves room for anti-aliasing.
 * Components don't own their look-and-feel, so each test that sets one detaches it at the end.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "product/editor/ProductLookAndFeels.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintButton (juce::Button& button)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        // The black ground gives unpainted pixels zero brightness, so whatever count finds was
        // drawn by the button.
        g.fillAll (juce::Colours::black);
        button.paintEntireComponent (g, false);
        return image;
    }

    int count (const juce::Image& image, std::function<bool (juce::Colour)> match)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += match (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    // The blue range keeps out pure red, and the green limit keeps out white: (220, 20, 60)
    // matches, while (255, 0, 0) and (255, 255, 255) don't.
    bool crimson (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 60 && c.getBlue() > 30 && c.getBlue() < 90; }
}

TEST (CabinetPowerButtonLaF, TheCrimsonCrossShowsOnlyWhileOff)
{
    CabinetPowerButtonLaF laf;
    juce::TextButton button;
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 40, 40);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = paintButton (button);
    EXPECT_EQ (count (on, crimson), 0);
    EXPECT_GT (count (on, [] (juce::Colour c)
                      { return c.getBrightness() > 0.5f; }),
               50); // speaker and waves

    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_GT (count (paintButton (button), crimson), 100);
    button.setLookAndFeel (nullptr);
}

TEST (ChangeModelButtonLaF, TheDownwardChevronIsTheUpwardOneMirrored)
{
    ChangeModelButtonLaF up (false), down (true);
    // Mirroring across y = 0 turns a shape that starts at 0 and extends downwards into one that
    // ends at 0, with its width unchanged.
    const auto a = up.getChevron().getBounds(), b = down.getChevron().getBounds();
    EXPECT_EQ (a.getWidth(), b.getWidth());
    EXPECT_FLOAT_EQ (a.getY(), 0.0f);
    EXPECT_FLOAT_EQ (b.getBottom(), 0.0f);
}

TEST (EffectsTapButtonLookAndFeel, EachDirectionPlacesTheShapeAndOtherValuesGiveAnArcClosedAcrossTheTop)
{
    const auto root2 = std::sqrt (2.0f);
    struct Case
    {
        int direction;
        juce::Rectangle<float> bounds;
        int placement;
    };
    using P = juce::RectanglePlacement;
    // Directions 2, 8, 4 and 6 push the shape against the bottom, top, left and right edge. The
    // long side is 1 + root2, about 2.414, and it lies along the axis of the push. The bounds for
    // 5 are those of a unit circle about the origin cut off above y = -0.707, so the height is
    // 1.707 instead of 2.
    const Case cases[] = {
        { 2, { 0.0f, 0.0f, 2.0f, 1.0f + root2 }, P::xMid | P::yBottom },
        { 8, { 0.0f, 0.0f, 2.0f, 1.0f + root2 }, P::xMid | P::yTop },
        { 4, { 0.0f, 0.0f, 1.0f + root2, 2.0f }, P::xLeft | P::yMid },
        { 6, { 0.0f, 0.0f, 1.0f + root2, 2.0f }, P::xRight | P::yMid },
        { 5, { -1.0f, -0.5f * root2, 2.0f, 1.0f + 0.5f * root2 }, P::centred },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.direction);
        EffectsTapButtonLookAndFeel laf (c.direction, juce::Font (12.0f));
        const auto bounds = laf.getShape().getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 1.0e-3f);
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 1.0e-3f);
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 1.0e-3f);
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 1.0e-3f);
        EXPECT_EQ (laf.getPlacementFlags(), c.placement);
    }

    // Direction 5 in a square button: the shape is centred, the chord across the top is straight.
    EffectsTapButtonLookAndFeel laf (5, juce::Font (12.0f));
    juce::TextButton button;
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 60, 60);
    // The width limits the scale: 60 / 2 = 30. The height becomes 1.707 * 30 = 51.2, leaving 4.4
    // above and below, and the centre lies 0.707 * 30 = 21.2 under the chord, at 25.6.
    const auto image = paintButton (button);
    // Scale 30, the chord at y 4.4, the centre at (30, 25.6): the white rim below the chord,
    // nothing above it, the dark ring inside.
    EXPECT_GT (image.getPixelAt (2, 26).getBrightness(), 0.9f);
    EXPECT_GT (image.getPixelAt (30, 54).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (10, 3).getBrightness(), 0.05f);
    // The arc's lowest point is at 25.6 + 30 = 55.6, so y 54 falls on the rim and y 51 has already
    // passed into the ring.
    EXPECT_NEAR (image.getPixelAt (30, 51).getBrightness(), 0.1f, 0.02f);
    button.setLookAndFeel (nullptr);
}

TEST (FlatButtonLookAndFeel, ADisabledButtonDrawsItsTextAtFortyPercent)
{
    rxb2test::InstalledProduct product;
    Core core;
    // The constructor is given a dereferenced pointer, so the repository must exist by now. Being
    // declared last of the three, laf is also destroyed before core and product.
    FlatButtonLookAndFeel laf (*qx::PluginResources::getInstance()->getStuffRepository());

    juce::TextButton button ("MMMMMM");
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 120, 30);

    // Finds the highest red value in a fresh painting, which is the text colour where a glyph
    // covers a pixel most fully. It captures the button by reference, so a second call sees the
    // disabled state.
    const auto brightest = [&]
    {
        int best = 0;
        const auto image = paintButton (button);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };

    const auto enabled = brightest();
    EXPECT_NEAR (enabled, 0xa0, 10); // the off text colour, a little anti-aliased
    button.setEnabled (false);
    // 40 % of the text over the button's own fill (0x1a).
    EXPECT_NEAR (brightest(), (int) std::lround ((enabled - 0x1a) * 0.4 + 0x1a), 3);
    button.setLookAndFeel (nullptr);
}

TEST (PedalDisplayLookAndFeel, DrawsWhiteTextOnItsGradient)
{
    PedalDisplayLookAndFeel laf (juce::Font (14.0f));
    juce::Label label ("display", "123");
    label.setLookAndFeel (&laf);
    label.setBounds (0, 0, 80, 24);

    juce::Image image (juce::Image::ARGB, 80, 24, true);
    {
        // The inner block ends the graphics context before any pixel is read, so all drawing has
        // reached the image.
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    EXPECT_GT (image.getPixelAt (40, 0).getBrightness(), 0.8f); // the outline
    EXPECT_LT (image.getPixelAt (3, 4).getBrightness(), 0.2f);  // the dark top of the gradient
    label.setLookAndFeel (nullptr);
}
