#include "platform/MediaFileWatch.h"

#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "support/FileChange.h"
#include "support/LogCapture.h"
#include "support/QuietClock.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;

QByteArray pngOf(QRgb colour, QSize size = QSize(32, 24)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A followed file is heard whichever way it changes, and told once for each change, no later than a second after
// it, with a count of its state that no earlier state had: touched, another file renamed over it, written anew in
// place, removed and made again. The caches hear first, then the views. Nothing is looked at while the folder's
// events are still coming within the quiet.
TEST(MediaFileWatch, EveryChangeOfAFollowedFileIsToldOnceWithinASecond) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("still.png"), pngOf(qRgb(200, 20, 20)));
  dir.write(QStringLiteral("neighbour.png"), pngOf(qRgb(0, 0, 0)));
  test::QuietWatch w;
  ASSERT_TRUE(w.watch.hearsChanges());
  std::vector<QString> order;
  const std::shared_ptr<void> heard = w.watch.whenChanged([&](const QString& changed, const auto& now) {
    order.push_back(QStringLiteral("cache ") + changed + (now ? QString() : QStringLiteral(" gone")));
  });
  QObject::connect(&w.watch, &MediaFileWatch::fileChanged, [&](const QString& changed) {
    order.push_back(QStringLiteral("view ") + changed);
  });
  ASSERT_TRUE(w.follow(path));
  const std::uint64_t first = w.watch.changesOf(path);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(w.watch.changesOf(path), first);

  // A file beside it changes: nothing to tell of the followed one.
  ASSERT_EQ(test::changeFile(dir.path(QStringLiteral("neighbour.png")), test::FileChange::rewrittenInPlace,
                             pngOf(qRgb(9, 9, 9)), 5),
            QString());

  struct Change {
    const char* name;
    std::function<QString()> make;
    bool gone = false;
  };
  const Change changes[] = {
      {"touched", [&] { return test::changeFile(path, test::FileChange::touched, {}, 10); }},
      {"renamed over", [&] { return test::changeFile(path, test::FileChange::renamedOver, pngOf(qRgb(20, 200, 20)), 10); }},
      {"rewritten in place",
       [&] { return test::changeFile(path, test::FileChange::rewrittenInPlace, pngOf(qRgb(20, 20, 200)), 10); }},
      {"removed", [&] { return QFile::remove(path) ? QString() : QStringLiteral("not removed"); }, true},
      {"made again", [&] { return dir.write(QStringLiteral("still.png"), pngOf(qRgb(1, 2, 3))) == path ? QString() : QStringLiteral("not made"); }},
  };
  std::vector<std::uint64_t> counts{first};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    order.clear();
    const qsizetype told = w.changed.count();
    ASSERT_EQ(change.make(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.clock.armed(); }, test::kHangMilliseconds));
    w.clock.advance(MediaFileWatch::kQuietPeriod - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.changed.count(), told) << "looked at before the folder was quiet";
    const std::optional<std::chrono::milliseconds> within = w.heardWithin(1000ms);
    ASSERT_TRUE(within) << "the change was not told";
    EXPECT_LE(*within + MediaFileWatch::kQuietPeriod, 1000ms);
    EXPECT_EQ(w.changed.count(), told + 1);
    EXPECT_EQ(w.changed.last().at(0).toString(), path);
    const std::vector<QString> expected{QStringLiteral("cache ") + path + (change.gone ? QStringLiteral(" gone") : QString()),
                                        QStringLiteral("view ") + path};
    EXPECT_EQ(order, expected);
    const std::uint64_t now = w.watch.changesOf(path);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), now), 0) << "a count an earlier state had";
    counts.push_back(now);
  }
}

