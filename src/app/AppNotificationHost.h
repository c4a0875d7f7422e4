#pragma once

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace vorn {

class AppNotificationCenter;
class AppNotification;

// The stack of toasts over the bottom of the main window: one design-system activity toast per visible
// notification of the centre, the first at the top, the cards 8 points apart (their shadows overlap). Each toast
// stands on a surface whose object name is its notification's id and is reported to the window's interaction
// coordinator as a notification-level surface; its buttons are the notification's first two actions, or its
// actions plus "Dismiss" when it is user-dismissible and has fewer than two. The host only forwards presses to the
// centre; it never posts.
class AppNotificationHost : public QWidget {
  Q_OBJECT
 public:
  explicit AppNotificationHost(AppNotificationCenter* center, QWidget* parent = nullptr);

  // Scales the toasts' animation (1 unconstrained, lower under load, 0 critical); 1 by default.
  void setEffectsIntensityProvider(std::function<double()> provider) { m_effectsIntensity = std::move(provider); }

  // Seconds a change of the stack is animated over for effects intensity `intensity`.
  static double animationDuration(double intensity);
  // The room around the cards that their shadows take: the window places the cards, not the shadows.
  static QMargins shadowMargins();

  QSize sizeHint() const override;

  // The host has just moved, for a notice beneath it came, went or moved: the stack glides to its new place from
  // where it stood, `offset` from there, over the stack's animation time.
  void glideFrom(QPoint offset);

  // The host no longer follows the centre: its window is going, and a notice posted while its views go (an export
  // told that its project closed) must not build a toast in a window half taken down.
  void stopFollowing();

  static constexpr int kSpacing = 8;

 Q_SIGNALS:
  // After the toasts were rebuilt; the window re-centres the host on it.
  void layoutChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void layoutToasts();
  QWidget* makeSurface(const AppNotification& notification, const QUuid& interactionID);

  AppNotificationCenter* m_center;
  QStringList m_order;
  QHash<QString, QPointer<QWidget>> m_toasts;
  // Made when a notification comes on screen and kept while it stays: its layer for the window's coordinator.
  QHash<QString, QUuid> m_interactionIDs;
  std::function<double()> m_effectsIntensity;
};

}  // namespace vorn
