#include "storage/BundleFolder.h"

#include "storage/BundleLock.h"
#include "storage/StorageError.h"
#include "storage/Trash.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace vorn {
namespace {

using Kind = BundleFolder::Whereabouts::Kind;

// What the file manager may do to an open bundle's folder, and where the folder is found afterwards. A new folder
// made under the old name is not the bundle's: the bundle is where it was moved to, or gone.
TEST(BundleFolder, IsFoundByWhatItIsNotByItsName) {
  struct Case {
    const char* name;
    std::function<QString(const QString& bundle, test::TempDir& dir)> act;  // where the folder went, if anywhere
    Kind kind;
    bool newFolderAtOldName;
  };
  const Case cases[] = {
      {"left alone", [](const QString& bundle, test::TempDir&) { return bundle; }, Kind::inPlace, false},
      {"renamed",
       [](const QString& bundle, test::TempDir& dir) {
         const QString to = dir.path(QStringLiteral("Renamed.vornproj"));
         return QDir().rename(bundle, to) ? to : QString();
       },
       Kind::moved, false},
      {"moved into another folder, a new one made under its old name",
       [](const QString& bundle, test::TempDir& dir) {
         const QString to = dir.path(QStringLiteral("deeper/Film.vornproj"));
         QDir().mkpath(dir.path(QStringLiteral("deeper")));
         return QDir().rename(bundle, to) ? to : QString();
       },
       Kind::moved, true},
      {"deleted",
       [](const QString& bundle, test::TempDir&) {
         QDir(bundle).removeRecursively();
         return QString();
       },
       Kind::gone, false},
      {"deleted, a new one made under its old name",
       [](const QString& bundle, test::TempDir&) {
         QDir(bundle).removeRecursively();
         return QString();
       },
       Kind::gone, true},
      {"moved to the Trash",
       [](const QString& bundle, test::TempDir&) {
         Trash::moveToTrash(bundle);
         return QString();
       },
       Kind::gone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const test::ScopedEnvironmentVariable data("XDG_DATA_HOME", dir.path(QStringLiteral("data")));
    const QString bundle =
        dir.write(QStringLiteral("Film.vornproj/project.json"), "{}").section(QLatin1Char('/'), 0, -2);
    const std::shared_ptr<BundleFolder> folder = BundleFolder::open(bundle);
    ASSERT_TRUE(folder);
    const QString went = c.act(bundle, dir);
    if (c.newFolderAtOldName) QDir().mkpath(bundle);
    const BundleFolder::Whereabouts where = folder->locate(bundle);
    EXPECT_EQ(where.kind, c.kind);
    if (c.kind != Kind::gone) {
      EXPECT_EQ(where.path, went);
      EXPECT_TRUE(folder->isAt(went));
    }
    EXPECT_EQ(folder->isAt(bundle), c.kind == Kind::inPlace);
  }
  EXPECT_FALSE(BundleFolder::open(QStringLiteral("/nonexistent/Film.vornproj")));
}

// A writer of an existing bundle never makes its folder again: the lock refuses a folder that is not there.
TEST(BundleFolder, TheLockOfAnExistingBundleRefusesAMissingFolder) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Gone.vornproj"));
  try {
    BundleLock::acquire(bundle, BundleLock::MissingFolder::refuse);
    ADD_FAILURE() << "the lock was taken";
  } catch (const FileError& error) {
    EXPECT_EQ(error.errnoValue(), ENOENT);
  }
  EXPECT_FALSE(QFileInfo::exists(bundle));
  // A new bundle's writer makes it.
  EXPECT_TRUE(BundleLock::acquire(bundle));
  EXPECT_TRUE(QFileInfo(bundle).isDir());
}

}  // namespace
}  // namespace vorn
