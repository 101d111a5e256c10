/*
 * Checks the image classes the skins are built on: density suffixes in file names, HiDpiImage,
 * Sprite, ColourAdjustment and the free helper functions. One idea runs through the geometry
 * tests: an image has a size in pixels and a scale, and its logical size is the first divided by
 * the second. The images are made in memory; only the half-size test reads and writes files, in
 * temporary folders of its own.
 */
#include "gui/skin/HiDpiImage.h"
#include "gui/skin/ImageHelpers.h"
#include "gui/skin/Sprite.h"
#include "tests/gui/SkinFixtures.h"

TEST (ScaleSuffix, ParsesTheDensityWrittenInANameAndAppendsIt)
{
    struct Case
    {
        const char* name;
        int expected;
    };
    // 0 means that no density was found. The density is a single digit followed by "x" at the end
    // of the name, before the extension, so "@22x" gives 0; a name that is only "2x" counts
    // without the "@".
    const Case cases[] = {
        { "knob@2x.png", 2 }, { "knob@3x.png", 3 }, { "a@1x", 1 }, { "knob@2.png", 0 }, { "knob@x2.png", 0 }, { "knob.png", 0 }, { "2x.png", 2 }, { "a@b@2x.png", 2 }, { "knob@22x.png", 0 }, { "", 0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qx::parseScaleSuffix (c.name), c.expected);
    }

    EXPECT_EQ (qx::appendScaleSuffix ("knob", 2), "knob@2x");
    EXPECT_EQ (qx::appendScaleSuffix ("knob", 0), "knob");
    EXPECT_EQ (qx::appendScaleSuffix ("knob", 10), "knob");
}

TEST (HiDpiImage, LogicalGeometryDividesThePixelSizeByTheScale)
{
    const qx::HiDpiImage image (juce::Image (juce::Image::ARGB, 101, 51, true), 2);
    // 101 / 2 = 50.5 and 51 / 2 = 25.5: whole-number bounds are rounded down, the float bounds
    // keep the half.
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 50, 25));
    EXPECT_EQ (image.getFloatBounds(), juce::Rectangle<float> (0.0f, 0.0f, 50.5f, 25.5f));
    EXPECT_FALSE (image.hasIntegerGeometry());
    EXPECT_TRUE (qx::HiDpiImage (juce::Image (juce::Image::ARGB, 100, 50, true), 2).hasIntegerGeometry());

    const qx::HiDpiImage none;
    EXPECT_TRUE (none.isNull());
    EXPECT_EQ (none.getScale(), 0);
    EXPECT_EQ (none.getBounds(), juce::Rectangle<int>());
}

TEST (HiDpiImage, CropToContentSnapsToWholeLogicalPixels)
{
    juce::Image pixels (juce::Image::ARGB, 10, 10, true);
    pixels.setPixelAt (3, 5, juce::Colours::red);
    qx::HiDpiImage image (pixels, 2);

    // One pixel alone would be half a logical pixel at scale 2, so the crop grows to the whole
    // cell that holds it: columns 2 to 3 and rows 4 to 5.
    EXPECT_TRUE (image.cropToContent (0.5f, true));
    EXPECT_EQ (image.getImage().getWidth(), 2);
    EXPECT_EQ (image.getImage().getHeight(), 2);
    EXPECT_EQ (image.getImage().getPixelAt (1, 1), juce::Colours::red); // pixel (3, 5) of the crop (2, 4, 2, 2)

    qx::HiDpiImage empty (juce::Image (juce::Image::ARGB, 4, 4, true), 1);
    EXPECT_FALSE (empty.cropToContent (0.0f, false));
    // With nothing to keep, the image itself becomes null, so a caller has to look at the result
    // before using it.
    EXPECT_TRUE (empty.isNull());
}

TEST (HiDpiImage, GetScaledHalvesFirstAndCarriesTheTargetScale)
{
    const qx::HiDpiImage image (juce::Image (juce::Image::ARGB, 64, 32, true), 4);
    const auto scaled = image.getScaled (1, juce::Graphics::mediumResamplingQuality);
    EXPECT_EQ (scaled.getScale(), 1);
    EXPECT_EQ (scaled.getImage().getWidth(), 16);
    EXPECT_EQ (scaled.getImage().getHeight(), 8);
    EXPECT_EQ (scaled.getBounds(), image.getBounds());
}

