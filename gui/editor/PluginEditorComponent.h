#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qx
{
    class PluginCore;

    /** Adds one to an int while it lives. */
    template <typename Type>
    class ScopedCounter
    {
    public:
        explicit ScopedCounter (Type& counterToRaise) noexcept : counter (counterToRaise) { ++counter; }
        ~ScopedCounter() { --counter; }

    private:
        Type& counter;
        JUCE_DECLARE_NON_COPYABLE (ScopedCounter)
    };

    /** The window the host opens: shows the content the core supplies as its only child and
        keeps its own size equal to the content's bounds after the content's transform, so a
        content that scales itself resizes the host window. A host resize maps back into the
        content's coordinates. Message thread only. */
    class PluginEditorComponent : public juce::AudioProcessorEditor,
                                  private juce::ComponentListener
    {
    public:
        /** Dismisses any open modal component, then asks the core for its content and owns it. */
        explicit PluginEditorComponent (PluginCore& core);
        ~PluginEditorComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        void setBackgroundColour (juce::Colour colour);
        juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

        juce::Component* getContent() const noexcept { return content.get(); }

        /** Ends the modal state of every modal component (result 0) until none is left. */
        static void dismissModalComponents();

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void updateSize();

        std::unique_ptr<juce::Component> content;
        juce::Colour backgroundColour { 0xff000000 };
        int reentrancy = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorComponent)
    };
}
