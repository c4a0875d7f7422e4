/*
 * Runs the on-disk frame cache against a temporary folder and checks what it stores, evicts,
 * repairs and cleans up. Writes are queued and carried out in the background, so a test calls
 * waitForBackgroundWork before it looks at files or totals. keyFor and rawFor turn one frame
 * number into a matching key and picture, and entrySize lets caps be stated in whole entries. A
 * restart is played by opening a second cache on the same folder.
 */
#include "render/frame/DiskFrameCache.h"
#include "render/frame/FrameEntryFormat.h"

#include "platform/ProcessKeeps.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 8;
constexpr int kHeight = 4;
// The limit on pending writes for tests that are not about it, far more than their few tiny frames
// can fill.
constexpr std::int64_t kBound = 64 * 1024 * 1024;

// The cache's folder for frames of one layout version, relative to its root; the current one by default.
QString versionDir(int version = DiskFrameCache::kLayoutVersion) {
  return QStringLiteral("PreviewFrames/v%1").arg(version);
}

PersistableRenderFrameKey keyFor(int frame) {
  PersistableRenderFrameKey key;
  // 64 characters, the same for each key, so that keys from this helper differ in frameIndex
  // alone.
  key.segmentDigest = QStringLiteral("0f").repeated(32);
  key.frameIndex = frame;
  key.fps = 30;
  key.quality = PreviewQuality::quarter;
  key.renderWidth = kWidth;
  key.renderHeight = kHeight;
  // Has to match the token rawFor puts into its picture.
  key.colorSpaceToken = QStringLiteral("m:1:3");
  return key;
}

DiskFrameRawImage rawFor(int frame) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // Gives the frames used here different reds, for example 40 for frame 1 and 280 % 256 = 24 for
  // frame 7, so a mixed-up picture would be noticed.
  image.fill(QColor(frame * 40 % 256, 80, 120));
  return *DiskFrameRawImage::fromImage(image, QStringLiteral("m:1:3"));
}

// Taken as the size of every entry: the pictures share their dimensions and token, and the
// eviction tests expect four entries to fill exactly four times this.
std::int64_t entrySize() { return encodeFrameEntry(rawFor(0))->size(); }

// The last argument marks a frame written while paused. It is false here; the test of the pending
// bound passes true itself.
void write(DiskFrameCache& cache, int frame) { cache.enqueueWrite(rawFor(frame), keyFor(frame), false); }

class DiskFrameCacheTest : public ::testing::Test {
 protected:
  std::unique_ptr<DiskFrameCache> open(std::int64_t cap, std::int64_t bound = kBound) {
    auto cache = std::make_unique<DiskFrameCache>(m_dir.path(), cap, bound);
    // Lets the startup scan finish, so a test sees settled totals from its first line on.
    cache->waitForBackgroundWork();
    return cache;
  }
  // Outlives the caches, which are locals of the test bodies, so the folder is still there while
  // they shut down.
  test::TempDir m_dir;
};

TEST_F(DiskFrameCacheTest, StoresAFrameOnceAndReadsItBack) {
  auto cache = open(1 << 20);
  write(*cache, 1);
  // The same key again, possibly while the first write is still pending: it must neither add a
  // second entry nor be counted twice.
  write(*cache, 1);
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->contains(keyFor(1)));
  EXPECT_EQ(cache->totalBytes(), entrySize());
  EXPECT_EQ(QFileInfo(cache->entryPath(keyFor(1))).size(), entrySize());
  const QString stem = keyFor(1).fileStem();
  // Entries are spread over folders named after the first two characters of their file name.
  EXPECT_EQ(cache->entryPath(keyFor(1)), m_dir.path(versionDir() + "/" + stem.left(2) + "/" + stem + ".vfp"));
  const auto image = cache->image(keyFor(1));
  ASSERT_TRUE(image);
  EXPECT_EQ(*DiskFrameRawImage::fromImage(*image, QStringLiteral("m:1:3")), rawFor(1));
  EXPECT_FALSE(cache->image(keyFor(2)));
}

