/*
 * Cuts text into words, blanks and line breaks, lays these tokens out in lines and checks the
 * result, also through a scrolling component. setText measures the tokens with a font, and layout
 * then gives them a line and an x for a width. Widths depend on the fonts installed, so the
 * wrapping test derives its limit from a measured word and not from a fixed number.
 */
#include "gui/layout/LayoutTokens.h"

#include <gtest/gtest.h>

namespace
{
    // Shared by the tests so that the line height expected from this font is that of the measured
    // tokens.
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
}

TEST (LayoutTokenList, SplitsWordsBlanksAndLineBreaks)
{
    struct Case
    {
        const char* text;
        int tokens;
        bool lastIsWhitespace;
    };

    constexpr Case cases[] = {
        { "one two\n", 4, false }, // word, blank, word, break: the final break counts for the height
        { "one two ", 4, true },   // a final run of blanks is whitespace
        { "a\r\nb", 3, false },    // CR LF is one break
        { "a\n\nb", 4, false },
        { "", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        qx::LayoutTokenList list;
        list.setText (c.text, font, juce::Colours::black, false);
        ASSERT_EQ (list.size(), c.tokens);

        // The empty text yields no tokens, and index -1 must not be read.
        if (c.tokens > 0)
        {
            EXPECT_EQ (list[c.tokens - 1]->isWhitespace, c.lastIsWhitespace);
        }
    }

    qx::LayoutTokenList list;
    list.setText ("one two\n", font, juce::Colours::black, false);
    // The tokens are word, blank, word and break, so index 1 is the blank and index 3 the break.
    EXPECT_TRUE (list[1]->isWhitespace);
    EXPECT_EQ (list[3]->width, 0);
    EXPECT_TRUE (list[3]->endsLine);
}

TEST (LayoutTokenList, AWordWiderThanTheWidthStandsAloneUnsplit)
{
    qx::LayoutTokenList list;
    list.setText ("a extraordinarily b", font, juce::Colours::black, false);
    // Index 2 is the long word, after "a" and a blank. Half its measured width is too narrow for
    // it with whatever font is found.
    const auto wordWidth = list[2]->width;
    list.layout (wordWidth / 2, juce::Justification::left);

    EXPECT_EQ (list.getNumLines(), 3);
    EXPECT_EQ (list[2]->line, 1);
    EXPECT_EQ (list[2]->x, 0);
    EXPECT_EQ (list[2]->width, wordWidth);
    EXPECT_EQ (list[4]->line, 2);
    // "a", the long word and "b" take a line each, and a line is as high as the rounded font
    // height.
    EXPECT_EQ (list.getHeight(), 3 * juce::roundToInt (font.getHeight()));
}

TEST (LayoutTokenList, ClearKeepsTheLayoutWidth)
{
    qx::LayoutTokenList list;
    list.setText ("abc", font, juce::Colours::black, false);
    list.layout (100, juce::Justification::centred);
    // New text replaces the old tokens, yet the width of 100 from the earlier layout has to stay.
    list.setText ("new text", font, juce::Colours::black, true);
    EXPECT_EQ (list.getLayoutWidth(), 100);

    qx::LayoutScrollComponent scroller ("credits", juce::Justification::centred);
    scroller.setSize (100, 50);
    // Setting the text on the token list directly goes past the component, which therefore gets no
    // chance to react to it.
    scroller.tokens.setText ("x", font, juce::Colours::black, false);
    scroller.resized(); // width unchanged: not laid out again
    EXPECT_EQ (scroller.tokens.getLayoutWidth(), 100);
    // The margin narrows the space for text, so the tokens are laid out again at 100 - 10 = 90.
    scroller.setMarginLeft (10);
    EXPECT_EQ (scroller.tokens.getLayoutWidth(), 90);
}

TEST (LayoutTokens, ALineBreakTokenHasNoWidthAndBlanksAreNeverPainted)
{
    qx::TextLayoutToken lineBreak ("\n", font, juce::Colours::black, false, false);
    EXPECT_EQ (lineBreak.width, 0);
    EXPECT_TRUE (lineBreak.endsLine);

    qx::TextLayoutToken blanks ("   ", font, juce::Colours::red, true, false);
    // No layout runs on this single token, so its line height is set by hand before it is painted.
    blanks.lineHeight = blanks.height;
    // The image starts cleared, so a pixel with any alpha would have come from the paint call.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    blanks.paint (g, 0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
