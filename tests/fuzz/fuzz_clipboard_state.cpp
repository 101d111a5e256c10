// The clipboard's state paste: the input is the clipboard's text. The toolbar reads it with the
// loader for outside XML, takes it only with an "effect" child naming an effect of the catalog,
// has the current setup's state reader check it, then hands it to the core as a host chunk; this
// target runs the same steps on the same library calls (the toolbar itself needs an editor).
#include "tests/fuzz/FuzzSupport.h"

#include "framework/parameters/PluginCatalog.h"
#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "framework/state/UntrustedXml.h"
#include "presets/database/PresetManager.h"
#include "product/engine/Core.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    Core* core = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    core = rxb2fuzz::startProduct<Core> (createPluginFilter);

    // What "Copy current state" puts on the clipboard.
    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);
    juce::String error;
    if (const auto xml = qx::parseUntrustedBinaryXml (chunk.getData(), chunk.getSize(), error))
    {
        const auto text = xml->toString();
        rxb2fuzz::writeSeed ("copied-state.xml", text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    auto* catalog = qx::PluginResources::getInstance() != nullptr ? qx::PluginResources::getInstance()->getCatalog() : nullptr;

    juce::String error;
    const auto xml = qx::parseUntrustedXml (text, error);
    if (xml == nullptr || catalog == nullptr)
        return 0;

    auto* effect = xml->getChildByName ("effect");
    if (effect == nullptr || ! catalog->hasEffectWithId (effect->getStringAttribute ("id")))
        return 0;

    if (auto* setup = core->currentSetup())
        if (auto reader = setup->createStateReader())
            if (reader->read (*xml, 0).isNotEmpty())
                return 0;

    juce::MemoryBlock chunk;
    qx::PresetManager::wrapBinaryXml (*xml, chunk);
    core->setStateInformation (chunk.getData(), (int) chunk.getSize());
    return 0;
}
