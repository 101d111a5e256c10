#pragma once

#include "gui/skin/HiDpiImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{

    /** One piece of a rich-text flow: a run of text or an image. Its size is known from construction;
    the flow writes its position, line and line height. Message thread. */
    class LayoutToken
    {
    public:
        explicit LayoutToken (bool whitespace) noexcept : isWhitespace (whitespace) {}
        virtual ~LayoutToken() = default;

        /** Draws the token with the flow's origin at (originX, originY). */
        virtual void paint (juce::Graphics& g, int originX, int originY) = 0;

        int x = 0, y = 0, width = 0, height = 0;
        int line = 0, lineHeight = 0;
        bool isWhitespace = false;
        bool endsLine = false;
    };

    /** A run of text in one font and colour. A text holding a CR or LF ends its line. */
    class TextLayoutToken : public LayoutToken
    {
    public:
        TextLayoutToken (const juce::String& text, const juce::Font& font, juce::Colour colour, bool isWhitespace, bool centredVertically);

        void paint (juce::Graphics& g, int originX, int originY) override;

        const juce::String text;
        const juce::Font font;
        const juce::Colour colour;
        const bool centredVertically;
    };

    /** An image at its logical size; it always ends its line, and the flow centres it. */
    class ImageLayoutToken : public LayoutToken
    {
    public:
        explicit ImageLayoutToken (const HiDpiImage& image);

        void paint (juce::Graphics& g, int originX, int originY) override;

        const HiDpiImage image;
    };

    /** A flow of layout tokens, broken into lines at a width. Message thread; allocates. */
    class LayoutTokenList
    {
    public:
        /** Deletes every token; the layout width is kept. */
        void clear();

        void setText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool centredVertically);

        /** Splits the text into words, runs of blanks and line breaks (CR LF is one break). */
        void addText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool centredVertically);
        void addImage (const HiDpiImage& image);

        /** Breaks the tokens into lines of at most `width` (a word wider stands alone; blanks hang
        past the edge) and justifies them; returns the width. */
        int layout (int width, juce::Justification justification);
        int getLayoutWidth() const noexcept { return layoutWidth; }
        int getNumLines() const noexcept { return numLines; }

        /** Extent of the non-whitespace tokens. */
        int getHeight() const;
        int getWidth() const;
        int getLineWidth (int line) const;

        /** Paints every token at the origin, last token first. */
        void paint (juce::Graphics& g, int x, int y) const;
        /** Paints the laid-out flow justified within the rectangle. */
        void paintIn (juce::Graphics& g, int x, int y, int width, int height, juce::Justification justification) const;

        int size() const noexcept { return tokens.size(); }
        LayoutToken* operator[] (int index) const noexcept { return tokens[index]; }

    private:
        juce::OwnedArray<LayoutToken> tokens;
        int numLines = 0;
        int layoutWidth = -1;
    };

    /** Scrolls a token flow upwards like a credits roll, optionally on a timer and by dragging.
    Message thread. */
    class LayoutScrollComponent : public juce::Component,
                                  private juce::Timer
    {
    public:
        LayoutScrollComponent (const juce::String& name, juce::Justification justification);
        ~LayoutScrollComponent() override;

        void setMarginTop (int value);
        void setMarginBottom (int value);
        void setMarginLeft (int value);
        void setMarginRight (int value);
        void setBackgroundColour (juce::Colour colour);
        void setFadeHeight (int pixels);
        void setDragScrollEnabled (bool enabled) noexcept { dragScroll = enabled; }
        /** Ignored when <= 0 or unchanged; a running timer restarts with the new interval. */
        void setScrollInterval (int milliseconds);
        void setAutoScroll (bool enabled);
        int getScrollOffset() const noexcept { return scrollOffset; }

        void resized() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        /** The flow; owners fill it with setText, addText and addImage. */
        LayoutTokenList tokens;

    private:
        void timerCallback() override;
        void setMargin (int& margin, int value);

        bool autoScroll = false;
        int scrollInterval = 50;
        int fadeHeight = 0;
        bool dragScroll = false;
        int scrollOffset = 0;
        int offsetAtDragStart = 0;
        int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
        juce::Colour backgroundColour { 0x00000000 };
        juce::Justification justification;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutScrollComponent)
    };

} // namespace qx
