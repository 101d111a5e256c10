/*
 * Paints buttons, scroll bars, text boxes, menus, combo boxes, call-outs and window title bars as
 * pale raised or sunken shapes built from gradients, translucent outlines and small vector paths.
 * The constructor fills the colour table, loads the typefaces, derives the fonts and builds the
 * tick path; the drawing methods then read those members while JUCE paints. Raised parts take
 * their gradient from makeGradient, either through drawButtonShape with rounded corners or through
 * drawButtonBody with square ones, and sunken parts go through drawInsetBox. Embossing comes from
 * drawing a white copy slightly lower first and the coloured one over it. Controls that show a
 * disabled state do so by scaling alpha to 0.4.
 */
#include "gui/lookandfeel/SnowWhiteTheme.h"

namespace qx
{

    namespace ThemeTypefaceData
    {
        // Serialised custom typefaces, generated at build time (tools/themefonts).
        extern const unsigned char regular[];
        // The arrays are declared without a length, so sizeof cannot be used on them here; each
        // needs its size beside it.
        extern const int regularSize;
        extern const unsigned char semibold[];
        extern const int semiboldSize;
        extern const unsigned char bold[];
        extern const int boldSize;
    }

    namespace
    {
        // withAlpha replaces the alpha byte held in argb instead of multiplying it, so the
        // constants passed in supply only red, green and blue.
        juce::Colour colour (juce::uint32 argb, float alpha) { return juce::Colour (argb).withAlpha (alpha); }

        // Component::isEnabled also looks at the parents, so a control fades when a container
        // around it is disabled.
        float alphaOf (const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.4f; }

        // The stream reads the static array in place, without a copy. It may be a local because
        // the CustomTypeface constructor reads everything it needs before returning, and the
        // returned Ptr then owns the typeface by reference count.
        juce::Typeface::Ptr readTypeface (const unsigned char* data, int size)
        {
            juce::MemoryInputStream in (data, (size_t) size, false);
            return new juce::CustomTypeface (in);
        }

        juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height)
        {
            return juce::Font (typeface).withHeight (height);
        }

        // Turns each segment into a thin filled quad, so the result can be used with fillPath and
        // no stroke. The thickness is in the segments' own units and therefore scales with the
        // shape when drawEmbossedShape fits it to a button.
        juce::Path lines (std::initializer_list<juce::Line<float>> segments, float thickness)
        {
            juce::Path p;

            for (const auto& s : segments)
                p.addLineSegment (s, thickness);

            return p;
        }

        /** The shape fitted into (6, 6, w − 12, h − 12): white one and a half pixels lower, then ink. */
        void drawEmbossedShape (juce::Graphics& g, const juce::Path& shape, int width, int height, float alpha)
        {
            const juce::Rectangle<float> box (6.0f, 6.0f, (float) width - 12.0f, (float) height - 12.0f);

            // A button 12 pixels wide or high, or smaller, has no room inside the 6 pixel margins
            // and gets no symbol. The test also keeps the fit below from working with an empty box
            // or path.
            if (box.isEmpty() || shape.isEmpty())
                return;

            // Proportions are kept, so shapes may use whatever units suit them. The shift for the
            // white copy is added after the fit and is therefore in pixels, not in shape units.
            const auto fit = shape.getTransformToScaleToFit (box, true, juce::Justification::centred);
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.fillPath (shape, fit.translated (0.0f, 1.5f));
            g.setColour (colour (SnowWhiteTheme::ink, alpha));
            g.fillPath (shape, fit);
        }

