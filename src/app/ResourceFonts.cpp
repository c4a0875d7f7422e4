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

}  // namespace vorn
