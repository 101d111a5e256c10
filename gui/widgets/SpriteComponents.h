#pragma once

#include "gui/skin/BoxArchive.h"
#include "gui/skin/Sprite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qx
{

    /** A component that shows one frame of a frame set and can animate between frames. Message thread. */
    class AbstractSpriteComponent : public juce::Component,
                                    private juce::Timer
    {
    public:
        AbstractSpriteComponent() = default;
        ~AbstractSpriteComponent() override { stopTimer(); }

        virtual int getNumFrames() const = 0;

        int getFrame() const noexcept { return currentFrame; }

        /** Ignored unless 0 <= index < getNumFrames() and it differs from the current frame; repaints. */
        void setFrame (int index);

        /** Steps from the current frame to the target over the duration (ms); <= 0 jumps at once. The
        timer ticks every duration / |distance| ms, at least 40 ms. */
        void animateToFrame (int target, int durationMs);

        /** The frame an animation shows `elapsedMs` after it started (integer arithmetic). */
        static int frameAt (int startFrame, int targetFrame, juce::int64 elapsedMs, juce::int64 durationMs) noexcept;

    protected:
        int currentFrame = 0;

    private:
        void timerCallback() override;

        int startFrame = 0, targetFrame = 0;
        juce::int64 startTime = 0, endTime = 0;
    };

    namespace box
    {
        /** A sprite component over a container's frames (LEDs, mode displays). The archive is not owned. */
        class SpriteComponent : public AbstractSpriteComponent
        {
        public:
            /** preloadMode < 0 asks for no preload. */
            explicit SpriteComponent (BoxArchive& archive, int preloadMode = 1);

            int getNumFrames() const override { return archive.getFrameCount(); }
            void paint (juce::Graphics&) override;
            bool hitTest (int x, int y) override { return archive.hitTest (x, y); }

        private:
            BoxArchive& archive;
        };
    }

    /** A sprite component over its own copy of a qx::Sprite. */
    class SpriteComponent : public AbstractSpriteComponent,
                            public juce::SettableTooltipClient
    {
    public:
        SpriteComponent (const juce::String& name, const Sprite& sprite, int initialFrame);

        int getNumFrames() const override { return sprite.getNumFrames(); }
        void paint (juce::Graphics& g) override { sprite.drawFrame (g, currentFrame, isEnabled()); }
        const Sprite& getSprite() const noexcept { return sprite; }

    private:
        Sprite sprite;
    };

    /** A sprite component whose frames are drawables, each with a position and an opacity. */
    class DrawableSpriteComponent : public AbstractSpriteComponent,
                                    public juce::SettableTooltipClient
    {
    public:
        DrawableSpriteComponent (const juce::String& name, int frameCount, int initialFrame);
        ~DrawableSpriteComponent() override;

        int getNumFrames() const override { return (int) frames.size(); }

        /** Wraps the image in an owned juce::DrawableImage. */
        void setFrameImage (int index, const juce::Image& image, juce::Point<float> position, float opacity);
        /** Stores any drawable, deleting an owned predecessor. */
        void setFrameDrawable (int index, juce::Drawable* drawable, bool owned, juce::Point<float> position, float opacity);

        juce::Point<float> getFramePosition (int index) const;
        juce::Rectangle<float> getFrameBounds (int index) const;
        juce::Rectangle<float> getContentBounds() const;

        void paint (juce::Graphics&) override;

    private:
        struct Frame
        {
            juce::Drawable* drawable = nullptr;
            bool owned = false;
            float x = 0.0f, y = 0.0f, opacity = 0.0f;
        };

        void release (Frame& frame);
        std::vector<Frame> frames;
    };

} // namespace qx
