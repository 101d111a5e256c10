/*
 * Shows one frame out of a set and steps between frames on a timer, whatever the frames are made
 * of. The base class owns the current frame number and the animation clock; subclasses supply the
 * frame count and the painting. Direct changes and timer ticks both end in setFrame, which checks
 * the range and repaints. Animation progress is computed from elapsed time rather than by counting
 * ticks, so a late tick skips frames instead of stretching the animation.
 */
#include "gui/widgets/SpriteComponents.h"
#include "gui/lookandfeel/BoxLookAndFeels.h"

namespace qx
{

    void AbstractSpriteComponent::setFrame (int index)
    {
        if (! juce::isPositiveAndBelow (index, getNumFrames()) || index == currentFrame)
            return;

        currentFrame = index;
        repaint();
    }

    int AbstractSpriteComponent::frameAt (int start, int target, juce::int64 elapsedMs, juce::int64 durationMs) noexcept
    {
        if (elapsedMs >= durationMs || durationMs <= 0)
            return target;

        if (elapsedMs <= 0)
            return start;

        // Multiplying before dividing keeps the fraction, in 64 bits to leave room for the
        // product. From 2 to 10 at 250 of 1000 ms: 2 + 250 * 8 / 1000 = 4; from 10 to 2 it gives
        // 8. Division truncates towards zero, so either direction stays on a frame until a whole
        // step has passed.
        return start + (int) (elapsedMs * (juce::int64) (target - start) / durationMs);
    }

    void AbstractSpriteComponent::animateToFrame (int target, int durationMs)
    {
        stopTimer();
        startFrame = currentFrame;
        targetFrame = target;

        // Besides saving work, this keeps the distance non-zero for the division below.
        if (startFrame == targetFrame)
            return;

        if (durationMs <= 0)
        {
            setFrame (target);
            return;
        }

        startTime = juce::Time::currentTimeMillis();
        endTime = startTime + durationMs;
        // Ten frames in 200 ms would need a tick every 20 ms; the floor makes it 40, so about two
        // frames pass per tick.
        startTimer (juce::jmax (40, durationMs / std::abs (targetFrame - startFrame)));
    }

    void AbstractSpriteComponent::timerCallback()
    {
        const auto now = juce::Time::currentTimeMillis();

        // On the last tick elapsed time has reached the duration, so frameAt returns the target
        // itself and no rounding can leave the animation short.
        if (now >= endTime)
            stopTimer();

        setFrame (frameAt (startFrame, targetFrame, now - startTime, endTime - startTime));
    }

    //==============================================================================
    namespace box
    {
        SpriteComponent::SpriteComponent (BoxArchive& a, int preloadMode) : archive (a)
        {
            setColour (disabledColourId, juce::Colours::black.withAlpha (0.5f));

            if (preloadMode >= 0)
                archive.startPreload (preloadMode);

            // The component takes the mask's size when the archive has hit bounds; otherwise its
            // size is left to the caller.
            if (archive.getHitBounds().has_value())
            {
                const auto mask = archive.getImage ("_hit_test");
                setSize (mask.getWidth(), mask.getHeight());
            }
        }

        void SpriteComponent::paint (juce::Graphics& g)
        {
            if (! juce::isPositiveAndBelow (currentFrame, archive.getFrameCount()))
                return;

            const juce::Graphics::ScopedSaveState save (g);
            // Only the alpha of the disabled colour counts: the default set in the constructor
            // draws a disabled component at about half opacity.
            g.setOpacity (isEnabled() ? 1.0f : findColour (disabledColourId, true).getFloatAlpha());
            archive.getFrameImage (currentFrame).drawAt (g, 0.0f, 0.0f);
        }
    }

    //==============================================================================
    SpriteComponent::SpriteComponent (const juce::String& name, const Sprite& s, int initialFrame)
        : sprite (s)
    {
        setName (name);
        // Safe to call from the constructor body because the sprite is already built and
        // getNumFrames resolves to this class. An initial frame out of range leaves frame 0.
        setFrame (initialFrame);
    }

    //==============================================================================
    DrawableSpriteComponent::DrawableSpriteComponent (const juce::String& name, int frameCount, int initialFrame)
        : frames ((size_t) juce::jmax (0, frameCount))
    {
        setName (name);
        setFrame (initialFrame);
    }

    DrawableSpriteComponent::~DrawableSpriteComponent()
    {
        for (auto& f : frames)
            release (f);
    }

    void DrawableSpriteComponent::release (Frame& frame)
    {
        if (frame.owned)
            delete frame.drawable;

        // Clearing both fields makes a second release of the same slot harmless.
        frame.drawable = nullptr;
        frame.owned = false;
    }

    void DrawableSpriteComponent::setFrameImage (int index, const juce::Image& image, juce::Point<float> position, float opacity)
    {
        if (! juce::isPositiveAndBelow (index, getNumFrames()))
            return;

        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        // Ownership leaves the unique_ptr here; setFrameDrawable then stores the drawable or
        // deletes it.
        setFrameDrawable (index, drawable.release(), true, position, opacity);
    }

    void DrawableSpriteComponent::setFrameDrawable (int index, juce::Drawable* drawable, bool owned, juce::Point<float> position, float opacity)
    {
        if (! juce::isPositiveAndBelow (index, getNumFrames()))
        {
            // An owned drawable is taken over even when the index is rejected, so the caller must
            // not delete it afterwards.
            if (owned)
                delete drawable;

            return;
        }

        auto& f = frames[(size_t) index];

        // Setting the same drawable again, for instance to move it, must not delete the object
        // about to be stored.
        if (f.drawable != drawable)
            release (f);

        f = { drawable, owned, position.x, position.y, opacity };

        if (index == currentFrame)
            repaint();
    }

    juce::Point<float> DrawableSpriteComponent::getFramePosition (int index) const
    {
        if (! juce::isPositiveAndBelow (index, getNumFrames()))
            return {};

        return { frames[(size_t) index].x, frames[(size_t) index].y };
    }

    juce::Rectangle<float> DrawableSpriteComponent::getFrameBounds (int index) const
    {
        if (! juce::isPositiveAndBelow (index, getNumFrames()) || frames[(size_t) index].drawable == nullptr)
            return {};

        const auto& f = frames[(size_t) index];
        const auto b = f.drawable->getDrawableBounds();
        return { f.x, f.y, b.getWidth(), b.getHeight() };
    }

    juce::Rectangle<float> DrawableSpriteComponent::getContentBounds() const
    {
        juce::Rectangle<float> result;

        for (int i = 0; i < getNumFrames(); ++i)
        {
            const auto b = getFrameBounds (i);

            // An empty frame reports a rectangle at the origin, and joining it would stretch the
            // result to (0, 0).
            if (! b.isEmpty())
                result = result.isEmpty() ? b : result.getUnion (b);
        }

        return result;
    }

    void DrawableSpriteComponent::paint (juce::Graphics& g)
    {
        if (! juce::isPositiveAndBelow (currentFrame, getNumFrames()))
            return;

        const auto& f = frames[(size_t) currentFrame];

        if (f.drawable == nullptr)
            return;

        const auto b = f.drawable->getDrawableBounds();
        // Subtracting the drawable's own origin puts its visible corner at the frame position:
        // bounds starting at (3, 4) with position (10, 10) are drawn at offset (7, 6).
        f.drawable->drawAt (g, f.x - b.getX(), f.y - b.getY(), f.opacity);
    }

} // namespace qx
