/*
 * Checks that library file failures become notices. A failed load on another thread and a failed
 * copy of an item each leave one notification with a known ID in the center while a
 * LibraryFileNotices object lives. Both tests then let that object go, dismiss the notice and
 * repeat the failure, expecting silence.
 */
#include "app/LibraryFileNotices.h"

#include "FakeScheduler.h"
#include "app/AppNotificationCenter.h"
#include "library/views/LibraryItemViewSupport.h"
#include "storage/LibrarySnapshot.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <thread>

namespace vorn {
namespace {

// An unreadable library file, found by a load off the main thread, reaches the user as one notice
// naming where the old file was kept; a readable library, or no observer, tells nothing.
TEST(LibraryFileNoticesTest, UnreadableLibraryIsReportedWithWhereItWasKept) {
  test::TempDir dir;
  const QByteArray previous = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
  // Set before the first load, so that the loads work in the temporary folder.
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path().toLocal8Bit());
  AppNotificationCenter center(std::make_unique<test::FakeScheduler>());
  // The join means the load is over when this returns, so whatever is still absent then is waiting
  // for the main thread's event loop.
  const auto loadInBackground = [] { std::thread([] { LibrarySnapshot::load(QString()); }).join(); };
  {
    LibraryFileNotices notices(&center);
    // No library file exists yet, and that is not reported as an unreadable one.
    loadInBackground();
    QCoreApplication::processEvents();
    EXPECT_TRUE(center.storedNotifications().empty());

    // Well-formed JSON, yet the load counts it as unreadable.
    dir.write(QStringLiteral("Library/library.json"), "{\"items\": 5}");
    loadInBackground();
    // The load has already failed here, but the notice appears only once the main thread handles
    // its events; it isn't added from the loading thread.
    EXPECT_TRUE(center.storedNotifications().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(center.storedNotifications().size(), 1u);
    const AppNotification& notice = center.storedNotifications().front().notification;
    EXPECT_EQ(notice.id(), QString::fromLatin1(LibraryFileNotices::kUnreadableNotificationID));
    EXPECT_EQ(notice.kind, AppNotification::Kind::warning);
    // The kept file's name has a varying part, so it is found by pattern, and the message must
    // hold its full path.
    const QStringList kept =
        QDir(dir.path(QStringLiteral("Library"))).entryList({QStringLiteral("library.unreadable-*.json")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(notice.message.contains(dir.path(QStringLiteral("Library/")) + kept.first()))
        << notice.message.toStdString();
  }
  // The center outlives the observer and still holds the notice, which has to go before the final
  // check for emptiness can mean anything.
  center.dismiss(QString::fromLatin1(LibraryFileNotices::kUnreadableNotificationID),
                 AppNotification::DismissReason::user());
  dir.write(QStringLiteral("Library/library.json"), "{\"items\": 5}");
  loadInBackground();
  QCoreApplication::processEvents();
  EXPECT_TRUE(center.storedNotifications().empty());
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", previous);
}

// A copy of a Library item that cannot be written reaches the user as an error notice with the Library's
// sentence, while the notices live.
TEST(LibraryFileNoticesTest, FailedSaveCopyIsShownAsAnError) {
  test::TempDir dir;
  LibraryItem item;
  item.id = QUuid::createUuid();
  item.url = QUrl::fromLocalFile(dir.write(QStringLiteral("media/take.wav"), "bytes"));
  const QString blocked = dir.path(QStringLiteral("out/take.wav"));
  // A folder now stands at the very path the copy is to be written to, which makes the write fail.
  QDir().mkpath(blocked);
  const auto chooseBlocked = [blocked](QWidget*, const QString&) { return std::optional<QString>(blocked); };
  AppNotificationCenter center(std::make_unique<test::FakeScheduler>());
  {
    LibraryFileNotices notices(&center);
    // Unlike the load above, this runs on the main thread, and its notice is there without any
    // event processing.
    EXPECT_FALSE(LibraryItemFile::saveCopy(nullptr, item, chooseBlocked));
    ASSERT_EQ(center.storedNotifications().size(), 1u);
    const AppNotification& notice = center.storedNotifications().front().notification;
    EXPECT_EQ(notice.id(), QString::fromLatin1(LibraryFileNotices::kFileActionFailedNotificationID));
    EXPECT_EQ(notice.kind, AppNotification::Kind::error);
    EXPECT_EQ(notice.message, QStringLiteral("Could not update the Library. Please try again."));
  }
  center.dismiss(QString::fromLatin1(LibraryFileNotices::kFileActionFailedNotificationID),
                 AppNotification::DismissReason::user());
  // The copy still returns false with no observer alive; only the notice is gone.
  EXPECT_FALSE(LibraryItemFile::saveCopy(nullptr, item, chooseBlocked));
  EXPECT_TRUE(center.storedNotifications().empty());
}

}  // namespace
}  // namespace vorn
