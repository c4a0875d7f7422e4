// A transition of every kind between two pictures, a picture and a movie, a movie and a picture, and two movies: the
// paused preview's renderer and the composition the player and the export draw show the same frame at every frame
// of the transition. A picture's track carries no frames of its own, so neither side of a dissolve may be taken
// from it.

#include "TimelineFixtures.h"
#include "mediasupport/PictureDifference.h"
#include "mediasupport/TestClip.h"
#include "render/export/RenderFrame.h"
#include "render/frame/FrameRenderer.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "support/TempDir.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

constexpr QSize kFrameSize(160, 90);
constexpr int kFramesPerSecond = 30;

// Returns the average brightness on the 0 to 255 scale. The three weights add up to 1, so a flat
// grey of 180 gives 180. The picture is converted first because the scan lines are read as QRgb,
// and alpha plays no part. An empty picture would divide zero by zero, so callers pass one with
// pixels.
double meanLuma(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  double total = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      total += 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
  }
  return total / (double(rgb.width()) * rgb.height());
}

// One row of the transition table. The duration is in seconds, and the name ends up in failure
// traces and in the recorded property keys, so two rows must not share one.
struct TransitionKindCase {
  const char* name;
  TimelineTransitionKind kind;
  TimelineTransitionAlignment alignment;
  double duration;
};

struct SidesCase {
  const char* name;
  bool outgoingIsMovie;
  bool incomingIsMovie;
};