// A file written in pieces is looked at once its writing has been quiet for a moment, so that no view reads it half
// written; one that is written for longer is looked at all the same, within a second of its first piece.
TEST(MediaFileWatch, AFileWrittenInPiecesIsLookedAtOnceItsWritingIsQuiet) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("long.png"), pngOf(qRgb(10, 10, 10)));
  test::QuietWatch w;
  ASSERT_TRUE(w.follow(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const auto writePiece = [&](int piece) {
    const int heard = w.watch.heardCount();
    ASSERT_EQ(file.write(QByteArray(4096, char(piece))), 4096);
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.watch.heardCount() > heard; }, test::kHangMilliseconds));
  };
  ASSERT_NO_FATAL_FAILURE(writePiece(1));
  const std::chrono::milliseconds start = w.clock.now();
  // A piece every 150 ms: the folder is never quiet for a whole quiet period.
  for (int piece = 2; w.changed.isEmpty() && w.clock.now() - start < 2000ms; ++piece) {
    w.clock.advance(150ms);
    QCoreApplication::processEvents();
    if (!w.changed.isEmpty() || !w.clock.armed()) break;
    ASSERT_NO_FATAL_FAILURE(writePiece(piece));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.changed.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_GE(w.clock.now() - start, MediaFileWatch::kQuietPeriod * (MediaFileWatch::kLongestQuiets - 1));
  EXPECT_LE(w.clock.now() - start, 1000ms);
  // The last piece is told once the quiet after it has passed.
  ASSERT_EQ(file.write(QByteArray(4096, 'e')), 4096);
  file.close();
  ASSERT_TRUE(w.heardWithin(1000ms));
  EXPECT_EQ(w.changed.count(), 2);
}

// A picture read from the file before the watch began, and changed before the watch looked, is a change: the cache
// that read it hears of it. A cache that read an earlier state than the one found last is answered none, to keep
// nothing of it; a path that cannot be followed, 0, to keep its picture as before.
TEST(MediaFileWatch, AChangeBetweenTheReadAndTheWatchIsTold) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("early.png"), pngOf(qRgb(10, 10, 10)));
  test::QuietWatch w;
  const std::optional<PictureDecodeCache::FileState> read = PictureDecodeCache::FileState::at(path);
  ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace, pngOf(qRgb(240, 240, 240)), 10), QString());
  const std::uint64_t kept = w.watch.watch(path, read).value_or(0);
  EXPECT_NE(kept, 0u);
  // The first look needs no quiet.
  ASSERT_TRUE(w.changed.wait(test::kHangMilliseconds));
  EXPECT_NE(w.watch.changesOf(path), kept);
  EXPECT_EQ(w.watch.watch(path, read), std::nullopt) << "a picture of the earlier state would be kept";
  EXPECT_EQ(w.watch.watch(path, PictureDecodeCache::FileState::at(path)), w.watch.changesOf(path));
  EXPECT_EQ(w.watch.watch(QStringLiteral("relative/still.png")), 0u);
}

