/*
 * Drives a timeline panel and checks what it shows and what reaches the editor state. Many tests
 * build a PanelFixture, act through clicks, drags or view calls, and then compare the state, the
 * rows and the undo history. Mouse input takes two roads: header drags go through the window,
 * where a covering layer counts, while sendMouse hands events straight to the grid. Expected
 * positions come from shared figures: a 288-point header column, a 22-point ruler, 100 points per
 * second, and at the default scale 69 points for a video row and 42 for an audio row.
 */
#include "TimelinePanelTestSupport.h"
#include "design/controls/GlyphButton.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "timeline/PlayheadView.h"
#include "timeline/RulerView.h"
#include "timeline/panel/TimelineHorizontalScrollbar.h"
#include "timeline/panel/TimelineInputMonitor.h"
#include "timeline/panel/TimelineOverlays.h"
#include "timeline/panel/TimelineViewportMotion.h"
#include "timeline/tracks/TrackHeaderView.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/tracks/TrackRowView.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::clipAt;
using test::PanelFixture;
using test::panelTrack;
using Type = Track::TrackType;

// Reads the names from the rows of the view, while PanelFixture::trackNames reads them from the
// state. Comparing both with the same list catches a panel that changes the timeline but leaves
// its rows stale.
QStringList rowNames(const TimelineView& view) {
  QStringList names;
  for (const TrackRowView* row : view.rows()) names << row->track().name;
  return names;
}

// ---- Empty timeline and adding tracks --------------------------------------------------------------------------

TEST(TimelinePanelTracks, EmptyTimelineShowsTheHintUntilTheVideoTrackRowAddsVideoOne) {
  PanelFixture fixture({});
  QWidget* hint = fixture.view->emptyHint();
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->objectName(), "timeline-empty-track-add-flow");
  // Mouse events pass through the hint to whatever lies beneath it, so it cannot swallow a click.
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A request made before there is an anchor rectangle leaves the popup closed. The same call
  // succeeds once setAddTrackAnchor has run.
  fixture.view->setAddTrackPopupShown(true);
  EXPECT_FALSE(fixture.view->isAddTrackPopupShown()) << "no anchor reported yet";
  fixture.view->setAddTrackAnchor(QRectF(20, 4, 28, 28));
  fixture.view->setAddTrackPopupShown(true);
  auto* row = fixture.window->findChild<QAbstractButton*>("timeline-add-track-option-video-track");
  ASSERT_NE(row, nullptr);
  EXPECT_NE(fixture.window->findChild<QAbstractButton*>("timeline-add-track-option-audio-track"), nullptr);
  EXPECT_NE(fixture.window->findChild<QAbstractButton*>("timeline-add-track-option-text-track"), nullptr);
  QTest::mouseClick(row, Qt::LeftButton);

  EXPECT_FALSE(fixture.view->isAddTrackPopupShown());
  EXPECT_EQ(fixture.trackNames(), QStringList{"VIDEO 1"});
  EXPECT_EQ(rowNames(*fixture.view), QStringList{"VIDEO 1"});
  EXPECT_FALSE(hint->isVisible());
  // Adding the track is a single undo step; opening and closing the popup adds none.
  EXPECT_EQ(fixture.history.size(), 1u);
}

TEST(TimelinePanelTracks, PresentingEmptyContentHidesRowsAndShowsTheHint) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1")});
  EXPECT_FALSE(fixture.view->emptyHint()->isVisible());
  // The flag alone empties the panel: VIDEO 1 is not removed here, yet no row is left and the hint
  // appears as it does for a timeline without tracks.
  fixture.view->setPresentsEmptyContent(true);
  EXPECT_TRUE(fixture.view->rows().empty());
  EXPECT_TRUE(fixture.view->emptyHint()->isVisible());
}

