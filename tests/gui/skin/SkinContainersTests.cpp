/*
 * Checks the skin's container files from three sides: the registry that lists them, the presence
 * check and archive that read them, and the generator program that writes them. The presence check
 * looks for an entry's path below one box folder, so tests choose between good and damaged files
 * by switching that folder. The folder and the digest switch outlast a test, which is why tests
 * that change them set them back at the end. Drawing is checked by comparing pixels with single
 * frames, and the generator by comparing the output of two runs byte for byte.
 */
#include "gui/lookandfeel/BoxLookAndFeels.h"
#include "product/editor/SkinRegistry.h"
#include "tests/gui/SkinFixtures.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <string>

namespace
{
    /** The 74 container folders in registration order, as the panel's table lists them. */
    juce::StringArray expectedFolders()
    {
        juce::StringArray folders { "scribble", "", "delay/fixed", "delay/mix", "delay/mode", "delay/sync_labels",
                                    "delay/sweep", "delay/sweep_mod", "input/level" };
        // These eight meter folders follow the nine above, so the next block starts at index 17.
        for (auto* led : { "led00", "led03", "led06", "led10", "led16", "led23", "led30", "led36" })
            folders.add (juce::String ("input/meter/") + led);
        folders.addArray ({ "input/mode/led", "input/mode/sw", "output/age", "output/dry_l", "output/dry_r", "output/level",
                            "output/link_dry/led", "output/link_dry/sw", "output/link_wet/led", "output/link_wet/sw",
                            "output/wet_l", "output/wet_r", "regen/hi_cut", "regen/level", "regen/power/led", "regen/power/sw",
                            "regen/stereo_mode", "regen/tap", "tap/link/led", "tap/link/sw", "tap/quantize" });
        // The kind changes fastest, then the side, then the row, so each row takes six places. Row
        // 1 left fills 38 to 40, row 1 right 41 to 43, and row 6 right ends at 73.
        for (int row = 1; row <= 6; ++row)
            for (auto* side : { "left", "right" })
                for (auto* kind : { "assign", "powerL", "powerR" })
                    folders.add ("tap/row" + juce::String (row) + "/" + side + "/" + kind);
        return folders;
    }

    // Cuts at the last slash, so "delay/fixed/x.box" gives "delay/fixed". A path without a slash
    // belongs to the top folder and gives an empty name.
    juce::String folderOf (const juce::String& path)
    {
        return path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String();
    }

    /** Points the box folder at the generated containers for the test's lifetime. */
    struct GeneratedBoxFolder
    {
        GeneratedBoxFolder() { qx::box::setFolder (skintest::boxFolder().getFullPathName()); }
        // The folder in effect before is not remembered. Leaving the scope sets the generated
        // folder again, the same state in which the tests that switch folders by hand end.
        ~GeneratedBoxFolder() { qx::box::setFolder (skintest::boxFolder().getFullPathName()); }
    };
}

TEST (SkinRegistry, HoldsThe74ContainersInTableOrder)
{
    const auto& registry = qx::box::getResourceRegistry();
    const auto folders = expectedFolders();
    // Both sizes are asserted, not just expected, because the loop below indexes both lists up to
    // 73.
    ASSERT_EQ (folders.size(), 74);
    ASSERT_EQ (registry.size(), 74u);

    for (int i = 0; i < 74; ++i)
    {
        const auto* entry = registry[(size_t) i];
        const juce::String path (entry->path);
        SCOPED_TRACE (path);
        EXPECT_EQ (folderOf (path), folders[i]);
        // The file name is the digest itself plus ".box", so a container's path changes whenever
        // its digest does.
        EXPECT_EQ (path.fromLastOccurrenceOf ("/", false, false), juce::String (entry->digest) + ".box");
        EXPECT_EQ (juce::String (entry->digest).length(), 32);
        EXPECT_TRUE (juce::String (entry->digest).containsOnly ("0123456789abcdef"));
    }

    // Compares pointers, so the named accessors must hand out the registry's own entries and not
    // equal copies. The indices follow from the folder list: 9 + 8 + 21 folders come before the
    // tap rows, which puts row 1 left "assign" at 38.
    EXPECT_EQ (skin::tap_row1_left_assign::getEntry(), registry[38]);
    EXPECT_EQ (skin::tap_row1_left_powerR::getEntry(), registry[40]);
    EXPECT_EQ (skin::tap_row1_right_assign::getEntry(), registry[41]);
    EXPECT_EQ (skin::tap_row6_right_powerR::getEntry(), registry[73]);
    EXPECT_EQ (skin::input_mode_led::getEntry(), registry[17]);
    EXPECT_EQ (juce::String (skin::root::getPath()), juce::String (skin::root::getDigest()) + ".box");
}

