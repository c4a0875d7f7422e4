/*
 * Renders one timeline through FrameRenderer and again through PreviewEngine::buildComposition and
 * renderFrame, then compares the two pictures. SetUp writes a small movie, titledTimeline lays a
 * title over it, and assetURL finds the movie for both paths. Both pictures end up as
 * Format_RGB32, which the pixel helpers depend on. The title's edges are compared first and the
 * whole picture after that, so a shifted title is reported apart from a general colour difference.
 */
#include "TimelineFixtures.h"
#include "mediasupport/TestClip.h"
#include "render/export/RenderFrame.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TimelineTextRenderer.h"
#include "support/TempDir.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeModifier;
using test::makeTimeline;
using test::makeTrack;

// The movie under the title: a flat colour no brighter than 130 on any channel, so only the white
// text passes the lit threshold.
const QColor kBackdrop(60, 90, 120);
// The backdrop's brightest channel is 120, so the decoded movie can drift by almost 60 levels
// before a bare pixel counts as lit. A pixel half covered by white has green near 172 and stays
// out, which keeps soft edges from widening the bounds.
constexpr int kLitLevel = 180;

// The rectangle of pixels whose every channel is above kLitLevel: where the white title landed.
QRect litBounds(const QImage& image) {
  // Uniting a null rectangle with one pixel gives just that pixel, so no special first case is
  // needed. With nothing lit the result stays empty, which the test checks for.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    // Reading a row as QRgb needs a 32-bit format, hence the conversions at the end of
    // previewFrame and exportFrame.
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      if (qRed(p) > kLitLevel && qGreen(p) > kLitLevel && qBlue(p) > kLitLevel) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// The mean notices a slight change over the whole picture; the fraction notices a few pixels that
// are badly off and would vanish in the mean.
struct Difference {
  double meanPerChannel = 0;
  double farFraction = 0;  // pixels with a channel more than 64 levels apart
};

// The loops run over the size of a, so b must be at least as large, and a must not be empty
// because the pixel count is a divisor.
Difference differenceOf(const QImage& a, const QImage& b) {
  double sum = 0;
  qint64 far = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int dr = std::abs(qRed(rowA[x]) - qRed(rowB[x]));
      const int dg = std::abs(qGreen(rowA[x]) - qGreen(rowB[x]));
      const int db = std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
      sum += dr + dg + db;
      // A pixel counts once however many channels are off: differences of 10, 70 and 80 add one.
      far += std::max({dr, dg, db}) > 64;
    }
  }
  const double pixels = double(a.width()) * a.height();
  // With two pixels, one equal and one off by 30 on each channel, the mean is 90 / 6 = 15 and the
  // far fraction is 0.
  return {sum / (3 * pixels), double(far) / pixels};
}

