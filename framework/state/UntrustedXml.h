#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace qx
{

    /** Limits applied to every XML document that comes from outside the plug-in. */
    struct UntrustedXmlLimits
    {
        size_t maxBytes = 16u << 20; ///< largest accepted document, in bytes of UTF-8 text
        int maxDepth = 200;          ///< deepest accepted element nesting (the root is level 1)
    };

    /** The one loader for XML from outside: host state chunks, state files, preset and bank files,
    the clipboard, settings files, skins.

    The text is parsed from memory only (nothing can pull in another file). It is first checked in
    one pass against the size and nesting limits, and any DOCTYPE or other declaration, any
    processing instruction inside an element, and any entity reference other than the five
    predefined ones (in any case) and valid numeric character references, are refused. A UTF-8
    byte-order mark is skipped. Then expat parses it (linear in the size of the text) and the
    tree is built as JUCE's own parser built it for the documents JUCE writes: each element's
    attributes in document order, a text element for each run of text that is not white space
    only and for each CDATA section, everything after the document element ignored. Text that is
    not well-formed XML (tags that do not match, repeated attributes, names XML does not allow)
    is refused, as is an element with more than 64 attributes or a document with more than 4096
    different names.

    On success returns the document element and leaves `error` empty; on failure returns null
    and sets `error` to a readable reason. Any thread; allocates.
*/
    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, juce::String& error,
                                                         UntrustedXmlLimits limits = {});

    /** As above, for `numBytes` bytes of UTF-8 text (not null-terminated; trailing zero bytes are
    ignored, a zero byte inside the text is an error). `utf8` may be null only when numBytes is 0. */
    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* utf8, size_t numBytes, juce::String& error,
                                                         UntrustedXmlLimits limits = {});

    /** Reads the binary wrapping of juce::AudioProcessor::copyXmlToBinary: a little-endian magic
    number 0x21324356, a little-endian 32-bit text length, the UTF-8 text and a zero byte. The
    declared length is checked against the bytes actually present before anything is read, then
    the text goes through parseUntrustedXml. Any thread; allocates. */
    std::unique_ptr<juce::XmlElement> parseUntrustedBinaryXml (const void* data, size_t numBytes, juce::String& error,
                                                               UntrustedXmlLimits limits = {});

    /** The file's bytes through parseUntrustedXml. A file larger than `limits.maxBytes` is refused
    without being read; so is one that cannot be read. Any thread; allocates. */
    std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file, juce::String& error,
                                                             UntrustedXmlLimits limits = {});

} // namespace qx
