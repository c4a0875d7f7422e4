#include "storage/AssetLocation.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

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

// The real path of `path` (links resolved) as far as it exists, with the missing rest appended; nothing
// when a link on the way leads nowhere, since it could be made to lead anywhere later.
std::optional<QString> realPath(const QString& path) {
  QString existing = standardisedPath(path);
  QStringList missing;
  for (;;) {
    const QFileInfo info(existing);
    if (info.exists()) break;
    if (info.isSymLink()) return std::nullopt;
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || existing == QLatin1String("/")) return std::nullopt;
    missing.prepend(existing.mid(slash + 1));
    existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
  }
  const QString real = QFileInfo(existing).canonicalFilePath();
  if (real.isEmpty()) return std::nullopt;
  if (missing.isEmpty()) return real;
  return standardisedPath(real + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

// Whether `path`, a path below the bundle folder, stays inside the bundle (really at `realBundle`) once links are
// followed.
bool staysInsideBundle(const QString& path, const std::optional<QString>& realBundle) {
  const std::optional<QString> real = realPath(path);
  if (!realBundle || !real) return false;
  const QString inside = *realBundle == QLatin1String("/") ? *realBundle : *realBundle + QLatin1Char('/');
  return real->startsWith(inside) && real->size() > inside.size();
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

AssetLocation::Bundle::Bundle(const QString& bundlePath)
    : m_path(standardisedPath(bundlePath)), m_realPath(realPath(m_path)) {}

QUrl AssetLocation::liveForm(const QUrl& location, const QString& bundlePath) {
  return liveForm(location, Bundle(bundlePath));
}

QUrl AssetLocation::liveForm(const QUrl& location, const Bundle& bundleFolder) {
  const QString& bundle = bundleFolder.m_path;
  if (location.scheme().isEmpty()) {
    const QString relativePath = location.path(QUrl::FullyDecoded);
    if (relativePath.isEmpty()) return location;
    const QString resolved = standardisedPath(bundle + QLatin1Char('/') + relativePath);
    const QString inside = bundle == QLatin1String("/") ? bundle : bundle + QLatin1Char('/');
    if (!resolved.startsWith(inside) || resolved.size() <= inside.size()) return location;
    if (!staysInsideBundle(resolved, bundleFolder.m_realPath)) return location;
    return QUrl::fromLocalFile(resolved);
  }
  if (!location.isLocalFile()) return location;
  const QString path = location.toLocalFile();
  // "file:../x" has no folder to be relative to but the process's working folder: it names no file.
  if (!QDir::isAbsolutePath(path)) return QUrl();
  if (QFileInfo::exists(path)) return location;
  const QStringList components = standardisedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.size() >= 2 && components.at(components.size() - 2) == QLatin1String("assets")) {
    const QString candidate = standardisedPath(bundle + QStringLiteral("/assets/") + components.last());
    if (QFileInfo::exists(candidate) && staysInsideBundle(candidate, bundleFolder.m_realPath)) {
      return QUrl::fromLocalFile(candidate);
    }
  }
  return location;
}

}  // namespace vorn
