#include "design/overlay/Popup.h"

#include "design/interaction/FocusScope.h"
#include "design/overlay/PopupPortal.h"

#include <QApplication>
#include <QEvent>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vorn::VornFoundation {

Popup* Popup::attach(QWidget* trigger, PopupOptions options) { return new Popup(trigger, std::move(options)); }

Popup::Popup(QWidget* trigger, PopupOptions options)
    : QObject(trigger),
      m_trigger(trigger),
      m_options(std::move(options)),
      m_popupID(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  m_trigger->setAttribute(Qt::WA_Hover);
  watchAncestors();
  if (m_trigger->isVisible()) measure();
  m_lastPresented = m_options.isPresented.get();
  if (m_lastPresented) presentInPortal();
}

Popup::~Popup() {
  // The trigger going away closes its popup, and can take no focus back: the keyboard leaves the content before the
  // portal would hand it to the trigger being destroyed.
  if (m_content && FocusScope::holdsFocus(m_content)) QApplication::focusWidget()->clearFocus();
  m_content = nullptr;
  dismissInPortal();
}

void Popup::returnFocusToTrigger() {
  if (m_content && FocusScope::holdsFocus(m_content) && m_trigger->isVisible() && m_trigger->isEnabled()) {
    m_trigger->setFocus(Qt::OtherFocusReason);
  }
}

PopupItemGeometry Popup::itemGeometry(const QRectF& frame, Qt::Alignment alignment, const QSizeF& popupOffset) {
  PopupItemGeometry geometry;
  geometry.anchor = frame.translated(popupOffset.width(), 0);
  geometry.interactiveAnchor = frame;
  const bool below = popupOffset.height() >= 0;
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
  if (horizontal & (Qt::AlignLeft | Qt::AlignLeading)) {
    geometry.placement = below ? OverlayPlacement::belowLeading : OverlayPlacement::aboveLeading;
  } else if (horizontal & (Qt::AlignRight | Qt::AlignTrailing)) {
    geometry.placement = below ? OverlayPlacement::belowTrailing : OverlayPlacement::aboveTrailing;
  } else {
    geometry.placement = below ? OverlayPlacement::below : OverlayPlacement::above;
  }
  geometry.gap = std::max(0.0, std::abs(popupOffset.height()) - frame.height());
  return geometry;
}

PopupPortal* Popup::portal() const { return ViewEnvironment::value(m_trigger, Environment::popupPortal).data(); }

void Popup::setOptions(PopupOptions options) {
  m_options = std::move(options);
  refresh();
}

void Popup::refresh() {
  const bool presented = m_options.isPresented.get();
  if (presented == m_lastPresented) return;
  m_lastPresented = presented;
  if (presented)
    presentInPortal();
  else
    dismissInPortal();
}

void Popup::watchAncestors() {
  for (const QPointer<QObject>& watched : m_watched)
    if (watched) watched->removeEventFilter(this);
  m_watched.clear();
  for (QWidget* widget = m_trigger; widget; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
    m_watched.append(widget);
    if (widget->isWindow()) break;
  }
}

QRectF Popup::currentFrame() const {
  QWidget* space = ViewEnvironment::value(m_trigger, Environment::popupCoordinateSpace).data();
  QRectF frame(QPointF(0, 0), QSizeF(m_trigger->size()));
  if (space && (space == m_trigger || space->isAncestorOf(m_trigger))) {
    frame.moveTopLeft(QPointF(m_trigger->mapTo(space, QPoint(0, 0))));
  } else if (space) {
    frame.moveTopLeft(QPointF(space->mapFromGlobal(m_trigger->mapToGlobal(QPoint(0, 0)))));
  } else {
    frame.moveTopLeft(QPointF(m_trigger->mapTo(m_trigger->window(), QPoint(0, 0))));
  }
  return frame;
}

void Popup::measure() {
  const QRectF frame = currentFrame();
  // Reported when first measured and on every change after that.
  if (m_measured && frame == m_anchor) return;
  m_measured = true;
  updateAnchor(frame);
}

