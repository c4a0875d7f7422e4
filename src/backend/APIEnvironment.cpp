/*
 * Works out which back-end address to use and refuses one that would carry a bearer token in the
 * clear. Candidates pass in order of precedence through one loose filter, any http(s) address with
 * a host, and a failing one gives way to the next. The winner then meets the stricter origin test
 * and is cut down to scheme, host and port. Nothing is remembered between calls, so the production
 * kind reads the setting and the environment anew each time.
 */
#include "backend/APIEnvironment.h"

#include "backend/VornError.h"

#include <QHostAddress>
#include <QSettings>
#include <QtGlobal>

#ifndef VORN_BUILD_API_BASE_URL
#define VORN_BUILD_API_BASE_URL "https://api.vorn.invalid/"
#endif
#ifndef VORN_BUILD_NUMBER
#define VORN_BUILD_NUMBER ""
#endif
#ifndef VORN_BUILD_API_DEVELOPMENT_BASE_URL
#define VORN_BUILD_API_DEVELOPMENT_BASE_URL "https://api.dev.vorn.invalid/"
#endif

namespace vorn {
namespace {

bool isAPIWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QUrl builtInURL(const char* configured, const char* fallback) {
  const QUrl url(QString::fromUtf8(configured).trimmed(), QUrl::StrictMode);
  return isAPIWebAddress(url) ? url : QUrl(QString::fromUtf8(fallback));
}

}  // namespace

QUrl originOf(const QUrl& url) {
  QUrl origin;
  origin.setScheme(url.scheme().toLower());
  origin.setHost(url.host());
  // Without an explicit port this passes -1, which leaves the port unset; a written ":443"
  // therefore stays and makes a different origin from the same host without it.
  origin.setPort(url.port());
  return origin;
}

QUrl builtInAPIBaseURL() { return builtInURL(VORN_BUILD_API_BASE_URL, "https://api.vorn.invalid/"); }

QUrl apiBaseURL(const QString& overrideText, const QUrl& fallback) {
  const QUrl given(overrideText.trimmed(), QUrl::StrictMode);
  return isAPIWebAddress(given) ? given : fallback;
}

QUrl apiBaseURL() {
  const QUrl configured =
      apiBaseURL(QSettings().value(QLatin1String(kAPIBaseURLSettingsKey)).toString(), builtInAPIBaseURL());
  // The setting's result is the fallback here, so a blank or malformed variable yields the
  // setting's address, not directly the build's.
  return apiBaseURL(qEnvironmentVariable(kAPIBaseURLEnvironmentVariable), configured);
}

QString builtInBuildNumber() { return QString::fromUtf8(VORN_BUILD_NUMBER).trimmed(); }

bool isTrustedAPIOrigin(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QUrl APIEnvironment::baseURL() const {
  QUrl configured;
  switch (m_kind) {
    case Kind::production:
      configured = apiBaseURL();
      break;
    case Kind::development:
      configured = builtInURL(VORN_BUILD_API_DEVELOPMENT_BASE_URL, "https://api.dev.vorn.invalid/");
      break;
    case Kind::fixed:
      configured = m_fixedOrigin;
      break;
  }
  // Plain http to another machine passes the earlier filter, so such an override is not skipped in
  // favour of the built-in address but ends here as an error.
  if (!isTrustedAPIOrigin(configured)) {
    throw VornError::configuration(
        QStringLiteral("The back end's address %1 is neither https nor http on this machine's loopback interface")
            .arg(configured.toString()));
  }
  return originOf(configured);
}

}  // namespace vorn
