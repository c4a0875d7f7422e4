#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "support/PeakResident.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>

#include <libraw/libraw.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

namespace vorn {
namespace {

const QSize kSceneSize(48, 32);

// The scene the raw fixtures are shot of: smooth ramps a demosaic keeps, red rising to the right and green
// downwards, so a turn the reader gets wrong is far off.
QImage rawScene() { return test::testPictureReference(kSceneSize, false).convertToFormat(QImage::Format_RGB32); }

// The file as LibRaw itself develops it, the independent reference: the same development (sRGB primaries and
// curve, 16 bits, the camera's white balance), LibRaw turning it by the file's orientation on its own.
QImage libRawDeveloped(const QByteArray& bytes) {
  const auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.output_color = 1;
  raw->imgdata.params.output_bps = 16;
  raw->imgdata.params.gamm[0] = 1 / 2.4;
  raw->imgdata.params.gamm[1] = 12.92;
  raw->imgdata.params.use_camera_wb = 1;
  if (raw->open_buffer(const_cast<char*>(bytes.constData()), std::size_t(bytes.size())) != LIBRAW_SUCCESS) return {};
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return {};
  int error = 0;
  libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&error);
  if (!developed) return {};
  QImage picture(developed->width, developed->height, QImage::Format_RGBX64);
  const auto* in = reinterpret_cast<const std::uint16_t*>(developed->data);
  for (int y = 0; y < picture.height(); ++y) {
    auto* out = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFFFF;
    }
  }
  LibRaw::dcraw_clear_mem(developed);
  return picture;
}

struct RawReadCase {
  const char* name;
  QString fileName;
  int orientation;
  bool fromDevice;
};

// A camera's DNG, by its name, renamed (told by its layout) and from a device, upright by each kind of orientation
// tag: read as LibRaw develops it, at 16 bits, in sRGB, and passed by the readability check an import asks.
TEST(CameraRawPicture, ARawFileReadsUprightAsLibRawDevelopsIt) {
  const std::vector<RawReadCase> cases = {
      {"a DNG", QStringLiteral("SHOT.DNG"), 1, false},
      {"a portrait DNG", QStringLiteral("portrait.dng"), 6, false},
      {"a DNG upside down", QStringLiteral("down.dng"), 3, false},
      {"a DNG turned left", QStringLiteral("left.dng"), 8, false},
      {"a mirrored DNG", QStringLiteral("mirrored.dng"), 2, false},
      {"a DNG renamed", QStringLiteral("renamed.tif"), 6, false},
      {"a DNG from a device", QString(), 8, true},
  };
  test::TempDir dir;
  const QImage scene = rawScene();
  for (const RawReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray dng = test::testDng(scene, c.orientation);
    const QImage reference = libRawDeveloped(dng);
    ASSERT_FALSE(reference.isNull());
    const bool quarter = c.orientation >= 5;
    ASSERT_EQ(reference.size(), quarter ? kSceneSize.transposed() : kSceneSize);
    QBuffer buffer;
    buffer.setData(dng);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QString path = c.fromDevice ? QString() : dir.write(c.fileName, dng);
    std::unique_ptr<PictureReader> reader =
        c.fromDevice ? std::make_unique<PictureReader>(&buffer) : std::make_unique<PictureReader>(path);
    ASSERT_TRUE(reader->canRead()) << reader->errorString().toStdString();
    EXPECT_EQ(reader->size(), kSceneSize);
    EXPECT_EQ(reader->uprightSize(), reference.size());
    EXPECT_TRUE(reader->holdsWholePicture());
    reader->setAutoTransform(true);
    const QImage read = reader->read();
    ASSERT_FALSE(read.isNull()) << reader->errorString().toStdString();
    ASSERT_EQ(read.size(), reference.size());
    EXPECT_EQ(read.format(), reader->imageFormat());
    EXPECT_EQ(read.depth(), 64);
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const double psnr = test::picturePSNR(read, reference);
    RecordProperty(QStringLiteral("psnr_%1").arg(QString::fromLatin1(c.name)).toStdString(), psnr);
    EXPECT_GE(psnr, 45.0);
    // The developed scene is the scene: red to the right, green downwards, once upright.
    const QImage shown = read.convertToFormat(QImage::Format_RGB32);
    if (c.orientation == 1) {
      EXPECT_GT(qRed(shown.pixel(shown.width() - 2, 1)), qRed(shown.pixel(1, 1)) + 100);
      EXPECT_GT(qGreen(shown.pixel(1, shown.height() - 2)), qGreen(shown.pixel(1, 1)) + 100);
    }
    if (!c.fromDevice) {
      EXPECT_EQ(MediaReadability::problem(path, MediaReadability::Expected::picture), std::nullopt);
    }
  }
}

