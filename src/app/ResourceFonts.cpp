#include "app/ResourceFonts.h"

#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

namespace vorn {
namespace {

// Font files this process has registered, by path, with their ids in Qt's database: an application made again in
// the same process (the tests make many) finds its faces there instead of adding each file once more. Let go of, and
// the faces taken out of the database, with the process's other keeps, so a later test draws as a fresh process
// would. Main thread only.
QHash<QString, int>& registeredFontFiles() {
  static QHash<QString, int> files;
  static const processkeeps::Registration forgettable([] {
    for (const int id : std::as_const(files)) QFontDatabase::removeApplicationFont(id);
    if (!files.isEmpty()) VornTypography::forgetResolvedFonts();
    files.clear();
  });
  return files;
}

}  // namespace

QStringList resourceFontFolders() {
  const QString appDir = QCoreApplication::applicationDirPath();
  return {QDir(appDir).filePath(QStringLiteral("../share/vorn-studio/fonts")),
          QStringLiteral("/usr/share/fonts/truetype/noto")};
}

QStringList registerResourceFonts(const QStringList& folders) {
  assertMainThread();
  QHash<QString, int>& files = registeredFontFiles();
  QStringList registered;
  bool added = false;
  for (const QString& name : kResourceFontNames) {
    for (const QString& folder : folders) {
      const QString path = QDir(folder).filePath(name + QStringLiteral(".ttf"));
      if (!QFileInfo(path).isFile()) continue;
      if (files.contains(path)) {
        registered << name;
      } else if (const int id = QFontDatabase::addApplicationFont(path); id >= 0) {
        files.insert(path, id);
        registered << name;
        added = true;
      }
      break;
    }
  }
  // A role resolved before its face was there stood in with the system face.
  if (added) VornTypography::forgetResolvedFonts();
  return registered;
}

QString describeRegisteredFonts(const QStringList& registered) {
  QStringList found;
  QStringList missing;
  for (const QString& name : kResourceFontNames) (registered.contains(name) ? found : missing) << name;
  const QString count = QStringLiteral("%1 of %2 interface fonts").arg(found.size()).arg(kResourceFontNames.size());
  if (missing.isEmpty()) return count;
  const QString absent = QStringLiteral("%1 not found, drawn in the system face: %2")
                             .arg(missing.size())
                             .arg(missing.join(QStringLiteral(", ")));
  if (found.isEmpty()) return QStringLiteral("%1 (%2)").arg(count, absent);
  return QStringLiteral("%1 (%2 registered: %3; %4)")
      .arg(count, QString::number(found.size()), found.join(QStringLiteral(", ")), absent);
}

}  // namespace vorn
