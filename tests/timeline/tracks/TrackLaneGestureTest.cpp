/*
 * Drives a real TrackLaneView with synthetic mouse events and checks what each gesture leaves in
 * the TimelineState. LaneFixture builds the timeline, state and shown lane; LanePointer turns
 * times on the lane into press, move and release events. A gesture writes drag or marquee state
 * while the button is down and commits to the timeline at the release, so tests that look at the
 * live state stop before the release. Two clocks are in play: event timestamps set the drag speed,
 * and the fixture's now separates clicks. Table tests build a fresh fixture for each case, so no
 * selection, anchor or pending click carries over.
 */
#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"
#include "timeline/tracks/TrackLaneView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::FakeTrackRowServices;
using test::makeTrack;

// Points with a y below 92 lie on the lane. The marquee test ends at y 100, which is 8 points past
// its lower edge and so in the track below.
constexpr double kLaneHeight = 92;
constexpr double kMid = kLaneHeight / 2;

// Sends the pointer events of one gesture to a widget with the modifiers held at each, on a clock of
// event timestamps so the lane can tell a slow drag from a flick.
class LanePointer {
 public:
  explicit LanePointer(QWidget& widget) : m_widget(widget) {}

  // Follows Qt's convention for the two button arguments: the first is the button that changed,
  // the second the buttons down after the event. A press has left in both, a move has no changed
  // button but left still down, and a release has left changed and none down.
  void press(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
  }
  void moveTo(QPointF at, Qt::KeyboardModifiers modifiers = {}, qint64 afterMs = 200) {
    // The wait is added before the event is sent, so it lies between the previous event and this
    // move.
    m_timestamp += afterMs;
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
  }
  void release(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
  }
  void click(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    press(at, modifiers);
    release(at, modifiers);
  }
  // A slow drag in ten steps of 200 ms, or a flick in one step of 1 ms, then the release.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, bool flick = false) {
    dragWithoutRelease(from, to, modifiers, flick);
    release(to, modifiers);
  }
  void dragWithoutRelease(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, bool flick = false) {
    press(from, modifiers);
    const int steps = flick ? 1 : 10;
    // The points are spread evenly and the last factor is exactly 1, so the final move is already
    // at the release point. From 2.7 s to 3.8 s a slow drag goes 11 points per step, with stamps
    // 201 ms apart; a flick covers all 110 points with a stamp 2 ms after the press.
    for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (double(i) / steps), modifiers, flick ? 1 : 200);
  }

 private:
  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, at, m_widget.mapToGlobal(at), button, buttons, modifiers);
    event.setTimestamp(static_cast<quint64>(m_timestamp));
    // Marks the event as coming from the window system. It then goes straight to notify, because
    // QApplication::sendEvent would clear the mark again.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&m_widget, &event);
    // Every event advances the clock, so no two events of one pointer share a timestamp, not even
    // the press and release of a click.
    m_timestamp += 1;
  }

  QWidget& m_widget;
  qint64 m_timestamp = 1000;
};

// One video lane at 100 points per second:
//   a 0.2–1.7   b 2.2–3.2 (source from 5 s of a 20 s asset)   c 4.37–5.37   d 6–7 | e 7–8 (a cut at 7 s)
// and an audio lane below it with one clip, so moves and marquees have a second track to meet.
struct LaneFixture {
  // The services and the state are declared before the lane because the lane is built on both;
  // members are destroyed in reverse order, so the lane goes first.
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Track audio = makeTrack(Track::TrackType::audio);
  // These copies keep the values from construction. Edits happen in the state, so tests use them
  // for their ids and read the outcome through current().
  Clip a, b, c, d, e, f;
  std::unique_ptr<TimelineState> state;
  std::unique_ptr<TrackLaneView> lane;
  qint64 now = 0;