TEST (SkinRegistry, EveryGeneratedContainerPassesItsCheck)
{
    const GeneratedBoxFolder folder;

    for (auto* entry : qx::box::getResourceRegistry())
    {
        SCOPED_TRACE (entry->path);
        EXPECT_TRUE (qx::box::isResourceFilePresent (entry));
        // The recorded size is compared separately, so a wrong size in the table shows up as such
        // and not just as a failed check.
        EXPECT_EQ (qx::box::getResourceFile (entry).getSize(), (juce::int64) entry->size);
    }

    EXPECT_TRUE (skin::input_mode_led::isPresent());
    EXPECT_TRUE (skin::delay_fixed::isPresent());
}

// Makes two damaged copies of the whole set, one with a changed bit and one with a byte cut out,
// and expects each file in both to be refused. It then mends one file to show that the refusal is
// remembered by path.
TEST (SkinRegistry, AFlippedOrMissingByteInAnyContainerFailsTheCheckForGood)
{
    rxb2test::TempFolder flippedFolder, shortFolder;

    for (auto* entry : qx::box::getResourceRegistry())
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (skintest::boxFolder().getChildFile (entry->path).loadFileAsData (data));

        auto flipped = data;
        // The place scales with the file, so it lies inside a container of whatever size: 1100
        // bytes give byte 700. Changing one bit keeps the length, which leaves the digest as the
        // only way to notice.
        static_cast<juce::uint8*> (flipped.getData())[(flipped.getSize() * 7) / 11] ^= 0x20;
        skintest::writeFile (flippedFolder.get().getChildFile (entry->path), flipped);

        auto shortened = data;
        // Taking one byte out a third of the way in makes the file one byte shorter than its entry
        // says.
        shortened.removeSection (data.getSize() / 3, 1);
        skintest::writeFile (shortFolder.get().getChildFile (entry->path), shortened);
    }

    for (const auto* damaged : { &flippedFolder, &shortFolder })
    {
        // Answers are cached by full path, so each kind of damage has a folder of its own.
        // Overwriting the files in a single folder would bring back the answers of the first
        // round.
        qx::box::setFolder (damaged->get().getFullPathName());

        for (auto* entry : qx::box::getResourceRegistry())
        {
            SCOPED_TRACE (entry->path);
            EXPECT_FALSE (qx::box::isResourceFilePresent (entry));
        }
    }

    // Repairing a file does not change the cached answer.
    qx::box::setFolder (flippedFolder.get().getFullPathName());
    // The loop above has already checked this entry in this folder, so a failed answer is cached
    // for its path before the file is mended.
    const auto* entry = skin::delay_fixed::getEntry();
    const auto repaired = flippedFolder.get().getChildFile (entry->path);
    skintest::boxFolder().getChildFile (entry->path).copyFileTo (repaired);
    EXPECT_FALSE (qx::box::isResourceFilePresent (entry));
    EXPECT_TRUE (qx::box::isCheckCached (repaired.getFullPathName()));
    // The uncached check reads the mended file and passes, which proves that the refusal above
    // comes from the cache and not from a bad copy.
    EXPECT_TRUE (qx::box::isResourceFilePresentUncached (entry));

    // No guard object is used in this test, so the generated folder is set by hand for the tests
    // that follow.
    qx::box::setFolder (skintest::boxFolder().getFullPathName());
}

TEST (SkinRegistry, WithoutDigestCheckingTheSizeAloneDecides)
{
    rxb2test::TempFolder folder;
    const auto* entry = skin::regen_tap::getEntry();
    juce::MemoryBlock data;
    ASSERT_TRUE (skintest::boxFolder().getChildFile (entry->path).loadFileAsData (data));
    // Inverts one byte and leaves the length alone, so the digest no longer fits while the size
    // still does. The file must be longer than 100 bytes.
    static_cast<juce::uint8*> (data.getData())[100] ^= 0xff;
    skintest::writeFile (folder.get().getChildFile (entry->path), data);

    qx::box::setFolder (folder.get().getFullPathName());
    EXPECT_FALSE (qx::box::isResourceFilePresentUncached (entry));
    // The same file is asked about twice with only this switch changed. The uncached check is
    // needed here, as a remembered answer would hide the difference.
    qx::box::setDigestChecking (false);
    EXPECT_TRUE (qx::box::isResourceFilePresentUncached (entry));
    // The switch stays as it was last set, so digest checking has to be on again before other
    // tests run.
    qx::box::setDigestChecking (true);
    qx::box::setFolder (skintest::boxFolder().getFullPathName());
}

