// Timeline track rows: lanes of each kind with previews loaded, the empty-project cue, a drop and a
// voice-over take in progress, and a row still waiting for the reveal.
#include "DesignGallery.h"
#include "editor/TimelineState.h"
#include "editor/TimelineTrackRevealCoordinator.h"
#include "model/TimelineTransition.h"
#include "support/TestUuid.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowServices.h"
#include "timeline/tracks/TrackRowView.h"

#include <QHBoxLayout>
#include <QWidget>

#include <cmath>

namespace vorn {
namespace {

// Caches that hold a preview for every clip and answer at once.
class GalleryRowServices final : public QObject, public TrackRowServices {
 public:
  // The parent is the host widget, which frees this object with the rest of the row. The row gets
  // it by reference, so it has to live as long as the row does.
  explicit GalleryRowServices(QObject* parent) : QObject(parent) {}
  std::optional<QUrl> assetURL(const QUuid&) override { return QUrl::fromLocalFile(QStringLiteral("/media/a.mov")); }
  // No asset record is available, yet isAssetMissing answers false, so clips are not reported as
  // missing even though the lookup finds nothing.
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  // The reply runs before this call returns, so a requester gets its envelope while still inside
  // its own request. The URL, the count and the context object are ignored.
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply reply) override {
    WaveformEnvelope envelope;
    for (int i = 0; i < 400; ++i) {
      // The product of sine and cosine stays within 0 to 1 once made absolute, so peaks run from
      // 0.15 to at most 0.9. At i = 0 the sine is 0, giving 0.15 and a matching min peak of
      // 0.1275.
      const float peak = static_cast<float>(0.15 + 0.75 * std::abs(std::sin(i * 0.07) * std::cos(i * 0.011)));
      envelope.maxPeaks.append(peak);
      envelope.minPeaks.append(peak * 0.85f);
    }
    // 400 peaks over a duration of 4 make 100 per second, the same density as the 100 pixels per
    // second set in buildRow.
    envelope.duration = 4;
    reply(envelope);
  }
  // The requested range is ignored: each caller gets the same eight images at 1 fps, again before
  // the call returns.
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply reply) override {
    ClipFrames frames;
    frames.fps = 1;
    for (int i = 0; i < 8; ++i) {
      QImage image(128, 72, QImage::Format_RGB32);
      // Each frame gets its own colour, so neighbours can be told apart. The last one, i = 7, has
      // hue 284 and value 190, inside the limits of 359 and 255 that fromHsv accepts. The fill
      // also matters because a new QImage starts with undefined pixels.
      image.fill(QColor::fromHsv(200 + i * 12, 90, 120 + i * 10));
      frames.images.append(image);
    }
    reply(frames);
  }
};

// Both ids derive from n, so n must differ between the clips of one timeline. The source is as
// long as the clip, which therefore uses all of it.
Clip galleryClip(const QString& name, double start, double duration, int n) {
  Clip clip;
  clip.id = test::uuid(n);
  clip.assetID = test::uuid(n, {.fourth = 0x9000});
  clip.kind = ClipKind::media;
  clip.name = name;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = duration;
  return clip;
}

// What buildRow needs for one row. `shownTrack` must be a valid index into `tracks`, so a default
// setup cannot be built until a track is added.
struct RowSetup {
  QList<Track> tracks;
  int shownTrack = 0;
  bool revealed = true;
  double heightScale = 1;
  // Optional. It runs after the layout is scaled and before the row view is created, so the row is
  // constructed with the selection, drag or preview already in the state.
  std::function<void(TimelineState&)> adjust;
};

