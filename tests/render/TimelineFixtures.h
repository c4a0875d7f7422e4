/*
 * Builds clips, tracks, transitions and modifiers whose ids come from small integers, so a test
 * can name an object again by repeating its number. makeTransition refers to its clips by the
 * numbers given to makeClip, while makeTrack and makeTimeline nest finished parts. Assets are
 * numbered from 1000 and tracks from 500, so clip numbers below 500 cannot collide with either.
 */
#pragma once

#include "model/Timeline.h"
#include "support/ModelBuilders.h"
#include "support/QtPrinters.h"
#include "support/TestUuid.h"

#include <QString>
#include <QUuid>

namespace vorn::test {

// Small builders for timelines in render tests; ids are fixed so that failures read the same.
inline QUuid fixedId(int n) { return uuid(n, kZeroUuidSeries); }

// Clip 1 gets asset 1001, which lets an asset lookup compare against fixedId(1001). mediaKind
// counts only for ClipKind::media; other kinds get nullopt whatever was passed.
inline Clip makeClip(int id, double start, double duration, ClipKind kind = ClipKind::media,
                     std::optional<CardKind> mediaKind = CardKind::video) {
  return clipAt(start, duration)
      .withID(fixedId(id))
      .withAsset(fixedId(1000 + id))
      .ofKind(kind)
      .showing(kind == ClipKind::media ? mediaKind : std::nullopt)
      .named(QStringLiteral("clip %1").arg(id));
}

inline Track makeTrack(int id, Track::TrackType type, QList<Clip> clips, QList<TimelineTransition> transitions = {}) {
  Track track = trackOf(type).withID(fixedId(500 + id)).holding(std::move(clips));
  track.transitions = std::move(transitions);
  return track;
}

inline TimelineTransition makeTransition(int id, int from, int to, double duration,
                                         TimelineTransitionAlignment alignment = TimelineTransitionAlignment::centered,
                                         TimelineTransitionKind kind = TimelineTransitionKind::crossDissolve) {
  TimelineTransition transition;
  transition.id = fixedId(id);
  transition.fromClipID = fixedId(from);
  transition.toClipID = fixedId(to);
  transition.kind = kind;
  transition.duration = duration;
  transition.alignment = alignment;
  return transition;
}

// The resolution is 1280 × 720 unless the caller overwrites it on the returned timeline.
inline Timeline makeTimeline(QList<Track> tracks, FrameRate rate = FrameRate::fps30) {
  Timeline timeline;
  timeline.tracks = std::move(tracks);
  timeline.settings.frameRate = rate;
  timeline.settings.resolution = {1280, 720};
  return timeline;
}

inline Modifier makeModifier(int id, const QString& kind, bool enabled = true) {
  Modifier modifier;
  modifier.id = fixedId(id);
  modifier.kindID = kind;
  modifier.isEnabled = enabled;
  return modifier;
}

}  // namespace vorn::test
