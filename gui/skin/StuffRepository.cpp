/*
 * Fills and serves a store of named skin resources. loadEncipheredArchive checks and deciphers a
 * file, loadArchive wraps the bytes as a zip, loadZip puts the entries in density order, and load
 * picks a parser by file name and hands the result to the matching add method. The order matters
 * for images, since load keeps the first one registered under a name, while for the other kinds a
 * later entry replaces an earlier one. The store owns what it holds; getters hand out copies,
 * references or plain pointers into it, and an unknown name gives null or a default.
 */
#include "gui/skin/StuffRepository.h"
#include "gui/skin/BoxResources.h"
#include "gui/skin/DisplayScale.h"
#include "gui/skin/ImageHelpers.h"
#include "gui/skin/SkinKeys.h"
#include "framework/state/UntrustedXml.h"
#include "framework/util/Rc4Stream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <deque>

namespace qx
{

    namespace
    {
        /** Whether JUCE can open the font data: it takes the first face and, when that has no
            Unicode character map, selects the face's first map without asking whether there is
            one (or a face at all), so a font FreeType cannot open, or one without character
            maps, crashes the process. */
        bool isUsableFont (const void* data, size_t size)
        {
            FT_Library library = nullptr;
            if (FT_Init_FreeType (&library) != 0)
                return false;

            FT_Face face = nullptr;
            bool usable = false;

            // FreeType reads the face straight from data without copying it, so data has to stay
            // alive until FT_Done_Face.
            if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
            {
                // Mirrors what JUCE will do: a Unicode map is best, but any first map is enough.
                // Only a face with neither is refused.
                usable = FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0 || (face->num_charmaps > 0 && face->charmaps != nullptr);
                // The face goes before the library, because FT_Done_FreeType also frees the faces
                // still open in it.
                FT_Done_Face (face);
            }

            FT_Done_FreeType (library);
            return usable;
        }
    }

    StuffRepository::StuffRepository() = default;

    // Left alone, members would be destroyed in reverse order of declaration, so typefaces would
    // go before lookAndFeels. The explicit clears impose the needed order; points and rectangles
    // are plain values and need none.
    StuffRepository::~StuffRepository()
    {
        // Look-and-feels may refer to typefaces and drawables: they go first.
        lookAndFeels.clear();
        sprites.clear();
        drawables.clear();
        xmls.clear();
        images.clear();
        typefaces.clear();
    }

    //==============================================================================
    bool StuffRepository::loadEncipheredArchive (const juce::File& file)
    {
        // The size is checked before reading, so an oversized file never reaches memory.
        if (! file.existsAsFile() || file.getSize() > maxArchiveBytes)
            return false;

        juce::MemoryBlock block;

        if (! file.loadFileAsData (block))
            return false;

        // The digest covers the bytes as stored, still enciphered. The comparison is
        // case-sensitive and toHexString gives lowercase, so the built-in digest has to be
        // lowercase hex.
        if (juce::MD5 (block).toHexString() != juce::String (skin::getArchiveDigest()))
            return false;

        uint8_t key[16];
        // The local key is zeroed before process runs, so Rc4Stream has to take all it needs from
        // it in its constructor.
        skin::buildArchiveKey (key);
        Rc4Stream cipher (key, (int) sizeof (key));
        std::fill (std::begin (key), std::end (key), (uint8_t) 0);
        // Deciphers in place: from here on block holds the plain zip. The size limit above keeps
        // the length within an int.
        cipher.process (block.getData(), (int) block.getSize());

        // The result is not checked, so true means that the digest matched, not that any entry was
        // registered.
        loadArchive (block.getData(), block.getSize());
        return true;
    }

    void StuffRepository::loadArchive (const void* data, size_t size)
    {
        if (data == nullptr || size == 0)
            return;

        // The stream refers to the caller's bytes without copying them, and the zip deletes the
        // stream. Both end with this call, so data need only live until it returns.
        juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
        loadZip (zip);
    }

