// The VST 3 module's host chunk: the input is what a host hands back from its project, given to
// the module's own entry through JUCE's VST 3 hosting, which calls IComponent::setState and then
// the controller's setComponentState with the same bytes. The module is loaded once per process
// and keeps one instance (its state drifts from input to input, as a host's would).
#include "tests/fuzz/FuzzSupport.h"

namespace
{
    juce::AudioPluginInstance* instance = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance = rxb2fuzz::loadVst3Module().release();
    if (instance == nullptr)
        std::abort();

    // The host's own wrapping of the module's first chunk.
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        std::abort();

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    rxb2fuzz::writeSeed ("module-chunk", chunk.getData(), chunk.getSize());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // JUCE's host keeps the component's chunk as base64 in its "VST3PluginState" document; no
    // controller state, so the component's bytes are all the module is given.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);

    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    rxb2fuzz::processOneBlock (*instance);
    return 0;
}
