// A still picture is decoded once per file (as the file is now) and size, shared by every clip, every composition
// build and the paused preview that show it; the build itself decodes nothing, so an edit decodes nothing for the
// clips it did not change; a picture that does not decode is tried once; and what is held keeps to its budget.

#include "TimelineFixtures.h"
#include "mediasupport/DamagedMedia.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "modifiers/visual/TransformModifier.h"
#include "platform/image/ImageRect.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "render/export/ExportError.h"
#include "render/export/ExportOptions.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/frame/AssetFingerprint.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/SourceFrameDecoder.h"
#include "render/frame/StillPicture.h"
#include "render/frame/StillPictureCache.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/FileChange.h"
#include "support/PeakResident.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

class StillPictureSharing : public ::testing::Test {
 protected:
  StillPictureSharing() { StillPictureCache::shared().removeAll(); }
  ~StillPictureSharing() override { StillPictureCache::shared().removeAll(); }

  static std::int64_t decodes() { return StillPictureCache::shared().counters().decodes; }

  QString picture(const QString& name, QColor colour, QSize size = {400, 300}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.path(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Every clip's asset is the file at `path`.
  PreviewEngine::AssetURLResolver allOf(const QString& path) const {
    return [path](const QUuid&) -> std::optional<QUrl> { return QUrl::fromLocalFile(path); };
  }

  static Timeline sized(Timeline timeline) {
    timeline.settings.resolution = {160, 90};
    return timeline;
  }

  static Clip still(int id, double start) { return makeClip(id, start, 1, ClipKind::media, CardKind::image); }

  static QColor centre(const CompositionResult& result, double seconds) {
    const std::optional<QImage> frame = renderFrame(result, MediaTime::fromSeconds(seconds));
    if (!frame) return {};
    return frame->pixelColor(frame->width() / 2, frame->height() / 2);
  }

  static CompositionResult build(const Timeline& timeline, const PreviewEngine::AssetURLResolver& resolve) {
    auto built = PreviewEngine::buildComposition(timeline, resolve);
    EXPECT_TRUE(std::holds_alternative<CompositionResult>(built));
    return std::holds_alternative<CompositionResult>(built) ? std::get<CompositionResult>(built) : CompositionResult{};
  }

  test::TempDir dir;
};

TEST_F(StillPictureSharing, OnePictureIsDecodedOnceForEveryClipBuildAndPreviewThatShowIt) {
  const QString path = picture(QStringLiteral("photo.png"), QColor(200, 40, 40));
  Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::video, {still(1, 0), still(2, 1)}),
                                          makeTrack(2, Track::TrackType::video, {still(3, 2)})}));
  const CompositionResult first = build(timeline, allOf(path));
  EXPECT_EQ(decodes(), 0) << "the build decoded a picture";
  for (const double seconds : {0.5, 1.5, 2.5}) EXPECT_EQ(centre(first, seconds), QColor(200, 40, 40)) << seconds;
  EXPECT_EQ(decodes(), 1);

  // An edit that zooms into one clip: the build after it decodes nothing; the other clips draw what is held, the
  // zoomed one is held to the detail its zoom shows.
  Modifier zoom{fixedId(2001), QStringLiteral("transform.2d"), true, {}};
  TransformModifier::write({2, 2, 0, 0, 0}, zoom.parameters);
  timeline.tracks[0].clips[1].modifiers.append(zoom);
  const CompositionResult edited = build(timeline, allOf(path));
  EXPECT_EQ(decodes(), 1);
  EXPECT_EQ(centre(edited, 0.5), QColor(200, 40, 40));
  EXPECT_EQ(centre(edited, 2.5), QColor(200, 40, 40));
  EXPECT_EQ(decodes(), 1) << "an edit decoded a clip it did not change";
  EXPECT_EQ(centre(edited, 1.5), QColor(200, 40, 40));
  EXPECT_EQ(decodes(), 2);

  // The paused preview at full size draws the same held picture.
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const auto index =
      FrameSourceIndex(timeline, [&](const QUuid&) -> std::optional<QUrl> { return QUrl::fromLocalFile(path); });
  ASSERT_TRUE(renderer.render(RenderPlanBuilder::build(timeline), 15, PreviewQuality::full, index));
  EXPECT_EQ(decodes(), 2) << "the paused preview decoded the picture again";
}

