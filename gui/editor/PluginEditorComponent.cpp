/*
 * Couples the editor's size to that of the content the core creates, in both directions. A change
 * in the content reaches updateSize() through the component listener, and a resize of the editor
 * reaches the content through resized(). Both raise one shared counter, so the change one makes
 * does not start the other over again.
 */
#include "gui/editor/PluginEditorComponent.h"

#include "framework/core/PluginCore.h"

namespace qx
{
    PluginEditorComponent::PluginEditorComponent (PluginCore& core)
        : juce::AudioProcessorEditor (core.getProcessor())
    {
        dismissModalComponents();
        content.reset (core.createEditorContent());

        if (content != nullptr)
        {
            addAndMakeVisible (*content, 0);
            updateSize();
            content->addComponentListener (this);
        }
        else
        {
            setSize (300, 150);
        }
    }

    PluginEditorComponent::~PluginEditorComponent()
    {
        // Detach before content.reset(), so the content's destruction cannot call back into this
        // half-destroyed editor.
        if (content != nullptr)
            content->removeComponentListener (this);

        dismissModalComponents();
        content.reset();
    }

    void PluginEditorComponent::dismissModalComponents()
    {
        // Each exit removes one entry from the modal stack; the bound keeps a component that
        // refuses to leave from stalling the host.
        for (int guard = 0; guard < 256; ++guard)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (modal == nullptr)
                break;

            modal->exitModalState (0);
        }
    }

    void PluginEditorComponent::paint (juce::Graphics& g)
    {
        g.fillAll (backgroundColour);
    }

    void PluginEditorComponent::setBackgroundColour (juce::Colour colour)
    {
        backgroundColour = colour;
        repaint();
    }

    void PluginEditorComponent::componentMovedOrResized (juce::Component&, bool, bool)
    {
        updateSize();
    }

    void PluginEditorComponent::updateSize()
    {
        const ScopedCounter<int> busy (reentrancy);

        if (content == nullptr)
            return;

        // The area includes the content's transform: 400 x 300 at the origin, scaled by 1.5, gives
        // an editor of 600 x 450.
        const auto area = getLocalArea (content.get(), content->getLocalBounds());
        setSize (juce::jmax (1, area.getRight()), juce::jmax (1, area.getBottom()));
    }

    void PluginEditorComponent::resized()
    {
        // Read before the counter goes up: 0 means an outside resize, more means setSize() in
        // updateSize() led here.
        const auto before = reentrancy;
        const ScopedCounter<int> busy (reentrancy);

        if (before > 0 || content == nullptr)
            return;

        // The inverse mapping: 600 x 450 at scale 1.5 gives bounds of 400 x 300.
        content->setBounds (content->getLocalArea (this, getLocalBounds()));
    }
}
