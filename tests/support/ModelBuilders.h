#pragma once

#include "model/Clip.h"
#include "model/Track.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// Timeline clips and tracks for tests, each built in one expression from what the test cares about. A builder is
// the clip or track itself, so it goes wherever one does; each `with…` call returns a copy with one field changed.
namespace vorn::test {

struct ClipBuilder : Clip {
  // A clip from `start` for `duration` with an id of its own, showing its source from 0 for as long; no asset, no
  // media kind, no name.
  ClipBuilder(double start, double duration) {
    id = QUuid::createUuid();
    startTime = start;
    this->duration = duration;
    sourceStartTime = 0;
    sourceDuration = duration;
  }

  ClipBuilder withID(const QUuid& clipID) const {
    return changed([&](Clip& c) { c.id = clipID; });
  }
  ClipBuilder withAsset(const QUuid& asset) const {
    return changed([&](Clip& c) { c.assetID = asset; });
  }
  ClipBuilder ofKind(ClipKind clipKind) const {
    return changed([&](Clip& c) { c.kind = clipKind; });
  }
  ClipBuilder showing(std::optional<CardKind> media) const {
    return changed([&](Clip& c) { c.mediaKind = media; });
  }
  ClipBuilder withSource(double start, double length) const {
    return changed([&](Clip& c) {
      c.sourceStartTime = start;
      c.sourceDuration = length;
    });
  }
  ClipBuilder named(QString clipName) const {
    return changed([&](Clip& c) { c.name = std::move(clipName); });
  }
  ClipBuilder muted(bool isMuted = true) const {
    return changed([&](Clip& c) { c.audioMuted = isMuted; });
  }

 private:
  template <typename Change>
  ClipBuilder changed(Change change) const {
    ClipBuilder copy = *this;
    change(copy);
    return copy;
  }
};

inline ClipBuilder clipAt(double start, double duration) { return ClipBuilder(start, duration); }

// The usual clip of an edit: a video clip of an asset of its own.
inline ClipBuilder mediaClip(double start, double duration, QString name = QStringLiteral("clip")) {
  return clipAt(start, duration).withAsset(QUuid::createUuid()).showing(CardKind::video).named(std::move(name));
}

struct TrackBuilder : Track {
  // An empty media lane of `trackType` with an id of its own and no name.
  explicit TrackBuilder(Track::TrackType trackType) {
    id = QUuid::createUuid();
    type = trackType;
    laneRole = TrackLaneRole::media;
  }

  TrackBuilder withID(const QUuid& trackID) const {
    return changed([&](Track& t) { t.id = trackID; });
  }
  TrackBuilder named(QString trackName) const {
    return changed([&](Track& t) { t.name = std::move(trackName); });
  }
  TrackBuilder inRole(TrackLaneRole role) const {
    return changed([&](Track& t) { t.laneRole = role; });
  }
  TrackBuilder holding(QList<Clip> trackClips) const {
    return changed([&](Track& t) { t.clips = std::move(trackClips); });
  }
  TrackBuilder locked(bool isLocked = true) const {
    return changed([&](Track& t) { t.isLocked = isLocked; });
  }

 private:
  template <typename Change>
  TrackBuilder changed(Change change) const {
    TrackBuilder copy = *this;
    change(copy);
    return copy;
  }
};

inline TrackBuilder trackOf(Track::TrackType type) { return TrackBuilder(type); }

}  // namespace vorn::test