TEST_F(StillPictureSharing, APictureRewrittenUnderItsPathIsDecodedAfresh) {
  const QString path = picture(QStringLiteral("photo.png"), QColor(40, 200, 40));
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::video, {still(1, 0)})}));
  EXPECT_EQ(centre(build(timeline, allOf(path)), 0.5), QColor(40, 200, 40));
  ASSERT_TRUE(QFile::remove(path));
  picture(QStringLiteral("photo.png"), QColor(40, 40, 200), QSize(400, 301));
  EXPECT_EQ(centre(build(timeline, allOf(path)), 0.5), QColor(40, 40, 200));
  EXPECT_EQ(decodes(), 2);
}

// A picture whose header reads but whose pixels do not: every frame of it draws nothing without decoding it again,
// and an export that would draw it names its clip as missing media.
TEST_F(StillPictureSharing, APictureThatDoesNotDecodeIsTriedOnceAndNamedByTheExport) {
  // A PNG header with no pixels after it.
  const QString path = dir.write(QStringLiteral("harbour.png"), test::pngHeaderOfSize(QSize(96, 64)));
  ASSERT_TRUE(PictureReader(path).canRead());
  ASSERT_EQ(MediaReadability::problem(path, MediaReadability::Expected::anyMedia), std::nullopt);
  Clip clip = still(1, 0);
  clip.name = QStringLiteral("Harbour at Dusk");
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::video, {clip})}));
  const CompositionResult result = build(timeline, allOf(path));
  for (const double seconds : {0.25, 0.5, 0.75}) EXPECT_EQ(centre(result, seconds), QColor(Qt::black)) << seconds;
  EXPECT_EQ(decodes(), 1);

  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.image.format = ExportImageFormat::png;
  options.playheadTime = 0.5;
  const TimelineExport exporting(timeline, options, allOf(path));
  const ExportRequest request = exporting.request(dir.path(QStringLiteral("still.png")));
  ASSERT_EQ(request.missingMedia.size(), 1u);
  EXPECT_EQ(request.missingMedia.front().name, QStringLiteral("Harbour at Dusk"));
  try {
    ExportEngine::run(request);
    ADD_FAILURE() << "a still of nothing but the missing picture was written";
  } catch (const ExportError& error) {
    EXPECT_TRUE(error.description().endsWith(
        QStringLiteral("Missing media: Harbour at Dusk. Locate the file or remove its clip, then export again.")))
        << error.description().toStdString();
  }
}

