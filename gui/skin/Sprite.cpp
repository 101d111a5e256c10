/*
 * Keeps a fixed number of image frames, each with its own offset, draws one by index and can write
 * them out as PNG files. The SpriteBuilder functions fill sprites from a StuffRepository or from
 * files on disk, and return null when what they need is absent, so callers must check. The number
 * of frames is set at construction; setFrame replaces a slot and discards the cached bounds, which
 * getBounds works out again when next asked.
 */
#include "gui/skin/Sprite.h"
#include "gui/skin/StuffRepository.h"

namespace qx
{

    Sprite::Sprite (int frameCount)
    {
        // A negative count gives no frames; otherwise the slots start as empty frames.
        frames.resize (juce::jmax (0, frameCount));
    }

    Sprite::Frame Sprite::getFrame (int index, bool* valid) const
    {
        // Returns a copy, so changing it leaves the sprite as it was. An index out of range gives
        // an empty frame, and valid tells whether the frame returned is usable.
        auto frame = juce::isPositiveAndBelow (index, frames.size()) ? frames.getReference (index) : Frame {};

        if (valid != nullptr)
            *valid = frame.isValid();

        return frame;
    }

    void Sprite::setFrame (int index, const Frame& frame)
    {
        // An index out of range is ignored; the sprite does not grow to fit it.
        if (! juce::isPositiveAndBelow (index, frames.size()))
            return;

        frames.set (index, frame);
        // An empty rectangle marks the bounds as not yet known. Without this, getBounds would go
        // on answering for the old frame.
        cachedBounds = {};
    }

    void Sprite::drawFrame (juce::Graphics& g, int index, bool enabled) const
    {
        if (! juce::isPositiveAndBelow (index, frames.size()))
            return;

        const auto& frame = frames.getReference (index);
        // Puts the caller's opacity back when the function ends.
        const juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (enabled ? 1.0f : disabledOpacity);
        frame.image.drawAt (g, (float) frame.offsetX, (float) frame.offsetY);
    }

    juce::Rectangle<int> Sprite::getBounds() const
    {
        // An empty cache counts as unknown, so a sprite without images is searched again on each
        // call.
        if (cachedBounds.getWidth() > 0 && cachedBounds.getHeight() > 0)
            return cachedBounds;

        juce::Rectangle<int> result;

        for (const auto& f : frames)
        {
            if (f.image.isNull() || f.image.getWidth() <= 0 || f.image.getHeight() <= 0)
                continue;

            const juce::Rectangle<int> r (f.offsetX, f.offsetY, f.image.getWidth(), f.image.getHeight());
            // Covers the frames at their offsets: 10 by 10 images at (0, 0) and (5, 5) give a box
            // of 15 by 15.
            result = result.isEmpty() ? r : result.getUnion (r);
        }

        cachedBounds = result;
        return result;
    }

    juce::Rectangle<int> Sprite::getExtent() const
    {
        const auto b = getBounds();
        // Measured from (0, 0) rather than from the leftmost frame: bounds of 10 by 10 at (3, 4)
        // give 13 by 14.
        return { 0, 0, b.getRight(), b.getBottom() };
    }

    static bool prepareFolder (const juce::File& folder)
    {
        folder.createDirectory();
        // Tests for the folder itself, so one that already existed is as good as one just made.
        return folder.isDirectory();
    }

    bool Sprite::saveAsStrip (const juce::File& folder, const juce::String& name) const
    {
        if (frames.isEmpty() || ! prepareFolder (folder))
            return false;

        // The first frame sets the cell size for the whole strip. The others are drawn at
        // multiples of its height without being fitted, so frames should share one size. Frame
        // offsets are not applied.
        const auto& first = frames.getReference (0).image;
        const auto frameHeight = first.getHeight();
        auto strip = HiDpiImage::createBlank (first.getWidth(), frameHeight * frames.size(), first.getScale());

        if (auto g = strip.createGraphics())
            for (int i = 0; i < frames.size(); ++i)
                frames.getReference (i).image.drawAt (*g, 0.0f, (float) (i * frameHeight));

        return strip.saveAsPng (folder, name) != juce::File();
    }

