// A source larger than the timeline is scaled the same way by the paused preview and by the export:
// fine detail of a 1080p picture in a 720p frame must not alias on one path and be filtered on the other.

#include "TimelineFixtures.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "render/export/RenderFrame.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

TEST(ScaledSourceParityTest, A1080pSourceInA720pTimelineLooksTheSameInPreviewAndExport) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("detail.mkv"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {1920, 1080};
  recipe.frameCount = 3;
  recipe.framesPerSecond = 12;
  // Stripes two and three pixels wide, and a grid: detail near the scale's limit, where filters differ.
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 5) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());

  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 0.25)})});
  timeline.settings.resolution = {1280, 720};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  const std::optional<Image> paused =
      renderer.render(plan, 3, PreviewQuality::full, FrameSourceIndex(timeline, assetURL));
  ASSERT_TRUE(paused);
  const QImage preview = renderer.context()
                             .createQImage(*paused, {0, 0, 1280, 720}, QImage::Format_ARGB32)
                             .convertToFormat(QImage::Format_RGB32);

  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.1));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), preview.size());
  const double psnr = test::picturePSNR(preview, exported->convertToFormat(QImage::Format_RGB32));
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 45) << psnr << " dB";
}

// A pillarboxed portrait movie with fine detail, paused at each reduced tier: the tier shows the export's frame
// scaled down to its size, the pillarbox's fractional edge columns included.
TEST(ScaledSourceParityTest, AReducedTierShowsTheExportScaledDown) {
  test::TempDir dir;
  const QString path = dir.path(QStringLiteral("portrait.mkv"));
  test::TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = {362, 640};
  recipe.frameCount = 3;
  recipe.framesPerSecond = 12;
  recipe.pixel = [](int, int x, int y) {
    return QColor((x / 2) % 2 ? 230 : 30, (y / 3) % 2 ? 200 : 40, ((x + y) / 13) % 2 ? 180 : 60);
  };
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());

  Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 0.25)})});
  timeline.settings.resolution = {640, 360};
  const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
    if (id != fixedId(1001)) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };
  auto built = PreviewEngine::buildComposition(timeline, assetURL);
  const auto* result = std::get_if<CompositionResult>(&built);
  ASSERT_NE(result, nullptr);
  const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(0.1));
  ASSERT_TRUE(exported);
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  const RenderPlan plan = RenderPlanBuilder::build(timeline);
  for (const PreviewQuality tier : {PreviewQuality::half, PreviewQuality::quarter}) {
    SCOPED_TRACE(toString(tier).toStdString());
    const std::optional<Image> paused = renderer.render(plan, 1, tier, FrameSourceIndex(timeline, assetURL));
    ASSERT_TRUE(paused);
    const QSizeF size = renderSizeAt(QSizeF(640, 360), tier);
    const QImage preview = renderer.context()
                               .createQImage(*paused, {0, 0, size.width(), size.height()}, QImage::Format_ARGB32)
                               .convertToFormat(QImage::Format_RGB32);
    const QImage compared = test::boxScaled(*exported, int(std::lround(1 / scale(tier))));
    ASSERT_EQ(compared.size(), preview.size());
    const double psnr = test::picturePSNR(preview, compared);
    RecordProperty("psnr_" + toString(tier).toStdString(), std::to_string(psnr));
    EXPECT_GE(psnr, 50) << psnr << " dB";
  }
}

// A modifier on a clip, paused at each reduced tier, against the export's frame scaled down to the tier.
struct TierParity {
  double half = 0;
  double quarter = 0;
};

enum class DissolveSide { none, outgoing, incoming };

Modifier modifierOf(const char* kind, const QList<std::pair<QString, ModifierValue>>& parameters) {
  Modifier modifier = test::makeModifier(90, QString::fromLatin1(kind));
  for (const auto& [key, value] : parameters) modifier.parameters.values.insert(key, value);
  return modifier;
}

std::pair<QString, ModifierValue> number(const char* key, double value) {
  return {QString::fromLatin1(key), ModifierValue::makeDouble(value)};
}

std::pair<QString, ModifierValue> text(const char* key, const char* value) {
  return {QString::fromLatin1(key), ModifierValue::makeString(QString::fromLatin1(value))};
}

// A modifier that measures lengths in the frame's pixels or works at the picture's edges, and the figures a clip
// at the frame's size reaches with it at each reduced tier. The motion and zoom blurs interpolate their streaks
// between the tier's own pixels, and reach 44-45 dB at a quarter even there.
struct EdgeModifier {
  const char* what;
  Modifier (*make)();
  TierParity bar;
};

