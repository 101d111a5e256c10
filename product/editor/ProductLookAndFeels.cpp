/*
 * Draws buttons, a label and several panel elements from paths, gradients and flat fills. Where a
 * button has an icon or outline of its own, the constructor builds it once in small units and the
 * draw method scales it to the button's current size, so a resize needs no rebuilding. Hover,
 * press and toggle state select colours and parts at each paint. The functions in productDrawing
 * keep no state and work only from the area and flags they are given.
 */
#include "product/editor/ProductLookAndFeels.h"

#include "gui/skin/ImageHelpers.h"
#include "gui/skin/StuffRepository.h"
#include "product/editor/AppLookAndFeel.h"

namespace productPalette
{
    // The first two hex digits are the opacity: 0x0c is about 5 %, 0x24 about 14 % and 0xcc 80 %.
    const juce::Colour darkGrey (0xff222222), orange (0xffff9900), lightText (productColours::lightText),
        accent (productColours::accent), nearBlack (0xff141414), faintWhite (0x0cffffff), darkOrange (0xff663600),
        midGrey (0xff333333), shade (0xcc000000), black (0xff000000), glassWhite (0x24ffffff);

    // The last constructor argument clears the single pixel to transparent. Copies of a
    // juce::Image share their pixels, so drawing into one copy would change the image for every
    // user.
    const juce::Image& getEmptyImage()
    {
        static const juce::Image image (juce::Image::ARGB, 1, 1, true);
        return image;
    }

    const juce::StringArray& getPedalPropertyNames()
    {
        static const juce::StringArray names {
            "_stretch_pedal_to_fit", "_effect_component_type", "_effect_name_font", "_effect_name_size", "_effect_name_y",
            "_body_style", "_body_colour", "_brushed_colour", "_decals_colour", "_dirt_colour", "_reflections_colour",
            "_decoration_fill_colour", "_decoration_border_colour", "_decoration_border_size", "_decoration_separator_colour",
            "_ornament_tarnwick_colour", "_ornament_inout_colour", "_ornament_fineprint_colour", "_ornament_fineprint_text",
            "_power_button_style", "_parameter_label_font", "_value_label_font", "_group_label_font", "_knob_look",
            "_slider_centre_y", "_slider_mark_style", "_slider_mark_num", "_label_on_decoration_colour",
            "_label_on_body_colour", "_display_colour", "_midi_class"
        };
        return names;
    }
}

namespace
{
    // Starts the path at the first point, joins the others with straight lines and closes back to
    // the start. An empty list gives an empty path.
    juce::Path polygon (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        bool first = true;
        for (auto point : points)
        {
            if (first)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
            first = false;
        }
        p.closeSubPath();
        return p;
    }

    /** A button's corners, rounded where it is connected on neither of the corner's edges. */
    void fillButtonShape (juce::Graphics& g, const juce::Button& b, juce::Rectangle<float> r, float radius)
    {
        // The four flags run clockwise from the top left corner. A button connected only on its
        // right, for example, keeps both left corners round and gets two square right corners, so
        // it meets its neighbour without a gap.
        qx::fillRoundedRectangle (g, r, radius,
                                  ! (b.isConnectedOnLeft() || b.isConnectedOnTop()),
                                  ! (b.isConnectedOnRight() || b.isConnectedOnTop()),
                                  ! (b.isConnectedOnRight() || b.isConnectedOnBottom()),
                                  ! (b.isConnectedOnLeft() || b.isConnectedOnBottom()));
    }
}

//==============================================================================
CabinetPowerButtonLaF::CabinetPowerButtonLaF()
{
    // The speaker takes the left half, x 0 to 6, of the 12 by 12 square that the cross spans; the
    // waves go in the right half.
    speaker = polygon ({ { 0, 3 }, { 3, 3 }, { 6, 0 }, { 6, 12 }, { 3, 9 }, { 0, 9 } });
    cross = polygon ({ { 0, 2 }, { 2, 0 }, { 6, 4 }, { 10, 0 }, { 12, 2 }, { 8, 6 }, { 12, 10 }, { 10, 12 }, { 6, 8 }, { 2, 12 }, { 0, 10 }, { 4, 6 } });

    juce::Path arcs;
    arcs.startNewSubPath (7.0f, 2.0f);
    // Angles run clockwise from the top, so 0 to pi is the right half of the ellipse. Each arc
    // first starts a sub-path at its own top point; otherwise a line would join it to whatever
    // came before.
    arcs.addArc (3.0f, 2.0f, 8.0f, 8.0f, 0.0f, juce::MathConstants<float>::pi);
    arcs.startNewSubPath (7.0f, 5.0f);
    arcs.addArc (6.0f, 5.0f, 2.0f, 2.0f, 0.0f, juce::MathConstants<float>::pi);
    // Keeps the outline of the 2-unit stroke rather than the arcs, so the waves can be filled and
    // edged together with the speaker. The outer arc reaches x 11, and half the stroke brings it
    // to 12, the edge of the square.
    juce::PathStrokeType (2.0f).createStrokedPath (waves, arcs);
}

void CabinetPowerButtonLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // One transform, taken from the cross, serves both shapes and keeps them aligned. The
    // half-pixel inset leaves room for the outer half of the 1-pixel outline: a button 25 pixels
    // square gives 24 by 24, a scale of 2.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (cross.getBounds(), button.getLocalBounds().toFloat().reduced (0.5f));

    juce::Path body (speaker);
    body.addPath (waves);
    body.applyTransform (transform);

    g.setColour (juce::Colour (highlighted ? productColours::accent : productColours::lightText).withAlpha (0.7f));
    g.fillPath (body);
    g.setColour (down ? juce::Colour (productColours::accent) : juce::Colours::black);
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // The cross is drawn last, over the speaker, and only while the toggle is off.
    if (! button.getToggleState())
    {
        juce::Path x (cross);
        x.applyTransform (transform);
        g.setColour (juce::Colour (0xffdc143c));
        g.fillPath (x);
        g.setColour (juce::Colours::black);
        g.strokePath (x, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
ChangeModelButtonLaF::ChangeModelButtonLaF (bool pointsDown)
{
    // With y growing downwards, the tip at the origin points up. The flip for the other direction
    // moves the path to y -4 to 0, which needs no correction because drawing places it by its
    // bounds.
    chevron = polygon ({ { 0, 0 }, { 3, 3 }, { 2, 4 }, { 0, 2 }, { -2, 4 }, { -3, 3 } });
    if (pointsDown)
        chevron.applyTransform (juce::AffineTransform::scale (1.0f, -1.0f));
}

void ChangeModelButtonLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (juce::Colour (productColours::lightText).withAlpha (0.5f));
    fillButtonShape (g, button, bounds, 5.0f);

    juce::Path p (chevron);
    // Two pixels of margin and half a pixel for the outline come off each side, so a 30 by 20
    // button leaves 25 by 15 for the chevron.
    p.applyTransform (placement.getTransformToFit (p.getBounds(), bounds.reduced (2.0f).reduced (0.5f)));

    g.setColour (juce::Colour (highlighted ? productColours::accent : productColours::lightText).withAlpha (0.5f));
    g.fillPath (p);
    g.setColour (down ? juce::Colour (productColours::accent) : juce::Colours::black);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
FlatButtonLookAndFeel::FlatButtonLookAndFeel (qx::StuffRepository& r)
    : font (juce::Font (r.getTypeface ("Myriad Web Pro Plain")).withHeight (14.0f))
{
    // These are defaults: findColour looks at the button's own colours first, so a single button
    // can override them.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1a1a1a));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff8800));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa0a0a0));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
}

void FlatButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    // While pressed, a white of about 16 % opacity replaces the toggle colour, so what lies behind
    // the button shows through.
    g.setColour (down ? juce::Colour (0x2affffff)
                      : button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
    fillButtonShape (g, button, button.getLocalBounds().toFloat(), 4.0f);
}

void FlatButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    auto colour = down ? juce::Colour (productColours::accent)
                       : button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    // Scales the opacity instead of setting it, so a colour that is already translucent becomes
    // fainter still.
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    g.setColour (colour);
    // One line at a minimum scale of 1.0: text that is too long is shortened, never squeezed.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
PedalDisplayLookAndFeel::PedalDisplayLookAndFeel (const juce::Font& f)
    : font (f)
{
}

void PedalDisplayLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The half-pixel inset centres the 1-pixel outline on the outermost pixels, so it is neither
    // clipped nor spread over two rows.
    const auto r = label.getLocalBounds().toFloat().reduced (0.5f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black, r.getY(), juce::Colour::greyLevel (0.4f), r.getBottom()));
    g.fillRoundedRectangle (r, 3.0f);

    g.setColour (juce::Colours::white);
    g.setFont (label.getFont());
    // Here the scale of 0.0 selects JUCE's default limit for squeezing text, so a long value may
    // be narrowed before it is shortened.
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()), label.getJustificationType(), 1, 0.0f);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

