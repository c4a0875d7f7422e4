/*
 * Drives the timeline's keyboard commands by sending key presses to a fixture window and reading
 * the results from the timeline state, the recorded shuttle rates and seeks, and the fake
 * services. A press first meets the fixture's key router, which offers it to the hotkey registry;
 * a press that a command takes never reaches the focused widget. Tests set the selection, playhead
 * and play state directly before they press, because what a key does depends on them. The
 * declaration test is the exception: it compares the command list with a table and sends no keys.
 */
#include "TimelineBarsTestSupport.h"
#include "design/surfaces/Modals.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using VornFoundation::EventModifier;

// The table is matched by index, so the order of the commands is part of the contract: the same
// entries in another order fail.
TEST(TimelineCommands, TwentyCommandsAreDeclaredWithTheirKeysPrioritiesAndLabels) {
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 4)})});
  namespace Keys = VornFoundation::Keys;
  const VornFoundation::EventModifiers none;
  const VornFoundation::EventModifiers command = EventModifier::command;
  const struct {
    VornFoundation::KeyEquivalent key;
    VornFoundation::EventModifiers modifiers;
    std::int64_t priority;
    // True when the command carries an isActive predicate. Space shows why it matters: it is
    // declared at priority 90 with a condition and at 5 without one.
    bool conditional;
    const char* label;
  } expected[] = {
      {Keys::escape, none, 90, true, "Cancel voice-over take"},
      {Keys::space, none, 90, true, "Stop voice-over recording"},
      {Keys::space, none, 5, false, "Play / Pause"},
      {U'b', command, 5, false, "Split clip at playhead"},
      {U'n', none, 5, false, "Toggle Snap"},
      {Keys::deleteBackward, none, 15, true, "Remove selected track"},
      {Keys::deleteForward, none, 15, true, "Remove selected track"},
      {Keys::deleteBackward, none, 5, true, "Delete selected clips"},
      {Keys::deleteForward, none, 5, true, "Delete selected clips"},
      {U'c', command, 15, true, "Copy selected clips"},
      {U'v', command, 15, true, "Paste clips at playhead"},
      {U'x', command, 5, true, "Cut selected clips"},
      {Keys::leftArrow, none, 5, false, "Step back one frame"},
      {Keys::rightArrow, none, 5, false, "Step forward one frame"},
      {Keys::home, none, 5, false, "Go to start"},
      {Keys::end, none, 5, false, "Go to end"},
      {U'j', none, 5, false, "Shuttle Reverse (J)"},
      {U'k', none, 5, false, "Shuttle Pause (K)"},
      {U'l', none, 5, false, "Shuttle Forward (L)"},
      {Keys::escape, none, 15, true, "Deselect timeline selection"},
  };
  const QList<VornFoundation::HotkeyOptions> commands = TimelineCommands::commands(*fixture.view, &fixture.services);
  // Has to stop the test on a mismatch, because the loop runs over the commands and would read
  // past the table if there were more of them.
  ASSERT_EQ(commands.size(), std::size(expected));
  for (qsizetype i = 0; i < commands.size(); ++i) {
    const auto& c = commands[i];
    const auto& e = expected[i];
    SCOPED_TRACE(e.label);
    EXPECT_EQ(c.key, e.key);
    EXPECT_EQ(c.modifiers, e.modifiers);
    EXPECT_EQ(c.priority, e.priority);
    // Checks only that a predicate is present; it is not called here.
    EXPECT_EQ(static_cast<bool>(c.isActive), e.conditional);
    EXPECT_FALSE(c.bypassTypingContext);
    EXPECT_EQ(c.label, QString::fromUtf8(e.label));
    EXPECT_EQ(c.context, QStringLiteral("Timeline"));
  }
  // Shown panel: all of them sit in the window's registry; hidden: gone.
  EXPECT_EQ(fixture.registry.handlers().size(), 20);
  fixture.view->hide();
  EXPECT_TRUE(fixture.registry.handlers().isEmpty());
}

