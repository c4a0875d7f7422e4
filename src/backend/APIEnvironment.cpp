#include "backend/APIEnvironment.h"

#include <QtGlobal>

#ifndef VORN_BUILD_API_BASE_URL
#define VORN_BUILD_API_BASE_URL "https://api.vorn.invalid/"
#endif

namespace vorn {
namespace {

bool isAPIWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

}  // namespace

QUrl builtInAPIBaseURL() {
  const QUrl configured(QString::fromUtf8(VORN_BUILD_API_BASE_URL).trimmed(), QUrl::StrictMode);
  return isAPIWebAddress(configured) ? configured : QUrl(QStringLiteral("https://api.vorn.invalid/"));
}

QUrl apiBaseURL(const QString& overrideText, const QUrl& fallback) {
  const QUrl given(overrideText.trimmed(), QUrl::StrictMode);
  return isAPIWebAddress(given) ? given : fallback;
}

QUrl apiBaseURL() { return apiBaseURL(qEnvironmentVariable(kAPIBaseURLEnvironmentVariable), builtInAPIBaseURL()); }

}  // namespace vorn
