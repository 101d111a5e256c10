#pragma once

#include "product/engine/ProductEditorHooks.h"

/** The editor's side of the engine's ProductEditor: the panel, the resource check, the error
    label and the product look-and-feel. */
ProductEditor getEditorFunctions();

/** Hands getEditorFunctions() to the engine. Call it before the first plug-in instance is made
    (the plug-in module does it while it loads). */
void joinEditorToEngine();
