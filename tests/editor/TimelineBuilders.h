#pragma once

#include "editor/TimelineState.h"

#include <QUuid>

#include <initializer_list>

// Small builders for timeline fixtures: clips by start and length, tracks by type and clips.
namespace vorn::test {

inline Clip mediaClip(double start, double duration, QString name = QStringLiteral("clip")) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = QUuid::createUuid();
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::video;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceStartTime = 0;
  clip.sourceDuration = duration;
  clip.name = std::move(name);
  return clip;
}

inline Track makeTrack(Track::TrackType type, std::initializer_list<Clip> clips = {},
                       TrackLaneRole role = TrackLaneRole::media) {
  Track track;
  track.id = QUuid::createUuid();
  track.name = QStringLiteral("track");
  track.type = type;
  track.laneRole = role;
  for (const Clip& clip : clips) track.clips.append(clip);
  return track;
}

inline Track videoTrack(std::initializer_list<Clip> clips = {}) { return makeTrack(Track::TrackType::video, clips); }
inline Track audioTrack(std::initializer_list<Clip> clips = {}) { return makeTrack(Track::TrackType::audio, clips); }

inline Timeline makeTimeline(std::initializer_list<Track> tracks) {
  Timeline timeline;
  for (const Track& track : tracks) timeline.tracks.append(track);
  return timeline;
}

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

inline const Clip* clipIn(const Timeline& timeline, const QUuid& id) {
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.id == id) return &clip;
    }
  }
  return nullptr;
}

}  // namespace vorn::test
