#include "TimelineBarsTestSupport.h"
#include "editor/EditorStateFixture.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/ManualAudioSource.h"
#include "timeline/bars/TransportControlsView.h"
#include "design/controls/GlyphButton.h"
#include "timeline/tracks/TrackRowServices.h"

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
    env.microphoneSource = [this] { return source; };
    env.microphoneAuthorization = MicrophoneAuthorization{[] { return MicrophoneAuthorization::Status::authorized; },
                                                          [](std::function<void(bool)> answer) { answer(true); }};
    editor = std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(3000ms);
    window.resize(1288, 420);
    VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<VornFoundation::HotkeyRegistry>(&registry));
    auto* layout = new QVBoxLayout(&window);
    rowServices = std::make_unique<EditorTrackRowServices>(*editor);
    barServices = std::make_unique<EditorTimelineBarServices>(*editor, nullptr, nullptr);
    view = new TimelineView(editor->timelineState(), *rowServices, true, false, &window);
    layout->addWidget(view);
    TimelineCommands::attach(*view, barServices.get());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    editor->voiceOverSession().cancel();
    EditorStateFixture::TearDown();
  }

  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  VornFoundation::HotkeyRegistry registry;
  KeyRouter router{registry};
  QWidget window;
  std::unique_ptr<EditorTrackRowServices> rowServices;
  std::unique_ptr<EditorTimelineBarServices> barServices;
  TimelineView* view = nullptr;
};

TEST_F(TimelineBarsEditorTest, EscapeDuringACountInCancelsTheTakeAndKeepsTheSelection) {
  TimelineState& timeline = editor->timelineState();
  timeline.setSelectedClipIDs({editorUuid(kClipID)});
  TimelineVoiceOverSession& session = editor->voiceOverSession();
  session.beginTake(3);
  ASSERT_EQ(session.phase(), TimelineVoiceOverSession::Phase::countingIn);

  pressKey(&window, Qt::Key_Space);
  EXPECT_EQ(session.phase(), TimelineVoiceOverSession::Phase::countingIn) << "Space is the take's during a count-in";
  EXPECT_FALSE(timeline.isPlaying());

  pressKey(&window, Qt::Key_Escape);
  EXPECT_EQ(session.phase(), TimelineVoiceOverSession::Phase::idle);
  EXPECT_EQ(timeline.selectedClipIDs(), QSet<QUuid>{editorUuid(kClipID)});
  pressKey(&window, Qt::Key_Escape);
  EXPECT_TRUE(timeline.selectedClipIDs().isEmpty());
}

TEST_F(TimelineBarsEditorTest, PlayPauseFollowsASoloedCardAndTogglesItInsteadOfTheTimeline) {
  TimelineState& timeline = editor->timelineState();
  TransportControlsView transport(timeline, barServices.get(), {});
  bool cardPlaying = false;
  int cardToggles = 0;
  QObject session;
  editor->setProgramCardPlayback(EditorState::ProgramCardPlayback{&session, [&] { return cardPlaying; },
                                                                  [&] {
                                                                    ++cardToggles;
                                                                    cardPlaying = !cardPlaying;
                                                                    editor->noteProgramCardPlaybackChanged();
                                                                  }});
  editor->soloProgramMedia(
      EditorState::ProgramMonitorMedia{EditorState::ProgramMonitorMedia::Kind::canvasCard, editorUuid(kCardID)});
  VornFoundation::GlyphButton* play = transport.playPauseButton();
  EXPECT_FALSE(play->options().isActive);
  transport.togglePlayPause();
  EXPECT_EQ(cardToggles, 1);
  EXPECT_FALSE(timeline.isPlaying());
  EXPECT_TRUE(play->options().isActive);
  EXPECT_EQ(play->options().accessibilityLabel, QStringLiteral("Pause"));
  EXPECT_EQ(play->accessibilityValue(), QStringLiteral("Playing"));

  // Without the solo the timeline is the transport again.
  editor->soloProgramMedia(std::nullopt);
  EXPECT_FALSE(play->options().isActive);
  transport.togglePlayPause();
  EXPECT_EQ(cardToggles, 1);
}

}  // namespace
}  // namespace vorn::test