TEST_F(DiskFrameCacheTest, IsOffWithoutACapUntilOneIsSet) {
  auto cache = open(0);
  write(*cache, 1);
  cache->waitForBackgroundWork();
  EXPECT_FALSE(cache->contains(keyFor(1)));
  EXPECT_FALSE(QFileInfo::exists(cache->versionDir()));
  EXPECT_FALSE(cache->budget().enabled);
  cache->setCapBytes(1 << 20);
  write(*cache, 1);
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->image(keyFor(1)));
  // Setting the cap to 0 also deletes what is already stored, instead of merely refusing new
  // frames.
  cache->setCapBytes(0);
  cache->waitForBackgroundWork();
  EXPECT_EQ(cache->totalBytes(), 0);
  EXPECT_FALSE(QFileInfo::exists(cache->entryPath(keyFor(1))));
}

TEST_F(DiskFrameCacheTest, DamagedEntriesAreDeletedForgottenAndCanBeWrittenAgain) {
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
  };
  // Each case alters a valid entry in its own way: contents changed at the same length, bytes
  // lost, a header field set to a huge value, and 64 KiB of surplus data.
  const Case cases[] = {
      {"flipped pixel byte", [](QByteArray& b) { b[b.size() - 2] = char(b[b.size() - 2] ^ 0x10); }},
      {"truncated", [](QByteArray& b) { b.chop(b.size() / 3); }},
      {"absurd header", [](QByteArray& b) { qToLittleEndian<std::uint32_t>(0x7FFFFFFF, b.data() + 12); }},
      {"grown past any entry of its size", [](QByteArray& b) { b.append(QByteArray(1 << 16, 'x')); }},
  };
  auto cache = open(1 << 20);
  for (const Case& c : cases) {
    // Every round uses the same key, so it also depends on the previous round's damaged entry
    // having been forgotten; a key still listed would not be written again.
    write(*cache, 3);
    cache->waitForBackgroundWork();
    const QString path = cache->entryPath(keyFor(3));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The file changes behind the cache's back, while the cache still lists the entry as stored.
    c.damage(bytes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // Reading is what uncovers the damage, so this call must come before the checks that the file
    // and its record are gone.
    EXPECT_FALSE(cache->image(keyFor(3))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    EXPECT_FALSE(cache->contains(keyFor(3))) << c.name;
    EXPECT_EQ(cache->totalBytes(), 0) << c.name;
  }
  write(*cache, 3);
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->image(keyFor(3)));
}

TEST_F(DiskFrameCacheTest, SweepsDownToNinetyPercentOfTheCapLeastRecentFirst) {
  const std::int64_t size = entrySize();
  // Four entries fill the cap exactly, which is not yet over it, so nothing is evicted until the
  // fifth arrives.
  auto cache = open(size * 4);
  for (int frame = 0; frame < 4; ++frame) write(*cache, frame);
  cache->waitForBackgroundWork();
  EXPECT_EQ(cache->totalBytes(), size * 4);
  ASSERT_TRUE(cache->image(keyFor(0)));  // frame 0 is now the most recently used
  write(*cache, 4);
  cache->waitForBackgroundWork();
  // 90 % of four entries is 3.6, so only three of the five can stay. Frame 0 was just read, which
  // leaves frames 1 and 2 as the least recent.
  EXPECT_LE(cache->totalBytes(), size * 4 * 9 / 10);
  EXPECT_TRUE(cache->contains(keyFor(0)));
  EXPECT_FALSE(cache->contains(keyFor(1)));
  EXPECT_FALSE(QFileInfo::exists(cache->entryPath(keyFor(1))));
  EXPECT_TRUE(cache->contains(keyFor(4)));
}

