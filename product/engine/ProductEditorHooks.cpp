#include "product/engine/ProductEditorHooks.h"

namespace
{
    // Constant-initialised, so a registration made by a static initialiser of the plug-in
    // module always finds it ready.
    ProductEditor registeredEditor;
}

void setProductEditor (const ProductEditor& editor) noexcept
{
    registeredEditor = editor;
}

const ProductEditor& getProductEditor() noexcept
{
    return registeredEditor;
}
