#include "product/editor/AppLookAndFeel.h"

#include "gui/skin/StuffRepository.h"

AppLookAndFeel::AppLookAndFeel (qx::StuffRepository& r)
    : repository (r)
{
    const juce::Colour text (0xffdddddd), accent (0xffff8800), background (0xff282828);

    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::TextButton::buttonColourId, background.brighter (0.1f));
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, accent);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, accent);
    setColour (juce::ComboBox::backgroundColourId, background);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::PopupMenu::backgroundColourId, background);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::AlertWindow::backgroundColourId, background);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::TooltipWindow::backgroundColourId, background);
    setColour (juce::TooltipWindow::textColourId, text);
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::TextEditor::backgroundColourId, background);
    setColour (juce::TextEditor::textColourId, text);
}

juce::Typeface::Ptr AppLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    juce::String name ("Myriad Pro Regular");
    if (font.isBold())
        name = "Myriad Pro Bold";

    if (repository.hasTypeface (name))
        return repository.getTypeface (name);

    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}
