#include "app/AppNotificationHost.h"

#include "app/AppNotificationCenter.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/InteractionSurface.h"
#include "design/surfaces/ActivityToast.h"
#include "platform/MainThread.h"

#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {
namespace {

using VornFoundation::Surface::ActivityToast;
using VornFoundation::Surface::FeedbackAction;
using VornFoundation::Surface::FeedbackKind;

FeedbackKind feedbackKind(AppNotification::Kind kind) {
  switch (kind) {
    case AppNotification::Kind::info:
      return FeedbackKind::info;
    case AppNotification::Kind::success:
      return FeedbackKind::success;
    case AppNotification::Kind::warning:
      return FeedbackKind::warning;
    case AppNotification::Kind::error:
      return FeedbackKind::error;
  }
  return FeedbackKind::info;
}

// How far two stacked toast widgets overlap so that their cards stand kSpacing apart.
int stackedOverlap() {
  const QMargins shadow = ActivityToast::shadowMargins();
  return shadow.top() + shadow.bottom() - AppNotificationHost::kSpacing;
}

// A toast's size at its natural width within the card's bounds, its height following the wrapped text.
QSize toastSize(const QWidget* toast) {
  const int width = std::clamp(toast->sizeHint().width(), toast->minimumWidth(), toast->maximumWidth());
  const int height = toast->hasHeightForWidth() ? toast->heightForWidth(width) : toast->sizeHint().height();
  return {width, height};
}

}  // namespace

AppNotificationHost::AppNotificationHost(AppNotificationCenter* center, QWidget* parent)
    : QWidget(parent), m_center(center) {
  setObjectName(QStringLiteral("vorn-notification-host"));
  setAccessibleName(QStringLiteral("Notifications"));
  connect(m_center, &AppNotificationCenter::storedNotificationsChanged, this, &AppNotificationHost::rebuild);
  rebuild();
}

void AppNotificationHost::stopFollowing() {
  if (m_center) disconnect(m_center, nullptr, this, nullptr);
}

double AppNotificationHost::animationDuration(double intensity) {
  return intensity > 0.001 ? std::max(0.22 * intensity, 0.05) : 0.0001;
}

QMargins AppNotificationHost::shadowMargins() { return ActivityToast::shadowMargins(); }

QSize AppNotificationHost::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QString& id : m_order) {
    const QWidget* toast = m_toasts.value(id);
    if (!toast) continue;
    const QSize size = toastSize(toast);
    width = std::max(width, size.width());
    height += size.height() - (height > 0 ? stackedOverlap() : 0);
  }
  return {width, height};
}

void AppNotificationHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutToasts();
}

void AppNotificationHost::rebuild() {
  assertMainThread();
  const QList<AppNotification> visible = m_center->visibleNotifications();
  // Toasts are made afresh on every change (a re-post changes its toast in place). A notification that was not on
  // screen before moves in from the bottom edge as it fades in, one that went moves out the same way, and the others
  // glide from where they stood to their new places.
  const QStringList previous = m_order;
  QWidget* stage = parentWidget();
  const double intensity = m_effectsIntensity ? m_effectsIntensity() : 1.0;
  const int durationMs = isVisible() && stage ? VornFoundation::motionMilliseconds(animationDuration(intensity)) : 0;
  QHash<QString, QPoint> stood;
  for (const QString& id : previous) {
    if (const QWidget* toast = m_toasts.value(id))
      stood.insert(id, stage ? toast->mapTo(stage, QPoint()) : toast->pos());
  }
  QSet<QString> staying;
  for (const AppNotification& notification : visible) staying.insert(notification.id());
  for (auto it = m_toasts.cbegin(); it != m_toasts.cend(); ++it) {
    QWidget* toast = it.value();
    if (!toast) continue;
    if (staying.contains(it.key()) || durationMs <= 1) {
      delete toast;
      continue;
    }
    // Out of the host, which shrinks now, onto the window where it stood: it leaves from there.
    toast->setObjectName(QString());
    toast->setParent(stage);
    toast->move(stood.value(it.key()));
    toast->show();
    toast->raise();
    VornFoundation::dismissPresence(
        toast, VornFoundation::PresenceTransition::fromBottom(std::max(0, stage->height() - toast->y())), durationMs);
  }
  m_toasts.clear();
  m_order.clear();
  QHash<QString, QUuid> interactionIDs;

  for (const AppNotification& notification : visible) {
    const QUuid interactionID = m_interactionIDs.value(notification.id(), QUuid::createUuid());
    interactionIDs.insert(notification.id(), interactionID);
    QWidget* surface = makeSurface(notification, interactionID);
    m_toasts.insert(notification.id(), surface);
    m_order.append(notification.id());
  }
  m_interactionIDs = std::move(interactionIDs);
  updateGeometry();
  adjustSize();
  layoutToasts();
  // The window places the host now, so the toasts' places below are where they will stand.
  Q_EMIT layoutChanged();
  if (durationMs <= 1) return;
  for (const QString& id : std::as_const(m_order)) {
    QWidget* toast = m_toasts.value(id);
    if (!toast) continue;
    if (!previous.contains(id)) {
      VornFoundation::playPresence(
          toast, true, VornFoundation::PresenceTransition::fromBottom(std::max(0, height() - toast->y())), durationMs);
      continue;
    }
    const QPoint now = stage->isAncestorOf(toast) ? toast->mapTo(stage, QPoint()) : toast->pos();
    const QPoint from = stood.value(id, now);
    if (from != now) {
      VornFoundation::playPresence(
          toast, true, VornFoundation::PresenceTransition::fade().withoutFade().movedBy(QPointF(from - now)),
          durationMs);
    }
  }
}

