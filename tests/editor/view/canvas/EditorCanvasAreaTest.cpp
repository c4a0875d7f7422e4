/*
 * Builds the editor's canvas area in a 1000 × 600 window on an open sample project and checks
 * which panels, overlays and board options follow from the editor's state. A test takes a default
 * set of services, adjusts it, shows the area with it, then changes flags, selection or drafts on
 * the editor and reads the result back from the area's widgets. Most changes show at once; file
 * imports and the import panel wait for the event loop, and timed work waits for the fixture's
 * scheduler or a manual clock. Some cases call the board wiring or the marker rules directly,
 * without an area.
 */
#include "EditorStateFixture.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasZoomControls.h"
#include "canvas/board/DoodleMarkerInspectorCard.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "design/keyboard/Hotkey.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/view/canvas/CanvasBoardWiring.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/canvas/MarkerSettingsLifecycleModifier.h"
#include "editor/view/canvas/MovablePreviewPane.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "inspector/pane/InspectorPaneView.h"
#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"
#include "render/export/ExportScope.h"
#include "support/LogCapture.h"
#include "support/TestUuid.h"

#include <QApplication>
#include <QGuiApplication>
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
  // The project is written to disk before it is opened, and the registry is in the window's
  // environment before a test puts an area in that window.
  void SetUp() override {
    EditorStateFixture::SetUp();
    const Project project = sampleProject();
    writeBundle(project);
    openEditor(project);
    // Runs the timers that fall due in the first three seconds after opening, so they do not go
    // off in the middle of a test. Later ones may still be pending.
    scheduler->advance(3000ms);
    editor->setActiveSection(EditorSection::canvas);
    VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::hotkeyRegistry,
                                         QPointer<VornFoundation::HotkeyRegistry>(&registry));
    window.resize(1000, 600);
  }

  // Leaves the library panel and all inspector factories but the marker card unset; tests that
  // need them add them, and others rely on the gap. Each call makes a new preview session, so
  // areas built one after another do not share one.
  EditorCanvasAreaServices services() {
    EditorCanvasAreaServices made;
    made.scheduler = scheduler;
    // What the area made for itself when it was given none.
    sessions.push_back(std::make_unique<FloatingPreviewCardSession>(FloatingPreviewCardSession::Options{}));
    // The vector owns the session and the services hold a bare pointer. Growth of the vector moves
    // the owning pointers and not the sessions, so earlier pointers stay valid.
    made.previewCardSession = sessions.back().get();
    made.inspectorFactories.markerCard = [](EditorState& state, const QList<double>& presets) -> QWidget* {
      return new DoodleMarkerInspectorCard(state.canvasState(), state.interfaceFlags(), presets);
    };
    // A plain widget stands for the rail, enough for tests of the dock around it.
    // EditorCanvasAreaRailTest puts the real one in its place.
    made.labRail = [](EditorCanvasArea&, QWidget* parent) {
      auto* rail = new QWidget(parent);
      rail->setObjectName(QStringLiteral("test.rail"));
      rail->setMinimumSize(52, 300);
      return rail;
    };
    // Reads the member when asked, so a test can change the draft after the area is built. The
    // area learns of the change through generationDraftDidChange().
    made.activeGenerationDraftID = [this] { return draft; };
    made.cancelGenerationDraft = [this](const QUuid& id) { cancelledDrafts.append(id); };
    return made;
  }

  // The window owns the area and deletes it as a child. No layout is involved: the area takes the
  // window's size once, here, and a test that wants another size resizes the area itself.
  EditorCanvasArea& show(EditorCanvasAreaServices made) {
    area = new EditorCanvasArea(*editor, std::move(made), &window);
    area->setGeometry(window.rect());
    window.show();
    return *area;
  }

  // Declared before the window, which takes the area down with it. The application passes the editor's own
  // monitor (EditorViewObjects::perfMonitor) from makeApplicationCanvasSection in
  // src/app/ApplicationEditorFactories.cpp.
  CanvasPerfMonitor monitor;
  std::vector<std::unique_ptr<FloatingPreviewCardSession>> sessions;
  std::optional<QUuid> draft;
  QList<QUuid> cancelledDrafts;
  VornFoundation::HotkeyRegistry registry;
  QWidget window;
  // Not an owner. A test that deletes the area early sets this back to null.
  EditorCanvasArea* area = nullptr;
};

