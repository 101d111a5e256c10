#include "product/editor/ProductEditorHooks.h"

// The module joins the product's editor to its engine while it loads, before a host can make
// the first instance. (A static library's registrar could be left out by the linker; this file
// is compiled into each module itself.)
namespace
{
    const bool editorJoined = []
    {
        joinEditorToEngine();
        return true;
    }();
}
