/*
 * Paints the standard JUCE widgets with rounded boxes and gradients, taking typefaces and icons
 * from a repository. The constructor fetches the fonts and sets the colour ids once; the paint
 * callbacks then share them, together with helpers for outlined boxes, panels, button areas and
 * icons. Differences between widgets of one kind come from component properties, read anew at each
 * paint or layout. Tooltips are measured and painted through one text layout, so window size and
 * contents agree. The repository is kept as a plain pointer and must outlive this object.
 */
#include "product/editor/AppLookAndFeel.h"

#include "gui/skin/ImageHelpers.h"
#include "gui/skin/StuffRepository.h"
#include "gui/widgets/Buttons.h"

namespace productProperties
{
    // The header's extern declarations give these const objects external linkage; without that
    // include they would be private to this file. They are initialised at run time, so static
    // initialisers elsewhere must not read them.
    const juce::Identifier withHole ("withHole");
    const juce::Identifier drawableIcon ("drawableIcon");
    const juce::Identifier drawableIconOn ("drawableIconOn");
    const juce::Identifier xIcon ("xIcon");
    const juce::Identifier yIcon ("yIcon");
    const juce::Identifier wIcon ("wIcon");
    const juce::Identifier hIcon ("hIcon");
    const juce::Identifier fontHeight ("font-height");
}

namespace
{
    const juce::Colour lightText (productColours::lightText);
    const juce::Colour accent (productColours::accent);
    const juce::Colour shadow (0x66000000);

    juce::Font makeFont (qx::StuffRepository& repository, const char* typeface, float height)
    {
        return juce::Font (repository.getTypeface (typeface)).withHeight (height);
    }

    /** Rounded corners where the button is connected on neither of the corner's edges:
        top-left, top-right, bottom-right, bottom-left. */
    std::array<bool, 4> roundedCorners (const juce::Button& b)
    {
        // One connected edge squares both of its corners: a button connected only on the right
        // gives true, false, false, true.
        return { ! (b.isConnectedOnLeft() || b.isConnectedOnTop()),
                 ! (b.isConnectedOnRight() || b.isConnectedOnTop()),
                 ! (b.isConnectedOnRight() || b.isConnectedOnBottom()),
                 ! (b.isConnectedOnLeft() || b.isConnectedOnBottom()) };
    }
}

AppLookAndFeel::AppLookAndFeel (qx::StuffRepository& r)
    : repository (&r)
{
    // Typefaces are fetched here once, so one added to the repository later does not reach these
    // fonts. Each height is a nominal size times 1.15, so 12 becomes 13.8.
    buttonFont = makeFont (r, "Myriad Pro Bold", 11.0f * 1.15f);
    comboFont = makeFont (r, "Myriad Pro Bold", 11.0f * 1.15f);
    menuFont = makeFont (r, "Myriad Pro Bold", 12.0f * 1.15f);
    titleFont = makeFont (r, "Myriad Pro Regular", 18.0f * 1.15f);
    alertFont = makeFont (r, "Myriad Pro Regular", 14.0f * 1.15f);
    toggleFont = makeFont (r, "Myriad Pro Regular", 12.0f * 1.15f);
    tooltipTitleFont = makeFont (r, "Myriad Pro Bold", 13.0f * 1.15f);
    tooltipFont = makeFont (r, "Myriad Pro Regular", 12.0f * 1.15f);

    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ListBox::textColourId, lightText);
    setColour (juce::ListBox::outlineColourId, lightText);
    setColour (juce::Label::textColourId, lightText);
    setColour (juce::ComboBox::textColourId, lightText);
    setColour (juce::AlertWindow::textColourId, lightText);
    setColour (juce::TextEditor::textColourId, lightText);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::outlineColourId, accent);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff101010));
    setColour (juce::TextEditor::highlightColourId, accent);
    setColour (juce::CaretComponent::caretColourId, lightText);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff111111));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff333333));
}