void Popup::updateAnchor(const QRectF& frame, bool now) {
  m_anchor = frame;
  PopupPortal* host = portal();
  if (!m_options.isPresented.get() || !host) return;
  // The trigger moved while the keyboard is in the content: most often a choice made there with the keys changed
  // what lies around the trigger, and the popup closes next, giving the keyboard back to the trigger. Moved now, the
  // content would be made anew and the keyboard pass through it on its way; the popup moves once this turn is over,
  // if it is still open.
  if (m_moveWaits && !now) return;
  if (!now && m_content && FocusScope::holdsFocus(m_content)) {
    m_moveWaits = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_moveWaits = false;
          if (m_trigger->isVisible()) updateAnchor(currentFrame(), true);
        },
        Qt::QueuedConnection);
    return;
  }
  m_moveWaits = false;
  if (!host->isPresenting(m_popupID)) {
    presentInPortal();
    return;
  }
  const PopupItemGeometry geometry = itemGeometry(frame, m_options.alignment, m_options.popupOffset);
  PopupOverlayItem item = *host->activeItem();
  const PopupItemGeometry current{item.anchor, item.interactiveAnchor, item.placement, item.gap};
  if (current == geometry) return;
  item.anchor = geometry.anchor;
  item.interactiveAnchor = geometry.interactiveAnchor;
  item.placement = geometry.placement;
  item.gap = geometry.gap;
  host->setActiveItem(std::move(item));
}

void Popup::presentInPortal() {
  PopupPortal* host = portal();
  if (!host) return;
  m_presentedIn = host;
  // Opening reads the trigger where it is now, even before a move or resize has reported it.
  m_anchor = currentFrame();
  m_measured = true;
  const PopupItemGeometry geometry = itemGeometry(m_anchor, m_options.alignment, m_options.popupOffset);
  QPointer<Popup> self(this);
  Binding<bool> isPresented = m_options.isPresented;
  // The content is made each time the portal lays it out; the first takes the focus when the keyboard opened the
  // popup (its trigger held the focus), a later one when the content it replaces held it (the keyboard that went
  // back to the trigger stays there).
  const bool openedFromKeyboard = m_trigger->hasFocus();
  auto first = std::make_shared<bool>(true);
  const auto content = [self, openedFromKeyboard, first, make = m_options.content]() -> QWidget* {
    QWidget* made = make ? make() : new QWidget;
    if (!self) return made;
    const bool opening = std::exchange(*first, false);
    if ((opening && openedFromKeyboard) || (self->m_content && FocusScope::holdsFocus(self->m_content))) {
      FocusScope::focusFirstWhenShown(made);
    }
    self->m_content = made;
    return made;
  };
  host->present({m_popupID, geometry.anchor, geometry.interactiveAnchor, geometry.placement, geometry.gap,
                 [self, isPresented] {
                   isPresented.set(false);
                   if (!self) return;
                   self->m_lastPresented = false;
                   self->returnFocusToTrigger();
                 },
                 m_options.onPopupHover, m_options.keepsAnchorInteractive, m_options.hoverDismissalDelayNanoseconds,
                 content, m_trigger});
}

void Popup::dismissInPortal() {
  returnFocusToTrigger();
  PopupPortal* host = m_presentedIn ? m_presentedIn.data() : portal();
  if (host) host->dismiss(m_popupID);
}

void Popup::handleHover(bool hovered) {
  if (!m_options.hoverDismissalDelayNanoseconds) return;
  if (hovered && m_options.presentsOnAnchorHover && !m_options.isPresented.get()) {
    m_options.isPresented.set(true);
    m_lastPresented = true;
    presentInPortal();
  }
  if (PopupPortal* host = portal()) host->setAnchorHovered(hovered, m_popupID);
}

bool Popup::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      if (m_trigger->isVisible()) measure();
      break;
    case QEvent::ParentChange:
      watchAncestors();
      if (m_trigger->isVisible()) measure();
      break;
    case QEvent::Hide:
      if (watched == m_trigger) dismissInPortal();
      break;
    case QEvent::Enter:
      if (watched == m_trigger) handleHover(true);
      break;
    case QEvent::Leave:
      if (watched == m_trigger) handleHover(false);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