TEST (HiDpiImage, HitCellsAndOpaqueBoundsAreLogical)
{
    juce::Image pixels (juce::Image::ARGB, 8, 8, true);
    pixels.clear ({ 2, 4, 2, 2 }, juce::Colours::white);
    // Pixel (6, 0) belongs to cell (3, 0). At half alpha it is no hit, and it does not widen the
    // opaque bounds either.
    pixels.setPixelAt (6, 0, juce::Colours::white.withAlpha (0.5f));
    const qx::HiDpiImage image (pixels, 2);

    EXPECT_TRUE (image.isCellOpaque (1, 2));
    EXPECT_TRUE (image.isCellHit (1, 2));
    EXPECT_FALSE (image.isCellHit (3, 0)); // only half opaque
    EXPECT_EQ (image.getOpaqueBounds(), juce::Rectangle<int> (2, 4, 2, 2));
    EXPECT_EQ (image.getLogicalOpaqueBounds(), juce::Rectangle<int> (1, 2, 1, 1));
}

TEST (Sprite, SetFrameOutsideTheFramesChangesNothing)
{
    qx::Sprite sprite (2);
    const qx::HiDpiImage image (juce::Image (juce::Image::ARGB, 20, 10, true), 2);

    for (int index : { -1, 2, 3 })
        sprite.setFrame (index, image);

    EXPECT_EQ (sprite.getNumFrames(), 2);
    EXPECT_TRUE (sprite.getBounds().isEmpty());

    sprite.setFrame (1, qx::Sprite::Frame { image, 3, 4 });
    bool valid = false;
    sprite.getFrame (1, &valid);
    EXPECT_TRUE (valid);
    // 20 by 10 pixels at scale 2 are 10 by 5 units, placed at the offset (3, 4). The extent
    // reaches from the origin to the far corner: 3 + 10 = 13 and 4 + 5 = 9.
    EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (3, 4, 10, 5));
    EXPECT_EQ (sprite.getExtent(), juce::Rectangle<int> (0, 0, 13, 9));
    EXPECT_FLOAT_EQ (sprite.disabledOpacity, 0.5f);
}

//==============================================================================
TEST (ColourAdjustment, ReadsTheThreeTextForms)
{
    struct Case
    {
        const char* text;
        float hue, saturation, lightness, alpha;
    };
    // "200 50 0" is read as degrees and percentages, "0.5, 1, 0" as fractions. A single word is
    // read as a hexadecimal ARGB colour, so six digits leave the alpha at 0. Text that fits none
    // of these gives -1 in each field.
    const Case cases[] = {
        { "200 50 0", 200.0f / 360.0f, 0.5f, 0.0f, 1.0f },
        { "0.5, 1, 0", 0.5f, 1.0f, 0.0f, 1.0f },
        { "ffff0000", 0.0f, 1.0f, 0.0f, 1.0f },
        { "ff0000", 0.0f, 1.0f, 0.0f, 0.0f },
        { "200", 0.0f, 0.0f, 0.0f, 0.0f }, // all hexadecimal digits: a colour of alpha 0
        { "", -1.0f, -1.0f, -1.0f, -1.0f },
        { "20 50", -1.0f, -1.0f, -1.0f, -1.0f },
        { "red", -1.0f, -1.0f, -1.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto a = qx::ColourAdjustment::fromText (c.text);

        // As a colour, "200" is a very dark green, so its hue is not the 0 in the table; only the
        // alpha is compared.
        if (juce::String (c.text) == "200")
        {
            EXPECT_TRUE (a.isSet());
            EXPECT_FLOAT_EQ (a.alpha, 0.0f);
            continue;
        }

        EXPECT_NEAR (a.hue, c.hue, 1e-4f);
        EXPECT_NEAR (a.saturation, c.saturation, 1e-4f);
        EXPECT_NEAR (a.lightness, c.lightness, 1e-4f);
        EXPECT_NEAR (a.alpha, c.alpha, 1e-4f);
    }
}

TEST (ColourAdjustment, TintRampMapsWhiteGreyAndBlackAndKeepsAlpha)
{
    qx::ColourAdjustment a;
    a.hue = 0.0f;
    a.saturation = 1.0f;
    a.lightness = 0.0f;
    a.alpha = 1.0f;
    // At proportion 1 the interpolation gives red itself, so mid-grey is expected to take the full
    // tint.
    const auto base = juce::Colour::greyLevel (0.5f).interpolatedWith (juce::Colours::red, 1.0f);

    EXPECT_EQ (a.applyTo (juce::Colours::white), juce::Colours::white);
    EXPECT_EQ (a.applyTo (juce::Colours::black), juce::Colours::black);
    const auto grey = a.applyTo (juce::Colour::greyLevel (0.5f));
    EXPECT_NEAR (grey.getRed(), base.getRed(), 2);
    EXPECT_NEAR (grey.getGreen(), base.getGreen(), 2);

    juce::Image image (juce::Image::ARGB, 2, 1, true);
    image.setPixelAt (0, 0, juce::Colours::white.withAlpha ((juce::uint8) 128));
    a.applyTo (image);
    EXPECT_NEAR (image.getPixelAt (0, 0).getAlpha(), 128, 1);
    EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 0);
}

