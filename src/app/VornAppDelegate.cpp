/*
 * Turns desktop events into calls on optional hooks, each tested before use, so a delegate with
 * none set still answers. A URL goes straight to `route` or queues in `m_pendingURLs`; setting
 * `route` does not replay the queue, so whoever installs it has to drain it with
 * `takePendingURLs`. `terminationReply` keeps no state and can be asked repeatedly, while
 * `willTerminate` acts once.
 */
#include "app/VornAppDelegate.h"

#include "backend/push/PushNotificationService.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace vorn {

VornAppDelegate::~VornAppDelegate() { assertMainThread(); }

void VornAppDelegate::applicationDidFinishLaunching() {
  assertMainThread();
  if (!pushNotifications) return;
  // The service outlives this delegate (it is the process's); its centre reports to whichever delegate is current.
  RemoteNotificationCenter& center = pushNotifications->center();
  // The callbacks may outlive this delegate; once it is destroyed the QPointer reads null and they
  // do nothing.
  const QPointer<VornAppDelegate> self(this);
  center.onDeviceToken = [self](const QByteArray& token) {
    if (self) self->didRegisterForRemoteNotifications(token);
  };
  center.onRegistrationFailed = [self](const QString& error) {
    if (self) self->didFailToRegisterForRemoteNotifications(error);
  };
  // Started last, so an outcome reported during this call already finds both callbacks.
  pushNotifications->start();
}

void VornAppDelegate::didRegisterForRemoteNotifications(const QByteArray& deviceToken) {
  assertMainThread();
  if (pushNotifications) pushNotifications->handleDeviceToken(deviceToken);
}

void VornAppDelegate::didFailToRegisterForRemoteNotifications(const QString& error) {
  assertMainThread();
  logNonFatal(logNetwork(), QStringLiteral("APNs registration failed"), error);
}

void VornAppDelegate::deliverURL(const QUrl& url) {
  assertMainThread();
  if (route) {
    route(url);
  } else {
    m_pendingURLs.append(url);
  }
}

void VornAppDelegate::deliverURLs(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) deliverURL(url);
}

QList<QUrl> VornAppDelegate::takePendingURLs() {
  assertMainThread();
  return std::exchange(m_pendingURLs, {});
}

VornAppDelegate::TerminateReply VornAppDelegate::terminationReply() {
  assertMainThread();
  if (!terminationGuard) return TerminateReply::terminateNow;
  const TerminateReply reply = terminationGuard();
  // Only a postponed quit raises the window; terminateCancel is returned without touching it.
  if (reply == TerminateReply::terminateLater && bringMainWindowForward) bringMainWindowForward();
  return reply;
}

void VornAppDelegate::willTerminate() {
  assertMainThread();
  if (m_hasTerminated) return;
  // Set before the hook runs, so a hook that leads back here does not run twice.
  m_hasTerminated = true;
  if (terminationHook) terminationHook();
}

bool VornAppDelegate::handleReopen(bool hasVisibleWindows) {
  assertMainThread();
  if (!hasVisibleWindows && bringMainWindowForward) bringMainWindowForward();
  return true;
}

}  // namespace vorn
