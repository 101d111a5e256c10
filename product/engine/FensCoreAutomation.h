#pragma once

#include "framework/parameters/ParameterKey.h"
#include "framework/core/PluginAutomation.h"
#include "product/engine/FensCore.h"

/** A family host parameter ("fa" + the parameter's name), bound to one key of the core's
    current setup. Built on the message thread while the core registers its parameters. */
class FensCore::Automation : public qx::PluginAutomation
{
public:
    Automation (FensCore& fensCore, const qx::ParameterKey& key);

    bool refersTo (const qx::ParameterKey& key) const override;
    void refreshFromCore() override;
    void applyHostValue (bool changed) override;

    /** The reader's value for this automation's key. Any thread (asks the reader only). */
    bool readStateValue (const qx::PluginSetup::StateReader& reader, float& normalisedValue) const override;

    /** The host's value into the document, through the current setup. */
    void writeStateValue (juce::XmlElement& document, bool asValue) const override;

    /** Takes the setup's current value without telling the host or the core: the setup may
        already carry what "initial.bin" set, and the host must see that, not the default. */
    void registered() override;

    const qx::ParameterKey& getKey() const noexcept { return key; }

private:
    FensCore& owner;
    qx::ParameterKey key;
};
