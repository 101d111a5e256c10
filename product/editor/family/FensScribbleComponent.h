#pragma once

#include "gui/skin/HiDpiImage.h"
#include "product/editor/family/FensDialogs.h"
#include "product/engine/FensCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qx::box
{
    class BoxArchive;
}

/** One scribble of the current setup shown over the panel: a strip of sticky tape with handwritten
    text, centred on the scribble's position and scaled to its height. Dragging it moves the
    scribble within the editor's content area, dragging the corner handle resizes it (the centre
    stays), a double click retypes it and the right button offers a menu to retype, resize,
    duplicate or delete it. It changes only the scribble's record (through the core) and follows
    the record through the core's notifications.

    Made and deleted by the family editor, which calls updateFromScribble once after adding it.
    Message thread. */
class FensScribbleComponent : public juce::Component,
                              public FensCoreListener
{
public:
    /** Every height shown is clamped into this range (pixels); a new scribble gets its middle. */
    static constexpr juce::Range<float> scribbleHeightRange { 17.0f, 42.0f };

    /** Longest text a scribble keeps, in characters. */
    static constexpr int maxTextLength = 32;

    /** The popup menu's item ids. */
    enum MenuIds
    {
        setTextItem = 1,
        duplicateItem = 2,
        deleteItem = 3,
        tinyItem = 4,
        smallItem = 5,
        normalItem = 6,
        bigItem = 7,
        hugeItem = 8
    };

    /** The scribble `scribbleId` of the core's current setup, drawn from the tape images and the
        font of `archive`; `contentArea` answers, when a drag begins, the area (in the parent's
        coordinates) the scribble is kept within. */
    FensScribbleComponent (int scribbleId, FensCore& core, qx::box::BoxArchive& archive,
                           std::function<juce::Rectangle<int>()> contentArea);
    ~FensScribbleComponent() override;

    int getScribbleId() const noexcept { return id; }

    /** Takes the text (when it changed since the last update), height and position of the
        scribble's record; a scribble that is gone leaves the component as it is. */
    void updateFromScribble();

    /** The tape at its natural size, before scaling to the scribble's height. */
    juce::Rectangle<int> getNaturalBounds() const noexcept { return naturalBounds; }
    const juce::AffineTransform& getDrawTransform() const noexcept { return drawTransform; }
    const juce::Font& getScribbleFont() const noexcept { return font; }
    juce::Component& getResizer() noexcept { return resizer; }

    /** The menu the right button shows. */
    juce::PopupMenu createMenu() const;

    /** Carries out a menu result (0: dismissed, nothing happens). Duplicate and Delete rebuild
        the editor's scribbles, which deletes this component before the call returns. */
    void handleMenuResult (int result);

    /** Opens the "Scribble Text" window without blocking, replacing one still open. OK stores
        the field's text, trimmed and cut to 32 characters. */
    void showTextDialog();

    /** The text window still open, or null. */
    FensAlertWindow* getTextDialog() const noexcept { return textDialog.getOpenWindow(); }

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // FensCoreListener
    void scribbleTextChanged (FensCore&, int scribbleId) override;
    void scribbleHeightChanged (FensCore&, int scribbleId) override;
    void scribbleMoved (FensCore&, int scribbleId) override;

private:
    const FensSetup::Scribble* getRecord() const;
    void textDialogClosed (int result, FensAlertWindow& window);

    int id;
    FensCore& fensCore;
    std::function<juce::Rectangle<int>()> contentAreaSource;
    qx::HiDpiImage tapeStart, tapeMid, tapeEnd;
    juce::Font font;
    juce::String text;
    juce::Rectangle<int> naturalBounds;
    juce::AffineTransform drawTransform;
    juce::Component resizer { "resizer" };
    FensDialogSlot textDialog { *this };
    juce::Rectangle<int> contentArea, boundsAtMouseDown;
    bool textTaken = false; // the first update always takes the record's text

    JUCE_DECLARE_NON_COPYABLE (FensScribbleComponent)
};
