#include "editor/view/PanelKeyboardHandOff.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/interaction/FocusScope.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace vorn {

PanelKeyboardHandOff::PanelKeyboardHandOff(QWidget* owner, QString pageName,
                                           std::function<QWidget*(QWidget* page)> scopeOf)
    : QObject(owner), m_owner(owner), m_pageName(std::move(pageName)), m_scopeOf(std::move(scopeOf)) {}

PanelKeyboardHandOff::~PanelKeyboardHandOff() { stopWaiting(); }

void PanelKeyboardHandOff::opened() {
  assertMainThread();
  if (!VornFoundation::KeyboardFocusIndicator::lastInputWasKey()) return;
  // Opened by a menu's row while the menu still holds the keyboard, the control behind the menu is the one it goes
  // back to. The menu's close would give it back there first, told to a screen reader on its way to the panel: the
  // control lets go of it quietly, and the panel takes it from the menu.
  QWidget* const menu = QApplication::activePopupWidget();
  QWidget* focus = menu ? m_owner->window()->focusWidget() : QApplication::focusWidget();
  m_before = focus && focus->window() == m_owner->window() ? focus : nullptr;
  if (menu && m_before) m_before->clearFocus();
  m_scope = nullptr;
  // The page is built by the panel's next refresh, and shown once the panel is: until then it is waited for.
  for (QWidget* page : m_owner->findChildren<QWidget*>(m_pageName)) {
    if (page->isVisible()) return take(page);
  }
  if (!m_waiting) qApp->installEventFilter(this);
  m_waiting = true;
}

void PanelKeyboardHandOff::closed() {
  assertMainThread();
  stopWaiting();
  const QPointer<QWidget> before = std::exchange(m_before, nullptr);
  const QPointer<QWidget> scope = std::exchange(m_scope, nullptr);
  if (!scope) return;
  // The keyboard moved on from the panel (a click elsewhere, Tab out of it) stays where it went.
  QWidget* focus = QApplication::focusWidget();
  if (focus && !scope->isAncestorOf(focus) && focus != scope) return;
  if (before && VornFoundation::isInSight(before) && before->isEnabled()) {
    before->setFocus(Qt::OtherFocusReason);
  } else if (focus) {
    // Out of the closing panel rather than on to whatever follows it in the window.
    focus->clearFocus();
  }
}

bool PanelKeyboardHandOff::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && m_waiting && watched->isWidgetType()) {
    // A page made inside a hidden panel is sent its own Show when the panel shows, its controls shown already.
    auto* page = static_cast<QWidget*>(watched);
    if (page->objectName() == m_pageName && page->isVisible() && m_owner->isAncestorOf(page)) take(page);
  }
  return QObject::eventFilter(watched, event);
}

void PanelKeyboardHandOff::take(QWidget* page) {
  stopWaiting();
  QWidget* scope = m_scopeOf ? m_scopeOf(page) : page;
  m_scope = scope ? scope : page;
  VornFoundation::FocusScope::focusFirst(page, Qt::OtherFocusReason);
}

void PanelKeyboardHandOff::stopWaiting() {
  if (!m_waiting) return;
  m_waiting = false;
  qApp->removeEventFilter(this);
}

}  // namespace vorn
