// The VST 2 module's host chunk through effSetChunk: the first input byte chooses a bank chunk
// (isPreset 0, even) or a program chunk (isPreset 1, odd), the rest is the chunk. The module is
// loaded once per process by a minimal host of its own (JUCE's VST 2 hosting over fst-dev hands
// the module a pin-properties struct shorter than the one JUCE's wrapper writes, which the
// sanitizer reports before any chunk is given), and keeps one instance (its state drifts from
// input to input, as a host's would).
#include "tests/fuzz/FuzzSupport.h"

#include <dlfcn.h>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffectx.h"
}

namespace
{
    Vst2::AEffect* effect = nullptr;

    Vst2::t_fstPtrInt hostCallback (Vst2::AEffect*, int opcode, int, Vst2::t_fstPtrInt, void*, float)
    {
        switch (opcode)
        {
            case Vst2::audioMasterVersion: return 2400;
            case Vst2::audioMasterGetSampleRate: return 44100;
            case Vst2::audioMasterGetBlockSize: return 512;
            case Vst2::audioMasterGetCurrentProcessLevel: return 4; // offline: a chunk lands at once
            default: return 0;
        }
    }

    Vst2::t_fstPtrInt dispatch (int opcode, int index, Vst2::t_fstPtrInt value, void* ptr, float opt)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void processOneBlock()
    {
        float left[64] {}, right[64] {};
        float* channels[2] = { left, right };
        effect->processReplacing (effect, channels, channels, 64);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    rxb2fuzz::installProduct();

    auto* module = dlopen (RXB2_FUZZ_VST2_MODULE, RTLD_NOW | RTLD_LOCAL);
    using Entry = Vst2::AEffect* (*) (Vst2::audioMasterCallback);
    auto entry = module != nullptr ? reinterpret_cast<Entry> (dlsym (module, "VSTPluginMain")) : nullptr;
    effect = entry != nullptr ? entry (hostCallback) : nullptr;
    if (effect == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", RXB2_FUZZ_VST2_MODULE, module == nullptr ? dlerror() : "no effect");
        std::abort();
    }

    // Offline, as the JUCE-hosted module tests run it: the plug-in applies a chunk at once.
    dispatch (Vst2::effOpen, 0, 0, nullptr, 0.0f);
    dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch (Vst2::effSetBlockSize, 0, 512, nullptr, 0.0f);
    dispatch (Vst2::effSetProcessPrecision, 0, Vst2::kVstProcessPrecision32, nullptr, 0.0f);
    dispatch (Vst2::effMainsChanged, 0, 1, nullptr, 0.0f);

    for (const bool preset : { false, true })
    {
        void* data = nullptr;
        const auto size = dispatch (Vst2::effGetChunk, preset ? 1 : 0, 0, &data, 0.0f);
        juce::MemoryBlock seed (preset ? "\x01" : "\x00", 1);
        if (data != nullptr && size > 0)
            seed.append (data, (size_t) size);
        rxb2fuzz::writeSeed (preset ? "module-program-chunk" : "module-bank-chunk", seed.getData(), seed.getSize());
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
    dispatch (Vst2::effSetChunk, preset ? 1 : 0, (Vst2::t_fstPtrInt) (size - 1), chunk.get(), 0.0f);
    processOneBlock();
    return 0;
}
