#pragma once

#include "product/engine/FensCore.h"

/** The product's plug-in object: the family core configured for the tapped delay, its 45 host
    parameters, its bus layouts and its editor content. */
class Core : public FensCore
{
public:
    Core();
    ~Core() override;

    juce::Component* createEditorContent() override;
    int getBuildNumber() override;
    juce::String getBuildRevision() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    /** The host parameters' names, in the host's order (index = position). */
    static const juce::StringArray& getHostParameterNames();

    /** The core's settings: buses "Input" and "Output" (stereo), latency reporting on, no
        transport following and no undo at the end of a gesture. */
    static qx::PluginCore::Settings createSettings();

private:
    JUCE_DECLARE_NON_COPYABLE (Core)
};
