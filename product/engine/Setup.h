#pragma once

#include "product/engine/FensSetup.h"

namespace qx
{
    class PluginCatalog;
}

/** The product's setup: the tapped delay "PW_RXB2" (model type 414) and the "setup" element of
    the state document. The three panel-only link switches never reach the engine. */
class Setup : public FensSetup
{
public:
    /** A setup over the process-wide catalog (the product's Catalog when the resources are
        ready, otherwise one built for this process). Message thread. */
    Setup();

    /** A setup over a given catalog. */
    explicit Setup (const qx::PluginCatalog& catalog);

    ~Setup() override;

    qx::Parameter* getParameter (const qx::ParameterKey& key) override;
    void pushParameterToEngine (const qx::ParameterKey& key) override;
    std::unique_ptr<juce::XmlElement> saveXml() override;

    /** Reads a "setup" element. Everything is checked before anything changes: on an error the
        setup (scribbles, tempo and parameters) is left exactly as it was and `error` holds the
        reason. */
    void loadXml (juce::String& error, const juce::XmlElement& xml, int mode) override;

    /** A reader over a copy of this setup's parameters alone (no model): it accepts and refuses
        what loadXml does and gives the values of the parameters a document holds. */
    std::unique_ptr<qx::PluginSetup::StateReader> createStateReader() override;

    /** Writes the host's value into the key's "parameter" element: as its "user_value" when
        `asValue`, and as "host_value" whenever the parameter's own normalised value differs
        from it (the reader gives the host that value back while the element's value is the
        one it stands for). Any thread: it reads only the document and a copy of the
        parameters that nothing changes, never the setup's own values. */
    void writeHostValue (juce::XmlElement& document, const qx::ParameterKey& key, float normalisedValue, bool asValue) override;

    /** True when setting `normalisedValue` leaves the parameter's value as it is: the host's
        value stands for the parameter's (a switch's 0.74 for "on"). */
    static bool standsFor (const qx::Parameter& parameter, float normalisedValue);

    /** The model's input level in dB (meter 0). Message thread; reads what the model wrote. */
    float getInputLevel();

    /** Tap n's (0..5) delay in seconds. */
    float getTapDelayTime (int n);

    /** Sends every parameter's value to the engine, in the effect's order, as one parameter set:
        the model takes them all at the same block start. */
    void pushAllParameters();

    /** The id of the one effect this product offers. */
    static constexpr const char* effectId = "PW_RXB2";

private:
    void build (const qx::PluginCatalog& catalog);

    // The effect as built, never changed afterwards: the parameters' kinds and conversions
    // for writeHostValue, which a save on a host's thread calls while the message thread
    // changes the setup's own parameters.
    std::unique_ptr<const qx::Effect> parameterForms;

    JUCE_DECLARE_NON_COPYABLE (Setup)
};
