/*
 * Draws JUCE buttons and sliders from picture frames held either in a SpriteLaF or in a copied
 * Sprite. The drawing overrides turn a button state or slider proportion into a frame index and
 * pass it to drawFrame with the enabled flag. The getSprite functions read layout data from a
 * SpriteLaF and use a fallback for other look-and-feels, while the create functions fill button
 * frames from a repository. KnobSpriteBuilder needs a successful prepare() before it accepts
 * frames, because that call creates its two sprites.
 */
#include "gui/lookandfeel/SpriteLookAndFeels.h"

#include "gui/skin/ImageHelpers.h"
#include "gui/skin/StuffRepository.h"

namespace qx
{

    SpriteLaF::SpriteLaF (int frameCount)
    {
        // A negative count gives an empty store. The size is fixed from here on, since setFrame
        // replaces entries and never adds any.
        frames.resize (juce::jmax (0, frameCount));
    }

    void SpriteLaF::setFrame (int index, const HiDpiImage& image, juce::Point<int> offset)
    {
        // An index outside the store is ignored without notice, so callers may offer more frames
        // than there are slots.
        if (! juce::isPositiveAndBelow (index, frames.size()))
            return;

        frames.setUnchecked (index, { image, offset.x, offset.y });
        // An empty rectangle marks the cache as out of date. Without this reset getBounds would
        // keep the area of the replaced frame.
        boundsCache = {};
    }

    juce::Rectangle<int> SpriteLaF::getBounds() const
    {
        // Empty also means "not computed yet", so a store without pictures repeats the loop on
        // each call and still returns an empty rectangle.
        if (boundsCache.isEmpty())
        {
            juce::Rectangle<int> area;

            // The union of an empty rectangle with another is the other one, so the origin is not
            // pulled in: a single 10 x 10 frame at offset (5, 5) gives (5, 5, 10, 10). Frames
            // without a picture are skipped so that their offsets do not count.
            for (const auto& frame : frames)
                if (! frame.image.isNull())
                    area = area.getUnion ({ frame.offsetX, frame.offsetY, frame.image.getWidth(), frame.image.getHeight() });

            boundsCache = area;
        }

        return boundsCache;
    }

    void SpriteLaF::drawFrame (juce::Graphics& g, int index, bool enabled) const
    {
        if (! juce::isPositiveAndBelow (index, frames.size()))
            return;

        const auto& frame = frames.getReference (index);

        if (frame.image.isNull())
            return;

        // Restores the context on return, so the opacity set for this frame does not affect what
        // the caller draws next.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (enabled ? 1.0f : disabledOpacity);
        frame.image.drawAt (g, (float) frame.offsetX, (float) frame.offsetY);
    }

    //==============================================================================
    int SpriteButtonLaF::chooseFrame (bool on, bool enabled, bool over, bool down) const
    {
        // The "on" frames mirror the "off" ones four places higher, so base + 1, + 2 and + 3 are
        // over, pressed and disabled in either state.
        const auto base = on ? 4 : 0;
        auto index = base;

        // Disabled wins over pressed, and pressed over hover. A missing pressed picture tries the
        // hover one first: with pictures only at 4 and 5, a pressed button that is on gets 5.
        if (! enabled)
            index = base + 3;
        else if (down)
            index = hasFrameImage (base + 2) ? base + 2 : (hasFrameImage (base + 1) ? base + 1 : base);
        else if (over)
            index = base + 1;

        // The base frame is returned even if it has no picture itself; drawFrame then draws
        // nothing.
        return hasFrameImage (index) ? index : base;
    }

