#include "product/editor/ProductEditorHooks.h"

// The engine tests check the panel's content and look-and-feel too: join the editor to the
// engine as the plug-in modules do when they load.
namespace
{
    const bool editorJoined = [] {
        joinEditorToEngine();
        return true;
    }();
}
