#include "app/AppNotificationHost.h"

#include "app/AppNotificationCenter.h"
#include "platform/MainThread.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {
namespace {

QString kindName(AppNotification::Kind kind) {
  switch (kind) {
    case AppNotification::Kind::info:
      return QStringLiteral("info");
    case AppNotification::Kind::success:
      return QStringLiteral("success");
    case AppNotification::Kind::warning:
      return QStringLiteral("warning");
    case AppNotification::Kind::error:
      return QStringLiteral("error");
  }
  return {};
}

}  // namespace

AppNotificationHost::AppNotificationHost(AppNotificationCenter* center, QWidget* parent)
    : QWidget(parent), m_center(center), m_layout(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("vorn-notification-host"));
  setAccessibleName(QStringLiteral("Notifications"));
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(kSpacing);
  m_layout->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  connect(m_center, &AppNotificationCenter::storedNotificationsChanged, this, &AppNotificationHost::rebuild);
  rebuild();
}

double AppNotificationHost::animationDuration(double intensity) {
  return intensity > 0.001 ? std::max(0.22 * intensity, 0.05) : 0.0001;
}

void AppNotificationHost::rebuild() {
  assertMainThread();
  const QList<AppNotification> visible = m_center->visibleNotifications();
  // Toasts are made afresh on every change (a re-post changes its toast in place); only a
  // notification that was not on screen before enters with the fade.
  const QStringList previous = m_toasts.keys();
  for (const auto& toast : std::as_const(m_toasts)) delete toast.data();
  m_toasts.clear();

  const double intensity = m_effectsIntensity ? m_effectsIntensity() : 1.0;
  const int durationMs = static_cast<int>(animationDuration(intensity) * 1000);
  for (int index = 0; index < visible.size(); ++index) {
    const AppNotification& notification = visible[index];
    QWidget* toast = makeToast(notification);
    m_toasts.insert(notification.id(), toast);
    m_layout->insertWidget(index, toast, 0, Qt::AlignHCenter);
    if (!previous.contains(notification.id()) && durationMs > 1) {
      auto* effect = new QGraphicsOpacityEffect(toast);
      toast->setGraphicsEffect(effect);
      auto* fade = new QPropertyAnimation(effect, "opacity", toast);
      fade->setDuration(durationMs);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      fade->setEasingCurve(QEasingCurve::OutCubic);
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  adjustSize();
  Q_EMIT layoutChanged();
}

QWidget* AppNotificationHost::makeToast(const AppNotification& notification) {
  auto* toast = new QFrame(this);
  toast->setObjectName(notification.id());
  toast->setProperty("kind", kindName(notification.kind));
  toast->setFrameShape(QFrame::StyledPanel);
  toast->setAutoFillBackground(true);
  toast->setMinimumWidth(320);
  toast->setMaximumWidth(520);
  auto* column = new QVBoxLayout(toast);
  if (notification.title) {
    auto* title = new QLabel(*notification.title, toast);
    title->setObjectName(QStringLiteral("title"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
  }
  auto* message = new QLabel(notification.message, toast);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  column->addWidget(message);
  if (notification.progress) {
    auto* progress = new QProgressBar(toast);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    if (notification.progress->isDeterminate) {
      progress->setRange(0, 1000);
      progress->setValue(static_cast<int>(std::clamp(notification.progress->fraction, 0.0, 1.0) * 1000));
    } else {
      progress->setRange(0, 0);
    }
    column->addWidget(progress);
  }

  // At most two buttons: the actions first, then "Dismiss" when there is room and it is allowed.
  struct Button {
    QString title;
    bool primary;
    std::function<void()> press;
  };
  QList<Button> buttons;
  const QString id = notification.id();
  QPointer<AppNotificationCenter> center(m_center);
  for (const auto& action : notification.actions()) {
    const QString actionID = action.id;
    buttons.append({action.title, action.role == AppNotification::Action::Role::primary, [center, id, actionID] {
                      if (center) center->performAction(id, actionID);
                    }});
  }
  if (notification.isUserDismissible() && buttons.size() < 2) {
    buttons.append({QStringLiteral("Dismiss"), false, [center, id] {
                      if (center) center->dismiss(id, AppNotification::DismissReason::user());
                    }});
  }
  if (!buttons.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (qsizetype i = 0; i < buttons.size() && i < 2; ++i) {
      auto* button = new QPushButton(buttons[i].title, toast);
      button->setDefault(buttons[i].primary);
      button->setProperty("role", buttons[i].primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
      // Queued: the press may remove this toast, which must not happen inside its own click.
      connect(button, &QPushButton::clicked, this, buttons[i].press, Qt::QueuedConnection);
      row->addWidget(button);
    }
    column->addLayout(row);
  }
  toast->show();
  return toast;
}

}  // namespace vorn