  LaneFixture() {
    a = services.mediaClip(QStringLiteral("a"), 0.2, 1.5);
    b = withMedia(services.mediaClip(QStringLiteral("b"), 2.2, 1), 5, 20);
    c = services.mediaClip(QStringLiteral("c"), 4.37, 1);
    d = withMedia(services.mediaClip(QStringLiteral("d"), 6, 1), 0, 20);
    e = withMedia(services.mediaClip(QStringLiteral("e"), 7, 1), 2, 20);
    f = services.mediaClip(QStringLiteral("f"), 0.5, 2);
    video.clips = {a, b, c, d, e};
    audio.clips = {f};
    state = test::makeState({video, audio});
    state->setPlayheadTime(0);
    lane = std::make_unique<TrackLaneView>(video, *state, services);
    // The lane reads now through this capture at the time of each call, so a test moves the lane's
    // clock by assigning to now before it clicks.
    lane->setClock([this] { return now; });
    // At 100 points per second the width covers 0 to 10 s. The last clip ends at 8 s, which leaves
    // 9.5 s as empty space to click on or start a marquee from.
    lane->resize(1000, static_cast<int>(kLaneHeight));
    lane->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(lane.get()));
  }

  // Returns a changed copy of the clip, but writes the asset's length into the shared services
  // under the clip's assetID. For b, source 5 s of 20 s leaves 5 s of media before the clip and 14
  // s after it, so neighbours limit its trims before the media does.
  Clip withMedia(Clip clip, double sourceStart, double assetDuration) {
    clip.sourceStartTime = sourceStart;
    services.assets[clip.assetID].duration = assetDuration;
    return clip;
  }

  // Looks the clip up by id on whichever track holds it now. A clip that is gone throws from
  // value() instead of giving a default clip.
  Clip current(const Clip& clip) const { return state->findClip(clip.id).value().clip; }
  static QPointF at(double time, double y = kMid) { return {time * 100, y}; }
};

// ---- Clicks ------------------------------------------------------------------------------------------------------

TEST(TrackLaneGesture, ClicksSelectByModifier) {
  struct Case {
    const char* name;
    QSet<char> before;
    double time;
    Qt::KeyboardModifiers modifiers;
    QSet<char> after;
  };
  // The click at 2.7 s hits the middle of b, 4.8 s lies inside c, and 9.5 s is past the last clip.
  // The range case expects b although only a and c were touched, and the Shift with Ctrl case
  // leaves b out, which tells the two apart.
  const Case cases[] = {
      {"plain click on a body selects it alone", {'a', 'c'}, 2.7, {}, {'b'}},
      {"Ctrl-click adds a clip", {'a'}, 2.7, Qt::ControlModifier, {'a', 'b'}},
      {"Ctrl-click removes a selected clip", {'a', 'b'}, 2.7, Qt::ControlModifier, {'a'}},
      {"Shift-click selects the range from the anchor", {'a'}, 4.8, Qt::ShiftModifier, {'a', 'b', 'c'}},
      {"Shift with Ctrl toggles instead", {'a'}, 4.8, Qt::ShiftModifier | Qt::ControlModifier, {'a', 'c'}},
      {"a click on empty space clears", {'a', 'b'}, 9.5, {}, {}},
      {"Ctrl keeps the selection over empty space", {'a', 'b'}, 9.5, Qt::ControlModifier, {'a', 'b'}},
      {"Shift keeps the selection over empty space", {'a', 'b'}, 9.5, Qt::ShiftModifier, {'a', 'b'}},
  };
  for (const Case& test : cases) {
    LaneFixture fixture;
    // Holds just the three clips that the cases name. Another letter would look up as a null id
    // and make the comparison fail.
    const QHash<char, QUuid> ids{{'a', fixture.a.id}, {'b', fixture.b.id}, {'c', fixture.c.id}};
    const auto idsOf = [&](const QSet<char>& names) {
      QSet<QUuid> result;
      for (char name : names) result.insert(ids.value(name));
      return result;
    };
    // Selecting through the state sets the anchor as a click would.
    for (char name : {'a', 'b', 'c'}) {
      // Walks a fixed list rather than the set, since a QSet has no defined order and the clip
      // selected last matters for the anchor.
      if (test.before.contains(name)) fixture.state->selectClip(ids.value(name), true);
    }
    LanePointer pointer(*fixture.lane);
    pointer.click(LaneFixture::at(test.time, kMid), test.modifiers);
    EXPECT_EQ(fixture.state->selectedClipIDs(), idsOf(test.after)) << test.name;
    EXPECT_FALSE(fixture.state->dragState().has_value()) << test.name;
  }
}

