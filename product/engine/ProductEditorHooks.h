#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Core;
namespace qx
{
    class StuffRepository;
}

// What the product's engine asks of the product's editor (defined in product/editor, which
// stands above the engine; the plug-in and the tests link both).

/** True when every sprite container the panel needs is present and passes its check. */
bool checkProductGraphicResources();

/** The panel's content for the core; the caller owns it. */
juce::Component* createProductEditorContent (Core& core);

/** The label shown in place of the panel; the caller owns it. */
juce::Component* createProductErrorMessage (const juce::String& text);

/** The product's look-and-feel over the repository; the caller owns it. */
std::unique_ptr<juce::LookAndFeel> createProductLookAndFeel (qx::StuffRepository& repository);
