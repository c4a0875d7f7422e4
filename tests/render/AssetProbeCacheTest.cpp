#include "render/frame/AssetFingerprint.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/BoundedConcurrencyGate.h"
#include "render/plan/SHA256Digest.h"

#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vorn {
namespace {

using namespace std::chrono_literals;

void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(QTest::qWaitFor(condition, 5000)); }

TEST(BoundedConcurrencyGate, HandsSlotsToWaitersInArrivalOrder) {
  BoundedConcurrencyGate gate(2);
  ASSERT_TRUE(gate.acquire());
  ASSERT_TRUE(gate.acquire());
  std::atomic<bool> cancelB{false};
  std::vector<char> order;
  std::mutex orderMutex;
  const auto waiter = [&](char name, const std::atomic<bool>* cancel) {
    const bool got = gate.acquire(cancel);
    std::lock_guard lock(orderMutex);
    order.push_back(got ? name : static_cast<char>(name + 32));
  };
  std::thread a(waiter, 'A', nullptr);
  waitFor([&] { return gate.waiting() == 1; });
  std::thread b(waiter, 'B', &cancelB);
  waitFor([&] { return gate.waiting() == 2; });
  std::thread c(waiter, 'C', nullptr);
  waitFor([&] { return gate.waiting() == 3; });

  cancelB = true;
  b.join();
  EXPECT_EQ(gate.waiting(), 2);
  gate.release();
  a.join();
  EXPECT_EQ(gate.active(), 2);
  gate.release();
  c.join();
  EXPECT_EQ(gate.active(), 2);
  EXPECT_EQ(order, (std::vector<char>{'b', 'A', 'C'}));
  gate.release();
  EXPECT_EQ(gate.active(), 1);
}

TEST(BoundedConcurrencyGate, LimitsBelowOneAdmitOneAndCancelledCallersGetNothing) {
  for (const std::int64_t limit : {0, -3}) {
    BoundedConcurrencyGate gate(limit);
    EXPECT_EQ(gate.limit(), 1);
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(gate.acquire(&cancelled));
    EXPECT_EQ(gate.active(), 0);
    EXPECT_TRUE(gate.acquire());
    EXPECT_FALSE(gate.acquire(&cancelled));
    EXPECT_EQ(gate.active(), 1);
  }
}

class AssetProbeCacheTest : public ::testing::Test {
 protected:
  QUrl writeClip(const QString& name, test::TestClipRecipe desc = {}) {
    const QString path = m_dir.path(name);
    EXPECT_EQ(test::writeTestClip(path, desc), QString());
    return QUrl::fromLocalFile(path);
  }

  test::TempDir m_dir;
  QUuid m_id = QUuid::createUuid();
};

TEST_F(AssetProbeCacheTest, ProbesMoviesAndStills) {
  AssetProbeCache cache(3);
  test::TestClipRecipe desc;
  desc.frameCount = 24;
  desc.framesPerSecond = 12;
  const QUrl movie = writeClip(QStringLiteral("clip.mkv"), desc);
  const auto probe = cache.probe(m_id, movie);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->assetID, m_id);
  EXPECT_EQ(probe->url, movie);
  EXPECT_NEAR(probe->duration, 2.0, 0.1);
  EXPECT_DOUBLE_EQ(probe->nominalFrameRate, 12.0);
  EXPECT_EQ(probe->naturalSize, QSizeF(64, 48));
  EXPECT_FALSE(probe->isStill);

  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString png = m_dir.path(QStringLiteral("still.png"));
  ASSERT_TRUE(picture.save(png));
  const auto still = cache.probe(QUuid::createUuid(), QUrl::fromLocalFile(png));
  ASSERT_TRUE(still.has_value());
  EXPECT_TRUE(still->isStill);
  EXPECT_EQ(still->duration, 0);
  EXPECT_EQ(still->nominalFrameRate, 0);
  EXPECT_EQ(still->naturalSize, QSizeF(40, 30));

  // A JPEG whose orientation turns it a quarter is as tall as it is shown.
  const QString jpeg = m_dir.path(QStringLiteral("turned.jpg"));
  QImageWriter writer(jpeg);
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(picture));
  const auto turned = cache.probe(QUuid::createUuid(), QUrl::fromLocalFile(jpeg));
  ASSERT_TRUE(turned.has_value());
  EXPECT_EQ(turned->naturalSize, QSizeF(30, 40));

  // A camera's raw file is a picture whatever its name, and a picture the reader refuses is no movie.
  const QString raw = m_dir.write(QStringLiteral("shot.mov"), test::testDng(picture));
  const auto developed = cache.probe(QUuid::createUuid(), QUrl::fromLocalFile(raw));
  ASSERT_TRUE(developed.has_value());
  EXPECT_TRUE(developed->isStill);
  EXPECT_EQ(developed->naturalSize, QSizeF(40, 30));
  const QString heic = m_dir.path(QStringLiteral("cut.heic"));
  ASSERT_EQ(test::writeTestPicture(heic, picture, test::TestPictureFormat::heic8, 1), QString());
  QFile cut(heic);
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  cut.close();
  EXPECT_FALSE(cache.probe(QUuid::createUuid(), QUrl::fromLocalFile(heic)));
}

