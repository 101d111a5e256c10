#include "product/editor/family/FensToolbar.h"

// The preset commands behind the toolbar's buttons. The preset dialogs, the preset menu, the
// stepping through bank 0, the banks-and-presets panel and the burger menu come with their own
// change; until then the buttons are laid out and routed but do nothing.

void FensToolbar::stepPreset (bool) {}
void FensToolbar::savePreset() {}
void FensToolbar::savePresetAs() {}
void FensToolbar::showPresetMenu() {}
void FensToolbar::showBurgerMenu() {}
