#include "ApplicationEditorFixture.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "design/playback/SeekTransportBar.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "render/export/ExportScope.h"
#include "render/frame/PreviewFrameService.h"
#include "timeline/bars/TimecodeReadout.h"
#include "timeline/monitor/PlayerController.h"
#include "support/Waits.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

bool monitorColorsAlike(const QColor& a, const QColor& b, int tolerance = 40) {
  return a.isValid() && std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class ApplicationProgramMonitor : public ApplicationEditorFixture {
 protected:
  // A video track of a red clip of `redSeconds` from the start, then a blue one of `blueSeconds`.
  Project redThenBlue(const QString& name, double redSeconds, double blueSeconds) {
    Project made = project(name, {Track::TrackType::video});
    const Asset first = videoAsset(QStringLiteral("red"), Qt::red);
    const Asset last = videoAsset(QStringLiteral("blue"), Qt::blue);
    made.assets = {first, last};
    Clip opening = clipOf(first, CardKind::video, redSeconds);
    Clip closing = clipOf(last, CardKind::video, blueSeconds);
    closing.startTime = redSeconds;
    made.timeline.tracks[0].clips = {opening, closing};
    return made;
  }
  // The colour at the centre of the program monitor's picture as the window draws it.
  QColor monitorCentre() const {
    EditorViewerSurface* surface = workspace() ? workspace()->viewerSurface() : nullptr;
    if (!surface || !surface->isVisible()) return {};
    const QImage shown = surface->grab().toImage();
    if (shown.isNull()) return {};
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  }
  // Whether the preview work behind the monitor has ended: the player's build and seek and the frame engine's
  // renders. A picture that is still shown then is not about to be replaced by one of theirs.
  bool previewWorkEnded() const {
    const EditorViewObjects* objects = EditorViewObjects::of(*editor());
    PlayerController* player = objects->player();
    const PreviewFrameService* frames = objects->frameEngine();
    return player && player->isReady() && player->hasCompletedFirstBuild() && !player->isSeekInFlight() &&
           (!frames || !frames->hasWorkInFlight()) && !editor()->isCanvasHydrating();
  }
};

// Opened paused on a clip, the monitor shows the clip's picture under the playhead once the timeline's preview has
// been built behind the editor, and keeps showing it.
TEST_F(ApplicationProgramMonitor, APausedMonitorShowsTheClipUnderThePlayheadAfterTheBuild) {
  Project made = project(QStringLiteral("Paused"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("green"), Qt::green);
  made.assets = {shot};
  made.timeline.tracks[0].clips = {clipOf(shot, CardKind::video, 2)};

  ASSERT_NE(open(made), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, test::kHangMilliseconds));
  EXPECT_FALSE(editor()->timelineState().isPlaying());
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::green); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
  // Nothing arriving later paints over it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewWorkEnded(); }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_TRUE(monitorColorsAlike(monitorCentre(), Qt::green)) << monitorCentre().name().toStdString();
  EXPECT_EQ(editor()->timelineState().playheadTime(), 0);
}

// Paused, the monitor shows the editor's still over the player's picture: a seek moves the player to its time without
// the player drawing a picture there that nobody would see (the still shows it), and playing goes on from that time.
TEST_F(ApplicationProgramMonitor, PausedSeeksMoveThePlayerUnderTheStillWithoutItsPicture) {
  Project made = redThenBlue(QStringLiteral("Covered"), 2, 2);

  ASSERT_NE(open(made), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::red); }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewWorkEnded() && editor()->playback().livePreviewFrame(); },
                              test::kHangMilliseconds));
  const QImage under = player->currentFrame();
  ASSERT_FALSE(under.isNull());

  editor()->timelineState().seek(2.5, false);
  editor()->timelineState().seek(3.0, false);
  EXPECT_FALSE(player->isSeekInFlight());
  EXPECT_DOUBLE_EQ(player->currentTime(), 3.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::blue); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
  EXPECT_EQ(player->currentFrame().cacheKey(), under.cacheKey());

  editor()->timelineState().play();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage shown = player->currentFrame();
        return shown.cacheKey() != under.cacheKey() &&
               monitorColorsAlike(shown.pixelColor(shown.width() / 2, shown.height() / 2), Qt::blue);
      },
      test::kHangMilliseconds));
  EXPECT_GE(player->currentTime(), 3.0);
  editor()->timelineState().pause();
}