//==============================================================================
TEST (SkinContainers, HoldTheFramesAndStatesThePanelDraws)
{
    const GeneratedBoxFolder folder;

    struct Case
    {
        const qx::box::ResourceEntry* entry;
        // A count of 0 marks a container without numbered frames. Such a row must name an image,
        // because the lookup would otherwise ask for frame -1.
        int frames;
        // In drawing units, not pixels: at scale 2 a width of 61 stands for about 122 pixels.
        int width, height;
        // The still image to fetch, or null to fetch the last frame instead.
        const char* image;
    };
    const Case cases[] = {
        { skin::delay_fixed::getEntry(), 101, 61, 61, nullptr },
        { skin::regen_tap::getEntry(), 101, 61, 61, nullptr },
        { skin::input_meter_led00::getEntry(), 2, 18, 17, nullptr },
        { skin::delay_mode::getEntry(), 3, 28, 41, nullptr },
        { skin::regen_stereo_mode::getEntry(), 3, 28, 41, nullptr },
        { skin::delay_sync_labels::getEntry(), 11, 44, 17, nullptr },
        { skin::regen_power_sw::getEntry(), 0, 28, 41, "up" },
        { skin::input_mode_sw::getEntry(), 0, 28, 41, "down" },
        { skin::tap_row3_left_assign::getEntry(), 0, 40, 30, "right" },
        { skin::tap_row3_right_powerL::getEntry(), 0, 28, 30, "on" },
        { skin::root::getEntry(), 0, 1000, 250, "background" },
        { skin::scribble::getEntry(), 0, 12, 30, "tape_start" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry->path);
        qx::box::BoxArchive archive (qx::box::getResourceFile (c.entry), *c.entry);
        EXPECT_EQ (archive.getFrameCount(), c.frames);
        // Frames count from 0, so a container of 101 is asked for frame 100. Fetching the last one
        // shows that the strip reaches its full length.
        const auto image = c.image != nullptr ? archive.getImage (c.image) : archive.getFrameImage (c.frames - 1);
        ASSERT_FALSE (image.isNull());
        EXPECT_EQ (image.getScale(), 2);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
    }
}

TEST (SkinContainers, TheScribbleContainerHoldsTapeAndTheEncipheredHandwriting)
{
    const GeneratedBoxFolder folder;
    auto& archive = skin::scribble::getArchive();

    for (auto* name : { "scribble", "tape_start", "tape_mid", "tape_end" })
        EXPECT_FALSE (archive.getImage (name).isNull()) << name;

    ASSERT_TRUE (archive.hasTypeface ("Marker Felt Thin"));
    const auto typeface = archive.getTypeface ("Marker Felt Thin");
    ASSERT_NE (typeface, nullptr);
    EXPECT_GT (archive.getFont ("Marker Felt Thin", 22.0f).getStringWidthFloat ("New scribble"), 40.0f);
}

// Draws a real slider through the look-and-feel and compares it pixel by pixel with single frames.
// With 101 frames the value 0.5 falls on 0.5 * 100 = 50.
TEST (SkinContainers, AKnobSnapshotAtHalfWayShowsFrame50)
{
    const GeneratedBoxFolder folder;
    auto& archive = skin::delay_fixed::getArchive();
    qx::box::KnobLaF lookAndFeel (archive);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    // The same size as a frame in drawing units, so the frame lands on the knob without being
    // resized and an exact comparison is possible.
    knob.setBounds (0, 0, 61, 61);

    const auto snapshot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    // A component does not own its look-and-feel, so the knob lets go of it as soon as the pixels
    // are taken.
    knob.setLookAndFeel (nullptr);

    // Draws a frame at the origin of a cleared 61 by 61 image at scale 1, the same conditions as
    // the snapshot.
    auto render = [&archive] (int frame)
    {
        juce::Image image (juce::Image::ARGB, 61, 61, true);
        juce::Graphics g (image);
        archive.getFrameImage (frame).drawAt (g, 0.0f, 0.0f);
        return image;
    };

    // Walks the size of the first image, so both images should be equally large.
    auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    ASSERT_EQ (snapshot.getWidth(), 61);
    EXPECT_EQ (differingPixels (snapshot, render (50)), 0);
    // Frames ten steps to either side must look clearly different. Without this, a strip of
    // identical frames would also pass the comparison with frame 50.
    EXPECT_GT (differingPixels (snapshot, render (40)), 20);
    EXPECT_GT (differingPixels (snapshot, render (60)), 20);
}

