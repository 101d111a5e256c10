/*
 * Provides four variations on JUCE's V2 look, each made by overriding some of its virtual
 * operations; whatever a class does not override keeps the V2 behaviour. Components refer to a
 * look-and-feel without owning it, so an instance has to outlive the components that use it. The
 * font and justification setters only store values, which the drawing operations read at the next
 * paint. The framing class is the one that works with a second look-and-feel, to which it forwards
 * the drawing of buttons, labels and sliders.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qx
{

    /** A plain V2 look-and-feel whose alert windows keep the look-and-feel that created them. */
    class FixedLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        FixedLookAndFeel() = default;

        // Hands the creating look-and-feel to the finished window, which would otherwise follow
        // its parent or the default one.
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent) override;
    };

    /** Draws nothing: every colour it holds is transparent and the widget drawing operations are
    empty, so components stay invisible while still taking clicks. One per process (getInstance()). */
    class TransparentLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        // Replaces each colour from getStandardColourIds() with transparent black, which covers V2
        // code that still runs because it has no empty override below.
        TransparentLookAndFeel();

        /** The process-wide instance, made on first use and kept until the module unloads. */
        static TransparentLookAndFeel& getInstance();

        /** The colour ids the V2 look-and-feel initialises (all set transparent here). */
        static const juce::Array<int>& getStandardColourIds();

        // The `override` on each of these is worth keeping: if a JUCE update changes a signature,
        // the build stops instead of the V2 drawing quietly coming back.
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        // The font operations must return something even though no text is drawn, so a default
        // font serves.
        juce::Font getTextButtonFont (juce::TextButton&, int) override { return {}; }
        // A text button sized with changeWidthToFitText() ends up with width 0 here, so its size
        // has to be set explicitly.
        int getTextButtonWidthToFitText (juce::TextButton&, int) override { return 0; }
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
        // Unlike the text button's width above, a toggle button's size is left untouched.
        void changeToggleButtonWidthToFitText (juce::ToggleButton&) override {}
        void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool) override {}
        void drawImageButton (juce::Graphics&, juce::Image*, int, int, int, int, const juce::Colour&, float, juce::ImageButton&) override {}
        void drawLabel (juce::Graphics&, juce::Label&) override {}
        juce::Font getLabelFont (juce::Label&) override { return {}; }
        // Gives a zero border, whatever border the label itself was set up with.
        juce::BorderSize<int> getLabelBorderSize (juce::Label&) override { return {}; }
        void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}
        void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}
        void drawLinearSliderThumb (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}
        // With radius 0 the V2 slider layout does not indent the track for a thumb, so the values
        // spread over its full length.
        int getSliderThumbRadius (juce::Slider&) override { return 0; }
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
        void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
        juce::Font getComboBoxFont (juce::ComboBox&) override { return {}; }
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int, int, int, int, bool, int, int, bool, bool) override {}
        // Null means that scrollbars get no image effect.
        juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }
        void fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) override {}
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        void drawPopupMenuBackground (juce::Graphics&, int, int) override {}
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>&, bool, bool, bool, bool, bool, const juce::String&,
                                const juce::String&, const juce::Drawable*, const juce::Colour*) override {}
        void drawGroupComponentOutline (juce::Graphics&, int, int, const juce::String&, const juce::Justification&, juce::GroupComponent&) override {}
        void drawTooltip (juce::Graphics&, const juce::String&, int, int) override {}
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int, int, double, const juce::String&) override {}
        void drawSpinningWaitAnimation (juce::Graphics&, const juce::Colour&, int, int, int, int) override {}
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>&) override {}
        void drawCornerResizer (juce::Graphics&, int, int, bool, bool) override {}
        void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
        void fillResizableWindowBackground (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}
        void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}
        void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*, bool) override {}
        // JUCE's DocumentWindow accepts null here and then simply has no title bar button of that
        // type, so unlike the other widgets these buttons cannot be clicked either.
        juce::Button* createDocumentWindowButton (int) override { return nullptr; }
        void drawStretchableLayoutResizerBar (juce::Graphics&, int, int, bool, bool, bool) override {}
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool, bool) override {}
        // Keeps the requested height, unlike the other fonts here, because the inherited V2 code
        // measures the tab's text with this font to find its width. Invisible tabs thus still have
        // an area to click.
        juce::Font getTabButtonFont (juce::TabBarButton&, float height) override { return juce::Font (height); }
        void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
        void drawLevelMeter (juce::Graphics&, int, int, float) override {}
        void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override {}
        void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String&, int, int, int, bool, bool, int) override {}
        void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool, bool) override {}
        void drawKeymapChangeButton (juce::Graphics&, int, int, juce::Button&, const juce::String&) override {}
        void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String&, bool, int, int) override {}
        void drawPropertyComponentBackground (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
        void drawPropertyComponentLabel (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
        void drawConcertinaPanelHeader (juce::Graphics&, const juce::Rectangle<int>&, bool, bool, juce::ConcertinaPanel&, juce::Component&) override {}
        // Empty paths, so code that fills a tick or a cross with them paints nothing.
        juce::Path getTickShape (float) override { return {}; }
        juce::Path getCrossShape (float) override { return {}; }
    };

    /** Text buttons without a background, with an optional font and a justification. */
    class MinimalTextButtonLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        MinimalTextButtonLookAndFeel() = default;

        /** A non-null font is copied and used; null returns to the V2 font. */
        void setFont (const juce::Font* font);
        // Applies from the next paint; the caller has to repaint buttons that are already showing.
        void setJustification (juce::Justification j) noexcept { justification = j; }

        // Since drawButtonText() ignores highlighted and down as well, the button looks the same
        // while hovered or pressed.
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        // Returns the custom font at its own size, whatever the button's height; only the V2 font
        // depends on `buttonHeight`.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    private:
        juce::Font customFont;
        // Tells "no font chosen" apart from a default-constructed customFont, which would be a
        // valid choice.
        bool hasCustomFont = false;
        juce::Justification justification { juce::Justification::centred };
    };

    /** Draws buttons, labels and sliders through an inner look-and-feel, then outlines in red every
    component whose property "write_enable" is true. Everything else is the V2 look. */
    class HighlightLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        // Key in the component's property set. Changing a property does not repaint a JUCE
        // component, so whoever sets it has to call repaint() for the frame to appear or go.
        static constexpr const char* writeEnableProperty = "write_enable";

        // With `ownsInner` true the inner object is deleted in the destructor, so it must come
        // from `new` and be deleted nowhere else. With false it has to outlive this object. A null
        // `inner` selects the built-in V2 fallback.
        HighlightLookAndFeel (juce::LookAndFeel* inner, bool ownsInner, juce::BorderSize<int> frameInsets);
        ~HighlightLookAndFeel() override;

        // Calls that the inner look-and-feel makes on itself while drawing go to its own
        // overrides, not to these. Colours it looks up through the component come from the
        // look-and-feel set on that component, which is this one when the component uses it
        // directly.
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        // Forwarded without a frame, as it only reports a size.
        int getSliderThumbRadius (juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        /** The red frame, when the component's "write_enable" is true. */
        void drawWriteEnableFrame (juce::Graphics&, juce::Component&) const;

    private:
        // All forwarding goes through here, so the overrides need no null check of their own.
        juce::LookAndFeel& getInner() { return inner != nullptr ? *inner : static_cast<juce::LookAndFeel&> (fallback); }

        juce::LookAndFeel* inner;
        bool ownsInner;
        // Distance of the frame from each edge of the component, with zero putting it right on the
        // edge.
        juce::BorderSize<int> insets;
        // Constructed even when an inner look-and-feel is given, but used only when `inner` is
        // null.
        juce::LookAndFeel_V2 fallback;
    };

} // namespace qx
