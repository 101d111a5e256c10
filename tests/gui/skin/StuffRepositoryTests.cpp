/*
 * Checks how a repository takes in a zip archive and answers lookups by name. An entry's folder
 * and extension decide whether it becomes an image, a point or rectangle table, a typeface or an
 * SVG document, and the extension is dropped from the lookup name. The choice between image
 * densities depends on a display scale cached outside the repository, so the tests concerned set
 * it before they load. Unusable entries are passed over one by one, whereas an enciphered archive
 * that is damaged is refused as a whole.
 */
#include "gui/skin/DisplayScale.h"
#include "gui/skin/StuffRepository.h"
#include "tests/gui/SkinFixtures.h"

namespace
{
    /** Sets the cached display scale for one test and forgets it afterwards. */
    struct ScopedDisplayScale
    {
        explicit ScopedDisplayScale (double s) { qx::detail::overrideCachedDisplayScale (s); }
        // Sets 0.0, which clears the override, and does not bring back an earlier value.
        ~ScopedDisplayScale() { qx::detail::overrideCachedDisplayScale (0.0); }
    };

    // The zip bytes are freed when this returns, so the repository must have taken what it needs
    // by then.
    void load (qx::StuffRepository& repo, const skintest::Entries& entries)
    {
        const auto data = skintest::zip (entries);
        repo.loadArchive (data.getData(), data.getSize());
    }
}

TEST (StuffRepository, PicksTheImageDensityOfTheDisplay)
{
    // "@1x" is 10 × 10 red, "@2x" is 20 × 20 blue; the "@2x" entry comes later in the archive.
    const skintest::Entries entries { { "images/knob@1x.png", skintest::png (10, 10, juce::Colours::red) },
                                      { "images/knob@2x.png", skintest::png (20, 20, juce::Colours::blue) } };

    struct Case
    {
        double displayScale;
        // Expected results: the scale of the chosen image, its width in pixels, and the colour
        // that tells which entry it came from.
        int scale;
        int pixels;
        juce::Colour colour;
    };
    // At 1.0 the exact match wins although the "@2x" entry comes later, so the order in the
    // archive counts only where no density fits.
    const Case cases[] = { { 1.0, 1, 10, juce::Colours::red },
                           { 1.5, 2, 20, juce::Colours::blue }, // no density equals 1.5: the later entry, at scale 2
                           { 2.0, 2, 20, juce::Colours::blue } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayScale);
        // Comes before the repository is filled, so that loading and lookup both see this scale.
        const ScopedDisplayScale scale (c.displayScale);
        qx::StuffRepository repo;
        load (repo, entries);

        // The bare name finds the entry stored as "/images/knob", and the density suffix is part
        // of neither name.
        const auto& image = repo.getImage ("knob");
        ASSERT_FALSE (image.isNull());
        EXPECT_EQ (image.getScale(), c.scale);
        EXPECT_EQ (image.getImage().getWidth(), c.pixels);
        EXPECT_EQ (image.getImage().getPixelAt (c.pixels / 2, c.pixels / 2), c.colour);
        EXPECT_TRUE (repo.hasImage ("/images/knob"));
    }
}

TEST (StuffRepository, RescalesAOneTimesImageForADoubleDensityDisplayWhenItComesLater)
{
    const ScopedDisplayScale scale (1.5);
    qx::StuffRepository repo;
    // The order is reversed from the test above, so the red image is now the later one and wins.
    // It is enlarged from 10 to 20 pixels to serve scale 2.
    load (repo, { { "images/knob@2x.png", skintest::png (20, 20, juce::Colours::blue) },
                  { "images/knob@1x.png", skintest::png (10, 10, juce::Colours::red) } });

    const auto& image = repo.getImage ("knob");
    EXPECT_EQ (image.getScale(), 2);
    EXPECT_EQ (image.getImage().getWidth(), 20);
    EXPECT_EQ (image.getImage().getPixelAt (10, 10), juce::Colours::red);

    // No suffix: taken as drawn for the display's density.
    const ScopedDisplayScale two (2.0);
    qx::StuffRepository plain;
    load (plain, { { "images/plain.png", skintest::png (30, 16, juce::Colours::green) } });
    EXPECT_EQ (plain.getImage ("plain").getScale(), 2);
    // 30 by 16 pixels at scale 2 cover 15 by 8 drawing units.
    EXPECT_EQ (plain.getImage ("plain").getBounds(), juce::Rectangle<int> (0, 0, 15, 8));
}

