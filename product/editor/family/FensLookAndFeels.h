#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{
    class StuffRepository;
}

/** The family's seven colours (ARGB): near-black surfaces, light grey-beige text, an orange
    accent for what is on, pressed or highlighted. */
struct FensColours
{
    static constexpr juce::uint32 black = 0xFF000000;        // toolbar, menu and alert backgrounds
    static constexpr juce::uint32 panel = 0xFF282828;        // buttons, boxes, fields; active title bar
    static constexpr juce::uint32 text = 0xFFBCBBB5;         // text, icons, ticks, caret
    static constexpr juce::uint32 accent = 0xFFEB6046;       // on, pressed, highlighted, selection
    static constexpr juce::uint32 textOn = 0xFF282828;       // text and icons on the accent
    static constexpr juce::uint32 disabledFill = 0xFF161616; // disabled backgrounds; inactive title bar
    static constexpr juce::uint32 disabledText = 0xFF40403E; // disabled text and icons
};

/** The name the initial state is saved under; the preset dialogs refuse it as a preset name. */
extern const juce::String initialPresetName;

/** The property name of the component marker that mouse tracking fits its regions around. */
extern const juce::Identifier fitAroundThisProperty;

/** Cuts a strip `width` wide (at most the rectangle's width) from the left or the right side of
    `area`, shrinks `area` by it and returns the strip. */
juce::Rectangle<int> cutStrip (juce::Rectangle<int>& area, int width, bool fromLeft) noexcept;

//==============================================================================
/** The family's flat buttons: a fill in the button colour (the accent when on), an optional
    stroked icon fitted into the button and the text in "Myriad Pro Regular". The typefaces of
    all family look-and-feels come from the process-wide resource repository when they are
    built (a repository without the face gives its stand-in; no repository, JUCE's default).
    Message thread. */
class FensButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    FensButtonLookAndFeel();
    explicit FensButtonLookAndFeel (const qx::StuffRepository* repository);

    /** The shared instance, built on first use. */
    static FensButtonLookAndFeel& getInstance();

    /** The icon path, how it is stroked, the area of its coordinates that is fitted into the
        button, and how (juce::RectanglePlacement flags). */
    void setIcon (const juce::Path& path, const juce::PathStrokeType& stroke, juce::Rectangle<float> sourceArea, int placement);

    /** The ascent of the button text as a fraction of the button height (default 0.5). */
    void setTextHeightRatio (float ratio) noexcept { textHeightRatio = ratio; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** On: the toggle state for a button that toggles on click, otherwise the pressed flag. */
    static bool isOn (const juce::Button& button, bool down) noexcept;

protected:
    juce::Path icon;
    juce::PathStrokeType iconStroke { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    juce::Rectangle<float> iconArea;
    int iconPlacement = juce::RectanglePlacement::centred;
    float textHeightRatio = 0.5f;
    juce::Typeface::Ptr typeface;
};

/** The family's check boxes: a square box, a tick when on, the text left-aligned beside it. */
class FensCheckBoxLookAndFeel : public juce::LookAndFeel_V2
{
public:
    FensCheckBoxLookAndFeel();
    explicit FensCheckBoxLookAndFeel (const qx::StuffRepository* repository);
    static FensCheckBoxLookAndFeel& getInstance();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

private:
    juce::Font font;
    juce::Path tick;
};

/** The family's popup menus: black, the accent on the highlighted item, a dot for a ticked one. */
class FensPopupMenuLookAndFeel : public juce::LookAndFeel_V2
{
public:
    FensPopupMenuLookAndFeel();
    explicit FensPopupMenuLookAndFeel (const qx::StuffRepository* repository);
    static FensPopupMenuLookAndFeel& getInstance();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight) override;

protected:
    juce::Font font;
};

/** The family's combo boxes: a flat box with a chevron; its list is a family popup menu. */
class FensComboBoxLookAndFeel : public FensPopupMenuLookAndFeel
{
public:
    FensComboBoxLookAndFeel();
    explicit FensComboBoxLookAndFeel (const qx::StuffRepository* repository);
    static FensComboBoxLookAndFeel& getInstance();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
};

/** The family's alert windows: black, no icon, family buttons and text fields. */
class FensAlertWindowLookAndFeel : public FensButtonLookAndFeel
{
public:
    FensAlertWindowLookAndFeel();
    explicit FensAlertWindowLookAndFeel (const qx::StuffRepository* repository);
    static FensAlertWindowLookAndFeel& getInstance();

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

private:
    juce::Font titleFont, messageFont;
};

/** The family's document windows: a panel-coloured border and title bar, a close button only. */
class FensDocumentWindowLookAndFeel : public juce::LookAndFeel_V2
{
public:
    FensDocumentWindowLookAndFeel();
    explicit FensDocumentWindowLookAndFeel (const qx::StuffRepository* repository);
    static FensDocumentWindowLookAndFeel& getInstance();

    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border, juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

private:
    int gap = 2;
    juce::Font titleFont;
    FensButtonLookAndFeel closeButtonLookAndFeel;
};