// Without auto-transform the developed picture comes as stored, as every other picture's does; a size asked for is
// the stored picture's (as Qt's readers take it, so a thumbnail asks alike of every picture), and a turned one
// keeps its shape: a portrait's thumbnail is a portrait.
TEST(CameraRawPicture, AScaledOrStoredReadKeepsTheStoredPicturesShape) {
  test::TempDir dir;
  const QByteArray dng = test::testDng(rawScene(), 6);
  const QString path = dir.write(QStringLiteral("stored.dng"), dng);
  PictureReader upright(path);
  upright.setAutoTransform(true);
  const QImage turned = upright.read();
  ASSERT_EQ(turned.size(), kSceneSize.transposed());
  PictureReader stored(path);
  const QImage asStored = stored.read();
  ASSERT_EQ(asStored.size(), kSceneSize);
  EXPECT_EQ(test::largestChannelDifference(asStored, test::storedForOrientation(turned, 6)), 0);

  PictureReader scaled(path);
  scaled.setAutoTransform(true);
  scaled.setScaledSize(kSceneSize / 2);
  const QImage half = scaled.read();
  ASSERT_EQ(half.size(), kSceneSize.transposed() / 2);
  EXPECT_GE(test::picturePSNR(half.convertToFormat(QImage::Format_RGB32),
                              test::boxScaled(turned.convertToFormat(QImage::Format_RGB32), 2)),
            30.0);
}

int threadsOfThisProcess() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A raw file develops on one thread, the one its reader hands the develop to (a call the end of the work may leave
// running), which goes once it has nothing left to run: LibRaw's OpenMP started a team of a thread per core for each
// picture, beside the pools the readers run on, and kept them.
TEST(CameraRawPicture, ARawFileDevelopsOnOneThreadThatDoesNotStay) {
  test::TempDir dir;
  const QString path = dir.write(QStringLiteral("alone.dng"), test::testDng(rawScene()));
  int before = 0, after = 0;
  bool read = false;
  std::thread reading([&] {
    before = threadsOfThisProcess();
    PictureReader reader(path);
    read = !reader.read().isNull();
    // The develop's thread leaves the process a moment after its call has ended; a team would stay.
    EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds));
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMilliseconds);
    while ((after = threadsOfThisProcess()) > before && std::chrono::steady_clock::now() < ceiling) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  reading.join();
  EXPECT_TRUE(read);
  // No more than before: a thread of earlier work (another call's, going as this one did) may leave meanwhile.
  EXPECT_LE(after, before);
}

// A raw file's develop takes what LibRaw's own needs, its sensor data beside one developed picture, and no second
// picture beside both: LibRaw's output is written over its develop, which the picture keeps. Once every copy of the
// picture is gone, its memory is given back. The develop was copied into a picture of its own while LibRaw still
// held its develop and the sensor's data, half as much memory again as LibRaw's own tool takes.
TEST(CameraRawPicture, ADevelopTakesNoMoreMemoryThanLibRawsOwn) {
  const QSize size(3072, 2048);
  test::TempDir dir;
  const QString path =
      dir.write(QStringLiteral("large.dng"),
                test::testDng(test::testPictureReference(size, false).convertToFormat(QImage::Format_RGB32)));
  const std::int64_t sensorBytes = std::int64_t(size.width()) * size.height() * 2;
  const std::int64_t pictureBytes = PictureReader::decodedBytes(size, QImage::Format_RGBX64);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator keeps no count.
  const auto allocatedBytes = [] {
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
  };
#endif
  std::int64_t allocatedBefore = 0;
  {
    PictureReader reader(path);
    // The file is opened and its kind told before the develop is measured.
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    allocatedBefore = allocatedBytes();
#endif
    if (!test::resetPeakResident()) GTEST_SKIP() << "this system keeps no resettable peak of resident memory";
    const std::int64_t residentBefore = test::peakResidentBytes();
    const QImage picture = reader.read();
    ASSERT_EQ(picture.size(), size) << reader.errorString().toStdString();
    const std::int64_t peakRise = test::peakResidentBytes() - residentBefore;
    RecordProperty("develop_peak_rise_bytes", std::to_string(peakRise));
    EXPECT_LT(peakRise, sensorBytes + pictureBytes * 3 / 2)
        << "sensor data " << sensorBytes << " bytes, one picture " << pictureBytes << " bytes";
    PictureDecodeCache::shared().removeAll();
  }
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(allocatedBytes() - allocatedBefore, pictureBytes / 16);
#else
  static_cast<void>(allocatedBefore);
#endif
}

