#pragma once

#include <juce_graphics/juce_graphics.h>

namespace skingen
{

    /** The typefaces the skin is drawn with (made from free font files). */
    struct SkinFonts
    {
        juce::Typeface::Ptr regular, semibold, bold;
    };

    /** Draws every bitmap of the product's panel procedurally, at `scale` pixels per logical unit.
    No display is needed: everything goes through JUCE's software renderer. */
    class SkinPainter
    {
    public:
        static constexpr int panelWidth = 1000, panelHeight = 250;
        static constexpr int scale = 2;

        explicit SkinPainter (const SkinFonts& fonts);

        /** The panel background with its captions (logical 1000 × 250). */
        juce::Image background() const;

        /** One knob frame (61 × 61): proportional position 0..1; `steps` > 0 snaps the pointer to
        that many positions and draws no value arc. */
        juce::Image knob (float position, int steps) const;

        /** A bat-handle toggle (28 × 41): lever 0 up, 1 down, 2 centre (pressed). */
        juce::Image toggle (int lever) const;

        /** A horizontal slide switch (40 × 30) with its cap at the left or the right. */
        juce::Image slideSwitch (bool right) const;

        /** A push button (28 × 30) carrying a letter, lit or dark. */
        juce::Image letterButton (bool on, const juce::String& letter) const;

        /** A round LED (18 × 17) of the colour, lit or dark. */
        juce::Image led (bool on, juce::Colour colour) const;

        /** A three-position mode indicator (28 × 41) with its option names; `active` is lit. */
        juce::Image modeSelector (int active, const juce::StringArray& names) const;

        /** The tempo-division display (44 × 17) showing the text. */
        juce::Image divisionLabel (const juce::String& text) const;

        /** Masking-tape pieces for the scribbles (30 high) and the scribble icon. */
        juce::Image tapeStart() const;
        juce::Image tapeMid() const;
        juce::Image tapeEnd() const;
        juce::Image scribbleIcon() const;

        static const juce::Colour panel, text, accent;

    private:
        juce::Font font (const juce::Typeface::Ptr& typeface, float height, float kerning = 0.0f) const;
        void caption (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, bool heading,
                      juce::Justification just = juce::Justification::centred) const;
        void knobScale (juce::Graphics& g, juce::Point<float> centre, const juce::StringArray& stepLabels) const;
        void screw (juce::Graphics& g, juce::Point<float> c, float angle) const;
        void tape (juce::Graphics& g, juce::Rectangle<float> area, bool tornLeft, bool tornRight, int seed) const;

        SkinFonts fonts;
    };

} // namespace skingen
