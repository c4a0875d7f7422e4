#include "EditorStateFixture.h"
#include "canvas/board/CanvasZoomControls.h"
#include "design/foundation/ControlConventions.h"
#include "design/keyboard/Hotkey.h"
#include "editor/view/canvas/CanvasBoardWiring.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/canvas/MarkerSettingsLifecycleModifier.h"
#include "editor/view/canvas/MovablePreviewPane.h"
#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// An open editor of the sample project with its canvas section in a 1000 × 600 window.
class EditorCanvasAreaTest : public EditorStateFixture {
 protected:
  void SetUp() override {
    EditorStateFixture::SetUp();
    const Project project = sampleProject();
    writeBundle(project);
    openEditor(project);
    scheduler->advance(3000ms);
    editor->setActiveSection(EditorSection::canvas);
    VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<VornFoundation::HotkeyRegistry>(&registry));
    window.resize(1000, 600);
  }

  EditorCanvasAreaServices services() {
    EditorCanvasAreaServices made;
    made.scheduler = scheduler;
    made.labRail = [](EditorCanvasArea&, QWidget* parent) {
      auto* rail = new QWidget(parent);
      rail->setObjectName(QStringLiteral("test.rail"));
      rail->setMinimumSize(52, 300);
      return rail;
    };
    made.activeGenerationDraftID = [this] { return draft; };
    made.cancelGenerationDraft = [this](const QUuid& id) { cancelledDrafts.append(id); };
    return made;
  }

  EditorCanvasArea& show(EditorCanvasAreaServices made) {
    area = new EditorCanvasArea(*editor, std::move(made), &window);
    area->setGeometry(window.rect());
    window.show();
    return *area;
  }

  // Declared before the window, which takes the area down with it.
  CanvasPerfMonitor monitor;
  std::optional<QUuid> draft;
  QList<QUuid> cancelledDrafts;
  VornFoundation::HotkeyRegistry registry;
  QWidget window;
  EditorCanvasArea* area = nullptr;
};

TEST_F(EditorCanvasAreaTest, WithoutAPanelTheZoomBarSitsAtTheTrailingEdge) {
  show(services());
  EXPECT_FALSE(area->rightSidePanelState().target);
  EXPECT_EQ(area->metrics().trailingInset, 0);
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 12);
  EXPECT_EQ(area->zoomBar()->geometry().bottom() + 1, 600 - 12);

  editor->canvasState().setCanvasScreenSize({0, 0});
  EXPECT_EQ(area->zoomBar()->screenSize(), QSizeF(1, 1));
}

TEST_F(EditorCanvasAreaTest, TheHoverPointIsClearedWhenThePointerLeaves) {
  show(services());
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseMove(area->board(), QPoint(200, 150));
  ASSERT_TRUE(area->canvasHoverLocation().has_value());
  EXPECT_EQ(*area->canvasHoverLocation(), QPointF(200, 150));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
  EXPECT_FALSE(area->canvasHoverLocation().has_value());
}

TEST_F(EditorCanvasAreaTest, TheRailIsInertDuringAnInputSelectionOrReadOnly) {
  show(services());
  ASSERT_NE(area->leftDock(), nullptr);
  EXPECT_TRUE(area->leftDock()->isEnabled());
  editor->canvasState().setInputSelection(InputSelectionMode{});
  EXPECT_FALSE(area->leftDock()->isEnabled());
  EXPECT_TRUE(area->isLeftDockDimmed());
  editor->canvasState().setInputSelection(std::nullopt);
  EXPECT_TRUE(area->leftDock()->isEnabled());
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  EXPECT_FALSE(area->leftDock()->isEnabled());

  editor->setShowLeftRail(false);
  EXPECT_EQ(area->leftDock(), nullptr);
}

TEST_F(EditorCanvasAreaTest, ADockTargetWithoutAViewIsSkipped) {
  editor->setLibraryPanelOpen(true);
  auto withoutLibrary = services();
  show(withoutLibrary);
  ASSERT_TRUE(area->rightSidePanelState().target);
  EXPECT_EQ(area->rightSidePanelState().target->kind, EditorRightSidePanelTarget::Kind::panel);
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(area->rightSidePanel()->objectName(), QStringLiteral("editor.panel.inspector"));
}

