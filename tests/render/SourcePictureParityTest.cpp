// What a source holds is drawn alike by every path that draws a timeline: the paused preview, the composition the
// player and the export draw from (render_frame), and the still the export writes. A picture's colour profile, a
// movie's primaries, a grey picture's depth and an animated GIF's one picture are each the same on all of them.

#include "TimelineFixtures.h"
#include "mediasupport/FfmpegReference.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestPicture.h"
#include "platform/image/PictureReader.h"
#include "render/export/RenderFrame.h"
#include "render/export/TimelineExport.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

// The three pictures of one instant of a one-clip timeline showing the file at `path`.
struct Drawn {
  QImage paused;    // the paused preview, at full quality
  QImage rendered;  // the composition's frame, as render_frame and the export draw it
  QImage written;   // the still the export writes: 16-bit TIFF when `deep`, else PNG
};

Drawn drawnAt(const QString& path, CardKind kind, QSize size, double seconds, bool deep, const QString& stillPath) {
  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, kind)})});
  timeline.settings.resolution = {size.width(), size.height()};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };
  Drawn drawn;
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const std::int64_t frame = std::llround(seconds * 30);
  const std::optional<Image> paused = renderer.render(RenderPlanBuilder::build(timeline), frame, PreviewQuality::full,
                                                      FrameSourceIndex(timeline, assetURL));
  if (paused) {
    drawn.paused = renderer.context().createQImage(*paused, {0, 0, double(size.width()), double(size.height())},
                                                   deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
  }
  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  if (const auto* result = std::get_if<CompositionResult>(&built)) {
    if (const std::optional<QImage> rendered = renderFrame(*result, MediaTime::fromSeconds(seconds))) {
      drawn.rendered = *rendered;
    }
  }
  ExportOptions options;
  options.outputType = ExportOutputType::image;
  options.image.format = deep ? ExportImageFormat::tiff16 : ExportImageFormat::png;
  options.image.includeAlpha = false;
  options.useNativeAssetSize = true;
  options.nativeAssetSize = QSizeF(size);
  options.playheadTime = seconds;
  options.projectFrameRate = 30;
  TimelineExport exporting(timeline, options, assetURL);
  ExportEngine::run(exporting.request(stillPath));
  drawn.written = PictureReader(stillPath).read();
  return drawn;
}

