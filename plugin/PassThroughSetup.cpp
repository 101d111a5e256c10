/*
 * Copies input channels to output channels and keeps no settings; until prepare() has stored the
 * channel counts, process() writes nothing.
 */
#include "PassThroughSetup.h"

std::unique_ptr<juce::XmlElement> PassThroughSetup::saveXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("setup");
    xml->setAttribute ("version", 1);
    return xml;
}

void PassThroughSetup::loadXml (juce::String& error, const juce::XmlElement& xml, int)
{
    if (! xml.hasTagName ("setup"))
        error = "wrong setup tag";
}

void PassThroughSetup::prepare (float, int numInputChannels, int numOutputChannels)
{
    numInputs = numInputChannels;
    numOutputs = numOutputChannels;
}

void PassThroughSetup::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        // Without this test the index would be -1. Extra outputs repeat the last input: one input
        // and two outputs gives input 0 twice.
        if (numInputs > 0)
            juce::FloatVectorOperations::copy (outputs[ch], inputs[juce::jmin (ch, numInputs - 1)], numSamples);
        else
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);
    }
}
