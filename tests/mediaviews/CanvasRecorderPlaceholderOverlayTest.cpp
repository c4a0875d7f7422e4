/*
 * Checks the marker that stands on the canvas where a voice recording will land. The overlay
 * watches the session for its phase and the canvas for zoom and offset, so the test changes those
 * two and reads the overlay without telling it to refresh. The texts for the phases come from
 * static functions and are checked apart from the live session.
 */
#include "editor/CanvasState.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorStateFixture.h"
#include "media/ManualAudioSource.h"
#include "media/views/CanvasRecorderPlaceholderOverlay.h"

#include <QTest>

namespace vorn::test {
namespace {

using Phase = CanvasVoiceRecordingSession::Phase;

class PlaceholderOverlayTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    // Turns the effects off, so the overlay's presence jumps between 0 and 1 with no fade to wait
    // for. TearDown restores the level, which the whole process shares.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
  void openEditor() {
    const Project project = sampleProject();
    writeBundle(project);
    EditorState::Environment env = environment();
    // The editor records from this fixture's source, so starting a session touches no real device.
    env.microphoneSource = [this] { return source; };
    editor = std::make_unique<EditorState>(stubFor(project, true), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(3000ms);
  }
  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
};

TEST_F(PlaceholderOverlayTest, FollowsTheViewportAndNamesThePhase) {
  openEditor();
  auto& session = editor->canvasRecordingSession();
  auto& canvas = editor->canvasState();
  // Made before the session opens, so it has to pick up the opening as a change and not as its
  // starting state.
  CanvasRecorderPlaceholderOverlay overlay(&session, &canvas);
  overlay.resize(800, 600);
  EXPECT_EQ(overlay.presence(), 0.0);
  EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(overlay.objectName(), QStringLiteral("canvas-recorder-placeholder"));

  ASSERT_TRUE(session.open({100, 50}));
  EXPECT_EQ(overlay.presence(), 1.0);  // effects off: at once
  EXPECT_EQ(overlay.accessibleDescription(), QStringLiteral("Waiting"));

  canvas.setViewportZoom(2.0);
  canvas.setViewportOffset(QPointF(10, -20));
  const QRectF marker = overlay.markerRect();
  // A canvas point lands at offset plus zoom times point: (100, 50) goes to (210, 80).
  EXPECT_EQ(marker.center(), QPointF(10 + 2 * 100, -20 + 2 * 50));
  EXPECT_EQ(marker.size(), QSizeF(880, 284));

  struct Case {
    Phase phase;
    const char* value;
    const char* caption;
  };
  // Asks by phase alone, which covers finishing without having to catch a session in it. Reviewing
  // and a refused permission read the same as armed.
  for (const Case& c :
       {Case{Phase::armed, "Waiting", "Voice recording"}, Case{Phase::countingIn, "Counting in", "Counting in\u2026"},
        Case{Phase::recording, "Recording", "Recording\u2026"}, Case{Phase::finishing, "Finishing", "Finishing\u2026"},
        Case{Phase::reviewing, "Waiting", "Voice recording"},
        Case{Phase::permissionDenied, "Waiting", "Voice recording"}}) {
    // The ellipsis takes several bytes in UTF-8, so fromLatin1 would turn it into several wrong
    // characters.
    EXPECT_EQ(CanvasRecorderPlaceholderOverlay::accessibilityValue(c.phase), QString::fromUtf8(c.value));
    EXPECT_EQ(CanvasRecorderPlaceholderOverlay::caption(c.phase), QString::fromUtf8(c.caption));
  }
  // The loop above left the session armed, so with no count-in it goes straight to recording.
  session.start(0);
  EXPECT_EQ(overlay.accessibleDescription(), QStringLiteral("Recording"));
  session.cancel();
  EXPECT_EQ(overlay.presence(), 0.0);
}

}  // namespace
}  // namespace vorn::test
