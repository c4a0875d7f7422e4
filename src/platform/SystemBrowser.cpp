/*
 * Hands a URL to the desktop only once its scheme and host pass the web-link test.
 */
#include "platform/SystemBrowser.h"

#include "platform/MainThread.h"

#include <QDesktopServices>

namespace vorn {

bool isWebLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool openInSystemBrowser(const QUrl& url) {
  assertMainThread();
  if (!isWebLink(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace vorn