TEST (ImageHelpers, RescaleRoundsThePixelSizeUp)
{
    const auto half = qx::rescaleImage (juce::Image (juce::Image::ARGB, 3, 3, true), 0.5f);
    EXPECT_EQ (half.getWidth(), 2);
    EXPECT_EQ (half.getHeight(), 2);
}

TEST (ImageHelpers, RoundedRectangleWithoutCornersIsThePlainRectangle)
{
    const auto path = qx::makeRoundedRectangle ({ 1.0f, 2.0f, 30.0f, 20.0f }, 5.0f, false, false, false, false);
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (1.0f, 2.0f, 30.0f, 20.0f));
    EXPECT_TRUE (path.contains (1.5f, 2.5f)); // the corner is square

    const auto rounded = qx::makeRoundedRectangle ({ 1.0f, 2.0f, 30.0f, 20.0f }, 5.0f, true, true, true, true);
    EXPECT_EQ (rounded.getBounds(), juce::Rectangle<float> (1.0f, 2.0f, 30.0f, 20.0f));
    // The arc's centre is (6, 7); the point lies about 6.4 from it, beyond the radius of 5.
    EXPECT_FALSE (rounded.contains (1.5f, 2.5f));
}

TEST (ImageHelpers, WriteHalfSizeImagesSkipsFilesWithoutTheSuffixAndGoesOn)
{
    rxb2test::TempFolder source, target;
    // "a.png" sorts before the "@2x" files: a pass that stopped there would write nothing.
    skintest::writeFile (source / "a.png", skintest::png (8, 8, juce::Colours::red));
    skintest::writeFile (source / "b@2x.png", skintest::png (101, 51, juce::Colours::red));
    skintest::writeFile (source / "c@2x.png", skintest::png (4, 4, juce::Colours::blue));

    // The result counts the files written. 101 by 51 pixels become 51 by 26, each half rounded up.
    EXPECT_EQ (qx::writeHalfSizeImages (source.get(), "*.png", target.get()), 2);
    const auto b = juce::ImageFileFormat::loadFrom (target / "b@1x.png");
    EXPECT_EQ (b.getWidth(), 51);
    EXPECT_EQ (b.getHeight(), 26);
    EXPECT_TRUE ((target / "c@1x.png").existsAsFile());
    EXPECT_FALSE ((target / "a.png").exists());
}

TEST (ImageHelpers, DamagedPngDataGivesANullImage)
{
    // JUCE's PNG reader over the system's libpng returns from libpng's error handler, which then
    // jumps into a frame that has already returned: any damaged PNG crashed the process.
    const auto good = skintest::png (8, 6, juce::Colours::red);
    // The intact data is decoded first, so that the null images below can only come from the
    // damage.
    const auto decoded = qx::loadImageData (good.getData(), good.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 8);
    EXPECT_EQ (decoded.getPixelAt (4, 3), juce::Colours::red);

    auto badCrc = good;
    static_cast<juce::uint8*> (badCrc.getData())[29] ^= 0xff; // the header chunk's checksum
    // The end chunk takes 12 bytes, so cutting 20 reaches into the chunk before it too.
    auto truncated = juce::MemoryBlock (good.getData(), good.getSize() - 20);
    juce::MemoryBlock signatureOnly (good.getData(), 8);
    auto asciiConverted = good; // what JUCE still takes for a PNG: "PNG" in bytes 1 to 3
    static_cast<juce::uint8*> (asciiConverted.getData())[4] = '\n';
    auto otherFirstByte = good;
    static_cast<juce::uint8*> (otherFirstByte.getData())[0] = 'x';

    for (const auto* damaged : { &badCrc, &truncated, &signatureOnly, &asciiConverted, &otherFirstByte })
        EXPECT_FALSE (qx::loadImageData (damaged->getData(), damaged->getSize()).isValid());

    // With false the stream does not copy the data, so `truncated` must stay alive while it is
    // read.
    juce::MemoryInputStream stream (truncated, false);
    EXPECT_FALSE (qx::loadImageData (stream).isValid());
}