// The row is shown in `prepare` so that it comes into view, loads its previews and meets the reveal.
QWidget* buildRow(const QString& name, const RowSetup& setup) {
  // The host has no parent and passes to the caller. The state, services, coordinator and row are
  // its children and go away with it.
  auto* host = new QWidget;
  host->setObjectName(name);
  host->setFixedWidth(1000);
  Timeline timeline;
  timeline.tracks = setup.tracks;
  auto* state = new TimelineState(timeline, host);
  // At this scale with no scroll, lane x is time times 100: a clip at 0.4 s lasting 2.2 s covers
  // 40 to 260.
  state->layout().setPixelsPerSecond(100);
  state->layout().setScrollOffset(0);
  state->layout().setTrackHeightScale(setup.heightScale);
  if (setup.adjust) setup.adjust(*state);
  auto* services = new GalleryRowServices(host);
  auto* coordinator = new TimelineTrackRevealCoordinator(TimelineTrackRevealCoordinator::kDefaultTimeout, host);
  // This id belongs to no track in the setup. Registering it and marking it ready before the row
  // exists means the coordinator has already seen a track finish when the row receives it. With
  // `revealed` false the coordinator reaches the row untouched.
  if (setup.revealed) {
    const QUuid earlier = QUuid::createUuid();
    coordinator->registerTrack(earlier);
    coordinator->markReady(earlier);
  }
  const Track& track = setup.tracks[setup.shownTrack];
  auto* row = new TrackRowView(track, setup.shownTrack, *state, *services, *coordinator, host);
  // That is 712 pixels, or 7.12 s at 100 pixels per second. The last clip of videoSetup ends at
  // 6.9 s, so it fits.
  row->setContentWidth(1000 - 288);
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row);
  // The height comes from the row, so it can be fixed only now, after the height scale was applied
  // and the row built.
  host->setFixedHeight(row->rowHeight());
  return host;
}

void showRow(QWidget* host) { host->show(); }

Track galleryTrack(Track::TrackType type, const QString& name, int n) {
  Track track;
  track.id = test::uuid(n, {.fourth = 0xa000});
  track.type = type;
  track.name = name;
  return track;
}

// "Intro" ends at 2.6 s, just where "Interview" starts, which gives the dissolve its cut.
// "Interview" ends at 5.0 s, leaving a 0.4 s gap before the disabled clip. Other entries pick that
// clip as `clips[2]`, so the order of the list matters.
RowSetup videoSetup() {
  Track video = galleryTrack(Track::TrackType::video, QStringLiteral("Video 1"), 1);
  Clip a = galleryClip(QStringLiteral("Intro"), 0.4, 2.2, 1);
  Clip b = galleryClip(QStringLiteral("Interview"), 2.6, 2.4, 2);
  Clip c = galleryClip(QStringLiteral("B-roll (disabled)"), 5.4, 1.5, 3);
  c.isEnabled = false;
  TimelineTransition dissolve;
  dissolve.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-b000-000000000001"));
  dissolve.fromClipID = a.id;
  dissolve.toClipID = b.id;
  dissolve.duration = 0.6;
  video.clips = {a, b, c};
  video.transitions = {dissolve};
  RowSetup setup;
  setup.tracks = {video};
  // The id is captured by value because the clip is a local that is gone by the time buildRow
  // calls this.
  setup.adjust = [id = a.id](TimelineState& state) { state.setSelectedClipIDs({id}); };
  return setup;
}

