/*
 * Paints the skin's bitmaps in code and hands each one back as a juce::Image. The image methods
 * share one path: blank() allocates a transparent bitmap at the pixel scale, a Canvas wraps it in
 * a scaled graphics context, and shapes are then painted back to front in logical units. The small
 * free helpers (arc, ring, vertical, softShadow) supply the shading, while the private members add
 * text, knob scales, screws and tape. The only state kept between calls is the set of typefaces,
 * so the images can be requested in whatever order suits the caller. Positions in background() and
 * the sizes of the separate control images depend on each other, so change them together.
 */
#include "SkinPainter.h"

#include <cmath>

namespace skingen
{

    // The values are 0xAARRGGBB and fully opaque. Code below relies on withAlpha(), which replaces
    // the alpha rather than multiplying it, so the number passed there is the final opacity.
    const juce::Colour SkinPainter::panel (0xff282828);
    const juce::Colour SkinPainter::text (0xffbcbbb5);
    const juce::Colour SkinPainter::accent (0xffeb6046);

    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;
        // The range is 270 degrees, from -135 to +135, with the gap at the bottom. A proportion of
        // 0.5 gives angle 0, which points straight up.
        constexpr float startAngle = -0.75f * pi, endAngle = 0.75f * pi; // clockwise from 12 o'clock

        juce::Image blank (int w, int h)
        {
            // The last argument clears the bitmap to transparent. The drawing code blends
            // translucent layers and leaves corners unpainted, so it needs that clean start. A 61
            // by 61 knob becomes 122 by 122 pixels.
            return juce::Image (juce::Image::ARGB, w * SkinPainter::scale, h * SkinPainter::scale, true);
        }

        // Ties a Graphics to an image with the scaling already applied, so drawing code can work
        // in logical units throughout. The image must outlive it. Returning the image while the
        // canvas still exists is fine, because juce::Image is a counted handle to shared pixels.
        struct Canvas
        {
            explicit Canvas (juce::Image& image) : g (image)
            {
                // From here on one logical unit covers two pixels, so a coordinate ending in .5
                // still falls on a pixel boundary and a 0.5 unit strip can be one pixel thick.
                g.addTransform (juce::AffineTransform::scale ((float) SkinPainter::scale));
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            }

            juce::Graphics g;
        };

        // Uses the same angle convention as Path::addCentredArc, clockwise from the top, so ticks,
        // arcs and pointers computed from one angle line up.
        juce::Point<float> polar (juce::Point<float> c, float radius, float angle)
        {
            return c.getPointOnCircumference (radius, angle);
        }