// A camera's photograph (a JPEG stored turned, with a Display P3 profile, larger than the frame) on the export's
// path: the paused preview, the agent's render_frame twice (a still export at the playhead) and a movie export of
// its clip decode the file once, at the size the frame draws it, and render_frame writes the preview's picture in
// the photograph's colours.
TEST_F(StillPictureSharing, ACameraPhotoIsDecodedOnceForThePreviewRenderFrameAndTheExport) {
  // A 720p project, as small as an export is made; the photograph larger than the frame, which it fills.
  const QSize frame(1280, 720);
  const QSize upright(1600, 900);
  const QImage numbers = test::testPictureReference(upright, false);
  const QString path = dir.path(QStringLiteral("camera.jpg"));
  ASSERT_EQ(test::writeTestPicture(path, numbers, test::TestPictureFormat::jpeg, 6,
                                   {QColorSpace(QColorSpace::DisplayP3), 0, 0}),
            QString());
  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {still(1, 0)})});
  timeline.settings.resolution = {frame.width(), frame.height()};

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const std::optional<Image> drawn = renderer.render(RenderPlanBuilder::build(timeline), 15, PreviewQuality::full,
                                                     FrameSourceIndex(timeline, allOf(path)));
  ASSERT_TRUE(drawn);
  const QImage preview = renderer.context()
                             .createQImage(*drawn, ImageRect{0, 0, double(frame.width()), double(frame.height())},
                                           QImage::Format_ARGB32_Premultiplied)
                             .convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(preview.size(), frame);
  EXPECT_EQ(decodes(), 1);

  ExportOptions stillOptions;
  stillOptions.resolution = ExportResolution::p720;
  stillOptions.outputType = ExportOutputType::image;
  stillOptions.image = {ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
  stillOptions.playheadTime = 0.5;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const TimelineExport exporting(timeline, stillOptions, allOf(path));
    const QString written = dir.path(QStringLiteral("render-frame-%1.png").arg(call));
    ExportEngine::run(exporting.request(written));
    const QImage rendered = QImage(written).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(rendered.size(), frame);
    const double samePicture = test::picturePSNR(rendered, preview);
    RecordProperty("psnr_render_frame_preview", std::to_string(samePicture));
    EXPECT_GE(samePicture, 45) << samePicture << " dB";
    EXPECT_EQ(decodes(), 1) << "render_frame decoded the photograph again";
  }

  // The colours the photograph's profile means, against those its numbers would be in sRGB: the second differ by
  // some 20 dB less.
  const QImage inColour = test::primariesConverted(numbers, test::kDisplayP3Red, test::kDisplayP3Green,
                                                   test::kDisplayP3Blue, test::TestCurve::srgb)
                              .scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
  const QImage asNumbers =
      numbers.scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  const double kept = test::picturePSNR(preview, inColour);
  const double lost = test::picturePSNR(preview, asNumbers);
  RecordProperty("psnr_profile_kept", std::to_string(kept));
  RecordProperty("psnr_profile_lost", std::to_string(lost));
  EXPECT_GE(kept, 34) << kept << " dB";
  EXPECT_GE(kept, lost + 6) << kept << " dB in its colours, " << lost << " dB in its numbers";

  ExportOptions movieOptions;
  movieOptions.resolution = ExportResolution::p720;
  movieOptions.quality = ExportQuality::low;
  movieOptions.projectFrameRate = 30;
  const TimelineExport movie(timeline, movieOptions, allOf(path));
  ExportEngine::run(movie.request(dir.path(QStringLiteral("photo.mp4"))));
  EXPECT_EQ(decodes(), 1) << "the export decoded the photograph again";
}

