#pragma once

#include "gui/editor/ParameterWidgetCarers.h"

namespace qx
{
    /** Moves several parameter sliders together while a link is active: a linking switch
        parameter is on, or exactly the chosen modifier keys are held. Link types: 0 same value,
        1 inverted, 2 the same offset from where each started, 3 the opposite offset. The linker
        opens the host gestures of the sliders it moves; the grabbed slider's own carer keeps its
        gesture and pushes the one undo snapshot. It owns neither the carers nor their widgets
        and must be destroyed before them. Message thread only. */
    class CaredSlidersLinker : public juce::Slider::Listener,
                               public juce::Button::Listener
    {
    public:
        enum LinkType
        {
            sameLink = 0,
            invertedLink = 1,
            relativeLink = 2,
            inverseRelativeLink = 3
        };

        CaredSlidersLinker() = default;
        CaredSlidersLinker (PluginCore& core, const ParameterKey& linkingKey);
        ~CaredSlidersLinker() override;

        void setLinkingParameter (PluginCore& core, const ParameterKey& linkingKey);
        /** The mouse-button flags are removed; 0 means no keys. */
        void setModifierKeys (int modifierFlags) noexcept;
        void setLinkType (int type) noexcept { linkType = type; }
        /** Also keep the tempo-sync switches of the linked parameters equal. */
        void setSyncLink (bool shouldLinkSync) noexcept { syncLink = shouldLinkSync; }

        /** Ignored when the carer is linked already. */
        void addSlider (ParameterSliderCarer* carer);
        /** Ignored when the carer is registered already. */
        void addSyncSwitch (ParameterButtonCarerBase* carer);

        /** Asked at every drag start and value change. */
        bool isLinkActive() const;
        int getGrabbedIndex() const noexcept { return grabbedIndex; }
        float getStartValue (int index) const noexcept { return juce::isPositiveAndBelow (index, entries.size()) ? entries.getReference (index).startValue : -1.0f; }

        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void buttonClicked (juce::Button*) override;
        void buttonStateChanged (juce::Button*) override {}

    private:
        struct Entry
        {
            ParameterSliderCarer* carer = nullptr;
            float startValue = -1.0f;
        };

        void startMovement (juce::Slider* slider);
        void endMovement();
        void setEverySyncSwitch (bool synced);
        static float normalisedValueOf (const ParameterSliderCarer& carer);
        static int kindOf (const ParameterSliderCarer& carer);

        PluginCore* core = nullptr;
        ParameterKey linkingKey;
        int modifierKeys = 0;
        juce::Array<Entry> entries;
        int linkType = sameLink;
        bool syncLink = false;
        juce::Array<ParameterButtonCarerBase*> syncSwitches;
        int grabbedIndex = -1;

        JUCE_DECLARE_NON_COPYABLE (CaredSlidersLinker)
    };
}