// A new track goes below the last one of its type and takes the next number, so a video track
// added to TEXT 1, VIDEO 1, AUDIO 1 becomes VIDEO 2 at index 2. With no track of its type to
// follow, as in the last case, the text track becomes TEXT 1 and goes to the top.
TEST(TimelinePanelTracks, NewTracksAreNamedAndPlacedByType) {
  struct Case {
    QList<Track> tracks;
    Type added;
    QStringList expected;
  };
  const Case cases[] = {
      {{panelTrack(Type::text, "TEXT 1"), panelTrack(Type::video, "VIDEO 1"), panelTrack(Type::audio, "AUDIO 1")},
       Type::video,
       {"TEXT 1", "VIDEO 1", "VIDEO 2", "AUDIO 1"}},
      {{panelTrack(Type::text, "TEXT 1"), panelTrack(Type::video, "VIDEO 1"), panelTrack(Type::audio, "AUDIO 1")},
       Type::text,
       {"TEXT 1", "TEXT 2", "VIDEO 1", "AUDIO 1"}},
      {{panelTrack(Type::text, "TEXT 1"), panelTrack(Type::video, "VIDEO 1"), panelTrack(Type::audio, "AUDIO 1")},
       Type::audio,
       {"TEXT 1", "VIDEO 1", "AUDIO 1", "AUDIO 2"}},
      {{panelTrack(Type::video, "VIDEO 1"), panelTrack(Type::audio, "AUDIO 1")},
       Type::text,
       {"TEXT 1", "VIDEO 1", "AUDIO 1"}},
  };
  for (const Case& c : cases) {
    PanelFixture fixture(c.tracks);
    fixture.view->addTrackFromPopup(c.added);
    EXPECT_EQ(fixture.trackNames(), c.expected);
    EXPECT_EQ(rowNames(*fixture.view), c.expected) << "rows follow the timeline's order";
  }
}

// The filler takes the height left over in the timeline area and stops at zero. One video row
// under the ruler leaves 382 - 22 - 69 = 291 points. Six rows need 414, more than the 360 below
// the ruler, so the filler gets 0 and not -54.
TEST(TimelinePanelTracks, TheGridFillsWhatTheRowsAndTheRulerLeave) {
  struct Case {
    const char* name;
    int videoTracks;
    bool rulers;
    bool presentsEmpty;
    int fillerHeight;
  };
  // The area is 480 less the bars (36, 44) and the scrollbar (18): 382 points; a video row is 69 at 0.75.
  const Case cases[] = {
      {"one row under the ruler", 1, true, false, 382 - 22 - 69},
      {"one row without the ruler", 1, false, false, 382 - 69},
      {"rows shown as empty", 3, true, true, 382 - 22},
      {"rows taller than the area", 6, true, false, 0},
  };
  for (const Case& c : cases) {
    QList<Track> tracks;
    for (int i = 0; i < c.videoTracks; ++i) tracks << panelTrack(Type::video, QStringLiteral("VIDEO %1").arg(i + 1));
    PanelFixture fixture(tracks);
    // In the application the assembly workspace sets it from the editor's Show Rulers flag.
    fixture.state->layout().setShowRulers(c.rulers);
    fixture.view->setPresentsEmptyContent(c.presentsEmpty);
    EXPECT_EQ(fixture.view->filler()->height(), c.fillerHeight) << c.name;
    EXPECT_EQ(fixture.view->ruler()->isVisible(), c.rulers) << c.name;
  }
}

// ---- Removing tracks -------------------------------------------------------------------------------------------

TEST(TimelinePanelTracks, RemovalConfirmationNamesTheTrackAndCountsItsClips) {
  struct Case {
    int clips;
    QString message;
  };
  const Case cases[] = {
      {0, "This removes the empty track from the timeline. This can be undone."},
      {3,
       "This removes the track and its 3 strip(s) from the timeline. Source media stays in the project library. "
       "This can be undone."},
  };
  for (const Case& c : cases) {
    QList<Clip> clips;
    for (int i = 0; i < c.clips; ++i) clips << clipAt(i * 2, 1);
    const Track track = panelTrack(Type::audio, "Dialogue", clips);
    // Both texts come from static functions that need only the track, so they are checked without
    // a panel or a modal.
    EXPECT_EQ(TimelineView::trackRemovalTitle(track), QString::fromUtf8("Remove \u201CDialogue\u201D?"));
    EXPECT_EQ(TimelineView::trackRemovalMessage(track), c.message);
  }
}

