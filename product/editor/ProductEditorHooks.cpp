#include "product/engine/ProductEditorHooks.h"

#include "product/editor/AppLookAndFeel.h"
#include "product/editor/Editor.h"
#include "product/editor/ErrorMessageComponent.h"
#include "product/engine/Core.h"

bool checkProductGraphicResources()
{
    return Editor::checkGraphicResources();
}

juce::Component* createProductEditorContent (Core& core)
{
    // The skinned panel is not built yet: the framework's own content stands in.
    return core.qx::PluginCore::createEditorContent();
}

juce::Component* createProductErrorMessage (const juce::String& text)
{
    return createErrorMessageComponent (text);
}

std::unique_ptr<juce::LookAndFeel> createProductLookAndFeel (qx::StuffRepository& repository)
{
    return std::make_unique<AppLookAndFeel> (repository);
}
