#include "timeline/tracks/TrackLaneView.h"

#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "timeline/TimelineJunctionInteraction.h"
#include "timeline/tracks/TrackRowModel.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using test::FakeTrackRowServices;
using test::makeTrack;

// A lane of three clips at 100 points a second, shown in an active window and holding the keyboard: A and B meet
// at 2 s, C starts after a gap.
struct KeyboardLane {
  FakeTrackRowServices services;
  Clip a = services.mediaClip(QStringLiteral("A"), 0, 2);
  Clip b = services.mediaClip(QStringLiteral("B"), 2, 2);
  Clip c = services.mediaClip(QStringLiteral("C"), 5, 1);
  Track track = [this] {
    Track made = makeTrack(Track::TrackType::video);
    made.name = QStringLiteral("Video 1");
    made.clips = {a, b, c};
    return made;
  }();
  std::unique_ptr<TimelineState> state = test::makeState({track});
  std::unique_ptr<TrackLaneView> lane;

  KeyboardLane() {
    // The media lasts longer than the clips, so their edges can be trimmed both ways.
    for (Asset& asset : services.assets) asset.duration = 10;
    lane = std::make_unique<TrackLaneView>(track, *state, services);
    lane->resize(800, 69);
    lane->show();
    lane->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(lane.get()));
    lane->setFocus(Qt::TabFocusReason);
  }
  ~KeyboardLane() { lane.reset(); }

  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(lane.get(), key, modifiers); }
  // The window's shortcuts ask the focus first: whether the lane takes the key before them.
  bool claims(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
    QApplication::sendEvent(lane.get(), &override);
    return override.isAccepted();
  }
  const Clip& clip(const QUuid& id) const { return *state->timeline().tracks.first().findClip(id); }
  // The lane's element that tells assistive technology it has the focus; none or several fail.
  QString focusedElement() const {
    QAccessibleInterface* laneInterface = QAccessible::queryAccessibleInterface(lane.get());
    QString focused;
    for (int i = 0; i < laneInterface->childCount(); ++i) {
      QAccessibleInterface* child = laneInterface->child(i);
      if (!child->state().focused) continue;
      if (!focused.isEmpty()) return QStringLiteral("<several>");
      focused = child->text(QAccessible::Name);
      EXPECT_EQ(laneInterface->focusChild(), child);
    }
    return focused;
  }
};

TEST(TrackLaneKeyboard, TheArrowsWalkClipsAndJoinsAndTheStopIsTheFocusedElement) {
  KeyboardLane fixture;
  TrackLaneView& lane = *fixture.lane;
  EXPECT_EQ(lane.focusPolicy(), Qt::TabFocus) << "Tab reaches the lane; a click leaves the focus where it was";
  EXPECT_EQ(lane.accessibleName(), QStringLiteral("Clips of Video 1"));
  EXPECT_TRUE(lane.accessibleDescription().contains(QStringLiteral("Shift"))) << "the lane names its keys";
  const QList<TrackLaneView::KeyStop> stops{{fixture.a.id, std::nullopt},
                                            {fixture.a.id, fixture.b.id},
                                            {fixture.b.id, std::nullopt},
                                            {fixture.c.id, std::nullopt}};
  EXPECT_EQ(lane.keyStops(), stops) << "the join is a stop of its own; the gap before C is none";

  // The playhead at 0: the keyboard starts on A.
  ASSERT_TRUE(lane.keyStop());
  EXPECT_EQ(*lane.keyStop(), stops[0]);
  EXPECT_EQ(fixture.focusedElement(), QStringLiteral("A"));
  for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_Return}) {
    EXPECT_TRUE(fixture.claims(key)) << "the window's shortcut would take " << key;
  }
  EXPECT_FALSE(fixture.claims(Qt::Key_Home)) << "Home is the playhead's";
  EXPECT_FALSE(fixture.claims(Qt::Key_B, Qt::ControlModifier)) << "Ctrl+B is the menu's";

  fixture.press(Qt::Key_Right);
  EXPECT_EQ(*lane.keyStop(), stops[1]);
  // The join's button shows while the keyboard is on it, though the pointer is far away.
  EXPECT_EQ(fixture.focusedElement(), QStringLiteral("Add transition"));
  fixture.press(Qt::Key_Right);
  fixture.press(Qt::Key_Right);
  fixture.press(Qt::Key_Right);
  EXPECT_EQ(*lane.keyStop(), stops[3]) << "Right stops at the last clip";
  fixture.press(Qt::Key_Left);
  EXPECT_EQ(fixture.focusedElement(), QStringLiteral("B"));

  // Space selects the clip as a click does; Return on the join does what its button does.
  fixture.state->setSelectedClipIDs({fixture.a.id, fixture.c.id});
  fixture.press(Qt::Key_Space);
  EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{fixture.b.id});
  std::optional<TimelineTransitionJunction> activated;
  lane.onJunctionActivated = [&](const TimelineTransitionJunction& junction) { activated = junction; };
  fixture.press(Qt::Key_Left);
  fixture.press(Qt::Key_Return);
  ASSERT_TRUE(activated);
  EXPECT_EQ(activated->fromClipID, fixture.a.id);
  EXPECT_EQ(activated->toClipID, fixture.b.id);

  // Without the keyboard nothing is focused and the button hides again.
  lane.clearFocus();
  EXPECT_EQ(fixture.focusedElement(), QString());
  for (const ClipAccessibilityElement& element : lane.accessibilityElements()) {
    EXPECT_NE(element.role, ClipAccessibilityElement::Role::junction);
  }
}