    bool Sprite::saveFrames (const juce::File& folder, const juce::String& nameFormat) const
    {
        if (! prepareFolder (folder))
            return false;

        bool allWritten = true;

        // The save stands before the && so that it still runs after an earlier failure; the other
        // way round, one failed frame would stop the rest from being written. nameFormat is a
        // printf pattern for the index from 0, so "knob%02d" starts with "knob00".
        for (int i = 0; i < frames.size(); ++i)
            allWritten = frames.getReference (i).image.saveAsPng (folder, juce::String::formatted (nameFormat, i)) != juce::File()
                         && allWritten;

        return allWritten;
    }

    //==============================================================================
    namespace SpriteBuilder
    {
        static juce::String withSlash (const juce::String& folder)
        {
            return folder.endsWithChar ('/') ? folder : folder + "/";
        }

        std::unique_ptr<Sprite> twoStateButton (const StuffRepository& repo, const juce::String& folder, int kind)
        {
            // kind, 0 to 4, picks a pair of names. The second name fills frame 0 and the first
            // frame 4, so kind 4 puts "off" in frame 0 and "on" in frame 4.
            static const char* names[][2] = { { "up", "down" }, { "down", "up" }, { "left", "right" }, { "right", "left" }, { "on", "off" } };

            if (! juce::isPositiveAndBelow (kind, 5))
                return {};

            const auto base = withSlash (folder);
            const auto first = base + names[kind][0], second = base + names[kind][1];

            if (! repo.hasImage (first) && ! repo.hasImage (second))
                return {};

            auto sprite = std::make_unique<Sprite> (8);
            sprite->setFrame (0, repo.getImage (second));
            sprite->setFrame (4, repo.getImage (first));

            if (repo.hasImage (base + "mid"))
            {
                // Frames 2 and 6 hold the pressed looks of frames 0 and 4. "mid" fills both first,
                // so that a "-pressed" image, set afterwards, wins over it. The odd frames stay
                // empty.
                sprite->setFrame (2, repo.getImage (base + "mid"));
                sprite->setFrame (6, repo.getImage (base + "mid"));
            }

            if (repo.hasImage (second + "-pressed"))
                sprite->setFrame (2, repo.getImage (second + "-pressed"));

            if (repo.hasImage (first + "-pressed"))
                sprite->setFrame (6, repo.getImage (first + "-pressed"));

            return sprite;
        }

        std::unique_ptr<Sprite> pressedReleased (const StuffRepository& repo, const juce::String& folder)
        {
            const auto base = withSlash (folder);

            if (! repo.hasImage (base + "released") && ! repo.hasImage (base + "pressed"))
                return {};

            // Uses the eight-slot layout of twoStateButton, with only frames 0 and 2 filled.
            auto sprite = std::make_unique<Sprite> (8);
            sprite->setFrame (0, repo.getImage (base + "released"));
            sprite->setFrame (2, repo.getImage (base + "pressed"));
            return sprite;
        }

        std::unique_ptr<Sprite> onOff (const StuffRepository& repo, const juce::String& folder)
        {
            const auto base = withSlash (folder);
            const bool hasOff = repo.hasImage (base + "off"), hasOn = repo.hasImage (base + "on");

            if (! hasOff && ! hasOn)
                return {};

            auto sprite = std::make_unique<Sprite> (2);

            // One image of the two is enough; the slot of the other stays empty.
            if (hasOff)
                sprite->setFrame (0, repo.getImage (base + "off"));
            if (hasOn)
                sprite->setFrame (1, repo.getImage (base + "on"));

            return sprite;
        }