// Runs the removal twice on one fixture. The cancelled round must leave the history empty, or the
// count of one undo step after the confirmed round would be off.
TEST(TimelinePanelTracks, CancelKeepsTheTrackAndConfirmRemovesItInOneUndoableStep) {
  const Track dialogue = panelTrack(Type::audio, "Dialogue", {clipAt(0, 1), clipAt(2, 1), clipAt(4, 1)});
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1"), dialogue});
  // A copy taken before the first request. It serves to show that cancelling changes nothing and,
  // at the end, that one undo brings back the track with its clips and its place.
  const Timeline original = fixture.state->timeline();

  fixture.state->selectTrack(dialogue.id);
  fixture.view->requestSelectedTrackRemoval();
  VornFoundation::VornConfirmationModal* modal = fixture.view->removalConfirmation();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->objectName(), "timeline-remove-track-confirmation-modal");
  QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(fixture.view->trackPendingRemoval());
  EXPECT_EQ(fixture.state->timeline(), original);
  EXPECT_TRUE(fixture.history.empty());

  // Selecting again keeps the second round independent of whether cancelling leaves the selection
  // in place.
  fixture.state->selectTrack(dialogue.id);
  fixture.view->requestSelectedTrackRemoval();
  modal = fixture.view->removalConfirmation();
  ASSERT_NE(modal, nullptr);
  QTest::mouseClick(modal->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.trackNames(), QStringList{"VIDEO 1"});
  EXPECT_FALSE(fixture.view->trackPendingRemoval());
  ASSERT_EQ(fixture.history.size(), 1u);

  fixture.undo();
  EXPECT_EQ(fixture.state->timeline(), original);
  EXPECT_EQ(rowNames(*fixture.view), (QStringList{"VIDEO 1", "Dialogue"}));
}

// The request is refused on two counts, tried in turn: no track selected, then a locked one. The
// first call has to come before selectTrack, since afterwards the empty selection is no longer
// covered.
TEST(TimelinePanelTracks, ALockedOrMissingSelectionOpensNoConfirmation) {
  Track locked = panelTrack(Type::video, "VIDEO 1");
  locked.isLocked = true;
  PanelFixture fixture({locked});
  fixture.view->requestSelectedTrackRemoval();
  EXPECT_EQ(fixture.view->removalConfirmation(), nullptr) << "nothing selected";
  fixture.state->selectTrack(locked.id);
  fixture.view->requestSelectedTrackRemoval();
  EXPECT_EQ(fixture.view->removalConfirmation(), nullptr);
  EXPECT_FALSE(fixture.view->trackPendingRemoval());
}

// ---- Zoom and track height -------------------------------------------------------------------------------------

QStringList pressRepeatedly(PanelFixture& fixture, QAbstractButton* button, QWidget* readout, int times) {
  // Records the text after each click, so the list shows both the size of the steps and the point
  // where the value stops changing. The readout has to be a QLabel, because static_cast does not
  // check the type.
  QStringList readouts;
  for (int i = 0; i < times; ++i) {
    QTest::mouseClick(button, Qt::LeftButton);
    readouts << static_cast<QLabel*>(readout)->text();
  }
  Q_UNUSED(fixture);
  return readouts;
}

// A press in multiplies the scale by 1.25 and a press out by 0.8, with the text rounded to whole
// percent: 100, 125, 156.25, 195.3. The eighth press in would reach about 596 and stops at 500;
// the eleventh press out would give 8.6 and stops at 10.
TEST(TimelinePanelControls, ZoomButtonsStepTheReadoutAndStopAtTheBounds) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 120)})});
  TimelineView& view = *fixture.view;
  EXPECT_EQ(view.zoomReadout()->text(), "100%");
  EXPECT_EQ(view.zoomReadout()->objectName(), "timeline-zoom-readout");
  EXPECT_EQ(pressRepeatedly(fixture, view.zoomInButton(), view.zoomReadout(), 9),
            (QStringList{"125%", "156%", "195%", "244%", "305%", "381%", "477%", "500%", "500%"}));
  // Unlike the track height buttons, this one stays enabled at its bound, and a further press just
  // leaves 500%.
  EXPECT_TRUE(view.zoomInButton()->isEnabled());
  EXPECT_EQ(view.zoomReadout()->accessibilityValue(), "500 percent");

  // 100 pixels per second is 100%, so the second list starts from there and its first press shows
  // 80%.
  fixture.state->layout().setPixelsPerSecond(100);
  EXPECT_EQ(pressRepeatedly(fixture, view.zoomOutButton(), view.zoomReadout(), 11),
            (QStringList{"80%", "64%", "51%", "41%", "33%", "26%", "21%", "17%", "13%", "11%", "10%"}));
}

