/*
 * Builds tracks, timelines and transitions in one expression each, and finds a clip again by id
 * after an edit.
 */
#pragma once

#include "editor/TimelineState.h"
#include "support/ModelBuilders.h"

#include <QUuid>

#include <initializer_list>

// Small builders for timeline fixtures: tracks by type and clips (clips come from support/ModelBuilders.h).
namespace vorn::test {

// The name is the same for each track, so tests must tell tracks apart by id or position.
inline Track makeTrack(Track::TrackType type, std::initializer_list<Clip> clips = {},
                       TrackLaneRole role = TrackLaneRole::media) {
  return trackOf(type).named(QStringLiteral("track")).inRole(role).holding(QList<Clip>(clips));
}

inline Track videoTrack(std::initializer_list<Clip> clips = {}) { return makeTrack(Track::TrackType::video, clips); }
inline Track audioTrack(std::initializer_list<Clip> clips = {}) { return makeTrack(Track::TrackType::audio, clips); }

inline Timeline makeTimeline(std::initializer_list<Track> tracks) {
  Timeline timeline;
  for (const Track& track : tracks) timeline.tracks.append(track);
  return timeline;
}

// Only the ids of the clips are stored, and the transition belongs to no track until the caller
// adds it to one.
inline TimelineTransition transitionBetween(const Clip& from, const Clip& to, double duration = 1) {
  TimelineTransition transition;
  transition.id = QUuid::createUuid();
  transition.fromClipID = from.id;
  transition.toClipID = to.id;
  transition.kind = TimelineTransitionKind::crossDissolve;
  transition.duration = duration;
  transition.alignment = TimelineTransitionAlignment::centered;
  return transition;
}

// The pointer leads into the timeline's own storage, so it must not outlive the timeline or be
// kept across a change to it. An unknown id gives nullptr.
inline const Clip* clipIn(const Timeline& timeline, const QUuid& id) {
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.id == id) return &clip;
    }
  }
  return nullptr;
}

}  // namespace vorn::test