TEST (StuffRepository, ReadsPointAndRectangleTables)
{
    qx::StuffRepository repo;
    // A line's name is joined to the folder of its table, so "knob" in "panel/points.txt" is
    // looked up as "/panel/knob". Blanks around names and numbers are ignored, and so is
    // everything from "#" on.
    load (repo, { { "panel/points.txt", skintest::text ("  knob : 12 , 34  # the main knob\n"
                                                        "\n# only a comment\n"
                                                        "7, 8\n"
                                                        "nocomma: 5\n"
                                                        "12: 3\n") },
                  { "rectangles.txt", skintest::text ("screen: 1, 2, 30\n") } });

    EXPECT_EQ (repo.getPoint ("/panel/knob"), juce::Point<int> (12, 34));
    EXPECT_EQ (repo.getPoint ("/panel/"), juce::Point<int> (7, 8)); // no ":": the bare folder
    // A value without a comma is not read as a lone x: the 5 is dropped and the point is the
    // origin.
    EXPECT_EQ (repo.getPoint ("/panel/nocomma"), juce::Point<int> (0, 0));
    EXPECT_EQ (repo.getPoint ("/panel/12"), juce::Point<int> (0, 12)); // the line begins with digits
    // The table lies at the top of the archive, so the name has no folder in front. The fourth
    // number is absent and the height becomes 0.
    EXPECT_EQ (repo.getRectangle ("/screen"), juce::Rectangle<int> (1, 2, 30, 0));
    EXPECT_FALSE (repo.hasPoint ("/panel/missing"));
}

TEST (StuffRepository, FontEntriesNeedTheLowerCaseFolderAndAnyCaseExtension)
{
    juce::MemoryBlock ttf;
    ASSERT_TRUE (juce::File (RXB2_FONT_REGULAR).loadFileAsData (ttf));

    qx::StuffRepository repo;
    // The same valid font goes in under three names, so nothing but the name can decide which one
    // is taken.
    load (repo, { { "fonts/Upper.TTF", ttf }, { "Fonts/Folder.ttf", ttf }, { "fonts/.hidden.ttf", ttf } });

    EXPECT_TRUE (repo.hasTypeface ("Upper"));
    EXPECT_TRUE (repo.hasTypeface ("/fonts/Upper"));
    EXPECT_FALSE (repo.hasTypeface ("/Fonts/Folder"));
    // The list must hold this one name only, which also rules out the file whose name begins with
    // a dot.
    EXPECT_EQ (repo.listTypefaceNames(), juce::StringArray ("/fonts/Upper"));
}

TEST (StuffRepository, AMissingTypefaceGivesTheDefaultFontNotNull)
{
    qx::StuffRepository repo;
    EXPECT_FALSE (repo.hasTypeface ("Myriad Pro Regular"));
    // getTypeface falls back to a default, so a result that is not null says nothing about the
    // archive. Callers that need to know must ask hasTypeface.
    EXPECT_NE (repo.getTypeface ("Myriad Pro Regular"), nullptr);

    const auto font = repo.getFont ("Myriad Pro Regular", 16.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_GT (font.getStringWidthFloat ("panel"), 0.0f);
}

TEST (StuffRepository, SvgEntriesGiveADocumentAndADrawable)
{
    qx::StuffRepository repo;
    load (repo, { { "vector/dot.svg", skintest::text ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                                      "<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#fff\"/></svg>") },
                  { "vector/broken.svg", skintest::text ("no markup here") } });

    EXPECT_TRUE (repo.hasXml ("/vector/dot"));
    EXPECT_NE (repo.getDrawable ("/vector/dot"), nullptr);
    // Text that does not parse as XML leaves no document behind, and loading it does not disturb
    // the valid entry.
    EXPECT_FALSE (repo.hasXml ("/vector/broken"));
    // The folder filter ignores case, but the names come back as they were stored.
    EXPECT_EQ (repo.listXmlNames ("/VECTOR"), juce::StringArray ("/vector/dot"));
}

TEST (StuffRepository, ASecondSpriteUnderTheNameReplacesTheFirst)
{
    qx::StuffRepository repo;
    // The number is the frame count, and it differs between the two sprites so that the lookup
    // shows which one is held.
    repo.addSprite ("/knob", std::make_unique<qx::Sprite> (3));
    repo.addSprite ("/knob", std::make_unique<qx::Sprite> (5));
    ASSERT_NE (repo.getSprite ("/knob"), nullptr);
    EXPECT_EQ (repo.getSprite ("/knob")->getNumFrames(), 5);
    repo.removeSprite ("/knob");
    EXPECT_FALSE (repo.hasSprite ("/knob"));
}

