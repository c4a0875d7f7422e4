#include "platform/ApplicationOwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vorn {

namespace {

// The folders under the shared data and cache folders that are this application's alone.
const char* const kDataFolderNames[] = {"Vorn Studio", "Vorn"};
const char* const kCacheFolderNames[] = {"RazoVadodo"};

bool holds(const QString& location, const QString& place) {
  return place == location ||
         place.startsWith(location.endsWith(QLatin1Char('/')) ? location : location + QLatin1Char('/'));
}

}  // namespace

QString resolvedPlace(const QString& name) {
  const QFileInfo info(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  QString rest = info.fileName();
  QFileInfo folder(info.absolutePath());
  while (!folder.exists() && !folder.isRoot() && !folder.filePath().isEmpty()) {
    rest = folder.fileName() + QLatin1Char('/') + rest;
    folder = QFileInfo(folder.absolutePath());
  }
  const QString base = folder.canonicalFilePath();
  if (base.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
  return QDir::cleanPath(base + QLatin1Char('/') + rest);
}

QStringList applicationOwnLocations() {
  QStringList locations;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Without an application or organisation name the application's folders are the shared ones, which are not its
  // own to keep others out of.
  const QStringList shared{QDir::cleanPath(data),
                           QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
                           QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)),
                           QDir::cleanPath(QDir::homePath()), QStringLiteral("/")};
  const auto add = [&locations, &shared](const QString& location) {
    if (location.isEmpty() || !QDir::isAbsolutePath(location)) return;
    const QString clean = QDir::cleanPath(location);
    if (!shared.contains(clean) && !locations.contains(clean)) locations.append(clean);
  };
  if (!data.isEmpty()) {
    for (const char* name : kDataFolderNames) add(QDir(data).filePath(QString::fromUtf8(name)));
  }
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!caches.isEmpty()) {
    for (const char* name : kCacheFolderNames) add(QDir(caches).filePath(QString::fromUtf8(name)));
  }
  for (const QStandardPaths::StandardLocation own :
       {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation, QStandardPaths::AppConfigLocation,
        QStandardPaths::CacheLocation}) {
    add(QStandardPaths::writableLocation(own));
  }
  // The default settings file sits beside the configuration folder rather than in it; the folder it is in is the
  // organisation's own (unless it is the shared configuration folder itself), and whatever else is put there is read
  // as configuration too.
  const QString settingsFile = QSettings().fileName();
  add(settingsFile);
  add(QFileInfo(settingsFile).absolutePath());
  return locations;
}

QString locationHolding(const QString& path, const QStringList& locations) {
  if (path.isEmpty()) return {};
  const QString place = resolvedPlace(path);
  for (const QString& location : locations) {
    if (location.isEmpty()) continue;
    if (holds(resolvedPlace(location), place) || holds(QDir::cleanPath(location), QDir::cleanPath(path))) {
      return location;
    }
  }
  return {};
}

}  // namespace vorn
