/*
 * Builds zip archives in memory, writes them to a temporary folder and checks what BoxArchive
 * makes of them: the order of frames, images by name, hit tests, caching and preloading. Solid
 * colours mark the entries, so the colour at a frame's centre tells which entry was read. Other
 * tests open missing, replaced or damaged files, where the archive is expected to give null images
 * or leave frames out, not to fail. One test covers the look-and-feel classes that take their
 * images from an archive.
 */
#include "gui/skin/BoxArchive.h"
#include "gui/lookandfeel/BoxLookAndFeels.h"
#include "gui/skin/SkinKeys.h"
#include "framework/util/Rc4Stream.h"
#include "tests/gui/SkinFixtures.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Taken by value, so the copy is enciphered in place and returned. RC4 combines the data with
    // a key stream by XOR, so the archive reads the entry back by running the same cipher with the
    // same key from its start.
    juce::MemoryBlock encipher (juce::MemoryBlock data)
    {
        uint8_t key[16];
        qx::skin::buildEntryKey (key);
        qx::Rc4Stream (key, 16).process (data.getData(), (int) data.getSize());
        return data;
    }

    /** The colour at the centre of a frame, which tells the fixtures' frames apart. */
    juce::Colour centre (const qx::HiDpiImage& image)
    {
        const auto& p = image.getImage();
        return p.getPixelAt (p.getWidth() / 2, p.getHeight() / 2);
    }
}

TEST (BoxArchive, FramesComeInNumericOrder)
{
    rxb2test::TempFolder folder;
    const auto file = skintest::writeFile (folder / "frames.box", skintest::zip ({ { "10@2x.png", skintest::png (4, 4, juce::Colours::blue) },
                                                                                   { "0@2x.png", skintest::png (4, 4, juce::Colours::red) },
                                                                                   { "1@2x.png", skintest::png (4, 4, juce::Colours::green) },
                                                                                   { "up@2x.png", skintest::png (4, 4, juce::Colours::white) } }));

    qx::box::BoxArchive archive (file);
    ASSERT_EQ (archive.getFrameCount(), 3);
    EXPECT_EQ (centre (archive.getFrameImage (0)), juce::Colours::red);
    EXPECT_EQ (centre (archive.getFrameImage (1)), juce::Colours::green);
    EXPECT_EQ (centre (archive.getFrameImage (2)), juce::Colours::blue);
    EXPECT_TRUE (archive.getFrameImage (3).isNull());
    EXPECT_TRUE (archive.getFrameImage (-1).isNull());
    EXPECT_EQ (archive.getFrameImage (0).getScale(), 2);
    EXPECT_EQ (archive.getImage ("up").getBounds(), juce::Rectangle<int> (0, 0, 2, 2));
    EXPECT_EQ (archive.getImage ("0").getImage().getProperties()->getVarPointer ("file_name")->toString(), "0@2x.png");
}

TEST (BoxArchive, EmptyKeysAreFrameZeroAndEncipheredEntriesAreRead)
{
    rxb2test::TempFolder folder;
    const auto file = skintest::writeFile (folder / "odd.box", skintest::zip ({ { ".png", skintest::png (2, 2, juce::Colours::red) },
                                                                                { "3.png.rc4", encipher (skintest::png (2, 2, juce::Colours::green)) },
                                                                                { "broken.png", skintest::text ("not an image") } }));

    qx::box::BoxArchive archive (file);
    // The entry numbered 3 becomes frame 1, as it is the second in order; "broken" has no number
    // and is not counted.
    ASSERT_EQ (archive.getFrameCount(), 2);
    EXPECT_EQ (centre (archive.getFrameImage (0)), juce::Colours::red);
    EXPECT_EQ (centre (archive.getFrameImage (1)), juce::Colours::green);
    EXPECT_EQ (archive.getFrameImage (1).getScale(), 1); // no density suffix: 1
    EXPECT_TRUE (archive.getImage ("broken").isNull());
}

