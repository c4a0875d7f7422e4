#include "ApplicationEditorFixture.h"
#include "app/EditorViewObjects.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "timeline/monitor/PlayerController.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

bool monitorColourAlike(const QColor& a, const QColor& b, int tolerance = 40) {
  return a.isValid() && std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class ApplicationProgramMonitor : public ApplicationEditorFixture {
 protected:
  // The colour at the centre of the program monitor's picture as the window draws it.
  QColor monitorCentre() const {
    EditorViewerSurface* surface = workspace() ? workspace()->viewerSurface() : nullptr;
    if (!surface || !surface->isVisible()) return {};
    const QImage shown = surface->grab().toImage();
    if (shown.isNull()) return {};
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 10000));
  EXPECT_FALSE(editor()->timelineState().isPlaying());
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitorColourAlike(monitorCentre(), Qt::green); }, 10000))
      << monitorCentre().name().toStdString();
  // Nothing arriving later paints over it.
  QTest::qWait(300);
  EXPECT_TRUE(monitorColourAlike(monitorCentre(), Qt::green)) << monitorCentre().name().toStdString();
  EXPECT_EQ(editor()->timelineState().playheadTime(), 0);
}

}  // namespace
}  // namespace vorn
