#pragma once

#include "gui/lookandfeel/BoxLookAndFeels.h"

/*  The look-and-feels of the front panel's knobs and switches: one per sprite container the
    panel draws a knob or switch from, each a function-local static built on first use (which
    opens its container) and kept until the module unloads, so every editor and every instance
    of the process shares them. Message thread.

    The lists give each container's getter name and, for switches, the kind that chooses the
    images drawn while the switch is on and off (0 "on"/"off", 2 "up"/"down", 3 "down"/"up",
    5 "right"/"left").
*/

// clang-format off
#define RXB2_PANEL_KNOBS(X) \
    X (input_level) X (output_dry_l) X (output_dry_r) X (output_wet_l) X (output_wet_r) X (output_level) \
    X (output_age) X (tap_quantize) X (regen_level) X (regen_hi_cut) X (regen_tap) X (delay_fixed) \
    X (delay_mix) X (delay_sweep) X (delay_sweep_mod)

#define RXB2_PANEL_TAP_SWITCHES(X, n) \
    X (tap_row##n##_left_assign, 5) X (tap_row##n##_right_assign, 5) \
    X (tap_row##n##_left_powerL, 0) X (tap_row##n##_left_powerR, 0) \
    X (tap_row##n##_right_powerL, 0) X (tap_row##n##_right_powerR, 0)

#define RXB2_PANEL_SWITCHES(X) \
    X (input_mode_sw, 3) \
    X (regen_power_sw, 2) X (output_link_dry_sw, 2) X (output_link_wet_sw, 2) X (tap_link_sw, 2) \
    RXB2_PANEL_TAP_SWITCHES (X, 1) RXB2_PANEL_TAP_SWITCHES (X, 2) RXB2_PANEL_TAP_SWITCHES (X, 3) \
    RXB2_PANEL_TAP_SWITCHES (X, 4) RXB2_PANEL_TAP_SWITCHES (X, 5) RXB2_PANEL_TAP_SWITCHES (X, 6)
// clang-format on

namespace panelLaF
{
#define RXB2_PANEL_DECLARE_KNOB(id) qx::box::KnobLaF& id();
#define RXB2_PANEL_DECLARE_SWITCH(id, kind) qx::box::SwitchLaF& id();
    RXB2_PANEL_KNOBS (RXB2_PANEL_DECLARE_KNOB)
    RXB2_PANEL_SWITCHES (RXB2_PANEL_DECLARE_SWITCH)
#undef RXB2_PANEL_DECLARE_KNOB
#undef RXB2_PANEL_DECLARE_SWITCH
}