TEST(TrackLaneGesture, TwoClicksWithinTheIntervalSoloTheClip) {
  const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  struct Case {
    const char* name;
    std::vector<std::pair<qint64, Qt::KeyboardModifiers>> clicks;  // (time, modifiers) on clip b
    bool solos;
  };
  // The limit is inclusive: a gap equal to the interval still solos, one millisecond more does
  // not. In the two cancelled cases the plain clicks are 100 ms apart, and the modified click
  // between them counts neither as a first nor as a second click.
  const Case cases[] = {
      {"two plain clicks within the interval", {{0, {}}, {interval, {}}}, true},
      {"two plain clicks too far apart", {{0, {}}, {interval + 1, {}}}, false},
      {"a Ctrl-click between them cancels the pair", {{0, {}}, {50, Qt::ControlModifier}, {100, {}}}, false},
      {"a Shift-click between them cancels the pair", {{0, {}}, {50, Qt::ShiftModifier}, {100, {}}}, false},
  };
  for (const Case& test : cases) {
    LaneFixture fixture;
    LanePointer pointer(*fixture.lane);
    for (const auto& [time, modifiers] : test.clicks) {
      // Only this sets the gap between clicks. By event timestamps the second press always follows
      // the first by 2 ms, so the "too far apart" case depends on the lane using its own clock.
      fixture.now = time;
      pointer.click(LaneFixture::at(2.7), modifiers);
    }
    EXPECT_EQ(fixture.services.soloedClips, test.solos ? QList<QUuid>{fixture.b.id} : QList<QUuid>{}) << test.name;
  }
}

TEST(TrackLaneGesture, AClickOnEmptySpaceOrAnotherClipCancelsThePendingDoubleClick) {
  LaneFixture fixture;
  LanePointer pointer(*fixture.lane);
  pointer.click(LaneFixture::at(2.7));
  fixture.now = 50;
  pointer.click(LaneFixture::at(9.5));
  fixture.now = 100;
  pointer.click(LaneFixture::at(2.7));
  EXPECT_TRUE(fixture.services.soloedClips.isEmpty());
  fixture.now = 150;
  // The click on b at 100 ms is still pending here. This click on c 50 ms later must replace it,
  // not complete it, and the one at 200 ms then completes the pair on c, so the list holds c
  // alone.
  pointer.click(LaneFixture::at(4.8));
  fixture.now = 200;
  pointer.click(LaneFixture::at(4.8));
  EXPECT_EQ(fixture.services.soloedClips, QList<QUuid>{fixture.c.id});
}

TEST(TrackLaneGesture, APressThatMovesThreePointsIsStillAClick) {
  LaneFixture fixture;
  LanePointer pointer(*fixture.lane);
  pointer.drag(LaneFixture::at(2.7), LaneFixture::at(2.73));
  // Compared exactly, because the start must not have been written at all; a move by the 3 points
  // would give 2.23.
  EXPECT_EQ(fixture.current(fixture.b).startTime, 2.2);
  EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{fixture.b.id});
  EXPECT_FALSE(fixture.lane->dragStarted());
}

// ---- Drags -------------------------------------------------------------------------------------------------------