juce::Typeface::Ptr AppLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const juce::String name (font.isBold() ? "Myriad Pro Bold" : "Myriad Pro Regular");
    if (repository->hasTypeface (name))
        return repository->getTypeface (name);

    return qx::FixedLookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
bool AppLookAndFeel::hasHole (const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault (productProperties::withHole, false);
}

const juce::Drawable* AppLookAndFeel::getDrawable (const juce::String& name) const
{
    return repository->hasDrawable (name) ? repository->getDrawable (name) : nullptr;
}

void AppLookAndFeel::drawBox (juce::Graphics& g, bool highlighted, float x, float y, float w, float h, bool tl, bool tr, bool br, bool bl)
{
    // The inset of 1.5 is half the outline width, so a stroke centred on the area's edge stays
    // inside the box: 100 wide gives an area 97 wide. Boxes under 3 pixels clamp to zero instead
    // of going negative.
    const juce::Rectangle<float> area (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f));
    g.setColour (juce::Colour (highlighted ? 0xff444444 : 0xff242424));
    qx::fillRoundedRectangle (g, area, 3.0f, tl, tr, br, bl);
    g.setColour (juce::Colour (0xffff0000));
    qx::strokeRoundedRectangle (g, area, 3.0f, tl, tr, br, bl, 3.0f);
}

void AppLookAndFeel::fillPanel (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (juce::Colours::black);
    g.fillRect (r);
    const juce::Rectangle<int> inner (r.getX() + 1, r.getY() + 1, juce::jmax (0, r.getWidth() - 2), juce::jmax (0, r.getHeight() - 2));
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (inner);
    g.setColour (juce::Colour (0x0cffffff));
    g.drawRect (inner, 1);
}

juce::Rectangle<int> AppLookAndFeel::getButtonArea (const juce::Button& button)
{
    // A 60 by 20 button in a hole shrinks to 56 by 16 at (2, 2), then to 56 by 14 at (2, 3).
    auto r = button.getLocalBounds();
    if (hasHole (button))
        r = r.reduced (holeBorder);

    return { r.getX(), r.getY() + 1, juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight() - 2) };
}

void AppLookAndFeel::drawButtonIcon (juce::Graphics& g, const juce::Button& button, juce::Rectangle<int> area) const
{
    const auto& props = button.getProperties();
    const juce::Drawable* drawable = nullptr;

    // A button that is on falls back to the plain icon only when the "on" property is absent. If
    // the property is set but names an unknown drawable, nothing is drawn.
    if (button.getToggleState() && props.contains (productProperties::drawableIconOn))
        drawable = getDrawable (props[productProperties::drawableIconOn].toString());
    else if (props.contains (productProperties::drawableIcon))
        drawable = getDrawable (props[productProperties::drawableIcon].toString());

    if (drawable == nullptr)
        return;

    const auto bounds = drawable->getDrawableBounds();
    auto w = (float) props.getWithDefault (productProperties::wIcon, bounds.getWidth());
    auto h = (float) props.getWithDefault (productProperties::hIcon, bounds.getHeight());
    // A negative size is relative to the area: a width of -4 in an area 56 wide gives 52. Without
    // the property the drawable's natural size is used.
    if (w < 0.0f)
        w += (float) area.getWidth();
    if (h < 0.0f)
        h += (float) area.getHeight();

    // Without a property the icon is centred in the area. A given position of zero or more is in
    // the button's own coordinates, so the hole border is not added to it.
    auto x = (float) props.getWithDefault (productProperties::xIcon, (float) area.getX() + ((float) area.getWidth() - w) / 2.0f);
    auto y = (float) props.getWithDefault (productProperties::yIcon, (float) area.getY() + ((float) area.getHeight() - h) / 2.0f);
    // A given negative position counts back from the far end: -3 with an area 56 wide and an icon
    // 16 wide gives 37. The width must be resolved first, as it is used here.
    if (x < 0.0f)
        x += (float) area.getWidth() - w;
    if (y < 0.0f)
        y += (float) area.getHeight() - h;

    // These placement flags keep the proportions and align to the top left, so a square icon given
    // 20 by 10 covers the left 10 by 10.
    drawable->drawWithin (g, { x, y, w, h }, juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop), 1.0f);
}