void expectEveryPathNear(const Drawn& drawn, const QImage& reference, double least) {
  for (const auto& [name, picture] :
       {std::pair{"paused preview", drawn.paused}, std::pair{"composition frame", drawn.rendered},
        std::pair{"written still", drawn.written}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(picture.size(), reference.size());
    EXPECT_GE(test::picturePSNR(picture.convertToFormat(QImage::Format_RGB32), reference), least);
  }
}

// A Display P3 picture, what a phone writes (PNG with an ICC profile, HEIC with one, AVIF with a colour box): every
// path shows it as a colour-managed decode does, where all showed its numbers as sRGB's, 26 dB off.
TEST(SourcePictureParity, APictureWithAProfileIsShownInItsColoursOnEveryPath) {
  test::TempDir dir;
  const QSize size(96, 64);
  const QImage numbers = test::vividTestPicture(size);
  const struct {
    const char* name;
    test::TestPictureFormat format;
    test::TestPictureColour colour;
  } cases[] = {
      {"png", test::TestPictureFormat::png8, {QColorSpace(QColorSpace::DisplayP3), 0, 0}},
      {"heic", test::TestPictureFormat::heic8, {QColorSpace(QColorSpace::DisplayP3), 0, 0}},
      {"avif", test::TestPictureFormat::avif, {{}, 12, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("p3.") + test::testPictureSuffix(c.format));
    ASSERT_EQ(test::writeTestPicture(path, numbers, c.format, 1, c.colour), QString());
    const QString plain = dir.path(QStringLiteral("plain.") + test::testPictureSuffix(c.format));
    ASSERT_EQ(test::writeTestPicture(plain, numbers, c.format), QString());
    const QImage reference =
        test::primariesConverted(PictureReader(plain).read(), test::kDisplayP3Red, test::kDisplayP3Green,
                                 test::kDisplayP3Blue, test::TestCurve::srgb)
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_LT(test::picturePSNR(PictureReader(plain).read().convertToFormat(QImage::Format_RGB32), reference), 30);
    const Drawn drawn = drawnAt(path, CardKind::image, size, 0.5, false, dir.path(QStringLiteral("still.png")));
    expectEveryPathNear(drawn, reference, 45);
  }
}

// A movie tagged with Display P3's primaries is shown in them on every path, as FFmpeg's colorspace filter converts
// it, where all showed it as BT.709 (27 dB off).
TEST(SourcePictureParity, AMovieOfOtherPrimariesIsShownInThemOnEveryPath) {
  if (!test::hasEncoder(QStringLiteral("ffv1"))) GTEST_SKIP() << "encoder missing";
  test::TempDir dir;
  const QSize size(96, 64);
  const QString path = dir.path(QStringLiteral("p3.mkv"));
  ASSERT_EQ(test::writeTestClip(path, test::displayP3ClipOf(test::vividTestPicture(size), 30, 30)), QString());
  QString failure;
  const QImage reference = test::ffmpegDisplayP3ToBt709(path, size, 0.5, &failure);
  ASSERT_FALSE(reference.isNull()) << failure.toStdString();
  const Drawn drawn = drawnAt(path, CardKind::video, size, 0.5, false, dir.path(QStringLiteral("still.png")));
  expectEveryPathNear(drawn, reference, 45);
}

// The largest difference from a 16-bit grey ramp of any of a picture's red, green and blue, in 16-bit steps.
int largestGreyError(const QImage& picture, const QImage& ramp) {
  const QImage deep = picture.convertToFormat(QImage::Format_RGBX64);
  int largest = 0;
  for (int y = 0; y < deep.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint16_t*>(deep.constScanLine(y));
    const auto* grey = reinterpret_cast<const std::uint16_t*>(ramp.constScanLine(y));
    for (int x = 0; x < deep.width(); ++x) {
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(line[x * 4 + c]) - int(grey[x])));
    }
  }
  return largest;
}

// A 16-bit grey scan, PNG or TIFF, is drawn at its depth: a 16-bit still of it holds the ramp to within a 16-bit
// step or two, where drawing it at eight bits was off by up to half an 8-bit step (128). The paused preview and the
// composition frame agree with the still.
TEST(SourcePictureParity, ASixteenBitGreyPictureIsDrawnAtItsDepth) {
  test::TempDir dir;
  const QSize size(512, 8);
  const QImage ramp = test::greyRamp16(size);
  for (const char* format : {"png", "tiff"}) {
    SCOPED_TRACE(format);
    const QString path = dir.path(QStringLiteral("grey.%1").arg(QString::fromLatin1(format)));
    ASSERT_TRUE(ramp.save(path, format));
    const Drawn drawn = drawnAt(path, CardKind::image, size, 0.5, true, dir.path(QStringLiteral("still.tiff")));
    ASSERT_EQ(drawn.written.size(), size);
    EXPECT_EQ(drawn.written.depth(), 64);
    EXPECT_LE(largestGreyError(drawn.written, ramp), 8);
    EXPECT_LE(largestGreyError(drawn.paused, ramp), 8);
    EXPECT_GE(test::picturePSNR(drawn.rendered.convertToFormat(QImage::Format_RGB32),
                                drawn.written.convertToFormat(QImage::Format_RGB32)),
              50);
  }
}

// An animated GIF is a still, its first picture, on every path: at a time its own delays would show its second
// picture, the preview, the composition and the export all show the first.
TEST(SourcePictureParity, AnAnimatedGifShowsItsFirstPictureOnEveryPath) {
  test::TempDir dir;
  const QSize size(64, 48);
  QImage red(size, QImage::Format_RGB32), blue(size, QImage::Format_RGB32);
  red.fill(QColor(220, 30, 30));
  blue.fill(QColor(30, 30, 220));
  const QString path = dir.write(QStringLiteral("moving.gif"), test::animatedGif({red, blue}, 20));
  // 0.3 s in: the second picture by the GIF's 0.2 s delays.
  const Drawn drawn = drawnAt(path, CardKind::image, size, 0.3, false, dir.path(QStringLiteral("still.png")));
  expectEveryPathNear(drawn, red, 45);
}

}  // namespace
}  // namespace vorn
