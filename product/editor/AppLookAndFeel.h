#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{
    class StuffRepository;
}

/** The product's look-and-feel for the standard widgets that are not drawn from sprite
    containers: dark, light grey text, an orange accent; its typefaces come from the skin
    archive's fonts. Registered under "/interface" with the process-wide resources. */
class AppLookAndFeel : public juce::LookAndFeel_V2
{
public:
    explicit AppLookAndFeel (qx::StuffRepository& repository);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    qx::StuffRepository& repository;
};
