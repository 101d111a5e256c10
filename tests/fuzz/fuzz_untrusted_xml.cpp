// The loader for XML from outside, under every document reader: the input as UTF-8 text
// (parseUntrustedXml) and as the binary wrapping of a host chunk (parseUntrustedBinaryXml).
#include "tests/fuzz/FuzzSupport.h"

#include "framework/state/UntrustedXml.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String error;
    (void) qx::parseUntrustedXml (data, size, error);
    (void) qx::parseUntrustedBinaryXml (data, size, error);
    qx::UntrustedXmlLimits tight;
    tight.maxDepth = 8;
    tight.maxBytes = 4096;
    (void) qx::parseUntrustedXml (data, size, error, tight);
    return 0;
}