TEST_F(DiskFrameCacheTest, AfterARestartTheLeastRecentlyModifiedEntryGoesFirst) {
  const std::int64_t size = entrySize();
  {
    auto cache = open(size * 10);
    for (int frame = 0; frame < 3; ++frame) write(*cache, frame);
    cache->waitForBackgroundWork();
    const auto now = fs::file_time_type::clock::now();
    // The ages contradict the order of writing: frame 1 is oldest, then 2, then 0. Eviction by
    // write order would drop frame 0 instead.
    fs::last_write_time(cache->entryPath(keyFor(0)).toStdString(), now - std::chrono::hours(1));
    fs::last_write_time(cache->entryPath(keyFor(1)).toStdString(), now - std::chrono::hours(3));
    fs::last_write_time(cache->entryPath(keyFor(2)).toStdString(), now - std::chrono::hours(2));
  }
  // The three entries equal the cap, so opening alone evicts nothing.
  auto cache = open(size * 3);
  EXPECT_EQ(cache->totalBytes(), size * 3);
  cache->setCapBytes(size * 3);  // a cap change sweeps to 90 %: one entry must go
  cache->waitForBackgroundWork();
  EXPECT_FALSE(cache->contains(keyFor(1)));
  EXPECT_TRUE(cache->contains(keyFor(0)));
  EXPECT_TRUE(cache->contains(keyFor(2)));
}

TEST_F(DiskFrameCacheTest, StartupScanAdoptsOnlyItsOwnEntriesAndFollowsNoLinks) {
  const QString stem = keyFor(7).fileStem();
  const QByteArray entry = *encodeFrameEntry(rawFor(7));
  test::TempDir outside;
  const QString outsideEntry = outside.write(stem + ".vfp", entry);
  const QString outsideShard = outside.write("shard/" + stem + ".vfp", entry);

  // The one entry in its proper place, and the only one the scan may adopt.
  m_dir.write(versionDir() + "/" + stem.left(2) + "/" + stem + ".vfp", entry);
  m_dir.write(versionDir() + "/tmp/w-3.tmp", "partial");
  m_dir.write("PreviewFrames/v0/x", "old");
  m_dir.write(versionDir(DiskFrameCache::kLayoutVersion + 1) + "/x", "newer");
  m_dir.write("PreviewFrames/notes/x", "not a version");
  m_dir.write(versionDir() + "/" + stem + ".vfp", entry);                  // outside any shard
  m_dir.write(versionDir() + "/zz/" + stem + ".vfp", entry);               // not a shard name
  m_dir.write(versionDir() + "/" + stem.left(2) + "/notes.txt", "stray");  // not an entry name
  const QString otherStem = keyFor(8).fileStem();
  // Picks a folder that is not frame 8's own. If frame 7 were under ab and frame 8 under cd, this
  // gives ab; if both were under ab, it gives 00.
  const QString wrongShard = otherStem.left(2) == stem.left(2) ? QStringLiteral("00") : stem.left(2);
  m_dir.write(versionDir() + "/" + wrongShard + "/" + otherStem + ".vfp", entry);  // in another's shard
  // Frame 8's correct path, occupied by a link to a valid entry elsewhere: name and contents fit,
  // so being a link is the only reason to reject it.
  const QString linkedEntry = m_dir.path(versionDir() + "/" + otherStem.left(2) + "/" + otherStem + ".vfp");
  QDir().mkpath(QFileInfo(linkedEntry).absolutePath());
  if (!QFile::exists(linkedEntry)) QFile::link(outsideEntry, linkedEntry);
  QFile::link(outside.path("shard"), m_dir.path(versionDir() + "/ee"));

  auto cache = open(1 << 20);
  // Exactly one entry is counted, so none of the copies planted above slipped into the total.
  EXPECT_EQ(cache->totalBytes(), entry.size());
  EXPECT_TRUE(cache->contains(keyFor(7)));
  EXPECT_FALSE(cache->contains(keyFor(8)));
  EXPECT_TRUE(QDir(cache->tmpDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFileInfo::exists(m_dir.path("PreviewFrames/v0")));
  EXPECT_FALSE(QFileInfo::exists(m_dir.path(versionDir(DiskFrameCache::kLayoutVersion + 1))));
  EXPECT_TRUE(QFileInfo::exists(m_dir.path("PreviewFrames/notes/x")));
  for (const QString& stray :
       {versionDir() + "/" + stem + ".vfp", versionDir() + "/zz", versionDir() + "/ee",
        versionDir() + "/" + stem.left(2) + "/notes.txt", versionDir() + "/" + wrongShard + "/" + otherStem + ".vfp"}) {
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to notice a link left behind.
    EXPECT_FALSE(QFileInfo(m_dir.path(stray)).exists() || QFileInfo(m_dir.path(stray)).isSymLink())
        << stray.toStdString();
  }
  EXPECT_FALSE(QFileInfo(linkedEntry).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(cache->entryPath(keyFor(7))));
  // What the links pointed at is untouched.
  EXPECT_TRUE(QFileInfo::exists(outsideEntry));
  EXPECT_TRUE(QFileInfo::exists(outsideShard));
}

TEST_F(DiskFrameCacheTest, PendingWritesOverTheBoundDropTheOldestUnpausedFirst) {
  std::promise<void> release;
  // A shared future can be waited on for each write, and once released it stays ready, so the
  // later write of frame 2 passes straight through.
  std::shared_future<void> released = release.get_future().share();
  // The bound holds the pixels of two frames, so the third pending one exceeds it.
  auto cache = open(1 << 20, rawFor(0).pixels.size() * 2);
  // Set before the first write, so that the writer is held and the frames pile up as pending.
  cache->setWriteBarrierForTesting([released] { released.wait(); });
  cache->enqueueWrite(rawFor(1), keyFor(1), true);
  write(*cache, 2);
  write(*cache, 3);  // over the bound: frame 2 goes, the paused frame 1 stays
  // Must precede the wait below, which would otherwise never return.
  release.set_value();
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->contains(keyFor(1)));
  EXPECT_FALSE(cache->contains(keyFor(2)));
  EXPECT_TRUE(cache->contains(keyFor(3)));
  write(*cache, 2);  // a dropped frame may be offered again
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->contains(keyFor(2)));
}

