/*
 * Loads images and reworks them for the interface: scaling, cutting into cells, recolouring,
 * copying into bitmaps and drawing rounded rectangles. File and stream loading both end in the
 * memory overload of loadImageData, which sends PNG data to libpng and the rest to JUCE.
 * Recolouring, whether from a ColourAdjustment or a plain tint colour, goes through TintRamp,
 * which uses only the brightness of the source colour. Hue, saturation and lightness are passed
 * about in several ranges, so check the range a function expects before handing it another's
 * result. Loading, scaling and cell cutting report failure by a null image, which callers have to
 * test for.
 */
#include "gui/skin/ImageHelpers.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qx
{

    namespace
    {
        /** The PNG decoded by libpng's simplified reader (which keeps its faults to itself), as
            JUCE's reader gives it: ARGB (premultiplied) when the file has alpha, else RGB. A null
            image when libpng reports a fault; sides beyond 16384 pixels are refused before
            anything is allocated for them. */
        juce::Image decodePng (const void* data, size_t size)
        {
            // The simplified reader requires a zeroed struct with its version set before the first
            // call.
            png_image png {};
            png.version = PNG_IMAGE_VERSION;

            if (png_image_begin_read_from_memory (&png, data, size) == 0)
                return {};

            // Width and height are known here, before any pixel is decoded. At the limit the RGBA
            // buffer takes 16384 * 16384 * 4 bytes, which is 1 GiB.
            if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384)
            {
                // A successful begin leaves reader state allocated, and finish_read, which would
                // release it, is not reached on this path.
                png_image_free (&png);
                return {};
            }

            // Read this before the next line overwrites the format with RGBA, or each image would
            // seem to have alpha.
            const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
            png.format = PNG_FORMAT_RGBA;
            std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));

            // The null background is allowed because the output keeps its alpha, and a row stride
            // of 0 means tightly packed rows, which the width * 4 step below relies on.
            if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
            {
                png_image_free (&png);
                return {};
            }

            const auto width = (int) png.width, height = (int) png.height;
            // Not cleared, since the loop below writes each pixel.
            juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
            {
                const auto* row = pixels.data() + (size_t) y * (size_t) width * 4;
                for (int x = 0; x < width; ++x)
                {
                    const auto* p = row + (size_t) x * 4;
                    // libpng delivers straight alpha, as juce::Colour expects; setPixelColour
                    // premultiplies it for an ARGB image.
                    bitmap.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
                }
            }

            return image;
        }
    }

    juce::Image loadImageData (const void* data, size_t size)
    {
        if (data == nullptr || size == 0)
            return {};

        // What JUCE takes for a PNG ("PNG" in bytes 1 to 3, whatever the first) never reaches
        // JUCE's PNG reader.
        const auto* bytes = static_cast<const char*> (data);
        // The size test comes first so that bytes 1 to 3 exist before they are read.
        if (size >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
            return decodePng (data, size);

        return juce::ImageFileFormat::loadFrom (data, size);
    }

    juce::Image loadImageData (juce::InputStream& stream)
    {
        // Reads from the stream's current position to its end, because the format test and libpng
        // need the data in one block.
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes);
        return loadImageData (bytes.getData(), bytes.getSize());
    }

    juce::Image loadImageFile (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        return stream.openedOk() ? loadImageData (stream) : juce::Image();
    }


    //==============================================================================
    void SnappedScaleTransform::update()
    {
        // Works on a grid of divisor-sized blocks: scale down to blocks, shift, then scale up by
        // the divisor. The shift, between 0 and 1 block, puts the origin in the middle of a block.
        // With scale 1.5, divisor 2 and originX 5, d is 0.75 and 5 * d is 3.75, so tx is 4 + 0.5 -
        // 3.75 = 0.75 and x = 5 lands on 2 * (3.75 + 0.75) = 9. The setters call this; writing the
        // public fields directly leaves the transform stale.
        const auto d = scale / (float) divisor;
        const auto tx = (float) juce::roundToInt (originX * d) + 0.5f - originX * d;
        const auto ty = (float) juce::roundToInt (originY * d) + 0.5f - originY * d;
        transform = juce::AffineTransform::scale (d).translated (tx, ty).scaled ((float) divisor);
    }

    juce::Image SnappedScaleTransform::transformImage (const juce::Image& source) const
    {
        if (! source.isValid())
            return {};

        const auto b = getTransformedBounds (transform, source.getBounds().toFloat().translated (0.5f, 0.5f));
        const auto dv = (float) divisor;
        // The edges are widened outwards to multiples of the divisor. For a source 10 wide with
        // scale 1.5, divisor 2 and origin 0, the bounds run from 1.75 to 16.75 and become 0 to 18.
        const auto left = divisor * (int) std::floor (b.getX() / dv);
        const auto top = divisor * (int) std::floor (b.getY() / dv);
        const auto right = divisor * (int) std::ceil (b.getRight() / dv);
        const auto bottom = divisor * (int) std::ceil (b.getBottom() / dv);

        // The size comes to right by bottom, measured from the new image's own (0, 0), because the
        // drawing is not moved back by left and top. It is cleared because the drawing need not
        // cover the margins.
        juce::Image result (source.getFormat(), juce::jmax (1, left + (right - left)), juce::jmax (1, top + (bottom - top)), true);
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImageTransformed (source, transform);
        return result;
    }

    juce::Point<int> SnappedScaleTransform::mapPixel (int x, int y) const
    {
        auto px = (float) x + 0.5f, py = (float) y + 0.5f;
        transform.transformPoint (px, py);
        // Rounds in units of the divisor, then multiplies back: with divisor 2, a mapped 9.75
        // becomes 2 * round (4.875) = 10.
        return { divisor * juce::roundToInt (px / (float) divisor), divisor * juce::roundToInt (py / (float) divisor) };
    }

    juce::Point<float> SnappedScaleTransform::mapPoint (float x, float y) const
    {
        // x and y are by-value copies, so they can be transformed in place. Unlike mapPixel, this
        // neither adds half a pixel nor snaps.
        transform.transformPoint (x, y);
        return { x, y };
    }

    int SnappedScaleTransform::scaleLength (int v, bool snap) const noexcept
    {
        // Snapping gives a multiple of the divisor: 7 at scale 1.3 is 9.1, which becomes 10 with
        // divisor 2 and 9 without snapping. A short length can snap to 0.
        if (snap)
            return divisor * juce::roundToInt ((float) v * scale / (float) divisor);

        return juce::roundToInt ((float) v * scale);
    }

    //==============================================================================
    juce::Image rescaleImage (const juce::Image& image, float factor)
    {
        if (! image.isValid() || factor <= 0.0f)
            return {};

        const auto w = juce::jmax (1, (int) std::ceil ((float) image.getWidth() * factor));
        const auto h = juce::jmax (1, (int) std::ceil ((float) image.getHeight() * factor));
        // Cleared because rounding up can leave the last column or row only partly covered: 5
        // pixels at 1.5 need 7.5 and get 8.
        juce::Image result (image.getFormat(), w, h, true);
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (factor));
        return result;
    }

    juce::Image getImageCell (const juce::Image& image, int row, int column, int rows, int columns)
    {
        if (! image.isValid() || rows <= 0 || columns <= 0)
            return {};

        // Whole-number division drops the remainder: 100 pixels in 3 columns give cells of 33, and
        // the last pixel belongs to none. Rows and columns count from 0. The cell refers to the
        // source's pixels rather than copying them, so drawing into it changes the source.
        const auto w = image.getWidth() / columns, h = image.getHeight() / rows;
        return image.getClippedImage ({ column * w, row * h, w, h });
    }

    juce::Point<int> scalePoint (juce::Point<int> p, float factor)
    {
        return { juce::roundToInt ((float) p.x * factor), juce::roundToInt ((float) p.y * factor) };
    }

    juce::Rectangle<float> getTransformedBounds (const juce::AffineTransform& t, juce::Rectangle<float> r)
    {
        // Two opposite corners are enough only while the transform keeps the sides parallel to the
        // axes, as scaling and moving do. The rectangle built from them sorts the corners, so a
        // mirroring scale still gives a positive size.
        auto a = r.getTopLeft().transformedBy (t);
        auto b = r.getBottomRight().transformedBy (t);
        return juce::Rectangle<float> (a, b);
    }

    //==============================================================================
    namespace
    {
        // A ramp from black through a base colour to white, indexed by brightness. The base is mid
        // grey mixed towards the pure hue by the saturation, and lightness, from -1 to 1, shifts
        // which part of the ramp is used.
        struct TintRamp
        {
            juce::Colour base;
            float lightness = 0.0f;

            TintRamp (float hue, float saturation, float l)
                : base (juce::Colour::greyLevel (0.5f).interpolatedWith (juce::Colour::fromHSV (hue, 1.0f, 1.0f, 1.0f), saturation)),
                  lightness (l) {}

            juce::Colour map (float brightness) const
            {
                // v is -1 for black, 0 for the base and 1 for white. Both formulas give 2 *
                // brightness - 1 at lightness 0, so they meet there. At lightness 0.5, v equals
                // the brightness, so black becomes the base and white stays white; at -0.5, v is
                // brightness - 1, so white becomes the base and black stays black.
                const auto v = lightness >= 0.0f ? (1.0f - lightness) * 2.0f * (brightness - 1.0f) + 1.0f
                                                 : (lightness + 1.0f) * 2.0f * brightness - 1.0f;

                // The caps matter when a lightness read from text lies outside -1 to 1, which can
                // push v past the ends.
                return v >= 0.0f ? base.interpolatedWith (juce::Colours::white, juce::jmin (1.0f, v))
                                 : base.interpolatedWith (juce::Colours::black, juce::jmin (1.0f, -v));
            }
        };

        // HSB (JUCE) -> lightness and HSL saturation.
        void hsbToHsl (float s, float b, float& lightness, float& saturation)
        {
            lightness = (2.0f - s) * b / 2.0f;
            // The divisor is 0 for black and white, where saturation has no meaning and is given
            // as 0. For s = 0.5 and b = 1, lightness is 0.75, the divisor 0.5 and the saturation
            // 1.
            const auto divisor = 1.0f - std::abs (2.0f * lightness - 1.0f);
            saturation = divisor > 0.0f ? s * b / divisor : 0.0f;
        }

        // The pixel loop shared by ColourAdjustment and recolourImage. alphaOf turns an old alpha
        // of 0 to 255 into the new one, and clearAll skips the loop when the tint is fully
        // transparent. The image is changed in place, and so is any other juce::Image that shares
        // its pixels.
        template <typename AlphaFn>
        void applyRamp (juce::Image& image, const TintRamp& ramp, AlphaFn&& alphaOf, bool clearAll)
        {
            if (! image.isValid())
                return;

            if (clearAll)
            {
                image.clear (image.getBounds());
                return;
            }

            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

            for (int y = 0; y < data.height; ++y)
                for (int x = 0; x < data.width; ++x)
                {
                    const auto c = data.getPixelColour (x, y); // un-premultiplied by JUCE

                    if (c.getAlpha() == 0)
                        continue;

                    const auto mapped = ramp.map (c.getBrightness());
                    data.setPixelColour (x, y, mapped.withAlpha ((juce::uint8) alphaOf (c.getAlpha())));
                }
        }
    }

    ColourAdjustment ColourAdjustment::fromText (const juce::String& text)
    {
        ColourAdjustment a;

        if (text.isEmpty())
            return a;

        if (text.containsChar (' '))
        {
            juce::StringArray tokens;
            tokens.addTokens (text, " ", {});
            tokens.removeEmptyStrings();

            if (tokens.size() < 3)
                return a;

            // One dot or comma anywhere makes all the values floats, so "0.5 1 0" is hue 0.5,
            // saturation 1, lightness 0 and alpha 1. Commas are stripped, not taken as decimal
            // marks.
            if (text.containsAnyOf (".,"))
            {
                auto num = [] (const juce::String& t)
                { return t.removeCharacters (",").getFloatValue(); };
                a.hue = num (tokens[0]);
                a.saturation = num (tokens[1]);
                a.lightness = num (tokens[2]);
                a.alpha = tokens.size() > 3 ? num (tokens[3]) : 1.0f;
            }
            else
            {
                // "200 50 0" gives hue 0.556, saturation 0.5, lightness 0 and, with no fourth
                // number, alpha 255 / 255 = 1.
                a.hue = (float) tokens[0].getIntValue() / 360.0f;
                a.saturation = (float) tokens[1].getIntValue() / 100.0f;
                a.lightness = (float) tokens[2].getIntValue() / 100.0f;
                a.alpha = (float) (tokens.size() > 3 ? tokens[3].getIntValue() : 255) / 255.0f;
            }

            return a;
        }

        if (! text.containsOnly ("0123456789abcdefABCDEF"))
            return a;

        // The top byte is the alpha, so it has to be written out: a six-digit "ff8000" has alpha
        // 0, and applying it to an image clears the image.
        const auto colour = juce::Colour ((juce::uint32) text.getHexValue64());
        float l = 0.0f, s = 0.0f;
        hsbToHsl (colour.getSaturation(), colour.getBrightness(), l, s);
        a.hue = colour.getHue();
        a.saturation = s;
        // Moves lightness from 0..1 to the -1..1 that TintRamp takes.
        a.lightness = 2.0f * l - 1.0f;
        a.alpha = colour.getFloatAlpha();
        return a;
    }

    juce::Colour ColourAdjustment::applyTo (juce::Colour colour) const
    {
        // Only the hue decides whether an adjustment is set, so a negative hue read from text
        // counts as unset.
        if (! isSet())
            return colour;

        const TintRamp ramp (hue, saturation, lightness);
        // Alpha as a fixed-point fraction of 1024: 0.5 becomes 512, and a pixel alpha of 200
        // becomes (200 * 512) >> 10 = 100. An alpha from 0 to 1 keeps the result within 8 bits.
        const auto alphaScale = (int) (alpha * 1024.0f);
        return ramp.map (colour.getBrightness()).withAlpha ((juce::uint8) ((colour.getAlpha() * alphaScale) >> 10));
    }

    void ColourAdjustment::applyTo (juce::Image& image) const
    {
        if (! isSet())
            return;

        const TintRamp ramp (hue, saturation, lightness);
        const auto alphaScale = (int) (alpha * 1024.0f);
        applyRamp (
            image, ramp, [alphaScale] (int a)
            { return (a * alphaScale) >> 10; },
            alpha <= 0.0f);
    }

    static TintRamp rampFromColour (juce::Colour tint)
    {
        // The tint's own alpha is not part of the ramp; recolourImage and tintColour multiply it
        // in themselves.
        float l = 0.0f, s = 0.0f;
        hsbToHsl (tint.getSaturation(), tint.getBrightness(), l, s);
        return TintRamp (tint.getHue(), s, 2.0f * l - 1.0f);
    }

    void recolourImage (juce::Image& image, juce::Colour tint)
    {
        const auto ramp = rampFromColour (tint);
        const auto ta = tint.getFloatAlpha();
        applyRamp (
            image, ramp, [ta] (int a)
            { return juce::roundToInt ((float) a * ta); },
            tint.getAlpha() == 0);
    }

    juce::Colour tintColour (juce::Colour colour, juce::Colour tint)
    {
        const auto ramp = rampFromColour (tint);
        return ramp.map (colour.getBrightness()).withAlpha ((juce::uint8) juce::roundToInt ((float) colour.getAlpha() * tint.getFloatAlpha()));
    }

    juce::Colour colourFromHsl (int hue, int saturation, int lightness, float alpha)
    {
        // Brings lightness from -100..100 to 0..1, then reverses hsbToHsl. Hue 0, saturation 100
        // and lightness 0 give l = 0.5, b = 1 and sb = 1, which is pure red.
        const auto h = (float) hue / 360.0f, s = (float) saturation / 100.0f, l = (float) (lightness + 100) / 200.0f;
        const auto b = l + s * (1.0f - std::abs (2.0f * l - 1.0f)) / 2.0f;
        const auto sb = b > 0.0f ? 2.0f * (b - l) / b : 0.0f;
        return juce::Colour::fromHSV (h, sb, b, alpha);
    }

    Hsl colourToHsl (juce::Colour colour)
    {
        Hsl result;
        // Hue, saturation and lightness here run from 0 to 1, so they need rescaling before they
        // go to colourFromHsl, and the lightness before it goes to a ColourAdjustment.
        result.hue = colour.getHue();
        hsbToHsl (colour.getSaturation(), colour.getBrightness(), result.lightness, result.saturation);
        return result;
    }

    //==============================================================================
    int writeHalfSizeImages (const juce::File& folder, const juce::String& wildcard, const juce::File& targetFolder)
    {
        int written = 0;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, wildcard))
        {
            // A file without "@2x" has no half-size form: skip it and go on with the rest.
            if (! file.getFileName().contains ("@2x"))
                continue;

            const auto source = loadImageFile (file);

            if (! source.isValid())
                continue;

            // Odd sides are rounded up, so 5 pixels become 3 and the last half pixel blends into
            // the transparent background.
            juce::Image half (juce::Image::ARGB, (source.getWidth() + 1) / 2, (source.getHeight() + 1) / 2, true);
            {
                juce::Graphics g (half);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImageTransformed (source, juce::AffineTransform::scale (0.5f));
            }

            const auto target = targetFolder.getChildFile (file.getFileName().replace ("@2x", "@1x"));
            // FileOutputStream appends to an existing file, so an old copy must go first.
            target.deleteFile();
            juce::FileOutputStream out (target);

            if (out.failedToOpen())
                continue;

            juce::PNGImageFormat png;

            if (png.writeImageToStream (half, out))
                ++written;
        }

        return written;
    }

    std::unique_ptr<DibSection> imageToDibSection (const juce::Image& image)
    {
        if (! image.isValid())
            return {};

        auto dib = std::make_unique<DibSection>();
        dib->width = image.getWidth();
        dib->height = image.getHeight();
        dib->bitsPerPixel = image.getFormat() == juce::Image::RGB ? 24 : 32;
        const auto bytesPerPixel = dib->bitsPerPixel / 8;
        // Rounds up to a multiple of 4: 5 pixels of 3 bytes take 15 bytes and get a row of 16. The
        // zero fill below also covers the padding.
        dib->rowBytes = ((dib->width * bytesPerPixel) + 3) & ~3;
        dib->bits.assign ((size_t) (dib->rowBytes * dib->height), 0);

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < dib->height; ++y)
        {
            // Bottom-up order: the image's top row goes into the last row of the buffer.
            auto* row = dib->bits.data() + (size_t) (dib->rowBytes * (dib->height - 1 - y));

            for (int x = 0; x < dib->width; ++x)
            {
                // The colour comes back un-premultiplied, so the bytes, stored blue first, hold
                // straight alpha.
                const auto c = data.getPixelColour (x, y);
                auto* p = row + x * bytesPerPixel;
                p[0] = c.getBlue();
                p[1] = c.getGreen();
                p[2] = c.getRed();

                if (bytesPerPixel == 4)
                    p[3] = c.getAlpha();
            }
        }

        return dib;
    }

    void deleteGdiObject (std::unique_ptr<DibSection>& section) { section.reset(); }

    //==============================================================================
    juce::Path makeRoundedRectangle (juce::Rectangle<float> r, float radius, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft)
    {
        const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight(), rr = radius;
        const auto pi = juce::MathConstants<float>::pi;
        juce::Path p;

        // Runs clockwise from the left edge. JUCE measures arc angles clockwise from the top, so
        // -pi / 2 is the left and pi / 2 the right. The straight lines stop one radius short of a
        // rounded corner, where its arc begins. The radius is not limited here: keep it within
        // half the shorter side, or neighbouring arcs overlap.
        p.startNewSubPath (x, topLeft ? y + rr : y);

        if (topLeft)
            p.addCentredArc (x + rr, y + rr, rr, rr, 0.0f, -pi / 2.0f, 0.0f);

        p.lineTo (topRight ? x + w - rr : x + w, y);

        if (topRight)
            p.addCentredArc (x + w - rr, y + rr, rr, rr, 0.0f, 0.0f, pi / 2.0f);

        p.lineTo (x + w, bottomRight ? y + h - rr : y + h);

        if (bottomRight)
            p.addCentredArc (x + w - rr, y + h - rr, rr, rr, 0.0f, pi / 2.0f, pi);

        p.lineTo (bottomLeft ? x + rr : x, y + h);

        if (bottomLeft)
            p.addCentredArc (x + rr, y + h - rr, rr, rr, 0.0f, pi, 1.5f * pi);

        p.closeSubPath();
        return p;
    }

    void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool tl, bool tr, bool br, bool bl)
    {
        g.fillPath (makeRoundedRectangle (r, radius, tl, tr, br, bl));
    }

    void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool tl, bool tr, bool br, bool bl, float thickness)
    {
        // The stroke is centred on the outline, so half the thickness falls outside r; inset r
        // first if the clip ends at its edge.
        g.strokePath (makeRoundedRectangle (r, radius, tl, tr, br, bl), juce::PathStrokeType (thickness));
    }

    int getWidestTextWidth (const juce::StringArray& strings, const juce::Font& font)
    {
        int widest = 0;

        for (const auto& s : strings)
            widest = juce::jmax (widest, font.getStringWidth (s));

        return widest;
    }

    juce::Drawable* getChildDrawable (juce::Component& component, int index)
    {
        // Gives null both for an index out of range and for a child that is not a Drawable. The
        // component keeps its child, so the caller must not delete the result.
        return dynamic_cast<juce::Drawable*> (component.getChildComponent (index));
    }

} // namespace qx