TEST(TimelinePanelControls, ZoomStepsNeverScrollForwardAndZoomToFitReturnsToTheStart) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 600)})}, {1488, 480});
  TimelineLayoutState& layout = fixture.state->layout();
  // An offset close to the end, so that zooming out has to pull it back: at 80 points per second
  // the viewport shows 14.85 s, and staying at 595 would leave blank space after the 600 s clip.
  layout.setScrollOffset(595);
  QTest::mouseClick(fixture.view->zoomOutButton(), Qt::LeftButton);
  // 1,488 points of area leave 1,188 of viewport: at 80 pps the end of 600 s is at 585.15 s.
  EXPECT_NEAR(layout.scrollOffset(), 600 - 1188.0 / 80, 1e-9);
  // At the lower bound the clip still takes 6,000 points and does not fit, yet the view must go
  // back to the start all the same.
  QTest::mouseClick(fixture.view->zoomToFitButton(), Qt::LeftButton);
  EXPECT_EQ(layout.pixelsPerSecond(), 10) << "1,200 / 600 = 2 is raised to the lower bound";
  EXPECT_EQ(layout.scrollOffset(), 0);
}

// Each press up multiplies the scale by 1.15: 75, 86.25, 99.2, 114.1, 131.2, 150.9. The sixth
// would give 173.5 and stops at 160, where the button is disabled, so the seventh click changes
// nothing. Going down, a single press from 75% already meets the lower bound of 70%.
TEST(TimelinePanelControls, TrackHeightButtonsStepAndDisableAtTheBounds) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1")});
  TimelineView& view = *fixture.view;
  EXPECT_EQ(view.trackHeightReadout()->text(), "75%");
  EXPECT_FALSE(view.resetTrackHeightButton()->isEnabled());
  EXPECT_EQ(pressRepeatedly(fixture, view.increaseTrackHeightButton(), view.trackHeightReadout(), 7),
            (QStringList{"86%", "99%", "114%", "131%", "151%", "160%", "160%"}));
  EXPECT_FALSE(view.increaseTrackHeightButton()->isEnabled());
  EXPECT_TRUE(view.resetTrackHeightButton()->isEnabled());
  QTest::mouseClick(view.resetTrackHeightButton(), Qt::LeftButton);
  EXPECT_EQ(view.trackHeightReadout()->text(), "75%");
  QTest::mouseClick(view.reduceTrackHeightButton(), Qt::LeftButton);
  EXPECT_EQ(view.trackHeightReadout()->text(), "70%");
  EXPECT_FALSE(view.reduceTrackHeightButton()->isEnabled());
}

// The order of the factors matters because the scale is clamped after each one. Up and then down
// passes 86.25% and comes back to 75%, so there is nothing to reset. Down first is cut off at 70%,
// and 70 * 1.15 = 80.5 then shows as 81%, away from the default.
TEST(TimelinePanelControls, ResetIsOfferedOnlyAwayFromTheDefaultScale) {
  struct Case {
    std::vector<double> factors;
    QString readout;
    bool resetEnabled;
  };
  const Case cases[] = {
      {{TimelineView::kTrackHeightIncreaseFactor, TimelineView::kTrackHeightReduceFactor}, "75%", false},
      {{TimelineView::kTrackHeightReduceFactor, TimelineView::kTrackHeightIncreaseFactor}, "81%", true},
  };
  for (const Case& c : cases) {
    PanelFixture fixture({panelTrack(Type::video, "VIDEO 1")});
    for (double factor : c.factors) fixture.view->adjustTrackHeight(factor);
    EXPECT_EQ(fixture.view->trackHeightReadout()->text(), c.readout);
    EXPECT_EQ(fixture.view->resetTrackHeightButton()->isEnabled(), c.resetEnabled);
  }
}

// ---- Track reorder and clip moves ------------------------------------------------------------------------------

