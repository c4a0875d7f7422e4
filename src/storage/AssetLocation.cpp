#include "storage/AssetLocation.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

// Characters a URL path may hold unencoded besides the unreserved ones.
const QByteArray kPathAllowed = QByteArrayLiteral("!$&'()*+,/:;=@");

QString standardisedPath(const QString& path) { return QDir::cleanPath(path); }

// A relative URL from a relative path, percent-encoded. A ':' in the first segment would read back
// as a scheme, so it is encoded there.
QUrl relativeUrl(const QString& relativePath) {
  QByteArray encoded = QUrl::toPercentEncoding(relativePath, kPathAllowed);
  const qsizetype slash = encoded.indexOf('/');
  const qsizetype colon = encoded.indexOf(':');
  if (colon >= 0 && (slash < 0 || colon < slash)) {
    QByteArray head = encoded.left(slash < 0 ? encoded.size() : slash);
    head.replace(":", "%3A");
    encoded = head + (slash < 0 ? QByteArray() : encoded.mid(slash));
  }
  const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  return url.isValid() && url.scheme().isEmpty() ? url : QUrl();
}

}  // namespace

QUrl AssetLocation::storedForm(const QUrl& location, const QString& bundlePath) {
  if (!location.isLocalFile()) return location;
  QString base = standardisedPath(bundlePath);
  if (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (base != QLatin1String("/")) base += QLatin1Char('/');
  const QString path = standardisedPath(location.toLocalFile());

  if (path.startsWith(base) && path.size() > base.size()) {
    const QUrl relative = relativeUrl(path.mid(base.size()));
    return relative.isValid() ? relative : location;
  }
  const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.size() >= 2 && components.at(components.size() - 2) == QLatin1String("assets")) {
    const QUrl relative = relativeUrl(QStringLiteral("assets/") + components.last());
    return relative.isValid() ? relative : location;
  }
  return location;
}

QUrl AssetLocation::liveForm(const QUrl& location, const QString& bundlePath) {
  const QString bundle = standardisedPath(bundlePath);
  if (location.scheme().isEmpty()) {
    const QString relativePath = location.path(QUrl::FullyDecoded);
    if (relativePath.isEmpty()) return location;
    const QString resolved = standardisedPath(bundle + QLatin1Char('/') + relativePath);
    const QString inside = bundle == QLatin1String("/") ? bundle : bundle + QLatin1Char('/');
    if (!resolved.startsWith(inside) || resolved.size() <= inside.size()) return location;
    return QUrl::fromLocalFile(resolved);
  }
  if (!location.isLocalFile()) return location;
  const QString path = location.toLocalFile();
  if (QFileInfo::exists(path)) return location;
  const QStringList components = standardisedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.size() >= 2 && components.at(components.size() - 2) == QLatin1String("assets")) {
    const QString candidate = standardisedPath(bundle + QStringLiteral("/assets/") + components.last());
    if (QFileInfo::exists(candidate)) return QUrl::fromLocalFile(candidate);
  }
  return location;
}

}  // namespace vorn
