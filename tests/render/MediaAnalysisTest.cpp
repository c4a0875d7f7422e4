/*
 * Tests motion analysis on pictures whose movement is known beforehand: flow between two frames
 * and its cache on disk, the steadying of a shaky clip, and the in-between frames of slow motion.
 * Seeded random blobs are shifted directly or seen through a moving window written out as a clip,
 * so the expected motion follows from the shift put in. A clip has to be written before a
 * provider, analyzer or renderer reads it.
 */
#include "render/analysis/OpticalFlowProvider.h"
#include "render/analysis/RetimeRenderer.h"
#include "render/analysis/StabilizationAnalyzer.h"

#include "mediasupport/TestClip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// A detailed picture (smooth blobs of several sizes) so flow and feature tracking have texture.
QImage texturedPicture(QSize size, quint32 seed) {
  // The same size and seed repeat the same picture on every run, which keeps the tolerances of the
  // tests meaningful. The circles have radii of 2 to 10 pixels and may overlap.
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(QColor(90, 90, 90));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  for (int i = 0; i < 140; ++i) {
    const double r = 2 + random.bounded(9);
    const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
    painter.drawEllipse(centre, r, r);
  }
  return image;
}

// Positive values move the content right and down. The strip this uncovers gets the grey that lies
// behind the blobs, so it brings in no new colour.
QImage shifted(const QImage& image, QPointF by) {
  QImage out(image.size(), image.format());
  out.fill(QColor(90, 90, 90));
  QPainter painter(&out);
  painter.drawImage(by, image);
  return out;
}

