// The VST 2 module's host chunk through effSetChunk: the first input byte chooses a bank chunk
// (isPreset 0, even) or a program chunk (isPreset 1, odd), the rest is the chunk. The module is
// loaded once per process and keeps one instance (its state drifts from input to input).
#include "tests/fuzz/FuzzSupport.h"

namespace
{
    juce::AudioPluginInstance* instance = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance = rxb2fuzz::loadModule (false).release();
    if (instance == nullptr)
        std::abort();

    for (const bool preset : { false, true })
    {
        juce::MemoryBlock chunk;
        chunk.append (preset ? "\x01" : "\x00", 1);
        juce::MemoryBlock bytes;
        if (juce::VSTPluginFormat::getChunkData (instance, bytes, preset))
            chunk.append (bytes.getData(), bytes.getSize());
        rxb2fuzz::writeSeed (preset ? "module-program-chunk" : "module-bank-chunk", chunk.getData(), chunk.getSize());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const bool preset = (data[0] & 1) != 0;
    // A copy of exactly the chunk's bytes, so the sanitizer sees any read past them.
    std::unique_ptr<uint8_t[]> chunk (new uint8_t[juce::jmax ((size_t) 1, size - 1)]);
    std::memcpy (chunk.get(), data + 1, size - 1);
    juce::VSTPluginFormat::setChunkData (instance, chunk.get(), (int) (size - 1), preset);
    rxb2fuzz::processOneBlock (*instance);
    return 0;
}