TEST_F(EditorCanvasAreaTest, TheLibraryPanelIsPlacedAndReportsItsFrame) {
  auto made = services();
  int libraries = 0;
  made.libraryPanel = [&libraries](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    ++libraries;
    return new QWidget(parent);
  };
  show(std::move(made));
  EXPECT_FALSE(area->rightSidePanel());
  editor->setLibraryPanelOpen(true);
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(libraries, 1);
  EXPECT_EQ(area->rightSidePanel()->objectName(), QStringLiteral("editor.panel.library"));
  EXPECT_EQ(area->rightSidePanelState().reservedWidth, 368);
  EXPECT_EQ(area->metrics().trailingInset, 368 + 6 + 16);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF(632, 0, 368, 600));
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 368 - 12) << "the zoom bar moves clear of the panel";

  editor->setLibraryPanelOpen(false);
  EXPECT_EQ(area->rightSidePanel(), nullptr);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF());
}

TEST_F(EditorCanvasAreaTest, EscapeCancelsTheDraftTheLayerWasBuiltFor) {
  draft = editorUuid(77);
  show(services());
  area->generationDraftDidChange();
  ASSERT_NE(area->generationLayer(), nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(registry.handle(escape));
  EXPECT_EQ(cancelledDrafts, QList<QUuid>({editorUuid(77)}));

  draft.reset();
  area->generationDraftDidChange();
  EXPECT_EQ(area->generationLayer(), nullptr);
  EXPECT_FALSE(registry.handle(escape));
}

TEST_F(EditorCanvasAreaTest, OpeningATextCardInPlaybackOpensNoFullScreenPreview) {
  show(services());
  CanvasCard text;
  text.id = editorUuid(55);
  text.kind = CardKind::text;
  text.worldSize = {200, 100};
  editor->canvasState().appendCard(text);
  editor->setShowCanvasCompositionPreview(false);

  CanvasBoardWiring::openMediaInPlayback(*editor, text.id);
  EXPECT_EQ(editor->canvasState().previewingCardID(), text.id);
  EXPECT_EQ(editor->canvasPreviewSource(), EditorState::CanvasPreviewSource::selection);
  EXPECT_TRUE(editor->showCanvasCompositionPreview());
  EXPECT_FALSE(editor->fullscreenPreviewCardID());
  EXPECT_EQ(area->previewPane(), nullptr) << "a text card gets no preview pane";
  EXPECT_EQ(area->fullscreenOverlay(), nullptr);

  CanvasBoardWiring::openMediaInPlayback(*editor, editorUuid(kCardID));
  EXPECT_EQ(editor->fullscreenPreviewCardID(), editorUuid(kCardID));
  EXPECT_NE(area->fullscreenOverlay(), nullptr);
}

TEST_F(EditorCanvasAreaTest, PasteIsOffWhileTimelineClipsAreSelected) {
  EXPECT_TRUE(CanvasBoardWiring::isCanvasPasteEnabled(*editor));
  editor->timelineState().setSelectedClipIDs({editorUuid(kClipID)});
  EXPECT_FALSE(CanvasBoardWiring::isCanvasPasteEnabled(*editor));
}

TEST_F(EditorCanvasAreaTest, APanelPutsTheArrowCursorBackOverTheCanvasCursor) {
  editor->setLibraryPanelOpen(true);
  auto made = services();
  made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    return new QWidget(parent);
  };
  show(std::move(made));
  QWidget* panel = area->rightSidePanel();
  ASSERT_NE(panel, nullptr);
  panel->setCursor(Qt::CrossCursor);  // what a tool cursor left behind
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), panel->mapToGlobal(QPointF(20, 20)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(panel, &leave);
  EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor) << "leaving restores nothing";
}

