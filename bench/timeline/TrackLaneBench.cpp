// One frame of 8 track lanes holding 500 clips with filmstrips and waveforms, scrolled one point per frame,
// next to its floor: the same lanes painting each clip as one filled rounded rect plus its filmstrip tiles.
// Run: bench_timeline --benchmark_filter=TrackLane
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "timeline/TimelineClipDrawing.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackPreviewLoader.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vorn {
namespace {

// Both benchmarks draw the same fixture into the same 1600 × 736 image, so the gap between their
// times is what the lane's own drawing adds to the floor. 500 does not divide evenly by 8: lanes 0
// to 3 hold 63 clips, lanes 4 to 7 hold 62.
constexpr int kLanes = 8;
constexpr int kClips = 500;
constexpr int kLaneWidth = 1600;
constexpr int kLaneHeight = 92;

// Must run before a Lanes is built, since that creates widgets. The arguments are static because
// QApplication keeps referring to them for its whole life, and the platform is set first because
// the constructor reads it.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_timeline";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: fixtures kept in function statics outlive main, and destroying the application
  // after Qt's own statics are gone crashes the exit.
  new QApplication(argc, argv);
}

// Caches that already hold every preview and answer at once.
class WarmServices final : public TrackRowServices {
 public:
  WarmServices() {
    for (int i = 0; i < 12; ++i) {
      QImage image(128, 72, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 30, 120, 160));
      m_frames.images.append(image);
    }
    m_frames.fps = 1;
    for (int i = 0; i < 2000; ++i) {
      // Peaks swing between 0.2 and 0.9, repeating about every 63 samples, so the waveform has
      // varied heights and no silent stretch.
      const float peak = static_cast<float>(0.2 + 0.7 * std::abs(std::sin(i * 0.05)));
      m_envelope.maxPeaks.append(peak);
      m_envelope.minPeaks.append(peak * 0.8f);
    }
    m_envelope.duration = 1.5;
  }
  std::optional<QUrl> assetURL(const QUuid&) override { return QUrl::fromLocalFile(QStringLiteral("/media/a.mov")); }
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  // The reply runs before the request returns, so a caller gets its data within the same call and
  // no event loop is needed.
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply reply) override { reply(m_envelope); }
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply reply) override { reply(m_frames); }

  const ClipFrames& frames() const { return m_frames; }

 private:
  ClipFrames m_frames;
  WaveformEnvelope m_envelope;
};

// Member order matters: members are destroyed in reverse, so the lane views go before the state
// and services they were built with.
struct Lanes {
  WarmServices services;
  std::unique_ptr<TimelineState> state;
  std::vector<std::unique_ptr<TrackLaneView>> lanes;
  QImage frame{kLaneWidth, kLanes* kLaneHeight, QImage::Format_ARGB32_Premultiplied};

  Lanes() {
    Timeline timeline;
    for (int lane = 0; lane < kLanes; ++lane) {
      Track track;
      track.id = QUuid::createUuid();
      track.type = Track::TrackType::video;
      // Clips are dealt out in turn. Clip 17 lands in lane 1 as its third clip, and the integer
      // division 17 / 8 = 2 puts it at 3.2 s. Starts are 1.6 s apart and clips last 1.5 s, which
      // leaves a gap of 0.1 s.
      for (int i = lane; i < kClips; i += kLanes) {
        Clip clip;
        clip.id = QUuid::createUuid();
        clip.assetID = QUuid::createUuid();
        clip.kind = ClipKind::media;
        clip.name = QStringLiteral("Clip %1").arg(i);
        clip.startTime = (i / kLanes) * 1.6;
        clip.duration = 1.5;
        clip.sourceDuration = 1.5;
        track.clips.append(clip);
      }
      timeline.tracks.append(track);
    }
    state = std::make_unique<TimelineState>(timeline);
    // At 100 points per second a lane shows 16 s, or about ten clips.
    state->layout().setPixelsPerSecond(100);
    state->layout().setScrollOffset(0);
    for (const Track& track : state->timeline().tracks) {
      auto lane = std::make_unique<TrackLaneView>(track, *state, services);
      lane->resize(kLaneWidth, kLaneHeight);
      lane->setContentWidth(kLaneWidth);
      lane->show();
      lanes.push_back(std::move(lane));
    }
  }

  void scrollOnePoint() {
    // The offset is in seconds, so one point is 1 / 100 = 0.01 s at this zoom.
    state->layout().setScrollOffset(state->layout().scrollOffset() + 1 / state->layout().pixelsPerSecond());
  }
};

// Lanes are drawn by direct calls rather than paint events, and the fixture is built outside the
// loop, so neither event handling nor setup is timed.
void TrackLaneScrollFrame(benchmark::State& run) {
  ensureApplication();
  Lanes lanes;
  for (auto _ : run) {
    lanes.scrollOnePoint();
    QPainter painter(&lanes.frame);
    for (int i = 0; i < kLanes; ++i) {
      painter.save();
      painter.translate(0, i * kLaneHeight);
      // Set after the translation, so the clip is in the lane's own coordinates; restore drops
      // both before the next lane adds its offset.
      painter.setClipRect(QRect(0, 0, kLaneWidth, kLaneHeight));
      lanes.lanes[static_cast<std::size_t>(i)]->drawLane(painter, QSizeF(kLaneWidth, kLaneHeight));
      painter.restore();
    }
    benchmark::DoNotOptimize(lanes.frame.constBits());
  }
}
BENCHMARK(TrackLaneScrollFrame)->Unit(benchmark::kMicrosecond);

void TrackLaneScrollFloor(benchmark::State& run) {
  ensureApplication();
  Lanes lanes;
  const ClipFrames& frames = lanes.services.frames();
  for (auto _ : run) {
    lanes.scrollOnePoint();
    const double pps = lanes.state->layout().pixelsPerSecond();
    const double scroll = lanes.state->layout().scrollOffset();
    QPainter painter(&lanes.frame);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kLanes; ++i) {
      painter.save();
      painter.translate(0, i * kLaneHeight);
      painter.setClipRect(QRect(0, 0, kLaneWidth, kLaneHeight));
      // The image is reused between frames, so this also wipes the previous frame's clips.
      painter.fillRect(QRect(0, 0, kLaneWidth, kLaneHeight), QColor(24, 23, 22));
      const Track& track = lanes.lanes[static_cast<std::size_t>(i)]->track();
      for (const Clip& clip : TimelineLayoutState::visibleClips(track, scroll, scroll + kLaneWidth / pps)) {
        // Seconds become points from the lane's left edge: with the scroll at 0.01 s, a clip at
        // 3.2 s starts at x = 319 and is 150 wide.
        const QRectF rect((clip.startTime - scroll) * pps, 5, clip.duration * pps, kLaneHeight - 10);
        QPainterPath path;
        path.addRoundedRect(rect, 5, 5);
        painter.fillPath(path, QColor(48, 34, 79));
        const auto bands = TimelineClipDrawing::faceBands(rect);
        const QRectF film = TimelineClipDrawing::filmstripRect(bands, rect);
        for (const auto& tile : TimelineClipDrawing::filmstripTiles(film, rect, frames, pps, 0, kLaneWidth)) {
          painter.drawImage(tile.rect, frames.images[tile.imageIndex]);
        }
      }
      painter.restore();
    }
    benchmark::DoNotOptimize(lanes.frame.constBits());
  }
}
BENCHMARK(TrackLaneScrollFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
