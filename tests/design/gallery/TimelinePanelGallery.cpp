// The timeline panel: empty, with three tracks, and with each of its overlays, popups and bounds in view.
#include "DesignGallery.h"
#include "editor/TimelineState.h"
#include "support/TestUuid.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

#include <functional>

namespace vorn {
namespace {

// Caches that hold a preview for every clip and answer at once, so the rows reveal as soon as they show.
class PanelGalleryServices final : public QObject, public TrackRowServices {
 public:
  explicit PanelGalleryServices(QObject* parent) : QObject(parent) {}
  // One path for all clips is enough, and the file need not exist: the two request methods below
  // ignore the URL and make up their previews.
  std::optional<QUrl> assetURL(const QUuid&) override { return QUrl::fromLocalFile(QStringLiteral("/media/a.mov")); }
  const Asset* asset(const QUuid&) const override { return nullptr; }
  bool isAssetMissing(const QUuid&) const override { return false; }
  void requestEnvelope(const QUrl&, int, QObject*, EnvelopeReply reply) override {
    WaveformEnvelope envelope;
    for (int i = 0; i < 400; ++i) {
      // The product of sine and cosine stays within 0 and 1 once made absolute, so peaks run from
      // 0.15 to at most 0.9. At i = 0 the sine is 0, which gives a peak of 0.15 and a lower value
      // of 0.1275.
      const float peak = static_cast<float>(0.15 + 0.75 * std::abs(std::sin(i * 0.05) * std::cos(i * 0.013)));
      envelope.maxPeaks.append(peak);
      envelope.minPeaks.append(peak * 0.85f);
    }
    // Matches the 9 s Music clip, the longest one in threeTracks, so its waveform covers the whole
    // clip at about 44 peaks a second.
    envelope.duration = 9;
    reply(envelope);
  }
  void requestFrames(const QUrl&, double, double, double, QObject*, FramesReply reply) override {
    ClipFrames frames;
    // Eight images at one per second cover 8 s, longer than either video clip. Hue runs from 20 to
    // 118 and brightness from 110 to 180, so neighbouring frames can be told apart and the values
    // stay in range for fromHsv.
    frames.fps = 1;
    for (int i = 0; i < 8; ++i) {
      QImage image(128, 72, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(20 + i * 14, 80, 110 + i * 10));
      frames.images.append(image);
    }
    reply(frames);
  }
};

// The group keeps clips (0x8100) and tracks (0x8200) apart, so clip 2 and track 2 have different
// ids. The adjusting lambdas rebuild ids from these same numbers instead of searching the
// timeline.
QUuid panelGalleryID(quint16 group, int n) { return test::uuid(n, {.fourth = group}); }

Clip panelGalleryClip(const QString& name, double start, double duration, int n) {
  Clip clip;
  clip.id = panelGalleryID(0x8100, n);
  clip.name = name;
  clip.kind = ClipKind::media;
  clip.startTime = start;
  clip.duration = duration;
  // Equal to the duration, so the clips are untrimmed.
  clip.sourceDuration = duration;
  return clip;
}

Track panelGalleryTrack(Track::TrackType type, const QString& name, int n, QList<Clip> clips = {}) {
  Track track;
  track.id = panelGalleryID(0x8200, n);
  track.type = type;
  track.name = name;
  track.clips = std::move(clips);
  return track;
}

// The numbers are relied on further down: track 2 is the video track, track 3 the audio track and
// clip 3 the B-roll. B-roll starts at 4.5 s, exactly where Interview ends, which gives the snap
// case its edge.
QList<Track> threeTracks() {
  Clip title = panelGalleryClip(QStringLiteral("Title"), 0.5, 3, 1);
  title.kind = ClipKind::text;
  return {panelGalleryTrack(Track::TrackType::text, QStringLiteral("TEXT 1"), 1, {title}),
          panelGalleryTrack(Track::TrackType::video, QStringLiteral("VIDEO 1"), 2,
                            {panelGalleryClip(QStringLiteral("Interview"), 0, 4.5, 2),
                             panelGalleryClip(QStringLiteral("B-roll"), 4.5, 3, 3)}),
          panelGalleryTrack(Track::TrackType::audio, QStringLiteral("AUDIO 1"), 3,
                            {panelGalleryClip(QStringLiteral("Music"), 0, 9, 4)})};
}

// A panel 1,100 × 420 over its own timeline state; `adjust` puts the state or the panel in the pictured case.
QWidget* buildPanel(QList<Track> tracks, std::function<void(TimelineState&, TimelineView&)> adjust = {}) {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("timeline-panel"));
  host->setFixedSize(1100, 420);
  Timeline timeline;
  timeline.tracks = std::move(tracks);
  // The state outlives the panel, as the editor's does: it goes once the host's children are gone.
  auto* state = new TimelineState(timeline);
  auto* services = new PanelGalleryServices(host);
  auto* view = new TimelineView(*state, *services, false, false, host);
  DesignGallery::afterChildren(host, [state] { delete state; });
  // The host has no layout, so the view is sized by hand; keep these numbers equal to the host's
  // fixed size.
  view->setGeometry(0, 0, 1100, 420);
  // Shown, so that the rows come into view, load their previews and reveal, and the panel lays itself out
  // before the adjustment sees its geometry.
  host->show();
  if (adjust) adjust(*state, *view);
  // The rows' reveal, the popup and the modal fade in; the picture shows where they arrive.
  for (QVariantAnimation* fade : host->findChildren<QVariantAnimation*>()) {
    // Fades that adjust started are included because the loop comes after it. An animation has to
    // sit somewhere below the host to be found.
    if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->totalDuration());
  }
  return host;
}