//==============================================================================
void AppLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                                    int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    // The thumb is 2 pixels in from each long side, so a bar 12 wide has a thumb 8 wide.
    // thumbStart is already a coordinate within the bar, so x or y is not added along its length.
    const auto thumb = vertical ? juce::Rectangle<int> (x + 2, thumbStart, width - 4, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y + 2, thumbSize, height - 4);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

void AppLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    const auto c = roundedCorners (button);
    // The box covers the whole button even in a hole; only icon and text use the reduced area. The
    // icon belongs to the background, so the text, painted afterwards, lies over it.
    drawBox (g, down, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), c[0], c[1], c[2], c[3]);
    drawButtonIcon (g, button, getButtonArea (button));
}

juce::Font AppLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // -1 means "not set" and is exactly representable, so the comparison is reliable. Any other
    // value is taken as the height.
    const auto height = (float) button.getProperties().getWithDefault (productProperties::fontHeight, -1.0f);
    if (height != -1.0f)
        return buttonFont.withHeight (height);

    return buttonFont;
}

void AppLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto area = getButtonArea (button);

    // The shadow goes one pixel lower and must come first, or it would darken the text. The scale
    // of 1.0 stops JUCE from squeezing the glyphs; text that is too long is cut short instead.
    g.setColour (shadow);
    g.drawFittedText (button.getButtonText(), area.translated (0, 1), juce::Justification::centred, 1, 1.0f);

    // The toggle state wins over the pressed state, so a button that is on keeps its colour while
    // held down.
    g.setColour (juce::Colour (button.getToggleState() ? 0xfff7931e : down ? 0xffff9933
                                                                           : productColours::lightText));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 1.0f);
}

void AppLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setColour (juce::Colour (0x16ffffff));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 4.0f);

    auto area = button.getLocalBounds();
    // removeFromLeft also shrinks area, which from here on is the text's share.
    const auto tickArea = area.removeFromLeft (juce::jmin (area.getWidth(), 20));

    if (const auto* tick = getDrawable (button.getToggleState() ? "/vector/icons/buttons/tick-on" : "/vector/icons/buttons/tick-off"))
        tick->drawWithin (g, tickArea.toFloat(), juce::RectanglePlacement (0x124), 1.0f);

    g.setFont (toggleFont);
    g.setColour (lightText);
    // The font is 13.8 high, so a line takes 15.18: a button 40 high allows two lines, one 20 high
    // a single line. The final 0.0f below selects JUCE's default limit for squeezing text.
    const auto maxLines = (int) ((float) button.getHeight() / (toggleFont.getHeight() * 1.1f));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centredLeft, maxLines, 0.0f);
}

void AppLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool, bool, bool)
{
    if (const auto* tick = getDrawable (ticked ? "/vector/icons/buttons/tick-on" : "/vector/icons/buttons/tick-off"))
        tick->drawWithin (g, { x, y, w, h }, juce::RectanglePlacement (0x124), 1.0f);
}

//==============================================================================
juce::AlertWindow* AppLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                                      const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    auto* window = qx::FixedLookAndFeel::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

    // The base class has already created the buttons, so they are tagged afterwards; getButtonArea
    // then takes the hole border off their text and icon area. A button added to the window later
    // is not tagged here.
    if (window != nullptr)
        for (int i = window->getNumChildComponents(); --i >= 0;)
            if (auto* button = dynamic_cast<juce::TextButton*> (window->getChildComponent (i)))
                button->getProperties().set (productProperties::withHole, true);

    return window;
}

void AppLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    fillPanel (g, alert.getLocalBounds());

    if (layout.getNumLines() > 0)
    {
        // One margin serves the left, top and right: with the text at y 12 it is 10, so a window
        // 300 wide gets a strip 280 wide at (10, 10). Only the first line is backed, and the text
        // is drawn over it last.
        const auto t = (float) (textArea.getY() - 2);
        const auto lineHeight = layout.getLine (0).getLineBoundsY().getLength();
        g.setColour (juce::Colour (0x16ffffff));
        g.fillRoundedRectangle ({ t, t, (float) alert.getWidth() - 2.0f * t, lineHeight + 5.0f }, 4.0f);
    }

    layout.draw (g, textArea.toFloat());
}

//==============================================================================
void AppLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawBox (g, false, 0.0f, 0.0f, (float) width, (float) height, false, false, false, false);
}

void AppLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                        bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String&, const juce::Drawable*,
                                        const juce::Colour*)
{
    if (isSeparator)
    {
        // The rule stops one row height short of each end: a row 200 by 10 gives a length of 180
        // starting 10 in. Dark above light makes it look engraved.
        const auto length = juce::jmax (0, area.getWidth() - 2 * area.getHeight());
        const auto x = area.getX() + (area.getWidth() - length) / 2;
        const auto y = area.getY() + area.getHeight() / 2;
        g.setColour (juce::Colour (0xff181818));
        g.fillRect (x, y, length, 1);
        g.setColour (juce::Colour (0xff666666));
        g.fillRect (x, y + 1, length, 1);
        return;
    }

    if (isHighlighted)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff7931e), (float) area.getY(),
                                                           juce::Colour (0xffbf5313), (float) area.getBottom()));
        g.fillRect (area);
        g.setColour (juce::Colour (0xfffbb03b));
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1);
    }

    auto row = area;
    // The tick column is as wide as the row is high. In a row 160 by 24 the text starts 24 in and
    // is 136 wide, and the dot is 8 across, in the middle of the column.
    const auto tickColumn = row.removeFromLeft (juce::jmin (area.getWidth(), area.getHeight())).toFloat();
    const auto textArea = row;
    const auto h = (float) area.getHeight();

    const juce::Rectangle<float> dot (tickColumn.getX() + tickColumn.getWidth() / 3.0f, (float) area.getY() + h / 3.0f,
                                      tickColumn.getWidth() / 3.0f, h / 3.0f);

    juce::Path arrow;
    if (hasSubMenu)
    {
        // The arrow scales with the row: a height of 24 gives s = 7.2, so the triangle is 7.2 high
        // and 5.76 long, with its tip about 4 pixels from the right edge.
        const auto s = 0.3f * h;
        const juce::Point<float> tip ((float) area.getRight() - 0.56f * s, (float) area.getY() + h / 2.0f);
        arrow.addTriangle (tip.x - 0.8f * s, tip.y - s / 2.0f, tip.x, tip.y, tip.x - 0.8f * s, tip.y + s / 2.0f);
    }

    g.setFont (menuFont);
    // Text, dot and arrow are drawn by one routine so that the shadow pass matches the main pass.
    // dy must be a whole number: the text's offset is cut to int, while the shapes move by the
    // full fraction.
    const auto drawAll = [&] (juce::Colour colour, float dy)
    {
        g.setColour (colour);
        g.drawFittedText (text, textArea.translated (0, (int) dy), juce::Justification::centredLeft, 1, 1.0f);
        if (isTicked)
            g.fillEllipse (dot.translated (0.0f, dy));
        if (hasSubMenu)
            g.fillPath (arrow, juce::AffineTransform::translation (0.0f, dy));
    };

    drawAll (shadow, 1.0f);
    drawAll (juce::Colour (isActive ? productColours::lightText : 0xff707070), 0.0f);
}

void AppLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    // The header is a fifth larger than an item, 16.56, unless the row is lower: a row 14 high
    // gives a font of 14.
    g.setFont (menuFont.withHeight (juce::jmin (1.2f * menuFont.getHeight(), (float) area.getHeight())));

    g.setColour (juce::Colour (0x20ffffff));
    g.fillRoundedRectangle ({ (float) area.getX() + 2.0f, (float) area.getY() + 2.0f,
                              (float) juce::jmax (0, area.getWidth() - 4), (float) juce::jmax (0, area.getHeight() - 4) },
                            4.0f);

    g.setColour (shadow);
    g.drawFittedText (name, area.translated (0, 1), juce::Justification::centred, 1, 1.0f);
    g.setColour (lightText);
    g.drawFittedText (name, area, juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
void AppLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool down, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    drawBox (g, down, 0.0f, 0.0f, (float) box.getWidth(), (float) box.getHeight(), true, true, true, true);

    if (const auto* combo = getDrawable ("/vector/icons/buttons/combo"))
        combo->drawWithin (g, juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat(), juce::RectanglePlacement (0x121), 1.0f);
}

juce::Label* AppLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setFont (comboFont);
    // With no border of its own, the label's text position depends only on positionComboBoxText.
    // The combo box takes ownership of the label.
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void AppLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box 100 by 24 in a hole goes to 100 by 22, then 96 by 18 at (2, 3); the side margins of 10
    // and 22 leave the label 64 wide at x 12. The jmin calls keep narrow boxes from removing more
    // than there is.
    auto r = box.getLocalBounds();
    r = { r.getX(), r.getY() + 1, r.getWidth(), juce::jmax (0, r.getHeight() - 2) };

    if (hasHole (box))
        r = { r.getX() + 2, r.getY() + 2, r.getWidth() < 5 ? 0 : r.getWidth() - 4, juce::jmax (0, r.getHeight() - 4) };

    r.removeFromLeft (juce::jmin (r.getWidth(), 10));
    r.removeFromRight (juce::jmin (r.getWidth(), 22));

    // JUCE's ComboBox passes the space to the right of the label to drawComboBox as the button
    // area, so moving the label's right edge also moves the arrow.
    label.setBounds (r);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void AppLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                                       float endAngle, juce::Slider& slider)
{
    // The knob is a square at the top left of the given area, not centred: 60 by 40 gives 40 by
    // 40.
    auto knob = juce::Rectangle<int> (x, y, juce::jmin (width, height), juce::jmin (width, height)).toFloat();

    if (hasHole (slider))
    {
        // The rim of the hole runs from dark at the top to faint light at the bottom, with half of
        // the change in the first 13 percent. The black disc leaves one pixel of it visible, and
        // the knob then shrinks: 40 across becomes 36.
        juce::ColourGradient hole (juce::Colour (0x7f000000), 0.0f, knob.getY(), juce::Colour (0x28ffffff), 0.0f, knob.getBottom(), false);
        hole.addColour (0.13, juce::Colour (0x7f000000).interpolatedWith (juce::Colour (0x28ffffff), 0.5f));
        g.setGradientFill (hole);
        g.fillEllipse (knob);
        g.setColour (juce::Colours::black);
        g.fillEllipse (knob.reduced (1.0f));
        knob = knob.reduced ((float) holeBorder);
    }

    const auto centre = knob.getCentre();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff4a4a4a), knob.getY(), juce::Colour (0xff0f0f0f), knob.getBottom()));
    g.fillEllipse (knob);

    // A radial gradient starts at its first point, so each glow is brightest at the rim point and
    // fades out at the knob's centre. The lambda refers to knob by reference and must run after
    // the hole has shrunk it.
    const auto radial = [&] (juce::Point<float> from, juce::uint32 edge, juce::uint32 middle)
    {
        juce::ColourGradient gradient (juce::Colour (edge), from, juce::Colours::white.withAlpha (0.0f), centre, true);
        gradient.addColour (0.5, juce::Colour (middle));
        g.setGradientFill (gradient);
        g.fillEllipse (knob);
    };
    radial ({ centre.x, knob.getY() }, 0x4cffffff, 0x19ffffff);
    radial ({ centre.x, knob.getBottom() }, 0x19ffffff, 0x0cffffff);

    // The opaque face covers the glows except for a ring 2 pixels wide, so it has to follow them.
    // The faint line below lies on the inner pixel of that ring.
    const auto face = knob.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff4d4d4d), face.getY(), juce::Colour (0xff242424), face.getBottom()));
    g.fillEllipse (face);

    g.setColour (juce::Colour (0x0cffffff));
    g.drawEllipse (knob.reduced (1.5f), 1.0f);

    // Positions outside 0 to 1 stop at the end angles. Halfway between 2 and 8 radians gives 5.
    const auto angle = position <= 0.0f ? startAngle : position >= 1.0f ? endAngle
                                                                        : startAngle + position * (endAngle - startAngle);
    juce::Path pointer;
    // The pointer is built upright, where JUCE's rotary angle is 0, from 3 to 11 pixels below the
    // knob's top, and then turned clockwise about the centre.
    pointer.addRoundedRectangle (centre.x - 1.0f, knob.getY() + 3.0f, 2.0f, 8.0f, 1.0f);
    const auto rotation = juce::AffineTransform::rotation (angle, centre.x, centre.y);

    g.setColour (shadow);
    // The shift is applied after the rotation, so the shadow falls straight down at every angle.
    g.fillPath (pointer, rotation.translated (0.0f, 1.0f));
    g.setColour (lightText);
    g.fillPath (pointer, rotation);
}

