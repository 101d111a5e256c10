/*
 * Checks the PDF manual from three sides: the build stages it and the installation carries an
 * identical copy, the panel's options point at that installed copy, and its text names what the
 * panel shows. The last check turns the PDF into plain text with an external program, squeezes the
 * white space, and searches the result for fixed captions and for the choice texts the catalog
 * gives. The tests share no state beyond the manual's file name, so they can run in any order.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/parameters/Parameter.h"
#include "product/editor/Editor.h"
#include "product/engine/Catalog.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String manualName ("Tarnwick Fens - User Manual.pdf");

    /** The manual's text as pdftotext reads it, every run of white space made one space; empty
        (with a failure) when pdftotext cannot read it. */
    juce::String manualText (const juce::File& pdf)
    {
        rxb2test::TempFolder folder;
        const auto textFile = folder / "manual.txt";

        juce::ChildProcess pdftotext;
        // The arguments go over as a list, so the spaces in the manual's file name need no
        // quoting.
        if (! pdftotext.start (juce::StringArray { RXB2_PDFTOTEXT, "-enc", "UTF-8", pdf.getFullPathName(), textFile.getFullPathName() }))
        {
            ADD_FAILURE() << "cannot start " << RXB2_PDFTOTEXT;
            return {};
        }

        const auto output = pdftotext.readAllProcessOutput(); // returns when pdftotext has ended
        // The exit code means something only once the process has ended, hence the read to the end
        // of its output first. The file is checked too, because it is what gets loaded below.
        if (pdftotext.getExitCode() != 0 || ! textFile.existsAsFile())
        {
            ADD_FAILURE() << "pdftotext cannot read " << pdf.getFullPathName() << ": " << output;
            return {};
        }

        // The form feed is among the separators because pdftotext puts one between pages. The
        // empty last argument makes quote marks ordinary characters. A caption broken over two
        // lines, such as "HI" and "CUT", comes out as "HI CUT" and can be found.
        auto tokens = juce::StringArray::fromTokens (textFile.loadFileAsString(), " \t\r\n\f", "");
        tokens.removeEmptyStrings();
        return tokens.joinIntoString (" ");
    }

    /** True when the name stands in the text as words of its own: not inside a longer word. */
    bool namesWord (const juce::String& text, const juce::String& name)
    {
        const auto isWordCharacter = [] (juce::juce_wchar c)
        { return juce::CharacterFunctions::isLetterOrDigit (c); };

        // The search respects case and goes on one character after each rejected match, so an
        // early "TAPS" does not hide a later "TAP" that stands alone.
        for (int at = text.indexOf (name); at >= 0; at = text.indexOf (at + 1, name))
        {
            const auto end = at + name.length();
            // An edge counts as a word boundary when the text ends there, or when either of the
            // two characters meeting there is no letter or digit. So ".twp" is found in "name.twp"
            // because the name itself begins with a dot, while "TAP" in "TAPS" fails at its end.
            const bool startsWord = at == 0 || ! isWordCharacter (text[at - 1]) || ! isWordCharacter (name[0]);
            const bool endsWord = end >= text.length() || ! isWordCharacter (text[end]) || ! isWordCharacter (name.getLastCharacter());
            if (startsWord && endsWord)
                return true;
        }

        return false;
    }

    bool startsWithPdfHeader (const juce::File& file)
    {
        juce::MemoryBlock head;
        juce::FileInputStream in (file);
        // A file shorter than five bytes gives a smaller count and so fails here, before the text
        // is compared.
        return in.openedOk() && in.readIntoMemoryBlock (head, 5) == 5 && head.toString() == "%PDF-";
    }
}

TEST (UserManual, TheBuildStagesAPdfThatTheInstallationCarries)
{
    const auto staged = rxb2test::InstalledProduct::stagingFolder().getChildFile (manualName);
    ASSERT_TRUE (staged.existsAsFile()) << staged.getFullPathName();
    EXPECT_TRUE (startsWithPdfHeader (staged));

    rxb2test::InstalledProduct product;
    const auto installed = product.installed (manualName);
    ASSERT_TRUE (installed.existsAsFile());
    // Comparing the whole content also catches an installed manual left over from another build,
    // which the header check alone would pass.
    EXPECT_TRUE (installed.hasIdenticalContentTo (staged));
}

