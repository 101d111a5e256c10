/*
 * Draws the family's buttons, check boxes, menus, combo boxes, alerts and window frames as flat
 * fills with simple vector icons. Each look-and-feel has a default constructor that asks
 * PluginResources for the repository and hands it, possibly null, to a second one, which fetches
 * the typeface or fonts. JUCE then calls the overrides to measure, place and draw. Some of them
 * depend on each other: the ideal menu item size must leave room for what the item drawing cuts
 * off, and the title bar finds its text area from where the buttons were placed.
 */
#include "product/editor/family/FensLookAndFeels.h"

#include "framework/core/PluginResources.h"
#include "gui/skin/StuffRepository.h"

#include <algorithm>
#include <cmath>

const juce::String initialPresetName ("Initial Preset");
const juce::Identifier fitAroundThisProperty ("fitAroundThis");

juce::Rectangle<int> cutStrip (juce::Rectangle<int>& area, int width, bool fromLeft) noexcept
{
    // The clamp keeps the strip inside the area: asking for 150 from an area 100 wide takes 100
    // and leaves it with no width, and a negative width takes nothing.
    const int w = juce::jlimit (0, area.getWidth(), width);
    return fromLeft ? area.removeFromLeft (w) : area.removeFromRight (w);
}

namespace
{
    juce::Font repositoryFont (const qx::StuffRepository* repository, const char* name, float height)
    {
        // Without a repository the text keeps its requested height and only the face changes to
        // JUCE's default.
        return repository != nullptr ? repository->getFont (name, height) : juce::Font (height);
    }

    juce::Typeface::Ptr repositoryTypeface (const qx::StuffRepository* repository, const char* name)
    {
        if (repository != nullptr)
            if (auto face = repository->getTypeface (name))
                return face;

        // Reached both without a repository and when the repository returns null for the name.
        return juce::Font().getTypefacePtr();
    }

    const char* const regularFace = "Myriad Pro Regular";
    const char* const semiboldFace = "Myriad Pro Semibold";

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    /** Strokes a path given in `source` coordinates fitted into `target` (aspect kept). */
    void strokeFitted (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
                       juce::Rectangle<float> source, juce::Rectangle<float> target, int placement)
    {
        const auto transform = juce::RectanglePlacement (placement).getTransformToFit (source, target);
        g.strokePath (path, stroke, transform);
    }
}

//==============================================================================
FensButtonLookAndFeel::FensButtonLookAndFeel() : FensButtonLookAndFeel (qx::PluginResources::findStuffRepository()) {}

// The typeface is fetched once, here, and kept. The colours are only defaults: the drawing asks
// the button for them, so a colour set on a single button wins.
FensButtonLookAndFeel::FensButtonLookAndFeel (const qx::StuffRepository* repository)
    : typeface (repositoryTypeface (repository, regularFace))
{
    setColour (juce::TextButton::buttonColourId, colour (FensColours::panel));
    setColour (juce::TextButton::buttonOnColourId, colour (FensColours::accent));
    setColour (juce::TextButton::textColourOffId, colour (FensColours::text));
    setColour (juce::TextButton::textColourOnId, colour (FensColours::textOn));
}

FensButtonLookAndFeel& FensButtonLookAndFeel::getInstance()
{
    // Built on the first call, which is also when the repository is looked up. If there is none at
    // that moment, this instance keeps JUCE's default typeface from then on.
    static FensButtonLookAndFeel instance;
    return instance;
}

void FensButtonLookAndFeel::setIcon (const juce::Path& path, const juce::PathStrokeType& stroke, juce::Rectangle<float> sourceArea, int placement)
{
    icon = path;
    iconStroke = stroke;
    iconArea = sourceArea;
    iconPlacement = placement;
}

bool FensButtonLookAndFeel::isOn (const juce::Button& button, bool down) noexcept
{
    // A toggling button ignores the press while it is held and changes its look only with its
    // state. One that doesn't toggle lights up just while it is down.
    return button.getClickingTogglesState() ? button.getToggleState() : down;
}

void FensButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    const bool on = isOn (button, down);
    const bool enabled = button.isEnabled();

    // Disabled comes before on, so a disabled button that is toggled on shows the disabled fill
    // and not the accent.
    g.setColour (enabled ? button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId)
                         : colour (FensColours::disabledFill));
    g.fillRect (button.getLocalBounds());

    // The icon shares the text colours, so it changes together with the caption drawn by
    // drawButtonText().
    g.setColour (enabled ? button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                         : colour (FensColours::disabledText));

    // The icon area is empty until setIcon() is called, and an area without width or height gives
    // no scale to fit by.
    if (! icon.isEmpty() && iconArea.getWidth() > 0.0f && iconArea.getHeight() > 0.0f)
        strokeFitted (g, icon, iconStroke, iconArea, button.getLocalBounds().toFloat(), iconPlacement);
}

void FensButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    const bool on = isOn (button, down);

    g.setColour (button.isEnabled() ? button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                                    : colour (FensColours::disabledText));

    // The font height that gives an ascent of textHeightRatio of the button height.
    const float height = static_cast<float> (button.getHeight());
    // A typeface reports its ascent for a font of height 1, so the ascent in pixels is this value
    // times the font height.
    const float ascent = typeface != nullptr ? typeface->getAscent() : 0.0f;
    // With a button 48 high, the ratio 0.5 and an ascent of 0.8, t is 48 * 0.5 / 0.8 = 30, whose
    // ascent is 24, half the button. Without a usable ascent the ratio is applied to the font
    // height itself.
    const float t = ascent > 0.0f ? height * textHeightRatio / ascent : height * textHeightRatio;
    g.setFont (juce::Font (typeface).withHeight (t));

    // Half the height the font leaves over is used as the margin on all four sides: (48 - 30) / 2
    // = 9. The limits below stop a small button from being reduced past its middle.
    const int inset = juce::roundToInt ((height - t) / 2.0f);
    auto area = button.getLocalBounds();
    area = area.reduced (juce::jmin (inset, area.getWidth() / 2), juce::jmin (inset, area.getHeight() / 2));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

//==============================================================================
FensCheckBoxLookAndFeel::FensCheckBoxLookAndFeel() : FensCheckBoxLookAndFeel (qx::PluginResources::findStuffRepository()) {}

FensCheckBoxLookAndFeel::FensCheckBoxLookAndFeel (const qx::StuffRepository* repository)
    : font (repositoryFont (repository, regularFace, 18.0f))
{
    juce::Path line;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (0.5f, 0.5f);
    line.lineTo (1.5f, -0.5f);
    // Stores the outline of the stroked line, not the line, so that the tick's thickness grows and
    // shrinks with the box when the path is scaled. The points go down to the right and then up
    // twice as far, as y grows downwards.
    juce::PathStrokeType (0.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (tick, line);

    setColour (juce::TextButton::buttonColourId, colour (FensColours::panel));
    setColour (juce::TextButton::textColourOffId, colour (FensColours::text));
    setColour (juce::ToggleButton::tickColourId, colour (FensColours::text));
}

FensCheckBoxLookAndFeel& FensCheckBoxLookAndFeel::getInstance()
{
    static FensCheckBoxLookAndFeel instance;
    return instance;
}

void FensCheckBoxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The box is one pixel larger than the font height, 19 for a font of 18, unless the button is
    // lower than that.
    const int k = juce::jmin (static_cast<int> (font.getHeight()) + 1, button.getHeight());
    const int column = juce::jmin (k, button.getWidth());
    // The box is centred in its column. In a button narrower than the box the offset turns
    // negative and both sides are cut alike: a width of 11 with k = 19 gives x = -4.
    const juce::Rectangle<int> box ((column - k) / 2, (button.getHeight() - k) / 2, k, k);

    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.fillRect (box);

    if (button.getToggleState())
    {
        g.setColour (button.findColour (juce::ToggleButton::tickColourId));
        const auto target = box.toFloat().reduced (2.0f);

        // The tick keeps its proportions inside a margin of 2 on each side. A box of 4 or less has
        // no room left and shows no tick.
        if (! target.isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (target, true, juce::Justification::centred));
    }

    auto text = button.getLocalBounds().withTrimmedLeft (column);
    // A third of the box separates it from the text: for k = 19 the gap is 6 and the text starts
    // at 25. In a narrow button the gap takes only what is left.
    text.removeFromLeft (juce::jmin (text.getWidth(), k / 3));

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (font);
    g.drawText (button.getButtonText(), text, juce::Justification::centredLeft, true);
}

