#pragma once

#include "framework/parameters/PluginCatalog.h"

/** The product's catalog: one effect, "PW_RXB2" ("RXB-2", model type 414), with its 48
    parameters: the power switch, the tapped-delay model's 44 rows and the panel's three link
    switches. Built once per process by the resources; setups take copies (createEffect).
    Construction allocates; message thread. */
class Catalog : public qx::PluginCatalog
{
public:
    Catalog();

    /** The effect's id, name and model type number. */
    static constexpr const char* effectId = "PW_RXB2";
    static constexpr const char* effectName = "RXB-2";
    static constexpr int effectTypeNumber = 414;
};
