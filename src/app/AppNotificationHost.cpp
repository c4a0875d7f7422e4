#include "app/AppNotificationHost.h"

#include "app/AppNotificationCenter.h"
#include "design/interaction/InteractionSurface.h"
#include "design/surfaces/ActivityToast.h"
#include "platform/MainThread.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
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
  // Toasts are made afresh on every change (a re-post changes its toast in place); only a
  // notification that was not on screen before enters with the fade.
  const QStringList previous = m_order;
  for (const auto& toast : std::as_const(m_toasts)) delete toast.data();
  m_toasts.clear();
  m_order.clear();
  QHash<QString, QUuid> interactionIDs;

  const double intensity = m_effectsIntensity ? m_effectsIntensity() : 1.0;
  const int durationMs = static_cast<int>(animationDuration(intensity) * 1000);
  for (const AppNotification& notification : visible) {
    const QUuid interactionID = m_interactionIDs.value(notification.id(), QUuid::createUuid());
    interactionIDs.insert(notification.id(), interactionID);
    QWidget* surface = makeSurface(notification, interactionID);
    m_toasts.insert(notification.id(), surface);
    m_order.append(notification.id());
    if (!previous.contains(notification.id()) && durationMs > 1) {
      auto* effect = new QGraphicsOpacityEffect(surface);
      surface->setGraphicsEffect(effect);
      auto* fade = new QPropertyAnimation(effect, "opacity", surface);
      fade->setDuration(durationMs);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      fade->setEasingCurve(QEasingCurve::OutCubic);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  m_interactionIDs = std::move(interactionIDs);
  updateGeometry();
  adjustSize();
  layoutToasts();
  Q_EMIT layoutChanged();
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