TEST(TrackLaneGesture, DragsMoveTrimAndRollOnRelease) {
  struct Case {
    const char* name;
    double from;  // press time on the lane
    double to;    // release time
    Qt::KeyboardModifiers modifiers;
    bool flick;
    char clip;
    double start;
    double duration;
    double sourceStart;
  };
  // Body drags shift the start by to minus from. From 2.7 to 3.8, b would span 3.3–4.3; its end is
  // 7 points from c at 4.37, so it snaps to 3.37. From 2.7 to 4.7 it would start at 4.2, over c;
  // the gap after c, 5.37–6, is too short for 1 s, so 3.37 is nearest. Trims press 2 to 4 points
  // inside an edge. A left trim keeps the end: b's start stops at 1.7, so its duration becomes 1.5
  // and its source start moves back by the same 0.5 to 4.5.
  const Case cases[] = {
      {"a body drag of +50 points moves the start by 0.5 s", 2.7, 3.2, {}, false, 'b', 2.7, 1, 5},
      {"an end within 8 points of a neighbour's start snaps to it", 2.7, 3.8, {}, false, 'b', 3.37, 1, 5},
      {"Ctrl held bypasses snapping", 2.7, 3.8, Qt::ControlModifier, false, 'b', 3.3, 1, 5},
      {"a flick never snaps", 2.7, 3.8, {}, true, 'b', 3.3, 1, 5},
      {"a move onto an occupied span lands at the nearest free start", 2.7, 4.7, {}, false, 'b', 3.37, 1, 5},
      {"a move before 0 lands at 0", 0.9, -1, {}, false, 'a', 0, 1.5, 0},
      {"a left trim stops at the previous clip's end", 2.22, 1.0, {}, false, 'b', 1.7, 1.5, 4.5},
      {"a left trim keeps 0.1 s of the clip", 2.22, 5.0, {}, false, 'b', 3.1, 0.1, 5.9},
      {"a left trim cannot reach before the media's first frame", 4.39, 4.0, {}, false, 'c', 4.37, 1, 0},
      {"a right trim stops at the next clip's start", 3.18, 4.5, Qt::ControlModifier, false, 'b', 2.2, 2.17, 5},
      {"a right trim keeps 0.1 s of the clip", 3.18, 1.0, {}, false, 'b', 2.2, 0.1, 5},
      {"a press at a cut trims the side it lies on", 6.96, 6.46, {}, false, 'd', 6, 0.5, 0},
  };
  for (const Case& test : cases) {
    LaneFixture fixture;
    const QHash<char, Clip> clips{{'a', fixture.a}, {'b', fixture.b}, {'c', fixture.c}, {'d', fixture.d}};
    LanePointer pointer(*fixture.lane);
    // Positions may lie outside the widget, such as x = -100 for the move before 0, because the
    // events are delivered to the lane directly.
    pointer.drag(LaneFixture::at(test.from), LaneFixture::at(test.to), test.modifiers, test.flick);
    const Clip result = fixture.current(clips.value(test.clip));
    EXPECT_NEAR(result.startTime, test.start, 1e-9) << test.name;
    EXPECT_NEAR(result.duration, test.duration, 1e-9) << test.name;
    EXPECT_NEAR(result.sourceStartTime, test.sourceStart, 1e-9) << test.name;
    // Whatever the outcome, the release must also clear the shared drag state and the snap bypass
    // that Ctrl switched on, or they would leak into the next gesture.
    EXPECT_FALSE(fixture.state->dragState().has_value()) << test.name;
    EXPECT_FALSE(fixture.state->snapBypassed()) << test.name;
    EXPECT_FALSE(fixture.lane->dragStarted()) << test.name;
  }
}

// A still image has no length: its head may be stretched back as far as the clip before it, and its source
// still starts at 0, so the project it is saved in reads back.
TEST(TrackLaneGesture, AStillStretchedPastItsSourceStartKeepsItsSourceAtZero) {
  LaneFixture fixture;
  Asset& still = fixture.services.assets[fixture.a.assetID];
  still.type = Asset::AssetType::image;
  still.duration.reset();
  LanePointer pointer(*fixture.lane);
  // a starts at 0.2 s with its source at 0; its head goes back to 0.
  pointer.drag(LaneFixture::at(0.22), LaneFixture::at(0), Qt::ControlModifier);
  const Clip stretched = fixture.current(fixture.a);
  EXPECT_NEAR(stretched.startTime, 0, 1e-9);
  EXPECT_NEAR(stretched.duration, 1.7, 1e-9);
  EXPECT_EQ(stretched.sourceStartTime, 0);
  EXPECT_NEAR(stretched.sourceDuration, 1.7, 1e-9);
  const Timeline& timeline = fixture.state->timeline();
  EXPECT_EQ(timeline.unreadableTime(), std::nullopt);
  // A full round trip through JSON: the stretched timeline has to decode to an equal one.
  EXPECT_EQ(decodeJson<Timeline>(encodeJson(timeline)), timeline);
}

