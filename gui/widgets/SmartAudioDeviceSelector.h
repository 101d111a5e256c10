#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace qx
{

    /** A change listener that does nothing unless given something to do. */
    class DummyChangeListener : public juce::ChangeListener
    {
    public:
        std::function<void()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            if (onChange)
                onChange();
        }
    };

    /** An audio device selector that keeps its height fitted to its children. Message thread. */
    class SmartAudioDeviceSelector : public juce::AudioDeviceSelectorComponent,
                                     public DummyChangeListener
    {
    public:
        SmartAudioDeviceSelector (juce::AudioDeviceManager& manager, int minInputChannels, int maxInputChannels,
                                  int minOutputChannels, int maxOutputChannels, bool showMidiInputOptions,
                                  bool showMidiOutputSelector, bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);
        ~SmartAudioDeviceSelector() override;

        /** Height = smallest child top (at most 100) + largest child bottom (at least 100). */
        void fitHeight();

    private:
        juce::AudioDeviceManager& deviceManager;
    };

} // namespace qx
