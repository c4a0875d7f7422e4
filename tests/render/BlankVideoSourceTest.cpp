/*
 * Exercises the cached filler movie on real files: it is written on first request, reused while
 * intact, and written again once it is missing or damaged. The results are judged by opening the
 * movie and decoding its last frame. The cancellation test redirects the process-wide temporary
 * folder, so that it can compare the folder's movies before and after the request.
 */
#include "render/filler/BlankVideoSource.h"

#include "platform/media/MediaFile.h"
#include "platform/media/VideoFrameReader.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vorn {
namespace {

QStringList temporaryMovies() {
  return QDir(QDir::tempPath()).entryList({QStringLiteral("vorn-blank-filler-*.mov")}, QDir::Files);
}

// Points the temporary folder elsewhere for the scope's lifetime.
class TemporaryFolderOverride {
 public:
  // The old value is saved in the initialisers, before the body overwrites the variable.
  explicit TemporaryFolderOverride(const QString& folder)
      : m_wasSet(qEnvironmentVariableIsSet("TMPDIR")), m_saved(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(folder));
  }
  ~TemporaryFolderOverride() {
    // An unset variable and an empty one both read back as an empty array, so the flag decides
    // whether to restore the value or remove the variable.
    if (m_wasSet) {
      qputenv("TMPDIR", m_saved);
    } else {
      qunsetenv("TMPDIR");
    }
  }

 private:
  bool m_wasSet;
  QByteArray m_saved;
};

// A failure is recorded without ending the test, and the empty URL returned then fails the
// caller's comparison as well.
QUrl expectURL(std::variant<QUrl, BlankVideoSourceError> result) {
  if (auto* error = std::get_if<BlankVideoSourceError>(&result)) {
    ADD_FAILURE() << error->description().toStdString();
    return QUrl();
  }
  return std::get<QUrl>(result);
}

TEST(BlankVideoSource, WritesATenSecondBlackMovieOnceAndReusesIt) {
  test::TempDir dir;
  BlankVideoSource source(QUrl::fromLocalFile(dir.path(QStringLiteral("vorn-blank-filler-16x16-300.mov"))));
  EXPECT_TRUE(
      BlankVideoSource::defaultCacheURL().toLocalFile().endsWith(QStringLiteral("/vorn-blank-filler-16x16-300.mov")));

  const QUrl url = expectURL(source.url());
  EXPECT_EQ(url, source.cacheURL());
  const auto file = MediaFile::open(url.toLocalFile());
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value().formatName().contains(QStringLiteral("mov")), true);
  EXPECT_FALSE(file.value().hasAudio());
  const MediaStream* video = file.value().bestVideoStream();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codecName, QStringLiteral("h264"));
  EXPECT_EQ(video->size, QSize(16, 16));
  EXPECT_NEAR(video->frameRate, 30.0, 0.01);
  EXPECT_NEAR(file.value().duration().seconds(), 10.0, 0.05);
  // At 30 frames a second, 300 frames are numbered 0 to 299, so this asks for the last one, at
  // about 9.97 s.
  const auto last = VideoFrameReader::open(url.toLocalFile()).value()->frame(RationalTime(299, 30));
  ASSERT_TRUE(last.ok());
  // A small margin above zero allows for lossy coding and colour conversion.
  EXPECT_LE(qRed(last.value().image.pixel(8, 8)), 2);

  // An unchanged modification time shows that the second request did not write the file again.
  const auto written = QFileInfo(url.toLocalFile()).lastModified();
  EXPECT_EQ(expectURL(source.url()), url);
  EXPECT_EQ(QFileInfo(url.toLocalFile()).lastModified(), written);

  // Gone: written again. Damaged: replaced.
  ASSERT_TRUE(QFile::remove(url.toLocalFile()));
  // The same object has already returned this URL, so it must look at the disk again and not rely
  // on its earlier success.
  EXPECT_EQ(expectURL(source.url()), url);
  EXPECT_TRUE(BlankVideoSource::isUsableMovie(url));

  // A new object has no earlier success to rely on, so it has to judge the file it finds.
  BlankVideoSource fresh(url);
  QFile damaged(url.toLocalFile());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a movie");
  // Closing flushes the text to disk before the file is examined.
  damaged.close();
  EXPECT_FALSE(BlankVideoSource::isUsableMovie(url));
  EXPECT_EQ(expectURL(fresh.url()), url);
  EXPECT_TRUE(BlankVideoSource::isUsableMovie(url));
}

TEST(BlankVideoSource, CancelledRequestFailsAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  // A temporary folder of its own, so that movies other tests are writing do not show up in it.
  test::TempDir temporary;
  // Declared after the folder it points to, so it is destroyed first and the variable is restored
  // while that folder object still exists.
  const TemporaryFolderOverride override(temporary.path());
  const QStringList before = temporaryMovies();
  BlankVideoSource source(QUrl::fromLocalFile(dir.path(QStringLiteral("blank.mov"))));
  // Set before the call, so the request is already cancelled when it starts.
  const std::atomic<bool> cancelled{true};
  const auto result = source.url(&cancelled);
  ASSERT_TRUE(std::holds_alternative<BlankVideoSourceError>(result));
  EXPECT_EQ(std::get<BlankVideoSourceError>(result).kind, BlankVideoSourceError::Kind::cancelled);
  EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("blank.mov"))));
  EXPECT_EQ(temporaryMovies(), before);
  // Building the error by hand checks its wording without having to make a writer fail.
  const BlankVideoSourceError refused{BlankVideoSourceError::Kind::writerInit, {}};
  EXPECT_EQ(refused.description(),
            QStringLiteral("AVAssetWriter could not be initialized for the blank filler source"));
}

}  // namespace
}  // namespace vorn
