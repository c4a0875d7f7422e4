#include "design/interaction/FocusScope.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QWidget>

namespace vorn::VornFoundation::FocusScope {

namespace {

// Lives as a child of the scope until the scope first shows.
class FocusOnFirstShow final : public QObject {
 public:
  explicit FocusOnFirstShow(QWidget* scope) : QObject(scope) { scope->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      focusFirst(static_cast<QWidget*>(watched), Qt::OtherFocusReason);
      deleteLater();
    }
    return false;
  }
};

// Scrolls every scroll area that holds `control` to bring it into view, the innermost first: a control given the
// focus by the program, not by Tab, is not scrolled to by the scroll area itself.
void scrollIntoView(QWidget* control) {
  for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(control)) {
      area->ensureWidgetVisible(control, 0, 0);
    }
    if (up->isWindow()) break;
  }
}

}  // namespace

QList<QWidget*> tabStops(const QWidget* scope, const Skip& skip) {
  QList<QWidget*> stops;
  if (!scope) return stops;
  QWidget* window = scope->window();
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (!scope->isAncestorOf(w) || w->focusProxy()) continue;
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible()) continue;
    // A scroll area is no control: what it holds is, and a stop inside scrolls itself into view.
    if (qobject_cast<const QScrollArea*>(w)) continue;
    if (skip && skip(w)) continue;
    stops.append(w);
  }
  return stops;
}

void chainRegions(const QList<QWidget*>& regions) {
  // Hidden stops too: a region is ordered once, before it shows, and its parts that show later keep their place.
  // Only the stops move: a field's frame that hands its focus to the field stays where it was made, and the window's
  // own Tab, meeting it there, goes back to its field. A screen ordered this way goes round with moveFocus() (its
  // sheet's, or its own focusNextPrevChild()), which knows the frames are no stops.
  QWidget* previous = nullptr;
  for (const QWidget* region : regions) {
    if (!region) continue;
    QWidget* window = region->window();
    QList<QWidget*> stops;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
      const bool inRegion = w == region || region->isAncestorOf(w);
      if (inRegion && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)) stops.append(w);
    }
    for (QWidget* stop : stops) {
      if (previous) QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
  }
}

bool holdsFocus(const QWidget* scope) {
  QWidget* focus = QApplication::focusWidget();
  return scope && focus && (focus == scope || scope->isAncestorOf(focus));
}

bool moveFocus(const QWidget* scope, bool next, const Skip& skip) {
  const QList<QWidget*> stops = tabStops(scope, skip);
  if (stops.isEmpty()) return false;
  QWidget* focus = QApplication::focusWidget();
  qsizetype at = stops.indexOf(focus);
  if (at < 0 && focus && scope->isAncestorOf(focus)) {
    // The focus sits on a widget that is no stop itself (a skipped one, a click-only one): the stops go on from
    // its place in the window's focus order.
    for (QWidget* w = next ? focus->nextInFocusChain() : focus->previousInFocusChain(); w && w != focus;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
      const qsizetype found = stops.indexOf(w);
      if (found >= 0) {
        stops.at(found)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
    }
  }
  qsizetype to = 0;
  if (at < 0) {
    to = next ? 0 : stops.size() - 1;
  } else {
    to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
  }
  stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool focusFirst(const QWidget* scope, Qt::FocusReason reason) {
  if (holdsFocus(scope)) return true;
  const QList<QWidget*> stops = tabStops(scope);
  if (stops.isEmpty()) return false;
  QWidget* chosen = stops.constFirst();
  for (QWidget* stop : stops) {
    if (stop->property("prefersInitialFocus").toBool()) {
      chosen = stop;
      break;
    }
  }
  chosen->setFocus(reason);
  scrollIntoView(chosen);
  return true;
}

void focusFirstWhenShown(QWidget* scope) {
  if (scope) new FocusOnFirstShow(scope);
}

}  // namespace vorn::VornFoundation::FocusScope
