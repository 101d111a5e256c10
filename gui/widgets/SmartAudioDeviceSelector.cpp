/*
 * Keeps an audio device selector tall enough for its children by recomputing the height once at
 * construction and again on each change message from the device manager.
 */
#include "gui/widgets/SmartAudioDeviceSelector.h"

namespace qx
{

    SmartAudioDeviceSelector::SmartAudioDeviceSelector (juce::AudioDeviceManager& manager, int minIn, int maxIn,
                                                        int minOut, int maxOut, bool midiIn,
                                                        bool midiOut, bool stereoPairs, bool hideAdvanced)
        : juce::AudioDeviceSelectorComponent (manager, minIn, maxIn, minOut, maxOut,
                                              midiIn, midiOut, stereoPairs, hideAdvanced),
          deviceManager (manager)
    {
        onChange = [this]
        { fitHeight(); };
        // The JUCE selector is a change listener too, so the cast picks which base to register;
        // the destructor must remove that same pointer.
        deviceManager.addChangeListener (static_cast<DummyChangeListener*> (this));
        fitHeight();
    }

    SmartAudioDeviceSelector::~SmartAudioDeviceSelector()
    {
        deviceManager.removeChangeListener (static_cast<DummyChangeListener*> (this));
    }

    void SmartAudioDeviceSelector::fitHeight()
    {
        int top = 100, bottom = 100;

        for (auto* child : getChildren())
        {
            top = juce::jmin (top, child->getY());
            bottom = juce::jmax (bottom, child->getBottom());
        }

        // Children spanning y 15 to 320 give 335, repeating the top margin below.
        setSize (getWidth(), top + bottom);
    }

} // namespace qx
