/*
 * Builds small box archives in a temporary folder from generated PNGs and checks what the sprite
 * component, the switch and the fader thumb make of them. writeBox zips the entries to disk, a
 * BoxArchive opens that file, and the object under test is built on the archive, so each test
 * declares the folder first and it is destroyed last. Images named @2x count at half their pixel
 * size, the mask included. The drawable sprite at the end needs no archive and is handed its
 * images directly.
 */
#include "gui/lookandfeel/BoxLookAndFeels.h"
#include "gui/widgets/SpriteComponents.h"
#include "tests/gui/SkinFixtures.h"

namespace
{
    juce::File writeBox (const rxb2test::TempFolder& folder, const juce::String& name, const skintest::Entries& entries)
    {
        return skintest::writeFile (folder / name, skintest::zip (entries));
    }

    // The image starts fully transparent, so only the given rectangle, in pixels rather than
    // logical units, ends up opaque.
    juce::MemoryBlock maskPng (int w, int h, juce::Rectangle<int> opaque)
    {
        juce::Image mask (juce::Image::ARGB, w, h, true);
        mask.clear (opaque, juce::Colours::white);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (mask, out);
        return out.getMemoryBlock();
    }
}

TEST (SpriteAnimation, StepsInIntegerTimeAndLandsOnTheTarget)
{
    EXPECT_EQ (qx::AbstractSpriteComponent::frameAt (0, 10, 0, 200), 0);
    EXPECT_EQ (qx::AbstractSpriteComponent::frameAt (0, 10, 39, 200), 1); // 39 × 10 / 200 truncates
    EXPECT_EQ (qx::AbstractSpriteComponent::frameAt (0, 10, 100, 200), 5);
    // -10 × 30 / 200 is -1.5, cut to -1, which gives frame 9; rounding down would give 8.
    EXPECT_EQ (qx::AbstractSpriteComponent::frameAt (10, 0, 30, 200), 9); // towards zero
    EXPECT_EQ (qx::AbstractSpriteComponent::frameAt (0, 10, 200, 200), 10);

    skintest::Entries entries;
    for (int i = 0; i <= 10; ++i)
        entries.push_back ({ juce::String (i) + ".png", skintest::png (2, 2, juce::Colours::red) });
    rxb2test::TempFolder folder;
    qx::box::BoxArchive archive (writeBox (folder, "anim.box", entries));
    qx::box::SpriteComponent sprite (archive, -1);

    // The archive holds frames 0 to 10, so 11 is one past the end and must leave the sprite where
    // it was.
    sprite.setFrame (11);
    EXPECT_EQ (sprite.getFrame(), 0);
    sprite.animateToFrame (10, 200);
    EXPECT_TRUE (rxb2test::pumpUntil ("sprite.getFrame() == 10", [&sprite]
                                      { return sprite.getFrame() == 10; }));
    // With no duration the frame has to be there when the call returns, as no messages are pumped
    // before the check.
    sprite.animateToFrame (3, 0);
    EXPECT_EQ (sprite.getFrame(), 3);
}

TEST (BoxSpriteComponent, TakesTheMaskSizeAndIgnoresClicksOutsideIt)
{
    rxb2test::TempFolder folder;
    // In logical units the opaque part is (4, 4, 10, 9), so (9, 8) falls inside it and (1, 1)
    // outside.
    qx::box::BoxArchive archive (writeBox (folder, "led.box", { { "0@2x.png", skintest::png (36, 34, juce::Colours::red) }, { "_hit_test@2x.png", maskPng (36, 34, { 8, 8, 20, 18 }) } }));
    qx::box::SpriteComponent led (archive);
    EXPECT_EQ (led.getWidth(), 18);
    EXPECT_EQ (led.getHeight(), 17);
    EXPECT_TRUE (led.hitTest (9, 8));
    EXPECT_FALSE (led.hitTest (1, 1));
}

TEST (BoxLookAndFeels, ADisabledSwitchWithoutDisabledImageDrawsAtHalfOpacity)
{
    rxb2test::TempFolder folder;
    qx::box::BoxArchive archive (writeBox (folder, "sw.box", { { "on.png", skintest::png (8, 8, juce::Colours::white) }, { "off.png", skintest::png (8, 8, juce::Colours::black) } }));
    qx::box::SwitchLaF lookAndFeel (archive, 0);
    juce::ToggleButton button;
    button.setBounds (0, 0, 8, 8);
    button.setToggleState (true, juce::dontSendNotification);

    auto draw = [&] (bool enabled)
    {
        button.setEnabled (enabled);
        // A new transparent image for each call keeps the alpha read back down to this one draw.
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, {}, false, false);
        return image.getPixelAt (4, 4);
    };

    EXPECT_EQ (draw (true), juce::Colours::white);
    EXPECT_NEAR (draw (false).getAlpha(), 128, 2);
}

TEST (BoxLookAndFeels, FaderThumbTakesItsOffsetAndInsetsFromTheMask)
{
    rxb2test::TempFolder folder;
    // A 20 × 40 logical thumb whose opaque mask part is (4, 10, 12, 20).
    qx::box::BoxArchive archive (writeBox (folder, "fader.box", { { "vthumb@2x.png", skintest::png (40, 80, juce::Colours::grey) }, { "_hit_test@2x.png", maskPng (40, 80, { 8, 20, 24, 40 }) } }));
    const qx::box::FaderThumbLaF plain (archive, -1);
    EXPECT_EQ (plain.getThumbOffset(), 20);
    // Top 10 and left 4 are the mask's origin; the bottom is 40 - 30 = 10 and the right 20 - 16 =
    // 4.
    EXPECT_EQ (plain.getInsets(), juce::BorderSize<int> (10, 4, 10, 4));

    qx::box::FaderThumbLaF::Options options;
    options.hasThumbOffset = true;
    options.thumbOffset = 7;
    options.extraTop = 3;
    const qx::box::FaderThumbLaF custom (archive, options);
    EXPECT_EQ (custom.getThumbOffset(), 7);
    // The mask's 10 less the 3 of extraTop.
    EXPECT_EQ (custom.getInsets().getTop(), 7);
    // The thumb starts at 0 - 7 and the sweep is the 100 of travel plus the thumb's own 40.
    EXPECT_EQ (custom.getThumbSweep (true, 5, { 0, 100 }), juce::Rectangle<int> (5, -7, 20, 140));
}

TEST (DrawableSpriteComponent, FramesOutsideTheArrayAreIgnoredAndBoundsUnite)
{
    qx::DrawableSpriteComponent sprite ("meter", 3, 0);
    sprite.setFrameImage (0, juce::Image (juce::Image::ARGB, 10, 6, true), { 2.0f, 3.0f }, 1.0f);
    sprite.setFrameImage (2, juce::Image (juce::Image::ARGB, 4, 4, true), { 20.0f, 0.0f }, 0.5f);
    sprite.setFrameImage (3, juce::Image (juce::Image::ARGB, 4, 4, true), { 0.0f, 0.0f }, 1.0f);

    EXPECT_EQ (sprite.getNumFrames(), 3);
    EXPECT_EQ (sprite.getFrameBounds (0), juce::Rectangle<float> (2.0f, 3.0f, 10.0f, 6.0f));
    EXPECT_TRUE (sprite.getFrameBounds (1).isEmpty());
    // Frame 0 reaches from (2, 3) to (12, 9) and frame 2 from (20, 0) to (24, 4), so its last
    // argument of 0.5 does not shrink it; the empty frame 1 adds nothing.
    EXPECT_EQ (sprite.getContentBounds(), juce::Rectangle<float> (2.0f, 0.0f, 22.0f, 9.0f));
}