// At most the bound of files are followed, the one asked for longest ago going first; a file followed again gets a
// count no earlier state of it had. Once forgotten, and once the hearing's handle is gone, nothing is told.
TEST(MediaFileWatch, FollowsABoundedNumberOfFilesAndForgetsThemAll) {
  test::TempDir dir;
  test::QuietClock clock;
  MediaFileWatch watch(MediaFileWatch::Options{clock.timer(), nullptr, 3, {}});
  QStringList paths;
  for (int i = 0; i < 4; ++i) paths.append(dir.write(QStringLiteral("f%1.png").arg(i), pngOf(qRgb(i, i, i))));
  const std::optional<std::uint64_t> firstCount = watch.watch(paths[0]);
  ASSERT_NE(firstCount.value_or(0), 0u);
  for (int i = 1; i < 4; ++i) watch.watch(paths[i]);
  EXPECT_EQ(watch.followedCount(), 3);
  EXPECT_EQ(watch.changesOf(paths[0]), 0u);
  const std::optional<std::uint64_t> again = watch.watch(paths[0]);
  EXPECT_NE(again, firstCount);
  EXPECT_EQ(watch.changesOf(paths[1]), 0u) << "the file asked for longest ago stayed";

  int heard = 0;
  std::shared_ptr<void> handle = watch.whenChanged([&](const QString&, const auto&) { ++heard; });
  handle.reset();
  QSignalSpy changed(&watch, &MediaFileWatch::fileChanged);
  watch.forgetAll();
  EXPECT_EQ(watch.followedCount(), 0);
  ASSERT_EQ(test::changeFile(paths[0], test::FileChange::rewrittenInPlace, pngOf(qRgb(99, 0, 0)), 10), QString());
  // Another file followed after the forgetting is heard; the forgotten one is not.
  const QString later = dir.write(QStringLiteral("later.png"), pngOf(qRgb(1, 1, 1)));
  watch.watch(later, PictureDecodeCache::FileState::at(later));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.isLooking(); }, test::kHangMilliseconds));
  ASSERT_EQ(test::changeFile(later, test::FileChange::touched, {}, 10), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.armed(); }, test::kHangMilliseconds));
  clock.advance(1000ms);
  ASSERT_TRUE(changed.wait(test::kHangMilliseconds));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().at(0).toString(), later);
  EXPECT_EQ(heard, 0);
}

// Past its bound the watch lets go of the files no view shows, the one asked for longest ago first, and says so for
// each; a file a view shows stays followed however many files are asked for after it, and its changes are told. Once
// no view shows it, it goes as the others do.
TEST(MediaFileWatch, PastItsBoundAFileAViewShowsStaysFollowedAndEveryFileLetGoIsSaid) {
  test::TempDir dir;
  test::QuietClock clock;
  MediaFileWatch watch(MediaFileWatch::Options{clock.timer(), nullptr, 3, {}});
  QSignalSpy changed(&watch, &MediaFileWatch::fileChanged);
  QStringList paths;
  for (int i = 0; i < 8; ++i) paths.append(dir.write(QStringLiteral("f%1.png").arg(i), pngOf(qRgb(i, i, i))));
  test::LogCapture log;
  std::shared_ptr<void> shown = watch.show(paths[0]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(watch.show(QStringLiteral("relative.png")), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.isLooking(); }, test::kHangMilliseconds));
  const std::uint64_t shownCount = watch.changesOf(paths[0]);
  for (int i = 1; i < 5; ++i) {
    watch.watch(paths[i], MediaFileWatch::FileState::at(paths[i]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.isLooking(); }, test::kHangMilliseconds));
  }
  EXPECT_EQ(watch.followedCount(), 3);
  EXPECT_EQ(watch.changesOf(paths[0]), shownCount) << "the file shown was let go of";
  const auto saidLetGo = [&](const QString& path) {
    return std::count_if(log.messages().cbegin(), log.messages().cend(), [&](const QString& text) {
      return text.contains(QStringLiteral("no longer followed")) && text.contains(path + QStringLiteral(" "));
    });
  };
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(watch.changesOf(paths[i]), 0u);
    EXPECT_EQ(saidLetGo(paths[i]), 1) << paths[i].toStdString() << " went without a word";
  }
  EXPECT_EQ(saidLetGo(paths[0]), 0);

  ASSERT_EQ(test::changeFile(paths[0], test::FileChange::rewrittenInPlace, pngOf(qRgb(200, 0, 0)), 10), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.armed(); }, test::kHangMilliseconds));
  clock.advance(1000ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_EQ(changed.last().at(0).toString(), paths[0]);
  EXPECT_NE(watch.changesOf(paths[0]), shownCount);

  // No view shows it any more: it counts as asked for last, and is let go of once as many files as the bound are
  // asked for after it.
  shown.reset();
  for (int i = 5; i < 8; ++i) watch.watch(paths[i], MediaFileWatch::FileState::at(paths[i]));
  EXPECT_EQ(watch.changesOf(paths[0]), 0u);
  EXPECT_EQ(saidLetGo(paths[0]), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.isLooking(); }, test::kHangMilliseconds));
}