void addTimelinePanel(QList<DesignGallery::Entry>& entries) {
  const auto add = [&entries](const char* state, std::function<QWidget*()> build) {
    entries.append({QStringLiteral("timeline-panel"), QString::fromLatin1(state), std::move(build), {}});
  };
  add("empty", [] { return buildPanel({}); });
  add("three-tracks", [] { return buildPanel(threeTracks()); });
  add("three-tracks-tall-zoomed", [] {
    return buildPanel(threeTracks(), [](TimelineState& state, TimelineView&) {
      state.layout().setTrackHeightScale(1.6);
      // At 250 px per second the 9 s Music clip is 2,250 px wide, about twice the panel, so the
      // content runs past its edge.
      state.layout().setPixelsPerSecond(250);
      state.layout().setScrollOffset(1.5);
    });
  });
  add("everything-fits", [] {
    return buildPanel(threeTracks(),
                      [](TimelineState& state, TimelineView&) { state.layout().setPixelsPerSecond(10); });
  });
  add("marquee", [] {
    return buildPanel(threeTracks(), [](TimelineState& state, TimelineView&) {
      MarqueeSelection marquee;
      // Dragged backwards and upwards, from 6 s to 2 s and from y 190 to 80, so drawing and
      // selecting have to cope with a start greater than the current point.
      marquee.startTime = 6;
      marquee.currentTime = 2;
      marquee.startContentY = 190;
      marquee.currentContentY = 80;
      state.setMarqueeState(marquee);
      // Takes no arguments and works from the marquee stored just before, so it has to follow
      // setMarqueeState.
      state.applyMarqueeSelection();
    });
  });
  add("reorder-and-snap", [] {
    return buildPanel(threeTracks(), [](TimelineState& state, TimelineView&) {
      state.setTrackReorderState(TrackReorderState{panelGalleryID(0x8200, 3), 1});
      const QUuid video = panelGalleryID(0x8200, 2);
      // B-roll is dragged within its own track, so the video id appears as both tracks and in the
      // move. Its start of 4.5 s is unchanged and coincides with the end of Interview, where the
      // snap line is set below.
      ClipDragState drag{panelGalleryID(0x8100, 3),
                         video,
                         video,
                         ClipDragKind{ClipDragKind::Move{4.5, video}},
                         4.5,
                         std::nullopt,
                         std::nullopt,
                         {}};
      drag.snapIndicator = 4.5;
      drag.snapTargetTrackID = drag.trackID;
      state.setDragState(drag);
    });
  });
  add("external-drop-new-track", [] {
    return buildPanel(threeTracks(), [](TimelineState& state, TimelineView&) {
      state.setExternalDropTargeted(true);
      DropPreview preview;
      // The preview targets a track that does not exist yet and would cover 2 s to 5 s. It is set
      // together with the targeted flag, as no real drag enters the panel.
      preview.target = DropPreviewTarget::newTrack(Track::TrackType::video);
      preview.startTime = 2;
      preview.duration = 3;
      state.setDropPreview(preview);
    });
  });
  add("add-track-popup", [] {
    return buildPanel({}, [](TimelineState&, TimelineView& view) {
      // With no button pressed, the popup's anchor is given by hand, and before the popup is shown
      // so that it can be placed from it.
      view.setAddTrackAnchor(QRectF(12, 4, 28, 28));
      view.setAddTrackPopupShown(true);
    });
  });
  add("remove-track-confirmation", [] {
    return buildPanel(threeTracks(), [](TimelineState& state, TimelineView& view) {
      // The removal request takes no id and goes by the selection, so the track must be selected
      // first. This one holds two clips.
      state.selectTrack(panelGalleryID(0x8200, 2));
      view.requestSelectedTrackRemoval();
    });
  });
}

// The initialiser's call is what puts the section in the gallery; the constant itself carries no
// further meaning.
const bool timelinePanelRegistered = DesignGallery::addSection(QStringLiteral("63-timeline-panel"), &addTimelinePanel);

}  // namespace
}  // namespace vorn
