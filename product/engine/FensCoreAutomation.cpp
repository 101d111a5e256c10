#include "product/engine/FensCoreAutomation.h"

#include "framework/core/PluginSetup.h"

namespace
{
    float defaultFor (FensCore& core, const qx::ParameterKey& key)
    {
        auto* setup = core.currentSetup();
        return setup != nullptr ? setup->getParameterDefaultNormalisedValue (key) : 0.0f;
    }

    juce::String nameFor (FensCore& core, const qx::ParameterKey& key)
    {
        auto* setup = core.currentSetup();
        return setup != nullptr ? setup->getParameterDisplayName (key) : key.getParameterName();
    }
}

FensCore::Automation::Automation (FensCore& fensCore, const qx::ParameterKey& k)
    : qx::PluginAutomation (fensCore, "fa" + k.getParameterName(), nameFor (fensCore, k), defaultFor (fensCore, k)),
      owner (fensCore),
      key (k)
{
}

bool FensCore::Automation::refersTo (const qx::ParameterKey& other) const
{
    return other == key;
}

void FensCore::Automation::refreshFromCore()
{
    if (auto* setup = owner.currentSetup())
        setValueNotifyingHost (setup->getParameterNormalisedValue (key));
}

void FensCore::Automation::applyHostValue (bool)
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool notify = messageManager == nullptr || messageManager->isThisTheMessageThread();
    owner.setParameterNormalisedValue (key, getValue(), notify);
}

bool FensCore::Automation::readStateValue (const qx::PluginSetup::StateReader& reader, float& normalisedValue) const
{
    return reader.getNormalisedValue (key, normalisedValue);
}

void FensCore::Automation::writeStateValue (juce::XmlElement& document, bool asValue) const
{
    if (auto* setup = owner.currentSetup())
        setup->writeHostValue (document, key, getValue(), asValue);
}

void FensCore::Automation::registered()
{
    if (auto* setup = owner.currentSetup())
        setValueSilently (setup->getParameterNormalisedValue (key));
}