TEST (SkinContainers, PreviewOfTheBackgroundAndAKnobStripIsSaved)
{
    const GeneratedBoxFolder folder;
    const juce::File preview (RXB2_SKIN_PREVIEW_DIR);
    preview.createDirectory();

    const auto background = skin::root::getArchive().getImage ("background");
    ASSERT_FALSE (background.isNull());
    const auto backgroundFile = preview.getChildFile ("background.png");
    // A FileOutputStream opened on an existing file appends to it, so a picture from an earlier
    // run has to go first.
    backgroundFile.deleteFile();
    {
        // The inner block closes the stream, so the file is complete before the test goes on.
        juce::FileOutputStream out (backgroundFile);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (background.getImage(), out));
    }

    // Eleven frames of the delay-time knob (0, 10, ... 100) side by side at their drawn density.
    auto& knobs = skin::delay_fixed::getArchive();
    // Takes the width of the underlying image in pixels, not the 61 drawing units, so the strip
    // keeps the full detail of the frames.
    const auto frameSize = knobs.getFrameImage (0).getImage().getWidth();
    juce::Image strip (juce::Image::ARGB, frameSize * 11, frameSize, true);
    {
        // The drawing context ends with this block, before the strip is encoded below.
        juce::Graphics g (strip);
        g.fillAll (juce::Colour (0xff282828));
        for (int i = 0; i <= 10; ++i)
            g.drawImageAt (knobs.getFrameImage (i * 10).getImage(), i * frameSize, 0);
    }

    const auto stripFile = preview.getChildFile ("knob_strip.png");
    stripFile.deleteFile();
    juce::FileOutputStream out (stripFile);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
}

//==============================================================================
TEST (SkinGenerator, TwoRunsGiveTheSameBytesInAnyTimeZone)
{
    rxb2test::TempFolder first, second;

    // Runs the generator as a child process that writes into "data" and "generated" below the
    // given root. The wait has no time limit (-1), and only an exit code of 0 counts as success.
    auto run = [] (const juce::File& root)
    {
        juce::ChildProcess process;
        juce::StringArray command { RXB2_SKINGEN_PATH, "--data", root.getChildFile ("data").getFullPathName(),
                                    "--generated", root.getChildFile ("generated").getFullPathName(),
                                    "--regular", RXB2_FONT_REGULAR, "--semibold", RXB2_FONT_SEMIBOLD,
                                    "--bold", RXB2_FONT_BOLD, "--marker", RXB2_FONT_MARKER,
                                    "--licence", juce::String ("OpenSans-copyright.txt=") + RXB2_LICENCE_OPEN_SANS,
                                    "--licence", juce::String ("ComicNeue-copyright.txt=") + RXB2_LICENCE_COMIC_NEUE };
        return process.start (command) && process.waitForProcessToFinish (-1) && process.getExitCode() == 0;
    };

    ASSERT_TRUE (run (first.get()));
    {
        // The second run in a far-away time zone: zip time stamps must not depend on it.
        const auto* old = std::getenv ("TZ");
        // Copied before setenv, which may invalidate the pointer that getenv returned. The pointer
        // itself is later only tested for null, to tell an unset variable from an empty one.
        const std::string saved = old != nullptr ? old : "";
        ::setenv ("TZ", "Pacific/Kiritimati", 1);
        // The child inherits the changed environment. The result is kept and asserted only after
        // TZ is put back, because a failing ASSERT leaves the test at once and would skip the
        // restoring.
        const bool ok = run (second.get());
        if (old != nullptr)
            ::setenv ("TZ", saved.c_str(), 1);
        else
            ::unsetenv ("TZ");
        ASSERT_TRUE (ok);
    }

    auto files = first.get().findChildFiles (juce::File::findFiles, true);
    // 74 + 1 + 2 makes 77 files, hence more than 76. The check also keeps the loop below from
    // passing on an empty folder.
    ASSERT_GT (files.size(), 76); // 74 containers, the archive, two generated sources

    for (const auto& file : files)
    {
        const auto relative = file.getRelativePathFrom (first.get());
        SCOPED_TRACE (relative);
        const auto twin = second.get().getChildFile (relative);
        ASSERT_TRUE (twin.existsAsFile());
        EXPECT_TRUE (file.hasIdenticalContentTo (twin));
    }

    // And the build's own containers are the same bytes (same fonts, same code).
    EXPECT_TRUE (first.get().getChildFile ("data/box_main.bin").hasIdenticalContentTo (skintest::skinArchive()));
    EXPECT_TRUE (first.get().getChildFile ("generated/SkinRegistry.cpp").hasIdenticalContentTo (skintest::dataDir().getSiblingFile ("skin/generated/SkinRegistry.cpp")));
}