TEST(TimelinePanelInput, AHeaderDragReordersTracksOnRelease) {
  PanelFixture fixture({panelTrack(Type::video, "A"), panelTrack(Type::video, "B"), panelTrack(Type::video, "C")});
  // Rows are 69 points high under the 22-point ruler; press on A's header and drag below C's middle.
  const QPoint press = fixture.areaPoint(40, 22 + 30).toPoint();
  QTest::mousePress(fixture.handle(), Qt::LeftButton, {}, press);
  // This short move turns the press into a drag and creates the reorder state. The assertion after
  // it ends the test before a missing state could be dereferenced.
  QTest::mouseMove(fixture.handle(), press + QPoint(0, 10));
  ASSERT_TRUE(fixture.state->trackReorderState());
  const QPoint below = fixture.areaPoint(40, 22 + 69 * 2 + 50).toPoint();
  // C spans 160 to 229 with its middle at 194.5, so y = 210 puts the insertion line after it. The
  // index counts gaps while A is still in the list, which is why 3 is valid for three tracks and
  // yields B, C, A.
  QTest::mouseMove(fixture.handle(), below);
  EXPECT_EQ(fixture.state->trackReorderState()->insertionIndex, 3);
  QTest::mouseRelease(fixture.handle(), Qt::LeftButton, {}, below);

  EXPECT_FALSE(fixture.state->trackReorderState());
  EXPECT_EQ(fixture.trackNames(), (QStringList{"B", "C", "A"}));
  for (TrackRowView* row : fixture.view->rows()) EXPECT_EQ(row->header()->cursor().shape(), Qt::ArrowCursor);
}

