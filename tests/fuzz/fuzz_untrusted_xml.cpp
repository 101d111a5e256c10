// The loader for XML from outside, under every document reader: the input as UTF-8 text
// (parseUntrustedXml) and as the binary wrapping of a host chunk (parseUntrustedBinaryXml).
// A document the loader accepts must read as JUCE's own parser reads it, whenever that parser
// reads it without a fault: the stored documents were written for it, and the properties files
// still go through it once the loader has accepted them.
#include "tests/fuzz/FuzzSupport.h"

#include "framework/state/UntrustedXml.h"

#include <cstdio>

namespace
{
    void expectAsJuceReadsIt (const uint8_t* data, size_t size, const juce::XmlElement& ours)
    {
        const auto* text = reinterpret_cast<const char*> (data);

        if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        {
            text += 3;
            size -= 3;
        }

        while (size > 0 && text[size - 1] == 0)
            --size;

        juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
        const auto theirs = document.getDocumentElement();

        if (theirs == nullptr || document.getLastParseError().isNotEmpty())
            return;

        if (! ours.isEquivalentTo (theirs.get(), false) || ours.toString() != theirs->toString())
        {
            std::fprintf (stderr, "The loader's tree differs from JUCE's:\n%s\n---\n%s\n", ours.toString().toRawUTF8(),
                          theirs->toString().toRawUTF8());
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    if (const auto xml = qx::parseUntrustedXml (data, size, error))
        expectAsJuceReadsIt (data, size, *xml);
    (void) qx::parseUntrustedBinaryXml (data, size, error);
    qx::UntrustedXmlLimits tight;
    tight.maxDepth = 8;
    tight.maxBytes = 4096;
    (void) qx::parseUntrustedXml (data, size, error, tight);
    return 0;
}
