/*
 * Takes, holds and drops the lock of a project bundle and checks who is refused, what the refusal
 * says and what happens to the files around it. BundleLock::acquire gives an object that holds the
 * lock until it is released or destroyed; a further attempt throws a LockError with the owner's
 * pid, read from the record in .vorn.lock. The lock itself and not the record decides who is
 * refused, so the tests spoil records and leave stale ones behind. Taking the lock also clears
 * away temporaries of dead saves, which must not reach beyond the bundle.
 */
#include "storage/BundleLock.h"
#include "storage/BundleFiles.h"

#include "StorageTestSupport.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

using test::TempDir;

// Tries the lock and reports who holds it: 0 if it was free, -1 if the owner is unknown, otherwise
// the holder's pid. A lock it does get is dropped at the end of the try block, so asking leaves
// nothing held.
int lockedPid(const QString& bundle) {
  try {
    auto lock = BundleLock::acquire(bundle);
  } catch (const BundleLock::LockError& error) {
    return error.pid();
  }
  return 0;
}

// The lock also excludes a second taker in the same process. The lock objects, not the process,
// own it.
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

  // Releasing twice is allowed, and the second call changes nothing.
  first->release();
  first->release();
  EXPECT_TRUE(first->released());
  // The file and its record outlast the release, so their presence does not mean that the bundle
  // is locked.
  EXPECT_TRUE(QFileInfo::exists(dir.path(QStringLiteral("A.vornproj/.vorn.lock"))));
  EXPECT_TRUE(test::readFile(dir.path(QStringLiteral("A.vornproj/.vorn.lock"))).contains("\"pid\""));
  auto again = BundleLock::acquire(bundle);
  EXPECT_FALSE(again->released());
}

TEST(BundleLockTest, DroppingTheLockReleasesIt) {
  TempDir dir;
  // The braces end the lock's life without a call to release, leaving the work to the destructor.
  const QString bundle = dir.path(QStringLiteral("A.vornproj"));
  { auto lock = BundleLock::acquire(bundle); }
  EXPECT_NO_THROW(BundleLock::acquire(bundle));
}

// The pid must be a positive whole number that fits: 1e12 is beyond 2147483647, the largest 32-bit
// int, 3.9 would be cut to 3, and 0 and -42 name no process. Each of them, like a record that does
// not parse, gives -1 and the words "owner unknown".
TEST(BundleLockTest, OwnerRecordNamingNoProcessLeavesTheOwnerUnknown) {
  const QByteArray records[] = {"",
                                "not json",
                                "{\"pid\":\"12\"}",
                                "{\"pid\":1e12}",
                                "[1,2]",
                                "{\"acquiredAt\":1}",
                                "{\"pid\":-42}",
                                "{\"pid\":0}",
                                "{\"pid\":3.9}"};
  for (const QByteArray& record : records) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("B.vornproj"));
    auto holder = BundleLock::acquire(bundle);
    // Overwrite the holder's record behind its back.
    QFile file(dir.path(QStringLiteral("B.vornproj/.vorn.lock")));
    // Truncating empties the same file instead of putting another under its name, so the holder's
    // lock stays in force while its record is spoiled.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(record);
    file.close();
    try {
      BundleLock::acquire(bundle);
      ADD_FAILURE() << "acquired while held: " << record.constData();
    } catch (const BundleLock::LockError& error) {
      EXPECT_EQ(error.pid(), -1) << record.constData();
      EXPECT_EQ(error.description(), QStringLiteral("Project bundle is locked by another writer (owner unknown)."))
          << record.constData();
    }
  }
}