// Sorts its own copy, so the caller's field keeps its pixel order. The list must not be empty; an
// even count gives the upper middle value, 3 for 1, 2, 3, 4.
double median(QList<float> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(OpticalFlowProvider, FlowOfAShiftedFrameMatchesTheShift) {
  test::TempDir dir;
  OpticalFlowProvider provider(QStringLiteral("asset-1"), dir.path());
  const QImage from = texturedPicture(QSize(160, 120), 7);
  const QImage to = shifted(from, QPointF(5, 3));
  const auto field = provider.computeFlow(from, to, OpticalFlowProvider::Accuracy::high);
  ASSERT_EQ(field.width, 160);
  ASSERT_EQ(field.height, 120);
  // The shift uncovers 5 columns and 3 rows, 1065 of 19200 pixels, where flow has nothing to
  // match. The median shrugs off so small a share; a mean would be pulled by it.
  EXPECT_NEAR(median(field.dx), 5.0, 0.5);
  EXPECT_NEAR(median(field.dy), 3.0, 0.5);
}

TEST(OpticalFlowProvider, CacheFilesRoundTripAndRejectDamage) {
  test::TempDir dir;
  OpticalFlowProvider provider(QStringLiteral("asset-1"), dir.path());
  OpticalFlowProvider::FlowField field{3, 2, {1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}};
  provider.storeCachedFlow(field, 12, OpticalFlowProvider::Direction::forward);
  const QString path = provider.cacheFilePath(12, OpticalFlowProvider::Direction::forward);
  EXPECT_TRUE(path.endsWith(QStringLiteral("asset-1/flow/0000012_fwd.flowf32")));
  // A 48-byte header, then two 4-byte floats for each of the 6 pixels: 96 bytes.
  EXPECT_EQ(QFileInfo(path).size(), 48 + 8 * 6);
  EXPECT_EQ(provider.loadCachedFlow(12, OpticalFlowProvider::Direction::forward), field);

  auto expectCorrupt = [&](qint64 index, OpticalFlowProvider::Direction direction) {
    try {
      provider.loadCachedFlow(index, direction);
      ADD_FAILURE() << "loaded a damaged entry";
    } catch (const OpticalFlowProvider::FlowError& error) {
      EXPECT_EQ(error.kind(), OpticalFlowProvider::FlowError::Kind::corruptCache);
    }
  };
  // Trailing bytes are fine; one byte short is not.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("xx");
  file.close();
  EXPECT_EQ(provider.loadCachedFlow(12, OpticalFlowProvider::Direction::forward), field);
  ASSERT_TRUE(file.resize(48 + 8 * 6 - 1));
  expectCorrupt(12, OpticalFlowProvider::Direction::forward);
  // An entry naming another frame, or a header claiming a huge field, is refused before allocating.
  provider.storeCachedFlow(field, 12, OpticalFlowProvider::Direction::forward);
  // The copy is intact, so what gets it refused is the frame number 12 stored inside, which
  // disagrees with the 13 in its name.
  QFile::copy(path, provider.cacheFilePath(13, OpticalFlowProvider::Direction::forward));
  expectCorrupt(13, OpticalFlowProvider::Direction::forward);
  // ReadWrite keeps the rest of the entry; opening for writing alone would empty the file, and it
  // would then be refused for its length instead of its sizes.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.seek(32);
  file.write(QByteArray::fromHex("ffffffffffffffff"));
  file.close();
  expectCorrupt(12, OpticalFlowProvider::Direction::forward);
  // Sizes that each fit but whose product overflows a 64-bit byte count.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.seek(32);
  // Read as two little-endian 32-bit sizes, each is 2147483647. At 8 bytes a pixel that makes
  // about 3.7e19, past the 1.8e19 that 64 bits hold, and a wrapped total could look small enough
  // to accept.
  file.write(QByteArray::fromHex("ffffff7fffffff7f"));
  file.close();
  expectCorrupt(12, OpticalFlowProvider::Direction::forward);
}

TEST(OpticalFlowProvider, AssetHashesNeverLeaveTheCacheFolder) {
  test::TempDir dir;
  for (const QString& hash : {QStringLiteral("../../etc"), QStringLiteral(".."), QStringLiteral("a/b"),
                             QStringLiteral("/tmp/x"), QString()}) {
    OpticalFlowProvider provider(hash, dir.path());
    // cleanPath resolves any .. steps first; without it a path that climbs out would still begin
    // with the folder's name.
    const QString path = QDir::cleanPath(provider.cacheFilePath(0, OpticalFlowProvider::Direction::backward));
    EXPECT_TRUE(path.startsWith(QDir::cleanPath(dir.path()) + QLatin1Char('/'))) << path.toStdString();
    // The path ends in asset folder, flow, file, so this picks the third part from the end.
    EXPECT_TRUE(path.split(QLatin1Char('/')).value(path.count(QLatin1Char('/')) - 2).startsWith(QStringLiteral("h-")));
  }
  EXPECT_EQ(OpticalFlowProvider::folderName(QStringLiteral("abc_123.v2")), QStringLiteral("abc_123.v2"));
  EXPECT_EQ(OpticalFlowProvider::keyHash(QString()), 0xcbf29ce484222325ull);
}

TEST(OpticalFlowProvider, FlowFromAClipIsComputedOnceThenCached) {
  test::TempDir dir;
  const QString clip = dir.path(QStringLiteral("pan.mkv"));
  test::TestClipRecipe clipSpec;
  clipSpec.codec = QStringLiteral("ffv1");
  clipSpec.size = QSize(96, 64);
  clipSpec.frameCount = 4;
  clipSpec.bFrames = 0;
  const QImage base = texturedPicture(QSize(200, 100), 3);
  // Each frame sees the base through a 96 × 64 window that moves 4 pixels right per frame. Frame 3
  // reaches x = 95 + 12 = 107, inside the 200 available.
  clipSpec.pixel = [base](int index, int x, int y) { return base.pixelColor(x + 4 * index, y + 10); };
  ASSERT_EQ(test::writeTestClip(clip, clipSpec), QString());
  OpticalFlowProvider provider(QStringLiteral("pan"), dir.path(QStringLiteral("cache")));
  const auto forward = provider.flow(1, OpticalFlowProvider::Direction::forward, clip,
                                     OpticalFlowProvider::Accuracy::high);
  EXPECT_NEAR(median(forward.dx), -4, 0.6);  // the picture slides left as the window moves right
  EXPECT_TRUE(QFile::exists(provider.cacheFilePath(1, OpticalFlowProvider::Direction::forward)));
  EXPECT_EQ(provider.flow(1, OpticalFlowProvider::Direction::forward, clip, OpticalFlowProvider::Accuracy::low),
            forward);  // served from the cache, not recomputed at the other accuracy
  try {
    provider.flow(3, OpticalFlowProvider::Direction::forward, clip, OpticalFlowProvider::Accuracy::low);
    ADD_FAILURE() << "the last frame has no successor";
  } catch (const OpticalFlowProvider::FlowError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("could not decode two adjacent frames at index 3"));
  }
}