TEST(TimelineCommands, ShuttleKeysDoubleTheRateUpToEightAndTurnAround) {
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 20)})});
  // Five presses give 1, 2, 4, 8 and 8 again, so a press at the limit still sends a playback
  // request.
  for (int i = 0; i < 5; ++i) fixture.press(Qt::Key_L);
  EXPECT_EQ(fixture.shuttleRates, (std::vector<double>{1, 2, 4, 8, 8}));
  // Coming from 8, the opposite key starts over at -1 instead of slowing down to 4 or jumping to
  // -8.
  fixture.press(Qt::Key_J);
  EXPECT_EQ(fixture.shuttleRates.back(), -1);
  EXPECT_TRUE(fixture.state->shuttleBadgeVisible());
  // The pause is read from the state: speed 0 and not playing, while the badge stays visible.
  fixture.press(Qt::Key_K);
  EXPECT_EQ(fixture.state->shuttleSpeed(), 0);
  EXPECT_FALSE(fixture.state->isPlaying());
  EXPECT_TRUE(fixture.state->shuttleBadgeVisible());
}

TEST(TimelineCommands, KeysWithOtherModifiersOrNothingToActOnPassOn) {
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 20)})});
  // A playhead away from 0 and from the clip's end makes a stray frame step or jump show up in the
  // check below.
  fixture.state->setPlayheadTime(5);
  const struct {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"Shift-Space", Qt::Key_Space, Qt::ShiftModifier},
      {"Ctrl-Space", Qt::Key_Space, Qt::ControlModifier},
      {"Alt-Left", Qt::Key_Left, Qt::AltModifier},
      {"Ctrl+V with an empty clipboard", Qt::Key_V, Qt::ControlModifier},
      {"V without Ctrl", Qt::Key_V, {}},
      {"Shift-L", Qt::Key_L, Qt::ShiftModifier},
      {"Escape without a selection or a take", Qt::Key_Escape, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = fixture.router.passedOn;
    fixture.press(c.key, c.modifiers);
    // Greater than, not exactly one more: Qt offers an unaccepted key press to the parent widgets
    // in turn, and the application filter sees each offer.
    EXPECT_GT(fixture.router.passedOn, before);
  }
  // One fixture serves all the cases, so these checks cover the sum of the presses: no playback,
  // no seek, no shuttle request and no pasted clip.
  EXPECT_FALSE(fixture.state->isPlaying());
  EXPECT_EQ(fixture.state->playheadTime(), 5);
  EXPECT_TRUE(fixture.shuttleRates.empty());
  EXPECT_EQ(fixture.state->timeline().tracks.front().clips.size(), 1);
}

TEST(TimelineCommands, DeleteOnALockedSelectedTrackLogsAndOpensNothing) {
  Track locked = barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 4)});
  locked.isLocked = true;
  BarsFixture fixture({locked});
  fixture.state->selectTrack(locked.id);
  // A locked track can still be selected, so the refusal below comes from the delete command and
  // not from a missing selection.
  ASSERT_EQ(fixture.state->selectedTrackID(), locked.id);
  // Capturing starts after the setup. The lookup compares whole messages, so the logged text has
  // to match exactly.
  BarsLogCapture log;
  fixture.press(Qt::Key_Backspace);
  EXPECT_TRUE(log.contains(QStringLiteral("Timeline track removal blocked because selected track is locked")));
  EXPECT_EQ(fixture.view->removalConfirmation(), nullptr);
  EXPECT_EQ(fixture.state->timeline().tracks.size(), 1);
}

TEST(TimelineCommands, DeleteAsksToRemoveASelectedTrackAndOtherwiseDeletesTheSelectedClips) {
  const Clip clip = clipAt(0, 4);
  const Track track = barTrack(Track::TrackType::video, QStringLiteral("V1"), {clip});
  BarsFixture fixture({track});
  fixture.state->setSelectedTrackID(track.id);
  fixture.press(Qt::Key_Delete);
  // With a track selected, Delete only opens a confirmation. The clip count after the cancel shows
  // that nothing was removed on the way.
  ASSERT_NE(fixture.view->removalConfirmation(), nullptr);
  ASSERT_TRUE(fixture.view->trackPendingRemoval());
  EXPECT_EQ(fixture.view->trackPendingRemoval()->id, track.id);
  fixture.view->cancelTrackRemoval();
  EXPECT_EQ(fixture.state->timeline().tracks.front().clips.size(), 1);

  // The track selection has to go first: track removal is declared at priority 15 and clip
  // deletion at 5 for the same key.
  fixture.state->setSelectedTrackID(std::nullopt);
  fixture.state->setSelectedClipIDs({clip.id});
  fixture.press(Qt::Key_Delete);
  // Clips are deleted at once, without a confirmation.
  EXPECT_TRUE(fixture.state->timeline().tracks.front().clips.empty());
}

