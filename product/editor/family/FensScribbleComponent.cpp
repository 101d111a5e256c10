/*
 * Shows one scribble record as a strip of tape with text and turns mouse gestures, menu choices
 * and the text window into calls on the core. None of these gestures changes the component's own
 * bounds or text directly. The core's listener callbacks bring the new record back, and
 * updateFromScribble rebuilds size, position and drawing transform from it. All drawing happens in
 * the tape images' natural pixels and is scaled by that one transform. A drag depends on mouseDown
 * having stored the content area and the starting bounds.
 */
#include "product/editor/family/FensScribbleComponent.h"

#include "gui/skin/BoxArchive.h"
#include "framework/ui/DialogRunner.h"
#include "product/editor/family/FensLookAndFeels.h"

namespace
{
    const juce::String textFieldName ("scribbleText");

    float clampHeight (float height)
    {
        return FensScribbleComponent::scribbleHeightRange.clipValue (height);
    }

    // A rectangle moved back inside an area, and shrunk to it where it is larger.
    juce::Rectangle<int> keptWithin (juce::Rectangle<int> r, juce::Rectangle<int> area)
    {
        // The size is cut down first, so the upper limit of each jlimit below can't fall under its
        // lower one. With an area from x 0 to 100, a 30 wide rectangle at x 90 comes back at x 70.
        const auto w = juce::jmin (r.getWidth(), area.getWidth());
        const auto h = juce::jmin (r.getHeight(), area.getHeight());
        return { juce::jlimit (area.getX(), area.getRight() - w, r.getX()),
                 juce::jlimit (area.getY(), area.getBottom() - h, r.getY()),
                 w,
                 h };
    }
}

FensScribbleComponent::FensScribbleComponent (int scribbleId, FensCore& core, qx::box::BoxArchive& archive,
                                              std::function<juce::Rectangle<int>()> areaSource)
    : id (scribbleId), fensCore (core), contentAreaSource (std::move (areaSource))
{
    jassert (contentAreaSource != nullptr);
    tapeStart = archive.getImage ("tape_start");
    tapeMid = archive.getImage ("tape_mid");
    tapeEnd = archive.getImage ("tape_end");
    // The font is sized against the unscaled tape, so text and tape grow and shrink together under
    // the drawing transform.
    font = archive.getFont ("Marker Felt Thin", 0.75f * tapeStart.getFloatHeight());
    // This is the size for an empty text, just the two end pieces; updateFromScribble widens it by
    // the text's width.
    naturalBounds = { 0, 0, tapeStart.getWidth() + tapeEnd.getWidth(), tapeStart.getHeight() };

    setName ("scribble" + juce::String (id));
    setOpaque (false);

    resizer.setSize (16, 16);
    resizer.setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    resizer.setInterceptsMouseClicks (true, false);
    // The handle has no mouse code of its own. Its events arrive in this component's handlers,
    // which tell a resize from a move by eventComponent.
    resizer.addMouseListener (this, false);
    addAndMakeVisible (resizer);

    fensCore.addListener (static_cast<FensCoreListener*> (this));
}

FensScribbleComponent::~FensScribbleComponent()
{
    fensCore.removeListener (static_cast<FensCoreListener*> (this));
    resizer.removeMouseListener (this);
    // The text dialog goes before the resizer: the members are destroyed in reverse order.
}

const FensSetup::Scribble* FensScribbleComponent::getRecord() const
{
    // The record is looked up by id on each use and not kept, because the setup or the scribble
    // may be gone by then; callers must handle null.
    auto* setup = fensCore.getCurrentSetup();
    return setup != nullptr ? setup->getScribble (id) : nullptr;
}

