/*
 * Moves two bundles of the same name into a trash folder inside a temporary directory, then checks
 * the moved contents, one written record and the error for a missing item.
 */
#include "storage/Trash.h"

#include "StorageTestSupport.h"
#include "storage/StorageError.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TrashTest, ItemsGoToTheHomeTrashWithARecordAndFreeNames) {
  test::TempDir dir;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  // Set before the first move, so that the trash lands under the temporary directory and not in
  // the user's own.
  qputenv("XDG_DATA_HOME", dir.path(QStringLiteral("data")).toLocal8Bit());
  const QString first = dir.write(QStringLiteral("a/My Film.vornproj/project.json"), "1");
  dir.write(QStringLiteral("b/My Film.vornproj/project.json"), "2");

  Trash::moveToTrash(dir.path(QStringLiteral("a/My Film.vornproj")));
  // The order matters: the first bundle keeps its name and the second, finding it taken, gets
  // ".2".
  Trash::moveToTrash(dir.path(QStringLiteral("b/My Film.vornproj")));
  const QString trash = dir.path(QStringLiteral("data/Trash"));
  EXPECT_EQ(test::readFile(trash + QStringLiteral("/files/My Film.vornproj/project.json")), QByteArray("1"));
  EXPECT_EQ(test::readFile(trash + QStringLiteral("/files/My Film.vornproj.2/project.json")), QByteArray("2"));
  const QByteArray record = test::readFile(trash + QStringLiteral("/info/My Film.vornproj.trashinfo"));
  EXPECT_TRUE(record.startsWith("[Trash Info]\nPath=/"));
  // The space is written as %20.
  EXPECT_TRUE(record.contains("a/My%20Film.vornproj\nDeletionDate=")) << record.constData();
  EXPECT_FALSE(QFileInfo::exists(first));

  EXPECT_THROW(Trash::moveToTrash(dir.path(QStringLiteral("missing"))), FileError);
  qputenv("XDG_DATA_HOME", previous);
}

}  // namespace
}  // namespace vorn