// Least recently drawn first out, down to the budget; a picture asked for again after it went out is decoded again.
TEST(StillPictureCache, HeldPicturesKeepToTheBudgetLeastRecentlyDrawnFirstOut) {
  test::TempDir dir;
  const QSize size(100, 100);  // 40,000 bytes held
  StillPictureCache cache([] { return std::int64_t(3 * 40000); });
  QList<StillPictureCache::Key> keys;
  for (int n = 0; n < 5; ++n) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(n * 40, 0, 0));
    const QString path = dir.path(QStringLiteral("p%1.png").arg(n));
    ASSERT_TRUE(image.save(path));
    keys.append(StillPictureCache::Key::of(path, *FileIdentity::of(path), QSizeF(size), std::nullopt));
  }
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(cache.picture(keys[n]));
  ASSERT_TRUE(cache.picture(keys[0]));  // drawn again: now the most recent
  ASSERT_TRUE(cache.picture(keys[3]));
  EXPECT_EQ(cache.entryCount(), 3);
  EXPECT_LE(cache.currentBytes(), 3 * 40000);
  EXPECT_FALSE(cache.isHeld(keys[1])) << "the least recently drawn stayed";
  EXPECT_TRUE(cache.isHeld(keys[0]));
  const std::int64_t before = cache.counters().decodes;
  const std::optional<StillPictureCache::Picture> again = cache.picture(keys[1]);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->held.pixelColor(0, 0), QColor(40, 0, 0));
  EXPECT_EQ(cache.counters().decodes, before + 1);

  // Memory pressure: a trim to nothing lets every picture go.
  cache.trim(0);
  EXPECT_EQ(cache.entryCount(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
}

// Two large photographs placed on the board and looked at (a card's thumbnail and the monitor's picture of each) on a
// small machine: the decodes shared by every reader hold to their budget, each photograph is still decoded once (its
// second reader takes the copy kept at a share of the budget), and the monitor's pictures are held at the size they
// are drawn, within the still budget. The whole decode of the newest photograph stayed held past the budget.
TEST(StillPictureCache, TwoLargePicturesLookedAtOnASmallMachineKeepTheCachesWithinTheirBudgets) {
  test::TempDir dir;
  const QSize natural(1024, 768);
  const std::int64_t wholeDecode = PictureReader::decodedBytes(natural, QImage::Format_RGB888);
  const std::int64_t decodeBudget = wholeDecode / 2;
  const std::int64_t stillBudget = 2 * 320 * 240 * 4;
  PictureDecodeCache& decodes = PictureDecodeCache::shared();
  decodes.removeAll();
  decodes.setByteBudget([decodeBudget] { return decodeBudget; });
  struct Restore {
    ~Restore() {
      PictureDecodeCache::shared().setByteBudget({});
      PictureDecodeCache::shared().removeAll();
    }
  } restore;
  StillPictureCache stills([stillBudget] { return stillBudget; });
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const QString path = dir.path(QStringLiteral("large-%1.heic").arg(n));
    ASSERT_EQ(test::writeTestPicture(path, test::testPictureReference(natural, false), test::TestPictureFormat::heic8),
              QString());
    PictureReader thumbnail(path);
    thumbnail.setAutoTransform(true);
    thumbnail.setScaledSize(QSize(256, 192));
    EXPECT_EQ(thumbnail.read().size(), QSize(256, 192));
    EXPECT_LE(decodes.currentBytes(), decodeBudget);
    const std::optional<StillPictureCache::Picture> shown = stills.picture(
        StillPictureCache::Key::of(path, *FileIdentity::of(path), QSizeF(natural), QSizeF(320, 240)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->held.size(), QSize(320, 240));
    EXPECT_LE(decodes.currentBytes(), decodeBudget);
    EXPECT_LE(stills.currentBytes(), stillBudget);
    EXPECT_EQ(decodes.countersOf(path).fullDecodes, 1) << "decoded once for both views";
  }
  EXPECT_GT(decodes.currentBytes(), 0) << "a copy of each is kept for the views' later asks";
}

// A picture whose file changes under its path (touched, another file renamed over it, written anew in place) is
// decoded anew each time, and what is held of it is the picture of the file as it is now: one picture's bytes, however
// often it changed. A composition built before the changes, which asks with its key for the file as it was, is given
// the picture now there, without another decode or another picture held. Every earlier picture stayed held, and the
// composition built first drew the first picture.
TEST(StillPictureCache, AFileChangedUnderItsPathReplacesWhatIsHeldOfItsEarlierState) {
  test::TempDir dir;
  StillPictureCache cache([] { return std::int64_t(64) << 20; });
  const auto version = [](int n) {
    QImage image(QSize(100 + 2 * n, 80), QImage::Format_RGB32);
    image.fill(QColor(40 * n % 256, 120, 200 - 30 * n));
    return image;
  };
  const auto pngOf = [](const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    return bytes;
  };
  const QString path = dir.write(QStringLiteral("changing.png"), pngOf(version(0)));
  const auto keyNow = [&] {
    const std::optional<FileIdentity> file = FileIdentity::of(path);
    EXPECT_TRUE(file);
    return StillPictureCache::Key::of(path, file.value_or(FileIdentity{}), QSizeF(100, 80), std::nullopt);
  };
  const StillPictureCache::Key builtFirst = keyNow();
  ASSERT_TRUE(cache.picture(builtFirst));
  int shown = 0;
  for (const auto& c : test::kEachFileChangeInTurn) {
    SCOPED_TRACE(c.name);
    if (c.change != test::FileChange::touched) ++shown;
    ASSERT_EQ(test::changeFile(path, c.change, pngOf(version(shown)), 10), QString());
    const std::int64_t decodes = cache.counters().decodes;
    const std::optional<StillPictureCache::Picture> now = cache.picture(keyNow());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->held.size(), version(shown).size());
    EXPECT_EQ(now->held.pixelColor(0, 0), version(shown).pixelColor(0, 0));
    EXPECT_EQ(cache.counters().decodes, decodes + 1);
    EXPECT_EQ(cache.entryCount(), 1);
    EXPECT_EQ(cache.currentBytes(), now->held.sizeInBytes());

    const std::optional<StillPictureCache::Picture> asBuiltFirst = cache.picture(builtFirst);
    ASSERT_TRUE(asBuiltFirst);
    EXPECT_EQ(asBuiltFirst->held.pixelColor(0, 0), version(shown).pixelColor(0, 0));
    EXPECT_EQ(cache.counters().decodes, decodes + 1);
    EXPECT_EQ(cache.entryCount(), 1);
  }
}

