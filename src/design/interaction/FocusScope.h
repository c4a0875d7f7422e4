#pragma once

#include <QList>
#include <Qt>

#include <functional>

class QWidget;

namespace vorn::VornFoundation::FocusScope {

// Tab and Shift+Tab inside one part of a window (an open sheet, an open popup), which the window's own focus order
// would leave.

// Leaves a widget out of the stops (a part of the window laid over by another, out of sight).
using Skip = std::function<bool(const QWidget*)>;

// The widgets under `scope` that Tab stops at, in the window's focus order: shown, enabled, taking focus by Tab, not
// handing their focus to a proxy (the proxy is the stop), and no scroll area (what it holds is the stop).
QList<QWidget*> tabStops(const QWidget* scope, const Skip& skip = {});

// Moves the focus to the next (or, with `next` false, the previous) stop under `scope`, wrapping at the ends; from
// outside the scope it goes to the first (or last) stop. False when the scope has no stop.
bool moveFocus(const QWidget* scope, bool next, const Skip& skip = {});

// Gives the focus to the scope's first stop, or to the stop marked with the dynamic property
// "prefersInitialFocus", unless the focus is inside the scope already. False when it has no stop.
bool focusFirst(const QWidget* scope, Qt::FocusReason reason);

// Gives the focus to the scope's first stop (as focusFirst) once the scope is first shown: a popup or popover made
// now and shown later is worked from the keyboard as soon as it is on screen.
void focusFirstWhenShown(QWidget* scope);

// Puts the stops of the regions one after another in the window's focus order, each region's in its own order:
// a screen whose parts were made in another order (or remade later) is gone through in the order it shows. A
// region that is a stop itself (a lone button) is its own stop.
void chainRegions(const QList<QWidget*>& regions);

// Whether the application's focus widget lies under `scope`.
bool holdsFocus(const QWidget* scope);

}  // namespace vorn::VornFoundation::FocusScope