TEST_F(EditorCanvasAreaTest, WithoutAPanelTheZoomBarSitsAtTheTrailingEdge) {
  show(services());
  EXPECT_FALSE(area->rightSidePanelState().target);
  EXPECT_EQ(area->metrics().trailingInset, 0);
  // QRect::right() is the last pixel inside the rectangle, so adding 1 gives the true edge, 12
  // short of the window's. The same holds for bottom() and for the other edge checks below.
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 12);
  EXPECT_EQ(area->zoomBar()->geometry().bottom() + 1, 600 - 12);

  // An empty canvas size reaches the zoom bar as 1 × 1 and not as zero.
  editor->canvasState().setCanvasScreenSize({0, 0});
  EXPECT_EQ(area->zoomBar()->screenSize(), QSizeF(1, 1));
}

// The inspector's factories are called long after the area is made; each one left empty is logged when it is.
TEST_F(EditorCanvasAreaTest, EmptyInspectorFactoriesAreLoggedWhenTheAreaIsMade) {
  // The capture has to start before the area is built, as the lines are written while it is being
  // made.
  test::LogCapture log;
  show(services());
  const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.editor"));
  for (const char* name : {"subjectContent", "projectSettings", "recipeDock", "modifierPicker"}) {
    EXPECT_EQ(lines.count(QStringLiteral("The editor has no inspectorFactories.%1 to show").arg(QLatin1String(name))),
              1)
        << name;
  }
  EXPECT_EQ(lines.count(QStringLiteral("The editor has no inspectorFactories.markerCard to show")), 0)
      << "a factory that is set";
  // The same gaps can be asked for afterwards, from the services the area kept.
  EXPECT_TRUE(emptyEditorSlots(area->services()).contains(QStringLiteral("inspectorFactories.recipeDock")));
}

TEST_F(EditorCanvasAreaTest, TheHoverPointIsClearedWhenThePointerLeaves) {
  show(services());
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The board's top left is the area's top left, so a point on the board is expected back
  // unchanged as an area point.
  QTest::mouseMove(area->board(), QPoint(200, 150));
  ASSERT_TRUE(area->canvasHoverLocation().has_value());
  EXPECT_EQ(*area->canvasHoverLocation(), QPointF(200, 150));
  // Sent to the area by hand, so the result does not depend on the real pointer leaving the
  // window.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
  EXPECT_FALSE(area->canvasHoverLocation().has_value());
}

// Two separate states switch the dock off. The selection is ended and the dock seen enabled again
// before read-only mode is tried, so each is shown to be enough alone.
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

  // Hiding the rail removes the dock altogether: the accessor gives null, not a hidden or disabled
  // widget.
  editor->interfaceFlags().setShowLeftRail(false);
  EXPECT_EQ(area->leftDock(), nullptr);
}

// The library flag is up before the area exists, but the services have no library factory. The
// target passes over it and settles on the inspector panel, so an open flag without a view leaves
// no empty space.
TEST_F(EditorCanvasAreaTest, ADockTargetWithoutAViewIsSkipped) {
  editor->interfaceFlags().setLibraryPanelOpen(true);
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
  // Counts the calls to show that opening the panel builds one widget and not several.
  made.libraryPanel = [&libraries](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    ++libraries;
    return new QWidget(parent);
  };
  show(std::move(made));
  EXPECT_FALSE(area->rightSidePanel());
  editor->interfaceFlags().setLibraryPanelOpen(true);
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(libraries, 1);
  EXPECT_EQ(area->rightSidePanel()->objectName(), QStringLiteral("editor.panel.library"));
  EXPECT_EQ(area->rightSidePanelState().reservedWidth, 368);
  // The inset is more than the panel's width: 368 + 6 + 16 = 390. The zoom bar below is placed
  // from the reserved 368 and its own margin of 12.
  EXPECT_EQ(area->metrics().trailingInset, 368 + 6 + 16);
  // The panel is flush with the trailing edge: 1000 - 368 = 632, over the full height.
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF(632, 0, 368, 600));
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 368 - 12) << "the zoom bar moves clear of the panel";

  editor->interfaceFlags().setLibraryPanelOpen(false);
  EXPECT_EQ(area->rightSidePanel(), nullptr);
  // Closing also clears the frame kept in the canvas state, so the canvas does not go on avoiding
  // a panel that has gone.
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF());
}