// A raw file LibRaw cannot read, one cut short, and one whose header names a picture far past what may be decoded
// are refused by the reader and the readability check alike, in the import's words: the one cut short, of a kind
// this build reads, as damaged or incomplete.
TEST(CameraRawPicture, ARawFileLibRawCannotReadIsRefusedByName) {
  const QByteArray dng = test::testDng(rawScene());
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  test::vividTestPicture(QSize(32, 24)).save(&buffer, "jpeg");
  buffer.close();
  const QString unreadable = QStringLiteral("not a picture this build can read");
  const std::vector<std::tuple<QString, QByteArray, QString>> cases = {
      {QStringLiteral("CUT.DNG"), dng.left(dng.size() * 3 / 4), QStringLiteral("the file is damaged or incomplete")},
      {QStringLiteral("HALF.DNG"), dng.left(dng.size() / 2), QStringLiteral("the file is damaged or incomplete")},
      {QStringLiteral("HUGE.DNG"), test::testDng(rawScene(), 1, QSize(60000, 60000)),
       QStringLiteral("picture larger than %1 million pixels (it is 60000 \u00d7 60000)")
           .arg(std::llround(double(PictureReader::maximumPixels(QImage::Format_RGBX64)) / 1e6))},
      {QStringLiteral("NOISE.NEF"), QByteArray(4096, '\x5a'), unreadable},
      {QStringLiteral("SHOT.CR3"), jpeg, unreadable},
  };
  test::TempDir dir;
  for (const auto& [name, bytes, refusal] : cases) {
    SCOPED_TRACE(name.toStdString());
    const QString path = dir.write(name, bytes);
    PictureReader reader(path);
    reader.setAutoTransform(true);
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_FALSE(reader.errorString().isEmpty());
    const std::optional<QString> problem = MediaReadability::problem(path, MediaReadability::Expected::picture);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(MediaReadability::importRefusal(name, *problem),
              QStringLiteral("\u201c%1\u201d was not imported: %2.").arg(name, refusal));
  }
}

struct DevelopAtTheEnd {
  const char* name;
  bool asThumbnail;
  // Whether the end begins while the develop runs, rather than before it starts.
  bool partWay;
};

// What a reader on one of the process's workers gave.
struct Developed {
  QImage picture;
  QString error;
};

std::future<Developed> developOnAWorker(const QString& path, bool asThumbnail, const QSize& stored) {
  auto promise = std::make_shared<std::promise<Developed>>();
  std::future<Developed> developed = promise->get_future();
  workpools::quickJobs().start([promise, path, asThumbnail, stored] {
    PictureReader reader(path);
    reader.setAllowsHalfSizeDevelop(asThumbnail);
    if (asThumbnail) reader.setScaledSize(stored / 4);
    QImage picture = reader.read();
    promise->set_value({std::move(picture), reader.errorString()});
  });
  return developed;
}

// A camera's raw file developing on a worker as the process's work ends (a card's face, the agent's look at a card,
// the monitor's still as the application quits) stops, whether the end came before the develop began or while it
// ran, and fails as cancelled; the shared decode keeps nothing of it, so once the work goes on the file develops
// whole. The develop could not be stopped part-way: the end waited it out, and passed its bound on a busy machine.
TEST(CameraRawPicture, ADevelopStopsAsTheProcessWorkEnds) {
  const QSize size(4000, 3000);
  test::TempDir dir;
  const QString path =
      dir.write(QStringLiteral("ending.dng"),
                test::testDng(test::testPictureReference(size, false).convertToFormat(QImage::Format_RGB32)));
  PictureDecodeCache& cache = PictureDecodeCache::shared();
  const std::vector<DevelopAtTheEnd> cases = {
      {"a whole develop, the end begun before it", false, false},
      {"a thumbnail's half-size develop, the end begun before it", true, false},
      {"a whole develop, the end begun as it runs", false, true},
  };
  for (const DevelopAtTheEnd& at : cases) {
    SCOPED_TRACE(at.name);
    cache.removeAll();
    const PictureDecodeCache::Counters before = cache.countersOf(path);
    const auto started = [&] {
      const PictureDecodeCache::Counters now = cache.countersOf(path);
      return now.fullDecodes + now.halfSizeDevelops > before.fullDecodes + before.halfSizeDevelops;
    };
    std::future<Developed> developed;
    {
      std::optional<processkeeps::WorkEnding> ending;
      if (!at.partWay) ending.emplace();
      developed = developOnAWorker(path, at.asThumbnail, size);
      if (at.partWay) {
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMilliseconds);
        while (!started() && std::chrono::steady_clock::now() < ceiling) std::this_thread::yield();
        ASSERT_TRUE(started()) << "the develop never began";
        ASSERT_NE(developed.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "the develop ended before the end of the work could begin";
        ending.emplace();
      }
      ASSERT_EQ(developed.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
      EXPECT_TRUE(processkeeps::workIsEnding());
    }
    EXPECT_FALSE(processkeeps::workIsEnding());
    // The develop its reader stopped waiting for stops too, at LibRaw's next look at its cancel, which the end's
    // beginning set: it runs on for no later case, which would find it there (its thread, its memory).
    EXPECT_TRUE(workpools::waitForDone(test::kHangMilliseconds)) << "the develop left running did not stop";
    const Developed stopped = developed.get();
    EXPECT_TRUE(stopped.picture.isNull()) << "the develop ran to its end";
    EXPECT_TRUE(stopped.error.contains(QStringLiteral("cancelled"))) << stopped.error.toStdString();
    EXPECT_EQ(cache.entryCount(), 0);

    std::future<Developed> again = developOnAWorker(path, at.asThumbnail, size);
    ASSERT_EQ(again.wait_for(std::chrono::milliseconds(test::kHangMilliseconds)), std::future_status::ready);
    const Developed whole = again.get();
    EXPECT_EQ(whole.picture.size(), at.asThumbnail ? size / 4 : size) << whole.error.toStdString();
  }
  cache.removeAll();
}

}  // namespace
}  // namespace vorn