void FensScribbleComponent::updateFromScribble()
{
    const auto* record = getRecord();
    if (record == nullptr)
        return;

    // Measuring the text is needed only when it changes; a new height or position reuses the
    // natural width.
    if (! textTaken || record->text != text)
    {
        textTaken = true;
        text = record->text;
        // Whole pixels, rounded up, so the text never needs its ellipsis at the natural size.
        const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
        naturalBounds.setWidth (textWidth + tapeStart.getWidth() + tapeEnd.getWidth());
    }

    // A skin without a usable start piece gives no scale to work from: the scribble shrinks to
    // nothing rather than dividing by zero.
    const auto startHeight = tapeStart.getFloatHeight();
    // A start piece 84 pixels high and a record height of 21 give a scale of 0.25. A record height
    // of 10 is drawn as 17, while the record itself stays unchanged.
    const auto scale = startHeight > 0.0f ? clampHeight (record->height) / startHeight : 0.0f;
    // Fractions are rounded outwards so that nothing is cut off: a width of 82.5 becomes 83.
    const auto scaled = (naturalBounds.toFloat() * scale).getSmallestIntegerContainer();

    const auto w = scaled.getWidth();
    const auto h = scaled.getHeight();
    // The record holds the centre. The same integer halving is used in mouseDrag, so position and
    // bounds convert back exactly: centre 100 and width 83 give left edge 59, and 59 + 41 is 100
    // again.
    setBounds (record->x - w / 2, record->y - h / 2, w, h);

    // With an empty rectangle on either side there is no fit to compute, so the transform stays
    // the identity.
    drawTransform = naturalBounds.isEmpty() || scaled.isEmpty()
                        ? juce::AffineTransform()
                        : juce::RectanglePlacement (juce::RectanglePlacement::centred)
                              .getTransformToFit (naturalBounds.toFloat(), scaled.toFloat());
    repaint();
}

void FensScribbleComponent::paint (juce::Graphics& g)
{
    if (naturalBounds.isEmpty())
        return;

    g.addTransform (drawTransform);

    const auto startWidth = tapeStart.getWidth();
    const auto midWidth = tapeMid.getWidth();
    const auto endWidth = tapeEnd.getWidth();

    tapeStart.drawAt (g, 0.0f, 0.0f);

    // The middle piece is tiled between the ends; each tile overlaps the one before by a pixel.
    // A middle piece narrower than two pixels still advances by one per tile, so the loop ends.
    auto x = naturalBounds.getX() + startWidth - 1;
    // The two additions of one make up for the overlaps at both ends. With a natural width of 100
    // and end pieces of 20 each, x starts at 19 and 62 pixels remain; the loop leaves x at 81, and
    // the end piece drawn at x - 1 covers 80 to 100.
    auto remaining = juce::jmax (0, juce::jmax (0, naturalBounds.getWidth() - startWidth + 1) - endWidth + 1);
    while (remaining > 0)
    {
        // A 30 pixel middle piece advances by 29 and draws 30 columns. The 62 pixels above take
        // steps of 29, 29 and 4, the last one drawing only 5 columns.
        const auto step = juce::jmin (remaining, juce::jmax (1, midWidth - 1));
        const auto columns = juce::jmin (step + 1, midWidth);
        if (columns > 0)
            tapeMid.drawWithin (g, x, naturalBounds.getY(), columns, naturalBounds.getHeight(), 0, 0, columns, tapeMid.getHeight());
        remaining -= step;
        x += step;
    }

    tapeEnd.drawAt (g, (float) (x - 1), 0.0f);

    g.setColour (juce::Colour (0xCC000000));
    g.setFont (font);
    g.drawText (text, naturalBounds, juce::Justification::centred, true);
}

void FensScribbleComponent::resized()
{
    resizer.setTopLeftPosition (getWidth() - resizer.getWidth(), getHeight() - resizer.getHeight());
}

void FensScribbleComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this && e.eventComponent != &resizer)
        return;

    // The area is asked for once per drag, so every step is held within the same limits.
    contentArea = contentAreaSource();
    // The component moves while it is dragged, and the mouse offset counts from the start of the
    // drag. Adding that offset to the current bounds would apply earlier movement again.
    boundsAtMouseDown = getBounds();
}

void FensScribbleComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    const auto offset = e.getOffsetFromDragStart();

    if (e.eventComponent == this)
    {
        const auto moved = keptWithin (boundsAtMouseDown + offset, contentArea);
        fensCore.setScribblePosition (id, { moved.getX() + moved.getWidth() / 2, moved.getY() + moved.getHeight() / 2 });
    }
    else if (e.eventComponent == &resizer)
    {
        // Both natural sizes are divisors below.
        if (naturalBounds.isEmpty())
            return;

        // The centre stays put, so the size grows by twice the offset.
        const auto byHeight = (float) juce::jmax (0, boundsAtMouseDown.getHeight() + 2 * offset.y) / (float) naturalBounds.getHeight();
        const auto byWidth = (float) juce::jmax (0, boundsAtMouseDown.getWidth() + 2 * offset.x) / (float) naturalBounds.getWidth();
        // The larger scale wins, so pulling along one axis is enough to grow, but shrinking needs
        // both. At 100 by 21 with a natural size of 400 by 84, an offset of (10, 0) gives 0.3 and
        // height 25.2, while (-10, 0) leaves 0.25 and height 21.
        const auto scale = juce::jmax (byHeight, byWidth);
        fensCore.setScribbleHeight (id, clampHeight (tapeStart.getFloatHeight() * scale));
    }
}

void FensScribbleComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    auto menu = createMenu();
    // The menu answers later, when this component may have been deleted; the safe pointer is then
    // null and the answer is dropped.
    juce::Component::SafePointer<FensScribbleComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [self] (int result)
                        {
        if (auto* scribble = self.getComponent())
            scribble->handleMenuResult (result); });
}

void FensScribbleComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        showTextDialog();
}

juce::PopupMenu FensScribbleComponent::createMenu() const
{
    // The size ids must stay consecutive from tinyItem, because handleMenuResult computes the
    // height from the distance to it.
    juce::PopupMenu size;
    size.setLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());
    size.addItem (tinyItem, "Tiny");
    size.addItem (smallItem, "Small");
    size.addItem (normalItem, "Normal");
    size.addItem (bigItem, "Big");
    size.addItem (hugeItem, "Huge");

    juce::PopupMenu menu;
    menu.setLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());
    menu.addItem (setTextItem, "Set Text...");
    menu.addSubMenu ("Size", size);
    menu.addItem (duplicateItem, "Duplicate");
    menu.addSeparator();
    menu.addItem (deleteItem, "Delete");
    return menu;
}

void FensScribbleComponent::handleMenuResult (int result)
{
    auto& core = fensCore;

    switch (result)
    {
        case setTextItem:
            showTextDialog();
            break;

        case duplicateItem:
            if (const auto* record = getRecord())
            {
                // The copy's centre lies five pixels right of and below this one, so it doesn't
                // hide the original exactly.
                const auto b = getBounds();
                // Adding rebuilds the editor's scribbles: this component is gone afterwards.
                core.addScribble (record->text, { b.getX() + b.getWidth() / 2 + 5, b.getY() + b.getHeight() / 2 + 5 }, record->height);
            }
            break;

        case deleteItem:
            core.removeScribble (id); // deletes this component too
            break;

        case tinyItem:
        case smallItem:
        case normalItem:
        case bigItem:
        case hugeItem:
            // The five sizes split the range of 17 to 42 into quarters of 6.25: 17, 23.25, 29.5,
            // 35.75 and 42. Big is three steps above Tiny, so 17 + 18.75 gives 35.75.
            core.setScribbleHeight (id, scribbleHeightRange.getStart() + (float) (result - tinyItem) * 0.25f * scribbleHeightRange.getLength());
            break;

        default:
            break;
    }
}

void FensScribbleComponent::showTextDialog()
{
    auto window = std::make_unique<FensAlertWindow> ("Scribble Text", juce::String(), this);
    window->addTextEditor (textFieldName, text);
    if (auto* field = window->getTextEditor (textFieldName))
    {
        field->setInputRestrictions (maxTextLength);
        field->setSelectAllWhenFocused (true);
    }
    window->addButtonWithResult ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButtonWithResult ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The result is handled in textDialogClosed, which reads the field from the window it is
    // handed.
    textDialog.run (std::move (window), [this] (int result, FensAlertWindow& closed)
                    { textDialogClosed (result, closed); });

    // A runner may have answered already; only a window still open takes the focus.
    if (auto* open = textDialog.getOpenWindow())
        if (auto* field = open->getTextEditor (textFieldName))
            field->grabKeyboardFocus();
}

void FensScribbleComponent::textDialogClosed (int result, FensAlertWindow& window)
{
    // Only the OK button returns 1; any other result leaves the stored text alone.
    if (result != 1)
        return;

    if (auto* field = window.getTextEditor (textFieldName))
        fensCore.setScribbleText (id, field->getText().trim().substring (0, maxTextLength));
}

void FensScribbleComponent::scribbleTextChanged (FensCore&, int scribbleId)
{
    // The notification carries the id of the scribble that changed, so those for other scribbles
    // are skipped.
    if (scribbleId == id)
        updateFromScribble();
}

void FensScribbleComponent::scribbleHeightChanged (FensCore&, int scribbleId)
{
    if (scribbleId == id)
        updateFromScribble();
}

void FensScribbleComponent::scribbleMoved (FensCore&, int scribbleId)
{
    if (scribbleId != id)
        return;

    // A move leaves text and scale untouched, so shifting the centre is enough and no transform is
    // rebuilt.
    if (const auto* record = getRecord())
        setCentrePosition (record->x, record->y);
}
