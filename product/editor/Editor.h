#pragma once

/** The product's panel. */
class Editor
{
public:
    /** True when every sprite container the panel needs is present in the installation folder's
        "assets_box" and passes its size and digest check (the answers are cached per file).
        Points the process-wide container folder there first. Message thread. */
    static bool checkGraphicResources();
};