// The id the layer hands to the cancel callback must be the draft's, 77. Once the draft is gone
// and the area is told, the layer is gone too and the same key event is no longer taken.
TEST_F(EditorCanvasAreaTest, EscapeCancelsTheDraftTheLayerWasBuiltFor) {
  draft = uuid(77);
  show(services());
  // The draft comes from a callback the area cannot observe, so each change has to be announced.
  area->generationDraftDidChange();
  ASSERT_NE(area->generationLayer(), nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_TRUE(registry.handle(escape));
  EXPECT_EQ(cancelledDrafts, QList<QUuid>({uuid(77)}));

  draft.reset();
  area->generationDraftDidChange();
  EXPECT_EQ(area->generationLayer(), nullptr);
  EXPECT_FALSE(registry.handle(escape));
}

TEST_F(EditorCanvasAreaTest, OpeningATextCardInPlaybackOpensNoFullScreenPreview) {
  show(services());
  CanvasCard text;
  text.id = uuid(55);
  text.kind = CardKind::text;
  text.worldSize = {200, 100};
  editor->canvasState().appendCard(text);
  // Lowered first, so that finding it raised below proves the call did it.
  editor->interfaceFlags().setShowCanvasCompositionPreview(false);

  // A text card becomes the previewed card and the composition preview is switched on, but neither
  // the pane nor the full-screen overlay appears. The media card further down does open the
  // overlay.
  CanvasBoardWiring::openMediaInPlayback(*editor, text.id);
  EXPECT_EQ(editor->canvasState().previewingCardID(), text.id);
  EXPECT_EQ(editor->interfaceFlags().canvasPreviewSource(), EditorInterfaceFlags::CanvasPreviewSource::selection);
  EXPECT_TRUE(editor->interfaceFlags().showCanvasCompositionPreview());
  EXPECT_FALSE(editor->fullscreenPreviewCardID());
  EXPECT_EQ(area->previewPane(), nullptr) << "a text card gets no preview pane";
  EXPECT_EQ(area->fullscreenOverlay(), nullptr);

  CanvasBoardWiring::openMediaInPlayback(*editor, uuid(kCardID));
  EXPECT_EQ(editor->fullscreenPreviewCardID(), uuid(kCardID));
  EXPECT_NE(area->fullscreenOverlay(), nullptr);
}

TEST_F(EditorCanvasAreaTest, PasteIsOffWhileTimelineClipsAreSelected) {
  EXPECT_TRUE(CanvasBoardWiring::isCanvasPasteEnabled(*editor));
  // Clips selected in the timeline are enough to turn the canvas paste off, with no canvas
  // selection involved.
  editor->timelineState().setSelectedClipIDs({uuid(kClipID)});
  EXPECT_FALSE(CanvasBoardWiring::isCanvasPasteEnabled(*editor));
}

// The override cursor is a stack shared by the whole application. Each case pushes a resize
// cursor, moves over the panel, and expects the arrow both then and after leaving.
TEST_F(EditorCanvasAreaTest, TheSidePanelsPutTheArrowBackOverALingeringCursor) {
  const struct {
    const char* name;
    bool library;
  } cases[] = {{"library panel", true}, {"inspector card", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = services();
    made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
      return new QWidget(parent);
    };
    editor->interfaceFlags().setLibraryPanelOpen(c.library);
    // The library case selects no card; the other selects one, which is what brings up the
    // inspector while the library is closed.
    editor->canvasState().setSelectedCardIDs(c.library ? QSet<QUuid>{} : QSet<QUuid>{uuid(kCardID)});
    show(std::move(made));
    QWidget* panel = area->rightSidePanel();
    ASSERT_NE(panel, nullptr);
    QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);  // what a divider's drag left behind
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), panel->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the panel, so neither the real pointer's position nor window activation
    // matters.
    QApplication::sendEvent(panel, &move);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor) << "leaving restores nothing";
    // Takes off the cursor pushed above, so the next case starts from its own.
    QGuiApplication::restoreOverrideCursor();
    // The next case builds its area in the same window, so this one has to go first.
    delete area;
    area = nullptr;
  }
}