TEST(StabilizationAnalyzer, SmoothingAndCropBudget) {
  using S = StabilizationAnalyzer;
  auto translation = [](float x, float y) { return cv::Matx33f(1, 0, x, 0, 1, y, 0, 0, 1); };
  const QList<cv::Matx33f> still(5, cv::Matx33f::eye());
  EXPECT_EQ(S::smoothPath(still, 2).size(), 5);
  // Starts at -1 so that the 0 expected below proves the call wrote it.
  int hits = -1;
  for (const auto& c : S::compensations(still, S::smoothPath(still, 2), 5, 0.1f, QSizeF(100, 100), &hits))
    EXPECT_EQ(c, cv::Matx33f::eye());
  EXPECT_EQ(hits, 0);
  // A crop budget of 0 pulls every moving frame fully back to the identity.
  const QList<cv::Matx33f> path = {translation(0, 0), translation(10, 0), translation(0, 0)};
  const auto zero = S::compensations(path, S::smoothPath(path, 1), 3, 0, QSizeF(100, 100), &hits);
  // Only frame 1 is displaced, but smoothing spreads its jump of 10 to its neighbours, so all
  // three need a correction and run into the limit.
  EXPECT_EQ(hits, 3);
  for (const auto& c : zero) EXPECT_EQ(c, cv::Matx33f::eye());
  // A negative budget limits nothing.
  const auto free = S::compensations(path, S::smoothPath(path, 1), 3, -1, QSizeF(100, 100), &hits);
  EXPECT_EQ(hits, 0);
  EXPECT_NE(free[1], cv::Matx33f::eye());
  EXPECT_EQ(S::blendTowardIdentity(translation(10, 4), 0.5f), translation(5, 2));
}

TEST(StabilizationAnalyzer, ShakyClipIsSteadied) {
  test::TempDir dir;
  const QString clip = dir.path(QStringLiteral("shaky.mkv"));
  // A picture moved by a known random walk of whole pixels.
  QList<QPoint> walk = {QPoint(0, 0)};
  QRandomGenerator random(42);
  for (int i = 1; i < 30; ++i)
    walk.append(walk.back() + QPoint(int(random.bounded(7)) - 3, int(random.bounded(7)) - 3));
  const QImage base = texturedPicture(QSize(260, 200), 11);
  test::TestClipRecipe clipSpec;
  clipSpec.codec = QStringLiteral("ffv1");
  clipSpec.size = QSize(160, 120);
  clipSpec.frameCount = int(walk.size());
  clipSpec.bFrames = 0;
  // The window starts 50 across and 40 down, which leaves the same room on the far sides: 260 -
  // 160 - 50 = 50 and 200 - 120 - 40 = 40. The walk has to stay within that, as pixelColor gives
  // an invalid colour outside the picture, so a new seed, length or step size needs checking
  // against it.
  clipSpec.pixel = [base, walk](int index, int x, int y) {
    return base.pixelColor(x + 50 + walk[index].x(), y + 40 + walk[index].y());
  };
  ASSERT_EQ(test::writeTestClip(clip, clipSpec), QString());

  StabilizationAnalyzer analyzer;
  const StabilizationTrack track = analyzer.analyze(clip, 3.0f, 0.2f);
  ASSERT_EQ(track.frameCount, 30);
  ASSERT_EQ(track.compensationTransforms.size(), 30);
  EXPECT_EQ(track.frameDuration, MediaTime(50, 600));  // 12 fps
  // The content of frame i sits at -walk[i]; the stabilised picture shows it at -walk[i] - t_i.
  double inputJitter = 0;
  double outputJitter = 0;
  for (int i = 1; i < 30; ++i) {
    const cv::Matx33f& a = track.compensationTransforms[i - 1];
    const cv::Matx33f& b = track.compensationTransforms[i];
    // Content moves against the walk, so both vectors have their sign flipped, which their lengths
    // don't show. A step of (3, 0) whose transforms change by (-2, 0) adds 3 to the input sum and
    // 1 to the output sum.
    const QPointF in = QPointF(walk[i] - walk[i - 1]);
    const QPointF out = in + QPointF(b(0, 2) - a(0, 2), b(1, 2) - a(1, 2));
    inputJitter += std::hypot(in.x(), in.y());
    outputJitter += std::hypot(out.x(), out.y());
  }
  EXPECT_LT(outputJitter, 0.35 * inputJitter) << "input " << inputJitter << " output " << outputJitter;
}

