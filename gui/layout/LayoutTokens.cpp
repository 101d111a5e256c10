/*
 * Breaks a mix of styled text and images into lines and paints them, either inside a rectangle or
 * as a vertically scrolling roll. Text is cut into words, runs of blanks and line breaks, measured
 * once on construction; layout() then gives the tokens their position, line and line height, which
 * painting only reads. So the order is fill, lay out, paint. The scrolling component lays out
 * again when its inner width changes, and its timer and the mouse both move one shared scroll
 * offset.
 */
#include "gui/layout/LayoutTokens.h"

namespace qx
{

    namespace
    {
        bool isLineBreakOnly (const juce::String& text)
        {
            return text.isNotEmpty() && text.containsOnly ("\r\n");
        }

        bool isLineBreak (juce::juce_wchar c) noexcept { return c == '\r' || c == '\n'; }
    }

    //==============================================================================
    TextLayoutToken::TextLayoutToken (const juce::String& t, const juce::Font& f, juce::Colour c, bool whitespace, bool centred)
        : LayoutToken (whitespace), text (t), font (f), colour (c), centredVertically (centred)
    {
        width = isLineBreakOnly (text) ? 0 : juce::roundToInt (font.getStringWidthFloat (text));
        height = juce::roundToInt (font.getHeight());
        endsLine = text.containsAnyOf ("\r\n");
    }

    void TextLayoutToken::paint (juce::Graphics& g, int originX, int originY)
    {
        if (isWhitespace)
            return;

        const auto offset = centredVertically ? (lineHeight - height) / 2 : lineHeight - height;
        g.setFont (font);
        g.setColour (colour);
        // The call takes a baseline, hence the added ascent. trimEnd() drops the CR or LF of a
        // closing break token, which is not flagged as whitespace and so gets here.
        g.drawSingleLineText (text.trimEnd(), originX + x, originY + y + offset + juce::roundToInt (font.getAscent()), juce::Justification::left);
    }

    ImageLayoutToken::ImageLayoutToken (const HiDpiImage& i) : LayoutToken (false), image (i)
    {
        // A null image keeps the size 0 × 0 but still ends its line.
        if (! image.isNull())
        {
            width = image.getWidth();
            height = image.getHeight();
        }

        endsLine = true;
    }

    void ImageLayoutToken::paint (juce::Graphics& g, int originX, int originY)
    {
        if (! image.isNull() && ! isWhitespace)
            image.drawAt (g, (float) (originX + x), (float) (originY + y + lineHeight - height));
    }

    //==============================================================================
    void LayoutTokenList::clear()
    {
        tokens.clear();
        numLines = 0;
    }