TEST (BoxArchive, HitMaskDecidesHitTests)
{
    rxb2test::TempFolder folder;
    juce::Image mask (juce::Image::ARGB, 8, 8, true);
    // Pixels 2 to 3 of a mask at density 2 are the one logical cell (1, 1), hence the bounds
    // expected below.
    mask.clear ({ 2, 2, 2, 2 }, juce::Colours::white);
    juce::MemoryOutputStream maskPng;
    juce::PNGImageFormat().writeImageToStream (mask, maskPng);

    const auto plain = skintest::writeFile (folder / "plain.box", skintest::zip ({ { "0.png", skintest::png (2, 2, juce::Colours::red) } }));
    const auto masked = skintest::writeFile (folder / "mask.box", skintest::zip ({ { "_hit_test@2x.png", maskPng.getMemoryBlock() } }));

    qx::box::BoxArchive withoutMask (plain);
    // With no mask each point tested is a hit, even (100, 100), far outside the 2 by 2 picture.
    EXPECT_TRUE (withoutMask.hitTest (0, 0));
    EXPECT_TRUE (withoutMask.hitTest (100, 100));
    EXPECT_FALSE (withoutMask.getHitBounds().has_value());

    qx::box::BoxArchive withMask (masked);
    EXPECT_TRUE (withMask.hitTest (1, 1));
    EXPECT_FALSE (withMask.hitTest (0, 0));
    EXPECT_FALSE (withMask.hitTest (3, 3));
    EXPECT_EQ (withMask.getHitBounds(), juce::Rectangle<int> (1, 1, 1, 1));
}

TEST (BoxArchive, MissingOrForeignFilesGiveAnEmptyArchive)
{
    rxb2test::TempFolder folder;
    const auto garbage = skintest::writeFile (folder / "garbage.box", skintest::text ("no zip at all"));

    // No path, a path with no file, a folder and a file that is no zip must all behave alike.
    for (const auto& file : { juce::File(), folder / "missing.box", folder.get(), garbage })
    {
        qx::box::BoxArchive archive (file);
        EXPECT_EQ (archive.getFrameCount(), 0);
        EXPECT_TRUE (archive.getImage ("up").isNull());
        EXPECT_EQ (archive.getTypeface ("font"), nullptr);
        EXPECT_EQ (archive.getDrawable ("icon"), nullptr);
        EXPECT_GT (archive.getFont ("font", 12.0f).getStringWidthFloat ("x"), 0.0f); // the default font
    }
}

TEST (BoxArchive, LaterReadsUseTheBytesThatPassedTheCheck)
{
    rxb2test::TempFolder folder;
    const auto data = skintest::zip ({ { "0.png", skintest::png (4, 4, juce::Colours::red) } });
    const auto digest = juce::MD5 (data).toHexString();
    const auto file = skintest::writeFile (folder / (digest + ".box"), data);
    // The entry holds the size and MD5 that the file's bytes must match. toRawUTF8() points into
    // `digest`, which has to live as long as that pointer is used.
    const qx::box::ResourceEntry entry { "unused", (int32_t) data.getSize(), digest.toRawUTF8() };

    qx::box::BoxArchive archive (file, entry);

    // The file is replaced after the archive was opened and checked; the lazy decode still
    // reads what was checked.
    skintest::writeFile (file, skintest::zip ({ { "0.png", skintest::png (4, 4, juce::Colours::blue) } }));
    ASSERT_EQ (archive.getFrameCount(), 1);
    EXPECT_EQ (centre (archive.getFrameImage (0)), juce::Colours::red);

    // Bytes that do not match the entry open nothing.
    qx::box::BoxArchive changed (file, entry);
    EXPECT_EQ (changed.getFrameCount(), 0);
}

TEST (BoxArchive, PurgeDropsOnlyImagesNobodyHolds)
{
    rxb2test::TempFolder folder;
    const auto file = skintest::writeFile (folder / "purge.box", skintest::zip ({ { "0.png", skintest::png (4, 4, juce::Colours::red) }, { "1.png", skintest::png (4, 4, juce::Colours::green) } }));

    qx::box::BoxArchive archive (file);
    const auto held = archive.getFrameImage (0);
    // Decoded and dropped at once, so only the archive holds this image and a purge may free it.
    archive.getFrameImage (1);
    EXPECT_EQ (held.getImage().getReferenceCount(), 2); // the archive and this copy

    archive.setPurgeDelay (-1);
    EXPECT_EQ (held.getImage().getReferenceCount(), 2);

    archive.setPurgeDelay (0);
    EXPECT_EQ (held.getImage().getReferenceCount(), 2); // still held by a widget: kept
    // The same pixel data means the image came from the cache and was not decoded a second time.
    EXPECT_EQ (archive.getFrameImage (0).getImage().getPixelData(), held.getImage().getPixelData());
    EXPECT_EQ (centre (archive.getFrameImage (1)), juce::Colours::green); // decoded again after the purge
}