TEST_F(DiskFrameCacheTest, RemoveAllForgetsEverythingAtOnce) {
  auto cache = open(1 << 20);
  write(*cache, 1);
  cache->waitForBackgroundWork();
  cache->removeAll();
  // Checked without waiting, since removeAll has to take effect before it returns.
  EXPECT_EQ(cache->totalBytes(), 0);
  EXPECT_FALSE(QFileInfo::exists(cache->versionDir()));
  EXPECT_FALSE(cache->image(keyFor(1)));
  write(*cache, 1);
  cache->waitForBackgroundWork();
  EXPECT_TRUE(cache->image(keyFor(1)));
}

// The writer hashes each key with libcrypto on a pool of the cache's own. While the cache lives, the end of the
// process's work waits for that pool too, as for every other, so that no write still runs when the process goes on to
// exit and libcrypto's clean-up frees what the hashing uses.
TEST_F(DiskFrameCacheTest, TheEndOfTheProcessWorkWaitsForAWriteStillRunning) {
  auto release = std::make_shared<std::promise<void>>();
  auto entered = std::make_shared<std::promise<void>>();
  std::future<void> writing = entered->get_future();
  auto cache = open(1 << 20);
  std::shared_future<void> released = release->get_future().share();
  // The barrier can run for more than one write, but setting a promise twice throws, so only the
  // first run signals. The flag is shared, so copies of the callable agree on it.
  cache->setWriteBarrierForTesting([released, entered, first = std::make_shared<bool>(true)] {
    if (std::exchange(*first, false)) entered->set_value();
    released.wait();
  });
  write(*cache, 1);
  // Continue only once the writer is inside the barrier; before that there might be no running
  // write to wait for.
  ASSERT_EQ(writing.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
  // The writer is still held, so the 200 ms deadline has to pass and the call must report that
  // work remains.
  EXPECT_FALSE(processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)))
      << "the end of the work did not wait for the cache's writer";
  release->set_value();
  EXPECT_TRUE(
      processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMilliseconds)));
  // The held write was completed, not dropped, when the work ended.
  EXPECT_TRUE(cache->contains(keyFor(1)));
}

}  // namespace
}  // namespace vorn
