// The product's state document reader. The first input byte chooses the way in, the rest is the
// document: 0 the host chunk (the core's setStateInformation), 1 a state in memory applied to the
// setup only (loadStateFromMemory, as presets are), 2 the initial state file a new instance reads
// when it starts (the default state is written, then the initial one is read through
// loadStateFromFile). One core lives for the whole process, so the resources are made once.
#include "tests/fuzz/FuzzSupport.h"

#include "framework/core/PluginResources.h"
#include "product/engine/Core.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    Core* core = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    core = rxb2fuzz::startProduct<Core> (createPluginFilter);

    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);
    for (const char way : { '\0', '\1', '\2' })
    {
        juce::MemoryBlock seed (&way, 1);
        seed.append (chunk.getData(), chunk.getSize());
        rxb2fuzz::writeSeed ("state-" + juce::String ((int) way), seed.getData(), seed.getSize());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // Exactly the document's bytes, so the sanitizer sees any read past them.
    const juce::MemoryBlock document (data + 1, size - 1);

    switch (data[0] % 3)
    {
        case 0:
            core->setStateInformation (document.getData(), (int) document.getSize());
            break;
        case 1:
            core->loadStateFromMemory (document.getData(), (int) document.getSize(), 1);
            break;
        default:
        {
            const auto initial = core->getInitialStateFile();
            rxb2fuzz::writeInput (initial, data + 1, size - 1);
            std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
            initial.deleteFile();
            break;
        }
    }
    return 0;
}
