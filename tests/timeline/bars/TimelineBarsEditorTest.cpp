/*
 * Checks the toolbar, transport and keyboard against a real editor, where the phase of a
 * voice-over take and a soloed card change what the same button or key does. The fixture loads a
 * project, builds the view and the toolbar over it and shows them in an active window. Tests then
 * click, press keys or send hover events and compare the editor's state with what the buttons
 * report. Teardown takes everything apart in order and checks that the closed editor released the
 * scheduler.
 */
#include "TimelineBarsTestSupport.h"
#include "design/controls/GlyphButton.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorStateFixture.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/ManualAudioSource.h"
#include "support/TestUuid.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/bars/TransportControlsView.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QEnterEvent>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// An editor whose microphone the test permits and feeds, so a take can count in.
class TimelineBarsEditorTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    const Project project = sampleProject();
    writeBundle(project);
    EditorState::Environment env = environment();
    source->needsMicrophone = true;
    // The source and the permission are read through the fixture when asked for, so a test can
    // refuse the microphone and allow it again with the same editor. A request is answered with
    // yes.
    env.microphoneSource = [this] { return source; };
    env.microphoneAuthorization =
        MicrophoneAuthorization{[this] { return status; }, [](std::function<void(bool)> answer) { answer(true); }};
    editor = std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    // Lets the initial load finish before the view is built on the editor's timeline.
    scheduler->advance(3000ms);
    window.resize(1288, 420);
    // The window carries the registry before the view and the toolbar are created in it. The
    // router uses the same registry, so hotkeys registered through the window are the ones it
    // finds.
    VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<VornFoundation::HotkeyRegistry>(&registry));
    auto* layout = new QVBoxLayout(&window);
    rowServices = std::make_unique<EditorTrackRowServices>(*editor);
    barServices = std::make_unique<EditorTimelineBarServices>(editor->playback(), editorTimelineBarLinks(*editor),
                                                              nullptr, nullptr);
    view = new TimelineView(editor->timelineState(), *rowServices, true, false, &window);
    layout->addWidget(view);
    TimelineCommands::attach(*view, barServices.get());
    toolbar = new TimelineToolbar(*view, barServices.get());
    window.show();
    QApplication::setActiveWindow(&window);
    // The tests send key presses to this window, so setup stops here if it does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Closes the editor the way its window goes away and checks that nothing it started still holds the test's
  // scheduler: a reference cycle through a timer or a take would keep the whole editor alive.
  void TearDown() override {
    // The order runs from user to used. A running take is cancelled first, then the toolbar goes
    // before the view it was built on, and the services go after both, since these hold plain
    // pointers to them. The editor goes last, so nothing refers to it when the scheduler's owners
    // are counted.
    editor->voiceOverSession().cancel();
    delete toolbar;
    // Deleting the view also removes it from the window's children, so the window does not delete
    // it a second time.
    delete view;
    barServices.reset();
    rowServices.reset();
    editor.reset();
    EXPECT_EQ(scheduler.use_count(), 1) << "something of the closed editor is still alive";
    EditorStateFixture::TearDown();
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  MicrophoneAuthorization::Status status = MicrophoneAuthorization::Status::authorized;
  // Created in SetUp and deleted by hand in TearDown, ahead of the services it points to.
  TimelineToolbar* toolbar = nullptr;
  VornFoundation::HotkeyRegistry registry;
  // Must stay below the registry, because members are built in the order of their declaration and
  // the router is given the registry.
  KeyRouter router{registry};
  QWidget window;
  std::unique_ptr<EditorTrackRowServices> rowServices;
  std::unique_ptr<EditorTimelineBarServices> barServices;
  TimelineView* view = nullptr;
};

// The lane menu's "Export…" and the playhead's frame export ask the editor for its export dialog, which starts from
// options made for the scope, not only a remembered scope.
TEST_F(TimelineBarsEditorTest, AnExportFromTheTimelineAsksTheEditorForItsDialog) {
  // No request may be pending yet, or the checks below would prove nothing about the call.
  ASSERT_FALSE(editor->exports().isExportDialogRequested());
  rowServices->requestExportDialog(ExportScope::project());
  EXPECT_TRUE(editor->exports().isExportDialogRequested());
  EXPECT_EQ(editor->exports().pendingExportScope(), ExportScope::project());
  EXPECT_TRUE(editor->exports().pendingExportOptions().has_value());
}

TEST_F(TimelineBarsEditorTest, EscapeDuringACountInCancelsTheTakeAndKeepsTheSelection) {
  TimelineState& timeline = editor->timelineState();
  timeline.setSelectedClipIDs({uuid(kClipID)});
  TimelineVoiceOverSession& session = editor->voiceOverSession();
  session.beginTake(3);
  ASSERT_EQ(session.phase(), TimelineVoiceOverSession::Phase::countingIn);

  // Space would normally start playback. During the count-in it does neither that nor anything to
  // the take.
  pressKey(&window, Qt::Key_Space);
  EXPECT_EQ(session.phase(), TimelineVoiceOverSession::Phase::countingIn) << "Space is the take's during a count-in";
  EXPECT_FALSE(timeline.isPlaying());

  // One Escape does one thing. The first ends the take and leaves the clip selected, and the
  // second, with no take left, clears the selection.
  pressKey(&window, Qt::Key_Escape);
  EXPECT_EQ(session.phase(), TimelineVoiceOverSession::Phase::idle);
  EXPECT_EQ(timeline.selectedClipIDs(), QSet<QUuid>{uuid(kClipID)});
  pressKey(&window, Qt::Key_Escape);
  EXPECT_TRUE(timeline.selectedClipIDs().isEmpty());
}

