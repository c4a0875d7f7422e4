// A photo's readability is judged by walking its whole file: it is walked once per file and version, however many
// ask of it and however they ask (a timeline shows the same photos in many clips, and every render and export checks
// them all again).

#include "mediasupport/DamagedMedia.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaReadability.h"
#include "platform/media/VideoFrameReader.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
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

// A file that is no media of its own says what it is, in the answer and, for a drawing, in the log: a drawing its pass
// refuses by the pass's own reason, a PNG named as a movie as the still picture it is, and a movie whose video another
// file holds (its data reference names no place in the movie) as such, which no reader opens, from its file or from
// its bytes in memory. The drawing and the PNG
// were "not a picture" or "not a video this build can read", the drawing logged nothing, and the movie was taken for
// a video that showed black.
TEST(MediaReadability, AFileThatIsNoMediaOfItsOwnSaysWhy) {
  test::TempDir dir;
  QByteArray nested = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">";
  for (int i = 0; i < 600; ++i) nested += "<g>";
  for (int i = 0; i < 600; ++i) nested += "</g>";
  nested += "</svg>";
  const QString drawing = dir.write(QStringLiteral("nested.svg"), nested);
  const QString still = dir.path(QStringLiteral("still.mov"));
  ASSERT_TRUE(QImage(QSize(16, 12), QImage::Format_RGB32).save(still, "PNG"));
  const QString movie = dir.path(QStringLiteral("reference.mov"));
  test::TestClipRecipe withSound;
  withSound.withAudio = true;
  ASSERT_EQ(test::writeTestClip(movie, withSound), QString());
  ASSERT_TRUE(test::referToAnotherFile(movie));
  const struct {
    QString path;
    MediaReadability::Expected expected;
    QString problem;
  } cases[] = {
      {drawing, MediaReadability::Expected::picture, QStringLiteral("the drawing nests deeper than 512 elements")},
      {drawing, MediaReadability::Expected::anyMedia, QStringLiteral("the drawing nests deeper than 512 elements")},
      {still, MediaReadability::Expected::video, QStringLiteral("it is a still picture, not a movie or a sound")},
      {movie, MediaReadability::Expected::video,
       QStringLiteral("its video is kept in another file, which is not read")},
      {movie, MediaReadability::Expected::anyMedia,
       QStringLiteral("its video is kept in another file, which is not read")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " as " + std::to_string(int(c.expected)));
    const test::LogCapture log;
    EXPECT_EQ(MediaReadability::problem(c.path, c.expected), c.problem);
    if (c.path == drawing) {
      const QStringList logged = log.texts(QStringLiteral("studio.vorn.editor.media"));
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const QString& line) {
        return line.contains(QStringLiteral("nested.svg")) && line.contains(c.problem);
      })) << logged.join(QLatin1Char('\n')).toStdString();
    }
  }
  EXPECT_FALSE(VideoFrameReader::open(movie).ok());
  // A data reference left unflagged that names no place is the movie's own, as FFmpeg reads it.
  const QString unflagged = dir.path(QStringLiteral("unflagged.mov"));
  ASSERT_EQ(test::writeTestClip(unflagged, withSound), QString());
  {
    QFile file(unflagged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype references = bytes.indexOf("dref");
    ASSERT_GT(references, 0);
    ASSERT_EQ(bytes.mid(references + 16, 4), "url ");
    bytes.replace(references + 20, 4, QByteArray(4, '\0'));
    ASSERT_TRUE(file.seek(0) && file.write(bytes) == bytes.size());
  }
  EXPECT_EQ(MediaReadability::problem(unflagged, MediaReadability::Expected::video), std::nullopt);
  // Its bytes held in memory, as a downloaded sound's are, are refused the same.
  QFile held(movie);
  ASSERT_TRUE(held.open(QIODevice::ReadOnly));
  const auto sound = AudioDecoder::openBytes(held.readAll(), AudioDecoder::Options(), QStringLiteral("reference.mov"));
  ASSERT_FALSE(sound.ok());
  EXPECT_EQ(sound.error().reason, QStringLiteral("its video is kept in another file, which is not read"));
}

}  // namespace
}  // namespace vorn
