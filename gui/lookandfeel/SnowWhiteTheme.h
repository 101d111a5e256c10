/*
 * Supplies the drawing, metrics and fonts that JUCE components request from their look-and-feel. A
 * component passes its state into each draw call, while fonts, typefaces and the tick path are
 * kept in one theme object and shared by the widgets using it. Size and font callbacks matter as
 * much as the painting ones, because JUCE lays out scroll bars, menus and buttons from them before
 * anything is drawn. Whatever is not overridden falls through to LookAndFeel_V2, which in turn
 * calls back into the overrides here.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{

    /** The framework's light theme for its dialogs and windows: a warm paper palette, three embedded
    typefaces ("Myriad Pro Regular", "Myriad Pro Semibold", "Myriad Pro Bold") and drawn title-bar
    buttons. One process-wide instance (getSnowWhiteTheme()). Message thread. */
    class SnowWhiteTheme : public juce::LookAndFeel_V2
    {
    public:
        // Colours are packed as alpha, red, green, blue: 0xff413b33 is opaque with red 65, green
        // 59, blue 51. Dropping the leading ff would make the colour fully transparent.
        static constexpr juce::uint32 ink = 0xff413b33;
        static constexpr juce::uint32 paper = 0xfff1f0ed;
        static constexpr juce::uint32 shade = 0xffdedddb;
        static constexpr juce::uint32 accent = 0xffc1272d;
        // The accent at about 60% brightness (red 193 becomes 115), so the two need changing
        // together.
        static constexpr juce::uint32 tickShadow = 0xff73171b;
        // The shade at about nine tenths brightness (red 222 becomes 201).
        static constexpr juce::uint32 gripRidge = 0xffc9c8c6;

        /** A title-bar button drawn from a shape; the toggled shape shows while the toggle state is on. */
        class WindowButton : public juce::Button
        {
        public:
            WindowButton (const juce::String& name, const juce::Path& normalShape, const juce::Path& toggledShape);
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        private:
            // Held by value, so the paths passed to the constructor need not outlive the button.
            juce::Path normal, toggled;
        };

        SnowWhiteTheme();

        juce::Typeface::Ptr regularTypeface, semiboldTypeface, boldTypeface;
        // Public and shared: altering one changes the text of whatever asks for it afterwards, and
        // components already laid out keep their old measurements until they are laid out again.
        juce::Font font0, font1, font2, font3, font4, font5, font6, font7, font8, font9, font10, font11, font12;
        juce::Path tick;

        const juce::Typeface::Ptr& getSemiboldTypeface() const noexcept { return semiboldTypeface; }
        // These getters return references into the theme; take a copy before changing a height or
        // style.
        const juce::Font& getFont1() const noexcept { return font1; }
        const juce::Font& getFont4() const noexcept { return font4; }
        const juce::Font& getFont5() const noexcept { return font5; }
        const juce::Font& getFont7() const noexcept { return font7; }
        const juce::Font& getFont8() const noexcept { return font8; }
        const juce::Font& getFont9() const noexcept { return font9; }
        const juce::Font& getFont12() const noexcept { return font12; }
        const juce::Font& getBodyFont (bool bold) const noexcept { return bold ? font11 : font10; }

        // Scroll bars
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                                  bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
        // The thumb position is measured along the bar in the same coordinates as x and y, not
        // from the start of the track. JUCE passes a thumb size of 0 when the track is no longer
        // than the minimum thumb.
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
        // Keeps the thumb large enough to grab: showing 50 of 1000 units on a 200-pixel track
        // would give 10 pixels, which JUCE raises to 22.
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return 22; }
        int getDefaultScrollbarWidth() override { return 22; }
        // The scroll bar takes this length off both ends of its track, limited to half the bar
        // each: a size of 20 on a 200-pixel bar leaves 160.
        int getScrollbarButtonSize (juce::ScrollBar&) override;

        // Buttons
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        // Also used when a button sizes itself to its text, so it has to agree with the font
        // drawButtonText uses or labels get squeezed.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // Text editors
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        // Deliberately empty to suppress the V2 outline; any visible edge has to come from
        // fillTextEditorBackground.
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

        // Alert windows
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        // V2 derives the title font from this one, bold and 1.1 times as high, so changing font12
        // also changes alert titles.
        juce::Font getAlertWindowMessageFont() override { return font12; }
        juce::Font getAlertWindowFont() override { return font12; }

        // Popup menus
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        // The icon and textColour pointers may be null, and the shortcut text may be empty.
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                                bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        // V2 measures menu items with this font, making a row 1.3 times its height unless the menu
        // sets one: a 20-pixel font gives 26-pixel rows.
        juce::Font getPopupMenuFont() override { return font0; }

        // Combo boxes
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        // V2 applies this to the label inside the combo box, which paints the text itself,
        // separately from drawComboBox.
        juce::Font getComboBoxFont (juce::ComboBox&) override { return font7; }

        // Windows
        void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
        // Empty, so the window's edges show only what fillResizableWindowBackground paints.
        void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}
        // The origin is the title bar's top-left corner, not the window's. The icon is null when
        // the window has none.
        void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                         const juce::Image* icon, bool drawTitleTextOnLeft) override;
        // Called with one DocumentWindow button flag at a time; the window takes ownership of the
        // returned button.
        juce::Button* createDocumentWindowButton (int buttonType) override;
        // A button pointer is null when the window was created without that button, so each needs
        // a check before use.
        void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                            juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                            bool positionTitleBarButtonsOnLeft) override;

        // Call-out boxes
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;

        /** The shared routines, public for the widgets that draw in the theme's manner. */
        static juce::ColourGradient makeGradient (bool pressed, float top, float height, float alpha);
        // Static like its neighbours, so it has no theme instance to read fonts or colours from;
        // varying state comes in as arguments.
        static void drawButtonShape (juce::Graphics&, juce::Rectangle<float> area, bool enabled, bool pressed, bool highlighted);
        static void drawInsetBox (juce::Graphics&, juce::Rectangle<float> area, float alpha);
        static void fillPaper (juce::Graphics&, juce::Rectangle<int> area);
    };

    /** The process-wide theme, made on first use and kept until the module unloads. */
    SnowWhiteTheme& getSnowWhiteTheme();

} // namespace qx
