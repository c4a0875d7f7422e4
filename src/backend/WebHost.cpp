/*
 * Chooses the web host's base URL from an override, trimmed and parsed strictly; empty text, a
 * missing host or another scheme, such as ftp, gives the default.
 */
#include "backend/WebHost.h"

#include <QtGlobal>

namespace vorn {

QUrl webHostBaseURL(const QString& overrideText) {
  const QUrl given(overrideText.trimmed(), QUrl::StrictMode);
  const QString scheme = given.scheme().toLower();
  if (given.isValid() && !given.host().isEmpty() &&
      (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
    return given;
  return QUrl(QString::fromLatin1(kDefaultWebHostBaseURL));
}

QUrl webHostBaseURL() { return webHostBaseURL(qEnvironmentVariable(kWebHostEnvironmentVariable)); }

}  // namespace vorn