void addTrackRows(QList<DesignGallery::Entry>& entries) {
  entries.append({QStringLiteral("track-row"), QStringLiteral("video-selected-dissolve-disabled"),
                  [] { return buildRow(QStringLiteral("track-row"), videoSetup()); }, &showRow});
  entries.append({QStringLiteral("track-row"), QStringLiteral("video-scale-0.75"),
                  [] {
                    RowSetup setup = videoSetup();
                    setup.heightScale = 0.75;
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  entries.append({QStringLiteral("track-row"), QStringLiteral("audio-with-take"),
                  [] {
                    Track audio = galleryTrack(Track::TrackType::audio, QStringLiteral("Audio 1"), 2);
                    audio.clips = {galleryClip(QStringLiteral("Music"), 0.2, 3.8, 4)};
                    RowSetup setup;
                    setup.tracks = {audio};
                    // "Music" ends at 4.0 s, so the take at 4.4 s begins clear of it on the same
                    // track.
                    setup.adjust = [id = audio.id](TimelineState& state) {
                      state.setVoiceOverRecording(VoiceOverRecordingIndicator{id, 4.4, 6.1, QStringLiteral("Take")});
                    };
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  entries.append({QStringLiteral("track-row"), QStringLiteral("empty-start-cue"),
                  [] {
                    RowSetup setup;
                    setup.tracks = {galleryTrack(Track::TrackType::video, QStringLiteral("Video 1"), 3)};
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  entries.append({QStringLiteral("track-row"), QStringLiteral("drop-preview"),
                  [] {
                    Track video = galleryTrack(Track::TrackType::video, QStringLiteral("Video 2"), 4);
                    video.clips = {galleryClip(QStringLiteral("Intro"), 0.4, 2.2, 5)};
                    RowSetup setup;
                    setup.tracks = {video};
                    // The preview covers 3.2 to 5.2 s and "Intro" ends at 2.6 s, so the two do not
                    // overlap.
                    setup.adjust = [id = video.id](TimelineState& state) {
                      DropPreview preview;
                      preview.target = DropPreviewTarget::existingTrack(id);
                      preview.startTime = 3.2;
                      preview.duration = 2;
                      state.setDropPreview(preview);
                    };
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  // A drag in progress as the lane gesture leaves it: the moved clip at its live time with the snap line.
  entries.append({QStringLiteral("track-row"), QStringLiteral("moving-with-snap"),
                  [] {
                    RowSetup setup = videoSetup();
                    const Clip moved = setup.tracks[0].clips[2];
                    const QUuid trackID = setup.tracks[0].id;
                    // This replaces the adjust step from videoSetup, so "Intro" is no longer
                    // selected and the dragged clip is instead. The track list still has the clip
                    // at 5.4 s; only the drag state carries 6.0, which is 60 pixels further right.
                    setup.adjust = [moved, trackID](TimelineState& state) {
                      state.setSelectedClipIDs({moved.id});
                      state.setDragState(ClipDragState{moved.id,
                                                       trackID,
                                                       trackID,
                                                       ClipDragKind{ClipDragKind::Move{moved.startTime, trackID}},
                                                       6.0,
                                                       6.0,
                                                       trackID,
                                                       {}});
                    };
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  entries.append({QStringLiteral("track-row"), QStringLiteral("trimming-left"),
                  [] {
                    RowSetup setup = videoSetup();
                    const Clip trimmed = setup.tracks[0].clips[2];
                    const QUuid trackID = setup.tracks[0].id;
                    // The left edge is dragged from 5.4 to 5.9 s. With the right edge held at 6.9
                    // s, 1.0 s of the clip's 1.5 s remains. The drag kind keeps the starting
                    // values, and no snap time is given.
                    setup.adjust = [trimmed, trackID](TimelineState& state) {
                      state.setSelectedClipIDs({trimmed.id});
                      state.setDragState(
                          ClipDragState{trimmed.id,
                                        trackID,
                                        trackID,
                                        ClipDragKind{ClipDragKind::TrimLeft{trimmed.startTime, trimmed.duration}},
                                        trimmed.startTime + 0.5,
                                        std::nullopt,
                                        std::nullopt,
                                        {}});
                    };
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  &showRow});
  // Two things differ from the other entries: the coordinator has seen no ready track, and the
  // prepare step is empty, so showRow is not run on this host.
  entries.append({QStringLiteral("track-row"),
                  QStringLiteral("before-reveal"),
                  [] {
                    RowSetup setup = videoSetup();
                    setup.revealed = false;
                    return buildRow(QStringLiteral("track-row"), setup);
                  },
                  {}});
}

// The initialiser makes the call during static initialisation, so the section registers itself
// without being named elsewhere.
const bool trackRowsRegistered = DesignGallery::addSection(QStringLiteral("44-track-rows"), &addTrackRows);

}  // namespace
}  // namespace vorn