//==============================================================================
FensPopupMenuLookAndFeel::FensPopupMenuLookAndFeel() : FensPopupMenuLookAndFeel (qx::PluginResources::findStuffRepository()) {}

FensPopupMenuLookAndFeel::FensPopupMenuLookAndFeel (const qx::StuffRepository* repository)
    : font (repositoryFont (repository, regularFace, 18.0f))
{
    setColour (juce::PopupMenu::backgroundColourId, colour (FensColours::black));
    setColour (juce::PopupMenu::textColourId, colour (FensColours::text));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colour (FensColours::accent));
    setColour (juce::PopupMenu::highlightedTextColourId, colour (FensColours::textOn));
}

FensPopupMenuLookAndFeel& FensPopupMenuLookAndFeel::getInstance()
{
    static FensPopupMenuLookAndFeel instance;
    return instance;
}

void FensPopupMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void FensPopupMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                                  bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                                  const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                  const juce::Colour* textColour)
{
    // An item's own colour replaces the default, but the highlight below replaces both so that the
    // text stays readable on the accent.
    auto textColourToUse = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isSeparator)
    {
        g.setColour (textColourToUse);
        // A line one pixel high, centred, which stops 5 short of each side. An item 10 or less
        // wide gets no line.
        g.fillRect (area.getX() + 5, area.getY() + (area.getHeight() - 1) / 2, juce::jmax (0, area.getWidth() - 10), 1);
        return;
    }

    // Leaves a border of one pixel around the highlight, so neighbouring items don't touch. The
    // limits keep tiny items from getting a negative size.
    auto r = area.reduced (juce::jmin (1, area.getWidth() / 2), juce::jmin (1, area.getHeight() / 2));

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        textColourToUse = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // An inactive item keeps its colours at half opacity. This covers the text, the dot and the
    // arrow; an icon is drawn at full opacity.
    const float opacity = isActive ? 1.0f : 0.5f;
    const auto itemFont = getPopupMenuFont();

    // The column for the icon or dot is cut even when the item has neither, so that the texts of
    // all items line up. An item 24 high leaves r 22 high and a column 22 * 5 / 4 = 27 wide, which
    // shrinks to 21 by 16 below.
    auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4));
    iconArea = iconArea.reduced (juce::jmin (3, iconArea.getWidth() / 2), juce::jmin (3, iconArea.getHeight() / 2));

    if (icon != nullptr)
    {
        // An icon takes the place of the dot, so a ticked item with an icon shows only the icon.
        // It is made smaller to fit but never enlarged.
        icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // The dot is sized by the shorter side: 0.6 * 16 = 9.6 in an area of 21 by 16.
        const float d = 0.6f * static_cast<float> (juce::jmin (iconArea.getWidth(), iconArea.getHeight()));
        g.setColour (textColourToUse.withMultipliedAlpha (opacity));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (iconArea.toFloat().getCentre()));
    }

    g.setColour (textColourToUse.withMultipliedAlpha (opacity));

    if (hasSubMenu)
    {
        // The arrow follows the font. An ascent of 15 gives a = 9: a strip 9 wide is cut from the
        // right and holds a triangle 9 high and 5.4 wide that points right. The cut comes before
        // the text is drawn, so the two can't overlap.
        const float a = 0.6f * itemFont.getAscent();
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), static_cast<int> (a)));
        const float x = static_cast<float> (strip.getX());
        const float cy = static_cast<float> (area.reduced (1).getCentreY());
        juce::Path arrow;
        arrow.addTriangle (x, cy - a / 2.0f, x, cy + a / 2.0f, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));

    g.setFont (itemFont);
    // A text that is too wide is squeezed on its one line before it is shortened.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is drawn into the same rectangle as the text, from the other side, so
        // nothing here keeps the two apart when the item is narrow.
        g.setFont (itemFont.withHeight (itemFont.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font FensPopupMenuLookAndFeel::getPopupMenuFont()
{
    return font;
}

void FensPopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 30;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 10;
        return;
    }

    const auto itemFont = getPopupMenuFont();
    // The standard height is a minimum, not a limit: a font of 18 needs ceil(23.4) = 24, and a
    // lower standard height is raised to that.
    idealHeight = juce::jmax (standardMenuItemHeight, static_cast<int> (std::ceil (itemFont.getHeight() * 1.3f)));
    // Must cover what drawPopupMenuItem() takes away. An item 24 high gets 30 + text + 11, while
    // the drawing uses 2 for the border, 27 for the icon column and 3 at the right, which leaves 9
    // for a submenu arrow. Change the two methods together.
    idealWidth = idealHeight * 5 / 4 + itemFont.getStringWidth (text) + 11;
}