TEST_F(AssetProbeCacheTest, RotatedMovieHasSwappedDimensions) {
  AssetProbeCache cache(3);
  test::TestClipRecipe desc;
  desc.size = QSize(64, 48);
  desc.rotation = 270;
  const auto probe = cache.probe(m_id, writeClip(QStringLiteral("turned.mp4"), desc));
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->naturalSize, QSizeF(48, 64));
}

// Pixels shown wider or narrower than tall: the probed size is the one players show, before and
// after turning.
TEST_F(AssetProbeCacheTest, NonSquarePixelsGiveThePresentationSize) {
  struct Case {
    QSize stored;
    QSize pixelAspect;
    int rotation;
    QSizeF expected;
  };
  const Case cases[] = {
      {{320, 240}, {2, 1}, 0, {640, 240}},
      {{320, 240}, {2, 1}, 90, {240, 640}},
      {{64, 48}, {8, 9}, 0, {57, 48}},
      {{64, 48}, {1, 1}, 0, {64, 48}},
  };
  AssetProbeCache cache(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.width());
    test::TestClipRecipe desc;
    desc.size = c.stored;
    desc.sampleAspect = c.pixelAspect;
    desc.rotation = c.rotation;
    desc.frameCount = 2;
    const auto probe =
        cache.probe(QUuid::createUuid(), writeClip(QStringLiteral("clip%1.mp4").arg(c.expected.width()), desc));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->naturalSize, c.expected);
  }
}

TEST_F(AssetProbeCacheTest, FailuresAreNotKept) {
  AssetProbeCache cache(3);
  const QUrl missing = QUrl::fromLocalFile(m_dir.path(QStringLiteral("later.mkv")));
  EXPECT_FALSE(cache.probe(m_id, missing));
  const QUrl text = QUrl::fromLocalFile(m_dir.write(QStringLiteral("notes.txt"), "not media at all"));
  EXPECT_FALSE(cache.probe(QUuid::createUuid(), text));
  // The file appears later: the next request probes it.
  writeClip(QStringLiteral("later.mkv"));
  EXPECT_TRUE(cache.probe(m_id, missing).has_value());
}

TEST_F(AssetProbeCacheTest, SharesOneProbeAndKeepsItUntilCleared) {
  AssetProbeCache cache(3);
  const QUrl url = writeClip(QStringLiteral("clip.mkv"));
  std::vector<std::future<std::optional<AssetProbe>>> requests;
  for (int i = 0; i < 6; ++i)
    requests.push_back(std::async(std::launch::async, [&] { return cache.probe(m_id, url); }));
  std::optional<AssetProbe> first;
  for (auto& request : requests) {
    const auto probe = request.get();
    ASSERT_TRUE(probe.has_value());
    if (first) {
      EXPECT_EQ(*probe, *first);
    }
    first = probe;
  }
  EXPECT_EQ(cache.probesStarted(), 1);

  // Another URL to the same file is the same file: the kept probe (of the URL first probed).
  const QUrl sameFile = QUrl::fromLocalFile(m_dir.path(QStringLiteral("./sub/../clip.mkv")));
  QDir().mkpath(m_dir.path(QStringLiteral("sub")));
  EXPECT_EQ(cache.probe(m_id, sameFile)->url, url);
  EXPECT_EQ(cache.probesStarted(), 1);

  cache.clear();
  EXPECT_TRUE(cache.probe(m_id, url).has_value());
  EXPECT_EQ(cache.probesStarted(), 2);
}

// What a render plan gives for one file: each plan looks at its files in a batch of its own.
std::optional<QString> planFingerprint(const QString& path) {
  return AssetFingerprintBatch().of(QUrl::fromLocalFile(path));
}

// Gives a file or folder a time of modification and change of a whole second.
void stampWholeSecond(const QString& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// The fingerprint of a file whose time of modification is a whole second, worked out from its description: "af1-"
// and the SHA-256 of "<standardised path>|<size>|<seconds>.0"; none for a file that is not there.
std::optional<QString> describedFingerprint(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  EXPECT_EQ(info.st_mtim.tv_nsec, 0) << path.toStdString() << " is not stamped with a whole second";
  const QString text =
      QDir::cleanPath(path) + QStringLiteral("|%1|%2.0").arg(qint64(info.st_size)).arg(qint64(info.st_mtim.tv_sec));
  return QStringLiteral("af1-") + SHA256Digest::of(text.toUtf8()).hexString();
}

TEST(AssetFingerprint, FollowsTheFileNotTheSpelling) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("a/clip.mov"), "12345");
  const auto fingerprint = planFingerprint(path);
  ASSERT_TRUE(fingerprint.has_value());
  EXPECT_EQ(fingerprint->size(), 68);
  EXPECT_TRUE(fingerprint->startsWith(QStringLiteral("af1-")));
  EXPECT_EQ(planFingerprint(dir.path(QStringLiteral("a/./../a/clip.mov"))), fingerprint);
  EXPECT_FALSE(planFingerprint(dir.path(QStringLiteral("a/none.mov"))).has_value());

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("6");
  file.close();
  EXPECT_NE(planFingerprint(path), fingerprint);
  const auto grown = planFingerprint(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000), QFileDevice::FileModificationTime));
  file.close();
  const auto dated = planFingerprint(path);
  EXPECT_NE(dated, grown);
  EXPECT_EQ(dated,
            QStringLiteral("af1-") +
                SHA256Digest::of((QDir::cleanPath(path) + QStringLiteral("|6|1000000000.0")).toUtf8()).hexString());
}

