#pragma once

#include "framework/ui/SettableHitArea.h"
#include "gui/skin/HiDpiImage.h"
#include "gui/skin/ImageHelpers.h"
#include "gui/skin/Sprite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qx
{

    class StuffRepository;

    /** A frame store with an anchor, a content rectangle and a hit area, drawn by its subclasses.
    Message thread. */
    class SpriteLaF : public juce::LookAndFeel_V2,
                      public SettableHitArea
    {
    public:
        struct Frame
        {
            HiDpiImage image;
            int offsetX = 0, offsetY = 0;
        };

        explicit SpriteLaF (int frameCount);

        int getNumFrames() const noexcept { return frames.size(); }
        void setFrame (int index, const HiDpiImage& image, juce::Point<int> offset = {});
        Frame getFrame (int index) const { return frames[index]; }
        bool hasFrameImage (int index) const { return juce::isPositiveAndBelow (index, frames.size()) && ! frames.getReference (index).image.isNull(); }

        /** Union of the frames' areas (cached until the next setFrame). */
        juce::Rectangle<int> getBounds() const;

        void setAnchor (int anchorX, int anchorY) noexcept { anchor = { anchorX, anchorY }; }
        juce::Point<int> getAnchor() const noexcept { return anchor; }
        void setValue (float newValue) noexcept { value = newValue; }
        float getValue() const noexcept { return value; }
        void setContentArea (juce::Rectangle<int> area) noexcept { contentArea = area; }
        juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
        void setDisabledOpacity (float opacity) noexcept { disabledOpacity = opacity; }
        float getDisabledOpacity() const noexcept { return disabledOpacity; }

    protected:
        void drawFrame (juce::Graphics& g, int index, bool enabled) const;

    private:
        juce::Array<Frame> frames;
        mutable juce::Rectangle<int> boundsCache;
        juce::Point<int> anchor;
        float value = 0.0f;
        juce::Rectangle<int> contentArea;
        float disabledOpacity = 0.5f;
    };

    /** Eight frames: off normal, over, pressed, disabled, then the same for on. */
    class SpriteButtonLaF : public SpriteLaF
    {
    public:
        SpriteButtonLaF() : SpriteLaF (8) {}

        /** The frame drawn for a state (falling back to the base frame when that one has no image). */
        int chooseFrame (bool on, bool enabled, bool over, bool down) const;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
    };

    /** One frame per slider position, frame 0 at the minimum; frame = min (floor (count × p), count − 1). */
    class SpriteSliderLaF : public SpriteLaF
    {
    public:
        using SpriteLaF::SpriteLaF;

        int frameForProportion (double proportion) const noexcept;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    /** Buttons and sliders drawn from a copy of a Sprite, with the sprite's hit shape. */
    class SpriteLookAndFeel : public juce::LookAndFeel_V2,
                              public SettableHitArea
    {
    public:
        explicit SpriteLookAndFeel (const Sprite& sprite);

        const Sprite& getSprite() const noexcept { return sprite; }
        int chooseButtonFrame (bool on, bool enabled, bool over, bool down) const;
        /** 0 for a one-frame sprite, else the nearest frame. */
        int frameForProportion (double proportion) const noexcept;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        Sprite sprite;
    };

    /** Draws a linear slider's thumb from one image and no track. */
    class ThumbSliderLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        /** A negative radius means half the larger of the image's logical sides. */
        ThumbSliderLookAndFeel (const HiDpiImage& thumbImage, int thumbRadius, float disabledOpacity);

        void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}
        int getSliderThumbRadius (juce::Slider&) override { return radius; }
        void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                    float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

        /** Where the thumb image's top-left goes for a position (integer arithmetic). */
        juce::Point<int> getThumbPosition (int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle style) const;

    private:
        HiDpiImage image;
        int radius;
        float disabledOpacity;
    };

    /** Look-ups that accept any look-and-feel or component and use a SpriteLaF when there is one. */
    juce::Rectangle<int> getSpriteContentArea (juce::LookAndFeel& lookAndFeel);
    juce::Rectangle<int> getSpriteContentArea (juce::Component& component);
    float getSpriteValue (juce::LookAndFeel& lookAndFeel);
    juce::Point<int> getSpriteAnchor (juce::LookAndFeel& lookAndFeel);
    juce::Point<int> getSpriteAnchor (juce::Component& component);
    juce::Rectangle<int> getSpriteBounds (juce::LookAndFeel& lookAndFeel);
    juce::Rectangle<int> getSpriteBounds (juce::Component& component);
    /** Puts the component's sprite anchor at (x, y). */
    void placeSpriteAtAnchor (juce::Component& component, int x, int y);

    /** Two-state button frames from a repository folder; kinds 0 "up"/"down", 1 "down"/"up", 2
    "left"/"right", 3 "right"/"left", 4 "on"/"off" (first/second). Null when neither image exists. */
    std::unique_ptr<SpriteButtonLaF> createSpriteButtonLaF (const juce::String& path, const StuffRepository& repository, int kind);
    /** Frames "released" (0) and "pressed" (2); null unless both exist. */
    std::unique_ptr<SpriteButtonLaF> createPressedReleasedButtonLaF (const juce::String& path, const StuffRepository& repository);

    /** Turns a rendered knob film strip of any size into 1x and 2x sprites of the wanted size. */
    class KnobSpriteBuilder
    {
    public:
        void prepare (float targetRadius, float sourceRadius, int frameCount, float sourceCentreX, float sourceCentreY);
        void addFrame (int index, const juce::Image& image);
        bool loadFromStrip (const juce::Image& image, int rows, int columns, bool rowMajor);
        bool loadFromFile (const juce::File& file, int rows, int columns, bool rowMajor);
        bool loadFromFiles (const juce::File& folder, const juce::String& fileNamePattern);

        Sprite* getSprite1x() const noexcept { return sprite1x.get(); }
        Sprite* getSprite2x() const noexcept { return sprite2x.get(); }

    private:
        SnappedScaleTransform transform1, transform2;
        std::unique_ptr<Sprite> sprite1x, sprite2x;
    };

} // namespace qx
