/*
 * Checks how look-and-feels made of image frames choose a frame, test hits, place components and
 * load their images. Blank images stand in for artwork, because the choices depend on which frames
 * exist and how large they are. Buttons pick a frame from their state and fall back when one is
 * empty, while sliders map a proportion to a frame index.
 */
#include "gui/lookandfeel/SpriteLookAndFeels.h"
#include "gui/skin/StuffRepository.h"
#include "gui/widgets/ProSlider.h"
#include "tests/gui/GuiTestHelpers.h"

namespace
{
    qx::HiDpiImage blank (int w = 4, int h = 4) { return qx::HiDpiImage::createBlank (w, h, 1); }
}

TEST (SpriteButtonLaF, FallsBackToTheNormalFrameWhenPressedAndHoverAreEmpty)
{
    qx::SpriteButtonLaF laf;
    // Frames 0 and 4 are the normal pictures for off and on. With just these two set, hover,
    // pressed and disabled all have to fall back to one of them.
    laf.setFrame (0, blank());
    laf.setFrame (4, blank());

    struct Case
    {
        bool on, enabled, over, down;
        int expected;
    };

    constexpr Case cases[] = {
        { false, true, false, true, 0 },
        { false, true, true, false, 0 },
        { true, true, true, true, 4 },
        { false, false, false, false, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (laf.chooseFrame (c.on, c.enabled, c.over, c.down), c.expected);

    laf.setFrame (1, blank());
    laf.setFrame (7, blank());
    EXPECT_EQ (laf.chooseFrame (false, true, false, true), 1); // pressed falls back to hover first
    // Frame 7 is used for a disabled button that is on, now that it has an image.
    EXPECT_EQ (laf.chooseFrame (true, false, false, false), 7);
}

TEST (SpriteSliderLaF, TheMaximumShowsTheLastFrameNotOnePast)
{
    qx::SpriteSliderLaF floorRule (10);
    // This rule multiplies by the 10 frames and rounds down: 0.55 gives 5, while 1.0 gives 10 and
    // is held at 9. Negative input is held at 0.
    EXPECT_EQ (floorRule.frameForProportion (1.0), 9);
    EXPECT_EQ (floorRule.frameForProportion (0.55), 5);
    EXPECT_EQ (floorRule.frameForProportion (-0.5), 0);

    qx::Sprite sprite (10);
    qx::SpriteLookAndFeel nearest (sprite);
    // This rule scales by the last index, 9, and rounds to the nearest: 9 + 0.5 still gives 9, and
    // 0.5 gives 4.5 + 0.5 = 5.
    EXPECT_EQ (nearest.frameForProportion (1.0), 9);
    EXPECT_EQ (nearest.frameForProportion (0.55), 5); // 4.95 + 0.5
    EXPECT_EQ (nearest.frameForProportion (0.5), 5);
    EXPECT_EQ (qx::SpriteLookAndFeel (qx::Sprite (1)).frameForProportion (0.9), 0);
}

TEST (SpriteLookAndFeel, HitAreasComeFromTheSpriteShape)
{
    qx::Sprite round (1);
    round.hitAreaKind = 1;
    // The box holds a circle of radius 10 around (10, 10). The point (20, 10) is exactly 10 away
    // and counts as a hit; (1, 1) is about 12.7 away.
    round.hitCircleBox = { 0.0f, 0.0f, 20.0f, 20.0f };
    qx::SpriteLookAndFeel laf (round);

    qx::ProSlider knob ("knob");
    knob.setBounds (0, 0, 20, 20);
    knob.setLookAndFeel (&laf);
    EXPECT_TRUE (knob.hitTest (20, 10)); // exactly on the circle
    EXPECT_FALSE (knob.hitTest (1, 1));
    knob.setLookAndFeel (nullptr);
    EXPECT_TRUE (knob.hitTest (1, 1)); // mode 1 without a hit area on the look-and-feel: every point
}

TEST (SpriteLaF, BoundsAnchorsAndBuilders)
{
    qx::SpriteLaF laf (3);
    laf.setFrame (0, blank (10, 5), { 2, 3 });
    laf.setFrame (2, blank (4, 4), { 0, 0 });
    // The bounds enclose the frames at their offsets: 2 + 10 = 12 wide and 3 + 5 = 8 high. Frame 1
    // has no image and adds nothing.
    EXPECT_EQ (laf.getBounds(), juce::Rectangle<int> (0, 0, 12, 8));
    laf.setAnchor (6, 4);

    juce::Component c;
    c.setLookAndFeel (&laf);
    qx::placeSpriteAtAnchor (c, 100, 50);
    // The anchor (6, 4) lands on (100, 50), so the top left corner is at 100 - 6 = 94 and 50 - 4 =
    // 46.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (94, 46, 12, 8));
    c.setLookAndFeel (nullptr);
    c.setBounds (0, 0, 10, 10);
    // Without a sprite look-and-feel the centre of the component serves as the anchor and the
    // value is 0.
    EXPECT_EQ (qx::getSpriteAnchor (c), juce::Point<int> (5, 5));
    EXPECT_EQ (qx::getSpriteValue (c.getLookAndFeel()), 0.0f);

    qx::StuffRepository repository;
    // No image under the path means no look-and-feel; a single one is enough to build it, and the
    // other frames stay empty.
    EXPECT_EQ (qx::createSpriteButtonLaF ("/images/power", repository, 4), nullptr);
    repository.addImage ("/images/power/on", blank());
    auto built = qx::createSpriteButtonLaF ("/images/power", repository, 4);
    ASSERT_NE (built, nullptr);
    EXPECT_TRUE (built->hasFrameImage (4));
    EXPECT_FALSE (built->hasFrameImage (0));
    EXPECT_EQ (qx::createPressedReleasedButtonLaF ("/images/power/", repository), nullptr);
}

TEST (ThumbSliderLookAndFeel, CentresTheThumbOnThePosition)
{
    qx::ThumbSliderLookAndFeel laf (blank (10, 6), -1, 0.5f);
    juce::Slider slider;
    EXPECT_EQ (laf.getSliderThumbRadius (slider), 5);
    // Across, 40.4 - 10 / 2 = 35.4 becomes 35 and the thumb is centred at (20 - 6) / 2 = 7.
    // Upright, 40.6 - 6 / 2 = 37.6 becomes 38, so the position is rounded and not cut off.
    EXPECT_EQ (laf.getThumbPosition (0, 0, 100, 20, 40.4f, juce::Slider::LinearHorizontal), juce::Point<int> (35, 7));
    EXPECT_EQ (laf.getThumbPosition (0, 0, 20, 100, 40.6f, juce::Slider::LinearVertical), juce::Point<int> (5, 38));
}
