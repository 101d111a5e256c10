#pragma once

// A setup whose engine passes its input through: the plug-in's setup until the product's own
// setup takes its place.
#include "framework/PluginSetup.h"

class PassThroughSetup final : public qx::PluginSetup,
                               private qx::PluginSetup::Engine
{
public:
    PassThroughSetup() = default;

    qx::Parameter* getParameter (const qx::ParameterKey&) override  { return nullptr; }
    std::unique_ptr<juce::XmlElement> saveXml() override;
    void loadXml (juce::String& error, const juce::XmlElement& xml, int mode) override;
    qx::PluginSetup::Engine* getEngine() override  { return this; }

private:
    /** Audio thread: output channel i takes input channel min(i, inputs - 1); silence without
        inputs. Allocates nothing. */
    void process (float* const* outputs, const float* const* inputs, int numSamples) override;
    void prepare (float sampleRate, int numInputChannels, int numOutputChannels) override;

    int numInputs = 0, numOutputs = 0;
};