//==============================================================================
FensComboBoxLookAndFeel::FensComboBoxLookAndFeel() : FensComboBoxLookAndFeel (qx::PluginResources::findStuffRepository()) {}

// Deriving from the menu look gives the box and its list one font and one set of menu colours, as
// a JUCE combo box hands its own look-and-feel to the menu it opens.
FensComboBoxLookAndFeel::FensComboBoxLookAndFeel (const qx::StuffRepository* repository)
    : FensPopupMenuLookAndFeel (repository)
{
    setColour (juce::ComboBox::textColourId, colour (FensColours::text));
}

FensComboBoxLookAndFeel& FensComboBoxLookAndFeel::getInstance()
{
    static FensComboBoxLookAndFeel instance;
    return instance;
}

void FensComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                            int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // Disabled comes first, then pressed. These colours are taken from the palette directly, so
    // colours set on a single box don't change its fill or chevron.
    g.setColour (colour (! enabled ? FensColours::disabledFill : (isButtonDown ? FensColours::accent : FensColours::panel)));
    g.fillRect (0, 0, width, height);

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (colour (! enabled ? FensColours::disabledText : (isButtonDown ? FensColours::textOn : FensColours::text)));

    juce::Path chevron;
    // A V in a square of 60 by 60. In a button area of 30 by 30 the scale is 0.5, so it runs from
    // (9.5, 10) down to (15, 20) and up to (20.5, 10).
    chevron.startNewSubPath (19.0f, 20.0f);
    chevron.lineTo (30.0f, 40.0f);
    chevron.lineTo (41.0f, 20.0f);
    strokeFitted (g, chevron, juce::PathStrokeType (3.5f), { 0.0f, 0.0f, 60.0f, 60.0f },
                  juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat(), juce::RectanglePlacement::centred);
}

juce::Font FensComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font;
}

//==============================================================================
FensAlertWindowLookAndFeel::FensAlertWindowLookAndFeel() : FensAlertWindowLookAndFeel (qx::PluginResources::findStuffRepository()) {}

