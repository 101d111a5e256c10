/*
 * Writes and rewrites JUCE's serialised typeface files. Exporting looks up the family and style
 * among the installed fonts, copies the wanted character ranges into a fresh juce::CustomTypeface
 * and passes it to writeTypefaceFile, where renaming ends too. Renaming loads an existing file,
 * unpacks a copy under a size limit and walks that copy with TypefaceDataCheck before JUCE's own
 * reader sees the data. No state is kept between calls, and the target is replaced after the new
 * contents have reached a temporary file.
 */
#include "framework/util/TypefaceFiles.h"

namespace qx
{

    namespace
    {
        // 64 MiB (67,108,864 bytes). A small gzip file can expand enormously, so decompress gives
        // up before the output would pass this size.
        constexpr size_t maxDecompressedBytes = 64u << 20;

        /** Walks decompressed typeface data exactly as juce::CustomTypeface reads it and checks that
        every count fits the bytes present, so a damaged file cannot make the reader loop over
        billions of phantom glyphs. */
        class TypefaceDataCheck
        {
        public:
            // Keeps a bare pointer into the block, so the block must outlive the check and stay
            // unchanged.
            TypefaceDataCheck (const juce::MemoryBlock& block)
                : data (static_cast<const juce::uint8*> (block.getData())), size (block.getSize()) {}

            bool isWellFormed()
            {
                while (pos < size && data[pos] != 0) // name, zero-terminated
                    ++pos;

                if (! skip (1) || ! skip (2) || ! skip (4) || ! skipChar()) // terminator, bools, ascent, default char
                    return false;

                int numChars = 0;

                // A glyph takes at least 7 bytes: a 2-byte character, a 4-byte width and one path
                // byte. With 700 bytes left, a count of 101 is refused before the loop starts. The
                // sign test must come before the cast, which would turn a negative count into a
                // huge one.
                if (! readInt (numChars) || numChars < 0 || (size_t) numChars > remaining() / 7)
                    return false;

                for (int i = 0; i < numChars; ++i)
                    if (! skipChar() || ! skip (4) || ! skipPath())
                        return false;

                int numKerningPairs = 0;

                // A kerning pair takes at least 8 bytes: two 2-byte characters and a 4-byte
                // amount. Comparing the count is enough to bound the reader's loop, so the pairs
                // themselves are not walked.
                if (! readInt (numKerningPairs) || numKerningPairs < 0 || (size_t) numKerningPairs > remaining() / 8)
                    return false;

                return true;
            }

        private:
            // Cannot wrap around, because pos never passes size: each advance is preceded by a
            // check that the bytes are there.
            size_t remaining() const noexcept { return size - pos; }

            bool skip (size_t n) noexcept
            {
                if (remaining() < n)
                    return false;

                pos += n;
                return true;
            }

            bool skipChar() noexcept
            {
                if (remaining() < 2)
                    return false;

                const auto n = (juce::uint32) data[pos] | ((juce::uint32) data[pos + 1] << 8);
                pos += 2;
                // Characters are stored as little-endian UTF-16. A first unit in the surrogate
                // range 0xd800 to 0xdfff is followed by a second one, so such a character takes 4
                // bytes instead of 2.
                return (n >= 0xd800 && n <= 0xdfff) ? skip (2) : true;
            }

            bool readInt (int& result) noexcept
            {
                if (remaining() < 4)
                    return false;

                result = (int) juce::ByteOrder::littleEndianInt (data + pos);
                pos += 4;
                return true;
            }

            // Steps over one glyph outline, a list of marker bytes each followed by its
            // coordinates as 4-byte floats: one point (8 bytes) for 'm' and 'l', two for 'q',
            // three for 'b'. 'e' ends the outline. Other bytes count as markers without
            // coordinates, and running out of data also ends the path, leaving it to the next read
            // to fail.
            bool skipPath() noexcept
            {
                while (pos < size)
                {
                    switch (data[pos++])
                    {
                        case 'm':
                        case 'l':
                            if (! skip (8))
                                return false;
                            break;
                        case 'q':
                            if (! skip (16))
                                return false;
                            break;
                        case 'b':
                            if (! skip (24))
                                return false;
                            break;
                        case 'e': return true;
                        default: break;
                    }
                }

                return true;
            }

            const juce::uint8* data;
            size_t size;
            size_t pos = 0;
        };

