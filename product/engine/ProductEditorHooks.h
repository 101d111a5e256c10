#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Core;
namespace qx
{
    class StuffRepository;
}

/** What the product's engine asks of the product's editor. The editor stands above the engine,
    so the engine never calls into it: whoever joins the two (the plug-in target, or a test that
    needs the panel) hands the editor's functions over with setProductEditor() before the first
    plug-in instance is made. A function left null gives the engine's own stand-in: the
    framework's editor content, a plain error label, no product look-and-feel, and no resource
    check (the resources count as present). Message thread. */
struct ProductEditor
{
    /** True when every sprite container the panel needs is present and passes its check. */
    bool (*checkGraphicResources)() = nullptr;

    /** The panel's content for the core; the caller owns it. */
    juce::Component* (*createEditorContent) (Core& core) = nullptr;

    /** The label shown in place of the panel; the caller owns it. */
    juce::Component* (*createErrorMessage) (const juce::String& text) = nullptr;

    /** The product's look-and-feel over the repository. */
    std::unique_ptr<juce::LookAndFeel> (*createLookAndFeel) (qx::StuffRepository& repository) = nullptr;
};

/** Hands the editor's functions to the engine (replacing any earlier ones). */
void setProductEditor (const ProductEditor& editor) noexcept;

/** The functions handed over, or all null. */
const ProductEditor& getProductEditor() noexcept;
