/*
 * Wraps the panel, its resource check, the error label and the look-and-feel in plain functions
 * and gives them to the engine as one ProductEditor, so the engine can call them through that
 * table.
 */
#include "product/editor/ProductEditorHooks.h"

#include "product/editor/AppLookAndFeel.h"
#include "product/editor/Editor.h"
#include "product/editor/ErrorMessageComponent.h"
#include "product/engine/Core.h"

namespace
{
    bool checkResources()
    {
        return Editor::checkGraphicResources();
    }

    juce::Component* createContent (Core& core)
    {
        // Returned as a raw pointer, so whoever receives the panel has to delete it.
        return new Editor (core);
    }

    juce::Component* createErrorMessage (const juce::String& text)
    {
        return createErrorMessageComponent (text);
    }

    std::unique_ptr<juce::LookAndFeel> createLookAndFeel (qx::StuffRepository& repository)
    {
        return std::make_unique<AppLookAndFeel> (repository);
    }
}

ProductEditor getEditorFunctions()
{
    ProductEditor editor;
    editor.checkGraphicResources = checkResources;
    editor.createEditorContent = createContent;
    editor.createErrorMessage = createErrorMessage;
    editor.createLookAndFeel = createLookAndFeel;
    return editor;
}

void joinEditorToEngine()
{
    setProductEditor (getEditorFunctions());
}