// Goes through the options the area gives its board. Some are functions that look at the editor
// when called; others are plain values the area has to renew when something changes. The checks
// tell the two apart.
TEST_F(EditorCanvasAreaTest, TheBoardTakesTheEditorsArgumentsAndActions) {
  auto made = services();
  made.perfMonitor = &monitor;
  show(std::move(made));
  CanvasBoard& board = *area->board();
  const CanvasBoard::Options& options = board.options();
  EXPECT_EQ(&board.perfMonitor(), &monitor);
  EXPECT_FALSE(options.showsPerfHUD) << "the area shows its own read-out";
  EXPECT_EQ(options.editor, editor.get());
  EXPECT_NE(board.keyMonitor(), nullptr) << "the shown board routes the editor's Delete key";

  ASSERT_TRUE(options.assetURLResolver);
  EXPECT_EQ(options.assetURLResolver(uuid(kAssetID)), QUrl::fromLocalFile(mediaPath));
  // An id without an asset gives no URL at all, not an empty one.
  EXPECT_EQ(options.assetURLResolver(uuid(999)), std::nullopt);

  ASSERT_TRUE(options.isCanvasPasteEnabled);
  EXPECT_TRUE(options.isCanvasPasteEnabled());
  editor->timelineState().setSelectedClipIDs({uuid(kClipID)});
  EXPECT_FALSE(options.isCanvasPasteEnabled()) << "read when asked, not when the board was built";

  // A plain value, unlike the paste check above: it turns true only after the area hears of the
  // draft and updates the board's options.
  EXPECT_FALSE(options.isGenerationPanelOpen);
  draft = uuid(77);
  area->generationDraftDidChange();
  EXPECT_TRUE(board.options().isGenerationPanelOpen);

  ASSERT_TRUE(options.onContextExportCard);
  options.onContextExportCard(uuid(kCardID));
  EXPECT_EQ(editor->exports().pendingExportScope(), ExportScope::canvasCard(uuid(kCardID)));
  ASSERT_TRUE(options.canContextSaveGeneratedToLibrary);
  EXPECT_FALSE(options.canContextSaveGeneratedToLibrary(uuid(999))) << "no such card";
  EXPECT_TRUE(options.onContextSaveGeneratedToLibrary);

  // The count is taken before the call, so the check shows that exactly one card was added and
  // that it is the last in the list.
  ASSERT_TRUE(options.onContextNewGenerationAt);
  const qsizetype cards = editor->canvasState().cards().size();
  options.onContextNewGenerationAt(CardKind::stickyNote, QPointF(120, 80));
  ASSERT_EQ(editor->canvasState().cards().size(), cards + 1);
  EXPECT_EQ(editor->canvasState().cards().last().kind, CardKind::stickyNote);
}

// The world point is (point - offset) / zoom, with the zoom held between 0.15 and 2 first. For
// zoom 0.1 that gives (60 - 30) / 0.15 = 200 and (50 - 20) / 0.15 = 200; for zoom 3 it gives 400 /
// 2 = 200 and 100 / 2 = 50.
TEST_F(EditorCanvasAreaTest, ACardCreatedAtAnAreaPointLandsUnderItAtTheClampedZoom) {
  const struct {
    const char* name;
    CardKind kind;
    double zoom;
    QPointF offset;
    QPointF point;
    QPointF world;
  } cases[] = {
      {"sticky note at zoom 1", CardKind::stickyNote, 1, {0, 0}, {300, 200}, QPointF(300, 200)},
      {"zoom 0.1 converts at 0.15", CardKind::stickyNote, 0.1, {30, 20}, {60, 50}, QPointF(200, 200)},
      {"zoom 3 converts at 2", CardKind::stickyNote, 3, {0, 0}, {400, 100}, QPointF(200, 50)},
      {"a video opens a draft there", CardKind::video, 3, {0, 0}, {400, 100}, QPointF(200, 50)},
      {"a text card likewise", CardKind::text, 1, {0, 0}, {300, 200}, QPointF(300, 200)},
  };
  CanvasState& canvas = editor->canvasState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.setViewportZoom(c.zoom);
    canvas.setViewportOffset(c.offset);
    // Cards pile up from case to case, so each case compares with its own starting count.
    const qsizetype before = canvas.cards().size();
    EXPECT_TRUE(CanvasBoardWiring::createCard(*editor, c.kind, c.point));
    // Kinds other than a sticky note add no card yet: the call still returns true, but what it
    // leaves is a generation draft of that kind at the converted point.
    if (c.kind != CardKind::stickyNote) {
      EXPECT_EQ(canvas.cards().size(), before);
      ASSERT_TRUE(editor->generation().activeGenerationDraft());
      EXPECT_EQ(editor->generation().activeGenerationDraft()->kind, c.kind);
      EXPECT_NEAR(editor->generation().activeGenerationDraft()->worldPosition.x, c.world.x(), 1e-9);
      EXPECT_NEAR(editor->generation().activeGenerationDraft()->worldPosition.y, c.world.y(), 1e-9);
      continue;
    }
    ASSERT_EQ(canvas.cards().size(), before + 1);
    const CanvasCard note = canvas.cards().last();
    EXPECT_EQ(note.kind, CardKind::stickyNote);
    EXPECT_NEAR(note.worldPosition.x, c.world.x(), 1e-9);
    EXPECT_NEAR(note.worldPosition.y, c.world.y(), 1e-9);
    EXPECT_EQ(note.worldSize.width, 306);
    EXPECT_EQ(note.worldSize.height, 268);
    EXPECT_EQ(note.label, QStringLiteral("Note"));
    // The selection holds the new note and nothing else, so whatever was selected before is
    // dropped.
    EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{note.id});
    EXPECT_EQ(canvas.editingCardID(), note.id) << "the new note opens for typing";
  }

  // Read-only mode is set last, as the cases above need an editor that accepts cards. The refusal
  // shows in the return value as well as in the count.
  editor->setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  const qsizetype before = canvas.cards().size();
  EXPECT_FALSE(CanvasBoardWiring::createCard(*editor, CardKind::stickyNote, QPointF(300, 200)));
  EXPECT_EQ(canvas.cards().size(), before) << "a read-only project takes no note";
}