// A title on a text track over a movie clip, drawn through the preview's frame renderer and through
// the export's composition and compositor: the paused preview must show what the export writes.
class TitlePreviewExportMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_moviePath = m_dir.path(QStringLiteral("backdrop.mp4"));
    test::TestClipRecipe desc;
    desc.size = {128, 72};
    desc.pixel = [](int, int, int) { return kBackdrop; };
    // An empty string means success. A fatal failure in SetUp keeps the test body from running
    // without its movie.
    ASSERT_EQ(test::writeTestClip(m_moviePath, desc), QString());
  }

  Timeline titledTimeline(QSize resolution, double fontSize, const QString& alignment) const {
    Clip movie = makeClip(1, 0, 1);
    Clip title = makeClip(2, 0, 1, ClipKind::text);
    // This replaces the asset id that makeClip derived from the clip number; the words come from
    // textOverlay.
    title.assetID = Clip::textAssetID();
    title.textOverlay = TextOverlay{QStringLiteral("TITLE 42")};
    Modifier style = makeModifier(20, QStringLiteral("text.style"));
    style.parameters.setValue(QStringLiteral("fontSize"), ModifierValue::makeDouble(fontSize));
    style.parameters.setValue(QStringLiteral("alignment"), ModifierValue::makeString(alignment));
    title.modifiers = {style};
    Timeline timeline =
        makeTimeline({makeTrack(1, Track::TrackType::text, {title}), makeTrack(2, Track::TrackType::video, {movie})});
    timeline.settings.resolution = {resolution.width(), resolution.height()};
    return timeline;
  }

  std::optional<QUrl> assetURL(const QUuid& id) const {
    // 1001 is the asset that makeClip gives clip 1, the movie. Other ids have no file here.
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(m_moviePath);
  }

  QImage previewFrame(const Timeline& timeline, double seconds) {
    const RenderPlan plan = RenderPlanBuilder::build(timeline);
    const FrameSourceIndex sources(timeline, [this](const QUuid& id) { return assetURL(id); });
    FrameRenderer renderer(m_probes, m_decoder);
    // The renderer takes a frame number, so the time is floored to one: 0.5 seconds at 30 frames a
    // second is frame 15.
    const std::optional<Image> image =
        renderer.render(plan, std::int64_t(std::floor(seconds * plan.fps)), PreviewQuality::full, sources);
    // A failed render becomes a null image, which the size check in the test then reports.
    if (!image) return {};
    return renderer.context()
        .createQImage(*image, {0, 0, plan.renderSize.width(), plan.renderSize.height()}, QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_RGB32);
  }

  QImage exportFrame(const Timeline& timeline, double seconds) const {
    auto built = PreviewEngine::buildComposition(timeline, [this](const QUuid& id) { return assetURL(id); });
    // buildComposition returns a variant; an alternative other than CompositionResult also ends as
    // a null image.
    const auto* result = std::get_if<CompositionResult>(&built);
    if (!result) return {};
    const std::optional<QImage> frame = renderFrame(*result, MediaTime::fromSeconds(seconds));
    return frame ? frame->convertToFormat(QImage::Format_RGB32) : QImage();
  }

  test::TempDir m_dir;
  QString m_moviePath;
  // m_decoder is constructed from m_probes, so m_probes has to be declared first.
  AssetProbeCache m_probes{2};
  SourceFrameDecoder m_decoder{m_probes, 2};
};

TEST_F(TitlePreviewExportMatchTest, PreviewAndExportDrawTheTitleAlike) {
  struct Case {
    QSize resolution;
    double fontSize;
    QString alignment;
  };
  // 720 / 270 and 360 / 270 are scales between whole numbers, where rounding would show.
  const Case cases[] = {
      {{1280, 720}, 64, QStringLiteral("Center")},
      {{640, 360}, 30, QStringLiteral("Right")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("%1x%2 %3").arg(c.resolution.width()).arg(c.resolution.height()).arg(c.alignment).toStdString());
    const Timeline timeline = titledTimeline(c.resolution, c.fontSize, c.alignment);
    const QImage preview = previewFrame(timeline, 0.5);
    const QImage exported = exportFrame(timeline, 0.5);
    // Equal sizes must be settled before differenceOf walks both images by the same coordinates.
    ASSERT_EQ(preview.size(), c.resolution);
    ASSERT_EQ(exported.size(), c.resolution);

    const QRect previewText = litBounds(preview);
    const QRect exportedText = litBounds(exported);
    // Two empty rectangles have matching edges, so without these checks a title missing from both
    // pictures would pass the comparisons below.
    ASSERT_FALSE(exportedText.isEmpty()) << "the export draws the title";
    ASSERT_FALSE(previewText.isEmpty()) << "the preview draws the title";
    EXPECT_NEAR(previewText.left(), exportedText.left(), 2);
    EXPECT_NEAR(previewText.right(), exportedText.right(), 2);
    EXPECT_NEAR(previewText.top(), exportedText.top(), 2);
    EXPECT_NEAR(previewText.bottom(), exportedText.bottom(), 2);

    // Capitals and digits stand about three quarters of the font's pixel size high, the size being
    // the style's points scaled by the frame height over 270.
    const double pixelSize = c.fontSize * TimelineTextRenderer::renderScale(QSizeF(c.resolution));
    // In the first case 64 points become 64 × 720 / 270 = 170.7 pixels, so the lit height must lie
    // between about 94 and 145. This catches an error of scale that both paths share.
    EXPECT_GT(exportedText.height(), 0.55 * pixelSize);
    EXPECT_LT(exportedText.height(), 0.85 * pixelSize);

    const Difference difference = differenceOf(preview, exported);
    EXPECT_LT(difference.meanPerChannel, 2.0);
    // At 1280 × 720 this allows fewer than 1844 far pixels, room for differing glyph edges but not
    // for a displaced title.
    EXPECT_LT(difference.farFraction, 0.002);
  }
}

}  // namespace
}  // namespace vorn