void PrintTo(const EdgeModifier& modifier, std::ostream* out) { *out << modifier.what; }

const EdgeModifier kEdgeModifiers[] = {
    {"gaussian", [] { return modifierOf("filter.blur", {number("radius", 8)}); }, {50, 50}},
    {"box",
     [] {
       return modifierOf("filter.blur", {text("type", "box"), number("radius", 6)});
     },
     {50, 50}},
    {"motion",
     [] {
       return modifierOf("filter.blur", {text("type", "motion"), number("radius", 12), number("angle", 30)});
     },
     {50, 43}},
    {"zoom",
     [] {
       return modifierOf("filter.blur",
                         {text("type", "zoom"), number("radius", 16), number("centerX", 0.3), number("centerY", 0.6)});
     },
     {50, 43}},
    {"crop",
     [] {
       return modifierOf("image.croprotate",
                         {std::pair(QStringLiteral("cropRect"), ModifierValue::makeRect({0.13, 0.21, 0.6, 0.55}))});
     },
     {50, 50}},
};

class ReducedTierModifierParity : public testing::TestWithParam<EdgeModifier> {
 protected:
  static constexpr QSize kFrame{640, 360};

  // Soft waves and discs with edges a few pixels wide, laid out in the frame's pixels whatever the source's size
  // and fit (`scale` frame pixels a source pixel), so every case shows the frame the same detail: a length of the
  // wrong size, or an edge repeated or cut where the export does not, shows on both.
  QString writeClip(QSize size, QSizeF scale, int seed) {
    const QString path = m_dir.path(QStringLiteral("source%1.mkv").arg(++m_written));
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = size;
    recipe.frameCount = 9;
    recipe.framesPerSecond = 12;
    recipe.pixel = [scale, seed](int, int sx, int sy) {
      const double x = (sx + 0.5) * scale.width(), y = (sy + 0.5) * scale.height();
      const double wave = 0.5 + 0.5 * std::sin((x + 2 * y) / 23.0 + seed);
      const double disc =
          std::clamp((14 - std::hypot(std::fmod(x + 17 * seed, 64) - 32, std::fmod(y, 48) - 24)) / 4, 0.0, 1.0);
      const double r = 30 + 60 * wave, g = 140 + 80 * wave, b = 50;
      return QColor(int(r + (235 - r) * disc), int(g + (60 + 40 * seed - g) * disc), int(b + (150 - b) * disc));
    };
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    return path;
  }

  // The scale `mode` fits `source` into the frame by.
  static QSizeF fitScale(QSize source, SpatialConformMode mode) {
    const double sx = double(kFrame.width()) / source.width(), sy = double(kFrame.height()) / source.height();
    switch (mode) {
      case SpatialConformMode::fit:
        return {std::min(sx, sy), std::min(sx, sy)};
      case SpatialConformMode::fill:
        return {std::max(sx, sy), std::max(sx, sy)};
      case SpatialConformMode::stretch:
        break;
    }
    return {sx, sy};
  }

