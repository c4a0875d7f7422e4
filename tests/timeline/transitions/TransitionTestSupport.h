#pragma once

#include "TrackRowTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace vorn::test {

// Two media clips meeting at a cut at 2 s on one track, at 100 points per second (the cut at x = 200).
// Each clip's media is exactly as long as the clip, so neither has footage to spare past the cut
// until a test gives it some.
struct CutFixture {
  FakeTrackRowServices services;
  Track track;
  Clip outgoing;
  Clip incoming;
  std::unique_ptr<TimelineState> state;

  explicit CutFixture(Track::TrackType type = Track::TrackType::video,
                      std::optional<TimelineTransition> transition = std::nullopt)
      : track(makeTrack(type)) {
    outgoing = services.mediaClip(QStringLiteral("Beach"), 0, 2);
    incoming = services.mediaClip(QStringLiteral("Harbour"), 2, 2);
    track.name = QStringLiteral("V1");
    track.clips = {outgoing, incoming};
    if (transition) {
      transition->fromClipID = outgoing.id;
      transition->toClipID = incoming.id;
      track.transitions = {*transition};
    }
    state = makeState({track});
  }

  // Spare media: `after` seconds past the outgoing clip's out point, `before` before the incoming in point.
  void giveSpareFootage(double after, double before) {
    services.assets[outgoing.assetID].duration = outgoing.sourceDuration + after;
    Timeline timeline = state->timeline();
    for (Clip& clip : timeline.tracks[0].clips) {
      if (clip.id == incoming.id) clip.sourceStartTime = before;
    }
    services.assets[incoming.assetID].duration = before + incoming.sourceDuration;
    state->commitTimeline(timeline);
  }

  TimelineTransitionEditSelection selection() const { return {track.id, outgoing.id, incoming.id, 2.0}; }

  std::optional<TimelineTransition> transition() const {
    const auto found = state->track(track.id);
    if (!found || found->transitions.isEmpty()) return std::nullopt;
    return found->transitions.first();
  }
};

inline TimelineTransition transitionOf(TimelineTransitionKind kind, double duration,
                                       TimelineTransitionAlignment alignment = TimelineTransitionAlignment::centered) {
  TimelineTransition transition;
  transition.id = QUuid::createUuid();
  transition.kind = kind;
  transition.duration = duration;
  transition.alignment = alignment;
  return transition;
}

// Delivers a mouse event as the window system would, so widgets see a spontaneous event.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(&widget, &event);
}

inline void clickAt(QWidget& widget, QPointF at) {
  sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  sendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  sendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace vorn::test
