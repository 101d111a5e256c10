#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{
    class StuffRepository;
}

/*  Further look-and-feels of the product family, each for one kind of control, and a few drawing
    routines of the family's panels. This product's panel uses none of them. Message thread.
*/

/** The family's colour constants (the light text and the accent are those of AppLookAndFeel). */
namespace productPalette
{
    extern const juce::Colour darkGrey, orange, lightText, accent, nearBlack, faintWhite, darkOrange, midGrey,
        shade, black, glassWhite;
    /** A transparent 1 x 1 image. */
    const juce::Image& getEmptyImage();
    /** The names of the pedal-appearance properties of the family's effect components. */
    const juce::StringArray& getPedalPropertyNames();
}

/** A loudspeaker power button: the speaker and its waves, crossed out in crimson while off. */
class CabinetPowerButtonLaF : public juce::LookAndFeel_V2
{
public:
    CabinetPowerButtonLaF();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;

    const juce::Path& getCross() const noexcept { return cross; }

private:
    juce::Path speaker, cross, waves;
};

/** An up (or, with the flag, down) chevron on a translucent rounded button. */
class ChangeModelButtonLaF : public juce::LookAndFeel_V2
{
public:
    explicit ChangeModelButtonLaF (bool pointsDown);
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;

    const juce::Path& getChevron() const noexcept { return chevron; }

private:
    juce::Path chevron;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
};

/** Flat text buttons in "Myriad Web Pro Plain" 14: dark, the accent when on. */
class FlatButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    explicit FlatButtonLookAndFeel (qx::StuffRepository& repository);
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return font; }
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

private:
    juce::Font font;
};

/** A display label: white text on a dark rounded gradient with a white outline. */
class PedalDisplayLookAndFeel : public juce::LookAndFeel_V2
{
public:
    explicit PedalDisplayLookAndFeel (const juce::Font& font);
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    juce::Font font;
};

/** A round "TAP" button whose rim points away in a direction: 2 down, 4 left, 6 right, 8 up;
    any other value gives a plain arc closed by a chord. The lamp is small and bright while down. */
class EffectsTapButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    EffectsTapButtonLookAndFeel (int direction, const juce::Font& font);
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    const juce::Path& getShape() const noexcept { return shape; }
    /** The shape's placement in a button (juce::RectanglePlacement flags). */
    int getPlacementFlags() const noexcept;

private:
    int direction;
    juce::Font font;
    juce::Path shape;
    juce::Rectangle<float> ring, smallLamp, largeLamp, textBand;
};

/** Drawing routines of the family's panels. */
namespace productDrawing
{
    /** A level bar: the track, then the part `proportion` (0..1) filled along the axis. */
    void drawLevelBar (juce::Graphics&, juce::Rectangle<float> area, float proportion, bool vertical);
    /** A lit button face, round or with corners of radius 4; `lit` chooses the orange face. */
    void drawLitButton (juce::Graphics&, juce::Rectangle<float> area, bool round, bool lit, const juce::String& text, const juce::Font&);
    /** A small box of radius 1, orange when lit. */
    void drawLitBox (juce::Graphics&, juce::Rectangle<float> area, bool lit);
    /** A recessed field of radius 6, optionally with a diagonal sheen. */
    void drawInsetField (juce::Graphics&, juce::Rectangle<float> area, bool sheen);
}