        void arc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float thickness, juce::Colour colour)
        {
            juce::Path p;
            // The final true starts a new sub-path at the arc's first point; otherwise a line
            // would be added leading to it. The rounded caps set below extend the stroke by half
            // its thickness beyond both end angles.
            p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
            g.setColour (colour);
            g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Fills a whole disc, not an outline. A visible ring appears when a smaller disc is
        // painted on top, so callers go from the largest radius to the smallest. Gradient points
        // are canvas coordinates, not offsets from the centre, which is why callers build them
        // from c.
        void ring (juce::Graphics& g, juce::Point<float> c, float radius, juce::ColourGradient gradient)
        {
            g.setGradientFill (gradient);
            g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
        }

        juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, float y0, float y1)
        {
            // Both x values are equal, so the colour varies with y alone. Above y0 and below y1
            // the end colours simply continue.
            return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
        }

        // A soft shadow under a circle, built from concentric translucent discs.
        void softShadow (juce::Graphics& g, juce::Point<float> c, float radius, float spread, float alpha)
        {
            const int steps = 6;

            // The discs shrink from radius + spread to radius + spread / 6. Near the centre all
            // six overlap, towards the rim fewer do, and that produces the falloff. Since they
            // blend rather than add, the centre stays a little below alpha: 0.5 gives six layers
            // of about 0.083, which combine to roughly 0.4.
            for (int i = steps; i > 0; --i)
            {
                const auto r = radius + spread * (float) i / (float) steps;
                g.setColour (juce::Colours::black.withAlpha (alpha / (float) steps));
                g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
            }
        }
    }

    // The copied struct holds counted typeface pointers, so the painter keeps the typefaces alive
    // by itself.
    SkinPainter::SkinPainter (const SkinFonts& f) : fonts (f) {}

    juce::Font SkinPainter::font (const juce::Typeface::Ptr& typeface, float height, float kerning) const
    {
        // A missing typeface falls back to JUCE's default font, so drawing continues with
        // different lettering instead of failing.
        auto f = typeface != nullptr ? juce::Font (typeface) : juce::Font();
        f.setHeight (height);
        // The factor is relative to the font height: 0.16 at height 10 adds about 1.6 units after
        // a letter.
        f.setExtraKerningFactor (kerning);
        return f;
    }

    // Headings and ordinary captions differ in font, size, spacing and colour. The chosen font and
    // colour stay set in g afterwards, so a caller that draws its own text next has to set them
    // again.
    void SkinPainter::caption (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, bool heading, juce::Justification just) const
    {
        if (heading)
        {
            g.setFont (font (fonts.bold, 10.0f, 0.16f));
            g.setColour (accent);
        }
        else
        {
            g.setFont (font (fonts.semibold, 8.6f, 0.08f));
            g.setColour (text);
        }

        g.drawText (s, area, just, false);
    }

    //==============================================================================
    void SkinPainter::screw (juce::Graphics& g, juce::Point<float> c, float angle) const
    {
        softShadow (g, c.translated (0.0f, 0.8f), 4.6f, 1.6f, 0.5f);
        ring (g, c, 4.6f, juce::ColourGradient (juce::Colour (0xff8a8a86), c.x - 3.0f, c.y - 3.0f, juce::Colour (0xff3a3a38), c.x + 3.0f, c.y + 4.0f, false));
        ring (g, c, 3.7f, juce::ColourGradient (juce::Colour (0xff6e6e6a), c.x - 2.0f, c.y - 3.0f, juce::Colour (0xff4a4a47), c.x + 2.0f, c.y + 3.0f, false));

        juce::Path slot;
        // The slot is built around the origin so that it can be rotated about its own middle and
        // then moved to c. With the two transforms swapped, it would swing around the canvas
        // origin instead.
        slot.addRoundedRectangle (-3.0f, -0.55f, 6.0f, 1.1f, 0.5f);
        g.setColour (juce::Colour (0xff1c1c1b));
        g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (c));
    }

    // Paints what stays still around a knob: the seat, the ticks and, if given, one label per
    // tick. The ticks start at radius 27.6, just outside the 26.7 reached by the glow of the value
    // arc in knob(), so the moving frame does not cover them.
    void SkinPainter::knobScale (juce::Graphics& g, juce::Point<float> c, const juce::StringArray& stepLabels) const
    {
        // The seat: a slightly darker well that the knob sits in.
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillEllipse (c.x - 26.5f, c.y - 26.5f, 53.0f, 53.0f);

        // Without labels there are 11 ticks, 27 degrees apart. A label list must have at least two
        // entries, because the spacing below divides by ticks - 1.
        const int ticks = stepLabels.isEmpty() ? 11 : stepLabels.size();

        for (int i = 0; i < ticks; ++i)
        {
            // Spreads the ticks evenly with both ends included. Four labels land at -135, -45, 45
            // and 135 degrees, the same angles that knob() snaps to when steps is 4.
            const auto a = startAngle + (endAngle - startAngle) * (float) i / (float) (ticks - 1);
            // Every labelled tick is major. On the plain scale only ticks 0, 5 and 10 are, marking
            // the minimum, the centre and the maximum.
            const bool major = stepLabels.size() > 0 || i == 0 || i == ticks - 1 || i == ticks / 2;
            g.setColour (text.withAlpha (major ? 0.85f : 0.45f));
            g.drawLine (juce::Line<float> (polar (c, 27.6f, a), polar (c, major ? 30.2f : 29.4f, a)), major ? 1.1f : 0.8f);

            if (stepLabels.size() > 0)
            {
                const auto p = polar (c, 35.5f, a);
                g.setFont (font (fonts.semibold, 8.0f));
                g.setColour (text);
                g.drawText (stepLabels[i], juce::Rectangle<float> (10.0f, 9.0f).withCentre (p), juce::Justification::centred, false);
            }
        }
    }

    // Paints the fixed panel, from the base gradient up to the lettering. Later layers cover
    // earlier ones, so the seats and scales come after the brushing and stay free of streaks.
    juce::Image SkinPainter::background() const
    {
        auto image = blank (panelWidth, panelHeight);
        Canvas canvas (image);
        auto& g = canvas.g;
        const auto W = (float) panelWidth, H = (float) panelHeight;

        // Panel: a very slight vertical gradient over the family's panel colour.
        g.setGradientFill (vertical (panel.brighter (0.10f), panel.darker (0.18f), 0.0f, H));
        g.fillAll();

        // Fine horizontal brushing, deterministic.
        {
            // The fixed seed makes the brushing repeat from run to run. Each streak takes five
            // values in a set order, one per statement, so adding, removing or moving a call
            // changes all the streaks that follow.
            juce::Random random (0x5eed);

            for (int i = 0; i < 900; ++i)
            {
                const auto y = random.nextFloat() * H;
                const auto x = random.nextFloat() * W;
                // Streaks are 30 to 190 units long and may run past the right edge, where the
                // image bounds clip them.
                const auto len = 30.0f + random.nextFloat() * 160.0f;
                const auto light = random.nextBool();
                g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (0.012f + random.nextFloat() * 0.018f));
                g.fillRect (x, y, len, 0.5f);
            }
        }

        // Bevel: light top edge, dark bottom edge.
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.fillRect (0.0f, 0.0f, W, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (0.0f, H - 1.5f, W, 1.5f);

        // Engraved section dividers.
        for (float x : { 432.5f, 646.5f })
        {
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillRect (x, 8.0f, 1.0f, H - 16.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.fillRect (x + 1.0f, 8.0f, 1.0f, H - 16.0f);
        }

        screw (g, { 12.0f, 12.0f }, 0.4f);
        screw (g, { W - 12.0f, 12.0f }, 1.3f);
        screw (g, { 12.0f, H - 12.0f }, 2.2f);
        screw (g, { W - 12.0f, H - 12.0f }, 0.9f);

        // Section headings.
        caption (g, "INPUT", { 40.0f, 9.0f, 130.0f, 14.0f }, true);
        caption (g, "DRY", { 169.0f, 9.0f, 193.0f, 14.0f }, true);
        caption (g, "OUTPUT", { 358.0f, 9.0f, 71.0f, 14.0f }, true);
        caption (g, "WET", { 169.0f, 128.0f, 193.0f, 14.0f }, true);
        caption (g, "TAPS", { 442.0f, 5.0f, 189.0f, 14.0f }, true);
        caption (g, "REGENERATION", { 660.0f, 9.0f, 300.0f, 14.0f }, true);
        caption (g, "DELAY", { 660.0f, 128.0f, 300.0f, 14.0f }, true);

        // Heading rules beside the section names.
        auto rule = [&g] (float x0, float x1, float y)
        {
            g.setColour (accent.withAlpha (0.35f));
            g.fillRect (x0, y, x1 - x0, 0.8f);
        };
        rule (180.0f, 246.0f, 16.0f);
        rule (284.0f, 350.0f, 16.0f);
        rule (180.0f, 246.0f, 135.0f);
        rule (284.0f, 350.0f, 135.0f);
        rule (672.0f, 760.0f, 16.0f);
        rule (856.0f, 950.0f, 16.0f);
        rule (672.0f, 786.0f, 135.0f);
        rule (834.0f, 950.0f, 135.0f);

        // Knob scales and captions.
        struct Knob
        {
            float x, y;
            const char* label;
        };
        const Knob knobs[] = {
            { 101, 34, "LEVEL" }, { 169, 34, "LEFT" }, { 301, 34, "RIGHT" }, { 169, 155, "LEFT" }, { 301, 155, "RIGHT" }, { 363, 34, "LEVEL" }, { 363, 155, "AGE" }, { 506, 155, "QUANTIZE" }, { 716, 34, "LEVEL" }, { 778, 34, "HI CUT" }, { 840, 34, "TAP" }, { 716, 155, "TIME" }, { 778, 155, "SWEEP MIX" }, { 840, 155, "SWEEP" }, { 902, 155, "SWEEP MOD" }
        };

        for (const auto& k : knobs)
        {
            // Half of 61 is 30.5, the same centre that knob() uses inside its frame. This keeps
            // the scale concentric with a knob image placed at (x, y).
            const juce::Point<float> c (k.x + 30.5f, k.y + 30.5f);
            // Only this knob gets a labelled scale. Its pointer meets the four labels when its
            // frames are rendered with four steps.
            const bool stepped = juce::String (k.label) == "TAP" && k.x == 840;
            knobScale (g, c, stepped ? juce::StringArray { "1", "3", "4", "6" } : juce::StringArray());
            // The area is the knob width plus 6 units on either side, so the text stays centred
            // under the knob and has room to be wider than it.
            caption (g, k.label, { k.x - 6.0f, k.y + 61.5f, 73.0f, 11.0f }, false);
        }

        // Switch captions and the seats of the toggles.
        auto toggleSeat = [&g] (float x, float y)
        {
            g.setColour (juce::Colours::black.withAlpha (0.25f));
            g.fillRoundedRectangle (x + 3.0f, y + 9.0f, 22.0f, 24.0f, 4.0f);
        };
        toggleSeat (118, 163);
        toggleSeat (666, 42);
        toggleSeat (250, 42);
        toggleSeat (250, 163);
        toggleSeat (523, 42);
        caption (g, "MONO", { 102.0f, 151.0f, 60.0f, 11.0f }, false);
        caption (g, "STEREO", { 102.0f, 205.0f, 60.0f, 11.0f }, false);
        caption (g, "POWER", { 650.0f, 84.0f, 60.0f, 11.0f }, false);
        caption (g, "LINK", { 234.0f, 84.0f, 60.0f, 11.0f }, false);
        caption (g, "LINK", { 234.0f, 205.0f, 60.0f, 11.0f }, false);
        caption (g, "LINK", { 507.0f, 84.0f, 60.0f, 11.0f }, false);
        caption (g, "STEREO", { 908.0f, 30.0f, 60.0f, 11.0f }, false);
        caption (g, "MODE", { 650.0f, 151.0f, 60.0f, 11.0f }, false);
        caption (g, "DIVISION", { 651.0f, 228.0f, 60.0f, 10.0f }, false);

        // Input meter scale.
        g.setFont (font (fonts.semibold, 7.4f));
        const char* meterLabels[] = { "0", "3", "6", "10", "16", "23", "30", "36" };

        // Rows are 15 units apart, with boxes 17 high, so the labels centre at y = 70.5, 85.5 and
        // so on to 175.5, all within the meter well that spans 60 to 182. The loop bound must
        // match the number of labels.
        for (int k = 0; k < 8; ++k)
        {
            g.setColour (text.withAlpha (0.8f));
            g.drawText (meterLabels[k], juce::Rectangle<float> (38.0f, 62.0f + 15.0f * (float) k, 19.0f, 17.0f), juce::Justification::centredRight, false);
        }

        caption (g, "dB", { 38.0f, 48.0f, 19.0f, 11.0f }, false, juce::Justification::centredRight);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRoundedRectangle (59.0f, 60.0f, 16.0f, 122.0f, 5.0f);

        // Tap section: column names and row numbers.
        caption (g, "LEFT", { 442.0f, 21.0f, 68.0f, 11.0f }, false);
        caption (g, "RIGHT", { 563.0f, 21.0f, 68.0f, 11.0f }, false);
        // The two captions above left their own font in g, so the row numbers need theirs set
        // here.
        g.setFont (font (fonts.semibold, 8.0f));

        for (int n = 0; n < 6; ++n)
        {
            // Six rows of 30 units start at y = 35, and the last ends at 215. The text colour is
            // set again on each pass because the row guides below replace it.
            const auto y = 35.0f + 30.0f * (float) n;
            g.setColour (text.withAlpha (0.7f));
            g.drawText (juce::String (n + 1), juce::Rectangle<float> (434.0f, y, 8.0f, 30.0f), juce::Justification::centred, false);
            g.drawText (juce::String (n + 1), juce::Rectangle<float> (632.0f, y, 8.0f, 30.0f), juce::Justification::centred, false);

            // Faint row guides between the columns.
            g.setColour (juce::Colours::black.withAlpha (0.18f));
            g.fillRoundedRectangle (443.0f, y + 3.0f, 66.0f, 24.0f, 4.0f);
            g.fillRoundedRectangle (564.0f, y + 3.0f, 66.0f, 24.0f, 4.0f);
        }

        // Maker's mark.
        g.setFont (font (fonts.bold, 9.0f, 0.2f));
        g.setColour (text.withAlpha (0.55f));
        g.drawText ("FEN RXB-2", juce::Rectangle<float> (770.0f, 234.0f, 110.0f, 12.0f), juce::Justification::centredRight, false);
        g.setFont (font (fonts.regular, 7.5f, 0.18f));
        g.setColour (text.withAlpha (0.4f));
        g.drawText ("STEREO TAPPED DELAY", juce::Rectangle<float> (884.0f, 234.0f, 100.0f, 12.0f), juce::Justification::centredLeft, false);

        return image;
    }

    //==============================================================================
    juce::Image SkinPainter::knob (float position, int steps) const
    {
        auto image = blank (61, 61);
        Canvas canvas (image);
        auto& g = canvas.g;
        const juce::Point<float> c (30.5f, 30.5f);

        auto p = juce::jlimit (0.0f, 1.0f, position);

        // Snaps to the nearest of the evenly spaced steps. With 4 steps, 0.4 becomes 1.2, rounds
        // to 1 and gives 0.333, or -45 degrees. A count of 1 is treated as continuous, which also
        // avoids dividing by zero.
        if (steps > 1)
            p = (float) juce::roundToInt (p * (float) (steps - 1)) / (float) (steps - 1);

        const auto angle = startAngle + (endAngle - startAngle) * p;

        // Value track and arc.
        arc (g, c, 24.6f, startAngle, endAngle, 2.6f, juce::Colour (0xff151515));

        // At zero there is no length to show, so just the dark track remains. Stepped knobs skip
        // the arc at every position.
        if (steps <= 1 && p > 0.0f)
        {
            // The wide translucent stroke goes first and forms a glow around the narrow solid one
            // painted over it.
            arc (g, c, 24.6f, startAngle, angle, 4.2f, accent.withAlpha (0.18f));
            arc (g, c, 24.6f, startAngle, angle, 2.0f, accent);
        }

        // Skirt with its shadow.
        softShadow (g, c.translated (0.0f, 1.6f), 20.0f, 3.2f, 0.55f);
        ring (g, c, 20.0f, juce::ColourGradient (juce::Colour (0xff3c3c3c), c.x, c.y - 20.0f, juce::Colour (0xff121212), c.x, c.y + 20.0f, false));

        // Knurled grip, turning with the knob.
        {
            juce::Path grip;

            for (int i = 0; i < 40; ++i)
            {
                // The 40 ridges are 9 degrees apart and start from the pointer's angle, so one
                // ridge lines up with the pointer in every frame. They span radius 16.6 to 19.2,
                // between the cap at 16.4 and the skirt's edge at 20.
                const auto a = angle + 2.0f * pi * (float) i / 40.0f;
                grip.startNewSubPath (polar (c, 16.6f, a));
                grip.lineTo (polar (c, 19.2f, a));
            }

            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.strokePath (grip, juce::PathStrokeType (0.7f));
        }

        // Cap: brushed dark metal with a fixed light from the top left.
        ring (g, c, 16.4f, juce::ColourGradient (juce::Colour (0xff5a5a58), c.x - 9.0f, c.y - 12.0f, juce::Colour (0xff242424), c.x + 8.0f, c.y + 14.0f, false));
        ring (g, c, 15.2f, juce::ColourGradient (juce::Colour (0xff464644), c.x - 6.0f, c.y - 10.0f, juce::Colour (0xff2c2c2b), c.x + 6.0f, c.y + 12.0f, false));

        {
            // The highlight fades to fully transparent just past the centre, so the lower right of
            // the ellipse adds nothing and no edge shows there.
            juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.14f), c.x - 5.0f, c.y - 12.0f,
                                        juce::Colours::white.withAlpha (0.0f), c.x + 2.0f, c.y + 2.0f, false);
            g.setGradientFill (sheen);
            g.fillEllipse (c.x - 14.0f, c.y - 14.5f, 28.0f, 22.0f);
        }

        // Pointer.
        {
            juce::Path pointer;
            // The same path is stroked twice: dark at 3.2 and then light at 1.9, which leaves an
            // outline of 0.65 on each side.
            pointer.startNewSubPath (polar (c, 5.5f, angle));
            pointer.lineTo (polar (c, 14.4f, angle));
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.strokePath (pointer, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (juce::Colour (0xfff0ebdb));
            g.strokePath (pointer, juce::PathStrokeType (1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        return image;
    }

    //==============================================================================
    juce::Image SkinPainter::toggle (int lever) const
    {
        auto image = blank (28, 41);
        Canvas canvas (image);
        auto& g = canvas.g;
        // The pivot sits slightly below the middle of the image. The two tips, at y = 10 and y =
        // 34, are each 12 units away from it.
        const juce::Point<float> c (14.0f, 22.0f);

        // Hex nut and bushing.
        softShadow (g, c.translated (0.0f, 1.0f), 8.5f, 2.0f, 0.5f);
        {
            juce::Path nut;
            // Starting at 30 degrees puts corners at the far left and right and flat sides at the
            // top and bottom.
            nut.addPolygon (c, 6, 9.0f, pi / 6.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9a96), c.x - 6.0f, c.y - 8.0f, juce::Colour (0xff3c3c3a), c.x + 6.0f, c.y + 8.0f, false));
            g.fillPath (nut);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.strokePath (nut, juce::PathStrokeType (0.5f));
        }
        ring (g, c, 5.6f, juce::ColourGradient (juce::Colour (0xffd0d0cc), c.x - 3.0f, c.y - 5.0f, juce::Colour (0xff5a5a58), c.x + 3.0f, c.y + 5.0f, false));
        ring (g, c, 3.6f, juce::ColourGradient (juce::Colour (0xff101010), c.x, c.y - 3.0f, juce::Colour (0xff2a2a2a), c.x, c.y + 3.0f, false));

        // The bat lever, tapering towards its ball tip.
        auto drawLever = [&g, c] (float tipY)
        {
            // dir points from the pivot towards the tip. The bat stops 2 units short of tipY (at
            // 12 for a tip at 10), and the ball of radius 3.4 drawn afterwards hides its blunt
            // end.
            const auto dir = tipY < c.y ? -1.0f : 1.0f;
            juce::Path bat;
            bat.startNewSubPath (c.x - 2.6f, c.y);
            bat.lineTo (c.x - 1.7f, tipY - dir * 2.0f);
            bat.lineTo (c.x + 1.7f, tipY - dir * 2.0f);
            bat.lineTo (c.x + 2.6f, c.y);
            bat.closeSubPath();

            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillPath (bat, juce::AffineTransform::translation (0.8f, 1.2f));
            {
                juce::ColourGradient chrome (juce::Colour (0xff5c5c58), c.x - 2.6f, 0.0f, juce::Colour (0xff2e2e2c), c.x + 2.6f, 0.0f, false);
                // A bright stop 35 percent of the way across, between two dark edges, makes the
                // flat shape look like a round rod.
                chrome.addColour (0.35, juce::Colour (0xffe8e8e2));
                g.setGradientFill (chrome);
            }
            g.fillPath (bat);

            const juce::Point<float> tip (c.x, tipY);
            ring (g, tip.translated (0.6f, 1.0f), 3.6f, juce::ColourGradient (juce::Colours::black.withAlpha (0.4f), tip.x, tip.y, juce::Colours::black.withAlpha (0.0f), tip.x + 4.0f, tip.y + 4.0f, true));
            ring (g, tip, 3.4f, juce::ColourGradient (juce::Colour (0xfff4f4ee), tip.x - 1.2f, tip.y - 1.6f, juce::Colour (0xff50504c), tip.x + 2.4f, tip.y + 3.0f, true));
        };

        if (lever == 0)
            drawLever (10.0f);
        else if (lever == 1)
            drawLever (34.0f);
        else
            ring (g, c, 3.8f, juce::ColourGradient (juce::Colour (0xfff4f4ee), c.x - 1.2f, c.y - 1.6f, juce::Colour (0xff50504c), c.x + 2.4f, c.y + 3.0f, true));

        return image;
    }

    juce::Image SkinPainter::slideSwitch (bool right) const
    {
        auto image = blank (40, 30);
        Canvas canvas (image);
        auto& g = canvas.g;

        // Slot.
        const juce::Rectangle<float> slot (6.0f, 9.0f, 28.0f, 10.0f);
        g.setColour (juce::Colour (0xff0e0e0e));
        g.fillRoundedRectangle (slot, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (slot.expanded (0.5f), 3.5f, 0.6f);

        // Cap.
        const auto cap = juce::Rectangle<float> (right ? 20.0f : 6.0f, 7.0f, 14.0f, 14.0f).reduced (0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (cap.translated (0.6f, 1.2f), 2.5f);
        g.setGradientFill (vertical (juce::Colour (0xff5e5e5b), juce::Colour (0xff2a2a29), cap.getY(), cap.getBottom()));
        g.fillRoundedRectangle (cap, 2.5f);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawRoundedRectangle (cap.reduced (0.4f), 2.2f, 0.5f);

        for (int i = -1; i <= 1; ++i)
        {
            // Three grooves sit 2.6 units apart around the cap's centre, so they move with it.
            // Each is a dark line with a thin light edge on its right.
            const auto x = cap.getCentreX() + 2.6f * (float) i;
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRect (x - 0.4f, cap.getY() + 3.5f, 0.8f, cap.getHeight() - 7.0f);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.fillRect (x + 0.4f, cap.getY() + 3.5f, 0.5f, cap.getHeight() - 7.0f);
        }

        // Letters for the two outputs; the chosen one lights up.
        g.setFont (font (fonts.bold, 7.6f));
        // The two letters use opposite conditions, so exactly one is in the accent colour.
        g.setColour (right ? text.withAlpha (0.45f) : accent);
        g.drawText ("L", juce::Rectangle<float> (6.0f, 21.5f, 10.0f, 8.0f), juce::Justification::centred, false);
        g.setColour (right ? accent : text.withAlpha (0.45f));
        g.drawText ("R", juce::Rectangle<float> (24.0f, 21.5f, 10.0f, 8.0f), juce::Justification::centred, false);
        return image;
    }

    juce::Image SkinPainter::letterButton (bool on, const juce::String& letter) const
    {
        auto image = blank (28, 30);
        Canvas canvas (image);
        auto& g = canvas.g;
        // The margin of 5 units leaves room for the halo, which reaches 2.6 beyond the body, and
        // for the shadow.
        const juce::Rectangle<float> body (5.0f, 5.0f, 18.0f, 20.0f);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (body.expanded (1.4f).translated (0.0f, 0.8f), 4.0f);

        if (on)
        {
            // The halo must come before the body, which then covers its middle and leaves a
            // glowing rim.
            g.setColour (accent.withAlpha (0.22f));
            g.fillRoundedRectangle (body.expanded (2.6f), 5.5f);
        }

        g.setGradientFill (vertical (on ? juce::Colour (0xff4a4644) : juce::Colour (0xff3e3e3c),
                                     on ? juce::Colour (0xff262422) : juce::Colour (0xff1c1c1b), body.getY(), body.getBottom()));
        g.fillRoundedRectangle (body, 3.5f);
        g.setColour (juce::Colours::white.withAlpha (0.13f));
        g.drawRoundedRectangle (body.reduced (0.5f), 3.0f, 0.6f);

        // The letter, lit when on.
        g.setFont (font (fonts.bold, 11.5f));

        if (on)
        {
            g.setColour (accent.withAlpha (0.35f));
            // A translucent copy 0.6 lower goes under the bright letter as its glow. Expanding the
            // box leaves its centre unchanged, so it does not shift the text.
            g.drawText (letter, body.translated (0.0f, 0.6f).expanded (0.6f), juce::Justification::centred, false);
            g.setColour (accent.brighter (0.25f));
        }
        else
        {
            g.setColour (text.withAlpha (0.35f));
        }

        g.drawText (letter, body, juce::Justification::centred, false);
        return image;
    }

    juce::Image SkinPainter::led (bool on, juce::Colour colour) const
    {
        // The centre (9, 8.5) leaves 8.5 units above and below, just enough for the 8.4 unit glow
        // to fade out before the image edge.
        auto image = blank (18, 17);
        Canvas canvas (image);
        auto& g = canvas.g;
        const juce::Point<float> c (9.0f, 8.5f);

        // Bezel.
        ring (g, c, 5.6f, juce::ColourGradient (juce::Colour (0xff0c0c0c), c.x, c.y - 5.0f, juce::Colour (0xff4a4a48), c.x, c.y + 5.0f, false));

        if (on)
        {
            // Painted over the bezel, so a lit LED also tints its surround. The lens and its
            // reflection follow on top.
            ring (g, c, 8.4f, juce::ColourGradient (colour.withAlpha (0.42f), c.x, c.y, colour.withAlpha (0.0f), c.x + 8.4f, c.y, true));
            ring (g, c, 4.3f, juce::ColourGradient (colour.brighter (0.9f), c.x - 1.0f, c.y - 1.2f, colour, c.x + 3.5f, c.y + 3.5f, true));
            ring (g, c.translated (-1.1f, -1.3f), 1.4f, juce::ColourGradient (juce::Colours::white.withAlpha (0.85f), c.x - 1.1f, c.y - 1.3f, juce::Colours::white.withAlpha (0.0f), c.x + 0.3f, c.y, true));
        }
        else
        {
            // The dark lens is derived from the same colour with less brightness and saturation,
            // so an unlit LED still hints at its colour.
            ring (g, c, 4.3f, juce::ColourGradient (colour.withMultipliedBrightness (0.42f).withMultipliedSaturation (0.7f), c.x - 1.0f, c.y - 1.2f, colour.withMultipliedBrightness (0.18f), c.x + 3.5f, c.y + 3.5f, true));
            ring (g, c.translated (-1.2f, -1.4f), 1.1f, juce::ColourGradient (juce::Colours::white.withAlpha (0.25f), c.x - 1.2f, c.y - 1.4f, juce::Colours::white.withAlpha (0.0f), c.x, c.y, true));
        }

        return image;
    }

    juce::Image SkinPainter::modeSelector (int active, const juce::StringArray& names) const
    {
        auto image = blank (28, 41);
        Canvas canvas (image);
        auto& g = canvas.g;

        g.setColour (juce::Colour (0xff141414));
        g.fillRoundedRectangle (0.5f, 1.0f, 27.0f, 39.0f, 3.5f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (0.5f, 1.0f, 27.0f, 39.0f, 3.5f, 0.6f);

        for (int i = 0; i < names.size(); ++i)
        {
            // Rows start at 3.5, 15.5 and 27.5. The housing ends at y = 40, so three names fit. If
            // active matches no index, all rows are drawn unlit.
            const auto y = 3.5f + 12.0f * (float) i;
            const bool lit = i == active;
            const juce::Point<float> dot (4.8f, y + 5.0f);

            if (lit)
                ring (g, dot, 3.6f, juce::ColourGradient (accent.withAlpha (0.5f), dot.x, dot.y, accent.withAlpha (0.0f), dot.x + 3.6f, dot.y, true));

            ring (g, dot, 1.7f, juce::ColourGradient (lit ? accent.brighter (0.6f) : juce::Colour (0xff3c2a27), dot.x - 0.5f, dot.y - 0.5f, lit ? accent : juce::Colour (0xff221816), dot.x + 1.5f, dot.y + 1.5f, true));

            g.setFont (font (fonts.bold, 6.6f, 0.02f));
            g.setColour (lit ? text.brighter (0.3f) : text.withAlpha (0.38f));
            // This overload takes whole numbers, so y is truncated, for example from 15.5 to 15.
            // Names stay on one line and may be squeezed to 60 percent of their width to fit.
            g.drawFittedText (names[i], juce::Rectangle<int> (8, (int) y, 19, 10), juce::Justification::centredLeft, 1, 0.6f);
        }

        return image;
    }

    juce::Image SkinPainter::divisionLabel (const juce::String& s) const
    {
        auto image = blank (44, 17);
        Canvas canvas (image);
        auto& g = canvas.g;
        // The half unit inset keeps the 0.6 wide outline, which extends 0.3 beyond the rectangle,
        // inside the image.
        const juce::Rectangle<float> r (0.5f, 0.5f, 43.0f, 16.0f);

        g.setGradientFill (vertical (juce::Colour (0xff0c0c0c), juce::Colour (0xff181716), r.getY(), r.getBottom()));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawRoundedRectangle (r, 3.0f, 0.6f);

        g.setFont (font (fonts.bold, 10.5f, 0.04f));
        g.setColour (accent.withAlpha (0.3f));
        g.drawText (s, r.translated (0.0f, 0.3f).expanded (0.4f), juce::Justification::centred, false);
        g.setColour (accent.brighter (0.15f));
        g.drawText (s, r, juce::Justification::centred, false);
        return image;
    }

    //==============================================================================
    void SkinPainter::tape (juce::Graphics& g, juce::Rectangle<float> area, bool tornLeft, bool tornRight, int seed) const
    {
        juce::Random random (seed);
        juce::Path shape;
        // The 1.5 unit inset at top and bottom leaves space for the shadow, which is shifted down
        // by 1.
        const auto x0 = area.getX(), x1 = area.getRight(), y0 = area.getY() + 1.5f, y1 = area.getBottom() - 1.5f;

        shape.startNewSubPath (x0, y0);
        shape.lineTo (x1, y0);

        if (tornRight)
            for (float y = y0; y < y1; y += 2.5f)
                shape.lineTo (x1 - 2.5f - random.nextFloat() * 2.0f, juce::jmin (y1, y + 1.25f)), shape.lineTo (x1 - random.nextFloat() * 0.8f, juce::jmin (y1, y + 2.5f));
        else
            shape.lineTo (x1, y1);

        shape.lineTo (x0, y1);

        if (tornLeft)
            for (float y = y1; y > y0; y -= 2.5f)
                shape.lineTo (x0 + 2.5f + random.nextFloat() * 2.0f, juce::jmax (y0, y - 1.25f)), shape.lineTo (x0 + random.nextFloat() * 0.8f, juce::jmax (y0, y - 2.5f));

        shape.closeSubPath();

        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.0f));
        g.setGradientFill (vertical (juce::Colour (0xfff3e7c8), juce::Colour (0xffe6d6ad), y0, y1));
        g.fillPath (shape);

        // Paper fibres.
        for (int i = 0; i < (int) (area.getWidth() * 1.2f); ++i)
        {
            g.setColour (juce::Colour (0xff8a7a50).withAlpha (0.05f + random.nextFloat() * 0.05f));
            g.fillRect (x0 + random.nextFloat() * area.getWidth(), y0 + random.nextFloat() * (y1 - y0), 1.5f + random.nextFloat() * 3.0f, 0.35f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRect (x0, y0, area.getWidth(), 0.6f);
    }

    // Only the outer edge is torn. The straight right edge reaches the image border, and all three
    // pieces share one height, so the outline and paper gradient of the next piece continue
    // without a step.
    juce::Image SkinPainter::tapeStart() const
    {
        auto image = blank (12, 30);
        Canvas canvas (image);
        tape (canvas.g, { 0.0f, 0.0f, 12.0f, 30.0f }, true, false, 11);
        return image;
    }

    juce::Image SkinPainter::tapeMid() const
    {
        auto image = blank (40, 30);
        Canvas canvas (image);
        tape (canvas.g, { 0.0f, 0.0f, 40.0f, 30.0f }, false, false, 12);
        return image;
    }

    juce::Image SkinPainter::tapeEnd() const
    {
        auto image = blank (12, 30);
        Canvas canvas (image);
        tape (canvas.g, { 0.0f, 0.0f, 12.0f, 30.0f }, false, true, 13);
        return image;
    }

    juce::Image SkinPainter::scribbleIcon() const
    {
        auto image = blank (30, 30);
        Canvas canvas (image);
        auto& g = canvas.g;
        // Both ends are torn here because the icon shows a complete short strip, set 2 units in
        // from the sides.
        tape (g, { 2.0f, 8.0f, 26.0f, 14.0f }, true, true, 14);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        juce::Path squiggle;
        // Two curves meet at (15, 15) with nearly the same slope, so the stroke reads as one
        // continuous scribble.
        squiggle.startNewSubPath (7.0f, 16.0f);
        squiggle.cubicTo (10.0f, 11.0f, 12.0f, 20.0f, 15.0f, 15.0f);
        squiggle.cubicTo (18.0f, 11.0f, 20.0f, 19.0f, 23.0f, 14.0f);
        g.strokePath (squiggle, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return image;
    }

} // namespace skingen