//==============================================================================
void AppLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    juce::Path triangle;
    triangle.addTriangle ((float) w, (float) h, 0.0f, (float) h, (float) w, 0.0f);
    g.setColour (juce::Colours::black);
    g.fillPath (triangle);

    g.setColour (juce::Colour (0xff4d4d4d));
    // Each line starts 2 further right and is 2 shorter, so the right ends stay at w - 2. At 16 by
    // 16 the lines are at y 13, 11, 9 and 7, with widths 8, 6, 4 and 2.
    for (int n = h - 3, k = 0; n >= 6; n -= 2, k += 2)
        g.fillRect (w - h + 6 + k, n, n - 5, 1);

    g.setColour (juce::Colours::black);
    // Black columns over the grey lines cut them into dots, so this loop must come second. At 16
    // by 16 they stand at x 12, 10, 8 and 6, each ending at h - 2; the bottom line keeps its grey
    // at x 7, 9, 11 and 13.
    for (int n = w - 4, k = 0; n >= 6; n -= 2, k += 2)
        g.fillRect (n, h - w + 7 + k, 1, n - 5);
}

void AppLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&)
{
    fillPanel (g, { 0, 0, w, h });
}

void AppLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int, int, const juce::Image*, bool)
{
    // In a bar 30 high the black line covers rows 27 and 28 and the light one row 29.
    g.setColour (juce::Colours::black);
    g.fillRect (0, h - 3, w, 2);
    g.setColour (juce::Colour (0x0cffffff));
    g.fillRect (2, h - 1, juce::jmax (0, w - 4), 1);

    g.setFont (titleFont);
    g.setColour (shadow);
    g.drawFittedText (window.getName(), 0, 1, w, h, juce::Justification::centred, 1, 1.0f);
    g.setColour (window.isActiveWindow() ? accent : lightText);
    g.drawFittedText (window.getName(), 0, 0, w, h, juce::Justification::centred, 1, 1.0f);
}

