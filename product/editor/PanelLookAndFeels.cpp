#include "product/editor/PanelLookAndFeels.h"

#include "product/editor/SkinRegistry.h"

// Each look-and-feel is constructed after its archive (the getter opens it first), so at module
// unload it is destroyed before the archive it draws from.
namespace panelLaF
{
#define RXB2_PANEL_DEFINE_KNOB(id)                                    \
    qx::box::KnobLaF& id()                                            \
    {                                                                 \
        static qx::box::KnobLaF lookAndFeel (skin::id::getArchive()); \
        return lookAndFeel;                                           \
    }
#define RXB2_PANEL_DEFINE_SWITCH(id, kind)                                    \
    qx::box::SwitchLaF& id()                                                  \
    {                                                                         \
        static qx::box::SwitchLaF lookAndFeel (skin::id::getArchive(), kind); \
        return lookAndFeel;                                                   \
    }
    RXB2_PANEL_KNOBS (RXB2_PANEL_DEFINE_KNOB)
    RXB2_PANEL_SWITCHES (RXB2_PANEL_DEFINE_SWITCH)
#undef RXB2_PANEL_DEFINE_KNOB
#undef RXB2_PANEL_DEFINE_SWITCH
}