// The area's own floating lab rail, its import panel answered by the test.
class EditorCanvasAreaRailTest : public EditorCanvasAreaTest {
 protected:
  // Swaps the placeholder rail for the real one. The import panel is replaced by a counter that
  // returns no files, so no dialog opens and nothing is imported.
  FloatingLabRail& showWithRail() {
    auto made = services();
    made.labRail = EditorCanvasArea::floatingLabRail([this](const RailImportPanelRequest&) {
      ++importPanels;
      return QList<QUrl>{};
    });
    show(std::move(made));
    // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_NE(area->labRail(), nullptr);
    return *area->labRail();
  }

  int importPanels = 0;
};

// The rail does not track the pointer or the size itself here: the events go to the board and the
// area, and the rail is expected to be told.
TEST_F(EditorCanvasAreaRailTest, TheRailFollowsTheAreasPointerAndHeight) {
  FloatingLabRail& rail = showWithRail();
  EXPECT_TRUE(area->leftDock()->isAncestorOf(&rail));
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A point no other test moves to: the pointer stays where the last test left it.
  QTest::mouseMove(area->board(), QPoint(240, 170));
  EXPECT_EQ(rail.pointerInCanvas(), QPointF(240, 170));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(area, &leave);
  EXPECT_EQ(rail.pointerInCanvas(), std::nullopt);

  EXPECT_EQ(rail.railScale(), 1);
  // The scale goes by the height: 600 leaves the rail at full size, 272 brings it down to half.
  area->resize(1000, 272);
  EXPECT_EQ(rail.railScale(), 0.5);
}

