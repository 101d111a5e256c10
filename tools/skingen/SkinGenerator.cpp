/*  rxb2_skingen: draws the product's skin and writes
      <data>/box_main.bin           the enciphered skin archive (fonts, vector icons, licences)
      <data>/assets_box/...         the 74 sprite containers, each named after its MD5 digest
      <data>/licences/...           the licences of the fonts the skin is made from
      <generated>/SkinRegistry.cpp  the registry of the containers (paths, sizes, digests)
      <generated>/SkinArchiveDigest.cpp  the digest of box_main.bin
    Every run gives the same bytes: fixed entry order, fixed time stamps, no randomness that is
    not seeded. Files whose bytes did not change are left untouched, so nothing rebuilds.

    Usage: rxb2_skingen --data <dir> --generated <dir> --regular <ttf> --semibold <ttf>
                        --bold <ttf> --marker <otf> --licence <name>=<file> ... [--stamp <file>]
                        [--preview <dir>]
*/

#include "SkinPainter.h"
#include "gui/skin/SkinKeys.h"
#include "framework/util/Rc4Stream.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <iostream>
#include <map>

using namespace skingen;

namespace
{
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        bool encipher = false;
    };

    using Entries = std::vector<Entry>;

    // Given in local time: the zip stores local date and time fields, so every time zone writes the same bytes.
    const juce::Time fixedTime (2024, 0, 1, 12, 0, 0, 0, true);

    juce::MemoryBlock png (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat format;
        format.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock text (const juce::String& s)
    {
        return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
    }

    /** A zip archive of the entries in the given order: PNGs stored, everything else deflated. */
    juce::MemoryBlock zip (const Entries& entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& e : entries)
        {
            auto data = e.data;

            if (e.encipher)
            {
                uint8_t key[16];
                qx::skin::buildEntryKey (key);
                qx::Rc4Stream cipher (key, (int) sizeof (key));
                cipher.process (data.getData(), (int) data.getSize());
            }

            const bool isPng = e.name.endsWithIgnoreCase (".png");
            builder.addEntry (new juce::MemoryInputStream (data, true), isPng ? 0 : 9,
                              e.encipher ? e.name + ".rc4" : e.name, fixedTime);
        }

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    juce::String md5 (const juce::MemoryBlock& data) { return juce::MD5 (data).toHexString(); }

    /** Writes the bytes unless the file already holds exactly them. */
    bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (file.existsAsFile() && file.getSize() == (juce::int64) data.getSize())
        {
            juce::MemoryBlock old;

            if (file.loadFileAsData (old) && old == data)
                return true;
        }

        file.getParentDirectory().createDirectory();
        return file.replaceWithData (data.getData(), data.getSize());
    }

    bool writeIfChanged (const juce::File& file, const juce::String& s) { return writeIfChanged (file, text (s)); }

    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return {};

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    //==============================================================================
    // The containers, in registration order.
    struct Container
    {
        juce::String folder; // "" for the root container
        std::function<Entries()> build;
        bool opened = true;
    };

    juce::String identity (const juce::String& folder)
    {
        return folder.isEmpty() ? juce::String ("root") : folder.replaceCharacter ('/', '_');
    }

    Entries frames (const std::vector<juce::Image>& images)
    {
        Entries entries;

        for (size_t i = 0; i < images.size(); ++i)
            entries.push_back ({ juce::String ((int) i) + "@2x.png", png (images[i]) });

        return entries;
    }

    std::vector<Container> describeContainers (const SkinPainter& painter, const juce::MemoryBlock& markerTypeface)
    {
        const juce::Colour ledAccent = SkinPainter::accent;
        const juce::Colour amber (0xffe8a23a), green (0xff8cc65a), red (0xfff0402e);

        auto knob = [&painter] (int steps)
        {
            return [&painter, steps]
            {
                std::vector<juce::Image> images;

                for (int i = 0; i <= 100; ++i)
                    images.push_back (painter.knob ((float) i / 100.0f, steps));

                return frames (images);
            };
        };

        auto led = [&painter] (juce::Colour c)
        {
            return [&painter, c]
            { return frames ({ painter.led (false, c), painter.led (true, c) }); };
        };

        auto toggle = [&painter]
        {
            return Entries { { "up@2x.png", png (painter.toggle (0)) },
                             { "down@2x.png", png (painter.toggle (1)) },
                             { "mid@2x.png", png (painter.toggle (2)) } };
        };

        auto selector = [&painter] (juce::StringArray names)
        {
            return [&painter, names]
            {
                return frames ({ painter.modeSelector (0, names), painter.modeSelector (1, names), painter.modeSelector (2, names) });
            };
        };

        std::vector<Container> list;
        list.push_back ({ "scribble", [&painter, markerTypeface]
                          {
                              return Entries { { "scribble@2x.png", png (painter.scribbleIcon()) },
                                               { "tape_start@2x.png", png (painter.tapeStart()) },
                                               { "tape_mid@2x.png", png (painter.tapeMid()) },
                                               { "tape_end@2x.png", png (painter.tapeEnd()) },
                                               { "Marker Felt Thin.typeface", markerTypeface, true } };
                          } });
        list.push_back ({ "", [&painter]
                          { return Entries { { "background@2x.png", png (painter.background()) } }; } });
        list.push_back ({ "delay/fixed", knob (0) });
        list.push_back ({ "delay/mix", knob (0) });
        list.push_back ({ "delay/mode", selector ({ "STD", "WIDE", "SYNC" }) });
        list.push_back ({ "delay/sync_labels", [&painter]
                          {
                              const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));
                              const juce::StringArray names { "1/16", "1/16 " + dot, "1/8 T", "1/8", "1/8 " + dot, "1/4 T",
                                                              "1/4", "1/4 " + dot, "1/2 T", "1/2", "1/2 " + dot };
                              std::vector<juce::Image> images;

                              for (const auto& n : names)
                                  images.push_back (painter.divisionLabel (n));

                              return frames (images);
                          } });
        list.push_back ({ "delay/sweep", knob (0) });
        list.push_back ({ "delay/sweep_mod", knob (0) });
        list.push_back ({ "input/level", knob (0) });

        const juce::Colour meterColours[] = { red, amber, amber, green, green, green, green, green };
        const char* meterNames[] = { "led00", "led03", "led06", "led10", "led16", "led23", "led30", "led36" };

        for (int k = 0; k < 8; ++k)
            list.push_back ({ juce::String ("input/meter/") + meterNames[k], led (meterColours[k]) });

        list.push_back ({ "input/mode/led", led (ledAccent), false });
        list.push_back ({ "input/mode/sw", toggle });
        list.push_back ({ "output/age", knob (0) });
        list.push_back ({ "output/dry_l", knob (0) });
        list.push_back ({ "output/dry_r", knob (0) });
        list.push_back ({ "output/level", knob (0) });
        list.push_back ({ "output/link_dry/led", led (ledAccent) });
        list.push_back ({ "output/link_dry/sw", toggle });
        list.push_back ({ "output/link_wet/led", led (ledAccent) });
        list.push_back ({ "output/link_wet/sw", toggle });
        list.push_back ({ "output/wet_l", knob (0) });
        list.push_back ({ "output/wet_r", knob (0) });
        list.push_back ({ "regen/hi_cut", knob (0) });
        list.push_back ({ "regen/level", knob (0) });
        list.push_back ({ "regen/power/led", led (ledAccent) });
        list.push_back ({ "regen/power/sw", toggle });
        list.push_back ({ "regen/stereo_mode", selector ({ "MONO", "CROSS", "VERB" }) });
        list.push_back ({ "regen/tap", knob (4) });
        list.push_back ({ "tap/link/led", led (ledAccent) });
        list.push_back ({ "tap/link/sw", toggle });
        list.push_back ({ "tap/quantize", knob (0) });

        for (int row = 1; row <= 6; ++row)
            for (const char* side : { "left", "right" })
            {
                const auto base = "tap/row" + juce::String (row) + "/" + side;
                list.push_back ({ base + "/assign", [&painter]
                                  {
                                      return Entries { { "left@2x.png", png (painter.slideSwitch (false)) },
                                                       { "right@2x.png", png (painter.slideSwitch (true)) } };
                                  } });

                for (const char* letter : { "L", "R" })
                    list.push_back ({ base + "/power" + letter, [&painter, letter]
                                      {
                                          return Entries { { "off@2x.png", png (painter.letterButton (false, letter)) },
                                                           { "on@2x.png", png (painter.letterButton (true, letter)) } };
                                      } });
            }

        return list;
    }

    //==============================================================================
    // The vector icons of the skin archive (24 × 24, the family's text and accent colours).
    Entries vectorIcons()
    {
        auto svg = [] (const juce::String& body)
        {
            return text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">\n"
                         + body + "</svg>\n");
        };

        return {
            { "vector/trash.svg", svg ("  <g fill=\"none\" stroke=\"#BCBBB5\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
                                       "    <path d=\"M4 6.5h16\"/>\n    <path d=\"M9.5 6.5V4.5h5v2\"/>\n"
                                       "    <path d=\"M6.5 6.5l1 13h9l1-13\"/>\n    <path d=\"M10 10v6.5M14 10v6.5\"/>\n  </g>\n") },
            { "vector/icons/buttons/close-off.svg", svg ("  <circle cx=\"12\" cy=\"12\" r=\"9\" fill=\"none\" stroke=\"#BCBBB5\" stroke-width=\"1.6\"/>\n"
                                                         "  <path d=\"M8.5 8.5l7 7M15.5 8.5l-7 7\" stroke=\"#BCBBB5\" stroke-width=\"1.8\" stroke-linecap=\"round\"/>\n") },
            { "vector/icons/buttons/close-on.svg", svg ("  <circle cx=\"12\" cy=\"12\" r=\"9.8\" fill=\"#EB6046\"/>\n"
                                                        "  <path d=\"M8.5 8.5l7 7M15.5 8.5l-7 7\" stroke=\"#282828\" stroke-width=\"2\" stroke-linecap=\"round\"/>\n") },
            { "vector/icons/buttons/combo.svg", svg ("  <path d=\"M6 9.5l6 6 6-6\" fill=\"none\" stroke=\"#BCBBB5\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n") },
            { "vector/icons/buttons/tick-off.svg", svg ("  <rect x=\"3.5\" y=\"3.5\" width=\"17\" height=\"17\" rx=\"3\" fill=\"#282828\" stroke=\"#BCBBB5\" stroke-width=\"1.4\"/>\n") },
            { "vector/icons/buttons/tick-on.svg", svg ("  <rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\" fill=\"#EB6046\"/>\n"
                                                       "  <path d=\"M7 12.5l3.2 3.2L17 8.8\" fill=\"none\" stroke=\"#282828\" stroke-width=\"2.2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n") },
        };
    }

    juce::String registrySource (const std::vector<Container>& containers, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& written)
    {
        juce::String s;
        s << "// Generated by rxb2_skingen from the sprite containers it wrote. Do not edit.\n"
             "#include \"product/editor/SkinRegistry.h\"\n\n"
             "#include <memory>\n\n"
             "namespace qx::box\n{\n"
             "    std::vector<ResourceEntry*>& getResourceRegistry()\n    {\n"
             "        static std::vector<ResourceEntry*> registry;\n        return registry;\n    }\n}\n\n"
             "#define RXB2_SKIN_ENTRY(id, pathText, sizeValue, digestText) \\\n"
             "    namespace skin::id \\\n    { \\\n"
             "        static qx::box::ResourceEntry* entryPointer = nullptr; \\\n"
             "        void registerEntry() \\\n        { \\\n"
             "            auto& registry = qx::box::getResourceRegistry(); \\\n"
             "            static std::unique_ptr<qx::box::ResourceEntry> owner (new qx::box::ResourceEntry()); \\\n"
             "            owner->path = pathText; \\\n            owner->size = sizeValue; \\\n            owner->digest = digestText; \\\n"
             "            try { registry.push_back (owner.get()); } catch (...) { owner.reset(); } \\\n"
             "            entryPointer = owner.get(); \\\n        } \\\n"
             "        [[maybe_unused]] static const bool registered = (registerEntry(), true); \\\n"
             "        const char* getPath() { return pathText; } \\\n"
             "        int getSize() { return sizeValue; } \\\n"
             "        const char* getDigest() { return digestText; } \\\n"
             "        const qx::box::ResourceEntry* getEntry() { return entryPointer; } \\\n"
             "        bool isPresent() { return qx::box::isResourceFilePresent (getEntry()); } \\\n"
             "    }\n\n"
             "#define RXB2_SKIN_OPENED(id, pathText, sizeValue, digestText) \\\n"
             "    RXB2_SKIN_ENTRY (id, pathText, sizeValue, digestText) \\\n"
             "    namespace skin::id \\\n    { \\\n"
             "        const juce::File& getFile() \\\n        { \\\n"
             "            static const juce::File file = qx::box::getResourceFile (getEntry()); \\\n"
             "            return file; \\\n        } \\\n"
             "        qx::box::BoxArchive& getArchive() \\\n        { \\\n"
             "            static const juce::File& file = getFile(); \\\n"
             "            static const bool present = isPresent(); \\\n"
             "            static qx::box::BoxArchive archive (present ? file : juce::File(), *getEntry()); \\\n"
             "            return archive; \\\n        } \\\n"
             "    }\n\n";

        for (size_t i = 0; i < containers.size(); ++i)
        {
            const auto& c = containers[i];
            const auto& [path, data] = written[i];
            s << (c.opened ? "RXB2_SKIN_OPENED (" : "RXB2_SKIN_ENTRY (") << identity (c.folder) << ", \"" << path << "\", "
              << (int) data.getSize() << ", \"" << md5 (data) << "\")\n";
        }

        return s;
    }

    /** The whole panel as the editor shows it at default values, with one scribble, for looking
        at the skin. */
    juce::Image composePanel (const SkinPainter& painter, juce::Typeface::Ptr handwriting)
    {
        auto image = painter.background();
        juce::Graphics g (image);
        const float s = (float) SkinPainter::scale;
        auto put = [&g, s] (const juce::Image& sprite, int x, int y)
        { g.drawImageAt (sprite, (int) (x * s), (int) (y * s)); };

        const int knobs[][3] = { { 101, 34, 50 }, { 169, 34, 100 }, { 301, 34, 100 }, { 169, 155, 25 }, { 301, 155, 25 }, { 363, 34, 60 }, { 363, 155, 50 }, { 506, 155, 0 }, { 716, 34, 20 }, { 778, 34, 45 }, { 716, 155, 0 }, { 778, 155, 0 }, { 840, 155, 40 }, { 902, 155, 0 } };

        for (const auto& k : knobs)
            put (painter.knob ((float) k[2] / 100.0f, 0), k[0], k[1]);

        put (painter.knob (1.0f, 4), 840, 34);
        put (painter.toggle (1), 118, 163);
        put (painter.toggle (1), 666, 42);
        put (painter.toggle (0), 250, 42);
        put (painter.toggle (0), 250, 163);
        put (painter.toggle (0), 523, 42);

        for (int n = 0; n < 6; ++n)
        {
            const bool right = (n % 2) == 1;
            put (painter.slideSwitch (right), 442, 35 + 30 * n);
            put (painter.slideSwitch (right), 591, 35 + 30 * n);
            put (painter.letterButton (true, right ? "R" : "L"), 482, 35 + 30 * n);
            put (painter.letterButton (n != 4, right ? "R" : "L"), 563, 35 + 30 * n);
        }

        put (painter.led (false, SkinPainter::accent), 670, 31);
        put (painter.led (true, SkinPainter::accent), 256, 31);
        put (painter.led (true, SkinPainter::accent), 256, 152);
        put (painter.led (true, SkinPainter::accent), 528, 31);

        const juce::Colour meter[] = { juce::Colour (0xfff0402e), juce::Colour (0xffe8a23a), juce::Colour (0xffe8a23a), juce::Colour (0xff8cc65a),
                                       juce::Colour (0xff8cc65a), juce::Colour (0xff8cc65a), juce::Colour (0xff8cc65a), juce::Colour (0xff8cc65a) };

        for (int k = 0; k < 8; ++k)
            put (painter.led (k >= 4, meter[k]), 58, 62 + 15 * k);

        put (painter.modeSelector (0, { "STD", "WIDE", "SYNC" }), 666, 163);
        put (painter.modeSelector (1, { "MONO", "CROSS", "VERB" }), 924, 42);
        put (painter.divisionLabel ("1/8 T"), 659, 210);

        // A scribble as the editor draws it: start, tiled middle, end and the text at 0.75 × height.
        const auto start = painter.tapeStart(), mid = painter.tapeMid(), end = painter.tapeEnd();
        const juce::String note ("New scribble");
        const auto font = juce::Font (handwriting).withHeight (0.75f * 30.0f);
        const int textWidth = juce::roundToInt (font.getStringWidthFloat (note));
        const int x0 = 470, y0 = 120;
        put (start, x0, y0);
        int x = x0 + 11;

        for (int remaining = textWidth; remaining > 0;)
        {
            const auto step = juce::jmin (remaining, 39);
            g.drawImage (mid, (int) (x * s), (int) (y0 * s), (int) ((step + 1) * s), (int) (30 * s), 0, 0, (int) ((step + 1) * s), (int) (30 * s));
            remaining -= step;
            x += step;
        }

        put (end, x - 1, y0);
        g.setColour (juce::Colour (0xcc000000));
        g.setFont (font.withHeight (font.getHeight() * s));
        g.drawText (note, juce::Rectangle<int> ((int) (x0 * s), (int) (y0 * s), (int) ((x - x0 + 11) * s), (int) (30 * s)), juce::Justification::centred);
        return image;
    }

    juce::String argument (const juce::StringArray& args, const juce::String& name)
    {
        const auto i = args.indexOf (name);
        return i >= 0 ? args[i + 1] : juce::String();
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::File dataDir (argument (args, "--data")), generatedDir (argument (args, "--generated"));

    if (! juce::File::isAbsolutePath (dataDir.getFullPathName()) || ! juce::File::isAbsolutePath (generatedDir.getFullPathName()))
    {
        std::cerr << "rxb2_skingen: --data and --generated must be absolute folders\n";
        return 2;
    }

    const juce::File regularFile (argument (args, "--regular")), semiboldFile (argument (args, "--semibold")),
        boldFile (argument (args, "--bold")), markerFile (argument (args, "--marker"));

    SkinFonts fonts { loadTypeface (regularFile), loadTypeface (semiboldFile), loadTypeface (boldFile) };
    auto marker = loadTypeface (markerFile);

    if (fonts.regular == nullptr || fonts.semibold == nullptr || fonts.bold == nullptr || marker == nullptr)
    {
        std::cerr << "rxb2_skingen: cannot read the font files\n";
        return 1;
    }

    // The scribble's handwriting: a serialised custom typeface of Latin-1.
    juce::MemoryBlock markerTypeface;
    {
        juce::CustomTypeface custom;
        custom.setCharacteristics ("Marker Felt Thin", marker->getAscent(), false, false, ' ');
        custom.addGlyphsFromOtherTypeface (*marker, 32, 95);
        custom.addGlyphsFromOtherTypeface (*marker, 160, 96);
        juce::MemoryOutputStream out (markerTypeface, false);
        custom.writeToStream (out);
    }

    const SkinPainter painter (fonts);
    const auto containers = describeContainers (painter, markerTypeface);
    const auto boxFolder = dataDir.getChildFile ("assets_box");
    std::vector<std::pair<juce::String, juce::MemoryBlock>> written;

    for (const auto& c : containers)
    {
        const auto data = zip (c.build());
        const auto digest = md5 (data);
        const auto path = c.folder.isEmpty() ? digest + ".box" : c.folder + "/" + digest + ".box";
        const auto file = boxFolder.getChildFile (path);

        // Containers of earlier runs carry other digests: remove them.
        for (const auto& old : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.box"))
            if (old != file)
                old.deleteFile();

        if (! writeIfChanged (file, data))
        {
            std::cerr << "rxb2_skingen: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        written.push_back ({ path, data });
    }

    // The skin archive: fonts under the names the interface asks for, vector icons, licences.
    Entries archive;
    auto addFile = [&archive] (const juce::String& name, const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return false;
        archive.push_back ({ name, data });
        return true;
    };

    bool ok = addFile ("fonts/Myriad Pro Regular.ttf", regularFile)
              && addFile ("fonts/Myriad Pro Semibold.ttf", semiboldFile)
              && addFile ("fonts/Myriad Pro Bold.ttf", boldFile)
              && addFile ("fonts/Myriad Web Pro Plain.ttf", regularFile)
              && addFile ("fonts/Marker Felt Thin.otf", markerFile);

    for (auto& icon : vectorIcons())
        archive.push_back (icon);

    // Licences: --licence name=file, shipped in the archive and beside it.
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == "--licence")
        {
            const auto name = args[i + 1].upToFirstOccurrenceOf ("=", false, false);
            const juce::File file (args[i + 1].fromFirstOccurrenceOf ("=", false, false));
            ok = ok && addFile ("licences/" + name, file);
            juce::MemoryBlock data;
            ok = ok && file.loadFileAsData (data) && writeIfChanged (dataDir.getChildFile ("licences/" + name), data);
        }

    if (! ok)
    {
        std::cerr << "rxb2_skingen: cannot read a font or licence file\n";
        return 1;
    }

    auto skin = zip (archive);
    {
        uint8_t key[16];
        qx::skin::buildArchiveKey (key);
        qx::Rc4Stream cipher (key, (int) sizeof (key));
        cipher.process (skin.getData(), (int) skin.getSize());
    }

    ok = writeIfChanged (dataDir.getChildFile ("box_main.bin"), skin)
         && writeIfChanged (generatedDir.getChildFile ("SkinArchiveDigest.cpp"),
                            "// Generated by rxb2_skingen. Do not edit.\n#include \"gui/skin/SkinKeys.h\"\n\n"
                            "const char* qx::skin::getArchiveDigest() noexcept { return \""
                                + md5 (skin) + "\"; }\n")
         && writeIfChanged (generatedDir.getChildFile ("SkinRegistry.cpp"), registrySource (containers, written));

    const auto preview = argument (args, "--preview");

    if (preview.isNotEmpty())
    {
        const juce::File folder (preview);
        folder.createDirectory();
        writeIfChanged (folder.getChildFile ("background.png"), png (painter.background()));
        juce::MemoryInputStream in (markerTypeface, false);
        const auto panel = composePanel (painter, juce::Typeface::Ptr (new juce::CustomTypeface (in)));
        writeIfChanged (folder.getChildFile ("panel.png"), png (panel));
        writeIfChanged (folder.getChildFile ("panel_left.png"), png (panel.getClippedImage ({ 0, 0, 1000, 500 })));
        writeIfChanged (folder.getChildFile ("panel_right.png"), png (panel.getClippedImage ({ 1000, 0, 1000, 500 })));
    }

    const auto stamp = argument (args, "--stamp");

    if (ok && stamp.isNotEmpty())
        ok = juce::File (stamp).replaceWithText ("skin generated\n");

    if (! ok)
    {
        std::cerr << "rxb2_skingen: cannot write the skin archive or the generated sources\n";
        return 1;
    }

    return 0;
}
