/*
 * Pairs a bitmap with the whole number of pixels per logical unit it was drawn for, and loads,
 * draws, scales, crops, probes and saves it. setImage stores pixels and scale together and derives
 * both logical bounds from them, so loading and cropping go through it. The drawing methods shrink
 * the context or transform by 1/scale and hand JUCE coordinates in image pixels. Copies share
 * pixel data, so drawing through createGraphics or clearing shows in the copies as well.
 */
#include "gui/skin/HiDpiImage.h"
#include "gui/skin/DisplayScale.h"
#include "gui/skin/ImageHelpers.h"

#include <cmath>

namespace qx
{

    int parseScaleSuffix (const juce::String& name)
    {
        auto text = name.contains ("@") ? name.fromLastOccurrenceOf ("@", false, false) : name;
        text = text.upToFirstOccurrenceOf (".", false, false);

        if (text.length() == 2 && juce::CharacterFunctions::isDigit (text[0]) && text[1] == 'x')
            return (int) (text[0] - '0');

        return 0;
    }

    juce::String appendScaleSuffix (const juce::String& name, int scale)
    {
        // Limited to one digit so that parseScaleSuffix can read the result back.
        if (scale >= 1 && scale <= 9)
            return name + "@" + juce::String (scale) + "x";

        return name;
    }

    //==============================================================================
    const HiDpiImage& HiDpiImage::getNull()
    {
        static const HiDpiImage nullImage;
        return nullImage;
    }

    HiDpiImage HiDpiImage::fromStream (juce::InputStream& stream, int scale)
    {
        return HiDpiImage (loadImageData (stream), scale);
    }

    HiDpiImage HiDpiImage::fromFile (const juce::File& file)
    {
        const auto s = parseScaleSuffix (file.getFileName());
        return HiDpiImage (loadImageFile (file), s > 0 ? s : 1);
    }

    HiDpiImage HiDpiImage::fromScaledFile (const juce::File& file)
    {
        const auto s = parseScaleSuffix (file.getFileName());

        if (s <= 0 || ! file.existsAsFile())
            return {};

        return HiDpiImage (loadImageFile (file), s);
    }

    HiDpiImage HiDpiImage::createBlank (int width, int height, int s)
    {
        if (s == 0)
            s = getTargetDensity();

        // A valid density survives a bad size: createBlank (0, 5, 2) gives a null image of scale
        // 2, while a negative scale becomes 0.
        if (s < 0 || width <= 0 || height <= 0)
            return HiDpiImage (s > 0 ? s : 0);

        return HiDpiImage (juce::Image (juce::Image::ARGB, width * s, height * s, true), s);
    }

    void HiDpiImage::setImage (const juce::Image& newImage, int newScale)
    {
        image = newImage;
        scale = newScale;

        if (image.isValid() && scale > 0)
        {
            const auto w = image.getWidth(), h = image.getHeight();
            floatBounds = { 0.0f, 0.0f, (float) w / (float) scale, (float) h / (float) scale };
            // Integer division drops a partial unit: 101 pixels at scale 2 give a width of 50 here
            // and 50.5 in floatBounds. hasIntegerGeometry relies on that difference.
            bounds = { 0, 0, w / scale, h / scale };
        }
        else
        {
            floatBounds = {};
            bounds = {};
        }
    }

    void HiDpiImage::drawAt (juce::Graphics& g, float x, float y) const
    {
        if (isNull() || scale <= 0)
            return;

        const juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
        // The position snaps to whole image pixels rather than whole logical units: x = 10.3 at
        // scale 2 becomes 20.6, then 21, and lands at logical 10.5.
        g.drawImageAt (image, juce::roundToInt (x * (float) scale), juce::roundToInt (y * (float) scale));
    }