        /** A raised body with its frame, as the scroll-bar and title-bar buttons draw it. */
        void drawButtonBody (juce::Graphics& g, juce::Rectangle<int> body, bool pressed, bool over, float alpha)
        {
            g.setGradientFill (SnowWhiteTheme::makeGradient (pressed, (float) body.getY(), (float) body.getHeight(), alpha));
            g.fillRect (body);
            g.setColour (juce::Colours::black.withAlpha (0.1f * alpha));
            // The dark frame lies one pixel outside the body, so callers must pass a body at least
            // one pixel clear of the component's edge or the frame is clipped away. The white line
            // after it covers the body's own outermost pixels.
            g.drawRect (body.expanded (1), 1);
            g.setColour (juce::Colours::white.withAlpha (0.2f * alpha));
            g.drawRect (body, 1);

            // Drawn last so that the white covers both the gradient and the inner line; at full
            // alpha a hovered body is plain white inside its dark frame.
            if (over && ! pressed)
            {
                g.setColour (juce::Colours::white.withAlpha (alpha));
                g.fillRect (body);
            }
        }
    }

    //==============================================================================
    SnowWhiteTheme::WindowButton::WindowButton (const juce::String& name, const juce::Path& normalShape, const juce::Path& toggledShape)
        : juce::Button (name), normal (normalShape), toggled (toggledShape)
    {
    }

    void SnowWhiteTheme::WindowButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
    {
        // One alpha serves both the body and the symbol, so they fade together. Reducing the
        // bounds by 1 leaves the pixel that drawButtonBody needs for its outer frame.
        const auto alpha = alphaOf (*this);
        drawButtonBody (g, getLocalBounds().reduced (1), isButtonDown, isMouseOver, alpha);
        drawEmbossedShape (g, getToggleState() ? toggled : normal, getWidth(), getHeight(), alpha);
    }

    //==============================================================================
    SnowWhiteTheme::SnowWhiteTheme()
    {
        // These entries are what findColour returns for components that set no colour of their
        // own. Several drawing methods use the palette constants directly, so changing an entry
        // here does not recolour everything.
        setColour (juce::Label::textColourId, juce::Colour (ink));
        // The alpha is not zero, which is what lets fillTextEditorBackground paint; that method
        // draws with its own colours and not with this one.
        setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xfef1f0ed));
        setColour (juce::TextEditor::textColourId, juce::Colour (ink));
        setColour (juce::CaretComponent::caretColourId, juce::Colour (ink));
        setColour (juce::TextEditor::highlightColourId, juce::Colour (accent));
        setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (paper));
        setColour (juce::HyperlinkButton::textColourId, juce::Colour (accent));
        setColour (juce::ProgressBar::foregroundColourId, juce::Colour (accent));
        setColour (juce::ProgressBar::backgroundColourId, juce::Colour (shade));
        setColour (juce::PopupMenu::textColourId, juce::Colour (ink));
        setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (accent));
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (paper));
        setColour (juce::AlertWindow::textColourId, juce::Colour (ink));
        setColour (juce::ComboBox::textColourId, juce::Colour (ink));
        setColour (juce::ListBox::backgroundColourId, juce::Colour (paper));

        // The typefaces must be loaded before the fonts below, since each font takes its typeface
        // pointer at the moment it is made.
        regularTypeface = readTypeface (ThemeTypefaceData::regular, ThemeTypefaceData::regularSize);
        semiboldTypeface = readTypeface (ThemeTypefaceData::semibold, ThemeTypefaceData::semiboldSize);
        boldTypeface = readTypeface (ThemeTypefaceData::bold, ThemeTypefaceData::boldSize);

        font0 = fontOf (regularTypeface, 16.0f);
        font1 = fontOf (regularTypeface, 18.0f);
        font2 = fontOf (semiboldTypeface, 16.0f);
        font3 = fontOf (semiboldTypeface, 18.0f);
        font4 = font0;
        // Takes JUCE's default typeface, unlike its neighbours, because it is built from a height
        // and a style flag alone.
        font5 = juce::Font (14.7f, juce::Font::underlined);
        font6 = fontOf (semiboldTypeface, 18.0f);
        font7 = fontOf (semiboldTypeface, 18.0f);
        font8 = fontOf (semiboldTypeface, 18.0f);
        font9 = fontOf (regularTypeface, 15.0f);
        font10 = fontOf (regularTypeface, 16.0f);
        font11 = fontOf (semiboldTypeface, 16.0f);
        font12 = fontOf (regularTypeface, 18.0f);

        // The tick is an outline in a unit square with y pointing down, so drawTickBox can scale
        // it to a box of whatever size. Points outside 0 to 1 would spill over the box's edge.
        tick.startNewSubPath (0.2043f, 0.3771f);
        tick.lineTo (0.3829f, 0.5557f);
        tick.lineTo (0.7957f, 0.1429f);
        tick.lineTo (0.9286f, 0.2757f);
        tick.lineTo (0.3829f, 0.8214f);
        tick.lineTo (0.0714f, 0.5093f);
        tick.closeSubPath();
    }

    SnowWhiteTheme& getSnowWhiteTheme()
    {
        // Built on the first call and shared from then on; the language makes that first
        // construction thread-safe. Callers get a reference and must not delete it.
        static SnowWhiteTheme theme;
        return theme;
    }

    //==============================================================================
    juce::ColourGradient SnowWhiteTheme::makeGradient (bool pressed, float top, float height, float alpha)
    {
        // The alpha is set after darkening, so both ends of the gradient carry exactly the value
        // passed in.
        const auto light = juce::Colour (paper).darker (0.02f).withAlpha (alpha);
        const auto dark = juce::Colour (shade).darker (0.06f).withAlpha (alpha);
        const auto bottom = top + height;
        // Both end points have x = 0, so the colour varies only vertically. With top 10 and height
        // 20, the light colour sits at y = 10 and the dark at y = 30; pressing swaps them, which
        // makes the surface look sunken.
        return pressed ? juce::ColourGradient (light, 0.0f, bottom, dark, 0.0f, top, false)
                       : juce::ColourGradient (light, 0.0f, top, dark, 0.0f, bottom, false);
    }

    void SnowWhiteTheme::drawButtonShape (juce::Graphics& g, juce::Rectangle<float> area, bool enabled, bool pressed, bool highlighted)
    {
        const auto alpha = enabled ? 1.0f : 0.4f;
        // Takes one pixel off each side to leave room for the outer ring, but never more than half
        // the size. An area 1 pixel wide loses 0.5 per side and collapses onto its centre, where a
        // fixed 1 would move it to the far edge.
        const auto r = area.reduced (juce::jmin (1.0f, area.getWidth() * 0.5f), juce::jmin (1.0f, area.getHeight() * 0.5f));

        g.setGradientFill (makeGradient (pressed, r.getY(), r.getHeight(), alpha));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.2f * alpha));
        // A one-pixel stroke is centred on its path, so growing by 0.5 puts the dark ring just
        // outside the fill and shrinking by 0.5 puts the white one just inside. The radii 2.5 and
        // 1.5 follow from the fill's radius of 2 and keep the three corners concentric.
        g.drawRoundedRectangle (r.expanded (0.5f), 2.5f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.2f * alpha));
        g.drawRoundedRectangle (r.reduced (0.5f), 1.5f, 1.0f);

        // Painted after the rings, so it hides the gradient and most of the white ring while the
        // dark outer ring stays visible.
        if (highlighted && ! pressed)
        {
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.fillRoundedRectangle (r, 2.0f);
        }
    }

    void SnowWhiteTheme::drawInsetBox (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
    {
        const auto r = area.reduced (juce::jmin (1.0f, area.getWidth() * 0.5f), juce::jmin (1.0f, area.getHeight() * 0.5f));

        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRoundedRectangle (r, 2.0f);

        // A faint shadow under the top edge makes the box look recessed. It runs from black to
        // white within the first 14.5% of the height, about 2.6 pixels in a box 18 pixels high,
        // and stays faint white below that.
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.1f), 0.0f, r.getY(),
                                     juce::Colours::white.withAlpha (0.1f), 0.0f, r.getBottom(), false);
        // The extra stop has to be added before setGradientFill, which takes its own copy of the
        // gradient.
        shadow.addColour (0.145, juce::Colours::white.withAlpha (0.1f));
        g.setGradientFill (shadow);
        g.fillRoundedRectangle (r, 2.0f);

        g.setColour (juce::Colours::black.withAlpha (0.1f * alpha));
        g.drawRoundedRectangle (r.expanded (0.5f), 2.5f, 1.0f);
    }

    void SnowWhiteTheme::fillPaper (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setColour (juce::Colour (paper));
        g.fillRect (area);
    }

    //==============================================================================
    void SnowWhiteTheme::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int direction,
                                              bool vertical, bool over, bool down)
    {
        const auto alpha = alphaOf (bar);
        // The line continues the one drawScrollbar paints along the same edge of the track, so
        // buttons and track read as one strip.
        g.setColour (colour (shade, alpha));

        if (vertical)
            g.fillRect (0, 0, 1, height);
        else
            g.fillRect (0, 0, width, 1);

        // The larger offset on the left, or on top when horizontal, keeps the frame clear of the
        // edge line. In a vertical bar the line is at x = 0, the frame starts at x = 2 and the
        // body at x = 3; on the right the frame ends one pixel short of the edge.
        const auto body = vertical ? juce::Rectangle<int> (3, 2, width - 5, height - 4)
                                   : juce::Rectangle<int> (2, 3, width - 4, height - 5);
        // The comparison chooses which way the gradient runs. Direction 0 has the light end on top
        // at rest and the dark end on top while held; the other directions use the opposite
        // pairing.
        drawButtonBody (g, body, (direction == 0) == down, over && ! down, alpha);

        juce::Path arrow;
        arrow.addTriangle (-1.0f, 0.5f, 0.0f, -0.5f, 1.0f, 0.5f);
        // The triangle points up, and each step of direction turns it a quarter clockwise: 0 is
        // up, 1 right, 2 down and 3 left. Its size does not matter, as drawEmbossedShape fits it
        // to the button.
        arrow.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi));
        drawEmbossedShape (g, arrow, width, height, alpha);
    }

    void SnowWhiteTheme::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                                        int thumbStart, int thumbSize, bool, bool)
    {
        const auto alpha = alphaOf (bar);
        g.setColour (colour (shade, 0.3f * alpha));
        g.fillRect (x, y, width, height);
        g.setColour (colour (shade, alpha));

        if (vertical)
            g.fillRect (x, y, 1, height);
        else
            g.fillRect (x, y, width, 1);

        // Without a thumb only the track and its edge line are left to draw.
        if (thumbSize <= 0)
            return;

        // Two pixels are kept free on the side of the edge line and one on the other. A vertical
        // bar 15 wide gets a thumb 12 wide, from x + 2 up to x + 14.
        const auto thumb = vertical ? juce::Rectangle<int> (x + 2, thumbStart, width - 3, thumbSize)
                                    : juce::Rectangle<int> (thumbStart, y + 2, thumbSize, height - 3);

        g.setColour (juce::Colours::black.withAlpha (0.1f * alpha));
        g.drawRect (thumb, 1);
        const auto inner = thumb.reduced (1);
        g.setColour (colour (shade, alpha));
        // The shade is laid down first and then lightened by 20% white; the end fades below go
        // over this flat base.
        g.fillRect (inner);
        g.setColour (juce::Colours::white.withAlpha (0.2f * alpha));
        g.fillRect (inner);

        // A fade from paper at each end over the thumb's breadth.
        const auto breadth = (float) juce::jmin (inner.getWidth(), inner.getHeight());
        // The transparent end uses the shade's own red, green and blue, so the fade runs towards
        // the base colour without passing through grey or black.
        const auto f = inner.toFloat();
        const auto endColour = juce::Colour (paper).withAlpha (alpha);
        const auto clear = juce::Colour (shade).withAlpha (0.0f);

        if (vertical)
        {
            // Each fade is as long as the thumb is broad. An interior of 10 by 40 gets 10 pixels
            // of fade at each end and 20 flat ones between; one of 10 by 6 has a breadth of 6, so
            // the two fades overlap over its whole length.
            g.setGradientFill (juce::ColourGradient (endColour, 0.0f, f.getY(), clear, 0.0f, f.getY() + breadth, false));
            g.fillRect (inner.withHeight ((int) breadth));
            g.setGradientFill (juce::ColourGradient (endColour, 0.0f, f.getBottom(), clear, 0.0f, f.getBottom() - breadth, false));
            g.fillRect (inner.withTop (inner.getBottom() - (int) breadth));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (endColour, f.getX(), 0.0f, clear, f.getX() + breadth, 0.0f, false));
            g.fillRect (inner.withWidth ((int) breadth));
            g.setGradientFill (juce::ColourGradient (endColour, f.getRight(), 0.0f, clear, f.getRight() - breadth, 0.0f, false));
            g.fillRect (inner.withLeft (inner.getRight() - (int) breadth));
        }

        // Three grip ridges at each end, 7 pixels in and 3 apart.
        const auto across = vertical ? thumb.getWidth() : thumb.getHeight();
        // Ridges start 5 pixels in from one side and stop 5 short of the other, so a thumb 10 or
        // less across gets none.
        const auto length = across - 10;

        if (length <= 0)
            return;

        for (int i = 0; i < 3; ++i)
        {
            // The second value mirrors the first from the far end. A thumb of 40 gets ridges at 7,
            // 10 and 13 and at 32, 29 and 26, each a white line followed by a darker one.
            for (const auto along : { 7 + 3 * i, thumbSize - 8 - 3 * i })
            {
                // Short thumbs drop the ridges that do not fit: with a size of 10, only 7 and 2
                // pass out of the six positions.
                if (along < 0 || along >= thumbSize)
                    continue;

                if (vertical)
                {
                    g.setColour (juce::Colours::white.withAlpha (alpha));
                    g.fillRect (thumb.getX() + 5, thumbStart + along, length, 1);
                    g.setColour (colour (gripRidge, alpha));
                    g.fillRect (thumb.getX() + 5, thumbStart + along + 1, length, 1);
                }
                else
                {
                    g.setColour (juce::Colours::white.withAlpha (alpha));
                    g.fillRect (thumbStart + along, thumb.getY() + 5, 1, length);
                    g.setColour (colour (gripRidge, alpha));
                    g.fillRect (thumbStart + along + 1, thumb.getY() + 5, 1, length);
                }
            }
        }
    }

    int SnowWhiteTheme::getScrollbarButtonSize (juce::ScrollBar& bar)
    {
        // The length comes from the bar's breadth less one pixel, so the buttons stay nearly
        // square: a vertical bar 16 wide gives 15.
        return bar.isVertical() ? bar.getWidth() - 1 : bar.getHeight() - 1;
    }

    //==============================================================================
    void SnowWhiteTheme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
    {
        // The button's own background colour is ignored, so setting TextButton::buttonColourId has
        // no effect on this drawing.
        drawButtonShape (g, button.getLocalBounds().toFloat(), button.isEnabled(), down, highlighted);
    }

    juce::Font SnowWhiteTheme::getTextButtonFont (juce::TextButton&, int) { return font2; }

    void SnowWhiteTheme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        const auto alpha = alphaOf (button);
        g.setFont (getTextButtonFont (button, button.getHeight()));
        // Both passes use the same height, h − 1, so the text is fitted identically and the white
        // copy lands exactly one pixel below the ink. The minimum scale of 1.0 means a long label
        // is cut short instead of squeezed.
        const auto w = button.getWidth(), h = button.getHeight();
        g.setColour (juce::Colours::white.withAlpha (0.75f * alpha));
        g.drawFittedText (button.getButtonText(), 0, 1, w, h - 1, juce::Justification::centred, 1, 1.0f);
        g.setColour (colour (ink, alpha));
        g.drawFittedText (button.getButtonText(), 0, 0, w, h - 1, juce::Justification::centred, 1, 1.0f);
    }

    void SnowWhiteTheme::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
    {
        const auto h = button.getHeight();
        // The box is a square with the button's height as its side, and the text starts 5 pixels
        // after it. A button of 100 by 20 gets a 20 pixel box and 75 pixels of text from x = 25.
        drawTickBox (g, button, 0.0f, 0.0f, (float) h, (float) h, button.getToggleState(), button.isEnabled(), highlighted, down);
        g.setColour (colour (ink, alphaOf (button)));
        g.setFont (fontOf (regularTypeface, 17.0f));
        g.drawFittedText (button.getButtonText(), h + 5, 0, button.getWidth() - h - 5, h, juce::Justification::centredLeft, 10);
    }

    void SnowWhiteTheme::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                      bool isEnabled, bool, bool)
    {
        const auto alpha = isEnabled ? 1.0f : 0.4f;
        drawInsetBox (g, { x, y, w, h }, alpha);

        if (! ticked)
            return;

        // Maps the unit-square tick into the box less a one-pixel border. In a box of 20 at the
        // origin the tick's lowest point (0.3829, 0.8214) lands at about (7.9, 15.8). The scale
        // must come before the shift, or the shift would be scaled too.
        const auto place = juce::AffineTransform::scale (w - 2.0f, h - 2.0f).translated (x + 1.0f, y + 1.0f);
        g.setColour (colour (tickShadow, alpha));
        g.fillPath (tick, place.translated (0.0f, 1.0f));
        g.setColour (colour (accent, alpha));
        g.fillPath (tick, place);
    }

    //==============================================================================
    void SnowWhiteTheme::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // The background colour acts as a switch here: a fully transparent one leaves the editor
        // unpainted, so whatever lies behind it shows through, while other colours are not used
        // for the fill.
        if (editor.findColour (juce::TextEditor::backgroundColourId).isTransparent())
            return;

        const auto alpha = alphaOf (editor);
        const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

        // Single-line editors get the recessed box; multi-line ones get flat paper with the same
        // outline and no shadow along the top.
        if (! editor.isMultiLine())
        {
            drawInsetBox (g, bounds, alpha);
            return;
        }

        const auto r = bounds.reduced (1.0f);
        g.setColour (colour (paper, alpha));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.1f * alpha));
        g.drawRoundedRectangle (r.expanded (0.5f), 2.5f, 1.0f);
    }

    //==============================================================================
    juce::AlertWindow* SnowWhiteTheme::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent)
    {
        // The qualified name runs the V2 implementation directly, without virtual dispatch.
        auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

        // The window is not a child of the associated component, so it would not inherit that
        // component's look by itself. It does not own the look-and-feel, which must outlive it.
        if (window != nullptr && associatedComponent != nullptr)
            window->setLookAndFeel (&associatedComponent->getLookAndFeel());

        return window;
    }

    void SnowWhiteTheme::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
    {
        fillPaper (g, alert.getLocalBounds());
        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        layout.draw (g, textArea.toFloat());
        // The outline comes after the paper fill, which covers the full bounds and would otherwise
        // hide it.
        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRect (alert.getLocalBounds(), 1);
    }

    //==============================================================================
    void SnowWhiteTheme::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        // The gradient spans the whole menu height, so items that are not highlighted show their
        // slice of it and need no background of their own.
        g.setGradientFill (makeGradient (false, 0.0f, (float) height, 1.0f));
        g.fillAll();
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawRect (0, 0, width, height, 1);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawRect (1, 1, width - 2, height - 2, 1);
    }

    void SnowWhiteTheme::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
    {
        if (isSeparator)
        {
            // A shade line with a pale one directly beneath it looks like a groove. In a row 10
            // high they fall 5 and 6 pixels down.
            const auto y = area.getY() + area.getHeight() / 2;
            g.setColour (juce::Colour (shade));
            g.fillRect (area.getX(), y, area.getWidth(), 1);
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.fillRect (area.getX(), y + 1, area.getWidth(), 1);
            return;
        }

        // An item's own colour takes precedence over the theme's, but highlighting replaces both
        // so that the text stays readable on the accent fill.
        auto textCol = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
        auto r = area.reduced (1);

        if (isHighlighted)
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            textCol = findColour (juce::PopupMenu::highlightedTextColourId);
        }

        juce::Graphics::ScopedSaveState state (g);

        if (! isActive)
            g.setOpacity (0.3f);

        // A copy, so shrinking it for a low row leaves font0 unchanged for later items.
        auto font = font0;

        // Keeps the row at least 1.3 times the text height. With the 16 pixel font, rows below
        // 20.8 shrink it: a row of 20 gives about 15.4.
        if ((float) area.getHeight() / 1.3f < font.getHeight())
            font.setHeight ((float) area.getHeight() / 1.3f);

        // The column is taken from every item, with or without a mark, so that the texts line up.
        // A row of 22 leaves r 20 high and gives a column of 25, which the 3 pixel margin cuts to
        // 19 by 14. The cap stops it exceeding the row's width.
        const auto columnWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
        const auto column = r.removeFromLeft (columnWidth).reduced (3);

        // An icon takes the place of the tick dot, so a ticked item that has an icon shows just
        // the icon. Icons are shrunk to fit but never enlarged.
        if (icon != nullptr)
        {
            icon->drawWithin (g, column.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
        else if (isTicked)
        {
            const auto d = (float) juce::jmin (column.getWidth(), column.getHeight()) * 0.5f;
            g.setColour (textCol);
            g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (column.toFloat().getCentre()));
        }

        if (hasSubMenu)
        {
            const auto a = font0.getAscent() * 0.6f;
            // The strip is cut from r before the text is drawn, which keeps the label clear of the
            // arrow. Its width follows font0 and not the possibly reduced font, so the arrow has
            // the same size in low rows.
            const auto strip = r.removeFromRight ((int) juce::jmin ((float) r.getWidth(), a));
            const auto left = (float) strip.getX();
            const auto mid = (float) r.getCentreY();
            juce::Path arrow;
            arrow.addTriangle (left, mid - a / 2.0f, left, mid + a / 2.0f, left + 0.6f * a, mid);
            g.setColour (textCol);
            g.fillPath (arrow);
        }

        r.removeFromRight (juce::jmin (3, r.getWidth()));
        g.setColour (textCol);
        g.setFont (font);
        g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            // Derived from the row's font after any reduction, so the shortcut stays at three
            // quarters of the label's height.
            auto small = font;
            small.setHeight (font.getHeight() * 0.75f);
            small.setHorizontalScale (0.95f);
            g.setFont (small);
            g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
        }
    }

    //==============================================================================
    void SnowWhiteTheme::drawComboBox (juce::Graphics& g, int, int, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        const auto alpha = alphaOf (box);
        drawInsetBox (g, box.getLocalBounds().toFloat(), alpha);
        // The offsets set the button inside the recessed box, and drawButtonShape takes a further
        // pixel off each side for its ring.
        drawButtonShape (g, juce::Rectangle<int> (buttonX + 1, buttonY + 2, buttonW - 3, buttonH - 4).toFloat(), box.isEnabled(), isButtonDown, false);

        const auto bw = (float) (buttonW - 3);
        // Centres a down arrow on the rectangle above: 0.45 of its width across and half that in
        // height. For a button at x = 100, y = 0, 23 wide and 24 high, bw is 20 and t is 4.5, so
        // the arrow runs from (106.5, 9.75) to (115.5, 9.75) with its tip at (111, 14.25).
        const auto t = 0.45f * bw / 2.0f;
        const auto left = bw / 2.0f + (float) buttonX + 1.0f - t;
        const auto top = (float) (buttonH - 4) / 2.0f + (float) buttonY + 2.0f - t / 2.0f;
        juce::Path arrow;
        arrow.addTriangle (left, top, left + 0.45f * bw, top, left + t, top + t);
        // Multiplying keeps a transparency set on the box's text colour and fades it further when
        // the box is disabled.
        g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (alpha));
        g.fillPath (arrow);
    }

    //==============================================================================
    void SnowWhiteTheme::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&)
    {
        fillPaper (g, { 0, 0, w, h });
    }

    void SnowWhiteTheme::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int, int, const juce::Image*, bool)
    {
        // At a height of 1 the gradient below would have no length, since the last row is reserved
        // for the separator line.
        if (w <= 0 || h <= 1)
            return;

        g.setGradientFill (makeGradient (false, 0.0f, (float) (h - 1), 1.0f));
        g.fillRect (0, 0, w, h - 1);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRect (1, 1, w - 2, h - 3, 1);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawHorizontalLine (h - 1, 1.0f, (float) (w - 1));

        g.setFont (font1);
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        // The title is centred over the whole bar and not within the title space JUCE passes, so
        // its position does not depend on which side the buttons are.
        g.drawText (window.getName(), 0, 1, w, h - 1, juce::Justification::centred, true);
        g.setColour (juce::Colour (ink));
        g.drawText (window.getName(), 0, 0, w, h - 1, juce::Justification::centred, true);
    }

    // The caller takes ownership of the returned button. The type is compared for equality, so a
    // combination of button flags matches none of the cases and yields nullptr.
    juce::Button* SnowWhiteTheme::createDocumentWindowButton (int buttonType)
    {
        if (buttonType == juce::DocumentWindow::closeButton)
        {
            const auto cross = lines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } }, 0.25f);
            return new WindowButton ("close", cross, cross);
        }

        if (buttonType == juce::DocumentWindow::minimiseButton)
        {
            const auto dash = lines ({ { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
            return new WindowButton ("minimise", dash, dash);
        }

        if (buttonType == juce::DocumentWindow::maximiseButton)
        {
            const auto plus = lines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
            // Two overlapping windows: an open corner whose ends meet the left and top edges of a
            // square running from 45 to 145. The units differ from the plus sign's, which is
            // harmless because each shape is fitted separately.
            juce::Path frames;
            frames.startNewSubPath (45.0f, 100.0f);
            frames.lineTo (0.0f, 100.0f);
            frames.lineTo (0.0f, 0.0f);
            frames.lineTo (100.0f, 0.0f);
            frames.lineTo (100.0f, 45.0f);
            frames.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            juce::Path outline;
            // fillPath would fill the square solid, so the lines are first turned into an outline
            // 30 units thick. With the stroke the shape measures 175 units, so in an 8 pixel box
            // the lines come out about 1.4 pixels wide.
            juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, frames);
            return new WindowButton ("maximise", plus, outline);
        }

        return nullptr;
    }

    void SnowWhiteTheme::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                                        bool onLeft)
    {
        const auto s = titleBarH - 6;
        const auto top = titleBarY + 3;
        // The first button goes 3 pixels from the outer edge and the rest follow inwards without
        // gaps. For a bar at x = 0, 300 wide and 26 high, s is 20: right-hand buttons start at
        // 277, 257 and 237, left-hand ones at 3, 23 and 43.
        auto x = onLeft ? titleBarX + 3 : titleBarX + titleBarW - titleBarH + 3;
        const auto step = onLeft ? s : -s;

        // Listed from the outer edge inwards, so close is outermost on either side and minimise
        // comes before maximise when read from left to right.
        juce::Button* order[3] = { closeButton, onLeft ? minimiseButton : maximiseButton, onLeft ? maximiseButton : minimiseButton };

        for (auto* button : order)
        {
            // An absent button does not advance x, so the next one moves up and leaves no hole.
            if (button == nullptr)
                continue;

            button->setBounds (x, top, s, s);
            x += step;
        }
    }

    //==============================================================================
    void SnowWhiteTheme::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image& cachedImage)
    {
        // The blurred shadow is costly, so it is rendered once into the caller's image and reused
        // until that image is null again. The sizes are raised to at least 1 because an image
        // needs a non-zero area.
        if (cachedImage.isNull())
        {
            cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), true);
            juce::Graphics shadowGraphics (cachedImage);
            juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadowGraphics, path);
        }

        // drawImageAt uses the current opacity, so an opaque colour is set first; the black itself
        // does not tint the image.
        g.setColour (juce::Colours::black);
        g.drawImageAt (cachedImage, 0, 0);
        g.setColour (juce::Colour (paper));
        g.fillPath (path);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        // The stroke is centred on the outline, so one of its two pixels falls on the paper and
        // the other on the shadow.
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

} // namespace qx
