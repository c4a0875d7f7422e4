#include "storage/BundleLock.h"

#include "StorageTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorn {
namespace {

using test::TempDir;

int lockedPid(const QString& bundle) {
  try {
    auto lock = BundleLock::acquire(bundle);
  } catch (const BundleLock::LockError& error) {
    return error.pid();
  }
  return 0;
}

TEST(BundleLockTest, SecondAcquisitionInOneProcessFailsWithOwnPid) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("A.vornproj"));
  auto first = BundleLock::acquire(bundle);
  try {
    BundleLock::acquire(bundle);
    FAIL() << "second acquisition succeeded";
  } catch (const BundleLock::LockError& error) {
    EXPECT_EQ(error.pid(), ::getpid());
    EXPECT_EQ(error.description(),
              QStringLiteral("Project bundle is locked by another writer (pid %1).").arg(::getpid()));
  }
  // The same bundle spelled differently is still the same lock.
  EXPECT_EQ(lockedPid(bundle + QStringLiteral("/../A.vornproj/")), ::getpid());

  first->release();
  first->release();
  EXPECT_TRUE(first->released());
  EXPECT_TRUE(QFileInfo::exists(dir.path(QStringLiteral("A.vornproj/.vorn.lock"))));
  EXPECT_TRUE(test::readFile(dir.path(QStringLiteral("A.vornproj/.vorn.lock"))).contains("\"pid\""));
  auto again = BundleLock::acquire(bundle);
  EXPECT_FALSE(again->released());
}

TEST(BundleLockTest, DroppingTheLockReleasesIt) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("A.vornproj"));
  { auto lock = BundleLock::acquire(bundle); }
  EXPECT_NO_THROW(BundleLock::acquire(bundle));
}

TEST(BundleLockTest, UnreadableOwnerRecordGivesPidMinusOne) {
  const QByteArray records[] = {"", "not json", "{\"pid\":\"12\"}", "{\"pid\":1e12}", "[1,2]", "{\"acquiredAt\":1}"};
  for (const QByteArray& record : records) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("B.vornproj"));
    auto holder = BundleLock::acquire(bundle);
    // Overwrite the holder's record behind its back.
    QFile file(dir.path(QStringLiteral("B.vornproj/.vorn.lock")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(record);
    file.close();
    EXPECT_EQ(lockedPid(bundle), -1) << record.constData();
  }
}

TEST(BundleLockTest, AcquiringCreatesMissingBundleFolders) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("x/y/C.vornproj"));
  auto lock = BundleLock::acquire(bundle);
  EXPECT_TRUE(QFileInfo(bundle).isDir());
  EXPECT_EQ(QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral(".vorn.lock")});
}

TEST(BundleLockTest, ExcludesAnotherProcessUntilItDies) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("D.vornproj"));
  test::LockHolderProcess holder(bundle);
  ASSERT_TRUE(holder.holds());
  EXPECT_EQ(lockedPid(bundle), holder.pid());

  // A holder killed without releasing leaves a stale record but no lock.
  holder.kill();
  std::unique_ptr<BundleLock> lock;
  EXPECT_NO_THROW(lock = BundleLock::acquire(bundle));
  EXPECT_TRUE(test::readFile(dir.path(QStringLiteral("D.vornproj/.vorn.lock")))
                  .contains(QByteArray::number(::getpid())));
}

TEST(BundleLockTest, AnotherProcessIsRefusedWhileThisOneHolds) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("E.vornproj"));
  auto lock = BundleLock::acquire(bundle);
  test::LockHolderProcess other(bundle);
  EXPECT_FALSE(other.holds());
}

}  // namespace
}  // namespace vorn