TEST(TrackLaneGesture, DraggingShowsTheLiveTimeAndSnapIndicatorBeforeTheRelease) {
  LaneFixture fixture;
  LanePointer pointer(*fixture.lane);
  pointer.dragWithoutRelease(LaneFixture::at(2.7), LaneFixture::at(3.8));
  ASSERT_TRUE(fixture.state->dragState().has_value());
  EXPECT_NEAR(fixture.state->dragState()->currentTime, 3.37, 1e-9);
  // The indicator marks the time snapped to, which is c's start at 4.37, and not the dragged
  // clip's start. The clip starts 1 s earlier, at 3.37, since it is its end that snapped.
  EXPECT_EQ(fixture.state->dragState()->snapIndicator, std::optional<double>(4.37));
  EXPECT_EQ(fixture.state->dragState()->snapTargetTrackID, std::optional<QUuid>(fixture.video.id));
  EXPECT_EQ(fixture.current(fixture.b).startTime, 2.2) << "nothing is committed before the release";
  pointer.release(LaneFixture::at(3.8));
  EXPECT_NEAR(fixture.current(fixture.b).startTime, 3.37, 1e-9);
}

TEST(TrackLaneGesture, ASelectedClipMovesWithItsPeersAcrossTracks) {
  LaneFixture fixture;
  fixture.state->setSelectedClipIDs({fixture.b.id, fixture.f.id});
  LanePointer pointer(*fixture.lane);
  pointer.dragWithoutRelease(LaneFixture::at(2.7), LaneFixture::at(3.2), Qt::ControlModifier);
  ASSERT_TRUE(fixture.state->dragState().has_value());
  // The grabbed clip is not among its own peers, so two selected clips give one peer. Both shift
  // by the same 0.5 s: b from 2.2 to 2.7, f from 0.5 to 1.0.
  ASSERT_EQ(fixture.state->dragState()->peers.size(), 1u);
  EXPECT_EQ(fixture.state->dragState()->peers[0].clipID, fixture.f.id);
  EXPECT_EQ(fixture.state->dragState()->peers[0].trackID, fixture.audio.id);
  pointer.release(LaneFixture::at(3.2), Qt::ControlModifier);
  EXPECT_NEAR(fixture.current(fixture.b).startTime, 2.7, 1e-9);
  EXPECT_NEAR(fixture.current(fixture.f).startTime, 1.0, 1e-9);
}

TEST(TrackLaneGesture, ALoneMoveAsksTheTimelineViewToRetargetIt) {
  LaneFixture fixture;
  QList<double> asked;
  // Stands in for the timeline view: it copies the drag state, changes the target track and stores
  // it back. The lane has to set the drag state before this call, and later moves and the release
  // have to respect the new target.
  fixture.lane->onRetargetClipMove = [&](double contentY) {
    asked.append(contentY);
    std::optional<ClipDragState> drag = fixture.state->dragState();
    drag->targetTrackID = fixture.audio.id;
    fixture.state->setDragState(drag);
  };
  LanePointer pointer(*fixture.lane);
  pointer.dragWithoutRelease(LaneFixture::at(2.7), LaneFixture::at(3.2, 80));
  ASSERT_FALSE(asked.isEmpty());
  EXPECT_DOUBLE_EQ(asked.last(), 80);
  EXPECT_EQ(fixture.state->dragState()->targetTrackID, fixture.audio.id);
  pointer.release(LaneFixture::at(3.2, 80));
  // A video clip is refused by an audio track: the move commits nothing.
  EXPECT_EQ(fixture.current(fixture.b).startTime, 2.2);
  EXPECT_EQ(fixture.state->findClip(fixture.b.id)->trackID, fixture.video.id);
}

