#include "mediasupport/NamedPipe.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestClip.h"
#include "platform/RegularFile.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MediaReadability.h"
#include "platform/media/VideoFrameReader.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

using test::TempDir;

// What can stand where a clip's file was: each is looked at, and only a regular file is ever opened.
TEST(RegularFile, OnlyARegularFileIsOpenedAndNothingElseIsWaitedOn) {
  TempDir dir;
  const QString file = dir.write("clip.wav", QByteArray("RIFF"));
  const QString pipe = dir.path("pipe.wav");
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  ASSERT_TRUE(QFile::link(pipe, dir.path("to-pipe.wav")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.path("to-zero.wav")));
  ASSERT_TRUE(QFile::link(file, dir.path("to-file.wav")));
  ASSERT_TRUE(QFile::link(dir.path("nowhere.wav"), dir.path("dangling.wav")));
  QDir().mkpath(dir.path("folder.wav"));
  struct Case {
    const char* name;
    QString path;
    FileAtPath expected;
  };
  const Case cases[] = {
      {"regular file", file, FileAtPath::regular},
      {"link to a regular file", dir.path("to-file.wav"), FileAtPath::regular},
      {"nothing", dir.path("nothing.wav"), FileAtPath::absent},
      {"dangling link", dir.path("dangling.wav"), FileAtPath::absent},
      {"empty path", QString(), FileAtPath::absent},
      {"named pipe", pipe, FileAtPath::notRegular},
      {"link to a named pipe", dir.path("to-pipe.wav"), FileAtPath::notRegular},
      {"link to a device", dir.path("to-zero.wav"), FileAtPath::notRegular},
      {"folder", dir.path("folder.wav"), FileAtPath::notRegular},
  };
  const QStringList pipes{pipe};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileAtPath(c.path), c.expected);
    bool opened = false;
    QByteArray read;
    const auto open = [&] {
      QFile handle(c.path);
      opened = openRegularFileForReading(handle);
      if (opened) read = handle.read(16);
    };
    EXPECT_TRUE(test::endsWithoutWaitingOn(pipes, open)) << "waited on the pipe";
    EXPECT_EQ(opened, c.expected == FileAtPath::regular);
    if (opened) {
      EXPECT_EQ(read, QByteArray("RIFF"));
    }
  }
}

// The watch that the pipe tests stand on tells a wait from slowness by what the thread does, not by the clock: a
// thread that opens the pipe or polls it is let go and counted, one that only takes long is not.
TEST(RegularFile, ThePipeWatchTellsAThreadWaitingOnThePipeFromASlowOne) {
  TempDir dir;
  const QString pipe = dir.path("pipe.wav");
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  ASSERT_TRUE(QFile::link(pipe, dir.path("to-pipe.wav")));
  const QByteArray path = QFile::encodeName(pipe);
  const QByteArray link = QFile::encodeName(dir.path("to-pipe.wav"));
  // A descriptor of the pipe opened without waiting and made blocking again: a poll of it waits until a writer has
  // come and gone.
  const auto openedPipe = [&] {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  };
  struct Case {
    const char* name;
    std::function<void()> work;
    bool waits;
  };
  const std::vector<Case> cases = {
      {"slow", [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }, false},
      {"a look that does not wait",
       [&] {
         struct stat status {};
         ::stat(path.constData(), &status);
         const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         if (fd >= 0) ::close(fd);
       },
       false},
      {"open",
       [&] {
         const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
         if (fd >= 0) ::close(fd);
       },
       true},
      {"open through a link",
       [&] {
         const int fd = ::openat(AT_FDCWD, link.constData(), O_RDONLY | O_CLOEXEC);
         if (fd >= 0) ::close(fd);
       },
       true},
      {"poll",
       [&] {
         const int fd = openedPipe();
         struct pollfd entry {fd, POLLIN, 0};
         ::poll(&entry, 1, -1);
         if (fd >= 0) ::close(fd);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::endsWithoutWaitingOn({pipe}, c.work), !c.waits);
  }
}

// Every opener of media refuses a pipe or a device in a clip's place at once, with why, instead of waiting for
// a writer or reading without end; what an import says of it names it as no regular file.
TEST(RegularFile, MediaOpenersRefuseAPipeOrADeviceWithoutWaiting) {
  TempDir dir;
  const QString pipe = dir.path("voice.wav");
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  const QString device = dir.path("movie.mov");
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
  const QStringList pipes{pipe};
  for (const QString& path : {pipe, device}) {
    SCOPED_TRACE(path.toStdString());
    const auto openEveryWay = [&] {
      const auto file = MediaFile::open(path);
      ASSERT_FALSE(file.ok());
      EXPECT_EQ(file.error().kind, MediaError::Kind::fileNotFound);
      EXPECT_TRUE(file.error().description.endsWith(QStringLiteral("is not a regular file")))
          << file.error().description.toStdString();
      EXPECT_FALSE(AudioDecoder::open(path, {}).ok());
      EXPECT_FALSE(VideoFrameReader::open(path).ok());
      for (const auto expected : {MediaReadability::Expected::anyMedia, MediaReadability::Expected::audio,
                                  MediaReadability::Expected::video, MediaReadability::Expected::picture}) {
        EXPECT_EQ(MediaReadability::problem(path, expected), QStringLiteral("it is not a regular file"));
      }
    };
    EXPECT_TRUE(test::endsWithoutWaitingOn(pipes, openEveryWay)) << "waited on the pipe";
  }
  EXPECT_EQ(MediaReadability::problem(dir.path("gone.wav"), MediaReadability::Expected::audio),
            QStringLiteral("the file is not there"));
}

// A WAV header can say anything. A sound whose rate or channel count no sound has is not read as one (a
// 1 Hz header would be stretched 48,000 times over, a few bytes growing to gigabytes), and is refused at
// once, before anything is sized from it; a plain low-rate sound still reads.
TEST(RegularFile, ASoundWhoseHeaderLiesIsRefusedBeforeAnythingIsSizedFromIt) {
  TempDir dir;
  struct Case {
    const char* name;
    quint32 rate;
    quint16 channels;
    bool reads;
  };
  const Case cases[] = {
      {"1 Hz", 1, 1, false},
      {"999 Hz", 999, 1, false},
      {"no channels", 48000, 0, false},
      {"two billion Hz", 2000000000, 1, false},
      {"300 channels", 48000, 300, false},
      {"8 kHz mono", 8000, 1, true},
      {"48 kHz stereo", 48000, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 88 KB of samples, as the file that took gigabytes held.
    const QString path = dir.write(QStringLiteral("%1.wav").arg(QString::fromUtf8(c.name)),
                                   test::wavWithHeader(c.rate, c.channels, 16, 88000));
    auto decoder = AudioDecoder::open(path, {});
    EXPECT_EQ(decoder.ok(), c.reads);
    if (decoder.ok() && c.reads) {
      std::vector<float> block(4096 * 2);
      std::int64_t frames = 0;
      while (true) {
        const auto read = decoder.value()->read(block.data(), 4096);
        ASSERT_TRUE(read.ok());
        if (read.value() == 0) break;
        frames += read.value();
      }
      const double seconds = 88000.0 / (2.0 * c.channels * c.rate);
      EXPECT_NEAR(double(frames) / 48000, seconds, 0.01);
    }
    const std::optional<QString> problem = MediaReadability::problem(path, MediaReadability::Expected::audio);
    EXPECT_EQ(problem.has_value(), !c.reads) << problem.value_or(QString()).toStdString();
  }
}

}  // namespace
}  // namespace vorn