TEST(TransitionPathParityTest, EveryKindBetweenPicturesAndMoviesLooksTheSameInPreviewAndExport) {
  // At 30 frames a second the centred 0.5 s window runs from frame 22.5 to 37.5 and the 0.45 s one
  // from 23.25 to 36.75, while the two 0.4 s windows start and end exactly on frames (18 to 30 and
  // 30 to 42). Both kinds of boundary are therefore covered.
  const TransitionKindCase kinds[] = {
      {"cross dissolve", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::centered, 0.5},
      {"film dissolve", TimelineTransitionKind::filmDissolve, TimelineTransitionAlignment::centered, 0.5},
      {"additive dissolve", TimelineTransitionKind::additiveDissolve, TimelineTransitionAlignment::centered, 0.5},
      {"wipe", TimelineTransitionKind::wipe, TimelineTransitionAlignment::centered, 0.5},
      {"dip to black", TimelineTransitionKind::dipToBlack, TimelineTransitionAlignment::centered, 0.5},
      {"dip to white", TimelineTransitionKind::dipToWhite, TimelineTransitionAlignment::centered, 0.5},
      {"dissolve ending on the cut", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::endsOnCut,
       0.4},
      {"dissolve starting on the cut", TimelineTransitionKind::crossDissolve, TimelineTransitionAlignment::startsOnCut,
       0.4},
      {"dip to black off the frame grid", TimelineTransitionKind::dipToBlack, TimelineTransitionAlignment::centered,
       0.45},
  };
  const SidesCase sides[] = {
      {"still|still", false, false},
      {"still|movie", false, true},
      {"movie|still", true, false},
      {"movie|movie", true, true},
  };

  test::TempDir dir;
  // A ramp of mean luma 124 and a flat grey 180; movies of flat greys 70 and 220, a second longer at each end than
  // their clips, so that a movie's side of a dissolve has a handle to draw.
  QImage ramp(kFrameSize, QImage::Format_RGB32);
  for (int y = 0; y < kFrameSize.height(); ++y)
    for (int x = 0; x < kFrameSize.width(); ++x) {
      // Adding half the width before the integer division rounds to the nearest level: x = 0 gives
      // 44 and x = 159 gives 44 + 160 = 204. A ramp makes position count, since a mirrored one
      // would keep its mean luma but fail the pixel comparison.
      const int grey = 44 + (160 * x + kFrameSize.width() / 2) / (kFrameSize.width() - 1);
      ramp.setPixel(x, y, qRgb(grey, grey, grey));
    }
  QImage grey(kFrameSize, QImage::Format_RGB32);
  grey.fill(QColor(180, 180, 180));
  const QString rampPath = dir.path(QStringLiteral("ramp.png"));
  const QString greyPath = dir.path(QStringLiteral("grey.png"));
  ASSERT_TRUE(ramp.save(rampPath));
  ASSERT_TRUE(grey.save(greyPath));
  // Writes a three-second movie of one grey level and returns its path. FFV1 is lossless, so the
  // codec adds no error of its own to the comparison.
  const auto movie = [&](const QString& name, int level) {
    const QString path = dir.path(name);
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = kFrameSize;
    recipe.framesPerSecond = kFramesPerSecond;
    recipe.frameCount = 3 * kFramesPerSecond;
    recipe.pixel = [level](int, int, int) { return QColor(level, level, level); };
    // An empty string means the clip was written. This is EXPECT because ASSERT returns without a
    // value, which a lambda returning a path cannot do.
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    return path;
  };
  const QString darkPath = movie(QStringLiteral("dark.mkv"), 70);
  const QString brightPath = movie(QStringLiteral("bright.mkv"), 220);

  for (const SidesCase& pair : sides) {
    // The clips' asset ids stand for other files in each pair: a renderer of its own for each.
    AssetProbeCache probes(2);
    SourceFrameDecoder decoder(probes, 2);
    FrameRenderer renderer(probes, decoder);
    for (const TransitionKindCase& kind : kinds) {
      SCOPED_TRACE(testing::Message() << kind.name << ", " << pair.name);
      // Two one-second clips cut at 1 s.
      Clip outgoing = makeClip(1, 0, 1, ClipKind::media, pair.outgoingIsMovie ? CardKind::video : CardKind::image);
      Clip incoming = makeClip(2, 1, 1, ClipKind::media, pair.incomingIsMovie ? CardKind::video : CardKind::image);
      // The clip shows seconds 1 to 2 of the three-second file, which leaves the handles on both
      // sides. Pictures need no offset.
      if (pair.outgoingIsMovie) outgoing.sourceStartTime = 1;
      if (pair.incomingIsMovie) incoming.sourceStartTime = 1;
      TimelineTransition transition = test::makeTransition(10, 1, 2, kind.duration, kind.alignment, kind.kind);
      Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {outgoing, incoming}, {transition})});
      timeline.settings.resolution = {kFrameSize.width(), kFrameSize.height()};
      // Both paths resolve their files through this one function, so a difference between them
      // cannot come from reading different media. Unknown ids give no URL.
      const auto assetURL = [&](const QUuid& id) -> std::optional<QUrl> {
        if (id == fixedId(1001)) return QUrl::fromLocalFile(pair.outgoingIsMovie ? darkPath : rampPath);
        if (id == fixedId(1002)) return QUrl::fromLocalFile(pair.incomingIsMovie ? brightPath : greyPath);
        return std::nullopt;
      };
      auto built = PreviewEngine::buildComposition(timeline, assetURL);
      // The pointer looks into `built`, which must stay alive while frames are drawn. It is null
      // when the build returned something other than a composition.
      const auto* result = std::get_if<CompositionResult>(&built);
      ASSERT_NE(result, nullptr);
      const RenderPlan plan = RenderPlanBuilder::build(timeline, QSet<QUuid>{fixedId(10)});
      const FrameSourceIndex sources(timeline, assetURL);

      // The cut is at 1 s, so a centred 0.5 s transition starts at 0.75 s; the other two
      // alignments replace that value.
      double start = 1 - kind.duration / 2;
      if (kind.alignment == TimelineTransitionAlignment::endsOnCut) start = 1 - kind.duration;
      if (kind.alignment == TimelineTransitionAlignment::startsOnCut) start = 1;
      // From the frame before the window to the frame after it.
      const int first = int(std::ceil(start * kFramesPerSecond - 1e-6)) - 1;
      // The first frame at or after the end, so already outside the window. For the centred 0.5 s
      // case, 37.5 rounds up to 38 and the loop covers 22 to 38. The small subtraction stops
      // rounding noise from turning an exact 42 into 43.
      const int last = int(std::ceil((start + kind.duration) * kFramesPerSecond - 1e-6));
      QStringList previewRow, exportRow;
      for (int frame = first; frame <= last; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const std::optional<Image> paused = renderer.render(plan, frame, PreviewQuality::full, sources);
        ASSERT_TRUE(paused);
        const QImage preview =
            renderer.context()
                .createQImage(*paused, {0, 0, double(kFrameSize.width()), double(kFrameSize.height())},
                              QImage::Format_ARGB32)
                .convertToFormat(QImage::Format_RGB32);
        // The export is asked by time and the preview by frame number. The cast keeps the division
        // from being done in integers, which would turn frame 22 into 0 s instead of about 0.733
        // s.
        const std::optional<QImage> drawn =
            renderFrame(*result, MediaTime::fromSeconds(double(frame) / kFramesPerSecond));
        ASSERT_TRUE(drawn);
        const QImage exported = drawn->convertToFormat(QImage::Format_RGB32);
        const double previewLuma = meanLuma(preview);
        const double exportLuma = meanLuma(exported);
        previewRow.append(QString::number(std::lround(previewLuma)));
        exportRow.append(QString::number(std::lround(exportLuma)));
        // The two checks complement each other. A uniform shift of two levels is about 42 dB and
        // would pass the second, but it fails the first; misplaced detail can leave the mean alone
        // and fails the second. Neither stops the loop, so the rows below still fill up.
        EXPECT_NEAR(exportLuma, previewLuma, 1.0);
        EXPECT_GE(test::picturePSNR(preview, exported), 40.0);
      }
      const std::string key =
          QStringLiteral("%1 %2").arg(QLatin1String(kind.name), QLatin1String(pair.name)).toStdString();
      // The rounded lumas go into the test report as one row per path. A repeated key would
      // overwrite the earlier value, hence kind and pair together in the key.
      RecordProperty("preview " + key, previewRow.join(QLatin1Char(' ')).toStdString());
      RecordProperty("export " + key, exportRow.join(QLatin1Char(' ')).toStdString());
    }
  }
}

}  // namespace
}  // namespace vorn
