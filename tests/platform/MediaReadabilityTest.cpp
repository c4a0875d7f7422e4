// A photo's readability is judged by walking its whole file: it is walked once per file and version, however many
// ask of it and however they ask (a timeline shows the same photos in many clips, and every render and export checks
// them all again).

#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaReadability.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {
namespace {

// Counts the walks of each file while it lives.
class WalkCount {
 public:
  WalkCount() {
    MediaReadability::setPictureJudgedHook([this](const QString& path) {
      std::lock_guard guard(m_mutex);
      ++m_walks[path];
    });
  }
  ~WalkCount() { MediaReadability::setPictureJudgedHook(nullptr); }
  int of(const QString& path) {
    std::lock_guard guard(m_mutex);
    return m_walks[path];
  }

 private:
  std::mutex m_mutex;
  std::map<QString, int> m_walks;
};

QImage picture(QSize size, int shade) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(qRgb(shade, 255 - shade, 90));
  return image;
}

std::optional<QString> askedAsTheExportAsks(const QString& path) {
  return MediaReadability::mediaProblem(path, MediaFile::open(path), PictureReader::isPictureFile(path));
}

TEST(MediaReadability, APhotoIsWalkedOncePerFileAndVersionHoweverItIsAsked) {
  test::TempDir dir;
  const QString path = dir.path("photo.jpg");
  ASSERT_EQ(test::writeTestPicture(path, picture({96, 64}, 40), test::TestPictureFormat::jpeg), QString());
  WalkCount walks;

  EXPECT_EQ(askedAsTheExportAsks(path), std::nullopt);
  EXPECT_EQ(askedAsTheExportAsks(path), std::nullopt);
  EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::anyMedia), std::nullopt);
  EXPECT_EQ(walks.of(path), 1) << "the answer for the file as it is was kept";

  // Another version of the file (another size) is judged anew, and cut short it is no picture any more.
  ASSERT_EQ(test::writeTestPicture(path, picture({128, 96}, 200), test::TestPictureFormat::jpeg), QString());
  EXPECT_EQ(askedAsTheExportAsks(path), std::nullopt);
  EXPECT_EQ(walks.of(path), 2);
  QFile file(path);
  ASSERT_TRUE(file.resize(QFileInfo(path).size() - 40));
  EXPECT_TRUE(askedAsTheExportAsks(path).has_value());
  EXPECT_TRUE(askedAsTheExportAsks(path).has_value());
  EXPECT_EQ(walks.of(path), 3);
}

TEST(MediaReadability, ManyAskingOfOnePhotoAtOnceWalkItOnce) {
  test::TempDir dir;
  const QString path = dir.path("shared.jpg");
  ASSERT_EQ(test::writeTestPicture(path, picture({640, 480}, 120), test::TestPictureFormat::jpeg), QString());
  WalkCount walks;

  std::atomic<int> readable = 0;
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&, i] {
      const std::optional<QString> problem =
          i % 2 ? askedAsTheExportAsks(path) : MediaReadability::problem(path, MediaReadability::Expected::anyMedia);
      if (!problem) ++readable;
    });
  }
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(readable.load(), 8);
  EXPECT_EQ(walks.of(path), 1);
}

}  // namespace
}  // namespace vorn