// A folder inotify refuses to watch (the system's watches used up) is said in the log, and its files are looked at in
// turns, so that a change of one is told all the same, within a poll; once inotify takes the folder, the polling ends.
TEST(MediaFileWatch, AFolderInotifyRefusesIsSaidAndItsFilesAreLookedAtInTurns) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("polled.png"), pngOf(qRgb(10, 10, 10)));
  test::QuietClock clock;
  std::atomic<bool> refuses = true;
  MediaFileWatch::Options options{clock.timer(), nullptr, 0, {}};
  options.addWatch = [&refuses](int inotify, const QByteArray& folder, std::uint32_t events) {
    if (refuses) {
      errno = ENOSPC;
      return -1;
    }
    return ::inotify_add_watch(inotify, folder.constData(), events);
  };
  MediaFileWatch watch(options);
  ASSERT_TRUE(watch.hearsChanges());
  QSignalSpy changed(&watch, &MediaFileWatch::fileChanged);
  test::LogCapture log;
  watch.watch(path, MediaFileWatch::FileState::at(path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.armed(); }, test::kHangMilliseconds)) << "no poll was armed";
  EXPECT_EQ(watch.polledCount(), 1);
  const auto said = [&] {
    return std::count_if(log.messages().cbegin(), log.messages().cend(), [&](const QString& text) {
      return text.contains(QStringLiteral("instead of followed")) && text.contains(dir.path()) &&
             text.contains(QStringLiteral("max_user_watches"));
    });
  };
  EXPECT_EQ(said(), 1);

  for (int version = 1; version <= 2; ++version) {
    ASSERT_EQ(test::changeFile(path, test::FileChange::rewrittenInPlace, pngOf(qRgb(version * 50, 0, 0)), 10),
              QString());
    const qsizetype told = changed.count();
    clock.advance(MediaFileWatch::kPollPeriod);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > told; }, test::kHangMilliseconds))
        << "a change was not told within a poll";
    EXPECT_EQ(changed.last().at(0).toString(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.armed() && !watch.isLooking(); }, test::kHangMilliseconds));
  }
  EXPECT_EQ(said(), 1) << "said again at every poll";

  refuses = false;
  clock.advance(MediaFileWatch::kPollPeriod);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.polledCount() == 0 && !watch.isLooking(); }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_FALSE(clock.armed()) << "still polled once inotify took the folder";
  const int heard = watch.heardCount();
  ASSERT_EQ(test::changeFile(path, test::FileChange::touched, {}, 10), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.heardCount() > heard; }, test::kHangMilliseconds));
  watch.forgetAll();
}

// What the shared decodes hold of a file's earlier state goes back as soon as the change is found, before any view
// asks for the picture again.
TEST(MediaFileWatch, TheSharedDecodesLetGoOfAChangedFilesEarlierState) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("held.png"), pngOf(qRgb(200, 100, 0), QSize(400, 300)));
  test::QuietWatch w;
  PictureDecodeCache& decodes = PictureDecodeCache::shared();
  PictureReader reader(path);
  ASSERT_FALSE(reader.read().isNull());
  const std::int64_t held = decodes.currentBytes();
  ASSERT_GT(held, 0);
  ASSERT_TRUE(w.follow(path));
  for (const auto& c : test::kEachFileChangeInTurn) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(test::changeFile(path, c.change, pngOf(qRgb(0, 100, 200), QSize(400, 300)), 10), QString());
    ASSERT_TRUE(w.heardWithin(1000ms));
    EXPECT_EQ(decodes.currentBytes(), 0);
    PictureReader again(path);
    ASSERT_FALSE(again.read().isNull());
    EXPECT_EQ(decodes.currentBytes(), held);
  }
}

}  // namespace
}  // namespace vorn