// One rail is dragged four times: a note, a video, a recording, and a note whose dock vanishes
// halfway. After each of them the board must be ready for the next drag.
TEST_F(EditorCanvasAreaRailTest, ARailDragArmsTheBoardAndItsDropCreatesUnderThePointer) {
  FloatingLabRail& rail = showWithRail();
  CanvasState& canvas = editor->canvasState();
  canvas.setViewportZoom(0.5);
  canvas.setViewportOffset({100, 0});
  const qsizetype before = canvas.cards().size();
  const RailAction note = RailAction::create(CardKind::stickyNote);
  // The first argument is how far the drag has moved, the second where the pointer is in the area.
  // The drop below uses the same point.
  rail.dragChanged(QSizeF(10, 0), QPointF(300, 200), note);
  EXPECT_TRUE(area->board()->options().isRailDragArmed);
  // The editor holds the drag the rail runs, pointer included.
  const EditorInterfaceFlags::RailDrag expected{CardKind::stickyNote, EditorInterfaceFlags::RailDrag::Intent::create,
                                                QPointF(300, 200)};
  EXPECT_EQ(editor->interfaceFlags().railDrag(), expected);
  rail.dragEnded(QPointF(300, 200), note);
  EXPECT_FALSE(area->board()->options().isRailDragArmed);
  EXPECT_EQ(editor->interfaceFlags().railDrag(), std::nullopt);
  ASSERT_EQ(canvas.cards().size(), before + 1);
  EXPECT_EQ(canvas.cards().last().kind, CardKind::stickyNote);
  // Converted with the offset and zoom set above: (300 - 100) / 0.5 = 400 across and (200 - 0) /
  // 0.5 = 400 down.
  EXPECT_NEAR(canvas.cards().last().worldPosition.x, 400, 1e-9);
  EXPECT_NEAR(canvas.cards().last().worldPosition.y, 400, 1e-9);

  // A refused kind leaves neither a card nor the drop look behind.
  const RailAction video = RailAction::create(CardKind::video);
  rail.dragChanged(QSizeF(10, 0), QPointF(300, 200), video);
  rail.dragEnded(QPointF(300, 200), video);
  EXPECT_EQ(canvas.cards().size(), before + 1);
  EXPECT_FALSE(area->board()->options().isRailDragArmed);
  EXPECT_EQ(rail.dragGhost(), nullptr);

  // The record tile opens the canvas recorder where it lands.
  const RailAction record = RailAction::record();
  rail.dragChanged(QSizeF(10, 0), QPointF(300, 200), record);
  rail.dragEnded(QPointF(300, 200), record);
  EXPECT_NE(editor->canvasRecordingSession().phase(), CanvasVoiceRecordingSession::Phase::idle);
  // Ends the recording the drop began, so it does not run on into the next step.
  editor->canvasRecordingSession().cancel();

  // A dock that goes mid-drag disarms the board.
  rail.dragChanged(QSizeF(10, 0), QPointF(300, 200), note);
  ASSERT_TRUE(area->board()->options().isRailDragArmed);
  // Asserted before the rail is hidden; without a drag under way, the checks after it would pass
  // for nothing.
  ASSERT_TRUE(editor->interfaceFlags().railDrag());
  EXPECT_EQ(editor->interfaceFlags().railDrag()->intent, EditorInterfaceFlags::RailDrag::Intent::create);
  // No dragEnded() follows: removing the dock has to clear both the board's armed state and the
  // editor's record of the drag.
  editor->interfaceFlags().setShowLeftRail(false);
  EXPECT_FALSE(area->board()->options().isRailDragArmed);
  EXPECT_EQ(editor->interfaceFlags().railDrag(), std::nullopt);
}

// The flag is a request and the panel runs later, from the event loop. The running count of panels
// shows that one request never opens two, even when the rail's button and the flag are both
// involved.
TEST_F(EditorCanvasAreaRailTest, TheImporterFlagRunsTheRailsPanelOnceFromTheEventLoop) {
  FloatingLabRail& rail = showWithRail();
  editor->interfaceFlags().setImporterPresented(true);
  EXPECT_EQ(importPanels, 0) << "not inside the flag's notification";
  QCoreApplication::processEvents();
  EXPECT_EQ(importPanels, 1);
  EXPECT_FALSE(editor->interfaceFlags().isImporterPresented()) << "the finished panel lowers the flag";

  // The rail's own button raises the flag itself: one panel, not a second from the flag.
  rail.presentImporter();
  QCoreApplication::processEvents();
  EXPECT_EQ(importPanels, 2);
  EXPECT_FALSE(editor->interfaceFlags().isImporterPresented());

  // Asked for while the dock showed no rail: the rail that comes back runs it.
  editor->interfaceFlags().setShowLeftRail(false);
  editor->interfaceFlags().setImporterPresented(true);
  QCoreApplication::processEvents();
  // The request is neither lost nor run without a rail: the count stays at 2 until the dock is
  // back.
  EXPECT_EQ(importPanels, 2);
  editor->interfaceFlags().setShowLeftRail(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(importPanels, 3);
  EXPECT_FALSE(editor->interfaceFlags().isImporterPresented());
}

// Only the area is deleted; the editor stays open. What is checked is that the wait begun by the
// dock swap is cancelled along with the area.
TEST_F(EditorCanvasAreaTest, ClosingTheEditorDuringADockSwapRunsNothing) {
  show(services());
  // The editor keeps waits of its own (the memory release after opening): only the swap's wait is counted.
  const std::size_t editorsOwn = scheduler->pendingTimers();
  // Asking the controller for another dock than the one shown starts a swap, which adds exactly
  // one timer.
  area->leftDockController()->synchronise(EditorLeftDockPresentation::generationPanel(uuid(3)), std::nullopt);
  ASSERT_EQ(scheduler->pendingTimers(), editorsOwn + 1);
  delete area;
  area = nullptr;
  EXPECT_EQ(scheduler->pendingTimers(), editorsOwn);
  // Moves time forward past the swap, so a callback that had outlived the area would run now.
  scheduler->advance(1000ms);
}

TEST_F(EditorCanvasAreaTest, ASelectedTextCardWidensTheInspectorToWhatTheStageLeaves) {
  CanvasCard text;
  text.id = uuid(56);
  text.kind = CardKind::text;
  text.worldSize = {200, 100};
  editor->canvasState().appendCard(text);
  show(services());
  editor->canvasState().setSelectedCardIDs({text.id});
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(area->rightSidePanel()->objectName(), QStringLiteral("editor.panel.inspector"));
  // The card floats 8 from the edges. The stage keeps 520, which leaves 1000 - 520 = 480 for the
  // card, and the reserved width adds the gap: 480 + 8 = 488. The frame therefore starts at 1000 -
  // 8 - 480 = 512 and is 600 - 16 = 584 high.
  EXPECT_EQ(area->rightSidePanel()->width(), 480) << "a 1,000 stage less 520";
  EXPECT_EQ(area->rightSidePanelState().reservedWidth, 488);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF(1000 - 8 - 480, 8, 480, 600 - 16));

  // With nothing selected the inspector has no subject, so the panel goes and its frame is
  // cleared.
  editor->canvasState().setSelectedCardIDs({});
  EXPECT_EQ(area->rightSidePanel(), nullptr);
  EXPECT_EQ(editor->canvasState().inspectorFrameInCanvas, QRectF());
}

