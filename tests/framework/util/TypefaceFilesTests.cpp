/*
 * Runs the typeface file functions against real files in a temporary folder. The first test
 * exports a font found on the machine, reads it back through juce::CustomTypeface, then renames it
 * and reads it again; it is skipped when no family is installed. The second builds typeface
 * streams field by field and checks that the rename refuses a damaged file and leaves its bytes
 * unchanged, but takes a well-formed one without glyphs.
 */
#include "framework/util/TypefaceFiles.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock gzipped (std::function<void (juce::OutputStream&)> write)
    {
        juce::MemoryOutputStream out;
        {
            // The compressor writes its last data when it is destroyed, so this block must end
            // before the memory is copied; otherwise the stream would be cut short.
            juce::GZIPCompressorOutputStream gz (out);
            write (gz);
        }
        return out.getMemoryBlock();
    }

    // Sets style only when a family is returned. Families that report no styles are passed over,
    // and an empty result means none was usable.
    juce::String anyInstalledFamily (juce::String& style)
    {
        for (const auto& family : juce::Font::findAllTypefaceNames())
        {
            const auto styles = juce::Font::findAllTypefaceStyles (family);

            if (! styles.isEmpty())
            {
                style = styles[0];
                return family;
            }
        }

        return {};
    }
}

TEST (TypefaceFiles, ExportAndRenameRoundTrip)
{
    juce::String style;
    const auto family = anyInstalledFamily (style);

    if (family.isEmpty())
        GTEST_SKIP() << "no typeface installed";

    rxb2test::TempFolder temp;
    const auto file = temp / "Exported.typeface";

    EXPECT_TRUE (qx::isTypefaceInstalled (family, style));
    EXPECT_FALSE (qx::isTypefaceInstalled (family, "No Such Style"));
    // Comes before the successful export, so the file's absence shows that a failed one leaves
    // nothing behind.
    EXPECT_FALSE (qx::exportInstalledTypeface ("No Such Family", style, file));
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (qx::exportInstalledTypeface (family, style, file));
    {
        // The block closes the input stream before the file is rewritten below. The typeface takes
        // its name from the file name without the extension.
        juce::FileInputStream in (file);
        juce::CustomTypeface read (in);
        EXPECT_EQ (read.getName(), "Exported");
        EXPECT_EQ (read.getStyle(), "Regular");
    }

    // The number holds style bits, 1 for bold and 2 for italic: 3 reads back as Bold Italic, 1 as
    // Bold further down.
    ASSERT_TRUE (qx::renameTypefaceFile (3, file, "Renamed"));
    {
        juce::FileInputStream in (file);
        juce::CustomTypeface read (in);
        EXPECT_EQ (read.getName(), "Renamed");
        EXPECT_EQ (read.getStyle(), "Bold Italic");
    }

    const qx::CharacterRange ranges[] = { { 'A', 3 }, { 0, 0 }, { 'x', 1 } };
    const auto partial = temp / "Partial.typeface";
    ASSERT_TRUE (qx::exportInstalledTypefaceRanges (family, style, 1, ranges, partial));
    juce::FileInputStream in (partial);
    juce::CustomTypeface read (in);
    EXPECT_EQ (read.getStyle(), "Bold");
}

TEST (TypefaceFiles, DamagedFilesAreRefusedAndKept)
{
    rxb2test::TempFolder temp;

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
    };
    const Case cases[] = {
        { "not gzip at all", juce::MemoryBlock ("plain text", 10) },
        { "empty", juce::MemoryBlock() },
        { "a glyph count far beyond the data", gzipped ([] (juce::OutputStream& out)
                                                        {
                // The fields in the order CustomTypeface reads them: name, bold, italic, ascent,
                // default character, glyph count.
                out.writeString ("Evil");
                out.writeBool (false);
                out.writeBool (false);
                out.writeFloat (0.8f);
                out.writeShort (' ');
                // The largest int, with no glyph data after it.
                out.writeInt (0x7fffffff); }) },
        { "a negative glyph count", gzipped ([] (juce::OutputStream& out)
                                             {
                out.writeString ("Evil");
                out.writeBool (false);
                out.writeBool (false);
                out.writeFloat (0.8f);
                out.writeShort (' ');
                out.writeInt (-5); }) },
        { "a kerning count beyond the data", gzipped ([] (juce::OutputStream& out)
                                                      {
                out.writeString ("Evil");
                out.writeBool (false);
                out.writeBool (false);
                out.writeFloat (0.8f);
                out.writeShort (' ');
                // No glyphs, so the next int is read as the number of kerning pairs, and the
                // stream ends right after it.
                out.writeInt (0);
                out.writeInt (100000000); }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / "damaged.typeface";
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        EXPECT_FALSE (qx::renameTypefaceFile (0, file, "X"));

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, c.content);
    }

    EXPECT_FALSE (qx::renameTypefaceFile (0, temp / "missing.typeface", "X"));

    // A well-formed file without glyphs is accepted.
    const auto file = temp / "empty-font.typeface";
    const auto valid = gzipped ([] (juce::OutputStream& out)
                                {
        out.writeString ("Fine");
        out.writeBool (false);
        out.writeBool (false);
        out.writeFloat (0.8f);
        out.writeShort (' ');
        out.writeInt (0);
        out.writeInt (0); });
    ASSERT_TRUE (file.replaceWithData (valid.getData(), valid.getSize()));
    // An empty name falls back to the file name, giving empty-font.
    EXPECT_TRUE (qx::renameTypefaceFile (2, file, {}));
    juce::FileInputStream in (file);
    juce::CustomTypeface read (in);
    EXPECT_EQ (read.getName(), "empty-font");
    EXPECT_EQ (read.getStyle(), "Italic");
}