    void LayoutTokenList::setText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool centredVertically)
    {
        clear();
        addText (text, font, colour, centredVertically);
    }

    void LayoutTokenList::addText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool centredVertically)
    {
        enum Kind
        {
            word,
            blank,
            lineBreak
        };

        auto kindOf = [] (juce::juce_wchar c)
        {
            if (isLineBreak (c))
                return lineBreak;

            return juce::CharacterFunctions::isWhitespace (c) ? blank : word;
        };

        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            const auto start = p;
            const auto kind = kindOf (*p);

            if (kind == lineBreak)
            {
                const auto c = p.getAndAdvance();

                // CR LF is taken as a pair, or it would give an extra empty line.
                if (c == '\r' && *p == '\n')
                    ++p;
            }
            else
            {
                while (! p.isEmpty() && kindOf (*p) == kind)
                    ++p;
            }

            const juce::String piece (start, p);
            const auto isLast = p.isEmpty();
            const auto whitespace = kind == blank || (kind == lineBreak && ! isLast);
            tokens.add (new TextLayoutToken (piece, font, colour, whitespace, centredVertically));
        }
    }

    void LayoutTokenList::addImage (const HiDpiImage& image)
    {
        tokens.add (new ImageLayoutToken (image));
    }

    // Places the tokens in one pass, then shifts them line by line for the justification.
    // Positions are rebuilt from zero, so it can run again at another width. At width 100, a word
    // of 60 and a blank of 5 bring x to 65; a next word of 50 would reach 115, so it starts a new
    // line and the blank stays behind.
    int LayoutTokenList::layout (int width, juce::Justification justification)
    {
        numLines = 0;
        int x = 0, y = 0, h = 0;

        // A line's height is known only once its last token is in, so this walks back over the
        // line to store it. It finds the line by numLines and must run before numLines and h
        // change.
        auto closeLine = [this, &h] (int last)
        {
            for (int i = last; i >= 0 && tokens.getUnchecked (i)->line == numLines; --i)
                tokens.getUnchecked (i)->lineHeight = h;
        };

        for (int i = 0; i < tokens.size(); ++i)
        {
            auto* token = tokens.getUnchecked (i);
            token->x = x;
            token->y = y;
            token->line = numLines;
            h = juce::jmax (h, token->height);

            // Nothing follows the last token, so it opens no new line even when it ends one; its
            // line is closed after the loop.
            if (i == tokens.size() - 1)
                break;

            bool breaks = token->endsLine;

            if (! breaks)
            {
                x += token->width;
                auto* next = tokens.getUnchecked (i + 1);
                breaks = ! next->isWhitespace && x + next->width > width;
            }

            if (breaks)
            {
                closeLine (i);
                ++numLines;
                x = 0;
                y += h;
                h = 0;
            }
        }

        if (! tokens.isEmpty())
            closeLine (tokens.size() - 1);

        // Turns the index of the last line into a count; an empty list reports one line.
        ++numLines;

        // With the left flag set nothing moves, images included.
        if (! justification.testFlags (juce::Justification::left))
        {
            for (int line = 0; line < numLines; ++line)
            {
                // Worked out before the line's tokens move, as getLineWidth() reads the x values
                // changed below. It ignores trailing blanks, so they do not pull the line out of
                // place.
                auto d = 0;

                if (justification.testFlags (juce::Justification::horizontallyCentred))
                    d = (width - getLineWidth (line)) / 2;
                else if (justification.testFlags (juce::Justification::right))
                    d = width - getLineWidth (line);

                for (auto* token : tokens)
                {
                    if (token->line != line)
                        continue;

                    // An image is centred between its x and the width, under right justification
                    // too: at width 200, one 80 wide at x = 20 moves by (200 - 80 - 20) / 2 = 50
                    // to x = 70.
                    if (dynamic_cast<ImageLayoutToken*> (token) != nullptr)
                        token->x += (width - token->width - token->x) / 2;
                    else
                        token->x += d;
                }
            }
        }

        layoutWidth = width;
        return width;
    }

    int LayoutTokenList::getHeight() const
    {
        int result = 0;

        for (auto* token : tokens)
            if (! token->isWhitespace)
                result = juce::jmax (result, token->y + token->height);

        return result;
    }

    int LayoutTokenList::getWidth() const
    {
        int result = 0;

        for (auto* token : tokens)
            if (! token->isWhitespace)
                result = juce::jmax (result, token->x + token->width);

        return result;
    }

    int LayoutTokenList::getLineWidth (int line) const
    {
        int result = 0;

        for (auto* token : tokens)
            if (! token->isWhitespace && token->line == line)
                result = juce::jmax (result, token->x + token->width);

        return result;
    }

    void LayoutTokenList::paint (juce::Graphics& g, int x, int y) const
    {
        for (int i = tokens.size(); --i >= 0;)
            tokens.getUnchecked (i)->paint (g, x, y);
    }

    // Needs layout() first, as layoutWidth is -1 until then. The lines are already justified
    // within layoutWidth, so only the whole block moves here: a flow laid out at 200 and centred
    // in a width of 300 shifts by 50.
    void LayoutTokenList::paintIn (juce::Graphics& g, int x, int y, int width, int height, juce::Justification justification) const
    {
        if (justification.testFlags (juce::Justification::horizontallyCentred))
            x += (width - layoutWidth) / 2;
        else if (justification.testFlags (juce::Justification::right))
            x += width - layoutWidth;

        if (justification.testFlags (juce::Justification::verticallyCentred))
            y += (height - getHeight()) / 2;
        else if (justification.testFlags (juce::Justification::bottom))
            y += height - getHeight();

        paint (g, x, y);
    }

    //==============================================================================
    LayoutScrollComponent::LayoutScrollComponent (const juce::String& name, juce::Justification j)
        : juce::Component (name), justification (j)
    {
    }

    LayoutScrollComponent::~LayoutScrollComponent() { stopTimer(); }

    // Takes the member by reference so that the four setters share one check. resized() breaks the
    // lines again only if the inner width changed; a top or bottom margin needs just the repaint.
    void LayoutScrollComponent::setMargin (int& margin, int value)
    {
        if (margin == value)
            return;

        margin = value;
        resized();
        repaint();
    }

    void LayoutScrollComponent::setMarginTop (int value) { setMargin (marginTop, value); }
    void LayoutScrollComponent::setMarginBottom (int value) { setMargin (marginBottom, value); }
    void LayoutScrollComponent::setMarginLeft (int value) { setMargin (marginLeft, value); }
    void LayoutScrollComponent::setMarginRight (int value) { setMargin (marginRight, value); }

    void LayoutScrollComponent::setBackgroundColour (juce::Colour colour)
    {
        if (colour != backgroundColour)
        {
            backgroundColour = colour;
            repaint();
        }
    }

    void LayoutScrollComponent::setFadeHeight (int pixels)
    {
        if (pixels != fadeHeight)
        {
            fadeHeight = pixels;
            repaint();
        }
    }

    void LayoutScrollComponent::setScrollInterval (int milliseconds)
    {
        if (milliseconds <= 0 || milliseconds == scrollInterval)
            return;

        scrollInterval = milliseconds;

        // A stopped timer stays stopped and picks up the new interval at its next start.
        if (isTimerRunning())
            startTimer (scrollInterval);
    }

    void LayoutScrollComponent::setAutoScroll (bool enabled)
    {
        if (enabled == autoScroll)
            return;

        autoScroll = enabled;

        if (autoScroll)
            startTimer (scrollInterval);
        else
            stopTimer();
    }

    void LayoutScrollComponent::resized()
    {
        const auto width = getWidth() - marginLeft - marginRight;

        if (tokens.getLayoutWidth() != width)
            tokens.layout (width, justification);
    }

    void LayoutScrollComponent::paint (juce::Graphics& g)
    {
        g.fillAll (backgroundColour);

        const auto visibleHeight = getHeight() - marginTop - marginBottom;
        juce::Graphics::ScopedSaveState state (g);
        // The clip is given in component coordinates, so it must come before the origin moves to
        // the top margin.
        g.reduceClipRegion (0, marginTop, getWidth(), visibleHeight);
        g.setOrigin (0, marginTop);
        // Offset 0 puts the flow's top at the bottom edge of the visible area and negative offsets
        // raise it: with 260 visible pixels, -260 brings the first line to the top.
        tokens.paint (g, marginLeft, visibleHeight + scrollOffset);

        if (fadeHeight > 0)
        {
            const auto f = (float) fadeHeight;
            g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, f, false));
            g.fillRect (0, 0, getWidth(), fadeHeight);
            const auto top = (float) (visibleHeight - fadeHeight);
            g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, top, juce::Colours::black, 0.0f, top + f, false));
            g.fillRect (0, visibleHeight - fadeHeight, getWidth(), fadeHeight);
        }
    }

    void LayoutScrollComponent::timerCallback()
    {
        --scrollOffset;

        // Starts over once the flow has left at the top: tokens 500 high in a component 300 high
        // wrap at -800. Using <= also catches an offset dragged beyond that point.
        if (scrollOffset <= -(tokens.getHeight() + getHeight()))
            scrollOffset = 0;

        repaint();
    }

    void LayoutScrollComponent::mouseDown (const juce::MouseEvent&)
    {
        offsetAtDragStart = scrollOffset;

        // Holds the roll still during a drag; mouseUp() starts it again if auto scroll is on.
        if (dragScroll)
            stopTimer();
    }

    void LayoutScrollComponent::mouseDrag (const juce::MouseEvent& e)
    {
        if (! dragScroll)
            return;

        // Counted from the offset at the press, not from the previous event, so nothing adds up
        // over a drag. Dragging down can make it positive, which moves the flow below the visible
        // area.
        scrollOffset = offsetAtDragStart + e.getDistanceFromDragStartY();
        repaint();
    }

    void LayoutScrollComponent::mouseUp (const juce::MouseEvent&)
    {
        if (autoScroll && ! isTimerRunning())
            startTimer (scrollInterval);
    }

    void LayoutScrollComponent::mouseDoubleClick (const juce::MouseEvent&)
    {
        if (dragScroll)
        {
            scrollOffset = 0;
            repaint();
        }
    }

} // namespace qx
