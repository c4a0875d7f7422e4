#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace vorn {

class PushNotificationService;

// The application's answers to the desktop: whether and when it may quit, work at termination,
// reopening the main window, and URLs handed to it (at launch or by a later launch of the program),
// which wait in `pendingURLs` until the main window's scene installs `route`, and the push registration's start
// and outcome. One per process.
class VornAppDelegate : public QObject {
  Q_OBJECT
 public:
  enum class TerminateReply { terminateCancel, terminateNow, terminateLater };

  using QObject::QObject;
  ~VornAppDelegate() override;

  std::function<void(const QUrl&)> route;
  std::function<void()> terminationHook;
  std::function<TerminateReply()> terminationGuard;
  // Activates the main window, opening it when it was closed.
  std::function<void()> bringMainWindowForward;

  // The push service the launch hands over; none for a delegate built alone.
  PushNotificationService* pushNotifications = nullptr;

  // The launch's own work is done: the push service starts (asks for permission, then registers with the desktop,
  // whose outcome comes back to the two calls below).
  void applicationDidFinishLaunching();
  void didRegisterForRemoteNotifications(const QByteArray& deviceToken);
  // Logged, nothing else: without a token nothing is registered.
  void didFailToRegisterForRemoteNotifications(const QString& error);

  void deliverURL(const QUrl& url);
  void deliverURLs(const QList<QUrl>& urls);
  // Hands over the URLs that waited for `route`, leaving none behind.
  QList<QUrl> takePendingURLs();
  const QList<QUrl>& pendingURLs() const { return m_pendingURLs; }

  // Asked when the user or the system wants the application to quit. A later answer is given by the
  // guard itself once its work is done; meanwhile the main window is brought forward.
  TerminateReply terminationReply();
  // Runs the termination hook, once.
  void willTerminate();
  // The application was started again: with no visible window, the main window comes back.
  bool handleReopen(bool hasVisibleWindows);
  // Closing the last window leaves the application running.
  bool shouldTerminateAfterLastWindowClosed() const { return false; }

 private:
  QList<QUrl> m_pendingURLs;
  bool m_hasTerminated = false;
};

}  // namespace vorn