TEST_F(TimelineBarsEditorTest, PlayPauseFollowsASoloedCardAndTogglesItInsteadOfTheTimeline) {
  TimelineState& timeline = editor->timelineState();
  TransportControlsView transport(timeline, barServices.get(), {});
  bool cardPlaying = false;
  int cardToggles = 0;
  // Stands for the card's own playback session, which the editor is given by address along with
  // the two callbacks.
  QObject session;
  editor->playback().setProgramCardPlayback(
      EditorPlayback::ProgramCardPlayback{&session, [&] { return cardPlaying; },
                                          [&] {
                                            ++cardToggles;
                                            cardPlaying = !cardPlaying;
                                            // The playing state is a local variable the editor
                                            // cannot watch, so it has to be told of the change
                                            // before the button can update.
                                            editor->playback().noteProgramCardPlaybackChanged();
                                          }});
  editor->playback().soloProgramMedia(
      EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::canvasCard, uuid(kCardID)});
  VornFoundation::GlyphButton* play = transport.playPauseButton();
  EXPECT_FALSE(play->options().isActive);
  // With a card soloed the toggle goes to the card. The timeline stays stopped, yet the button
  // shows Pause, because it reports the card's state.
  transport.togglePlayPause();
  EXPECT_EQ(cardToggles, 1);
  EXPECT_FALSE(timeline.isPlaying());
  EXPECT_TRUE(play->options().isActive);
  EXPECT_EQ(play->options().accessibilityLabel, QStringLiteral("Pause"));
  EXPECT_EQ(play->accessibilityValue(), QStringLiteral("Playing"));

  // Without the solo the timeline is the transport again.
  editor->playback().soloProgramMedia(std::nullopt);
  // The card still counts as playing here, so an inactive button shows that it reads the timeline
  // again. The next toggle no longer reaches the card either.
  EXPECT_FALSE(play->options().isActive);
  transport.togglePlayPause();
  EXPECT_EQ(cardToggles, 1);
}

TEST_F(TimelineBarsEditorTest, RecordVoiceOverStartsCancelsAndStopsTheTakeByItsPhase) {
  using Phase = TimelineVoiceOverSession::Phase;
  TimelineVoiceOverSession& session = editor->voiceOverSession();
  VornFoundation::GlyphButton* record = toolbar->recordVoiceOverButton();
  // Reads the label afresh on each call, as it changes with the phase.
  const auto label = [record] { return record->options().accessibilityLabel; };

  BarsFixture::click(record);
  ASSERT_EQ(session.phase(), Phase::countingIn);
  EXPECT_EQ(label(), QStringLiteral("Stop Recording"));
  EXPECT_TRUE(record->options().isActive);
  // A click during the count-in cancels the take at once, with nothing to finish, so the phase
  // returns straight to idle.
  BarsFixture::click(record);
  EXPECT_EQ(session.phase(), Phase::idle);
  EXPECT_EQ(label(), QStringLiteral("Record Voice Over"));

  status = MicrophoneAuthorization::Status::denied;
  BarsFixture::click(record);
  ASSERT_EQ(session.phase(), Phase::permissionDenied);
  // A refusal looks like idle on the button: it offers to record and is not active. That is why
  // the next click starts a new take instead of stopping one.
  EXPECT_EQ(label(), QStringLiteral("Record Voice Over"));
  EXPECT_FALSE(record->options().isActive);
  status = MicrophoneAuthorization::Status::authorized;
  BarsFixture::click(record);
  EXPECT_EQ(session.phase(), Phase::countingIn) << "a refused take can start again";

  // Three seconds run out the count-in that the button starts.
  scheduler->advance(3000ms);
  ASSERT_EQ(session.phase(), Phase::recording);
  EXPECT_EQ(label(), QStringLiteral("Stop Recording"));
  BarsFixture::click(record);
  // The take may still be finishing or be done already, so the check asks only that recording has
  // ended. The click that must do nothing is tried just in the first case.
  EXPECT_NE(session.phase(), Phase::recording);
  if (session.phase() == Phase::finishing) {
    BarsFixture::click(record);
    EXPECT_EQ(session.phase(), Phase::finishing) << "nothing while the take is placed";
  }
}

// The explanation card never sits under the recorder's popover: pressing record takes it away, and hovering tools
// while the take runs shows none.
TEST_F(TimelineBarsEditorTest, NoToolGuideCardOverTheRecorderPopover) {
  VornFoundation::GlyphButton* record = toolbar->recordVoiceOverButton();
  // The event is sent straight to the button, so the test does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(record, &enter);
  ASSERT_EQ(toolbar->activeToolGuide(), TimelineToolGuide::recordVoiceOver);
  BarsFixture::click(record);
  ASSERT_EQ(editor->voiceOverSession().phase(), TimelineVoiceOverSession::Phase::countingIn);
  EXPECT_FALSE(toolbar->activeToolGuide());
  // Tries the tool of each guide, not just the record button, since a card from any neighbour
  // could cover the popover as well.
  for (TimelineToolGuide guide : TimelineToolGuides::all()) {
    QEnterEvent again(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(toolbar->toolButton(guide), &again);
    EXPECT_FALSE(toolbar->activeToolGuide()) << TimelineToolGuides::rawValue(guide).toStdString();
  }
  // Once the take is gone, the same hover shows the card again, so the block lasts no longer than
  // the take.
  editor->voiceOverSession().cancel();
  QCoreApplication::sendEvent(record, &enter);
  EXPECT_EQ(toolbar->activeToolGuide(), TimelineToolGuide::recordVoiceOver);
}

}  // namespace
}  // namespace vorn::test
