#pragma once

#include "gui/skin/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qx
{

    /** A drawing scale that keeps images of an integer pixel density on whole source pixels: the
    origin is moved by less than a pixel so that scaled pixel edges fall on the device grid. */
    class SnappedScaleTransform
    {
    public:
        SnappedScaleTransform() { update(); }

        void setScale (float newScale)
        {
            scale = newScale;
            update();
        }
        void setDivisor (int newDivisor)
        {
            divisor = juce::jmax (1, newDivisor);
            update();
        }
        void setOrigin (float x, float y)
        {
            originX = x;
            originY = y;
            update();
        }

        const juce::AffineTransform& getTransform() const noexcept { return transform; }

        /** The source drawn through the transform onto a new image widened to the divisor grid. */
        juce::Image transformImage (const juce::Image& source) const;
        /** The pixel centre (x + 0.5, y + 0.5) mapped and snapped to multiples of the divisor. */
        juce::Point<int> mapPixel (int x, int y) const;
        juce::Point<float> mapPoint (float x, float y) const;
        float scaleLength (float v) const noexcept { return v * scale; }
        int scaleLength (int v, bool snap) const noexcept;

        float scale = 1.0f;
        int divisor = 1;
        float originX = 0.0f, originY = 0.0f;

    private:
        void update();
        juce::AffineTransform transform;
    };

    /** A new image ceil(w × factor) by ceil(h × factor), the source drawn scaled at medium quality. */
    juce::Image rescaleImage (const juce::Image& image, float factor);

    /** Decodes image file data as juce::ImageFileFormat does, except that a PNG is decoded by
        libpng's own simplified reader: JUCE's PNG reader, over the system's libpng, returns from
        libpng's error handler instead of leaving it, and the process then crashes on a damaged
        PNG. A damaged image gives a null image. Any thread; allocates. */
    juce::Image loadImageData (const void* data, size_t size);
    juce::Image loadImageData (juce::InputStream& stream);
    juce::Image loadImageFile (const juce::File& file);
    juce::Image getImageCell (const juce::Image& image, int row, int column, int rows, int columns);
    juce::Point<int> scalePoint (juce::Point<int> point, float factor);
    juce::Rectangle<float> getTransformedBounds (const juce::AffineTransform& transform, juce::Rectangle<float> rectangle);

    /** A tint in a hue/saturation/lightness model; each value -1 when unset. */
    struct ColourAdjustment
    {
        float hue = -1.0f, saturation = -1.0f, lightness = -1.0f, alpha = -1.0f;

        bool isSet() const noexcept { return hue >= 0.0f; }

        /** "200 50 0" (integers: degrees, percent, percent[, alpha 0-255]), "0.5 1 0" (floats) or an
        AARRGGBB hexadecimal colour. Anything else leaves all values unset. */
        static ColourAdjustment fromText (const juce::String& text);

        juce::Colour applyTo (juce::Colour colour) const;
        void applyTo (juce::Image& image) const;
    };

    /** The tint ramp on every pixel, its parameters taken from the colour. In place. */
    void recolourImage (juce::Image& image, juce::Colour tint);
    juce::Colour tintColour (juce::Colour colour, juce::Colour tint);

    /** hue 0-360, saturation 0-100, lightness -100..100. */
    juce::Colour colourFromHsl (int hue, int saturation, int lightness, float alpha);

    struct Hsl
    {
        float hue = 0.0f, saturation = 0.0f, lightness = 0.0f;
    };
    Hsl colourToHsl (juce::Colour colour);

    /** Developer tool: writes "@1x" half-size copies of the folder's "@2x" images (matching the
    wildcard) into the target folder. Files without "@2x" are skipped. Returns the number written. */
    int writeHalfSizeImages (const juce::File& folder, const juce::String& wildcard, const juce::File& targetFolder);

    /** A bottom-up device-independent bitmap copy of an image (24 bits for RGB, 32 otherwise, rows
    padded to 4 bytes): the plain-memory form of the Windows bitmap helper, for code that hands
    images to native layers. */
    struct DibSection
    {
        int width = 0, height = 0, bitsPerPixel = 0, rowBytes = 0;
        std::vector<juce::uint8> bits;
    };

    std::unique_ptr<DibSection> imageToDibSection (const juce::Image& image);
    void deleteGdiObject (std::unique_ptr<DibSection>& section);

    juce::Path makeRoundedRectangle (juce::Rectangle<float> r, float radius, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft);
    void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft);
    void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool topLeft, bool topRight, bool bottomRight, bool bottomLeft, float thickness);

    int getWidestTextWidth (const juce::StringArray& strings, const juce::Font& font);
    juce::Drawable* getChildDrawable (juce::Component& component, int index);
    inline bool isNullImage (const juce::Image& image) { return ! image.isValid(); }

    /** Of a stored pair, the second when the target density is 2, else the first. */
    template <typename T>
    const T& pickForDisplayDensity (const T& first, const T& second)
    {
        return getTargetDensity() == 2 ? second : first;
    }

} // namespace qx