  // The clip under test shows `source` by `mode`, alone or as one side of a dissolve from or to a clip at the
  // frame's size; both clips carry `modifier`.
  TierParity measure(QSize source, SpatialConformMode mode, DissolveSide side, const Modifier& modifier) {
    const QString path = writeClip(source, fitScale(source, mode), 0);
    if (m_frameSized.isEmpty()) m_frameSized = writeClip(kFrame, {1, 1}, 1);
    // Clip 1 is the one under test; clip 2, at the frame's size, is the dissolve's other side.
    Clip tested = makeClip(1, side == DissolveSide::incoming ? 0.5 : 0, side == DissolveSide::none ? 1 : 0.5);
    tested.modifiers = {modifier};
    Clip::applyBaseModifiers(tested.modifiers, mode, 1, 1);
    QList<Clip> clips{tested};
    QList<TimelineTransition> transitions;
    if (side != DissolveSide::none) {
      Clip other = makeClip(2, side == DissolveSide::incoming ? 0 : 0.5, 0.5);
      other.modifiers = {modifier};
      const bool incoming = side == DissolveSide::incoming;
      clips.insert(incoming ? 0 : 1, other);
      transitions.append(incoming ? test::makeTransition(3, 2, 1, 0.5) : test::makeTransition(3, 1, 2, 0.5));
    }
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, clips, transitions)}, FrameRate::fps24);
    timeline.settings.resolution = {kFrame.width(), kFrame.height()};
    const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
      if (id == fixedId(1001)) return QUrl::fromLocalFile(path);
      if (id == fixedId(1002)) return QUrl::fromLocalFile(m_frameSized);
      return std::nullopt;
    };
    // The dissolve runs from 0.25 to 0.75 s: a quarter of the way in, or three quarters, the side under test
    // weighs three quarters of the frame.
    const std::int64_t frame = side == DissolveSide::none ? 6 : side == DissolveSide::outgoing ? 9 : 15;
    auto built = PreviewEngine::buildComposition(timeline, assetURL);
    const auto* result = std::get_if<CompositionResult>(&built);
    EXPECT_NE(result, nullptr);
    if (!result) return {};
    const std::optional<QImage> exported = renderFrame(*result, MediaTime::fromSeconds(frame / 24.0));
    EXPECT_TRUE(exported);
    if (!exported) return {};
    EXPECT_EQ(exported->size(), kFrame);
    AssetProbeCache probes(2);
    SourceFrameDecoder decoder(probes, 2);
    FrameRenderer renderer(probes, decoder);
    const RenderPlan plan = RenderPlanBuilder::build(timeline);
    const auto at = [&](PreviewQuality tier) {
      const std::optional<Image> paused = renderer.render(plan, frame, tier, FrameSourceIndex(timeline, assetURL));
      EXPECT_TRUE(paused);
      if (!paused) return 0.0;
      const QSizeF size = renderSizeAt(QSizeF(kFrame), tier);
      const QImage preview = renderer.context()
                                 .createQImage(*paused, {0, 0, size.width(), size.height()}, QImage::Format_ARGB32)
                                 .convertToFormat(QImage::Format_RGB32);
      const QImage compared =
          test::boxScaled(exported->convertToFormat(QImage::Format_RGB32), int(std::lround(1 / scale(tier))));
      EXPECT_EQ(compared.size(), preview.size());
      return test::picturePSNR(preview, compared);
    };
    return {at(PreviewQuality::half), at(PreviewQuality::quarter)};
  }

 private:
  test::TempDir m_dir;
  QString m_frameSized;
  int m_written = 0;
};

// A blur or a crop at a reduced tier, on a clip whose source every fit scales (larger and smaller than the frame,
// letterboxed, pillarboxed, filled, stretched, on either side of a dissolve), matches the export's frame scaled to
// the tier as closely as on a clip at the frame's size: the tier blurs at the export's radius after the clip's own
// fit, repeats the picture past the edges the export's picture has, and cuts it back where the export does.
TEST_P(ReducedTierModifierParity, AfterEveryFitTheTierMatchesTheExportAsAtTheFramesSize) {
  const EdgeModifier& entry = GetParam();
  const Modifier modifier = entry.make();
  const struct {
    const char* what;
    QSize source;
    SpatialConformMode mode;
    DissolveSide side;
  } cases[] = {
      {"at the frame's size", kFrame, SpatialConformMode::fit, DissolveSide::none},
      {"larger, same shape", {960, 540}, SpatialConformMode::fit, DissolveSide::none},
      {"larger, a fraction of a row letterboxed", {1000, 560}, SpatialConformMode::fit, DissolveSide::none},
      {"smaller, same shape", {400, 225}, SpatialConformMode::fit, DissolveSide::none},
      {"letterboxed", {720, 300}, SpatialConformMode::fit, DissolveSide::none},
      {"pillarboxed", {362, 640}, SpatialConformMode::fit, DissolveSide::none},
      {"filled", {362, 640}, SpatialConformMode::fill, DissolveSide::none},
      {"stretched", {362, 640}, SpatialConformMode::stretch, DissolveSide::none},
      {"letterboxed, outgoing", {720, 300}, SpatialConformMode::fit, DissolveSide::outgoing},
      {"letterboxed, incoming", {720, 300}, SpatialConformMode::fit, DissolveSide::incoming},
      {"pillarboxed, outgoing", {362, 640}, SpatialConformMode::fit, DissolveSide::outgoing},
      {"larger, incoming", {960, 540}, SpatialConformMode::fit, DissolveSide::incoming},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TierParity psnr = measure(c.source, c.mode, c.side, modifier);
    RecordProperty(std::string("psnr_") + c.what, std::to_string(psnr.half) + " " + std::to_string(psnr.quarter));
    EXPECT_GE(psnr.half, entry.bar.half) << "half";
    EXPECT_GE(psnr.quarter, entry.bar.quarter) << "quarter";
  }
}

INSTANTIATE_TEST_SUITE_P(Modifiers, ReducedTierModifierParity, testing::ValuesIn(kEdgeModifiers),
                         [](const testing::TestParamInfo<EdgeModifier>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vorn
