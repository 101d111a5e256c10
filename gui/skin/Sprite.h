#pragma once

#include "gui/skin/HiDpiImage.h"

namespace qx
{

    class StuffRepository;

    /** An ordered set of frames, each a HiDpiImage with a logical offset, shown one at a time by the
    sprite look-and-feels and components. Copies share the frames' pixel data. Message thread. */
    class Sprite
    {
    public:
        struct Frame
        {
            HiDpiImage image;
            int offsetX = 0, offsetY = 0;

            /** A frame is valid when it has an image or a non-zero offset. */
            bool isValid() const noexcept { return ! image.isNull() || offsetX != 0 || offsetY != 0; }
        };

        explicit Sprite (int frameCount = 0);

        int getNumFrames() const noexcept { return frames.size(); }

        /** The frame at index (an empty frame outside the range); `valid` receives its valid flag. */
        Frame getFrame (int index, bool* valid = nullptr) const;

        /** Replaces frame index for 0 <= index < frame count; any other index changes nothing. */
        void setFrame (int index, const Frame& frame);
        void setFrame (int index, const HiDpiImage& image) { setFrame (index, Frame { image, 0, 0 }); }

        /** Draws frame index at its offset, opaque when enabled, else at disabledOpacity. */
        void drawFrame (juce::Graphics& g, int index, bool enabled) const;

        /** Union of the frames' logical rectangles (cached). */
        juce::Rectangle<int> getBounds() const;
        /** (0, 0, right edge, bottom edge) of getBounds. */
        juce::Rectangle<int> getExtent() const;

        /** Writes all frames one under another into one PNG; false when nothing was written. */
        bool saveAsStrip (const juce::File& folder, const juce::String& name) const;
        /** Writes frame i under the name that the printf-style format gives for i. */
        bool saveFrames (const juce::File& folder, const juce::String& nameFormat) const;

        juce::Rectangle<float> hitCircleBox;
        juce::Rectangle<int> hitRectangle;
        int hitAreaKind = 0;
        float disabledOpacity = 0.5f;

    private:
        juce::Array<Frame> frames;
        mutable juce::Rectangle<int> cachedBounds;
    };

    /** Sprite builders over the images of a repository. Names are built from `folder` (given a
    trailing "/"). Each returns a new sprite owned by the caller, or null. Message thread. */
    namespace SpriteBuilder
    {
        /** 8 frames of a two-state button; kinds 0 "up"/"down", 1 "down"/"up", 2 "left"/"right",
        3 "right"/"left", 4 "on"/"off" (first/second). */
        std::unique_ptr<Sprite> twoStateButton (const StuffRepository&, const juce::String& folder, int kind);
        std::unique_ptr<Sprite> pressedReleased (const StuffRepository&, const juce::String& folder);
        std::unique_ptr<Sprite> onOff (const StuffRepository&, const juce::String& folder);
        std::unique_ptr<Sprite> crossFade (const StuffRepository&, const juce::String& folder, int count);
        std::unique_ptr<Sprite> strip (const StuffRepository&, const juce::String& folder, const juce::String& name, int count, bool vertical);
        std::unique_ptr<Sprite> numbered (const StuffRepository&, const juce::String& folder, const juce::String& format, int count);
        std::unique_ptr<Sprite> numberedFiles (const juce::File& folder, const juce::String& format, int count);
        std::unique_ptr<Sprite> fromFolder (const juce::File& folder, const juce::String& wildcard);
    }

} // namespace qx