TEST(TrackLaneGesture, AnAltDragAtACutRollsItAndBothSources) {
  LaneFixture fixture;
  LanePointer pointer(*fixture.lane);
  // The cut moves from 7 to 7.3 s while the outer ends, 6 and 8 s, stay put. What d gains e loses:
  // 1.3 and 0.7 s. The source start of e moves on from 2 to 2.3 s, so its remaining frames stay at
  // the same times.
  pointer.drag(LaneFixture::at(7.02), LaneFixture::at(7.32), Qt::AltModifier);
  const Clip d = fixture.current(fixture.d);
  const Clip e = fixture.current(fixture.e);
  EXPECT_NEAR(d.duration, 1.3, 1e-9);
  EXPECT_NEAR(d.sourceDuration, 1.3, 1e-9);
  EXPECT_NEAR(e.startTime, 7.3, 1e-9);
  EXPECT_NEAR(e.duration, 0.7, 1e-9);
  EXPECT_NEAR(e.sourceStartTime, 2.3, 1e-9);
  EXPECT_NEAR(e.sourceDuration, 0.7, 1e-9);
  EXPECT_EQ(fixture.state->selectedClipIDs(), (QSet<QUuid>{fixture.d.id, fixture.e.id}));

  // Rolling left stops where the incoming clip's media begins (2 s before its source start).
  LaneFixture other;
  LanePointer second(*other.lane);
  // The pointer asks for a cut at 3.98 s. The 2 s of media before e's source start would allow
  // 5.0, but d must keep 0.1 s and so stops the cut at 6.1, the limit reached first.
  second.drag(LaneFixture::at(7.02), LaneFixture::at(4.0), Qt::AltModifier | Qt::ControlModifier);
  EXPECT_NEAR(other.current(other.e).startTime, 6.1, 1e-9) << "the from clip keeps 0.1 s";
}

TEST(TrackLaneGesture, ALockedLaneDoesNothing) {
  LaneFixture fixture;
  fixture.video.isLocked = true;
  Timeline timeline = fixture.state->timeline();
  // The lane was given its own track and the state has another copy in its timeline, so the lock
  // is set in both. The snapshot is taken after that, which leaves only the gestures to make a
  // difference.
  timeline.tracks[0].isLocked = true;
  fixture.state->replaceTimeline(timeline);
  fixture.lane->setTrack(fixture.video);
  const Timeline before = fixture.state->timeline();
  LanePointer pointer(*fixture.lane);
  // Three kinds of gesture are tried: a body move, a selecting click and a marquee from empty
  // space.
  pointer.drag(LaneFixture::at(2.7), LaneFixture::at(3.2));
  pointer.click(LaneFixture::at(4.8));
  pointer.drag(LaneFixture::at(9.5), LaneFixture::at(0.5));
  EXPECT_EQ(fixture.state->timeline(), before);
  EXPECT_TRUE(fixture.state->selectedClipIDs().isEmpty());
  EXPECT_FALSE(fixture.state->dragState().has_value());
  EXPECT_FALSE(fixture.state->marqueeState().has_value());
}

TEST(TrackLaneGesture, AReadOnlyProjectSnapsBack) {
  LaneFixture fixture;
  // Returning false vetoes each edit. A move, a trim and a roll are tried in turn, and each must
  // still end its drag state though nothing was committed.
  fixture.state->onWillMutate = [] { return false; };
  const Timeline before = fixture.state->timeline();
  LanePointer pointer(*fixture.lane);
  pointer.drag(LaneFixture::at(2.7), LaneFixture::at(3.2));
  pointer.drag(LaneFixture::at(2.22), LaneFixture::at(1.0));
  pointer.drag(LaneFixture::at(7.02), LaneFixture::at(7.32), Qt::AltModifier);
  EXPECT_EQ(fixture.state->timeline(), before);
  EXPECT_FALSE(fixture.state->dragState().has_value());
}

