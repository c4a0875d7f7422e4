#pragma once

#include <QPalette>

namespace vorn::VornFoundation {

// The application's dark look for the parts that Qt draws itself: embedded Qt widgets (line edits, lists, menus),
// tooltips and scroll bars. The library's own controls paint only with the Palette; this keeps the rest matching.

// A QPalette built from Palette colours (disabled texts in textTertiary).
QPalette darkPalette();

// Switches the running application to the Fusion style with darkPalette(). Call once at launch, before the first
// window is made.
void applyDarkLook();

}  // namespace vorn::VornFoundation