TEST (UserManual, ThePanelsManualEntryNamesTheInstalledFile)
{
    if (! rxb2test::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    rxb2test::InstalledProduct product;
    Core core;
    ASSERT_TRUE (Editor::checkGraphicResources());

    Editor editor (core);
    const juce::File opened (editor.getEditorOptions().manualFile);
    EXPECT_EQ (opened, product.installed (manualName));
    EXPECT_TRUE (opened.existsAsFile());
}

TEST (UserManual, NamesEveryControlAndCommandOfThePanel)
{
    const auto text = manualText (rxb2test::InstalledProduct::stagingFolder().getChildFile (manualName));
    // Stops here on empty text. Going on would report every name below as missing and bury the
    // real failure.
    ASSERT_FALSE (text.isEmpty());

    // What the panel, its toolbar, menus and windows show, as they show it.
    struct Name
    {
        const char* where;
        const char* text;
    };
    // The first text only labels a failure, the second is what is searched for. A caption added to
    // the panel or renamed there has to be changed here by hand, unlike the list choices further
    // down, which are read from the catalog.
    const Name names[] = {
        { "section heading", "INPUT" },
        { "section heading", "DRY" },
        { "section heading", "WET" },
        { "section heading", "OUTPUT" },
        { "section heading", "TAPS" },
        { "section heading", "REGENERATION" },
        { "section heading", "DELAY" },
        { "knob caption", "LEVEL" },
        { "knob caption", "LEFT" },
        { "knob caption", "RIGHT" },
        { "knob caption", "AGE" },
        { "knob caption", "QUANTIZE" },
        { "knob caption", "HI CUT" },
        { "knob caption", "TAP" },
        { "knob caption", "TIME" },
        { "knob caption", "SWEEP MIX" },
        { "knob caption", "SWEEP" },
        { "knob caption", "SWEEP MOD" },
        { "switch caption", "MONO" },
        { "switch caption", "STEREO" },
        { "switch caption", "POWER" },
        { "switch caption", "LINK" },
        { "switch caption", "MODE" },
        { "switch caption", "DIVISION" },
        { "meter caption", "dB" },
        { "mode display", "STD" },
        { "mode display", "WIDE" },
        { "mode display", "SYNC" },
        { "stereo display", "CROSS" },
        { "stereo display", "VERB" },
        { "toolbar", "SAVE" },
        { "toolbar", "SAVE AS" },
        { "toolbar", "Undo" },
        { "preset menu", "Rename" },
        { "preset menu", "Delete" },
        { "preset menu", "Save as Initial Preset" },
        { "preset menu", "Restore Initial Preset to default settings" },
        { "preset menu", "Initial Preset" },
        { "menu", "Ver." },
        { "menu", "Manual" },
        { "menu", "Preferences" },
        { "menu", "Reveal user data files" },
        { "menu", "Reveal plug-in folder" },
        { "menu", "Add Scribble" },
        { "menu", "Copy current state" },
        { "menu", "Paste current state" },
        { "menu", "Export..." },
        { "menu", "Current state" },
        { "menu", "All presets" },
        { "menu", "Import preset(s)" },
        { "preset files", ".twp" },
        { "scribble menu", "Set Text..." },
        { "scribble menu", "Size" },
        { "scribble menu", "Tiny" },
        { "scribble menu", "Small" },
        { "scribble menu", "Normal" },
        { "scribble menu", "Big" },
        { "scribble menu", "Huge" },
        { "scribble menu", "Duplicate" },
        { "preferences", "Ask confirmation when losing unsaved changes" },
        { "preferences", "Ask confirmation when overwriting another preset" },
        { "preferences", "Show scribbles" },
        { "preferences", "Zoom:" },
    };

    // A non-fatal check, so one run lists all the names the manual lacks.
    for (const auto& name : names)
        EXPECT_TRUE (namesWord (text, name.text)) << name.where << ": " << name.text;

    // The choices of the list parameters, as the catalog names them (the division menu shows these).
    Catalog catalog;
    for (const auto* parameter : { "delay_mode", "regen_stereo_mode", "delay_synced" })
    {
        auto* found = catalog.findParameter (Catalog::effectId, parameter);
        // Fatal, because the pointer is followed in the next loop.
        ASSERT_NE (found, nullptr) << parameter;
        for (const auto& choice : found->getStateTexts())
            EXPECT_TRUE (namesWord (text, choice)) << parameter << ": " << choice;
    }
}