    void SpriteButtonLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over, bool down)
    {
        // The enabled flag goes along as well, so a disabled button is drawn at disabledOpacity
        // whether it has its own disabled frame or falls back to the base one.
        drawFrame (g, chooseFrame (button.getToggleState(), button.isEnabled(), over, down), button.isEnabled());
    }

    //==============================================================================
    int SpriteSliderLaF::frameForProportion (double proportion) const noexcept
    {
        const auto count = getNumFrames();

        if (count <= 0)
            return 0;

        // Each frame covers an equal share of the travel. With 4 frames, 0.5 gives 2 and 0.99
        // gives 3; 1.0 gives 4, which the limit brings back to 3. Negative proportions count as 0.
        return juce::jlimit (0, count - 1, (int) std::floor ((double) count * juce::jmax (0.0, proportion)));
    }

    void SpriteSliderLaF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
    {
        // The position arguments of a linear slider are pixel coordinates, so the proportion is
        // worked out again from the slider's value, which also applies its skew.
        drawFrame (g, frameForProportion (slider.valueToProportionOfLength (slider.getValue())), slider.isEnabled());
    }

    void SpriteSliderLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float, juce::Slider& slider)
    {
        // For rotary sliders JUCE already passes the position as a proportion from 0 to 1, so it
        // is used directly.
        drawFrame (g, frameForProportion (position), slider.isEnabled());
    }

    //==============================================================================
    SpriteLookAndFeel::SpriteLookAndFeel (const Sprite& s) : sprite (s)
    {
        // Kind 0 needs a rectangle with an area. An empty one falls through to the last branch
        // instead of leaving a component that cannot be clicked.
        if (sprite.hitAreaKind == 0 && ! sprite.hitRectangle.isEmpty())
        {
            const auto& r = sprite.hitRectangle;
            setRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }
        else if (sprite.hitAreaKind == 1)
        {
            // Converts the enclosing box to radius and centre: a box at (10, 20) sized 40 x 40
            // gives radius 20 around (30, 40). The radius comes from the width alone, so the box
            // is expected to be square.
            const auto& c = sprite.hitCircleBox;
            setCircle (c.getWidth() / 2.0f, c.getX() + c.getWidth() / 2.0f, c.getY() + c.getHeight() / 2.0f);
        }
        else
        {
            // No shape: the whole component answers clicks.
            setMode (wholeComponent);
        }
    }

    // Uses the same frame order as SpriteButtonLaF::chooseFrame, but a missing pressed frame falls
    // straight back to the base frame and does not try the hover one.
    int SpriteLookAndFeel::chooseButtonFrame (bool on, bool enabled, bool over, bool down) const
    {
        const auto base = on ? 4 : 0;
        auto exists = [this] (int index)
        {
            bool valid = false;
            sprite.getFrame (index, &valid);
            return valid;
        };

        if (! enabled)
            return exists (base + 3) ? base + 3 : base;

        if (down)
            return exists (base + 2) ? base + 2 : base;

        if (over)
            return exists (base + 1) ? base + 1 : base;

        return base;
    }

    int SpriteLookAndFeel::frameForProportion (double proportion) const noexcept
    {
        const auto count = sprite.getNumFrames();

        // Covers an empty sprite too, where count - 1 would give the limit below an upper bound
        // under its lower one.
        if (count <= 1)
            return 0;

        // Rounds to the nearest of count - 1 steps, unlike SpriteSliderLaF. With 5 frames, 0.3
        // gives floor (1.7) = 1 and 0.4 gives floor (2.1) = 2. The first and last frames therefore
        // cover half as much travel as the others.
        return juce::jlimit (0, count - 1, (int) std::floor ((double) (count - 1) * juce::jmax (0.0, proportion) + 0.5));
    }

    void SpriteLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over, bool down)
    {
        sprite.drawFrame (g, chooseButtonFrame (button.getToggleState(), button.isEnabled(), over, down), button.isEnabled());
    }

    void SpriteLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
    {
        sprite.drawFrame (g, frameForProportion (slider.valueToProportionOfLength (slider.getValue())), slider.isEnabled());
    }

    void SpriteLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float, juce::Slider& slider)
    {
        sprite.drawFrame (g, frameForProportion (position), slider.isEnabled());
    }

    //==============================================================================
    ThumbSliderLookAndFeel::ThumbSliderLookAndFeel (const HiDpiImage& thumbImage, int thumbRadius, float opacity)
        : image (thumbImage),
          radius (thumbRadius >= 0 ? thumbRadius : juce::jmax (thumbImage.getWidth(), thumbImage.getHeight()) / 2),
          disabledOpacity (opacity)
    {
    }

    juce::Point<int> ThumbSliderLookAndFeel::getThumbPosition (int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle style) const
    {
        // Rounding first keeps the picture on whole coordinates. For a horizontal slider at 50.4
        // with a thumb 15 wide, the left edge is 50 - 7 = 43.
        const auto q = juce::roundToInt (sliderPos);

        if (style == juce::Slider::LinearHorizontal)
            return { q - image.getWidth() / 2, y + (height - image.getHeight()) / 2 };

        // Any style other than LinearHorizontal is placed as a vertical one; drawLinearSliderThumb
        // lets only the two linear styles through.
        return { x + (width - image.getWidth()) / 2, q - image.getHeight() / 2 };
    }

    void ThumbSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        // Bars and multi-thumb styles keep the stock drawing, which needs the minimum and maximum
        // positions that the picture thumb ignores.
        if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
        {
            juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (slider.isEnabled() ? 1.0f : disabledOpacity);
        const auto p = getThumbPosition (x, y, width, height, sliderPos, style);
        image.drawAt (g, (float) p.x, (float) p.y);
    }

    //==============================================================================
    namespace
    {
        // Gives null for anything not derived from SpriteLaF. That includes SpriteLookAndFeel,
        // which holds a Sprite but belongs to a separate class branch.
        SpriteLaF* asSpriteLaF (juce::LookAndFeel& lookAndFeel) { return dynamic_cast<SpriteLaF*> (&lookAndFeel); }

        juce::String withSlash (const juce::String& path) { return path.endsWithChar ('/') ? path : path + "/"; }
    }

    // Without a component there is no size to fall back on, so the look-and-feel overloads return
    // empty or zero values, while the component overloads use the component's own bounds or
    // centre.
    juce::Rectangle<int> getSpriteContentArea (juce::LookAndFeel& lookAndFeel)
    {
        auto* sprite = asSpriteLaF (lookAndFeel);
        return sprite != nullptr ? sprite->getContentArea() : juce::Rectangle<int>();
    }

    juce::Rectangle<int> getSpriteContentArea (juce::Component& component)
    {
        auto* sprite = asSpriteLaF (component.getLookAndFeel());
        return sprite != nullptr ? sprite->getContentArea() : component.getLocalBounds();
    }

    float getSpriteValue (juce::LookAndFeel& lookAndFeel)
    {
        auto* sprite = asSpriteLaF (lookAndFeel);
        return sprite != nullptr ? sprite->getValue() : 0.0f;
    }

    juce::Point<int> getSpriteAnchor (juce::LookAndFeel& lookAndFeel)
    {
        auto* sprite = asSpriteLaF (lookAndFeel);
        return sprite != nullptr ? sprite->getAnchor() : juce::Point<int>();
    }

    juce::Point<int> getSpriteAnchor (juce::Component& component)
    {
        auto* sprite = asSpriteLaF (component.getLookAndFeel());
        return sprite != nullptr ? sprite->getAnchor() : component.getLocalBounds().getCentre();
    }

    juce::Rectangle<int> getSpriteBounds (juce::LookAndFeel& lookAndFeel)
    {
        auto* sprite = asSpriteLaF (lookAndFeel);
        return sprite != nullptr ? sprite->getBounds() : juce::Rectangle<int>();
    }

    juce::Rectangle<int> getSpriteBounds (juce::Component& component)
    {
        auto* sprite = asSpriteLaF (component.getLookAndFeel());
        return sprite != nullptr ? sprite->getBounds() : component.getLocalBounds();
    }

    void placeSpriteAtAnchor (juce::Component& component, int x, int y)
    {
        const auto anchor = getSpriteAnchor (component);
        const auto bounds = getSpriteBounds (component);
        // Frames are drawn at their offsets from the component's origin, so the size must reach
        // the right and bottom edges, not just span the width and height. Bounds (5, 3, 40, 20)
        // with anchor (25, 13) placed at (100, 50) give (75, 37, 45, 23). A component without a
        // SpriteLaF keeps its size and is centred on the point.
        component.setBounds (x - anchor.x, y - anchor.y, bounds.getRight(), bounds.getBottom());
    }

    std::unique_ptr<SpriteButtonLaF> createSpriteButtonLaF (const juce::String& path, const StuffRepository& repository, int kind)
    {
        // Indexed by kind; the first name of each pair is the picture for "on", the second the one
        // for "off".
        static const char* names[][2] = { { "up", "down" }, { "down", "up" }, { "left", "right" }, { "right", "left" }, { "on", "off" } };
        const auto base = withSlash (path);
        juce::String first, second;

        // An unknown kind leaves both names empty, which ends in the null return below.
        if (juce::isPositiveAndBelow (kind, 5))
        {
            first = base + names[kind][0];
            second = base + names[kind][1];
        }

        const auto hasFirst = first.isNotEmpty() && repository.hasImage (first);
        const auto hasSecond = second.isNotEmpty() && repository.hasImage (second);

        if (! hasFirst && ! hasSecond)
            return nullptr;

        auto laf = std::make_unique<SpriteButtonLaF>();

        // One picture of the pair is enough. The state whose picture is missing keeps an empty
        // base frame and draws nothing unless pressed with a "mid" picture.
        if (hasSecond)
            laf->setFrame (0, repository.getImage (second));

        if (hasFirst)
            laf->setFrame (4, repository.getImage (first));

        // The optional "mid" picture serves as the pressed frame of both states, at 0 + 2 and 4 +
        // 2.
        if (repository.hasImage (base + "mid"))
        {
            laf->setFrame (2, repository.getImage (base + "mid"));
            laf->setFrame (6, repository.getImage (base + "mid"));
        }

        return laf;
    }

    std::unique_ptr<SpriteButtonLaF> createPressedReleasedButtonLaF (const juce::String& path, const StuffRepository& repository)
    {
        const auto base = withSlash (path);

        // Frames 4 to 7 stay empty in the result, so it suits buttons whose toggle state stays
        // off. Hover and disabled fall back to frame 0.
        if (! repository.hasImage (base + "pressed") || ! repository.hasImage (base + "released"))
            return nullptr;

        auto laf = std::make_unique<SpriteButtonLaF>();
        laf->setFrame (0, repository.getImage (base + "released"));
        laf->setFrame (2, repository.getImage (base + "pressed"));
        return laf;
    }

    //==============================================================================
    void KnobSpriteBuilder::prepare (float targetRadius, float sourceRadius, int frameCount, float centreX, float centreY)
    {
        // A zero radius leaves the transforms and any earlier sprites as they were, and also
        // avoids the division by zero.
        if (targetRadius == 0.0f || sourceRadius == 0.0f)
            return;

        const auto scale = targetRadius / sourceRadius;
        transform1.setScale (scale);
        transform1.setDivisor (1);
        transform1.setOrigin (centreX, centreY);
        // The second transform renders at twice the scale: a target radius of 20 from a source
        // radius of 80 gives 0.25 here for 1x and 0.5 for 2x.
        transform2.setScale (scale * 2.0f);
        transform2.setDivisor (2);
        transform2.setOrigin (centreX, centreY);

        const juce::Rectangle<float> circle (centreX - sourceRadius, centreY - sourceRadius, 2.0f * sourceRadius, 2.0f * sourceRadius);
        // Both sprites share the hit circle computed with the 1x transform, so clicks land the
        // same whichever sprite is used.
        const auto hitBox = getTransformedBounds (transform1.getTransform(), circle);

        // Replaces and deletes the sprites of an earlier prepare(), so pointers obtained from
        // getSprite1x() or getSprite2x() before this call are no longer valid.
        for (auto* sprite : { &sprite1x, &sprite2x })
        {
            *sprite = std::make_unique<Sprite> (juce::jmax (0, frameCount));
            (*sprite)->hitAreaKind = 1;
            (*sprite)->hitCircleBox = hitBox;
        }
    }

    void KnobSpriteBuilder::addFrame (int index, const juce::Image& image)
    {
        if (sprite1x == nullptr || sprite2x == nullptr)
            return;

        // The same source picture is scaled separately for each sprite, so the 2x frame keeps
        // detail that enlarging the 1x frame would lose.
        sprite1x->setFrame (index, HiDpiImage (transform1.transformImage (image), 1));
        sprite2x->setFrame (index, HiDpiImage (transform2.transformImage (image), 2));
    }

    bool KnobSpriteBuilder::loadFromStrip (const juce::Image& image, int rows, int columns, bool rowMajor)
    {
        if (sprite1x == nullptr || rows <= 0 || columns <= 0 || ! image.isValid())
            return false;

        // Integer division: a strip 130 wide with 4 columns has cells of 32, and the last 2 pixel
        // columns are unused.
        const auto w = image.getWidth() / columns, h = image.getHeight() / rows;

        // The frame count given to prepare() drives the loop, not the grid. Surplus cells are
        // ignored, and the caller must supply a grid with at least that many cells.
        for (int i = 0; i < sprite1x->getNumFrames(); ++i)
        {
            // For frame 5 in 3 rows and 4 columns, row-major order gives column 1, row 1, and
            // column-major order gives column 1, row 2.
            const auto column = rowMajor ? i % columns : i / rows;
            const auto row = rowMajor ? i / columns : i % rows;
            addFrame (i, image.getClippedImage ({ column * w, row * h, w, h }));
        }

        return true;
    }

    bool KnobSpriteBuilder::loadFromFile (const juce::File& file, int rows, int columns, bool rowMajor)
    {
        const auto image = loadImageFile (file);
        return image.isValid() && loadFromStrip (image, rows, columns, rowMajor);
    }

    bool KnobSpriteBuilder::loadFromFiles (const juce::File& folder, const juce::String& fileNamePattern)
    {
        if (sprite1x == nullptr)
            return false;

        // All pictures are loaded before the first is added, so a missing or unreadable file
        // returns false with the sprites unchanged.
        juce::Array<juce::Image> images;

        for (int i = 0; i < sprite1x->getNumFrames(); ++i)
        {
            // The pattern receives one int, counted from 0, so it needs a single integer
            // conversion such as "%d" or "%03d".
            const auto image = loadImageFile (folder.getChildFile (juce::String::formatted (fileNamePattern, i)));

            if (! image.isValid())
                return false;

            images.add (image);
        }

        for (int i = 0; i < images.size(); ++i)
            addFrame (i, images.getReference (i));

        return true;
    }

} // namespace qx
