#include "product/editor/family/FensScribbleComponent.h"

#include "product/editor/family/FensEditor.h"

FensScribbleComponent::FensScribbleComponent (int id, FensEditor& owner)
    : juce::Component ("scribble"), scribbleId (id), editor (owner)
{
}

void FensScribbleComponent::updateFromScribble()
{
    auto* setup = editor.getFensCore().getCurrentSetup();
    const auto* scribble = setup != nullptr ? setup->getScribble (scribbleId) : nullptr;
    if (scribble == nullptr)
        return;

    text = scribble->text;
    const auto height = juce::jmax (1, juce::roundToInt (scribble->height));
    const juce::Font font (0.75f * (float) height);
    const auto width = juce::jmax (height, (int) std::ceil (font.getStringWidthFloat (text)) + height / 2);
    setBounds (scribble->x, scribble->y, width, height);
    repaint();
}

void FensScribbleComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff3e9a6));
    g.setColour (juce::Colour (0xff282828));
    g.setFont (juce::Font (0.75f * (float) getHeight()));
    g.drawText (text, getLocalBounds().reduced (getHeight() / 4, 0), juce::Justification::centred, true);
}
