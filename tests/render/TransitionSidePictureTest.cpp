// A transition in playback and export is drawn from the very pictures its two clips show next to
// it: each side keeps its clip's modifiers, and the outgoing side fades out everywhere, also where
// the incoming picture leaves bands beside a pillarboxed clip.

#include "render/export/MultiTrackCompositor.h"
#include "render/plan/RenderPlanBuilder.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

constexpr int kSideWidth = 64;
constexpr int kSideHeight = 36;

// A decoded frame with a picture that changes across it, so blurs and moves show.
Image texturedFrame(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      p[x * 4 + 0] = uchar(std::min(255, 120 + ((x * 7 + seed) % 9) * 15));
      p[x * 4 + 1] = uchar(((y * 11 + seed * 3) % 13) * 12);
      p[x * 4 + 2] = uchar(((x ^ y) * 5 + seed) % 200);
      p[x * 4 + 3] = 255;
    }
  }
  return Image::fromQImage(image);
}

Modifier doubleModifier(int id, const QString& kind, std::initializer_list<std::pair<const char*, double>> values) {
  Modifier modifier = test::makeModifier(id, kind);
  for (const auto& [key, value] : values) {
    modifier.parameters.setValue(QString::fromLatin1(key), ModifierValue::makeDouble(value));
  }
  return modifier;
}

// Clip 1 (0 to 2 s) then clip 2 (2 to 4 s) with a one-second transition centred on the cut, drawn by
// one compositor; the incoming picture is given as the still the transition falls back to, so both
// sides come from the same two decoded frames as the clips do outside the transition.
class TransitionSidePictureTest : public ::testing::Test {
 protected:
  void configure(const TimelineTransition& transition, const QList<Modifier>& outgoingModifiers,
                 const QList<Modifier>& incomingModifiers, const Image& outgoingFrame, const Image& incomingFrame) {
    Clip outgoing = makeClip(1, 0, 2);
    outgoing.modifiers = outgoingModifiers;
    Clip incoming = makeClip(2, 2, 2);
    incoming.modifiers = incomingModifiers;
    Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {outgoing, incoming}, {transition})});
    timeline.settings.resolution = {kSideWidth, kSideHeight};
    CompositorConfig config;
    config.renderSize = QSizeF(kSideWidth, kSideHeight);
    config.trackEntries = {{1, fixedId(501)}};
    config.plan = RenderPlanBuilder::build(timeline, QSet<QUuid>{transition.id});
    TimelineTransitionRenderInterval interval;
    interval.transition = transition;
    interval.cutTime = 2;
    interval.range = MediaTimeRange::fromSeconds(1.5, 1);
    interval.outgoing = outgoingFrame;
    interval.incoming = incomingFrame;
    interval.usesLiveMainFrame =
        transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite;
    config.transitionResources.insert(transition.id, interval);
    m_compositor.configure(config);
    m_outgoingFrame = outgoingFrame;
    m_incomingFrame = incomingFrame;
  }

  QImage frameAt(double seconds) {
    VideoCompositionRequest request;
    request.compositionTime = MediaTime::fromSeconds(seconds);
    request.sourceFrames = {{1, seconds < 2 ? m_outgoingFrame : m_incomingFrame}};
    const std::optional<QImage> frame = m_compositor.renderFrame(request);
    EXPECT_TRUE(frame);
    return frame ? frame->convertToFormat(QImage::Format_RGB32) : QImage();
  }

  MultiTrackCompositor m_compositor;
  Image m_outgoingFrame;
  Image m_incomingFrame;
};

// Every pixel of `got` against (1 − w) × `from` + w × `to` (or the flat `colour` in place of `from`),
// within 8-bit rounding; the first mismatch is reported.
void expectMix(const QImage& got, const QImage& from, const QImage& to, double w, const char* what,
               std::optional<QRgb> colour = std::nullopt) {
  ASSERT_EQ(got.size(), to.size());
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      const QRgb a = colour ? *colour : from.pixel(x, y);
      const QRgb b = to.pixel(x, y);
      const QRgb g = got.pixel(x, y);
      const auto channel = [&](int (*part)(QRgb)) { return (1 - w) * part(a) + w * part(b); };
      const double expected[3] = {channel(qRed), channel(qGreen), channel(qBlue)};
      const int actual[3] = {qRed(g), qGreen(g), qBlue(g)};
      for (int c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > 3) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << c << " is " << actual[c]
                        << ", expected " << expected[c];
          return;
        }
      }
    }
  }
}

TEST_F(TransitionSidePictureTest, EachSideIsItsClipsPictureAndTheOutgoingOneFadesEverywhere) {
  const Image landscape = texturedFrame(128, 72, 1);
  const Image portrait = texturedFrame(18, 32, 2);  // pillarboxed in the 16:9 frame
  const QList<Modifier> blur = {doubleModifier(901, QStringLiteral("filter.blur"), {{"radius", 6}})};
  const QList<Modifier> movedAndFaded = {
      doubleModifier(902, QStringLiteral("transform.2d"), {{"scaleX", 0.5}, {"scaleY", 0.5}, {"offsetX", 0.2}}),
      doubleModifier(903, QStringLiteral("video.opacity"), {{"opacity", 0.6}})};
  TimelineTransition dipToWhite =
      test::makeTransition(10, 1, 2, 1, TimelineTransitionAlignment::centered, TimelineTransitionKind::dipToWhite);
  const struct Case {
    const char* what;
    TimelineTransition transition;
    QList<Modifier> outgoing;
    QList<Modifier> incoming;
    Image outgoingFrame;
    Image incomingFrame;
  } cases[] = {
      {"dissolve into a pillarboxed clip", test::makeTransition(10, 1, 2, 1), {}, {}, landscape, portrait},
      {"a modifier on each side", test::makeTransition(10, 1, 2, 1), movedAndFaded, blur, landscape, landscape},
      {"film dissolve with modifiers into a pillarboxed clip",
       test::makeTransition(10, 1, 2, 1, TimelineTransitionAlignment::centered, TimelineTransitionKind::filmDissolve),
       blur, movedAndFaded, landscape, portrait},
      {"dip to white into a pillarboxed clip with a modifier", dipToWhite, {}, blur, landscape, portrait},
  };
  for (const Case& c : cases) {
    for (bool exporting : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (exporting ? " (export)" : " (playback)"));
      configure(c.transition, c.outgoing, c.incoming, c.outgoingFrame, c.incomingFrame);
      m_compositor.setExportRenderConfig(exporting ? std::optional(MultiTrackCompositor::ExportRenderConfig{})
                                                   : std::nullopt);
      const QImage before = frameAt(1.4);  // the outgoing clip alone
      const QImage after = frameAt(2.6);   // the incoming clip alone
      // The transition's first frame is the outgoing clip's own picture.
      expectMix(frameAt(1.5), before, after, 0, "first frame of the window");
      switch (c.transition.kind) {
        case TimelineTransitionKind::crossDissolve:
          expectMix(frameAt(2), before, after, 0.5, "half way");
          expectMix(frameAt(1.75), before, after, 0.25, "a quarter of the way");
          break;
        case TimelineTransitionKind::filmDissolve:
          expectMix(frameAt(2), before, after, std::pow(0.5, 0.82), "half way");
          break;
        case TimelineTransitionKind::dipToWhite:
          // Up to white over the first half, then down from it into the incoming picture.
          expectMix(frameAt(1.75), after, before, 0.5, "half way up", qRgb(255, 255, 255));
          expectMix(frameAt(2.25), after, after, 0.5, "half way down", qRgb(255, 255, 255));
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace
}  // namespace vorn
