#pragma once

#include "gui/skin/HiDpiImage.h"
#include "gui/skin/Sprite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace qx
{

    /** The process-wide store of named interface resources: XML documents, points, rectangles,
    images, sprites, drawables, look-and-feels and typefaces, filled from the skin archive at
    start-up and read by widgets for the life of the process.

    Registration names are paths with a leading "/": an archive entry loses its extension, and an
    image also everything from its last "@" ("images/knob@2x.png" is "/images/knob"). Bare font
    and image names are looked up under "/fonts/" and "/images/".

    Message thread only; no lock of its own. Loading allocates.
*/
    class StuffRepository
    {
    public:
        StuffRepository();
        virtual ~StuffRepository();

        /** Reads the enciphered skin archive, compares its MD5 digest with the built-in one, deciphers
        it and loads its entries. False when the file is missing, too large or its digest differs
        (nothing is loaded then). Entries that fail to load are skipped. */
        bool loadEncipheredArchive (const juce::File& file);

        /** Loads an unenciphered zip archive held in memory with the same entry rules. */
        void loadArchive (const void* data, size_t size);

        /** Adds one resource read from the stream according to the file name's kind. */
        virtual void load (const juce::String& registrationName, const juce::String& fileName, juce::InputStream& stream);

        static juce::String fontPath (const juce::String& name);
        static juce::String imagePath (const juce::String& name);

        void addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> document);
        const juce::XmlElement* getXml (const juce::String& name) const;
        bool hasXml (const juce::String& name) const;
        juce::StringArray listXmlNames (const juce::String& prefix) const;

        void addPoint (const juce::String& name, juce::Point<int> point);
        juce::Point<int> getPoint (const juce::String& name) const;
        bool hasPoint (const juce::String& name) const;
        void addRectangle (const juce::String& name, juce::Rectangle<int> rectangle);
        juce::Rectangle<int> getRectangle (const juce::String& name) const;
        bool hasRectangle (const juce::String& name) const;

        void addImage (const juce::String& name, const HiDpiImage& image);
        const HiDpiImage& getImage (const juce::String& name) const;
        bool hasImage (const juce::String& name) const;
        void removeImage (const juce::String& name);

        void addSprite (const juce::String& name, std::unique_ptr<Sprite> sprite);
        void removeSprite (const juce::String& name);
        Sprite* getSprite (const juce::String& name) const;
        bool hasSprite (const juce::String& name) const;
        juce::StringArray listSpriteNames() const;

        void addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);
        juce::Drawable* getDrawable (const juce::String& name) const;
        bool hasDrawable (const juce::String& name) const;

        void addLookAndFeel (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel);
        juce::LookAndFeel* getLookAndFeel (const juce::String& name) const;
        bool hasLookAndFeel (const juce::String& name) const;
        juce::StringArray listLookAndFeelNames() const;

        void addTypeface (const juce::String& name, juce::Typeface::Ptr typeface);
        /** The registered typeface, or JUCE's default sans-serif typeface when the name is not
        registered, so that a juce::Font made from the answer is always usable. */
        juce::Typeface::Ptr getTypeface (const juce::String& fontName) const;
        bool hasTypeface (const juce::String& fontName) const;
        juce::StringArray listTypefaceNames() const;
        /** A font of the registered typeface at the height; JUCE's default font when not registered. */
        juce::Font getFont (const juce::String& fontName, float height) const;

        /** Largest skin archive accepted (bytes). */
        static constexpr juce::int64 maxArchiveBytes = 64 * 1024 * 1024;

    private:
        void loadZip (juce::ZipFile& zip);
        void loadTable (const juce::String& registrationName, juce::InputStream& stream, bool rectangles);

        std::map<juce::String, std::unique_ptr<juce::XmlElement>> xmls;
        std::map<juce::String, juce::Point<int>> points;
        std::map<juce::String, juce::Rectangle<int>> rectangles;
        std::map<juce::String, HiDpiImage> images;
        std::map<juce::String, std::unique_ptr<Sprite>> sprites;
        std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
        std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels;
        std::map<juce::String, juce::Typeface::Ptr> typefaces;

        JUCE_DECLARE_NON_COPYABLE (StuffRepository)
    };

} // namespace qx
