#pragma once

#include <QPalette>
#include <QString>


class QAbstractScrollArea;
class QScrollBar;

namespace vorn::VornFoundation {

// The application's dark look for the parts that Qt draws itself: embedded Qt widgets (line edits, lists, menus),
// tooltips and scroll bars. The library's own controls paint only with the Palette; this keeps the rest matching.

// A QPalette built from Palette colours (disabled texts in textTertiary).
QPalette darkPalette();

// Switches the running application to the Fusion style with darkPalette(). Call once at launch, before the first
// window is made.
void applyDarkLook();

// The dark interface's scroll bar, whatever style or palette the screen around it set: a thin rounded thumb on no
// track, brighter under the pointer. The style's own scroll bar is a light groove and handle that stand out in the
// dark interface.
void applyDarkScrollBar(QScrollBar* bar);
// Both scroll bars of `area`.
void applyDarkScrollBars(QAbstractScrollArea* area);
// The dark scroll bar with the accessible name a screen reader announces (for example "Export settings").
void styleDarkScrollBar(QScrollBar* bar, const QString& accessibleName);

}  // namespace vorn::VornFoundation