// Two sizes of one file are two decodes; a limit the picture fits already is its full size.
TEST(StillPictureCache, AKeyNamesTheSizeThePictureIsHeldTo) {
  const FileIdentity file{1, 2, 3, 4};
  const QString path = QStringLiteral("/pictures/a.png");
  const QSizeF natural(400, 300);
  EXPECT_EQ(StillPictureCache::Key::of(path, file, natural, QSizeF(800, 600)),
            StillPictureCache::Key::of(path, file, natural, std::nullopt));
  EXPECT_EQ(StillPictureCache::Key::of(path, file, natural, QSizeF(400, 300)).limit(), std::nullopt);
  EXPECT_EQ(StillPictureCache::Key::of(path, file, natural, QSizeF(200, 150)).limit(), QSizeF(200, 150));
  EXPECT_NE(StillPictureCache::Key::of(path, file, natural, QSizeF(200, 150)),
            StillPictureCache::Key::of(path, FileIdentity{1, 2, 3, 5}, natural, QSizeF(200, 150)));
}

// A picture held smaller than its file is decoded at that size, and is what the whole picture decoded and scaled
// down would be: upright by its orientation tag, in the working space from its embedded profile, of the size and
// shape the whole picture gives. JPEG's reader scales as it decodes; the others scale what they read.
TEST(StillPictureCache, APictureHeldSmallerThanItsFileIsTheWholePictureScaledDown) {
  struct Case {
    const char* name;
    test::TestPictureFormat format;
    int orientation;
    bool profiled;
    QSizeF limit;
  };
  const QList<Case> cases = {
      {"JPEG turned right with a profile", test::TestPictureFormat::jpeg, 6, true, {160, 90}},
      {"JPEG turned left", test::TestPictureFormat::jpeg, 8, false, {160, 90}},
      {"JPEG transposed with a profile, in a tall frame", test::TestPictureFormat::jpeg, 5, true, {90, 160}},
      {"JPEG upright with a profile, held a little smaller", test::TestPictureFormat::jpeg, 1, true, {400, 300}},
      {"16-bit PNG flipped with a profile", test::TestPictureFormat::png16, 4, true, {160, 90}},
      {"HEIC turned right with a profile", test::TestPictureFormat::heic8, 6, true, {160, 90}},
  };
  test::TempDir dir;
  const QSize upright(480, 320);
  const QImage reference = test::testPictureReference(upright, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        dir.path(QStringLiteral("%1.%2").arg(&c - cases.data()).arg(test::testPictureSuffix(c.format)));
    const test::TestPictureColour colour{c.profiled ? QColorSpace(QColorSpace::DisplayP3) : QColorSpace(), 0, 0};
    ASSERT_EQ(test::writeTestPicture(path, reference, c.format, c.orientation, colour), QString());
    PictureReader whole(path);
    whole.setAutoTransform(true);
    const QImage wholePicture = whole.read();
    ASSERT_EQ(wholePicture.size(), upright) << whole.errorString().toStdString();
    const QImage expected = StillPicture::held(wholePicture, c.limit).convertToFormat(QImage::Format_RGB32);

    StillPictureCache cache([] { return StillPictureCache::kMinimumBudgetBytes; });
    const auto key = StillPictureCache::Key::of(path, *FileIdentity::of(path), QSizeF(upright), c.limit);
    const std::optional<StillPictureCache::Picture> held = cache.picture(key);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->natural, upright);
    ASSERT_EQ(held->held.size(), StillPicture::fittedSize(upright, c.limit));
    EXPECT_EQ(held->held.size(), expected.size());
    EXPECT_EQ(held->held.depth() > 32, test::testPictureIsDeep(c.format));
    const double psnr = test::picturePSNR(held->held.convertToFormat(QImage::Format_RGB32), expected);
    RecordProperty(QStringLiteral("psnr_%1").arg(&c - cases.data()).toStdString(), std::to_string(psnr));
    EXPECT_GE(psnr, 45) << psnr << " dB";
    EXPECT_EQ(held->drawn.extent(), StillPicture::fitted(wholePicture, c.limit).extent());
  }
}

