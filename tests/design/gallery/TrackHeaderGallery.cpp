// Timeline track headers: each track kind, selected, with a soloed neighbour, switches on, renaming and
// as the source of a reorder.
#include "DesignGallery.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "support/TestUuid.h"
#include "timeline/tracks/TrackHeaderView.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace vorn {
namespace {

Track headerGalleryTrack(Track::TrackType type, const QString& name, int n, TrackLaneRole role = TrackLaneRole::media) {
  Track track;
  // Tracks use a different id group from the clips, since videoWithAudio passes the same n to both
  // and the two would otherwise share an id.
  track.id = test::uuid(n, {.fourth = 0xc000});
  track.type = type;
  track.laneRole = role;
  track.name = name;
  return track;
}

// The media kind is what the cases vary: a video clip or a still image. The length of 2 s is the
// same for source and clip.
Clip headerGalleryClip(std::optional<CardKind> mediaKind, int n) {
  Clip clip;
  clip.id = test::uuid(n, {.fourth = 0xd000});
  clip.kind = ClipKind::media;
  clip.mediaKind = mediaKind;
  clip.duration = 2;
  clip.sourceDuration = 2;
  return clip;
}

// The first track is the one shown; the others only take part in the state (a soloed neighbour).
QWidget* buildHeader(QList<Track> tracks, std::function<void(TimelineState&)> adjust = {}) {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("track-header"));
  Timeline timeline;
  timeline.tracks = tracks;
  auto* state = new TimelineState(timeline, host);
  // Set explicitly so that the header's height, which the host copies below, does not hang on the
  // layout's default scale.
  state->layout().setTrackHeightScale(1);
  // Runs before the header is built, so the header finds the selection, renaming or reorder
  // already in place when it is constructed.
  if (adjust) adjust(*state);
  // Requires at least one track, as first() on an empty list is invalid.
  auto* header = new TrackHeaderView(tracks.first(), *state, host);
  // The host has no layout and takes its size from the header, so the picture is cropped to
  // exactly the header.
  host->setFixedSize(header->width(), header->height());
  return host;
}

Track videoWithAudio(const QString& name, int n) {
  Track track = headerGalleryTrack(Track::TrackType::video, name, n);
  track.clips = {headerGalleryClip(CardKind::video, n)};
  return track;
}

void addTrackHeaders(QList<DesignGallery::Entry>& entries) {
  const auto add = [&](const QString& state, std::function<QWidget*()> build,
                       std::function<void(QWidget*)> prepare = {}) {
    // The fourth field is a step for the finished widget; an empty function means there is none,
    // and renaming is the one case here that passes it.
    entries.append({QStringLiteral("track-header"), state, std::move(build), std::move(prepare)});
  };
  add(QStringLiteral("video"), [] { return buildHeader({videoWithAudio(QStringLiteral("Video 1"), 1)}); });
  add(QStringLiteral("video-selected"), [] {
    const Track track = videoWithAudio(QStringLiteral("Video 1"), 2);
    return buildHeader({track}, [id = track.id](TimelineState& state) { state.selectTrack(id); });
  });
  add(QStringLiteral("video-stills-no-audio"), [] {
    Track track = headerGalleryTrack(Track::TrackType::video, QStringLiteral("Stills"), 3);
    // An image clip in place of a video clip is what separates this track from those made by
    // videoWithAudio.
    track.clips = {headerGalleryClip(CardKind::image, 3)};
    return buildHeader({track});
  });
  add(QStringLiteral("video-hidden-muted-locked"), [] {
    // One track carries a long name and three switched states together, so the header has to fit
    // the shortened name beside its switches.
    Track track = videoWithAudio(QStringLiteral("B-roll with a name long enough to be cut short"), 4);
    track.isVisible = false;
    track.isMuted = true;
    track.isLocked = true;
    return buildHeader({track});
  });
  add(QStringLiteral("audio-ghosted-by-solo"), [] {
    Track soloed = headerGalleryTrack(Track::TrackType::audio, QStringLiteral("Voice"), 6);
    soloed.isSolo = true;
    // The order decides what is pictured: Music comes first and is shown, while the soloed Voice
    // track exists just in the state. Swapped, this would repeat the soloed case.
    return buildHeader({headerGalleryTrack(Track::TrackType::audio, QStringLiteral("Music"), 5), soloed});
  });
  add(QStringLiteral("audio-soloed"), [] {
    Track soloed = headerGalleryTrack(Track::TrackType::audio, QStringLiteral("Voice"), 7);
    soloed.isSolo = true;
    return buildHeader({soloed});
  });
  add(QStringLiteral("text"),
      [] { return buildHeader({headerGalleryTrack(Track::TrackType::text, QStringLiteral("Titles"), 8)}); });
  add(QStringLiteral("video-adjustment"), [] {
    return buildHeader(
        {headerGalleryTrack(Track::TrackType::video, QStringLiteral("Grade"), 9, TrackLaneRole::videoAdjustment)});
  });
  add(QStringLiteral("audio-adjustment"), [] {
    return buildHeader(
        {headerGalleryTrack(Track::TrackType::audio, QStringLiteral("Levels"), 10, TrackLaneRole::audioAdjustment)});
  });
  add(
      QStringLiteral("renaming"),
      [] {
        const Track track = videoWithAudio(QStringLiteral("Video 1"), 11);
        // Setting the editing id before the header exists lets it start out in its renaming state;
        // the prepare step then works on the field that results.
        return buildHeader({track}, [id = track.id](TimelineState& state) { state.setEditingTrackNameID(id); });
      },
      [](QWidget* host) {
        host->show();
        // Replaces the name as if the user had typed a new one, leaving the track's own name alone
        // at this point. If no field is found, the header is pictured as built.
        if (auto* field = host->findChild<QLineEdit*>()) field->setText(QStringLiteral("Interview"));
      });
  add(QStringLiteral("reorder-source"), [] {
    const Track track = videoWithAudio(QStringLiteral("Video 1"), 12);
    // Index 0 is the position of this track, the sole one in the timeline.
    return buildHeader({track}, [id = track.id](TimelineState& state) { state.beginTrackReorder(id, 0); });
  });
}

// Adds the section during static initialisation; the header widgets are built later, when the
// gallery runs the stored lambdas.
const bool trackHeadersRegistered = DesignGallery::addSection(QStringLiteral("45-track-headers"), &addTrackHeaders);

}  // namespace
}  // namespace vorn