TEST_F(EditorCanvasAreaTest, ClosingTheEditorDuringADockSwapRunsNothing) {
  show(services());
  area->leftDockController()->synchronise(EditorLeftDockPresentation::generationPanel(editorUuid(3)), std::nullopt);
  ASSERT_EQ(scheduler->pendingTimers(), 1u);
  delete area;
  area = nullptr;
  EXPECT_EQ(scheduler->pendingTimers(), 0u);
  scheduler->advance(1000ms);
}

TEST_F(EditorCanvasAreaTest, ASelectedTextCardWidensTheInspectorToWhatTheStageLeaves) {
  CanvasCard text;
  text.id = editorUuid(56);
  text.kind = CardKind::text;
  text.worldSize = {200, 100};
  editor->canvasState().appendCard(text);
  show(services());
  editor->canvasState().setSelectedCardIDs({text.id});
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(area->rightSidePanel()->objectName(), QStringLiteral("editor.panel.inspector"));
  EXPECT_EQ(area->rightSidePanel()->width(), 480) << "a 1,000 stage less 520";
  EXPECT_EQ(area->rightSidePanelState().reservedWidth, 488);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF(1000 - 8 - 480, 8, 480, 600 - 16));

  editor->canvasState().setSelectedCardIDs({});
  EXPECT_EQ(area->rightSidePanel(), nullptr);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF());
}

TEST_F(EditorCanvasAreaTest, TheShellDrivesThePanelTransitionsWhenItOffersThem) {
  QList<std::optional<EditorRightSidePanelTarget>> asked;
  auto made = services();
  made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    return new QWidget(parent);
  };
  made.showRightSidePanel = [&asked](const std::optional<EditorRightSidePanelTarget>& target) { asked.append(target); };
  show(std::move(made));
  ASSERT_EQ(asked.size(), 1) << "once on appearance";
  EXPECT_FALSE(asked.front());

  editor->setLibraryPanelOpen(true);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked.back(), EditorRightSidePanelTarget::library());
  EXPECT_EQ(area->rightSidePanel(), nullptr) << "nothing shows until the shell says so";

  area->setRightSidePanelState({EditorRightSidePanelTarget::library(), true, EditorRightSidePanelExitMode::slide, 368});
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_TRUE(area->rightSidePanel()->isVisible());
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 368 - 12);

  // Replaced: hidden in place, the reserved width kept so the chrome does not jump.
  area->setRightSidePanelState(
      {EditorRightSidePanelTarget::library(), false, EditorRightSidePanelExitMode::replacement, 368});
  EXPECT_FALSE(area->rightSidePanel()->isVisible());
  EXPECT_EQ(area->rightSidePanel()->x(), 1000 - 368);
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 368 - 12);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF());
}

TEST_F(EditorCanvasAreaTest, SearchAndTheReadOutComeAndGoWithTheirSwitches) {
  auto made = services();
  made.perfMonitor = &monitor;
  show(std::move(made));
  EXPECT_EQ(area->perfHUD(), nullptr);
  monitor.setEnabled(true);
  ASSERT_NE(area->perfHUD(), nullptr);
  EXPECT_EQ(area->perfHUD()->geometry().right() + 1, 1000 - 12);
  EXPECT_EQ(area->perfHUD()->geometry().bottom() + 1, 600 - 12);
  EXPECT_TRUE(area->perfHUD()->testAttribute(Qt::WA_TransparentForMouseEvents));
  monitor.setEnabled(false);
  EXPECT_EQ(area->perfHUD(), nullptr);

  EXPECT_EQ(area->searchOverlay(), nullptr);
  editor->openCanvasSearch();
  ASSERT_NE(area->searchOverlay(), nullptr);
  editor->closeCanvasSearch();
  EXPECT_EQ(area->searchOverlay(), nullptr);
}

TEST_F(EditorCanvasAreaTest, ADropImportsFromTheEventLoopAndNotAfterTheEditorIsGone) {
  const qsizetype cards = editor->canvasState().cards().size();
  const qsizetype assets = editor->fullProject().assets.size();
  CanvasBoardWiring::importDroppedFiles(*editor, {QUrl::fromLocalFile(mediaPath)}, QPointF(40, 40));
  EXPECT_EQ(editor->canvasState().cards().size(), cards);
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  // The queued import goes with its editor: the event loop must not reach a destroyed one.
  editor.reset();
  QCoreApplication::processEvents();
}