TEST(TimelinePanelInput, AHeaderDragThatStaysOnItsOwnRowMovesNothing) {
  PanelFixture fixture({panelTrack(Type::video, "A"), panelTrack(Type::video, "B"), panelTrack(Type::video, "C")});
  // The press lands 5 points into C, at y = 165, and the move ends at 175, still above C's middle
  // at 194.5. The insertion index is therefore 2, the place C already holds, and the release must
  // not record an undo step.
  const QPoint press = fixture.areaPoint(40, 22 + 69 * 2 + 5).toPoint();
  QTest::mousePress(fixture.handle(), Qt::LeftButton, {}, press);
  QTest::mouseMove(fixture.handle(), press + QPoint(0, 10));
  ASSERT_TRUE(fixture.state->trackReorderState());
  EXPECT_EQ(fixture.state->trackReorderState()->insertionIndex, 2) << "the line starts where the pointer is";
  QTest::mouseRelease(fixture.handle(), Qt::LeftButton, {}, press + QPoint(0, 10));
  EXPECT_EQ(fixture.trackNames(), (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(fixture.history.empty());
}

TEST(TimelinePanelInput, AReleaseOverACoveringLayerCancelsTheReorder) {
  PanelFixture fixture({panelTrack(Type::video, "A"), panelTrack(Type::video, "B")});
  const QPoint press = fixture.areaPoint(40, 22 + 30).toPoint();
  QTest::mousePress(fixture.handle(), Qt::LeftButton, {}, press);
  const QPoint below = fixture.areaPoint(40, 22 + 69 + 50).toPoint();
  QTest::mouseMove(fixture.handle(), press + QPoint(0, 10));
  QTest::mouseMove(fixture.handle(), below);
  ASSERT_TRUE(fixture.state->trackReorderState());
  // The popup appears in mid-drag around the release point. Without it the release at y = 141,
  // below B's middle at 125.5, would order the tracks B, A. The cover has to turn that drop into a
  // cancel that also clears the reorder state and the header cursors.
  fixture.coverWithPopup(QRectF(below - QPoint(20, 20), QSizeF(40, 40)));
  QTest::mouseRelease(fixture.handle(), Qt::LeftButton, {}, below);

  EXPECT_FALSE(fixture.state->trackReorderState());
  EXPECT_EQ(fixture.trackNames(), (QStringList{"A", "B"}));
  EXPECT_TRUE(fixture.history.empty());
  for (TrackRowView* row : fixture.view->rows()) EXPECT_EQ(row->header()->cursor().shape(), Qt::ArrowCursor);

  // The next unrelated click moves nothing.
  const QPoint elsewhere = fixture.areaPoint(600, 22 + 10).toPoint();
  // A reorder left over from the cancelled release would be carried out here.
  QTest::mouseClick(fixture.handle(), Qt::LeftButton, {}, elsewhere);
  EXPECT_EQ(fixture.trackNames(), (QStringList{"A", "B"}));
}

TEST(TimelinePanelInput, AOneClipMoveFollowsThePointerToTracksOfItsOwnType) {
  const Clip clip = clipAt(0, 2);
  const Track v1 = panelTrack(Type::video, "VIDEO 1", {clip});
  const Track a1 = panelTrack(Type::audio, "AUDIO 1");
  const Track v2 = panelTrack(Type::video, "VIDEO 2");
  // retargetClipMove works on the state alone, so this test needs no window, only a drag state put
  // in place by hand.
  auto state = test::makeState({v1, a1, v2});
  ClipDragState drag{clip.id, v1.id,        v1.id,        ClipDragKind{ClipDragKind::Move{0, v1.id}},
                     0,       std::nullopt, std::nullopt, {}};
  state->setDragState(drag);
  struct Case {
    double viewY;
    QUuid target;
  };
  // Rows under the 22-point ruler: VIDEO 1 69, AUDIO 1 42, VIDEO 2 69.
  const Case cases[] = {{22 + 69 + 42 + 10, v2.id}, {22 + 69 + 10, v1.id}, {22 + 10, v1.id}};
  // The drag state carries over from case to case. The first leaves the target on VIDEO 2, so the
  // second shows that y = 101, over the audio row, brings it back to VIDEO 1 instead of keeping
  // the last match.
  for (const Case& c : cases) {
    TimelineInputMonitor::retargetClipMove(*state, c.viewY);
    EXPECT_EQ(state->dragState()->targetTrackID, c.target) << c.viewY;
  }
  // A single peer makes this a group move. The local drag still targets VIDEO 1, so storing it
  // again resets what the cases above did, and y = 143, over VIDEO 2, must now leave the target
  // alone.
  drag.peers.push_back({});
  state->setDragState(drag);
  TimelineInputMonitor::retargetClipMove(*state, 22 + 69 + 42 + 10);
  EXPECT_EQ(state->dragState()->targetTrackID, v1.id) << "a group move keeps its tracks";
}

// ---- Marquee on the grid ---------------------------------------------------------------------------------------

void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::KeyboardModifiers modifiers) {
  // Follows Qt's convention: the set of buttons tells what is down after the event, so a release
  // reports none, while a move names no button as its cause although the left one is still held.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, position, widget->mapToGlobal(position),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
  // sendEvent delivers at once and straight to the widget. The event can therefore live on the
  // stack, and its position may lie outside the widget, as in a drag that leaves the grid with the
  // button down.
  QApplication::sendEvent(widget, &event);
}

void dragOnGrid(QWidget* grid, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
  // Press, two moves and release go out in the order a real drag has, so the marquee is updated on
  // the way as well as at its end point.
  sendMouse(grid, QEvent::MouseButtonPress, from, modifiers);
  sendMouse(grid, QEvent::MouseMove, (from + to) / 2, modifiers);
  sendMouse(grid, QEvent::MouseMove, to, modifiers);
  sendMouse(grid, QEvent::MouseButtonRelease, to, modifiers);
}

TEST(TimelinePanelMarquee, ADragFromTheGridSelectsWhatItMeetsAndCommandKeepsTheBaseline) {
  const Clip first = clipAt(0, 2);
  const Clip second = clipAt(5, 2);
  const Clip other = clipAt(20, 2);
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1", {first, second}), panelTrack(Type::audio, "A", {other})});
  QWidget* grid = fixture.view->filler();
  // The grid starts under both rows (69 + 42); its x counts from the clip area after the 288-point column.
  const QPointF start(288 + 100, 10);
  // A negative y leaves the grid upwards: -91 is 20 points into the video row, whose top is 111
  // above the grid. The marquee spans x 100 to 300 of the clip area, or 1 to 3 s, so it meets the
  // clip at 0 to 2 s but not those starting at 5 and 20 s.
  const QPointF intoFirstRow(288 + 300, -111 + 20);

  fixture.state->setSelectedClipIDs({other.id});
  dragOnGrid(grid, start, intoFirstRow);
  EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{first.id});
  EXPECT_FALSE(fixture.state->marqueeState());

  fixture.state->setSelectedClipIDs({other.id});
  // Qt reports the Command key as ControlModifier on macOS. With it held, the clip selected before
  // the drag stays in the selection and the one the marquee meets joins it.
  dragOnGrid(grid, start, intoFirstRow, Qt::ControlModifier);
  EXPECT_EQ(fixture.state->selectedClipIDs(), (QSet<QUuid>{first.id, other.id}));

  // Reaching x = 650, or 6.5 s, cuts into the clip at 5 to 7 s without covering it, which is
  // enough to select it. No modifier is held, so the far clip kept by the drag before is dropped.
  const QPointF wider(288 + 650, -111 + 20);
  dragOnGrid(grid, start, wider);
  EXPECT_EQ(fixture.state->selectedClipIDs(), (QSet<QUuid>{first.id, second.id}));
}