//==============================================================================
TEST (SkinArchive, TheGeneratedArchiveYieldsTheFontsAndIcons)
{
    qx::StuffRepository repo;
    ASSERT_TRUE (repo.loadEncipheredArchive (skintest::skinArchive()));

    for (auto* name : { "Myriad Pro Regular", "Myriad Pro Semibold", "Myriad Pro Bold", "Myriad Web Pro Plain", "Marker Felt Thin" })
    {
        SCOPED_TRACE (name);
        // Has to be checked along with the width below, since a missing typeface would be replaced
        // by the default font and still measure wide enough.
        EXPECT_TRUE (repo.hasTypeface (name));
        EXPECT_GT (repo.getFont (name, 18.0f).getStringWidthFloat ("Fen RXB-2"), 10.0f);
    }

    for (auto* name : { "/vector/trash", "/vector/icons/buttons/close-off", "/vector/icons/buttons/close-on",
                        "/vector/icons/buttons/combo", "/vector/icons/buttons/tick-off", "/vector/icons/buttons/tick-on" })
    {
        SCOPED_TRACE (name);
        // Asserted because the next line uses the pointer.
        ASSERT_NE (repo.getDrawable (name), nullptr);
        EXPECT_FALSE (repo.getDrawable (name)->getDrawableBounds().isEmpty());
    }
}

TEST (SkinArchive, ADamagedOrMissingArchiveIsRefusedAndLoadsNothing)
{
    rxb2test::TempFolder folder;
    juce::MemoryBlock original;
    ASSERT_TRUE (skintest::skinArchive().loadFileAsData (original));

    auto flipped = original;
    // One bit changes in the middle while the length stays the same. The other copy loses just its
    // last byte, so both kinds of damage are as small as they can be.
    static_cast<juce::uint8*> (flipped.getData())[flipped.getSize() / 2] ^= 0x01;
    auto shortened = original;
    shortened.setSize (original.getSize() - 1);

    struct Case
    {
        const char* name;
        juce::File file;
    };
    // Building the table writes the first two files. The third path is never created.
    const Case cases[] = { { "flipped byte", skintest::writeFile (folder / "flipped.bin", flipped) },
                           { "missing byte", skintest::writeFile (folder / "short.bin", shortened) },
                           { "missing file", folder / "none.bin" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh repository for each case, so whatever is found in it can only have come from the
        // refused archive.
        qx::StuffRepository repo;
        EXPECT_FALSE (repo.loadEncipheredArchive (c.file));
        EXPECT_TRUE (repo.listTypefaceNames().isEmpty());
        EXPECT_FALSE (repo.hasDrawable ("/vector/trash"));
    }
}

TEST (StuffRepository, EntriesWhoseNamesAreNotUtf8AreSkipped)
{
    // A name ending in a UTF-8 lead byte was read past its end by the first string operation.
    qx::StuffRepository repo;
    const auto data = skintest::zipWithDamagedName ({ { "images/good.png", skintest::png (4, 4, juce::Colours::red) },
                                                      { "images/bad.png", skintest::png (4, 4, juce::Colours::green) } },
                                                    "images/bad.png");
    repo.loadArchive (data.getData(), data.getSize());
    // Only the damaged entry is lost. The good one beside it still loads.
    EXPECT_TRUE (repo.hasImage ("/images/good"));
    EXPECT_FALSE (repo.hasImage ("/images/bad"));
}

TEST (StuffRepository, FontsFreeTypeCannotOpenAreSkipped)
{
    // JUCE selects the first character map of a font it opens without asking whether FreeType
    // opened a face, or found any map: such a font crashed the process.
    const char sfntHeaderOnly[] = { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    qx::StuffRepository repo;
    // The header is passed with its sizeof, because its zero bytes would end a C string early. The
    // image comes last in the list, so finding it shows that loading went on past both unusable
    // fonts.
    load (repo, { { "fonts/garbage.ttf", skintest::text ("not a font at all") },
                  { "fonts/empty.otf", juce::MemoryBlock (sfntHeaderOnly, sizeof (sfntHeaderOnly)) },
                  { "images/after.png", skintest::png (4, 4, juce::Colours::red) } });
    EXPECT_TRUE (repo.hasImage ("/images/after"));
}
