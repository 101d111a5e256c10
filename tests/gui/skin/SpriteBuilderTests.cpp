/*
 * Checks how sprites are put together from the images in a repository: two-state buttons, cut
 * strips, cross-fades, numbered frames and on/off pairs. Images are stored under "/images/" and a
 * folder, while the builder is given the folder alone. Each image has one flat colour, so the
 * colour at a frame's centre tells which image ended up there. A builder that cannot find what it
 * needs returns null.
 */
#include "gui/skin/StuffRepository.h"
#include "tests/gui/SkinFixtures.h"

namespace
{
    // The size is in pixels and the scale says how many of them make one drawing unit: 4 pixels at
    // scale 2 cover 2 units.
    qx::HiDpiImage solid (int w, int h, juce::Colour c, int scale = 1)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), c);
        return { image, scale };
    }

    // A frame without an image gives transparent black, which matches none of the test colours, so
    // the comparison fails without reading a pixel from an invalid image.
    juce::Colour centreOf (const qx::Sprite& sprite, int frame)
    {
        const auto p = sprite.getFrame (frame).image.getImage();
        return p.isValid() ? p.getPixelAt (p.getWidth() / 2, p.getHeight() / 2) : juce::Colours::transparentBlack;
    }
}

TEST (SpriteBuilder, TwoStateButtonsPlaceTheirImagesByKind)
{
    qx::StuffRepository repo;
    repo.addImage ("/images/sw/up", solid (4, 4, juce::Colours::red));
    repo.addImage ("/images/sw/down", solid (4, 4, juce::Colours::blue));
    repo.addImage ("/images/sw/mid", solid (4, 4, juce::Colours::green));
    repo.addImage ("/images/sw/up-pressed", solid (4, 4, juce::Colours::yellow));

    // kind 0: first "up", second "down": frame 0 = second, frame 4 = first, 2 and 6 = "mid",
    // then first + "-pressed" replaces frame 6.
    const auto kind0 = qx::SpriteBuilder::twoStateButton (repo, "sw", 0);
    ASSERT_NE (kind0, nullptr);
    EXPECT_EQ (kind0->getNumFrames(), 8);
    EXPECT_EQ (centreOf (*kind0, 0), juce::Colours::blue);
    EXPECT_EQ (centreOf (*kind0, 4), juce::Colours::red);
    EXPECT_EQ (centreOf (*kind0, 2), juce::Colours::green);
    EXPECT_EQ (centreOf (*kind0, 6), juce::Colours::yellow);

    // The two roles are swapped here: "up" is now the second image and sits in frame 0, and its
    // pressed form replaces "mid" in frame 2. The slash at the end of the folder makes no
    // difference.
    const auto kind1 = qx::SpriteBuilder::twoStateButton (repo, "sw/", 1);
    ASSERT_NE (kind1, nullptr);
    EXPECT_EQ (centreOf (*kind1, 0), juce::Colours::red);
    EXPECT_EQ (centreOf (*kind1, 2), juce::Colours::yellow); // second + "-pressed"

    EXPECT_EQ (qx::SpriteBuilder::twoStateButton (repo, "sw", 5), nullptr);
    EXPECT_EQ (qx::SpriteBuilder::twoStateButton (repo, "sw", 2), nullptr); // no "left" nor "right"
}

TEST (SpriteBuilder, StripsCrossFadesAndNumberedFrames)
{
    qx::StuffRepository repo;
    juce::Image strip (juce::Image::ARGB, 12, 4, true);
    strip.clear ({ 0, 0, 4, 4 }, juce::Colours::red);
    strip.clear ({ 4, 0, 4, 4 }, juce::Colours::green);
    strip.clear ({ 8, 0, 4, 4 }, juce::Colours::blue);
    repo.addImage ("/images/k/strip", qx::HiDpiImage (strip, 2));
    repo.addImage ("/images/k/on", solid (4, 4, juce::Colours::white, 2));
    repo.addImage ("/images/k/off", solid (4, 4, juce::Colours::black, 2));
    repo.addImage ("/images/k/f0", solid (2, 2, juce::Colours::red));
    repo.addImage ("/images/k/f1", solid (2, 2, juce::Colours::green));

    // 12 pixels cut in 3 give cells of 4, so frame 1 starts at x = 4 and is green. The frames keep
    // the strip's scale of 2, which makes their bounds 2 by 2.
    const auto cut = qx::SpriteBuilder::strip (repo, "k", "strip", 3, false);
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (centreOf (*cut, 1), juce::Colours::green);
    EXPECT_EQ (cut->getFrame (2).image.getScale(), 2);
    EXPECT_EQ (cut->getBounds(), juce::Rectangle<int> (0, 0, 2, 2));

    // Runs from "off" to "on" with both ends included, so the middle one of three frames is an
    // even mix with a brightness of 0.5. A single frame cannot hold both ends and is refused
    // below.
    const auto fade = qx::SpriteBuilder::crossFade (repo, "k", 3);
    ASSERT_NE (fade, nullptr);
    EXPECT_EQ (centreOf (*fade, 0), juce::Colours::black);
    EXPECT_EQ (centreOf (*fade, 2), juce::Colours::white);
    EXPECT_NEAR (centreOf (*fade, 1).getBrightness(), 0.5f, 0.02f);
    EXPECT_EQ (qx::SpriteBuilder::crossFade (repo, "k", 1), nullptr);

    // The pattern is filled in with numbers from 0, so a count of 2 needs "f0" and "f1".
    const auto numbered = qx::SpriteBuilder::numbered (repo, "k", "f%d", 2);
    ASSERT_NE (numbered, nullptr);
    EXPECT_EQ (centreOf (*numbered, 1), juce::Colours::green);
    EXPECT_EQ (qx::SpriteBuilder::numbered (repo, "k", "f%d", 3), nullptr); // "f2" is missing

    const auto onOff = qx::SpriteBuilder::onOff (repo, "k");
    ASSERT_NE (onOff, nullptr);
    EXPECT_EQ (centreOf (*onOff, 1), juce::Colours::white);
}