TEST (BoxArchive, PreloadWaitsForTheFirstFrameAndIsRequestedOnce)
{
    rxb2test::TempFolder folder;
    skintest::Entries entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back ({ juce::String (i) + ".png", skintest::png (8, 8, juce::Colours::red) });
    const auto file = skintest::writeFile (folder / "preload.box", skintest::zip (entries));

    qx::box::BoxArchive archive (file);
    archive.startPreload (1);
    archive.startPreload (0);                          // ignored
    EXPECT_FALSE (archive.getFrameImage (5).isNull()); // wakes the preload
    EXPECT_FALSE (archive.getFrameImage (19).isNull());
    // Destroying the archive stops the preload thread (within its time-out).
}

TEST (BoxLookAndFeels, SwitchKindsChooseTheirImages)
{
    rxb2test::TempFolder folder;
    const auto file = skintest::writeFile (folder / "switch.box", skintest::zip ({ { "up.png", skintest::png (4, 4, juce::Colours::red) }, { "down.png", skintest::png (4, 4, juce::Colours::blue) }, { "mid.png", skintest::png (4, 4, juce::Colours::green) } }));
    qx::box::BoxArchive archive (file);

    // Kind 2 shows "up" when on, kind 3 shows "down"; here "mid" is the pressed image. The zip has
    // no image for the disabled state, so that one stays null.
    const qx::box::SwitchLaF upOn (archive, 2);
    EXPECT_EQ (centre (upOn.getOnSet().normal), juce::Colours::red);
    EXPECT_EQ (centre (upOn.getOnSet().pressed), juce::Colours::green);
    EXPECT_EQ (centre (upOn.getOffSet().normal), juce::Colours::blue);
    EXPECT_TRUE (upOn.getOnSet().disabled.isNull());

    const qx::box::SwitchLaF downOn (archive, 3);
    EXPECT_EQ (centre (downOn.getOnSet().normal), juce::Colours::blue);

    // 101 frames have indices 0 to 100, so 0.5 falls on 50. The position 0.996 lies at 99.6 and
    // has to give 100, not 99. With a single frame the index is 0 at 0.7 too.
    EXPECT_EQ (qx::box::KnobLaF::frameForPosition (101, 0.5f), 50);
    EXPECT_EQ (qx::box::KnobLaF::frameForPosition (101, 0.996f), 100);
    EXPECT_EQ (qx::box::KnobLaF::frameForPosition (1, 0.7f), 0);
}

TEST (BoxArchive, EntriesClaimingHugeSizesAreNotRead)
{
    rxb2test::TempFolder folder;
    auto data = skintest::zip ({ { "0.png", skintest::png (4, 4, juce::Colours::red) },
                                 { "1.png", skintest::png (4, 4, juce::Colours::green) } });

    // Patch the central directory record of "0.png" to claim 2 GB of uncompressed data.
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    bool patched = false;

    // Looks for the signature of a central directory record, whose fixed part is 46 bytes long;
    // the bound keeps the patched bytes inside the data. The uncompressed size sits at offset 24.
    // `patched` ends the search after the first record, so the second entry stays intact.
    for (size_t i = 0; i + 46 < data.getSize() && ! patched; ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
        {
            const juce::uint32 huge = 0x7ffffff0u;
            // Zip numbers are little-endian, so the bytes go in as f0 ff ff 7f.
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t) b] = (juce::uint8) ((huge >> (8 * b)) & 0xff);
            patched = true;
        }

    ASSERT_TRUE (patched);
    qx::box::BoxArchive archive (skintest::writeFile (folder / "huge.box", data));
    // The patched entry still counts as a frame; only reading it gives a null image, and its
    // neighbour is not affected.
    ASSERT_EQ (archive.getFrameCount(), 2);
    EXPECT_TRUE (archive.getFrameImage (0).isNull());
    EXPECT_EQ (centre (archive.getFrameImage (1)), juce::Colours::green);
}

TEST (BoxArchive, EntriesWhoseNamesAreNotUtf8AreSkipped)
{
    // JUCE keeps a zip entry's name as the bytes it found; a name ending in a UTF-8 lead byte
    // was read past its end by the first string operation on it.
    rxb2test::TempFolder folder;
    const auto data = skintest::zipWithDamagedName ({ { "0.png", skintest::png (4, 4, juce::Colours::red) },
                                                      { "1.png", skintest::png (4, 4, juce::Colours::green) } },
                                                    "1.png");
    qx::box::BoxArchive archive (skintest::writeFile (folder / "damaged.box", data));
    // Unlike an entry with a false size, one with a damaged name is left out of the count.
    ASSERT_EQ (archive.getFrameCount(), 1);
    EXPECT_EQ (centre (archive.getFrameImage (0)), juce::Colours::red);
}