TEST(TimelinePanelMarquee, AClickClearsTheSelectionUnlessCommandIsHeld) {
  const Clip clip = clipAt(0, 2);
  const Track track = panelTrack(Type::video, "VIDEO 1", {clip});
  PanelFixture fixture({track});
  QWidget* grid = fixture.view->filler();
  fixture.state->setSelectedClipIDs({clip.id});
  // A move of 2 points across and 1 down is small enough to count as a click. The held modifier is
  // tried first, because the plain click empties the selection it has to preserve.
  dragOnGrid(grid, QPointF(400, 10), QPointF(402, 11), Qt::ControlModifier);
  EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{clip.id});
  dragOnGrid(grid, QPointF(400, 10), QPointF(402, 11));
  EXPECT_TRUE(fixture.state->selectedClipIDs().isEmpty());
}

TEST(TimelinePanelMarquee, ARightToLeftDragIsDrawnFromTheCurrentTime) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1")});
  QWidget* grid = fixture.view->filler();
  sendMouse(grid, QEvent::MouseButtonPress, QPointF(288 + 500, 10), {});
  // The pointer goes left, from 500 to 200, so the plain difference is -300. The overlay has to
  // put the left edge at the pointer and give a positive width. The rectangle is read before the
  // release, which empties it.
  sendMouse(grid, QEvent::MouseMove, QPointF(288 + 200, 40), {});
  const QRectF rect = fixture.view->overlay()->marqueeRect();
  // Times 5 s and 2 s; content y 79 and 109 under the ruler.
  EXPECT_DOUBLE_EQ(rect.left(), 288 + 200);
  EXPECT_DOUBLE_EQ(rect.width(), 300);
  EXPECT_DOUBLE_EQ(rect.top(), 22 + 69 + 10);
  EXPECT_DOUBLE_EQ(rect.height(), 30);
  sendMouse(grid, QEvent::MouseButtonRelease, QPointF(288 + 200, 40), {});
  EXPECT_TRUE(fixture.view->overlay()->marqueeRect().isEmpty());
}

// Records the rectangles a widget is asked to paint.
class PaintRecorder final : public QObject {
 public:
  QList<QRect> rects;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // The region's rectangles are taken one by one, since a bounding box would join the old and
      // new strips of the line: for a move from 1 s to 5 s it would be some 400 points wide. The
      // event then goes on to the base, which returns false, so the widget still paints.
      for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) rects << rect;
    }
    return QObject::eventFilter(watched, event);
  }
};