// Batch after batch over the same files, each step changing something first: every batch gives the fingerprint of
// the file as it is now, and looks at a missing file again only once its folder has changed. Every file keeps a time
// of a whole second, so what its fingerprint must be can be worked out here.
TEST(AssetFingerprintBatch, SeesEveryChangeAndLooksForAMissingFileOnlyWhenItsFolderChanged) {
  AssetFingerprintBatch::forgetRemembered();
  test::TempDir dir;
  const QString folder = dir.path(QStringLiteral("media"));
  const QString present = dir.write(QStringLiteral("media/present.mov"), "12345");
  const QString missing = dir.path(QStringLiteral("media/missing.mov"));
  const QString elsewhere = dir.path(QStringLiteral("gone/missing.mov"));
  // Gives a folder a time of change of its own after each change to it, so the change is told apart from the one
  // before however soon it came.
  std::int64_t seconds = 1'000'000'000;
  const auto age = [&seconds](const QString& path) {
    seconds += 100;
    stampWholeSecond(path, seconds);
  };
  constexpr std::int64_t kFileSeconds = 1'050'000'000;
  stampWholeSecond(present, kFileSeconds);
  age(folder);
  const std::int64_t later = QDateTime::currentMSecsSinceEpoch() * 1'000'000 + std::int64_t(60) * 1'000'000'000;
  const auto settled = [later] { return later; };
  const auto now = [] { return QDateTime::currentMSecsSinceEpoch() * 1'000'000; };

  struct Step {
    const char* what;
    std::function<void()> change;
    bool judgedNow;     // the batch's clock is the real one: the folder changed just now as far as it can tell
    int filesLookedAt;  // of the three
  };
  const Step steps[] = {
      {"first batch", [] {}, false, 3},
      {"nothing changed", [] {}, false, 1},
      {"the present file grew, its time kept",
       [&] {
         {
           QFile file(present);
           ASSERT_TRUE(file.open(QIODevice::Append));
           file.write("6");
         }
         stampWholeSecond(present, kFileSeconds);
       },
       false, 1},
      {"the present file's time changed",
       [&] {
         QFile file(present);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'100'000'000), QFileDevice::FileModificationTime));
       },
       false, 1},
      {"another file came into the folder",
       [&] {
         dir.write(QStringLiteral("media/other.mov"), "x");
         age(folder);
       },
       false, 2},
      {"nothing changed again", [] {}, false, 1},
      {"the missing file came",
       [&] {
         stampWholeSecond(dir.write(QStringLiteral("media/missing.mov"), "abc"), kFileSeconds);
         age(folder);
       },
       false, 2},
      {"the file that came went again",
       [&] {
         ASSERT_TRUE(QFile::remove(missing));
         age(folder);
       },
       false, 2},
      {"judged by a clock the folder's change is too close to", [] {}, true, 2},
      {"the folder that was not there came", [&] { QDir().mkpath(dir.path(QStringLiteral("gone"))); }, false, 3},
      {"a file came into it",
       [&] {
         stampWholeSecond(dir.write(QStringLiteral("gone/missing.mov"), "z"), kFileSeconds);
         age(dir.path(QStringLiteral("gone")));
       },
       false, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const std::int64_t before = AssetFingerprintBatch::filesLookedAt();
    AssetFingerprintBatch batch(step.judgedNow ? std::function<std::int64_t()>(now)
                                               : std::function<std::int64_t()>(settled));
    for (const QString& path : {present, missing, elsewhere}) {
      SCOPED_TRACE(path.toStdString());
      EXPECT_EQ(batch.of(QUrl::fromLocalFile(path)), describedFingerprint(path));
      // Asked again within the batch, the answer is the same and nothing is looked at again.
      EXPECT_EQ(batch.of(QUrl::fromLocalFile(path)), describedFingerprint(path));
    }
    EXPECT_EQ(AssetFingerprintBatch::filesLookedAt() - before, step.filesLookedAt);
  }
  AssetFingerprintBatch::forgetRemembered();
}

}  // namespace
}  // namespace vorn