        // Unpacks gzip data into `out`, replacing its contents. When it returns false for excess
        // size, `out` may hold a partial result that the caller must not use.
        bool decompress (const juce::MemoryBlock& compressed, juce::MemoryBlock& out)
        {
            juce::MemoryInputStream source (compressed, false);
            juce::GZIPDecompressorInputStream gzin (source);
            juce::MemoryOutputStream result (out, false);
            char buffer[8192];

            for (;;)
            {
                const auto numRead = gzin.read (buffer, (int) sizeof (buffer));

                // Zero or less ends the loop whatever the reason, so the caller judges what was
                // unpacked by its structure.
                if (numRead <= 0)
                    break;

                if (result.getDataSize() + (size_t) numRead > maxDecompressedBytes)
                    return false;

                result.write (buffer, (size_t) numRead);
            }

            // The stream grows its block in larger steps than it needs; flushing trims `out` to
            // the bytes written, and TypefaceDataCheck relies on that size.
            result.flush();
            return ! out.isEmpty();
        }

        juce::Typeface::Ptr findInstalled (const juce::String& family, const juce::String& style)
        {
            // juce::Font silently substitutes another typeface for an unknown name, so without
            // this test an export could contain the wrong glyphs.
            if (! isTypefaceInstalled (family, style))
                return {};

            return juce::Font (family, style, 1.0f).getTypefacePtr();
        }

        bool exportGlyphs (juce::Typeface& source, const CharacterRange* ranges, bool bold, bool italic,
                           const juce::File& file)
        {
            juce::CustomTypeface typeface;

            // The list has no length, so it must end with a count of 0. A null list copies no
            // glyphs.
            for (auto* r = ranges; r != nullptr && r->count != 0; ++r)
                typeface.addGlyphsFromOtherTypeface (source, r->first, r->count);

            typeface.setCharacteristics (file.getFileNameWithoutExtension(), source.getAscent(), bold, italic, ' ');
            return writeTypefaceFile (typeface, file);
        }
    }

    bool isTypefaceInstalled (const juce::String& family, const juce::String& style)
    {
        return juce::Font::findAllTypefaceNames().contains (family)
               && juce::Font::findAllTypefaceStyles (family).contains (style);
    }

    bool writeTypefaceFile (juce::CustomTypeface& typeface, const juce::File& file)
    {
        // Written beside the target and deleted by its destructor, so the early returns below
        // leave no stray file.
        juce::TemporaryFile temp (file);

        {
            // This scope closes the stream before the temporary file is moved over the target; an
            // open handle can block the move on some platforms.
            juce::FileOutputStream out (temp.getFile());

            if (! out.openedOk() || ! typeface.writeToStream (out))
                return false;

            // Buffered bytes may reach the disk only now, so the status is read after the flush to
            // catch a late failure such as a full disk.
            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temp.overwriteTargetFileWithTemporary();
    }

    bool exportInstalledTypeface (const juce::String& family, const juce::String& style, const juce::File& file)
    {
        auto source = findInstalled (family, style);

        if (source == nullptr)
            return false;

        const CharacterRange ranges[] = { { 0, 256 }, { 0x2022, 1 }, { 0x25cf, 1 }, { 0x221e, 1 }, { 0, 0 } };
        return exportGlyphs (*source, ranges, false, false, file);
    }

    bool exportInstalledTypefaceRanges (const juce::String& family, const juce::String& style, int styleFlags,
                                        const CharacterRange* ranges, const juce::File& file)
    {
        auto source = findInstalled (family, style);

        if (source == nullptr)
            return false;

        return exportGlyphs (*source, ranges, (styleFlags & 1) != 0, (styleFlags & 2) != 0, file);
    }

    bool renameTypefaceFile (int styleFlags, const juce::File& file, const juce::String& name)
    {
        juce::MemoryBlock compressed;

        if (! file.existsAsFile() || ! file.loadFileAsData (compressed))
            return false;

        juce::MemoryBlock plain;

        // The unpacked copy serves the check alone. juce::CustomTypeface unpacks its input itself,
        // so it is given the compressed bytes below.
        if (! decompress (compressed, plain) || ! TypefaceDataCheck (plain).isWellFormed())
            return false;

        juce::MemoryInputStream in (compressed, false);
        juce::CustomTypeface typeface (in);
        // Glyphs and ascent carry over from the old file, while name, style flags and default
        // character (a blank) are set anew. For example, styleFlags 3 gives bold and italic, and 0
        // clears both.
        typeface.setCharacteristics (name.isNotEmpty() ? name : file.getFileNameWithoutExtension(),
                                     typeface.getAscent(), (styleFlags & 1) != 0, (styleFlags & 2) != 0, ' ');
        return writeTypefaceFile (typeface, file);
    }

} // namespace qx