// The owner record is written into whatever the lock file's name opens; nothing but a plain file of the
// bundle may be used.
TEST(BundleLockTest, LockFileThatIsNotAPlainFileOfTheBundleIsRefused) {
  // plant puts something at lockPath before the lock is first taken; outside is a file beyond the
  // bundle that must come through unchanged.
  struct Case {
    const char* name;
    std::function<void(const QString& lockPath, const QString& outside)> plant;
  };
  const Case cases[] = {
      {"link to a file elsewhere", [](const QString& lock, const QString& outside) { QFile::link(outside, lock); }},
      {"dangling link",
       [](const QString& lock, const QString& outside) { QFile::link(outside + QStringLiteral("-gone"), lock); }},
      {"hard link to a file elsewhere",
       [](const QString& lock, const QString& outside) {
         ::link(QFile::encodeName(outside).constData(), QFile::encodeName(lock).constData());
       }},
      {"folder", [](const QString& lock, const QString&) { QDir().mkpath(lock); }},
      {"FIFO", [](const QString& lock, const QString&) { ::mkfifo(QFile::encodeName(lock).constData(), 0644); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const QString bundle = dir.path(QStringLiteral("L.vornproj"));
    const QString outside = dir.write(QStringLiteral("precious.txt"), "keep me");
    // The folder has to be there before planting, since the links and the FIFO are made inside it.
    QDir().mkpath(bundle);
    const QString lockPath = bundle + QStringLiteral("/.vorn.lock");
    c.plant(lockPath, outside);
    // exists() follows links and is false for the dangling one, so isSymLink() is asked too. This
    // makes sure the planting worked and the refusal below has its cause.
    ASSERT_TRUE(QFileInfo(lockPath).exists() || QFileInfo(lockPath).isSymLink()) << c.name;
    try {
      BundleLock::acquire(bundle);
      ADD_FAILURE() << "acquired through a " << c.name;
    } catch (const FileError& error) {
      EXPECT_EQ(error.code(), FileError::kFileWriteUnknown) << c.name;
      EXPECT_TRUE(error.description().startsWith(QStringLiteral("open failed for ") + lockPath)) << c.name;
    }
    // Writing the owner record through either kind of link would have replaced this text.
    EXPECT_EQ(test::readFile(outside), QByteArray("keep me")) << c.name;
    // Opening the dangling link in a way that creates files would have made its target.
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("precious.txt-gone")))) << c.name;
  }
}

// Saves killed half-way leave temporaries of our naming; taking the lock removes those no write can still
// be using, and nothing else.
TEST(BundleLockTest, AcquiringRemovesStaleTemporariesOfOurOwn) {
  // Age alone does not decide. A temporary of project.json in the bundle's top folder goes at any
  // age, the others only once they are old or date from before this process started. The name must
  // match in full: leading dot, file name, upper-case UUID and .tmp at the very end.
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("T.vornproj"));
  const QString uuid = QStringLiteral("0A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9");
  // The time is set after the contents are written, as writing would move it to now. QFile can
  // only set it while open, and ReadWrite leaves the contents alone.
  const auto plantAt = [&](const QString& relative, const QDateTime& modified) {
    const QString path = dir.write(QStringLiteral("T.vornproj/") + relative, "partial");
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
  };
  const auto plant = [&](const QString& relative, int ageSeconds) {
    return plantAt(relative, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
  };
  // Eleven minutes, or 660 seconds, counts as old here, while the kept journal temporary is at
  // most about one minute old.
  const int old = 11 * 60;
  const QDateTime started = BundleFiles::processStartedAt();
  const QStringList removed = {
      plant(QStringLiteral(".project.json.%1.tmp").arg(uuid), 0),
      plant(QStringLiteral(".metadata.json.%1.tmp").arg(uuid), old),
      plant(QStringLiteral(".history.journal.%1.tmp").arg(uuid), old),
      plant(QStringLiteral("assets/.still.png.%1.tmp").arg(uuid), old),
      // Recent, but written before this run began: a save of a run that was killed.
      plantAt(QStringLiteral(".metadata.json.%1.tmp").arg(QStringLiteral("4A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9")),
              started.addSecs(-2)),
  };
  // The journal's time is the later of one second after the start and one minute ago. In a run
  // begun 5 seconds ago that is 4 seconds ago; in one begun ten minutes ago, 60 seconds. Either
  // way it falls within this run and stays recent.
  const QStringList kept = {
      // Written without the lock during this run and recent: a write may still be using them.
      plant(QStringLiteral(".metadata.json.%1.tmp").arg(QStringLiteral("1A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9")), 0),
      plantAt(QStringLiteral(".history.journal.%1.tmp").arg(QStringLiteral("3A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9")),
              std::max(started.addSecs(1), QDateTime::currentDateTimeUtc().addSecs(-60))),
      plant(QStringLiteral("assets/.project.json.%1.tmp").arg(uuid), 0),
      // Not of our naming.
      plant(QStringLiteral(".project.json.%1.tmp").arg(uuid.toLower()), old),
      plant(QStringLiteral("project.json.tmp"), old),
      plant(QStringLiteral(".notes.tmp"), old),
      plant(QStringLiteral("assets/.project.json.%1.tmp.mov").arg(uuid), old),
  };
  // A temporary reached through a link is not the bundle's.
  const QString elsewhere = dir.write(QStringLiteral("elsewhere/.project.json.%1.tmp").arg(uuid), "x");
  // Under this name a plain file would be removed at once whatever its age, so only the link
  // protects the target. Whether the link itself goes is not checked.
  QFile::link(elsewhere, bundle + QStringLiteral("/.project.json.2A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9.tmp"));

  auto lock = BundleLock::acquire(bundle);
  for (const QString& path : removed) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(elsewhere));

  // Held by someone else, the bundle is left alone.
  const QString fresh = plant(QStringLiteral(".project.json.%1.tmp").arg(uuid), 0);
  // The new temporary is of the kind removed at any age, so it survives only if clearing up waits
  // until the lock has been won.
  EXPECT_THROW(BundleLock::acquire(bundle), BundleLock::LockError);
  EXPECT_TRUE(QFileInfo::exists(fresh));
}