    void HiDpiImage::drawWithin (juce::Graphics& g, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const
    {
        if (isNull() || scale <= 0)
            return;

        const juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
        // Source and destination are both multiplied by the scale, because the shrunken context
        // and the bitmap both count in image pixels.
        g.drawImage (image, dx * scale, dy * scale, dw * scale, dh * scale, sx * scale, sy * scale, sw * scale, sh * scale);
    }

    void HiDpiImage::drawTransformed (juce::Graphics& g, const juce::AffineTransform& transform) const
    {
        if (isNull() || scale <= 0)
            return;

        // The shrink comes first, so the caller's transform acts on an image of logical size and
        // its translations are in logical units.
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / (float) scale).followedBy (transform));
    }

    void HiDpiImage::fillWithTile (juce::Graphics& g, float x, float y, float opacity) const
    {
        if (isNull() || scale <= 0)
            return;

        const juce::Graphics::ScopedSaveState save (g);
        g.setTiledImageFill (image, 0, 0, opacity);
        // The tile starts at the origin of its own space, and this transform carries that origin
        // to (x, y) and brings each tile to logical size. The saved state restores both fill and
        // transform afterwards.
        g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale).translated (x, y));
        g.fillAll();
    }

    std::unique_ptr<juce::Graphics> HiDpiImage::createGraphics() const
    {
        if (isNull() || scale <= 0)
            return {};

        // The Graphics writes into the shared pixel data, so a const method still hands out a way
        // to change this image.
        auto g = std::make_unique<juce::Graphics> (image);
        g->addTransform (juce::AffineTransform::scale ((float) scale));
        return g;
    }

    HiDpiImage HiDpiImage::getScaled (int targetScale, juce::Graphics::ResamplingQuality quality) const
    {
        // An unchanged copy keeps its own scale, so the result's scale differs from targetScale
        // when the image is null or either scale is not positive.
        if (targetScale == scale || isNull() || scale <= 0 || targetScale <= 0)
            return *this;

        auto step = [quality] (const juce::Image& source, float factor)
        {
            // Rounding up keeps a partly covered last pixel: 3 pixels halved give 2. The lower
            // limit of 1 avoids an empty image.
            const auto w = juce::jmax (1, (int) std::ceil ((float) source.getWidth() * factor));
            const auto h = juce::jmax (1, (int) std::ceil ((float) source.getHeight() * factor));
            juce::Image result (juce::Image::ARGB, w, h, true);
            juce::Graphics g (result);
            g.setImageResamplingQuality (quality);
            g.drawImageTransformed (source, juce::AffineTransform::scale (factor));
            return result;
        };

        auto f = (float) targetScale / (float) scale;
        auto current = image;

        // Halving first lets large reductions blend more source pixels than one jump would. From
        // scale 5 to 1, f runs 0.2, 0.4, 0.8: two halvings and a last step of 0.8, and 0.5 x 0.5 x
        // 0.8 is 0.2.
        while (f < 0.5f)
        {
            current = step (current, 0.5f);
            f *= 2.0f;
        }

        return HiDpiImage (step (current, f), targetScale);
    }

    bool rowHasOpaquePixel (const juce::Image& image, int y, int width)
    {
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                return true;

        return false;
    }

    bool columnHasOpaquePixel (const juce::Image& image, int x, int firstRow, int lastRow)
    {
        for (int y = firstRow; y <= lastRow; ++y)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                return true;

        return false;
    }

    // Works in image pixels and counts alpha 255 alone, so soft, half-transparent edges fall
    // outside the result. Rows are narrowed first, and the column scans then look just at the rows
    // between top and bottom.
    juce::Rectangle<int> HiDpiImage::getOpaqueBounds() const
    {
        if (isNull())
            return {};

        const auto w = image.getWidth(), h = image.getHeight();
        int top = 0;

        while (top < h && ! rowHasOpaquePixel (image, top, w))
            ++top;

        // No opaque row means no opaque pixel. Past this point one exists, so the scans below must
        // stop inside the image.
        if (top == h)
            return {};

        int bottom = h - 1;
        while (bottom > top && ! rowHasOpaquePixel (image, bottom, w))
            --bottom;

        int left = 0;
        while (left < w && ! columnHasOpaquePixel (image, left, top, bottom))
            ++left;

        int right = w - 1;
        while (right > left && ! columnHasOpaquePixel (image, right, top, bottom))
            --right;

        // All four edges are inclusive, hence the + 1; a single opaque pixel gives a 1 by 1
        // rectangle.
        return { left, top, right - left + 1, bottom - top + 1 };
    }

    juce::Rectangle<int> HiDpiImage::getLogicalOpaqueBounds() const
    {
        const auto r = getOpaqueBounds();

        if (r.isEmpty() || scale <= 0)
            return {};

        // Rounds outwards to whole units: pixels 3 to 8 at scale 2 span 1.5 to 4.5, which gives x
        // = 1 and width 4.
        return r.toFloat().transformedBy (juce::AffineTransform::scale (1.0f / (float) scale)).getSmallestIntegerContainer();
    }

    bool HiDpiImage::cropToContent (float threshold, bool snapToScale)
    {
        if (isNull())
            return false;

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto counts = [threshold] (juce::uint8 alpha)
        {
            if (threshold <= 0.0f)
                return alpha != 0;
            if (threshold >= 1.0f)
                return alpha == 255;
            return (float) alpha / 255.0f >= threshold;
        };

        // Starts inside out, with right and bottom exclusive. If no pixel counts, right stays at
        // or below left and the test after the loop catches it.
        int left = data.width, top = data.height, right = 0, bottom = 0;

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (counts (data.getPixelColour (x, y).getAlpha()))
                {
                    left = juce::jmin (left, x);
                    top = juce::jmin (top, y);
                    right = juce::jmax (right, x + 1);
                    bottom = juce::jmax (bottom, y + 1);
                }

        if (right <= left || bottom <= top)
        {
            setImage ({}, scale);
            return false;
        }

        if (snapToScale && scale > 1)
        {
            // Left and top move down to a multiple of the scale, right and bottom up: at scale 2,
            // 5 to 9 becomes 4 to 10. The cap at the image edge can undo this, so a 9 pixel wide
            // image ends at 9 with a width of 5.
            left = (left / scale) * scale;
            top = (top / scale) * scale;
            right = juce::jmin (((right + scale - 1) / scale) * scale, data.width);
            bottom = juce::jmin (((bottom + scale - 1) / scale) * scale, data.height);
        }

        // getClippedImage returns a view of the same pixel data, so later drawing into the crop
        // also reaches the uncropped image.
        setImage (image.getClippedImage ({ left, top, right - left, bottom - top }), scale);
        // With snapping, false can therefore also mean that the crop succeeded but its size is not
        // a multiple of the scale.
        return snapToScale ? hasIntegerGeometry() : true;
    }

    // Tests the scale by scale block of pixels behind one logical unit. Each must have alpha 255,
    // and a block reaching past the image fails.
    bool HiDpiImage::isCellOpaque (int x, int y) const
    {
        if (isNull() || scale <= 0)
            return false;

        for (int py = y * scale; py < (y + 1) * scale; ++py)
            for (int px = x * scale; px < (x + 1) * scale; ++px)
                if (! juce::isPositiveAndBelow (px, image.getWidth()) || ! juce::isPositiveAndBelow (py, image.getHeight())
                    || image.getPixelAt (px, py).getAlpha() != 255)
                    return false;

        return true;
    }

    // The looser counterpart of isCellOpaque: one pixel of alpha 255 is enough, and positions
    // outside the image are skipped instead of failing the cell.
    bool HiDpiImage::isCellHit (int x, int y) const
    {
        if (isNull() || scale <= 0)
            return false;

        for (int py = y * scale; py < (y + 1) * scale; ++py)
            for (int px = x * scale; px < (x + 1) * scale; ++px)
                if (juce::isPositiveAndBelow (px, image.getWidth()) && juce::isPositiveAndBelow (py, image.getHeight())
                    && image.getPixelAt (px, py).getAlpha() == 255)
                    return true;

        return false;
    }

    juce::Colour HiDpiImage::getLogicalPixel (int x, int y) const
    {
        if (isNull())
            return juce::Colours::transparentBlack;

        // Samples just the top-left pixel of the cell, without averaging; JUCE returns a
        // transparent colour outside the image.
        return image.getPixelAt (x * scale, y * scale);
    }

    void HiDpiImage::clearRect (juce::Rectangle<int> logicalArea, juce::Colour colour)
    {
        if (isNull())
            return;

        // Multiplying the rectangle scales position and size alike. The colour replaces the pixels
        // instead of blending, so a transparent colour erases.
        image.clear (logicalArea * scale, colour);
    }

    void HiDpiImage::clearAll()
    {
        if (isNull())
            return;

        image.clear (image.getBounds());
    }

    juce::File HiDpiImage::saveAsPng (const juce::File& folder, const juce::String& name) const
    {
        if (isNull())
            return {};

        const auto file = folder.getChildFile (appendScaleSuffix (name, scale) + ".png");

        // An existing file has to go first, because FileOutputStream opens it for appending and
        // the new PNG would land after the old data.
        if (file.exists() && ! file.deleteFile())
        {
            DBG ("Cannot remove existing file");
            return {};
        }

        juce::FileOutputStream out (file);

        if (out.failedToOpen())
        {
            DBG ("Cannot create output stream");
            return {};
        }

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, out))
        {
            DBG ("Cannot write to output stream");
            return {};
        }

        return file;
    }

} // namespace qx