// With showRightSidePanel set, the area only asks for a target and waits. The panel appears, or
// hides, when setRightSidePanelState() is called from outside.
TEST_F(EditorCanvasAreaTest, TheShellDrivesThePanelTransitionsWhenItOffersThem) {
  VornFoundation::ManualAnimationClock clock;
  QList<std::optional<EditorRightSidePanelTarget>> asked;
  auto made = services();
  made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    return new QWidget(parent);
  };
  made.showRightSidePanel = [&asked](const std::optional<EditorRightSidePanelTarget>& target) { asked.append(target); };
  show(std::move(made));
  // The first request comes as the area is built and carries no target, since no panel is wanted
  // yet.
  ASSERT_EQ(asked.size(), 1) << "once on appearance";
  EXPECT_FALSE(asked.front());

  editor->interfaceFlags().setLibraryPanelOpen(true);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked.back(), EditorRightSidePanelTarget::library());
  EXPECT_EQ(area->rightSidePanel(), nullptr) << "nothing shows until the shell says so";

  area->setRightSidePanelState({EditorRightSidePanelTarget::library(), true, EditorRightSidePanelExitMode::slide, 368});
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_TRUE(area->rightSidePanel()->isVisible());
  // Carries the animation to its end without real waiting, so the zoom bar is measured at rest.
  clock.advanceBy(1000);
  EXPECT_EQ(area->zoomBar()->geometry().right() + 1, 1000 - 368 - 12);

  // Replaced: hidden in place, the reserved width kept so the chrome does not jump.
  area->setRightSidePanelState(
      {EditorRightSidePanelTarget::library(), false, EditorRightSidePanelExitMode::replacement, 368});
  clock.advanceBy(1000);
  // The panel still exists after a replacement, hidden at its old place, 1000 - 368 = 632. The
  // zoom bar stays put as well, yet the canvas frame is already empty, because nothing visible
  // covers the canvas.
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
  // The area reacts to the monitor itself: no call on the area is needed for the read-out to come
  // or go.
  monitor.setEnabled(true);
  ASSERT_NE(area->perfHUD(), nullptr);
  EXPECT_EQ(area->perfHUD()->geometry().right() + 1, 1000 - 12);
  EXPECT_EQ(area->perfHUD()->geometry().bottom() + 1, 600 - 12);
  // The read-out lies over the canvas, so mouse events have to pass through it.
  EXPECT_TRUE(area->perfHUD()->testAttribute(Qt::WA_TransparentForMouseEvents));
  monitor.setEnabled(false);
  EXPECT_EQ(area->perfHUD(), nullptr);

  EXPECT_EQ(area->searchOverlay(), nullptr);
  editor->openCanvasSearch();
  ASSERT_NE(area->searchOverlay(), nullptr);
  editor->closeCanvasSearch();
  EXPECT_EQ(area->searchOverlay(), nullptr);
}

// No area is built; the wiring works on the editor alone. The counts right after the call show
// that nothing is imported before it returns.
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

