#include "app/ResourceFonts.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

namespace vorn {

QStringList resourceFontFolders() {
  const QString appDir = QCoreApplication::applicationDirPath();
  return {QDir(appDir).filePath(QStringLiteral("../share/vorn-studio/fonts")),
          QStringLiteral("/usr/share/fonts/truetype/noto")};
}

QStringList registerResourceFonts(const QStringList& folders) {
  assertMainThread();
  QStringList registered;
  for (const QString& name : kResourceFontNames) {
    for (const QString& folder : folders) {
      const QString path = QDir(folder).filePath(name + QStringLiteral(".ttf"));
      if (!QFileInfo(path).isFile()) continue;
      if (QFontDatabase::addApplicationFont(path) >= 0) registered << name;
      break;
    }
  }
  return registered;
}

QString describeRegisteredFonts(const QStringList& registered) {
  QStringList missing;
  for (const QString& name : kResourceFontNames) {
    if (!registered.contains(name)) missing << name;
  }
  const QString count = QStringLiteral("%1 of %2 interface fonts").arg(registered.size()).arg(kResourceFontNames.size());
  if (missing.isEmpty()) return count;
  return QStringLiteral("%1 (not found, the system face stands in: %2)").arg(count, missing.join(QStringLiteral(", ")));
}

}  // namespace vorn