// A linked assets folder leads out of the bundle: nothing is removed through it.
TEST(BundleLockTest, TemporariesBehindALinkedAssetsFolderAreLeftAlone) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("U.vornproj"));
  // Its name and its age of a day would make it stale inside a real assets folder; only the link
  // in the path keeps it.
  const QString outside = dir.write(QStringLiteral("media/.clip.mov.0A1B2C3D-4E5F-4061-8263-A4B5C6D7E8F9.tmp"), "x");
  QFile file(outside);
  file.open(QIODevice::ReadWrite);
  file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime);
  file.close();
  QDir().mkpath(bundle);
  // Makes assets a link to the media folder, so bundle/assets/ would lead straight to the file
  // above.
  QFile::link(dir.path(QStringLiteral("media")), bundle + QStringLiteral("/assets"));
  auto lock = BundleLock::acquire(bundle);
  EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(BundleLockTest, AcquiringCreatesMissingBundleFolders) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("x/y/C.vornproj"));
  auto lock = BundleLock::acquire(bundle);
  EXPECT_TRUE(QFileInfo(bundle).isDir());
  // Taking the lock makes the folders and the lock file and nothing more. The assets folder is
  // left to the first save.
  EXPECT_EQ(QDir(bundle).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral(".vorn.lock")});
}

TEST(BundleLockTest, ExcludesAnotherProcessUntilItDies) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("D.vornproj"));
  test::LockHolderProcess holder(bundle);
  // Stops here if the other process never got the lock, as the checks that follow would then prove
  // nothing.
  ASSERT_TRUE(holder.holds());
  EXPECT_EQ(lockedPid(bundle), holder.pid());

  // A holder killed without releasing leaves a stale record but no lock.
  holder.kill();
  // Declared outside the macro so that the lock is still held when the record is read; inside, it
  // would end with the macro's statement.
  std::unique_ptr<BundleLock> lock;
  EXPECT_NO_THROW(lock = BundleLock::acquire(bundle));
  // The new owner must overwrite the dead holder's record, or later refusals would name a process
  // that no longer exists.
  EXPECT_TRUE(test::readFile(dir.path(QStringLiteral("D.vornproj/.vorn.lock")))
                  .contains(QByteArray::number(::getpid())));
}

// The reverse of the test before: here this process holds the lock and the other one has to be
// turned away.
TEST(BundleLockTest, AnotherProcessIsRefusedWhileThisOneHolds) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("E.vornproj"));
  auto lock = BundleLock::acquire(bundle);
  test::LockHolderProcess other(bundle);
  EXPECT_FALSE(other.holds());
}

}  // namespace
}  // namespace vorn
