#include "WorkspaceFixture.h"

#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/PaneDivider.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "support/TestUuid.h"
#include "timeline/monitor/ProgramGizmo.h"
#include "timeline/monitor/ProgramMonitorControlBar.h"
#include "timeline/panel/TimelineView.h"

#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn {
namespace {

using test::uuid;

class AssemblyWorkspaceTest : public test::WorkspaceFixture {
 protected:
  std::unique_ptr<EditorAssemblyWorkspace> makeWorkspace(EditorState& state) {
    EditorAssemblyWorkspaceServices services;
    services.cardSession = cardSession.get();
    return std::make_unique<EditorAssemblyWorkspace>(state, std::move(services), true, false, false);
  }

  static void showAt(EditorAssemblyWorkspace& workspace, int width, int height) {
    workspace.resize(width, height);
    workspace.show();
    workspace.layout()->activate();
    settle();
  }
};

TEST(AssemblyWorkspaceLayoutTest, TheTimelineKeepsAtLeast250PointsAboveItAndNeverFallsBelow150) {
  struct Case {
    double height;
    double maximum;
  };
  const std::vector<Case> cases = {{800, 496}, {500, 250}, {300, 150}, {1200, 744}, {100, 150}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EditorAssemblyWorkspace::maximumTimelineHeight(c.height), c.maximum) << c.height;
  }
  EXPECT_DOUBLE_EQ(EditorAssemblyWorkspace::displayedTimelineHeight(280, 800), 280);
  EXPECT_DOUBLE_EQ(EditorAssemblyWorkspace::displayedTimelineHeight(280, 500), 250);
  EXPECT_DOUBLE_EQ(EditorAssemblyWorkspace::displayedTimelineHeight(100, 800), 150);
}

TEST(AssemblyWorkspaceLayoutTest, TheFrameLabelIsTheReducedRatioAndTheSize) {
  struct Case {
    ProjectResolution resolution;
    QString label;
  };
  const std::vector<Case> cases = {
      {{1920, 1080}, QStringLiteral("16:9 · 1920×1080")},
      {{1080, 1920}, QStringLiteral("9:16 · 1080×1920")},
      {{1000, 1000}, QStringLiteral("1:1 · 1000×1000")},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorAssemblyWorkspace::gizmoFrameLabel(c.resolution), c.label);
}

TEST_F(AssemblyWorkspaceTest, TheClampOverwritesTheStoredHeightAndTheTimelineFollowsIt) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  auto workspace = makeWorkspace(state);
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), EditorAssemblyWorkspace::kInitialTimelineHeight);
  showAt(*workspace, 1400, 500);
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), 250);
  EXPECT_EQ(workspace->timelineView()->height(), 250);
  EXPECT_DOUBLE_EQ(workspace->timelineDivider()->maxSize(), 250);

  workspace->resize(1400, 300);
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), 150);
  // Growing the window does not bring the taller timeline back.
  workspace->resize(1400, 900);
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), 150);

  // Dragging the divider up by 300 points stops at the new maximum.
  workspace->timelineDivider()->dragEnded({0, -300});
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), 450);
  workspace->layout()->activate();
  EXPECT_EQ(workspace->timelineView()->height(), 450);
}

TEST_F(AssemblyWorkspaceTest, ColumnsFollowTheShowFlagsAndTheMonitorTakesWhatIsLeft) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  auto workspace = makeWorkspace(state);
  showAt(*workspace, 1400, 800);
  EXPECT_EQ(workspace->leftColumnHost()->width(), 288);
  EXPECT_EQ(workspace->inspectorColumn()->width(), 360);
  const int monitorWidth = workspace->programMonitor()->width();

  state.interfaceFlags().setShowInspector(false);
  settle();
  workspace->layout()->activate();
  EXPECT_TRUE(workspace->inspectorColumn()->isHidden());
  EXPECT_TRUE(workspace->inspectorSeparator()->isHidden());
  EXPECT_EQ(workspace->programMonitor()->width(), monitorWidth + 360 + 1);

  state.interfaceFlags().setShowLeftRail(false);
  state.interfaceFlags().setShowTimeline(false);
  settle();
  workspace->layout()->activate();
  EXPECT_TRUE(workspace->leftColumnHost()->isHidden());
  EXPECT_TRUE(workspace->leftSeparator()->isHidden());
  EXPECT_TRUE(workspace->timelineRegion()->isHidden());
  EXPECT_EQ(workspace->programMonitor()->height(), 800);
  EXPECT_DOUBLE_EQ(workspace->timelineHeight(), EditorAssemblyWorkspace::kInitialTimelineHeight);
}