//==============================================================================
EffectsTapButtonLookAndFeel::EffectsTapButtonLookAndFeel (int d, const juce::Font& f)
    : direction (d), font (f)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    const auto root2 = std::sqrt (2.0f);

    struct Form
    {
        juce::Point<float> point, centre;
        float from, to;
    };
    // Directions 2, 4, 6 and 8 point down, left, right and up, as on a numeric keypad. The tip
    // lies root 2 from the centre of a unit circle, where the tangents touch 45 degrees to either
    // side of it, so the arc covers the other 270 degrees and the sides run smoothly into a
    // right-angled tip. For 2 the arc goes clockwise from 225 to 495 degrees, bottom left over the
    // top to bottom right.
    const auto form = [&]() -> Form
    {
        switch (direction)
        {
            case 2: return { { 1.0f, 1.0f + root2 }, { 1.0f, 1.0f }, 5.0f * pi / 4.0f, 11.0f * pi / 4.0f };
            case 4: return { { 0.0f, 1.0f }, { root2, 1.0f }, 7.0f * pi / 4.0f, 13.0f * pi / 4.0f };
            case 6: return { { 1.0f + root2, 1.0f }, { 1.0f, 1.0f }, 3.0f * pi / 4.0f, 9.0f * pi / 4.0f };
            case 8: return { { 1.0f, 0.0f }, { 1.0f, root2 }, pi / 4.0f, 7.0f * pi / 4.0f };
            default: return { {}, { 0.0f, 0.0f }, pi / 4.0f, 7.0f * pi / 4.0f };
        }
    }();

    const bool pointed = direction == 2 || direction == 4 || direction == 6 || direction == 8;
    if (pointed)
        shape.startNewSubPath (form.point);
    // In a pointed shape the arc continues the sub-path begun at the tip, which draws the first
    // side; closing the path draws the second.
    shape.addCentredArc (form.centre.x, form.centre.y, 1.0f, 1.0f, 0.0f, form.from, form.to, ! pointed);
    shape.closeSubPath();

    const auto c = form.centre;
    ring = { c.x - 0.9f, c.y - 0.9f, 1.8f, 1.8f };
    smallLamp = { c.x - 0.6f, c.y - 0.6f, 1.2f, 1.2f };
    largeLamp = { c.x - 0.8f, c.y - 0.8f, 1.6f, 1.6f };
    textBand = { c.x - 1.0f, c.y - 0.35f, 2.0f, 0.7f };
}

// Anchors the shape to the edge its tip faces. For direction 2 in a 20 by 40 button the scale is
// 10, so the shape is about 24 pixels high and the spare 16 stay above it.
int EffectsTapButtonLookAndFeel::getPlacementFlags() const noexcept
{
    using P = juce::RectanglePlacement;
    switch (direction)
    {
        case 2: return P::xMid | P::yBottom;
        case 4: return P::xLeft | P::yMid;
        case 6: return P::xRight | P::yMid;
        case 8: return P::xMid | P::yTop;
        default: return P::centred;
    }
}

void EffectsTapButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    // The ring, lamp and text band go through the same transform as the outline, so they stay
    // centred on its round part at any size.
    const auto transform = juce::RectanglePlacement (getPlacementFlags()).getTransformToFit (shape.getBounds(), button.getLocalBounds().toFloat());

    g.setColour (juce::Colours::white);
    g.fillPath (shape, transform);
    g.setColour (juce::Colour::greyLevel (0.1f));
    g.fillEllipse (ring.transformedBy (transform));
    // Pressing shrinks the lamp from radius 0.8 to 0.6 and brightens it, so more of the dark ring
    // of radius 0.9 shows around it.
    g.setColour (juce::Colour::greyLevel (down ? 0.78f : 0.4f));
    g.fillEllipse ((down ? smallLamp : largeLamp).transformedBy (transform));

    const auto band = textBand.transformedBy (transform);
    g.setColour (juce::Colour::greyLevel (0.1f));
    // The text height follows the band: at a scale of 10 it is 7 pixels.
    g.setFont (font.withHeight (band.getHeight()));
    g.drawText ("TAP", band, juce::Justification::centred, false);
}

