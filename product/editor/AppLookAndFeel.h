#pragma once

#include "gui/lookandfeel/FrameworkLookAndFeels.h"

namespace qx
{
    class StuffRepository;
}

/** The two colours the product's look-and-feels share. */
namespace productColours
{
    constexpr juce::uint32 lightText = 0xffdddddd;
    constexpr juce::uint32 accent = 0xffff8800;
}

/** Component properties the product's look-and-feels read. */
namespace productProperties
{
    /** bool: the widget sits in a recessed hole of the panel art and loses a 2-pixel border. */
    extern const juce::Identifier withHole;
    /** text: the repository drawables of a text button's icon, when off and when on. */
    extern const juce::Identifier drawableIcon, drawableIconOn;
    /** numbers: icon placement (see AppLookAndFeel's button drawing). */
    extern const juce::Identifier xIcon, yIcon, wIcon, hIcon;
    /** number: a text button's font height, -1 for the default. */
    extern const juce::Identifier fontHeight;
}

/** The product's look-and-feel for the standard widgets that are not drawn from sprite
    containers: text and toggle buttons, combo boxes, popup menus, alert windows, tooltips,
    document windows, scroll bars, rotary sliders and text editors. Dark, with light grey text,
    an orange accent and red box outlines; fonts and icons come from the repository (a missing
    typeface gives the repository's stand-in, a missing drawable draws nothing).

    The process-wide resources register one instance under "/interface"; the repository owns
    it. Message thread. */
class AppLookAndFeel : public qx::FixedLookAndFeel
{
public:
    explicit AppLookAndFeel (qx::StuffRepository& repository);

    /** Fonts without a typeface of their own use the skin's "Myriad Pro Regular" (bold: "Myriad
        Pro Bold") when the repository holds it. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The border a widget in a hole loses on every side. */
    static constexpr int holeBorder = 2;

    // Scroll bar
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;

    // Alert window
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowMessageFont() override { return alertFont; }
    juce::Font getAlertWindowFont() override { return alertFont; }

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override { return menuFont; }

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return comboFont; }
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Slider
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                           juce::Slider&) override;

    // Resizable and document windows
    void drawCornerResizer (juce::Graphics&, int w, int h, bool over, bool dragging) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h, juce::Button* minimise,
                                        juce::Button* maximise, juce::Button* close, bool onLeft) override;

    // Tooltip window
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** A tooltip's text as laid out: "*title* body | note" gives an orange title line, the body
        in black and the note in red on its own line; plain text is all body. At most 300 wide. */
    juce::TextLayout layoutTooltip (const juce::String& text) const;

    /** The area a text button's text and icon use: its bounds less the hole border, one pixel
        less at the top and the bottom. */
    static juce::Rectangle<int> getButtonArea (const juce::Button& button);

    /** Draws the button's icon ("drawableIcon" / "drawableIconOn") into the area; nothing when
        neither property is set. */
    void drawButtonIcon (juce::Graphics&, const juce::Button& button, juce::Rectangle<int> area) const;

private:
    static bool hasHole (const juce::Component& component);
    static void drawBox (juce::Graphics&, bool highlighted, float x, float y, float w, float h, bool tl, bool tr, bool br, bool bl);
    static void fillPanel (juce::Graphics&, juce::Rectangle<int> area);
    const juce::Drawable* getDrawable (const juce::String& name) const;

    qx::StuffRepository* repository;
    juce::Font buttonFont, comboFont, menuFont, titleFont, alertFont, toggleFont, tooltipTitleFont, tooltipFont;

    JUCE_DECLARE_NON_COPYABLE (AppLookAndFeel)
};