TEST(TimelineCommands, ClipboardCutAndPasteGoThroughTheTimeline) {
  const Clip clip = clipAt(0, 4);
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clip})});
  fixture.state->setSelectedClipIDs({clip.id});
  fixture.press(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(fixture.state->clipboard().size(), 1);
  EXPECT_TRUE(fixture.state->timeline().tracks.front().clips.empty());
  // The clip was cut from 0, so a paste at 6 proves that the playhead, not the old position,
  // decides the start.
  fixture.state->setPlayheadTime(6);
  fixture.press(Qt::Key_V, Qt::ControlModifier);
  // Stops before front() is called on an empty list.
  ASSERT_EQ(fixture.state->timeline().tracks.front().clips.size(), 1);
  EXPECT_EQ(fixture.state->timeline().tracks.front().clips.front().startTime, 6);
}

TEST(TimelineCommands, HomeAndEndPauseAndSeekWithinTheTimeline) {
  // The end is where the last clip stops, gaps included: a clip at 6 lasting 3 gives 9. Without
  // clips the end is 0.
  const struct {
    const char* what;
    QList<Clip> clips;
    int key;
    double expected;
  } cases[] = {
      {"End on an empty timeline", {}, Qt::Key_End, 0},
      {"End after the last clip", {clipAt(0, 4), clipAt(6, 3)}, Qt::Key_End, 9},
      {"Home", {clipAt(0, 4)}, Qt::Key_Home, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case keeps the seeks of one case out of the next.
    BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), c.clips)});
    // The playhead starts at 2, which none of the cases expects, so a key that does nothing cannot
    // pass. Playing is switched on for the same reason, to make the pause observable.
    fixture.state->setPlayheadTime(2);
    fixture.state->setPlaying(true);
    fixture.press(c.key);
    EXPECT_FALSE(fixture.state->isPlaying());
    EXPECT_EQ(fixture.state->playheadTime(), c.expected);
    ASSERT_FALSE(fixture.seeks.empty());
    EXPECT_EQ(fixture.seeks.back(), c.expected);
  }
}

TEST(TimelineCommands, NothingFiresWhileATextFieldHasTheFocus) {
  const Clip clip = clipAt(0, 4);
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clip})});
  auto* field = new QLineEdit(fixture.window.get());
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // field cannot hold the focus.
  field->show();
  field->setFocus();
  // Without the focus in the field the presses would go elsewhere and the test would say nothing
  // about typing.
  ASSERT_TRUE(field->hasFocus());
  fixture.state->setSelectedClipIDs({clip.id});
  // Remembered rather than assumed, so the test does not depend on the default for snapping.
  const bool snapping = fixture.state->snapEnabled();
  for (int key : {int(Qt::Key_N), int(Qt::Key_Space), int(Qt::Key_Backspace), int(Qt::Key_L), int(Qt::Key_Escape)})
    fixture.press(key);
  EXPECT_EQ(fixture.state->snapEnabled(), snapping);
  EXPECT_FALSE(fixture.state->isPlaying());
  EXPECT_TRUE(fixture.shuttleRates.empty());
  EXPECT_EQ(fixture.state->selectedClipIDs(), QSet<QUuid>{clip.id});
  EXPECT_EQ(fixture.state->timeline().tracks.front().clips.size(), 1);
}

TEST(TimelineCommands, SpacePlaysThroughTheEditorWhenThereIsOne) {
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 4)})});
  fixture.press(Qt::Key_Space);
  EXPECT_TRUE(fixture.state->isPlaying()) << "no editor: the timeline itself";
  // The flag changes after the commands were attached, so the command has to ask the services at
  // each press.
  fixture.services.editorTransport = true;
  fixture.press(Qt::Key_Space);
  EXPECT_EQ(fixture.services.transportToggles, 1);
  // The fake only counts the toggle and leaves the state alone. A state that still plays therefore
  // shows that the command did not toggle it as well.
  EXPECT_TRUE(fixture.state->isPlaying()) << "the editor decides";
}

}  // namespace
}  // namespace vorn::test