TEST_F(EditorCanvasAreaTest, OverlaysStackBackToFrontWhateverOrderTheyCameIn) {
  auto made = services();
  made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    return new QWidget(parent);
  };
  show(std::move(made));
  editor->canvasState().setPreviewingCardID(editorUuid(kCardID));
  ASSERT_NE(area->previewPane(), nullptr);
  editor->setLibraryPanelOpen(true);
  ASSERT_NE(area->rightSidePanel(), nullptr);
  const QObjectList& stack = area->children();
  EXPECT_LT(stack.indexOf(area->board()), stack.indexOf(area->leftDock()));
  EXPECT_LT(stack.indexOf(area->leftDock()), stack.indexOf(area->rightSidePanel()));
  EXPECT_LT(stack.indexOf(area->rightSidePanel()), stack.indexOf(area->previewPane()));
  EXPECT_LT(stack.indexOf(area->previewPane()), stack.indexOf(area->zoomBar()));
  EXPECT_EQ(area->previewPane()->options().trailingInset, 368) << "the pane keeps clear of the Library";
}

TEST(MarkerSettingsRulesTest, DrawingToolsAndTheSettingsFollowEachOther) {
  using Tool = CanvasState::CanvasTool;
  using Modifier = MarkerSettingsLifecycleModifier;
  struct ToolCase {
    Tool tool;
    bool visible;
    bool hides;
  };
  const ToolCase toolCases[] = {
      {Tool::eraser, true, false}, {Tool::doodle, true, false},     {Tool::select, true, true},
      {Tool::arrow, true, true},   {Tool::regionBoard, true, true}, {Tool::select, false, false},
  };
  for (const ToolCase& c : toolCases) {
    EXPECT_EQ(Modifier::hidesSettingsAfterToolChange(c.tool, c.visible), c.hides) << int(c.tool) << c.visible;
  }
  struct FlagCase {
    bool visible;
    Tool tool;
    std::optional<Tool> next;
  };
  const FlagCase flagCases[] = {
      {false, Tool::eraser, Tool::select},      {false, Tool::doodle, Tool::select},
      {false, Tool::regionBoard, std::nullopt}, {false, Tool::select, std::nullopt},
      {true, Tool::select, std::nullopt},       {true, Tool::eraser, std::nullopt},
  };
  for (const FlagCase& c : flagCases) {
    EXPECT_EQ(Modifier::toolAfterSettingsChange(c.visible, c.tool), c.next) << c.visible << int(c.tool);
  }
}

TEST_F(EditorCanvasAreaTest, TheMarkerSettingsFollowTheCanvasTool) {
  MarkerSettingsLifecycleModifier lifecycle(*editor);
  CanvasState& canvas = editor->canvasState();
  editor->setMarkerSettingsVisible(true);
  EXPECT_EQ(canvas.activeTool(), CanvasState::CanvasTool::select) << "showing the settings changes no tool";

  // The canvas turns the eraser back into the select tool at once: the settings stay while the eraser stands
  // and go when the select tool follows.
  std::optional<bool> visibleUnderEraser;
  QObject::connect(&canvas, &CanvasState::activeToolChanged, &lifecycle, [&] {
    if (canvas.activeTool() == CanvasState::CanvasTool::eraser) visibleUnderEraser = editor->isMarkerSettingsVisible();
  });
  canvas.setActiveTool(CanvasState::CanvasTool::eraser);
  EXPECT_EQ(visibleUnderEraser, true);
  EXPECT_FALSE(editor->isMarkerSettingsVisible());

  canvas.setActiveTool(CanvasState::CanvasTool::regionBoard);
  editor->setMarkerSettingsVisible(true);
  editor->setMarkerSettingsVisible(false);
  EXPECT_EQ(canvas.activeTool(), CanvasState::CanvasTool::regionBoard);
}

}  // namespace
}  // namespace vorn::test