TEST(TimelinePanelLook, APlayheadMoveRepaintsNarrowStripsOfTheLanesOnly) {
  PanelFixture fixture({panelTrack(Type::video, "VIDEO 1", {clipAt(0, 30)}), panelTrack(Type::audio, "AUDIO 1")});
  // Settle everything else that repaints lanes first: previews arrive, the reveal and other fades end.
  fixture.services.answerEverything();
  for (QVariantAnimation* fade : fixture.window->findChildren<QVariantAnimation*>()) {
    if (fade->state() == QAbstractAnimation::Running) fade->setCurrentTime(fade->totalDuration());
  }
  // Paints caused by the settling are flushed before the filter goes on, so they do not end up in
  // the recorder.
  QApplication::processEvents();
  PaintRecorder recorder;
  for (TrackRowView* row : fixture.view->rows()) row->lane()->installEventFilter(&recorder);
  fixture.state->setPlayheadTime(1);
  // The event loop runs after each move because pending updates are merged into one paint, which
  // would leave the stop at 1 s untested.
  QApplication::processEvents();
  fixture.state->setPlayheadTime(5);
  QApplication::processEvents();
  ASSERT_FALSE(recorder.rects.isEmpty()) << "the line crosses the lanes";
  for (const QRect& rect : recorder.rects) EXPECT_LE(rect.width(), 40) << "a lane repainted whole";
}

TEST(TimelinePanelLook, OverlaysSitOnTheirLanesWithAndWithoutTheRuler) {
  const Clip clip = clipAt(0, 2);
  const Track video = panelTrack(Type::video, "VIDEO 1", {clip});
  const Track audio = panelTrack(Type::audio, "AUDIO 1");
  struct Case {
    bool rulers;
    std::optional<QUuid> snapTrack;
    QRectF tick;
    double reorderY;
  };
  // The audio lane (42) starts under the video lane (69); the tick centres on its middle at 3 s (x 588).
  const Case cases[] = {
      {true, audio.id, QRectF(583.5, 22 + 69 + 21 - 1, 9, 2), 22 + 69},
      {false, audio.id, QRectF(583.5, 69 + 21 - 1, 9, 2), 69},
      {true, QUuid::createUuid(), QRectF(), 22 + 69},
  };
  for (const Case& c : cases) {
    PanelFixture fixture({video, audio});
    fixture.state->layout().setShowRulers(c.rulers);
    // A snap at 3 s puts the line at 288 + 3 * 100 = 588 whichever track is named, and the 9-point
    // tick starts 4.5 to its left, at 583.5. The third case names a track that is not in the
    // timeline, so there is no lane to centre a tick on and only the line remains.
    fixture.state->setDragState(ClipDragState{
        clip.id, video.id, video.id, ClipDragKind{ClipDragKind::Move{0, video.id}}, 0, 3.0, c.snapTrack, {}});
    const TimelineAreaOverlay& overlay = *fixture.view->overlay();
    EXPECT_EQ(overlay.snapLineX(), 588.0);
    EXPECT_EQ(overlay.snapTickRect(), c.tick);
    // Measured before the reorder state is set, so that the reorder line has no part in the
    // region.
    EXPECT_LE(overlay.paintedRegion().boundingRect().width(), 20) << "only the line and the tick";
    // Index 1 is the gap between the two rows, so the line lies at the foot of the video row: 91
    // with the ruler, 69 without.
    fixture.state->setTrackReorderState(TrackReorderState{audio.id, 1});
    EXPECT_EQ(overlay.reorderLineY(), c.reorderY);
  }
}

// ---- Look ------------------------------------------------------------------------------------------------------

TEST(TimelinePanelLook, APanelWithThreeTracksGrabsIntoAPicture) {
  // Serves only to make the clips; the panel gets its services from the fixture.
  test::FakeTrackRowServices clips;
  PanelFixture fixture({panelTrack(Type::text, "TEXT 1"),
                        panelTrack(Type::video, "VIDEO 1", {clips.mediaClip("Interview", 1, 4)}),
                        panelTrack(Type::audio, "AUDIO 1", {clips.mediaClip("Music", 0, 8)})});
  const QImage image = fixture.view->grab().toImage();
  // The image is measured in device pixels, so this size holds at a device pixel ratio of 1.
  ASSERT_EQ(image.size(), QSize(1288, 480));
  const QString path = QDir::temp().filePath(QStringLiteral("timeline-panel-three-tracks.png"));
  // The name in the temporary folder is fixed, so each run replaces the picture of the last.
  EXPECT_TRUE(image.save(path));
  EXPECT_EQ(QColor(image.pixel(600, 10)).rgb(), Palette::srgb(0.145, 0.141, 0.137).rgb()) << "the top bar";
  EXPECT_EQ(fixture.view->timelineArea()->height(), 480 - 36 - 18 - 44);
}

}  // namespace
}  // namespace vorn