void AppNotificationHost::glideFrom(QPoint offset) {
  const double intensity = m_effectsIntensity ? m_effectsIntensity() : 1.0;
  const int durationMs = isVisible() ? VornFoundation::motionMilliseconds(animationDuration(intensity)) : 0;
  if (durationMs <= 1 || offset.isNull() || m_order.isEmpty()) return;
  // The stack moves as one, drawn from where it stood: its toasts, moved inside it, would be cut at its edges.
  VornFoundation::playPresence(this, true, VornFoundation::PresenceTransition::fade().withoutFade().movedBy(offset),
                               durationMs);
}

void AppNotificationHost::layoutToasts() {
  int y = 0;
  for (const QString& id : std::as_const(m_order)) {
    QWidget* toast = m_toasts.value(id);
    if (!toast) continue;
    const QSize size = toastSize(toast);
    toast->setGeometry((width() - size.width()) / 2, y, size.width(), size.height());
    y += size.height() - stackedOverlap();
  }
}

QWidget* AppNotificationHost::makeSurface(const AppNotification& notification, const QUuid& interactionID) {
  VornFoundation::Surface::ActivityToastOptions options;
  options.kind = feedbackKind(notification.kind);
  options.title = notification.title;
  options.message = notification.message;
  if (notification.progress) {
    options.progress = notification.progress->isDeterminate
                           ? VornFoundation::Surface::ToastProgress::determinate(notification.progress->fraction)
                           : VornFoundation::Surface::ToastProgress::running();
  }

  // At most two buttons: the actions first, then "Dismiss" when there is room and it is allowed. A press runs from
  // the event loop: it may remove this toast, which must not happen inside its own click.
  const QString id = notification.id();
  QPointer<AppNotificationCenter> center(m_center);
  QPointer<AppNotificationHost> self(this);
  const auto later = [self](std::function<void()> press) {
    return [self, press] {
      if (self) QMetaObject::invokeMethod(self.data(), press, Qt::QueuedConnection);
    };
  };
  for (const auto& action : notification.actions()) {
    const QString actionID = action.id;
    options.actions.append({action.title,
                            action.role == AppNotification::Action::Role::primary ? FeedbackAction::Role::primary
                                                                                  : FeedbackAction::Role::secondary,
                            later([center, id, actionID] {
                              if (center) center->performAction(id, actionID);
                            })});
  }
  if (notification.isUserDismissible() && options.actions.size() < 2) {
    options.actions.append({QStringLiteral("Dismiss"), FeedbackAction::Role::secondary, later([center, id] {
                              if (center) center->dismiss(id, AppNotification::DismissReason::user());
                            })});
  }
  if (options.actions.size() > 2) options.actions.resize(2);

  auto* toast = new ActivityToast(std::move(options), this);
  // The surface is the toast itself, named after its notification so automation finds it by id.
  toast->setObjectName(id);
  VornFoundation::InteractionSurface::attach(toast, interactionID, VornFoundation::InteractionLevel::notification);
  toast->show();
  return toast;
}

}  // namespace vorn
