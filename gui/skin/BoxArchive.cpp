/*
 * Loads a zip container of skin resources into memory, indexes its images, typefaces and drawings
 * by name, and decodes each one when it is first asked for. Image requests go from getImage or
 * getFrameImage through decode to readEntry, which unpacks and, where needed, deciphers the entry.
 * An optional thread decodes the numbered frames ahead through the same decode, and a lock in each
 * image item keeps it apart from other callers and from purge. Purging drops images that nobody
 * else holds; they are decoded again from the loaded bytes on the next request.
 */
#include "gui/skin/BoxArchive.h"
#include "gui/skin/SkinKeys.h"
#include "gui/skin/ImageHelpers.h"
#include "framework/state/UntrustedXml.h"
#include "framework/threads/LambdaThread.h"
#include "framework/util/Rc4Stream.h"

namespace qx::box
{

    namespace
    {
        juce::String withoutRc4 (const juce::String& name)
        {
            return name.endsWithIgnoreCase (".rc4") ? name.dropLastCharacters (4) : name;
        }

        bool isAllDigits (const juce::String& s)
        {
            return s.containsOnly ("0123456789");
        }
    }

    juce::String getItemKey (const juce::String& entryName)
    {
        auto name = withoutRc4 (entryName);
        name = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
        return name.containsChar ('@') ? name.upToLastOccurrenceOf ("@", false, false) : name;
    }

    //==============================================================================
    /** The "box preload" thread: waits (mode 1) until the first frame is asked for, then decodes the
    frames one after another, yielding between them. */
    class BoxArchive::PreloadThread : public LambdaThread
    {
    public:
        PreloadThread() : LambdaThread ("box preload") {}

        // Stops the thread while wakeUp still exists, since the thread may be waiting on it.
        ~PreloadThread() override { stop(); }

        void wake() { wakeUp.signal(); }

        // The same event serves waking and stopping, so the exit flag decides the answer: true to
        // go on decoding, false to leave.
        bool waitForWakeUp()
        {
            while (! threadShouldExit())
                if (wakeUp.wait (-1))
                    break;

            return ! threadShouldExit();
        }

        void stop()
        {
            // The flag must be set before the signal; otherwise the woken thread could take the
            // signal for a wake-up and begin decoding.
            signalThreadShouldExit();
            wakeUp.signal();
            stopThread (1000);
        }

    private:
        juce::WaitableEvent wakeUp;
    };

    //==============================================================================
    BoxArchive::BoxArchive (const juce::File& file) : path (file)
    {
        open (nullptr);
    }

    BoxArchive::BoxArchive (const juce::File& file, const ResourceEntry& expected) : path (file)
    {
        open (&expected);
    }

    BoxArchive::~BoxArchive()
    {
        // The thread goes first because it reads the zip and the image items. The timer's callback
        // captures this object, so it is stopped and cleared as well.
        if (preloadThread != nullptr)
            preloadThread->stop();

        purgeTimer.stopTimer();
        purgeTimer.setCallback ({});
        preloadThread.reset();
    }

    void BoxArchive::open (const ResourceEntry* expected)
    {
        // Any early return leaves the archive empty but usable: images come back null, typefaces
        // and drawables as null pointers.
        if (path == juce::File() || ! path.existsAsFile() || path.getSize() > maxContainerBytes)
            return;

        if (! path.loadFileAsData (bytes) || (expected != nullptr && ! matchesEntry (bytes, *expected)))
        {
            bytes.reset();
            return;
        }

        // The stream refers to the bytes without copying them, so they must stay unchanged for as
        // long as the zip exists. The zip owns the stream.
        zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (bytes, false), true);

        // Sorts the frames by number, not by text or position in the zip, so "2.png" comes before
        // "10.png".
        std::map<int, size_t> frameMap;
        imageItems.reserve ((size_t) zip->getNumEntries());

        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            if (! isReadableEntryName (zip->getEntry (i)->filename))
                continue;

            const auto name = withoutRc4 (zip->getEntry (i)->filename);
            const auto lower = name.toLowerCase();
            const auto key = getItemKey (name);