TEST_F(AssemblyWorkspaceTest, TheLeftColumnComesFromTheServicesOrASetter) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  EditorAssemblyWorkspaceServices services;
  services.cardSession = cardSession.get();
  bool askedEmpty = false;
  services.makeLeftColumn = [&](EditorState&, bool presentsEmptyContent, QWidget* parent) {
    askedEmpty = presentsEmptyContent;
    return new QLabel(QStringLiteral("browser"), parent);
  };
  EditorAssemblyWorkspace workspace(state, std::move(services), true, false, true);
  EXPECT_TRUE(askedEmpty);
  ASSERT_NE(workspace.leftColumn(), nullptr);
  EXPECT_EQ(workspace.leftColumn()->parentWidget(), workspace.leftColumnHost());
  workspace.setLeftColumn(nullptr);
  EXPECT_EQ(workspace.leftColumn(), nullptr);
}

TEST_F(AssemblyWorkspaceTest, TheGizmoAppearsOnlyOnceThePictureRectangleIsKnown) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  auto workspace = makeWorkspace(state);
  ASSERT_NE(workspace->controlBar(), nullptr);
  EXPECT_FALSE(workspace->controlBar()->fittedRect().has_value());
  EXPECT_FALSE(workspace->programFittedRect().has_value());
  EXPECT_EQ(workspace->gizmoLayer(), nullptr);

  showAt(*workspace, 1400, 800);
  ASSERT_TRUE(workspace->programFittedRect().has_value());
  ASSERT_NE(workspace->gizmoLayer(), nullptr);
  EXPECT_EQ(*workspace->programFittedRect(), workspace->viewerSurface()->pictureRect());
  EXPECT_EQ(workspace->controlBar()->fittedRect(), workspace->programFittedRect());
  EXPECT_EQ(workspace->gizmoLayer()->fittedRect(), *workspace->programFittedRect());
  EXPECT_EQ(workspace->gizmoLayer()->frameLabel(), QStringLiteral("16:9 · 1920×1080"));
  EXPECT_EQ(workspace->gizmoLayer()->geometry(), workspace->pictureArea()->rect());
}

TEST_F(AssemblyWorkspaceTest, ASoloedCardReachesTheViewerAndAVanishedOneFallsBackToTheTimeline) {
  EditorState& state = openWorkspaceEditor(threeTrackProject());
  auto workspace = makeWorkspace(state);
  EXPECT_EQ(workspace->viewerSurface()->inputs().source, ViewerSource::timeline);
  state.playback().soloProgramMedia(EditorPlayback::ProgramMonitorMedia{
      EditorPlayback::ProgramMonitorMedia::Kind::canvasCard, uuid(kImageCardID)});
  settle();
  EXPECT_EQ(workspace->viewerSurface()->inputs().source, ViewerSource::selection);
  ASSERT_TRUE(workspace->viewerSurface()->inputs().card.has_value());
  EXPECT_EQ(workspace->viewerSurface()->inputs().card->id, uuid(kImageCardID));
  EXPECT_EQ(workspace->viewerSurface()->inputs().cardURL, QUrl::fromLocalFile(mediaPath));

  state.playback().soloProgramMedia(
      EditorPlayback::ProgramMonitorMedia{EditorPlayback::ProgramMonitorMedia::Kind::canvasCard, uuid(12345)});
  settle();
  EXPECT_EQ(workspace->viewerSurface()->inputs().source, ViewerSource::timeline);
  EXPECT_FALSE(workspace->viewerSurface()->inputs().card.has_value());
}

}  // namespace
}  // namespace vorn