// Playback ▸ Go to End puts the playhead on the timeline's end; the monitor shows the last frame there, not the frame
// it showed before.
TEST_F(ApplicationProgramMonitor, GoToEndShowsTheLastFrame) {
  Project made = redThenBlue(QStringLiteral("End"), 2, 1);

  ASSERT_NE(open(made), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::red); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();

  QAction* goToEnd = app->mainWindow()->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-goToEnd"));
  ASSERT_NE(goToEnd, nullptr);
  goToEnd->trigger();
  EXPECT_DOUBLE_EQ(editor()->timelineState().playheadTime(), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::blue); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewWorkEnded(); }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_TRUE(monitorColorsAlike(monitorCentre(), Qt::blue)) << monitorCentre().name().toStdString();
}

// The export screen's preview follows its own transport: a seek from its slider shows the picture at that time instead
// of the still taken when the screen opened.
TEST_F(ApplicationProgramMonitor, TheExportPreviewShowsThePictureWhereItsSliderSeeks) {
  Project made = redThenBlue(QStringLiteral("Export preview"), 2, 2);

  ASSERT_NE(open(made), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::red); }, test::kHangMilliseconds));

  editor()->exports().requestExportDialog(ExportScope::project());
  QWidget* stage = nullptr;
  VornFoundation::Playback::SeekTransportBar* bar = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        stage = app->mainWindow()->findChild<QWidget*>(QStringLiteral("editor.export.preview.stage"));
        bar = app->mainWindow()->findChild<VornFoundation::Playback::SeekTransportBar*>(
            QStringLiteral("editor.export.preview.bar"));
        return stage && bar && stage->isVisible();
      },
      test::kHangMilliseconds));
  const auto stageCentre = [&] {
    const QImage shown = stage->grab().toImage();
    return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(stageCentre(), Qt::red); }, test::kHangMilliseconds))
      << stageCentre().name().toStdString();
  bar->options().onSeek(3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(stageCentre(), Qt::blue); }, test::kHangMilliseconds))
      << stageCentre().name().toStdString();
}

// Playback ▸ Go to Start and 24 presses of Right at 24 frames a second stand on frame 24, one second in: the
// transport's timecode reads it and the monitor shows the clip that starts there, not the frame before.
TEST_F(ApplicationProgramMonitor, StepForwardTwentyFourFramesFromTheStartStandsOnSecondOne) {
  Project made = redThenBlue(QStringLiteral("Steps"), 1, 1);
  made.timeline.settings.frameRate = FrameRate::fps24;

  ASSERT_NE(open(made), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  PlayerController* player = EditorViewObjects::of(*editor())->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::red); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
  MainWindow* window = app->mainWindow();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* readout = window->findChild<TimecodeReadout*>();
  ASSERT_NE(readout, nullptr);

  QAction* goToStart = window->menuBar()->findChild<QAction*>(QStringLiteral("vorn-menu-goToStart"));
  ASSERT_NE(goToStart, nullptr);
  goToStart->trigger();
  EXPECT_EQ(readout->currentText(), QStringLiteral("00:00:00:00"));
  for (int step = 1; step <= 24; ++step) {
    QTest::keyClick(window, Qt::Key_Right);
    QCoreApplication::processEvents();
    ASSERT_EQ(readout->currentText(), QString::asprintf("00:00:%02d:%02d", step / 24, step % 24)) << "step " << step;
  }
  EXPECT_EQ(editor()->timelineState().playheadTime(), 1.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColorsAlike(monitorCentre(), Qt::blue); }, test::kHangMilliseconds))
      << monitorCentre().name().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewWorkEnded(); }, test::kHangMilliseconds));
  QCoreApplication::processEvents();
  EXPECT_TRUE(monitorColorsAlike(monitorCentre(), Qt::blue)) << monitorCentre().name().toStdString();
  EXPECT_EQ(readout->currentText(), QStringLiteral("00:00:01:00"));
}

}  // namespace
}  // namespace vorn
