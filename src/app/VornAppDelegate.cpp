#include "app/VornAppDelegate.h"

#include "platform/MainThread.h"

namespace vorn {

VornAppDelegate::~VornAppDelegate() { assertMainThread(); }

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
  if (reply == TerminateReply::terminateLater && bringMainWindowForward) bringMainWindowForward();
  return reply;
}

void VornAppDelegate::willTerminate() {
  assertMainThread();
  if (m_hasTerminated) return;
  m_hasTerminated = true;
  if (terminationHook) terminationHook();
}

bool VornAppDelegate::handleReopen(bool hasVisibleWindows) {
  assertMainThread();
  if (!hasVisibleWindows && bringMainWindowForward) bringMainWindowForward();
  return true;
}

}  // namespace vorn
