#pragma once

#include <QMainWindow>

namespace vorn {

class AppNotificationCenter;
class AppNotificationHost;
class WindowFullscreenDoubleClickMonitor;
class WindowFullscreenObserver;

// The application's main window: the frame the shell's routes (sign-in, project list, editor) live
// in, with the in-app notifications laid over the bottom of its content, above any other notice that stands at the
// window's bottom (the editor's toast), so that neither covers the other.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 1200;
  static constexpr int kMinimumHeight = 760;
  // Gap between the notification stack and the window's bottom edge.
  static constexpr int kNotificationBottomGap = 20;

  // Without a centre the window shows no notifications.
  explicit MainWindow(AppNotificationCenter* notificationCenter = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  AppNotificationHost* notificationHost() const { return m_notificationHost; }
  // Makes `root` the window's content, under the notifications.
  void setRootView(QWidget* root);
  // Whether the window is in full screen, as the views lay themselves out for it.
  WindowFullscreenObserver* fullscreenObserver() const { return m_fullscreenObserver; }
  WindowFullscreenDoubleClickMonitor* doubleClickMonitor() const { return m_doubleClickMonitor; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // `glide`: the notices beneath moved it, and the toasts glide to their new places rather than jump there.
  void placeNotificationHost(bool glide = false);

  AppNotificationHost* m_notificationHost = nullptr;
  // Follows the notices standing at the bottom of the window while the window lasts.
  QMetaObject::Connection m_noticeColumnFollow;
  WindowFullscreenObserver* m_fullscreenObserver = nullptr;
  WindowFullscreenDoubleClickMonitor* m_doubleClickMonitor = nullptr;
};

}  // namespace vorn