TEST(TrackLaneGesture, AMarqueeSelectsAcrossLanesAndKeepsItsSelection) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool keepsEarlier;
  };
  const Case cases[] = {{"a plain marquee replaces the selection", {}, false},
                        {"a Ctrl marquee adds to it", Qt::ControlModifier, true}};
  for (const Case& test : cases) {
    LaneFixture fixture;
    fixture.state->setSelectedClipIDs({fixture.e.id});
    LanePointer pointer(*fixture.lane);
    // From empty space at 1.9 s down into the audio lane, back to 0.3 s.
    pointer.dragWithoutRelease(LaneFixture::at(1.9, 10), LaneFixture::at(0.3, 100), test.modifiers);
    ASSERT_TRUE(fixture.state->marqueeState().has_value()) << test.name;
    QSet<QUuid> expected{fixture.a.id, fixture.f.id};
    if (test.keepsEarlier) expected.insert(fixture.e.id);
    EXPECT_EQ(fixture.state->selectedClipIDs(), expected) << test.name;
    pointer.release(LaneFixture::at(0.3, 100), test.modifiers);
    EXPECT_FALSE(fixture.state->marqueeState().has_value()) << test.name;
    EXPECT_EQ(fixture.state->selectedClipIDs(), expected) << test.name;
  }
}

TEST(TrackLaneGesture, AClickOnAShownJunctionActivatesItInsteadOfSelecting) {
  LaneFixture fixture;
  std::optional<TimelineTransitionJunction> activated;
  fixture.lane->onJunctionActivated = [&](const TimelineTransitionJunction& junction) { activated = junction; };
  LanePointer pointer(*fixture.lane);
  // This point lies inside e, 20 points right of the cut, where a click would otherwise select the
  // clip. No move comes before the press, so the lane must find the junction from the click
  // itself.
  pointer.click(LaneFixture::at(7.2));
  ASSERT_TRUE(activated.has_value());
  EXPECT_EQ(activated->fromClipID, fixture.d.id);
  EXPECT_EQ(activated->toClipID, fixture.e.id);
  EXPECT_TRUE(fixture.state->selectedClipIDs().isEmpty());
}

// ---- A grab lost without a release ----------------------------------------------------------------------------

TEST(TrackLaneGesture, AGrabLostMidDragLeavesNoDragStateAndNoChange) {
  struct Case {
    const char* name;
    std::function<void(TrackLaneView&)> lose;
  };
  const Case cases[] = {
      {"mouse grab ended",
       [](TrackLaneView& lane) {
         QEvent ungrab(QEvent::UngrabMouse);
         QApplication::sendEvent(&lane, &ungrab);
       }},
      {"focus lost",
       [](TrackLaneView& lane) {
         QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QApplication::sendEvent(&lane, &out);
       }},
      {"lane hidden", [](TrackLaneView& lane) { lane.hide(); }},
  };
  for (const Case& test : cases) {
    // A fresh fixture for each start, as one of the cases leaves its lane hidden.
    for (const double from : {2.7, 9.5}) {  // a move, a marquee
      LaneFixture fixture;
      const Timeline before = fixture.state->timeline();
      LanePointer pointer(*fixture.lane);
      // Ctrl is held so that the snap bypass is in use when the grab is lost, and the check that
      // it is switched off again means something.
      pointer.dragWithoutRelease(LaneFixture::at(from), LaneFixture::at(3.8), Qt::ControlModifier);
      ASSERT_TRUE(fixture.state->dragState() || fixture.state->marqueeState()) << test.name;
      test.lose(*fixture.lane);
      EXPECT_FALSE(fixture.state->dragState().has_value()) << test.name;
      EXPECT_FALSE(fixture.state->marqueeState().has_value()) << test.name;
      EXPECT_FALSE(fixture.lane->dragStarted()) << test.name;
      EXPECT_FALSE(fixture.state->lastSnapIndicator().has_value()) << test.name;
      EXPECT_FALSE(fixture.state->snapBypassed()) << test.name;
      // A release arriving after all finds no gesture to end.
      pointer.release(LaneFixture::at(3.8));
      // Checked after the late release: a move still alive at that point would be committed and
      // put b at 3.3 s.
      EXPECT_EQ(fixture.state->timeline(), before) << test.name;
    }
  }
}

}  // namespace
}  // namespace vorn
