/*
 * Turns an opened URL into an account or billing link, or into nothing when no known form matches.
 * parse() picks the parser by scheme: https addresses must be on the application's web host, while
 * links on the custom scheme are first brought to one path form. Both then compare whole paths and
 * read their payload through queryValue(), which keeps a missing value apart from an empty one.
 * nonEmpty() removes that difference where an empty payload is of no use.
 */
#include "app/AppDeepLink.h"

#include "backend/WebHost.h"

#include <QByteArray>
#include <QList>

namespace vorn {
namespace {

// A value that is absent or empty counts as none.
std::optional<QString> nonEmpty(std::optional<QString> value) {
  if (value && value->isEmpty()) return std::nullopt;
  return value;
}

// Returns an optional so that the parsers can hand the result straight back.
std::optional<AppDeepLink> link(AppDeepLink::Kind kind, std::optional<QString> value = std::nullopt) {
  return AppDeepLink{kind, std::move(value)};
}

std::optional<AppDeepLink> parseUniversalLink(const QUrl& url, const QString& webHost) {
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  // An empty host is refused on its own, so a URL without a host cannot match an empty `webHost`.
  if (host.isEmpty() || host != webHost.toLower()) return std::nullopt;
  // The path is taken as it stands: no case folding, no slashes added or removed.
  const QString path = url.path(QUrl::FullyDecoded);
  using Kind = AppDeepLink::Kind;
  if (path == QLatin1String("/auth/verify") || path == QLatin1String("/auth/reset")) {
    const std::optional<QString> token = nonEmpty(AppDeepLink::queryValue(QStringLiteral("token"), url));
    // On the web both links need a token, so "/auth/verify?token=" gives no link at all.
    if (!token) return std::nullopt;
    return link(path == QLatin1String("/auth/verify") ? Kind::authVerify : Kind::authPasswordReset, token);
  }
  if (path == QLatin1String("/billing/success")) {
    // A missing session id does not reject the link: the checkout is still reported, just without
    // a payload.
    return link(Kind::billingSuccess, nonEmpty(AppDeepLink::queryValue(QStringLiteral("session_id"), url)));
  }
  if (path == QLatin1String("/billing/cancelled")) return link(Kind::billingCancelled);
  if (path == QLatin1String("/billing/portal-return")) return link(Kind::billingPortalReturn);
  return std::nullopt;
}

// Only the ends are trimmed: "/auth/verified/" becomes "auth/verified", and text made up of
// slashes alone becomes empty.
QString trimmedSlashes(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start] == QLatin1Char('/')) ++start;
  while (end > start && text[end - 1] == QLatin1Char('/')) --end;
  return text.mid(start, end - start);
}

std::optional<AppDeepLink> parseCustomSchemeLink(const QUrl& url) {
  // "razovadodo://auth/verified" (host and path) and "razovadodo:///auth/verified/" (path only) name the same place.
  QStringList parts;
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  if (!host.isEmpty()) parts << host;
  const QString path = trimmedSlashes(url.path(QUrl::FullyDecoded));
  if (!path.isEmpty()) parts << path;
  // With neither host nor path this is "/", which matches nothing below.
  const QString joined = QLatin1Char('/') + parts.join(QLatin1Char('/'));
  using Kind = AppDeepLink::Kind;
  if (joined == QLatin1String("/auth/verified")) return link(Kind::authVerified);
  // An empty token stays empty here; carrying the link out treats it as none.
  if (joined == QLatin1String("/auth/password-reset")) {
    return link(Kind::authPasswordReset, AppDeepLink::queryValue(QStringLiteral("token"), url));
  }
  if (joined == QLatin1String("/billing/success")) {
    return link(Kind::billingSuccess, nonEmpty(AppDeepLink::queryValue(QStringLiteral("session_id"), url)));
  }
  if (joined == QLatin1String("/billing/cancelled")) return link(Kind::billingCancelled);
  if (joined == QLatin1String("/billing/portal-return")) return link(Kind::billingPortalReturn);
  return std::nullopt;
}

}  // namespace

std::optional<AppDeepLink> AppDeepLink::parse(const QUrl& url) { return parse(url, webHostBaseURL().host()); }

std::optional<AppDeepLink> AppDeepLink::parse(const QUrl& url, const QString& webHost) {
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  // Plain http is not accepted, even on the right host.
  if (scheme == QLatin1String("https")) return parseUniversalLink(url, webHost);
  if (scheme == QLatin1String(kCustomScheme)) return parseCustomSchemeLink(url);
  return std::nullopt;
}

// The query is split while still percent-encoded, so an encoded "&" or "=" inside a value does not
// cut it short. Name and value are decoded afterwards: "?token=a%2Bb" gives "a+b".
std::optional<QString> AppDeepLink::queryValue(const QString& name, const QUrl& url) {
  if (!url.hasQuery()) return std::nullopt;
  // Read by hand: "token" and "token=" differ here (no value against an empty one), and "+" stays a plus.
  const QList<QByteArray> items = url.query(QUrl::FullyEncoded).toUtf8().split('&');
  for (const QByteArray& item : items) {
    // Only the first "=" separates, so "token=ab=" gives "ab=".
    const qsizetype equals = item.indexOf('=');
    const QByteArray itemName = equals < 0 ? item : item.left(equals);
    if (QString::fromUtf8(QByteArray::fromPercentEncoding(itemName)) != name) continue;
    // The first item of that name decides, even without a value: "?token&token=x" gives none.
    if (equals < 0) return std::nullopt;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1)));
  }
  return std::nullopt;
}

QString AppDeepLink::kindName() const {
  // There is no default label, so compilers can warn when a new kind has no name here; the empty
  // result below is left for values outside the enumeration.
  switch (kind) {
    case Kind::authVerify:
      return QStringLiteral("authVerify");
    case Kind::authPasswordReset:
      return QStringLiteral("authPasswordReset");
    case Kind::billingSuccess:
      return QStringLiteral("billingSuccess");
    case Kind::authVerified:
      return QStringLiteral("authVerified");
    case Kind::billingCancelled:
      return QStringLiteral("billingCancelled");
    case Kind::billingPortalReturn:
      return QStringLiteral("billingPortalReturn");
  }
  return {};
}

}  // namespace vorn
