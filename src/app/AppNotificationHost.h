#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vorn {

class AppNotificationCenter;
class AppNotification;

// The stack of toasts over the bottom of the main window: one per visible notification of the
// centre, the first at the top. Each toast's object name is its notification's id; its buttons are
// the notification's first two actions, or its actions plus "Dismiss" when it is user-dismissible
// and has fewer than two. The host only forwards presses to the centre; it never posts.
class AppNotificationHost : public QWidget {
  Q_OBJECT
 public:
  explicit AppNotificationHost(AppNotificationCenter* center, QWidget* parent = nullptr);

  // Scales the toasts' animation (1 unconstrained, lower under load, 0 critical); 1 by default.
  void setEffectsIntensityProvider(std::function<double()> provider) { m_effectsIntensity = std::move(provider); }

  // Seconds a change of the stack is animated over for effects intensity `intensity`.
  static double animationDuration(double intensity);

  static constexpr int kSpacing = 8;

 Q_SIGNALS:
  // After the toasts were rebuilt; the window re-centres the host on it.
  void layoutChanged();

 private:
  void rebuild();
  QWidget* makeToast(const AppNotification& notification);

  AppNotificationCenter* m_center;
  QVBoxLayout* m_layout;
  QHash<QString, QPointer<QWidget>> m_toasts;
  std::function<double()> m_effectsIntensity;
};

}  // namespace vorn
