#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "canvas/board/CanvasBoard.h"
#include "design/foundation/ControlConventions.h"
#include "editor/CanvasEnvironment.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/EditorViewFactories.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "timeline/panel/TimelineHorizontalScrollbar.h"
#include "timeline/panel/TimelineView.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationCompositionRoot : public test::ApplicationEditorFixture {};

// The application wires every piece and service the editor view and its canvas area can take, so neither runs on a
// default of its own nor leaves a piece out: no slot is empty and no "The editor has no …" line is written while the
// editor opens and shows both its sections.
TEST_F(ApplicationCompositionRoot, TheEditorAndItsCanvasAreaAreGivenEverySlot) {
  test::LogCapture log;
  EditorView* opened = open(project(QStringLiteral("Wired"), {Track::TrackType::video, Track::TrackType::audio}));
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(canvasArea(), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  QCoreApplication::processEvents();
  editor()->setActiveSection(EditorSection::canvas);
  QCoreApplication::processEvents();

  EXPECT_EQ(emptyEditorSlots(opened->factories()).join(QStringLiteral(", ")), QString());
  EXPECT_EQ(emptyEditorSlots(opened->services()).join(QStringLiteral(", ")), QString());
  EXPECT_EQ(emptyEditorSlots(canvasArea()->services()).join(QStringLiteral(", ")), QString());
  QStringList missing;
  for (const QString& line : log.messages()) {
    if (line.startsWith(QLatin1String("The editor has no"))) missing.append(line);
  }
  EXPECT_EQ(missing.join(QLatin1Char('\n')), QString());
}

// The editor, its canvas board and the card faces on it, its timeline and the generation views under it scale by
// the machine and decode images through the cache the application's root state holds: each is handed the root's
// object rather than left to find the process's for itself.
TEST_F(ApplicationCompositionRoot, TheEditorItsCanvasAndItsTimelineAreHandedTheRootStatesMachineAndImageCache) {
  EditorView* opened = open(project(QStringLiteral("Handed"), {Track::TrackType::video}));
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(canvasArea(), nullptr);
  AppState* root = app->appState();
  ASSERT_NE(root, nullptr);
  HardwareProfile* machine = &root->hardwareProfile();
  ImageThumbnailCache* thumbnails = &root->imageThumbnails();

  EXPECT_EQ(editor()->hardwareProfile(), machine);
  EXPECT_EQ(editor()->imageThumbnails(), thumbnails);

  auto* board = canvasArea()->findChild<CanvasBoard*>(QStringLiteral("editor.canvas.board"));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->options().hardwareProfile, machine);
  EXPECT_EQ(board->options().imageThumbnails, thumbnails);
  const CanvasEnvironment onTheBoard = CanvasEnvironment::of(board);
  EXPECT_EQ(onTheBoard.hardwareProfile, machine);
  EXPECT_EQ(onTheBoard.imageThumbnails, thumbnails);

  editor()->setActiveSection(EditorSection::editor);
  QCoreApplication::processEvents();
  ASSERT_NE(workspace(), nullptr);
  ASSERT_NE(workspace()->timelineView(), nullptr);
  EXPECT_EQ(workspace()->timelineView()->scrollbar()->hardwareProfile(), machine);

  EXPECT_EQ(VornFoundation::ViewEnvironment::value(opened, GenerationViewEnvironment::imageThumbnails), thumbnails);
}

}  // namespace
}  // namespace vorn
