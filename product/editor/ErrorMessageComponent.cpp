/*
 * Sizes the label from its text: as wide as the widest line and as tall as all line heights
 * together, plus the border.
 */
#include "product/editor/ErrorMessageComponent.h"

juce::Component* createErrorMessageComponent (const juce::String& text)
{
    const juce::Font font (20.0f, juce::Font::bold);

    auto* label = new juce::Label ("error message", text);
    label->setFont (font);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xFF8B0000));
    label->setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    label->setBorderSize (juce::BorderSize<int> (40));
    label->setJustificationType (juce::Justification::centredLeft);

    float width = 0.0f, height = 0.0f;
    for (const auto& line : juce::StringArray::fromTokens (text, "\n", {}))
    {
        width = juce::jmax (width, font.getStringWidthFloat (line));
        height += font.getHeight();
    }

    // The 80 is the 40-pixel border on two sides; rounding up keeps a fraction of a pixel from
    // cutting the text, so 200.3 becomes 281.
    label->setBounds (0, 0, (int) std::ceil (width) + 80, (int) std::ceil (height) + 80);
    return label;
}
