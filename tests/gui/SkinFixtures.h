#pragma once

#include <cstring>

#include "common/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** Small builders for the skin tests: zip archives in memory, PNG bytes, the generated data. */
namespace skintest
{
    inline juce::File dataDir() { return juce::File (RXB2_SKIN_DATA_DIR); }
    inline juce::File boxFolder() { return dataDir().getChildFile ("assets_box"); }
    inline juce::File skinArchive() { return dataDir().getChildFile ("box_main.bin"); }

    inline juce::MemoryBlock png (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock text (const juce::String& s) { return { s.toRawUTF8(), s.getNumBytesAsUTF8() }; }

    using Entries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

    inline juce::MemoryBlock zip (const Entries& entries)
    {
        juce::ZipFile::Builder builder;

        for (const auto& [name, data] : entries)
            builder.addEntry (new juce::MemoryInputStream (data, true), 0, name, juce::Time (2024, 0, 1, 0, 0, 0));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** A zip of the entries in which every stored copy of `name` (local header and central
        directory) ends in the byte 0xe0 instead of its last character: a name of damaged UTF-8
        (a lead byte with nothing after it), as a damaged or hostile archive may hold. */
    inline juce::MemoryBlock zipWithDamagedName (const Entries& entries, const juce::String& name)
    {
        auto data = zip (entries);
        const std::string wanted = name.toStdString();
        auto* bytes = static_cast<char*> (data.getData());
        for (size_t i = 0; i + wanted.size() <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, wanted.data(), wanted.size()) == 0)
                bytes[i + wanted.size() - 1] = (char) 0xe0;
        return data;
    }

    inline juce::File writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }
}