// A camera's raw photo held whole, as a clip zoomed into it or an export at its own size holds it, is the develop the
// decode cache holds, the same pixels in the same memory: the develop and the held picture together take what
// LibRaw's own develop takes, its sensor data beside one picture. The held picture was a copy of the develop as
// opaque 16-bit RGBA, a second whole picture beside the first, 1.6 times LibRaw's own peak.
TEST(StillPictureCache, ACameraPhotoHeldWholeIsTheDevelopItself) {
  const QSize size(3072, 2048);
  test::TempDir dir;
  const QString path =
      dir.write(QStringLiteral("large.dng"),
                test::testDng(test::testPictureReference(size, false).convertToFormat(QImage::Format_RGB32)));
  const std::int64_t sensorBytes = std::int64_t(size.width()) * size.height() * 2;
  const std::int64_t pictureBytes = PictureReader::decodedBytes(size, QImage::Format_RGBX64);
  StillPictureCache::shared().removeAll();
  PictureDecodeCache::shared().removeAll();
  const std::optional<FileIdentity> file = FileIdentity::of(path);
  ASSERT_TRUE(file);
  const StillPictureCache::Key key = StillPictureCache::Key::of(path, *file, QSizeF(size), QSizeF(size));
  {
    if (!test::resetPeakResident()) GTEST_SKIP() << "this system keeps no resettable peak of resident memory";
    const std::int64_t residentBefore = test::peakResidentBytes();
    const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(key);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->held.size(), size);
    const std::int64_t peakRise = test::peakResidentBytes() - residentBefore;
    RecordProperty("held_whole_peak_rise_bytes", std::to_string(peakRise));
    EXPECT_LT(peakRise, sensorBytes + pictureBytes * 3 / 2)
        << "sensor data " << sensorBytes << " bytes, one picture " << pictureBytes << " bytes";
    // The same pixels as the reader's develop.
    PictureReader reader(path);
    const QImage developed = reader.read();
    ASSERT_EQ(developed.size(), size);
    for (const QPoint at : {QPoint(0, 0), QPoint(1536, 1024), QPoint(3071, 2047), QPoint(17, 1900)})
      EXPECT_EQ(picture->held.pixelColor(at).rgba64(), developed.pixelColor(at).rgba64()) << at.x() << ", " << at.y();
  }
  StillPictureCache::shared().removeAll();
  PictureDecodeCache::shared().removeAll();
}

}  // namespace
}  // namespace vorn