    void StuffRepository::loadZip (juce::ZipFile& zip)
    {
        // Compared exactly with 1 and 2 below: at a fractional scale such as 1.5 no entry counts
        // as a match, and all suffixed entries fall into the second group.
        const auto d = (float) getCachedDisplayScale();
        std::deque<int> order;
        size_t frontCount = 0;

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            const auto& name = entry->filename;

            // Skips folder entries and names whose last path part starts with a dot, besides those
            // isReadableEntryName refuses.
            if (! box::isReadableEntryName (name) || name.endsWithChar ('/') || name.fromLastOccurrenceOf ("/", false, false).startsWithChar ('.'))
                continue;

            const auto base = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
            const int density = base.endsWith ("@2x") ? 2 : (base.endsWith ("@1x") ? 1 : 0);

            if (density != 0 && (float) density == d)
            {
                order.push_front (i);
                // Marks where the matching group ends, which is the insertion point for entries of
                // another density.
                ++frontCount;
            }
            else if (density != 0)
            {
                // Goes right behind the matching entries and ahead of the unsuffixed ones, so it
                // serves as the fallback when no match exists.
                order.insert (order.begin() + (std::ptrdiff_t) frontCount, i);
            }
            else
            {
                order.push_back (i);
            }
        }

        for (auto index : order)
        {
            const auto name = zip.getEntry (index)->filename;
            auto registrationName = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;

            if (! registrationName.startsWithChar ('/'))
                registrationName = "/" + registrationName;

            // A null stream skips just this entry. load is virtual, so a subclass can take over
            // entries here.
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

            if (stream != nullptr)
                load (registrationName, name, *stream);
        }
    }

    void StuffRepository::load (const juce::String& registrationName, const juce::String& fileName, juce::InputStream& stream)
    {
        // Extensions are matched without regard to case, but the "fonts/" folder tests below use
        // fileName itself and are case-sensitive.
        const auto lower = fileName.toLowerCase();

        if (lower.endsWith (".xml"))
        {
            juce::String error;
            if (auto xml = parseUntrustedXml (stream.readEntireStreamAsString(), error))
                addXml (registrationName, std::move (xml));
        }
        else if (lower.endsWith (".png") || lower.endsWith (".jpg") || lower.endsWith (".jpeg"))
        {
            // All densities of one image share a key: "/images/knob@1x" and "/images/knob@2x" both
            // give "/images/knob".
            const auto key = registrationName.containsChar ('@') ? registrationName.upToLastOccurrenceOf ("@", false, false)
                                                                 : registrationName;

            // Checked before decoding, so the losing densities cost no decoding work. It also
            // means that a second archive cannot replace an image unless removeImage is called
            // first.
            if (images.find (key) != images.end())
                return; // the density loaded first wins

            auto image = loadImageData (stream);

            if (! image.isValid())
                return;

            const auto s = parseScaleSuffix (fileName);
            const auto t = getTargetDensity();

            // Brings the pixels to the target density: s = 1 and t = 2 scale by 2, s = 2 and t = 1
            // by 0.5. With s = 0 the pixels stay as they are and are taken to be at density t
            // already.
            if (s != 0 && s != t)
                image = rescaleImage (image, (float) t / (float) s);

            addImage (key, HiDpiImage (image, t));
        }
        else if (fileName.startsWith ("fonts/") && lower.endsWith (".bin"))
        {
            auto typeface = new juce::CustomTypeface (stream);

            // A typeface with neither ascent nor descent is treated as unread. It is
            // reference-counted, so the else branch wraps it in a Ptr whose end deletes it.
            if (typeface->getAscent() > 0.0f || typeface->getDescent() > 0.0f)
                addTypeface (registrationName, juce::Typeface::Ptr (typeface));
            else
                juce::Typeface::Ptr discard (typeface);
        }
        else if (fileName.startsWith ("fonts/") && (lower.endsWith (".ttf") || lower.endsWith (".otf")))
        {
            juce::MemoryBlock bytes;
            stream.readIntoMemoryBlock (bytes);

            // The check has to come before createSystemTypefaceFor, which could crash on a font
            // that isUsableFont refuses.
            if (bytes.getSize() > 0 && isUsableFont (bytes.getData(), bytes.getSize()))
                if (auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize()))
                    addTypeface (registrationName, typeface);
        }
        else if (lower.endsWith ("/points.txt") || fileName == "points.txt")
        {
            // The test asks for the whole file name, so "images/points.txt" is a table and
            // "images/mypoints.txt" is not.
            loadTable (registrationName, stream, false);
        }
        else if (lower.endsWith ("/rectangles.txt") || fileName == "rectangles.txt")
        {
            loadTable (registrationName, stream, true);
        }
        else if (lower.endsWith (".svg"))
        {
            juce::String error;
            if (auto xml = parseUntrustedXml (stream.readEntireStreamAsString(), error))
            {
                // The drawable is built before the document is moved into the store. The document
                // is kept even when no drawable comes out of it.
                auto drawable = juce::Drawable::createFromSVG (*xml);
                addXml (registrationName, std::move (xml));

                if (drawable != nullptr)
                    addDrawable (registrationName, std::move (drawable));
            }
        }
    }

    void StuffRepository::loadTable (const juce::String& registrationName, juce::InputStream& stream, bool isRectangles)
    {
        // Names in a table are relative to its folder: "/images/points" gives the prefix
        // "/images/".
        const auto prefix = registrationName.upToLastOccurrenceOf ("/", true, false);

        while (! stream.isExhausted())
        {
            // Everything from "#" on is a remark; a line holding nothing else is skipped.
            auto line = stream.readNextLine().upToFirstOccurrenceOf ("#", false, false).trim();

            if (line.isEmpty())
                continue;

            // Without a colon the name is empty and the numbers are read from the start of the
            // line, so the value is registered under the bare prefix.
            const auto colon = line.indexOfChar (':');
            const auto name = colon >= 0 ? line.substring (0, colon).trim() : juce::String();

            if (isRectangles)
            {
                juce::StringArray parts;
                parts.addTokens (line.substring (colon + 1), ",", {});
                // Order is x, y, width, height. Absent numbers stay 0 and those after the fourth
                // are ignored: "a: 1, 2, 30" gives (1, 2, 30, 0).
                int v[4] = {};

                for (int k = 0; k < juce::jmin (4, parts.size()); ++k)
                    v[k] = parts[k].trim().getIntValue();

                addRectangle (prefix + name, { v[0], v[1], v[2], v[3] });
            }
            else
            {
                // In "knob: 10, 20" the colon is at 4 and the comma at 8, so x comes from " 10"
                // and y from " 20".
                const auto comma = line.indexOfChar (colon + 1, ',');
                const auto x = line.substring (colon + 1, comma).trim().getIntValue();
                const auto y = line.substring (comma + 1).trim().getIntValue();
                addPoint (prefix + name, { x, y });
            }
        }
    }

    //==============================================================================
    juce::String StuffRepository::fontPath (const juce::String& name)
    {
        // A leading "/" marks a full registration name; a bare one such as "Title" becomes
        // "/fonts/Title".
        return name.startsWithChar ('/') ? name : "/fonts/" + name;
    }

    juce::String StuffRepository::imagePath (const juce::String& name)
    {
        return name.startsWithChar ('/') ? name : "/images/" + name;
    }

    void StuffRepository::addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> document)
    {
        // Replacing a document destroys the earlier one, so pointers obtained from getXml for that
        // name become invalid.
        if (document != nullptr)
            xmls[name] = std::move (document);
    }

    const juce::XmlElement* StuffRepository::getXml (const juce::String& name) const
    {
        const auto it = xmls.find (name);
        return it != xmls.end() ? it->second.get() : nullptr;
    }

    bool StuffRepository::hasXml (const juce::String& name) const { return xmls.find (name) != xmls.end(); }

    juce::StringArray StuffRepository::listXmlNames (const juce::String& prefix) const
    {
        juce::StringArray names;

        // The prefix ignores case, although getXml needs the exact name. Names come out in the
        // map's sorted order.
        for (const auto& [name, doc] : xmls)
            if (name.startsWithIgnoreCase (prefix))
                names.add (name);

        return names;
    }

    void StuffRepository::addPoint (const juce::String& name, juce::Point<int> point) { points[name] = point; }

    juce::Point<int> StuffRepository::getPoint (const juce::String& name) const
    {
        const auto it = points.find (name);
        // An unknown name gives (0, 0), which is also a legal point; hasPoint tells the two apart.
        return it != points.end() ? it->second : juce::Point<int>();
    }

    bool StuffRepository::hasPoint (const juce::String& name) const { return points.find (name) != points.end(); }

    void StuffRepository::addRectangle (const juce::String& name, juce::Rectangle<int> r) { rectangles[name] = r; }

    juce::Rectangle<int> StuffRepository::getRectangle (const juce::String& name) const
    {
        const auto it = rectangles.find (name);
        return it != rectangles.end() ? it->second : juce::Rectangle<int>();
    }

    bool StuffRepository::hasRectangle (const juce::String& name) const { return rectangles.find (name) != rectangles.end(); }

    // The name is stored as given, while getImage, hasImage and removeImage pass theirs through
    // imagePath. Register "/images/knob", not "knob", or lookups will miss it.
    void StuffRepository::addImage (const juce::String& name, const HiDpiImage& image) { images[name] = image; }

    const HiDpiImage& StuffRepository::getImage (const juce::String& name) const
    {
        const auto it = images.find (imagePath (name));
        // The reference stays valid while other images are added, as map nodes do not move, but
        // removeImage for this name ends it.
        return it != images.end() ? it->second : HiDpiImage::getNull();
    }

    bool StuffRepository::hasImage (const juce::String& name) const { return images.find (imagePath (name)) != images.end(); }
    void StuffRepository::removeImage (const juce::String& name) { images.erase (imagePath (name)); }

    void StuffRepository::addSprite (const juce::String& name, std::unique_ptr<Sprite> sprite)
    {
        // A null sprite leaves an existing entry untouched; a new one destroys the sprite it
        // replaces, along with any pointer from getSprite.
        if (sprite != nullptr)
            sprites[name] = std::move (sprite);
    }

    void StuffRepository::removeSprite (const juce::String& name) { sprites.erase (name); }

    Sprite* StuffRepository::getSprite (const juce::String& name) const
    {
        const auto it = sprites.find (name);
        return it != sprites.end() ? it->second.get() : nullptr;
    }

    bool StuffRepository::hasSprite (const juce::String& name) const { return sprites.find (name) != sprites.end(); }

    juce::StringArray StuffRepository::listSpriteNames() const
    {
        juce::StringArray names;
        for (const auto& entry : sprites)
            names.add (entry.first);
        return names;
    }

    void StuffRepository::addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable)
    {
        if (drawable != nullptr)
            drawables[name] = std::move (drawable);
    }

    juce::Drawable* StuffRepository::getDrawable (const juce::String& name) const
    {
        const auto it = drawables.find (name);
        return it != drawables.end() ? it->second.get() : nullptr;
    }

    bool StuffRepository::hasDrawable (const juce::String& name) const { return drawables.find (name) != drawables.end(); }

    void StuffRepository::addLookAndFeel (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
    {
        // Components refer to a look-and-feel without owning it, so do not replace one that is
        // still in use.
        if (lookAndFeel != nullptr)
            lookAndFeels[name] = std::move (lookAndFeel);
    }

    juce::LookAndFeel* StuffRepository::getLookAndFeel (const juce::String& name) const
    {
        const auto it = lookAndFeels.find (name);
        return it != lookAndFeels.end() ? it->second.get() : nullptr;
    }

    bool StuffRepository::hasLookAndFeel (const juce::String& name) const { return lookAndFeels.find (name) != lookAndFeels.end(); }

    juce::StringArray StuffRepository::listLookAndFeelNames() const
    {
        juce::StringArray names;
        for (const auto& entry : lookAndFeels)
            names.add (entry.first);
        return names;
    }

    void StuffRepository::addTypeface (const juce::String& name, juce::Typeface::Ptr typeface)
    {
        // As with images, the name must already be a full path: the lookups apply fontPath, this
        // does not.
        if (typeface != nullptr)
            typefaces[name] = typeface;
    }

    juce::Typeface::Ptr StuffRepository::getTypeface (const juce::String& fontName) const
    {
        const auto it = typefaces.find (fontPath (fontName));

        if (it != typefaces.end())
            return it->second;

        // A missing typeface must never reach juce::Font as null.
        return juce::Font().getTypefacePtr();
    }

    bool StuffRepository::hasTypeface (const juce::String& fontName) const { return typefaces.find (fontPath (fontName)) != typefaces.end(); }

    juce::StringArray StuffRepository::listTypefaceNames() const
    {
        juce::StringArray names;
        for (const auto& entry : typefaces)
            names.add (entry.first);
        return names;
    }

    juce::Font StuffRepository::getFont (const juce::String& fontName, float height) const
    {
        const auto it = typefaces.find (fontPath (fontName));

        if (it == typefaces.end())
            return juce::Font (height);

        // The typeface constructor sets a default height, so the wanted one is applied afterwards.
        return juce::Font (it->second).withHeight (height);
    }

} // namespace qx