juce::Button* AppLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Only a close button is made, which is why positionDocumentWindowButtons ignores the other
    // two. The caller owns the result.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    auto* button = new qx::DrawableButton ("closeButton");
    button->setButtonStyle (juce::DrawableButton::ImageRaw);

    const auto* off = getDrawable ("/vector/icons/buttons/close-off");
    const auto* on = getDrawable ("/vector/icons/buttons/close-on");
    button->setImages (off, on);

    juce::Rectangle<float> bounds;
    for (const auto* d : { off, on })
        if (d != nullptr)
            bounds = bounds.isEmpty() ? d->getDrawableBounds() : bounds.getUnion (d->getDrawableBounds());

    // ImageRaw draws the image at its own coordinates without scaling, so the size must reach the
    // union's right and bottom edges, not just match its width and height: bounds of 12 by 12 at
    // (2, 2) need a button of 14 by 14.
    button->setSize ((int) std::ceil (bounds.getRight()), (int) std::ceil (bounds.getBottom()));
    return button;
}

void AppLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h, juce::Button*, juce::Button*,
                                                    juce::Button* close, bool onLeft)
{
    if (close == nullptr)
        return;

    // The gap above and below the button is reused at the side: a bar 30 high with a button 14
    // high gives 8.
    const auto d = (h - close->getHeight()) / 2;
    close->setTopLeftPosition (onLeft ? x + d : x + w - close->getWidth() - d, y + d);
}

//==============================================================================
juce::TextLayout AppLookAndFeel::layoutTooltip (const juce::String& text) const
{
    juce::String title, body, note;
    auto rest = text;

    // The search starts at 1 to skip the opening star. Without a closing star the text stays body,
    // star included. "*Gain* Output level | dB" gives the title "Gain", the body "Output level"
    // and the note "dB".
    if (rest.startsWith ("*") && rest.indexOfChar (1, '*') > 0)
    {
        const auto end = rest.indexOfChar (1, '*');
        title = rest.substring (1, end).trim();
        rest = rest.substring (end + 1).trim();
    }

    // The title is already off, so a bar inside it does not split. Only the first remaining bar
    // does; later ones stay in the note.
    if (rest.containsChar ('|'))
    {
        note = rest.fromFirstOccurrenceOf ("|", false, false).trim();
        rest = rest.upToFirstOccurrenceOf ("|", false, false).trim();
    }
    body = rest;

    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    if (title.isNotEmpty())
        s.append (title + "\n", tooltipTitleFont, accent);
    s.append (body, tooltipFont, juce::Colours::black);
    if (note.isNotEmpty())
        s.append ("\n" + note, tooltipFont, juce::Colour (0xffff0000));

    juce::TextLayout layout;
    layout.createLayout (s, 300.0f);
    return layout;
}

juce::Rectangle<int> AppLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos, juce::Rectangle<int>)
{
    const auto layout = layoutTooltip (text);
    // The 16 extra pixels must match the margins in drawTooltip. A layout 100 by 50 gives a window
    // 116 by 66, in which the text gets 102 by 50 after the 2 rows for the edges and 14 for
    // margins come off.
    return { screenPos.x, screenPos.y, juce::jmax (0, (int) layout.getWidth() + 16), juce::jmax (0, (int) layout.getHeight() + 16) };
}

void AppLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = juce::jmax (0, width);
    const auto h = juce::jmax (0, height - 2);

    // Three fills of equal size, at y 0, 2 and 1, leave a light row at the top and a darker one at
    // the bottom around the gradient. In a window 66 high those are rows 0 and 65, so the gradient
    // must be drawn last.
    g.setColour (juce::Colour::greyLevel (0.96f));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour::greyLevel (2.0f / 3.0f));
    g.fillRect (0, 2, w, h);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour::greyLevel (0.92f), 1.0f, juce::Colour::greyLevel (16.0f / 23.0f), (float) h + 1.0f));
    g.fillRect (0, 1, w, h);

    layoutTooltip (text).draw (g, juce::Rectangle<int> (7, 8, juce::jmax (0, w - 14), juce::jmax (0, h - 14)).toFloat());
}