TEST(RetimeRenderer, SlowMotionFramesLieBetweenTheirNeighbours) {
  test::TempDir dir;
  const QString clip = dir.path(QStringLiteral("steps.mkv"));
  test::TestClipRecipe clipSpec;
  clipSpec.codec = QStringLiteral("ffv1");
  clipSpec.frameCount = 12;
  clipSpec.framesPerSecond = 12;
  clipSpec.bFrames = 0;
  // Each frame is one flat colour whose red rises by 20, so red alone tells which frame, or which
  // mix of two, came back.
  clipSpec.pixel = [](int index, int, int) { return QColor::fromRgb(index * 20, 100, 255 - index * 20); };
  ASSERT_EQ(test::writeTestClip(clip, clipSpec), QString());
  auto renderer = RetimeRenderer::open(clip);
  ASSERT_EQ(renderer->summary().fps, 12);

  auto red = [](const RetimeRenderer::RenderedFrame& frame) {
    // Reads the pixel at (10, 10). Red is the third byte in BGRA order, and the unsigned cast
    // keeps values above 127 from turning negative where char is signed.
    return int(static_cast<unsigned char>(frame.bgra[2 + frame.bytesPerRow * 10 + 4 * 10]));
  };
  const int frame3 = red(renderer->frameAtSourceTime(3.0 / 12, RetimeRenderer::Quality::nearest));
  const int frame4 = red(renderer->frameAtSourceTime(4.0 / 12, RetimeRenderer::Quality::nearest));
  ASSERT_LT(frame3, frame4);
  // A 2× slow-down: output time 7/12 s shows source 3.5 frames, between frames 3 and 4.
  const RetimeCurve half = RetimeCurve::constantSpeed(0.5, 0);
  const int between = red(renderer->frame(7.0 / 12, half, RetimeRenderer::Quality::blend));
  EXPECT_GT(between, frame3);
  EXPECT_LT(between, frame4);
  // The reds were written as 60 and 80, so the mix should lie near 70.
  EXPECT_NEAR(between, (frame3 + frame4) / 2.0, 2);
  EXPECT_EQ(red(renderer->frameAtSourceTime(3.5 / 12, RetimeRenderer::Quality::opticalFlow)), between);
  // Position 2.5 rounds to frame 3 with the nearest tier.
  EXPECT_EQ(red(renderer->frameAtSourceTime(2.5 / 12, RetimeRenderer::Quality::nearest)), frame3);

  // The clip lasts 12 / 12 = 1 s. A time one frame past the end is accepted, two frames past is
  // refused. NaN is tried too because it is neither below nor above any bound, so a plain range
  // check can miss it.
  const double duration = renderer->summary().duration;
  EXPECT_NO_THROW(renderer->frameAtSourceTime(duration + 1.0 / 12, RetimeRenderer::Quality::blend));
  for (double bad : {-0.001, duration + 2.0 / 12, std::nan("")}) {
    try {
      renderer->frameAtSourceTime(bad, RetimeRenderer::Quality::nearest);
      ADD_FAILURE() << bad;
    } catch (const RetimeRenderer::RenderError& error) {
      EXPECT_EQ(error.kind(), RetimeRenderer::RenderError::Kind::outOfRange);
    }
  }
  const QImage a = renderer->sourceFrame(2);
  // Mixing a frame with itself must change no pixel, as in 200 × 0.63 + 200 × 0.37 = 200, so the
  // rounding may not drift.
  EXPECT_EQ(RetimeRenderer::blend(a, a, 0.37f), a.convertToFormat(QImage::Format_RGBA8888));
}

}  // namespace
}  // namespace vorn