        std::unique_ptr<Sprite> crossFade (const StuffRepository& repo, const juce::String& folder, int count)
        {
            const auto base = withSlash (folder);

            // At least two frames are needed, as the opacity below divides by count - 1. Only "on"
            // is required, and it sets the size and scale of the frames.
            if (count < 2 || ! repo.hasImage (base + "on"))
                return {};

            const auto on = repo.getImage (base + "on");
            const auto off = repo.getImage (base + "off");
            auto sprite = std::make_unique<Sprite> (count);

            for (int i = 0; i < count; ++i)
            {
                auto frame = HiDpiImage::createBlank (on.getWidth(), on.getHeight(), on.getScale());

                if (auto g = frame.createGraphics())
                {
                    off.drawAt (*g, 0.0f, 0.0f);
                    // Set after "off" is drawn, so that only "on" fades, over a full "off". With 5
                    // frames the opacities are 0, 0.25, 0.5, 0.75 and 1.
                    g->setOpacity (i == 0 ? 0.0f : (i == count - 1 ? 1.0f : (float) i / (float) (count - 1)));
                    on.drawAt (*g, 0.0f, 0.0f);
                }

                sprite->setFrame (i, frame);
            }

            return sprite;
        }

        std::unique_ptr<Sprite> strip (const StuffRepository& repo, const juce::String& folder, const juce::String& name, int count, bool vertical)
        {
            const auto source = repo.getImage (withSlash (folder) + name);

            if (source.isNull() || count <= 0)
                return {};

            // Cells are measured on the underlying pixels, and the scale is handed on to each
            // frame. A remainder is dropped: 100 rows in 3 frames give 33 each. More frames than
            // pixels give a side of 0, and so null.
            const auto& pixels = source.getImage();
            const auto w = vertical ? pixels.getWidth() : pixels.getWidth() / count;
            const auto h = vertical ? pixels.getHeight() / count : pixels.getHeight();

            if (w <= 0 || h <= 0)
                return {};

            auto sprite = std::make_unique<Sprite> (count);

            for (int i = 0; i < count; ++i)
            {
                const juce::Rectangle<int> cell (vertical ? 0 : i * w, vertical ? i * h : 0, w, h);
                // The frames refer to parts of the source's pixels instead of copying them.
                sprite->setFrame (i, HiDpiImage (pixels.getClippedImage (cell), source.getScale()));
            }

            return sprite;
        }

        std::unique_ptr<Sprite> numbered (const StuffRepository& repo, const juce::String& folder, const juce::String& format, int count)
        {
            if (count <= 0)
                return {};

            auto sprite = std::make_unique<Sprite> (count);

            for (int i = 0; i < count; ++i)
            {
                const auto name = withSlash (folder) + juce::String::formatted (format, i);

                // One missing number discards the whole sprite, so a sprite that is returned has
                // no gaps. Numbers start at 0.
                if (! repo.hasImage (name))
                    return {};

                sprite->setFrame (i, repo.getImage (name));
            }

            return sprite;
        }

        std::unique_ptr<Sprite> numberedFiles (const juce::File& folder, const juce::String& format, int count)
        {
            if (count <= 0)
                return {};

            auto sprite = std::make_unique<Sprite> (count);

            for (int i = 0; i < count; ++i)
            {
                const auto image = HiDpiImage::fromScaledFile (folder.getChildFile (juce::String::formatted (format, i)));

                // As in numbered, a single file that gives no image discards the whole sprite.
                if (image.isNull())
                    return {};

                sprite->setFrame (i, image);
            }

            return sprite;
        }

        std::unique_ptr<Sprite> fromFolder (const juce::File& folder, const juce::String& wildcard)
        {
            auto files = folder.findChildFiles (juce::File::findFiles, false, wildcard);

            if (files.isEmpty())
                return {};

            // The order in which files are found is not fixed, so they are sorted to settle the
            // frame order. Paths are compared as text, which puts "f10.png" before "f2.png";
            // numbers in the names need leading zeros.
            std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

            auto sprite = std::make_unique<Sprite> (files.size());

            for (int i = 0; i < files.size(); ++i)
            {
                const auto image = HiDpiImage::fromScaledFile (files.getReference (i));

                if (image.isNull())
                    return {};

                sprite->setFrame (i, image);
            }

            return sprite;
        }
    }

} // namespace qx