//==============================================================================
namespace productDrawing
{
    void drawLevelBar (juce::Graphics& g, juce::Rectangle<float> area, float proportion, bool vertical)
    {
        g.setColour (juce::Colour (0x20000000));
        g.fillRoundedRectangle (area, 3.0f);

        // Clamped so that a proportion outside 0 to 1 cannot draw beyond the track.
        const auto p = juce::jlimit (0.0f, 1.0f, proportion);
        // A vertical bar grows up from the bottom, a horizontal one from the left. At 0.25, a
        // vertical area from y 0 to 100 is filled from 75 down.
        const auto filled = vertical ? area.withTop (area.getBottom() - area.getHeight() * p) : area.withWidth (area.getWidth() * p);
        g.setColour (juce::Colour (0x66000000));
        g.fillRoundedRectangle (filled, 3.0f);
    }

    void drawLitButton (juce::Graphics& g, juce::Rectangle<float> area, bool round, bool lit, const juce::String& text, const juce::Font& font)
    {
        // The trimmed pixels make room for the shifted copies below: one upwards, and two
        // downwards for the shadow. An area from y 0 to 30 has its face from 1 to 27 and its
        // shadow ending at 29.
        const auto face = area.withTrimmedTop (1.0f).withTrimmedBottom (3.0f);
        const auto fill = [&] (juce::Rectangle<float> r)
        {
            if (round)
                g.fillEllipse (r);
            else
                g.fillRoundedRectangle (r, 4.0f);
        };

        if (lit)
        {
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            fill (face.translated (0.0f, 2.0f));
        }

        // Two copies, one pixel up and one pixel down, go under the face. The face then covers all
        // but a light rim above and a dark rim below, so it has to be painted after them.
        g.setColour (juce::Colour (lit ? 0xfffbb03b : 0xff666666));
        fill (face.translated (0.0f, -1.0f));
        g.setColour (juce::Colour (lit ? 0xff3d2408 : 0xff181818));
        fill (face.translated (0.0f, 1.0f));

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (lit ? 0xfff7931e : 0xff444444), face.getY(),
                                                           juce::Colour (lit ? 0xffb34e12 : 0xff242424), face.getBottom()));
        fill (face);

        g.setFont (font);
        // A dark copy one pixel lower goes first and becomes the shadow of the text.
        g.setColour (juce::Colour (0x66000000));
        g.drawText (text, face.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (juce::Colour (lit ? 0xffff9933 : productColours::lightText));
        g.drawText (text, face, juce::Justification::centred, false);
    }

    void drawLitBox (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
    {
        if (lit)
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff7931e), area.getY(), juce::Colour (0xffbf5313), area.getBottom()));
        else
            g.setColour (juce::Colour (0xff333333));
        g.fillRoundedRectangle (area, 1.0f);

        // The colour has to be set again, as the gradient or grey of the box is still the current
        // fill. It draws a 1-pixel line along the top edge.
        g.setColour (juce::Colour (lit ? 0xfffbb03b : 0x0cffffff));
        g.fillRect (area.withHeight (1.0f));
    }

    void drawInsetField (juce::Graphics& g, juce::Rectangle<float> area, bool sheen)
    {
        // This fill survives only as a 1-pixel rim, since black covers the inside. Fields over 30
        // pixels high get an even, faint white; one of exactly 30 still gets the gradient.
        if (area.getHeight() > 30.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
        }
        else
        {
            juce::ColourGradient shading (juce::Colour (0x7f000000), 0.0f, area.getY(), juce::Colour (0x28ffffff), 0.0f, area.getBottom(), false);
            // Puts the halfway blend at 13 % of the height instead of 50 %, which keeps the dark
            // part near the top edge: within about 2.6 pixels on a 20-pixel field.
            shading.addColour (0.13, juce::Colour (0x7f000000).interpolatedWith (juce::Colour (0x28ffffff), 0.5f));
            g.setGradientFill (shading);
        }
        g.fillRoundedRectangle (area, 6.0f);

        g.setColour (juce::Colours::black);
        // Inset by one pixel with the radius one smaller, so the rim keeps an even width round the
        // corners.
        g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);

        if (sheen)
        {
            const auto clear = juce::Colours::white.withAlpha (0.0f), bright = juce::Colours::white.withAlpha (0.1f);
            // The sheen is a diagonal band from top left to bottom right: it fades in between
            // about 35 and 44 % of the way, holds 10 % white until 61 % and is gone by 82 %. The
            // same inset as the black keeps it off the rim.
            juce::ColourGradient gradient (clear, area.getTopLeft(), clear, area.getBottomRight(), false);
            gradient.addColour (0.351, clear);
            gradient.addColour (0.4355, bright);
            gradient.addColour (0.6075, bright);
            gradient.addColour (0.8172, clear);
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (area.reduced (1.0f), 5.0f);
        }
    }
}