// The preview pane is opened before the side panel, yet has to end up above it. Opening them in
// the order of the stack would not tell a sorted stack from one that simply adds at the end.
TEST_F(EditorCanvasAreaTest, OverlaysStackBackToFrontWhateverOrderTheyCameIn) {
  auto made = services();
  made.libraryPanel = [](std::function<void(const LibraryItem&)>, std::function<void()>, QWidget* parent) {
    return new QWidget(parent);
  };
  show(std::move(made));
  editor->canvasState().setPreviewingCardID(uuid(kCardID));
  ASSERT_NE(area->previewPane(), nullptr);
  editor->interfaceFlags().setLibraryPanelOpen(true);
  ASSERT_NE(area->rightSidePanel(), nullptr);
  // Qt paints sibling widgets in the order of this list, so a higher index lies further in front.
  const QObjectList& stack = area->children();
  EXPECT_LT(stack.indexOf(area->board()), stack.indexOf(area->leftDock()));
  EXPECT_LT(stack.indexOf(area->leftDock()), stack.indexOf(area->rightSidePanel()));
  EXPECT_LT(stack.indexOf(area->rightSidePanel()), stack.indexOf(area->previewPane()));
  EXPECT_LT(stack.indexOf(area->previewPane()), stack.indexOf(area->zoomBar()));
  EXPECT_EQ(area->previewPane()->options().trailingInset, 368) << "the pane keeps clear of the Library";
}

// These rules are static functions of their arguments, so the tables need neither an editor nor
// the fixture.
TEST(MarkerSettingsRulesTest, DrawingToolsAndTheSettingsFollowEachOther) {
  using Tool = CanvasState::CanvasTool;
  using Modifier = MarkerSettingsLifecycleModifier;
  struct ToolCase {
    Tool tool;
    bool visible;
    bool hides;
  };
  // The eraser and the doodle tool keep the settings open. Any of the other tools listed closes
  // them, but only if they are showing: select with hidden settings has nothing to hide.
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
  // An empty result means that the tool stays as it is. Hiding the settings sends the eraser and
  // the doodle tool back to select; showing them changes no tool.
  const FlagCase flagCases[] = {
      {false, Tool::eraser, Tool::select},      {false, Tool::doodle, Tool::select},
      {false, Tool::regionBoard, std::nullopt}, {false, Tool::select, std::nullopt},
      {true, Tool::select, std::nullopt},       {true, Tool::eraser, std::nullopt},
  };
  for (const FlagCase& c : flagCases) {
    EXPECT_EQ(Modifier::toolAfterSettingsChange(c.visible, c.tool), c.next) << c.visible << int(c.tool);
  }
}

// Here the same rules run through signals, with the lifecycle object listening to the canvas state
// and the flags for as long as it lives.
TEST_F(EditorCanvasAreaTest, TheMarkerSettingsFollowTheCanvasTool) {
  MarkerSettingsLifecycleModifier lifecycle(editor->canvasState(), editor->interfaceFlags());
  CanvasState& canvas = editor->canvasState();
  editor->interfaceFlags().setMarkerSettingsVisible(true);
  EXPECT_EQ(canvas.activeTool(), CanvasState::CanvasTool::select) << "showing the settings changes no tool";

  // The canvas turns the eraser back into the select tool at once: the settings stay while the eraser stands
  // and go when the select tool follows.
  std::optional<bool> visibleUnderEraser;
  // Connected after the lifecycle object was built, so its own handling of the signal comes first
  // and this sees the outcome. With that object as context, the connection ends when it is
  // destroyed.
  QObject::connect(&canvas, &CanvasState::activeToolChanged, &lifecycle, [&] {
    if (canvas.activeTool() == CanvasState::CanvasTool::eraser)
      visibleUnderEraser = editor->interfaceFlags().isMarkerSettingsVisible();
  });
  canvas.setActiveTool(CanvasState::CanvasTool::eraser);
  // An empty value would mean the eraser was never seen as the active tool, so this checks that it
  // was, and that the settings were showing then.
  EXPECT_EQ(visibleUnderEraser, true);
  EXPECT_FALSE(editor->interfaceFlags().isMarkerSettingsVisible());

  // The region board is no drawing tool: hiding the settings must leave it active, where the
  // eraser or doodle tool would give way to select.
  canvas.setActiveTool(CanvasState::CanvasTool::regionBoard);
  editor->interfaceFlags().setMarkerSettingsVisible(true);
  editor->interfaceFlags().setMarkerSettingsVisible(false);
  EXPECT_EQ(canvas.activeTool(), CanvasState::CanvasTool::regionBoard);
}

}  // namespace
}  // namespace vorn::test
