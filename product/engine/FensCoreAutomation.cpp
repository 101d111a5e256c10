#include "product/engine/FensCoreAutomation.h"

#include "framework/core/PluginSetup.h"
#include "framework/parameters/Parameter.h"
#include "product/engine/Setup.h"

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
    auto* setup = owner.currentSetup();
    if (setup == nullptr)
        return;

    // A host value that stands for the setup's (a switch the host set to 0.74 is on) stays the
    // host's: the host reads back what it set.
    const auto current = getValue();
    if (auto* parameter = setup->getParameter (key); parameter != nullptr && parameter->hasNormalisedValue()
                                                      && Setup::standsFor (*parameter, current))
        return;

    // The host is told the setup's value unless a chunk or a value it set on another thread
    // meanwhile has given it a newer one, or its last value has not reached the setup yet. The
    // setup has the value already: nothing goes back to the core.
    const auto target = setup->getParameterNormalisedValue (key);
    if (replaceValueIf (current, target))
        sendValueChangedMessageToListeners (getValue());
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
