#pragma once

#include "gui/skin/BoxResources.h"
#include "gui/skin/HiDpiImage.h"
#include "gui/widgets/LambdaTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qx::box
{

    /** One opened ".box" sprite container: a zip archive of a widget's frames ("0.png", "1@2x.png"
    ...), state images, hit-test mask "_hit_test", typefaces (".typeface") and SVG drawables.
    Entries ending ".rc4" are stored enciphered.

    The container's bytes are read once when it is opened and every later (lazy) read comes from
    those same bytes, so what was checked is what is drawn. Images are decoded on first use, or
    ahead by a "box preload" thread, and dropped again by the purge when no widget holds them.

    Message thread, except the preload thread, which only decodes frames (under each item's lock).
*/
    class BoxArchive
    {
    public:
        /** Opens and indexes the file; a missing, oversized or irregular file gives an archive
        without entries. */
        explicit BoxArchive (const juce::File& file);

        /** As above, but the bytes read must also be the entry's (size and, while digest checking is
        on, digest); otherwise the archive has no entries. */
        BoxArchive (const juce::File& file, const ResourceEntry& expected);

        ~BoxArchive();

        const juce::File& getFile() const noexcept { return path; }

        /** The image under the key (decoded and cached on first use), or the shared null image. */
        HiDpiImage getImage (const juce::String& name);

        int getFrameCount() const noexcept { return (int) frames.size(); }
        /** Frame index (ascending frame numbers), or the shared null image outside the range. In
        preload mode 1 the first call wakes the preload thread. Allocates on first decode. */
        HiDpiImage getFrameImage (int index);

        bool hitTest (int x, int y) const;
        std::optional<juce::Rectangle<int>> getHitBounds();

        juce::Typeface::Ptr getTypeface (const juce::String& name);
        /** A font on the container's typeface; JUCE's default font when it has none of that name. */
        juce::Font getFont (const juce::String& name, float height);
        bool hasTypeface (const juce::String& name) const { return typefaces.find (name) != typefaces.end(); }

        juce::Drawable* getDrawable (const juce::String& name);
        bool hasDrawable (const juce::String& name) const { return drawables.find (name) != drawables.end(); }

        /** Mode 0 decodes every frame at once in the background; mode 1 waits until the first frame
        is asked for. Only the first call counts. */
        void startPreload (int mode);

        /** With no images nothing happens; 0 purges now; a positive value purges after that many
        seconds (when a message manager exists); a negative one never. */
        void setPurgeDelay (int seconds);

        /** Largest entry read (uncompressed bytes). */
        static constexpr int64_t maxEntryBytes = 32 * 1024 * 1024;

    private:
        struct ImageItem
        {
            int entryIndex = -1;
            juce::SpinLock lock;
            HiDpiImage image;
            bool loaded = false;
        };

        struct TypefaceItem
        {
            int entryIndex = -1;
            juce::Typeface::Ptr typeface;
            bool loaded = false;
        };
        struct DrawableItem
        {
            int entryIndex = -1;
            std::unique_ptr<juce::Drawable> drawable;
        };

        class PreloadThread;

        void open (const ResourceEntry* expected);
        bool readEntry (int entryIndex, juce::MemoryBlock& out) const;
        HiDpiImage decode (ImageItem& item);
        void purge();
        void runPreload();

        juce::File path;
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::ZipFile> zip;

        std::vector<std::unique_ptr<ImageItem>> imageItems;
        std::map<juce::String, size_t> imageIndex;
        std::vector<size_t> frames;
        HiDpiImage hitMask;
        std::optional<juce::Rectangle<int>> hitBounds;
        bool hitBoundsComputed = false;
        std::map<juce::String, TypefaceItem> typefaces;
        std::map<juce::String, DrawableItem> drawables;

        int preloadMode = 0;
        bool preloadRequested = false;
        std::atomic<bool> preloadStarted { false };
        std::unique_ptr<PreloadThread> preloadThread;
        LambdaTimer purgeTimer;

        JUCE_DECLARE_NON_COPYABLE (BoxArchive)
    };

    /** The item key of an entry name: ".rc4" and the extension removed, and everything from the last
    "@" (the density suffix). */
    juce::String getItemKey (const juce::String& entryName);

} // namespace qx::box
