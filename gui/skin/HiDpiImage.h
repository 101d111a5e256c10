#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qx
{

    /** The pixel density written in a file name: the text after the last "@", cut at the first ".",
    when it is exactly a digit followed by 'x' ("knob@2x.png" gives 2); otherwise 0. A name without
    "@" counts as a whole ("2x.png" gives 2). */
    int parseScaleSuffix (const juce::String& name);

    /** `name` + "@" + digit + "x" for a scale of 1 to 9; the name unchanged otherwise. */
    juce::String appendScaleSuffix (const juce::String& name, int scale);

    /** A bitmap that knows the integer pixel density it was drawn for. Geometry is logical: the pixel
    size divided by the scale. A value type; copies share the pixel data as juce::Image does.
    Message thread, except that decoded images may be handed over between threads. */
    class HiDpiImage
    {
    public:
        HiDpiImage() = default;
        HiDpiImage (const juce::Image& pixels, int pixelScale) { setImage (pixels, pixelScale); }

        /** A null image that already carries a density (for loaders that fill it later). */
        explicit HiDpiImage (int presetScale) : scale (presetScale) {}

        /** The process-wide shared null image returned by lookups that find nothing. */
        static const HiDpiImage& getNull();

        /** Decodes any format JUCE recognises; null on failure. Allocates. */
        static HiDpiImage fromStream (juce::InputStream& stream, int scale);
        /** Decodes a file; the scale comes from its name (1 when the name has none). */
        static HiDpiImage fromFile (const juce::File& file);
        /** As fromFile, but null unless the name carries a scale suffix and the file exists. */
        static HiDpiImage fromScaledFile (const juce::File& file);
        /** A cleared ARGB image of width·scale by height·scale pixels; scale 0 means the target
        density; a negative scale or size gives a null image. */
        static HiDpiImage createBlank (int width, int height, int scale);

        void setImage (const juce::Image& newImage, int newScale);

        const juce::Image& getImage() const noexcept { return image; }
        int getScale() const noexcept { return scale; }
        bool isNull() const noexcept { return ! image.isValid(); }

        juce::Rectangle<int> getBounds() const noexcept { return bounds; }
        int getWidth() const noexcept { return bounds.getWidth(); }
        int getHeight() const noexcept { return bounds.getHeight(); }
        juce::Rectangle<float> getFloatBounds() const noexcept { return floatBounds; }
        float getFloatWidth() const noexcept { return floatBounds.getWidth(); }
        float getFloatHeight() const noexcept { return floatBounds.getHeight(); }

        /** True when the pixel size is a multiple of the scale. */
        bool hasIntegerGeometry() const noexcept { return bounds.toFloat() == floatBounds; }

        /** Draws at logical (x, y) with the graphics' current opacity; nothing for a null image. */
        void drawAt (juce::Graphics& g, float x, float y) const;
        void drawAtPoint (juce::Graphics& g, juce::Point<float> p) const { drawAt (g, p.x, p.y); }
        /** Draws the logical source rectangle into the logical destination rectangle. */
        void drawWithin (juce::Graphics& g, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const;
        void drawTransformed (juce::Graphics& g, const juce::AffineTransform& transform) const;
        /** Fills the current clip with the image as a tile anchored at logical (x, y). */
        void fillWithTile (juce::Graphics& g, float x, float y, float opacity) const;
        /** A Graphics on the image that takes logical coordinates. Null image: null. */
        std::unique_ptr<juce::Graphics> createGraphics() const;

        /** A copy at another density (halving steps first, then one last step). Allocates. */
        HiDpiImage getScaled (int targetScale, juce::Graphics::ResamplingQuality quality) const;

        juce::Rectangle<int> getOpaqueBounds() const;
        juce::Rectangle<int> getLogicalOpaqueBounds() const;
        /** Crops to the pixels that pass the threshold (0: any alpha, 1: opaque, else alpha/255 >=
        threshold); no such pixel makes the image null. Returns hasIntegerGeometry with snapToScale. */
        bool cropToContent (float threshold, bool snapToScale);

        bool isCellOpaque (int x, int y) const;
        bool isCellHit (int x, int y) const;
        juce::Colour getLogicalPixel (int x, int y) const;
        void clearRect (juce::Rectangle<int> logicalArea, juce::Colour colour);
        void clearAll();

        /** Writes name + scale suffix + ".png" in the folder; the file, or an empty File on failure. */
        juce::File saveAsPng (const juce::File& folder, const juce::String& name) const;

    private:
        juce::Image image;
        int scale = 0;
        juce::Rectangle<int> bounds;
        juce::Rectangle<float> floatBounds;
    };

    /** Whether any pixel of row y, x from 0 to width - 1, is fully opaque. */
    bool rowHasOpaquePixel (const juce::Image& image, int y, int width);
    /** Whether any pixel of column x, rows first to last inclusive, is fully opaque. */
    bool columnHasOpaquePixel (const juce::Image& image, int x, int firstRow, int lastRow);

} // namespace qx