// Buttons inside an alert need no drawing code here, as they use the inherited button methods. The
// text editor and caret colours serve alerts that contain input fields.
FensAlertWindowLookAndFeel::FensAlertWindowLookAndFeel (const qx::StuffRepository* repository)
    : FensButtonLookAndFeel (repository),
      titleFont (repositoryFont (repository, semiboldFace, 20.0f)),
      messageFont (repositoryFont (repository, regularFace, 18.0f))
{
    setColour (juce::AlertWindow::backgroundColourId, colour (FensColours::black));
    setColour (juce::AlertWindow::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::textColourId, colour (FensColours::text));
    setColour (juce::TextEditor::textColourId, colour (FensColours::text));
    setColour (juce::TextEditor::backgroundColourId, colour (FensColours::panel));
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, colour (FensColours::accent));
    setColour (juce::TextEditor::highlightedTextColourId, colour (FensColours::textOn));
    setColour (juce::CaretComponent::caretColourId, colour (FensColours::text));
}

FensAlertWindowLookAndFeel& FensAlertWindowLookAndFeel::getInstance()
{
    static FensAlertWindowLookAndFeel instance;
    return instance;
}

juce::AlertWindow* FensAlertWindowLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                                  const juce::String& button1, const juce::String& button2,
                                                                  const juce::String& button3, juce::MessageBoxIconType iconType,
                                                                  int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the window and its buttons. The look-and-feel is set afterwards so
    // that the window and its children find their colours and fonts here and not in the default
    // one, which means this object must outlive the window.
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);

    if (window != nullptr)
        window->setLookAndFeel (this);

    return window;
}

void FensAlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());

    // The outline colour is transparent by default, so the frame shows only on an alert that has
    // been given a colour of its own.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);
}

juce::Font FensAlertWindowLookAndFeel::getAlertWindowTitleFont() { return titleFont; }
juce::Font FensAlertWindowLookAndFeel::getAlertWindowMessageFont() { return messageFont; }

//==============================================================================
FensDocumentWindowLookAndFeel::FensDocumentWindowLookAndFeel() : FensDocumentWindowLookAndFeel (qx::PluginResources::findStuffRepository()) {}

// The close button's look gets the same repository as the title font, so both fall back together
// when it is null.
FensDocumentWindowLookAndFeel::FensDocumentWindowLookAndFeel (const qx::StuffRepository* repository)
    : titleFont (repositoryFont (repository, regularFace, 20.0f)),
      closeButtonLookAndFeel (repository)
{
    juce::Path cross;
    // Two strokes from 8 to 32 in a square of 40, which leaves a margin of a fifth on each side.
    // In a button of 20 they run from 4 to 16.
    cross.startNewSubPath (8.0f, 8.0f);
    cross.lineTo (32.0f, 32.0f);
    cross.startNewSubPath (32.0f, 8.0f);
    cross.lineTo (8.0f, 32.0f);
    closeButtonLookAndFeel.setIcon (cross, juce::PathStrokeType (3.5f), { 0.0f, 0.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred);
}

FensDocumentWindowLookAndFeel& FensDocumentWindowLookAndFeel::getInstance()
{
    static FensDocumentWindowLookAndFeel instance;
    return instance;
}

void FensDocumentWindowLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int, const juce::BorderSize<int>&, juce::ResizableWindow& window)
{
    g.fillAll (window.getBackgroundColour());
}

void FensDocumentWindowLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border, juce::ResizableWindow&)
{
    // Each far side gets only what the near side has left, so the strips never overlap or reach
    // outside. With h = 3 and borders of 2, top is 2, bottom 1 and middle 0.
    const int top = juce::jlimit (0, h, border.getTop());
    const int bottom = juce::jlimit (0, h - top, border.getBottom());
    const int middle = h - top - bottom;
    const int left = juce::jlimit (0, w, border.getLeft());
    const int right = juce::jlimit (0, w - left, border.getRight());

    g.setColour (colour (FensColours::panel));
    g.fillRect (0, 0, w, top);
    g.fillRect (0, top + middle, w, bottom);
    // The side strips cover only the middle, as the top and bottom strips already include the
    // corners.
    g.fillRect (0, top, left, middle);
    g.fillRect (w - right, top, right, middle);
}

void FensDocumentWindowLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int, int,
                                                                const juce::Image*, bool)
{
    g.setColour (colour (window.isActiveWindow() ? FensColours::panel : FensColours::disabledFill));

    int start = 0, width = w;
    // Button positions count from the window's edge, but the title bar is drawn with its origin
    // inside the border, so the border is subtracted to compare them.
    const int borderLeft = window.getBorderThickness().getLeft();

    // Starts with the whole bar and lets each button cut the free span down from the side it is
    // nearer to. This works for buttons on the left or the right without asking which layout was
    // used.
    for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
    {
        if (button == nullptr)
            continue;

        const int bx = button->getX() - borderLeft;
        const int bw = button->getWidth();

        // In a bar 200 wide, a button 20 wide at bx = 178 gives 376 against 200, so the span ends
        // at 178. At bx = 2 it gives 24, so the span starts at 22. Both leave 178.
        if (2 * bx + bw < 2 * start + width) // the button's centre lies left of the span's centre
        {
            const int end = start + width;
            start = bx + bw;
            width = juce::jmax (0, end - start);
        }
        else
        {
            start = juce::jmin (bx, start);
            width = bx - start;
        }
    }

    // The gap is kept on all sides, so a span of 178 gives a title 174 wide. The fill covers this
    // area only and leaves the space behind the buttons unpainted.
    const juce::Rectangle<int> titleArea (start + gap, gap, juce::jmax (0, width - 2 * gap), juce::jmax (0, h - 2 * gap));
    g.fillRect (titleArea);

    g.setColour (colour (FensColours::text));
    g.setFont (titleFont);
    g.drawText (window.getName(), titleArea, juce::Justification::centred, true);
}

// Null for the other types means the window has no such button, which is why the title bar and
// placement loops skip null pointers. The caller takes ownership of the returned button.
juce::Button* FensDocumentWindowLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    auto* button = new juce::TextButton ("closeButton", {});
    button->setButtonText ({});
    // The button keeps a pointer to this member, so this look-and-feel must live longer than the
    // buttons it makes.
    button->setLookAndFeel (&closeButtonLookAndFeel);
    return button;
}

void FensDocumentWindowLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                                                   int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                                   juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    const int g = gap;
    // Buttons are squares as high as the bar minus a gap above and below: a bar 24 high gives 20.
    // A bar too narrow for that makes them narrower but not lower.
    const int hb = juce::jmax (0, titleBarH - 2 * g);
    int remaining = juce::jmax (0, titleBarW - 2 * g);
    const int size = juce::jmin (remaining, hb);
    const int y = titleBarY + g;

    if (positionTitleBarButtonsOnLeft)
    {
        int x = titleBarX + g;

        // The close button is placed first, so it sits at the outer edge and is the last to lose
        // width when space runs out.
        for (auto* button : { closeButton, maximiseButton, minimiseButton })
        {
            if (button == nullptr)
                continue;

            // Remaining counts down the usable width. With 30 left, the first button takes 20 and
            // the gap 2, so a second one gets 8 and a third gets 0.
            const int bw = juce::jmin (size, remaining);
            button->setBounds (x, y, bw, hb);
            remaining -= bw;
            const int separation = juce::jmin (remaining, g);
            remaining -= separation;
            x += bw + separation;
        }
    }
    else
    {
        // Here x marks the right edge of the next button and moves left. With titleBarX = 2 and a
        // width of 200 it starts at 200, so a button of 20 lies at 180 and the next one ends at
        // 178.
        int right = titleBarX + titleBarW - g;

        for (auto* button : { closeButton, minimiseButton, maximiseButton })
        {
            if (button == nullptr)
                continue;

            const int bw = juce::jmin (size, remaining);
            button->setBounds (right - bw, y, bw, hb);
            remaining -= bw;
            const int separation = juce::jmin (remaining, g);
            remaining -= separation;
            right -= bw + separation;
        }
    }
}