// The trim keys go through the timeline state's trim command on the lane's clip (24 fps), which they select as
// the trim handle does; the layout's Shift+comma (a "<") counts as Shift and the comma.
TEST(TrackLaneKeyboard, TheTrimKeysTrimTheCurrentClipByAFrameOrASecond) {
  const double frame = 1.0 / 24;
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double start;
    double duration;
  } cases[] = {
      {"comma: the end a frame earlier", Qt::Key_Comma, {}, 2, 2 - frame},
      {"period: the end a frame later, stopped by nothing", Qt::Key_Period, {}, 2, 2 + frame},
      {"Alt+comma: the start stops at A", Qt::Key_Comma, Qt::AltModifier, 2, 2},
      {"Alt+period: the start a frame later", Qt::Key_Period, Qt::AltModifier, 2 + frame, 2 - frame},
      {"Shift+comma: the end a second earlier", Qt::Key_Comma, Qt::ShiftModifier, 2, 1},
      {"a shifted comma as the layout gives it", Qt::Key_Less, Qt::ShiftModifier, 2, 1},
      {"Shift+period: the end stops at C", Qt::Key_Period, Qt::ShiftModifier, 2, 3},
      {"Alt+Shift+period: the start a second later", Qt::Key_Period, Qt::AltModifier | Qt::ShiftModifier, 3, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    KeyboardLane fixture;
    fixture.press(Qt::Key_Right);
    fixture.press(Qt::Key_Right);
    ASSERT_EQ(fixture.lane->keyStop()->clipID, fixture.b.id);
    EXPECT_TRUE(fixture.claims(test.key, test.modifiers));
    fixture.press(test.key, test.modifiers);
    EXPECT_NEAR(fixture.clip(fixture.b.id).startTime, test.start, 1e-9);
    EXPECT_NEAR(fixture.clip(fixture.b.id).duration, test.duration, 1e-9);
    EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{fixture.b.id});
    EXPECT_EQ(fixture.lane->keyStop()->clipID, fixture.b.id) << "the keyboard stays on the clip it trimmed";
  }

  // On a join the trim keys are no lane's: the menu's shortcut acts on the selection.
  KeyboardLane onJoin;
  onJoin.press(Qt::Key_Right);
  EXPECT_FALSE(onJoin.claims(Qt::Key_Comma));
}

// The lane's stop follows edits: a join that goes leaves it on its outgoing clip, a clip that goes on the one nearest
// it; Up and Down go to the timeline view with the stop's time; the stop wears the ring.
TEST(TrackLaneKeyboard, TheStopSurvivesEditsAsksForTheNextLaneAndWearsTheRing) {
  KeyboardLane fixture;
  TrackLaneView& lane = *fixture.lane;
  const QImage unfocusedLook = [&] {
    lane.clearFocus();
    return lane.grab().toImage();
  }();
  lane.setFocus(Qt::TabFocusReason);
  EXPECT_NE(lane.grab().toImage(), unfocusedLook) << "the current clip shows no ring";
  EXPECT_TRUE(lane.property("drawsOwnFocusRing").toBool());

  std::vector<std::pair<int, double>> asked;
  lane.onMoveToAdjacentTrack = [&](int step, double time) { asked.emplace_back(step, time); };
  fixture.press(Qt::Key_Down);
  fixture.press(Qt::Key_Right);
  fixture.press(Qt::Key_Up);
  EXPECT_EQ(asked, (std::vector<std::pair<int, double>>{{1, 1.0}, {-1, 2.0}})) << "A's middle, then the join";

  // Trimming A's end opens the join: the keyboard goes back to A.
  Timeline opened = TimelineState::trimmingClip(fixture.state->timeline(), fixture.a.id, ClipTrimEdge::right, 1.5,
                                                EditOperations::TrimSource{10.0, true});
  fixture.state->replaceTimeline(opened);
  lane.setTrack(fixture.state->timeline().tracks.first());
  EXPECT_EQ(*lane.keyStop(), (TrackLaneView::KeyStop{fixture.a.id, std::nullopt}));
  // A deleted: the keyboard goes to the clip nearest where A was.
  fixture.state->setSelectedClipIDs({fixture.a.id});
  fixture.state->deleteSelectedClips();
  lane.setTrack(fixture.state->timeline().tracks.first());
  EXPECT_EQ(lane.keyStop()->clipID, fixture.b.id);
  EXPECT_EQ(fixture.focusedElement(), QStringLiteral("B"));

  EXPECT_TRUE(lane.setKeyStopClip(fixture.c.id));
  EXPECT_FALSE(lane.setKeyStopClip(QUuid::createUuid()));
  EXPECT_EQ(lane.keyStop()->clipID, fixture.c.id);
}

}  // namespace
}  // namespace vorn