            if (lower.endsWith (".png"))
            {
                auto item = std::make_unique<ImageItem>();
                item->entryIndex = i;
                imageItems.push_back (std::move (item));
                imageIndex[key] = imageItems.size() - 1;

                // Nine digits at most keep the number within an int: 999999999 fits, whereas ten
                // digits might not.
                if (isAllDigits (key) && key.length() <= 9)
                    frameMap[key.getIntValue()] = imageItems.size() - 1;
            }
            else if (lower.endsWith (".typeface"))
            {
                typefaces[key].entryIndex = i;
            }
            else if (lower.endsWith (".svg"))
            {
                drawables[key].entryIndex = i;
            }
        }

        purgeTimer.setCallback ([this]
                                { purge(); });

        // Only the order of the numbers survives: frames 1, 5 and 9 are reached as indices 0, 1
        // and 2.
        for (const auto& f : frameMap)
            frames.push_back (f.second);

        // Needs the finished image index, so it comes last. Without such an entry the mask is null
        // and hitTest accepts every point.
        hitMask = getImage ("_hit_test");
    }

    bool BoxArchive::readEntry (int entryIndex, juce::MemoryBlock& out) const
    {
        if (zip == nullptr)
            return false;

        const auto* entry = zip->getEntry (entryIndex);

        if (entry == nullptr || entry->uncompressedSize > maxEntryBytes)
            return false;

        std::unique_ptr<juce::InputStream> stream (zip->createStreamForEntry (entryIndex));

        if (stream == nullptr)
            return false;

        // Never trust the size in the header alone: read at most the cap.
        out.reset();
        // The one byte beyond the cap tells an entry of exactly maxEntryBytes, which passes, from
        // a longer one, which fails.
        if (stream->readIntoMemoryBlock (out, (ssize_t) maxEntryBytes + 1) > (size_t) maxEntryBytes)
            return false;

        if (entry->filename.endsWithIgnoreCase (".rc4"))
        {
            uint8_t key[16];
            skin::buildEntryKey (key);
            Rc4Stream cipher (key, (int) sizeof (key));
            // The key is wiped as soon as the cipher is set up, which relies on the cipher no
            // longer needing this array when it processes the data in place.
            std::fill (std::begin (key), std::end (key), (uint8_t) 0);
            cipher.process (out.getData(), (int) out.getSize());
        }

        return true;
    }

    HiDpiImage BoxArchive::decode (ImageItem& item)
    {
        // Held for the whole decode, so a second thread asking for the same image waits for the
        // result instead of decoding it again.
        const juce::SpinLock::ScopedLockType sl (item.lock);

        if (! item.loaded)
        {
            juce::MemoryBlock data;
            const auto name = withoutRc4 (zip->getEntry (item.entryIndex)->filename);

            if (readEntry (item.entryIndex, data))
            {
                // An image without a density suffix is taken as drawn at density 1.
                const auto s = parseScaleSuffix (name);
                auto image = loadImageData (data.getData(), data.getSize());

                if (image.isValid())
                    if (auto* props = image.getProperties())
                        props->set ("file_name", name);

                item.image = HiDpiImage (image, s > 0 ? s : 1);
            }

            // Set after a failure too, so an unreadable entry is not tried again on each request;
            // purge skips null images and so keeps it that way.
            item.loaded = true;
        }

        return item.image;
    }

    HiDpiImage BoxArchive::getImage (const juce::String& name)
    {
        const auto it = imageIndex.find (name);

        if (it == imageIndex.end())
            return HiDpiImage::getNull();

        return decode (*imageItems[it->second]);
    }

    HiDpiImage BoxArchive::getFrameImage (int index)
    {
        if (! juce::isPositiveAndBelow (index, (int) frames.size()))
            return HiDpiImage::getNull();

        // In mode 1 the first valid frame request after startPreload wakes the thread. The
        // exchange comes after the other two tests, so a frame fetched before startPreload does
        // not use up that one wake-up.
        if (preloadMode == 1 && preloadRequested && ! preloadStarted.exchange (true) && preloadThread != nullptr)
            preloadThread->wake();

        return decode (*imageItems[frames[(size_t) index]]);
    }

    bool BoxArchive::hitTest (int x, int y) const
    {
        return hitMask.isNull() || hitMask.isCellHit (x, y);
    }

    std::optional<juce::Rectangle<int>> BoxArchive::getHitBounds()
    {
        if (hitMask.isNull())
            return std::nullopt;

        if (! hitBoundsComputed)
        {
            hitBounds = hitMask.getLogicalOpaqueBounds();
            hitBoundsComputed = true;
        }

        return hitBounds;
    }

    juce::Typeface::Ptr BoxArchive::getTypeface (const juce::String& name)
    {
        const auto it = typefaces.find (name);

        if (it == typefaces.end())
            return {};

        auto& item = it->second;

        if (! item.loaded)
        {
            // Set before reading, so a typeface that fails to load is not retried. One without a
            // positive ascent is treated as unreadable, and getFont then falls back to the default
            // font.
            item.loaded = true;
            juce::MemoryBlock data;

            if (readEntry (item.entryIndex, data) && data.getSize() > 0)
            {
                juce::MemoryInputStream in (data, false);
                juce::Typeface::Ptr typeface (new juce::CustomTypeface (in));

                if (typeface->getAscent() > 0.0f)
                    item.typeface = typeface;
            }
        }

        return item.typeface;
    }

    juce::Font BoxArchive::getFont (const juce::String& name, float height)
    {
        if (auto typeface = getTypeface (name))
            return juce::Font (typeface).withHeight (height);

        return juce::Font (height);
    }

    juce::Drawable* BoxArchive::getDrawable (const juce::String& name)
    {
        const auto it = drawables.find (name);

        if (it == drawables.end())
            return nullptr;

        auto& item = it->second;

        if (item.drawable == nullptr)
        {
            juce::MemoryBlock data;

            juce::String error;
            if (readEntry (item.entryIndex, data))
                if (auto xml = parseUntrustedXml (data.getData(), data.getSize(), error))
                    item.drawable = juce::Drawable::createFromSVG (*xml);

            // An empty path stands in for a drawing that cannot be read, which also prevents
            // further attempts. Null therefore means only that the name is unknown; the archive
            // keeps ownership of what it returns.
            if (item.drawable == nullptr)
                item.drawable = std::make_unique<juce::DrawablePath>();
        }

        return item.drawable.get();
    }

    void BoxArchive::startPreload (int mode)
    {
        if (preloadRequested)
            return;

        // Only the first call counts. The mode and the flags are set before the thread starts
        // because runPreload reads them; mode 0 marks the preload as started, so no frame request
        // tries to wake it.
        preloadMode = mode;
        preloadRequested = true;

        if (mode == 0)
            preloadStarted = true;

        if (! frames.empty())
        {
            preloadThread.reset();
            preloadThread = std::make_unique<PreloadThread>();
            preloadThread->start ([this]
                                  { runPreload(); });
        }
    }

    void BoxArchive::runPreload()
    {
        if (preloadMode == 1 && ! preloadStarted.load())
            if (! preloadThread->waitForWakeUp())
                return;

        for (auto index : frames)
        {
            // Checked between frames, so stopping has to wait for one decode at most. Frames
            // already decoded cost little, as decode just returns them.
            if (preloadThread->threadShouldExit())
                return;

            decode (*imageItems[index]);
            juce::Thread::sleep (0);
        }
    }

    void BoxArchive::setPurgeDelay (int seconds)
    {
        if (imageItems.empty() || seconds < 0)
            return;

        if (seconds == 0)
        {
            purge();
            return;
        }

        // The timer needs a message loop; without a message manager nothing is scheduled and the
        // images stay loaded.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            purgeTimer.startTimer (seconds * 1000);
    }

    void BoxArchive::purge()
    {
        for (auto& item : imageItems)
        {
            const juce::SpinLock::ScopedLockType sl (item->lock);

            // Failed entries are left marked as loaded, since resetting them would make decode
            // read them again in vain.
            if (! item->loaded || item->image.isNull())
                continue;

            // Only the archive holds the pixels when the image's reference count is 1.
            if (item->image.getImage().getReferenceCount() <= 1)
            {
                item->image = {};
                item->loaded = false;
            }
        }

        // Makes the timer one-shot: images decoded later stay until setPurgeDelay is called again.
        purgeTimer.stopTimer();
    }

} // namespace qx::box
