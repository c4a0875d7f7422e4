/*
 * Runs the editor view against the fixture's manual scheduler and, where motion matters, a manual
 * animation clock, so waits and fades move only by the amounts a test names. The tests follow a
 * view from its placeholder frame through making its state, loading a project and choosing a
 * section to closing the editor. Others change the editor state directly and check how the view's
 * holders, flags and shortcuts respond. Remembered sections pass through the fixture's settings
 * file, and the fixture's active pointer and statesMade counter show which editor is current and
 * how many were made.
 */
#include "CanvasTestCards.h"
#include "EditorViewFixture.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/keyboard/Hotkey.h"
#include "editor/CanvasEnvironment.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/view/EditorEntryItemPresentation.h"
#include "storage/ProjectDocumentIO.h"
#include "support/LogCapture.h"
#include "support/TestUuid.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPixmap>
#include <QSequentialAnimationGroup>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::EditorViewFixture;
using test::FakeLease;
using test::uuid;

TEST_F(EditorViewFixture, TheFirstFrameIsThePlaceholderAndTheStateIsMadeOnce) {
  // Built directly instead of through open(), which would make the state at once and leave no
  // placeholder frame to look at.
  EditorView view(project, EditorEntryTransition::none(), false, services(), factories());
  view.resize(200, 120);
  view.show();
  // Before the opening step has run: nothing but the bar background.
  EXPECT_EQ(view.state(), nullptr);
  EXPECT_EQ(view.shell(), nullptr);
  const QImage first = view.grab().toImage();
  EXPECT_EQ(first.pixelColor(0, 0).rgb(), QColor::fromRgbF(0.094f, 0.090f, 0.086f).rgb());
  // The far corner of the 200 by 120 view; matching the first pixel, it shows that the background
  // reaches across the whole frame.
  EXPECT_EQ(first.pixelColor(199, 119).rgb(), first.pixelColor(0, 0).rgb());

  // The opening step waits in the event loop, so this call is what lets the state and the shell
  // come into being.
  QCoreApplication::processEvents();
  EditorState* made = view.state();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(view.shell(), nullptr);
  EXPECT_EQ(view.shell()->objectName(), "editor.shell");
  EXPECT_EQ(active, made);
  // A repeated request must hand back the existing state. A second one would raise statesMade to 2
  // and lose whatever the first held.
  view.ensureEditorState();
  EXPECT_EQ(view.state(), made);
  EXPECT_EQ(statesMade, 1);
}

// The entry's fade draws the screen it reveals from a picture of the view, which stays hidden until the fade ends:
// that first frame is the placeholder, the state is made right after it and its first load asked for then, once;
// the editor becomes the active one when the view is shown.
TEST_F(EditorViewFixture, AViewDrawnBeforeItIsShownMakesItsStateAndAsksForTheFirstLoadOnce) {
  Project stored;
  // The stored project shares the stub's id, while its revision id exists only in the bundle.
  // Finding that revision in the state later proves that the contents came from disk.
  stored.id = project.id;
  stored.revisionID = uuid(2);
  stored.name = project.name;
  stored.createdAt = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
  stored.modifiedAt = stored.createdAt;
  const QString bundle = dir.path(QStringLiteral("Sample.vornproj"));
  ProjectDocumentIO::writeNewBundle(stored, bundle);
  project.url = QUrl::fromLocalFile(bundle);
  // Keeps the bundle read pending until runBackground(), so the test decides when the read happens
  // relative to the initial wait.
  scheduler->holdBackground = true;

  EditorView view(project, EditorEntryTransition::none(), true, services(), factories());
  view.resize(200, 120);
  QPixmap picture(view.size());
  // Paints the view without showing it. The paint alone must be enough to queue the opening step,
  // as no show event has arrived.
  view.render(&picture);
  EXPECT_EQ(picture.toImage().pixelColor(0, 0).rgb(), QColor::fromRgbF(0.094f, 0.090f, 0.086f).rgb());
  EXPECT_EQ(view.state(), nullptr);
  QCoreApplication::processEvents();
  EditorState* made = view.state();
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(active, nullptr) << "an editor becomes the active one when it is on screen";
  EXPECT_TRUE(made->isLoadingProject());

  // The bundle is read for the first load while the state's 0.34 s wait runs, as the entrance plays; the load starts
  // once the wait is over, whether or not the view is on screen by then, and takes that read.
  scheduler->runBackground();
  // Stops 1 ms short of the delay, at 339 ms of the 340. The read is already done by now, so a
  // load that did not honour the wait would have left the preparing phase.
  scheduler->advance(EditorState::kInitialLoadDelay - 1ms);
  EXPECT_EQ(made->projectLoadPhase(), EditorState::ProjectLoadPhase::preparing);
  EXPECT_TRUE(made->isLoadingProject());
  // Shown before the wait is over: the editor is active now, and no second load is asked for.
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(active, made);
  scheduler->advance(1ms);
  EXPECT_FALSE(made->isLoadingProject()) << "the load did not take the read made during its wait";
  EXPECT_EQ(made->fullProject().revisionID, stored.revisionID);
  // Leaves ample time for a second load to turn up, had showing the view asked for one. The state,
  // its revision and the count of states made must all come out unchanged.
  scheduler->advance(EditorState::kInitialLoadDelay);
  scheduler->advance(5s);
  scheduler->runBackground();
  EXPECT_FALSE(made->isLoadingProject());
  EXPECT_EQ(made->fullProject().revisionID, stored.revisionID);
  EXPECT_EQ(view.state(), made);
  EXPECT_EQ(statesMade, 1);
}

// A view that goes while its screen was still fading in, never shown, closes the editor it made.
TEST_F(EditorViewFixture, AViewThatGoesBeforeItWasShownClosesTheEditorItMade) {
  auto view = std::make_unique<EditorView>(project, EditorEntryTransition::none(), true, services(), factories());
  view->resize(200, 120);
  QPixmap picture(view->size());
  view->render(&picture);
  QCoreApplication::processEvents();
  ASSERT_NE(view->state(), nullptr);
  bool closed = false;
  QObject::connect(view->state(), &EditorState::isClosedChanged, [&] { closed = true; });
  // Destroys the view while the closed flag that the slot writes to is still in scope. The state
  // goes with the view, so the flag is the only thing left to check.
  view.reset();
  EXPECT_TRUE(closed);
  EXPECT_EQ(active, nullptr);
}

// Missing pieces that sit inside another slot (the cloud's actions in the factories) are called long after the
// shell is built; each is logged once, when the shell is, the way a missing piece is.
TEST_F(EditorViewFixture, EmptyNestedSlotsAreLoggedOnceWhenTheShellIsBuilt) {
  test::LogCapture log;
  EditorViewFactories made = factories();
  // Starts from an empty set of cloud slots and fills in one, so the same log shows both outcomes:
  // a line for each slot left empty and none for signIn.
  made.cloud = EditorCloudServices();
  made.cloud.signIn = [] {};
  EditorView view(project, EditorEntryTransition::none(), false, services(), std::move(made));
  view.ensureEditorState();
  ASSERT_NE(view.shell(), nullptr);
  // Asks again on purpose. Counts of exactly 1 below show that a repeated call does not log the
  // empty slots a second time.
  view.ensureEditorState();
  const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.editor"));
  EXPECT_EQ(lines.count(QStringLiteral("The editor has no cloud.revealFile to show")), 1);
  EXPECT_EQ(lines.count(QStringLiteral("The editor has no cloud.isSignedIn to show")), 1);
  EXPECT_EQ(lines.count(QStringLiteral("The editor has no cloud.signIn to show")), 0) << "a slot that is set";
  EXPECT_FALSE(emptyEditorSlots(view.factories()).contains(QStringLiteral("cloud.signIn")));
}

// A table over three things: whether the project has a bundle, what was remembered, and whether
// the choice must wait for the load. Without a bundle the remembered "editor" is ignored and the
// canvas opens. With one, a known name is taken at once, while an unknown name such as "timeline",
// or none, opens the canvas for now and leaves the decision to the loaded project.
TEST_F(EditorViewFixture, TheRememberedSectionChoosesWhereTheProjectOpens) {
  const QString key =
      QStringLiteral("vorn.editor.workspace-section.v1.") + project.id.toString(QUuid::WithoutBraces).toUpper();
  struct Case {
    bool hasURL;
    std::optional<QString> remembered;
    EditorSection opensOn;
    bool resolvesAfterLoad;
  };
  const Case cases[] = {
      {false, QStringLiteral("editor"), EditorSection::canvas, false},
      {true, QStringLiteral("editor"), EditorSection::editor, false},
      {true, QStringLiteral("canvas"), EditorSection::canvas, false},
      {true, QStringLiteral("timeline"), EditorSection::canvas, true},
      {true, std::nullopt, EditorSection::canvas, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasURL << " " << c.remembered.value_or("-").toStdString());
    // The previous case may have written its own choice under the same key, so each one starts
    // from empty settings.
    defaults->clear();
    if (c.remembered) defaults->setValue(key, *c.remembered);
    project.url =
        c.hasURL ? std::optional(QUrl::fromLocalFile(dir.path(QStringLiteral("Sample.vornproj")))) : std::nullopt;
    auto view = open();
    EXPECT_EQ(view->state()->activeSection(), c.opensOn);
    EXPECT_EQ(view->state()->shouldResolveWorkspaceSectionAfterLoad(), c.resolvesAfterLoad);
    // Without a bundle nothing is ever written; with one the choice is written at once.
    const EditorSection other = c.opensOn == EditorSection::canvas ? EditorSection::editor : EditorSection::canvas;
    view->selectSection(other);
    EXPECT_EQ(view->state()->activeSection(), other);
    // With a bundle the newly selected section replaces the stored value. Without one the stored
    // value stays as the case set it, and a missing value reads as an empty string.
    EXPECT_EQ(defaults->value(key).toString(), c.hasURL ? toString(other) : c.remembered.value_or(QString()));
  }
}

// Carries the undecided case through a real load: a timeline with one two-second text clip
// resolves to the editor section, an empty timeline to the canvas. Until the load ends the canvas
// is shown in both.
TEST_F(EditorViewFixture, AnUnknownRememberedSectionIsResolvedByTheLoadedTimeline) {
  const QString key =
      QStringLiteral("vorn.editor.workspace-section.v1.") + project.id.toString(QUuid::WithoutBraces).toUpper();
  for (const bool hasClip : {true, false}) {
    SCOPED_TRACE(hasClip);
    Project stored;
    stored.id = project.id;
    stored.revisionID = uuid(2);
    stored.name = project.name;
    stored.createdAt = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
    stored.modifiedAt = stored.createdAt;
    if (hasClip) {
      Track track;
      track.id = uuid(3);
      Clip clip;
      clip.id = uuid(4);
      clip.kind = ClipKind::text;
      clip.duration = 2;
      track.clips = {clip};
      stored.timeline.tracks = {track};
    }
    // A bundle of its own for each pass, so the second project is not written over the first.
    const QString bundle = dir.path(hasClip ? QStringLiteral("WithClip.vornproj") : QStringLiteral("Empty.vornproj"));
    ProjectDocumentIO::writeNewBundle(stored, bundle);
    project.url = QUrl::fromLocalFile(bundle);
    // Set again in each pass, because resolving the section stores the result under this same key.
    defaults->setValue(key, QStringLiteral("timeline"));
    auto view = open(EditorEntryTransition::none(), true);
    EXPECT_EQ(view->state()->activeSection(), EditorSection::canvas);
    EXPECT_TRUE(view->state()->isLoadingProject());
    // Well past the initial wait of 0.34 s, so the load has begun and finished by the time the
    // section is checked.
    scheduler->advance(5s);
    ASSERT_FALSE(view->state()->isLoadingProject());
    const EditorSection resolved = hasClip ? EditorSection::editor : EditorSection::canvas;
    EXPECT_EQ(view->state()->activeSection(), resolved);
    EXPECT_EQ(defaults->value(key).toString(), toString(resolved));
  }
}

TEST_F(EditorViewFixture, OnlyTheActiveSectionIsVisibleTakesClicksAndHasShortcuts) {
  // Declared before the view so that it outlives it and the animations running on it.
  VornFoundation::ManualAnimationClock clock;
  auto view = open();
  QWidget* canvas = view->canvasSection();
  QWidget* assembly = view->assemblyWorkspace();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(assembly, nullptr);
  // A shortcut declared inside each section.
  QString fired;
  // Both sections claim the same key, so the name recorded in fired tells which of the two was
  // allowed to answer.
  for (QWidget* section : {canvas, assembly}) {
    VornFoundation::HotkeyOptions options;
    options.key = U'k';
    options.action = [&fired, section] { fired = section->objectName(); };
    VornFoundation::Hotkey::attach(section, options);
  }
  auto check = [&](bool canvasActive) {
    fired.clear();
    // As after a click on the editor's bare background: the window's first field may hold the keys once it is
    // active.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_K);
    EXPECT_EQ(fired, canvasActive ? "canvas" : "assembly");
    const std::pair<QWidget*, bool> holders[] = {{view->canvasSectionHolder(), canvasActive},
                                                 {view->assemblyWorkspaceHolder(), !canvasActive}};
    for (const auto& [holder, isActive] : holders) {
      SCOPED_TRACE(holder->objectName().toStdString());
      const VornFoundation::PresenceEffect* effect = VornFoundation::presenceEffect(holder);
      // A holder without an effect is drawn at full strength, so a missing effect counts as
      // opacity 1.
      EXPECT_EQ(effect ? effect->opacity() : 1.0, isActive ? 1.0 : 0.0);
      EXPECT_EQ(holder->testAttribute(Qt::WA_TransparentForMouseEvents), !isActive);
      EXPECT_EQ(holder->property("accessibilityHidden").toBool(), !isActive);
      // A screen reader reaches only the section in front.
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(holder);
      ASSERT_NE(access, nullptr);
      EXPECT_EQ(access->state().invisible, !isActive);
      EXPECT_EQ(access->childCount() == 0, !isActive);
      EXPECT_EQ(VornFoundation::ViewEnvironment::value(holder, VornFoundation::Environment::hotkeysEnabled), isActive);
    }
    // A click in the middle of the workspace lands in the active section.
    QWidget* hit = view->childAt(view->rect().center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE((canvasActive ? canvas : assembly)->isAncestorOf(hit) || hit == (canvasActive ? canvas : assembly));
  };
  check(true);
  view->selectSection(EditorSection::editor);
  // Lets the fade run to its end, since check() compares the opacities with exactly 0 and 1.
  clock.advanceBy(1000);
  check(false);
  view->selectSection(EditorSection::canvas);
  clock.advanceBy(1000);
  check(true);
  // Switching never rebuilds either section.
  EXPECT_EQ(view->canvasSection(), canvas);
  EXPECT_EQ(view->assemblyWorkspace(), assembly);
}

TEST_F(EditorViewFixture, EachSectionGetsTheEditorsResolversAndItsOwnLocateAction) {
  auto view = open();
  EditorState& state = *view->state();
  const CanvasEnvironment canvas = CanvasEnvironment::of(view->canvasSection());
  const CanvasEnvironment assembly = CanvasEnvironment::of(view->assemblyWorkspace());
  for (const CanvasEnvironment* environment : {&canvas, &assembly}) {
    // An asset the project does not hold resolves to nothing.
    EXPECT_FALSE(environment->assetURLResolver(uuid(404)));
    EXPECT_FALSE(environment->assetResolver(uuid(404)));
    ASSERT_TRUE(environment->missingMediaLocateAction);
  }
  // The one difference in the slots themselves: saving to the library is offered from the canvas
  // section and left empty for the assembly workspace.
  EXPECT_TRUE(canvas.canvasContextSaveToLibraryAction);
  EXPECT_FALSE(assembly.canvasContextSaveToLibraryAction);

  // The assembly action has to come first. It opens the importer without a message, which could
  // not be told apart once the canvas action had set one.
  assembly.missingMediaLocateAction(uuid(1));
  EXPECT_TRUE(state.interfaceFlags().isImporterPresented());
  EXPECT_FALSE(state.transientMessage());
  // Closed again so that the next check proves the canvas action opened the importer itself.
  state.interfaceFlags().setImporterPresented(false);
  canvas.missingMediaLocateAction(uuid(1));
  EXPECT_TRUE(state.interfaceFlags().isImporterPresented());
  EXPECT_TRUE(state.transientMessage());
}

// Input and looks change at different speeds: the toolbar stops or resumes taking input at once,
// while its opacity moves between 1 and 0.5 over time. After the selection ends the effect is
// removed altogether, not left in place at opacity 1.
TEST_F(EditorViewFixture, TheToolbarStepsBackWhileADraftPicksItsInputs) {
  VornFoundation::ManualAnimationClock clock;
  auto view = open();
  QWidget* holder = view->toolbarHolder();
  ASSERT_NE(holder, nullptr);
  view->state()->canvasState().setInputSelection(InputSelectionMode{});
  EXPECT_FALSE(holder->isEnabled()) << "inert at once";
  clock.advanceBy(110);
  const VornFoundation::PresenceEffect* dim = VornFoundation::presenceEffect(holder);
  ASSERT_NE(dim, nullptr);
  EXPECT_GT(dim->opacity(), 0.5) << "it dims with the editor motion";
  EXPECT_LT(dim->opacity(), 1.0);
  clock.advanceBy(1000);
  // Confirms that the same effect is still attached before the old pointer is read again.
  ASSERT_EQ(VornFoundation::presenceEffect(holder), dim);
  EXPECT_EQ(dim->opacity(), 0.5);
  view->state()->canvasState().setInputSelection(std::nullopt);
  EXPECT_TRUE(holder->isEnabled());
  clock.advanceBy(1000);
  EXPECT_EQ(holder->graphicsEffect(), nullptr);
}

TEST_F(EditorViewFixture, SelectingOneMediaCardPreviewsItAndClearingTheSelectionStops) {
  auto view = open();
  EditorState& state = *view->state();
  CanvasState& canvas = state.canvasState();
  CanvasCard image = canvastest::makeCard(0, 0);
  CanvasCard text = canvastest::makeCard(300, 0, 100, 80, CardKind::text);
  CanvasCard failed = canvastest::makeCard(600, 0);
  // A card of the same default kind as the image, so its failed phase alone accounts for the
  // missing preview.
  failed.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::failed(QStringLiteral("No credits"));
  for (const CanvasCard& card : {image, text, failed}) canvas.appendCard(card);

  struct Case {
    QUuid card;
    bool previews;
  };
  // The image comes last because the checks after the loop need its preview to be running still.
  for (const Case& c : {Case{text.id, false}, Case{failed.id, false}, Case{image.id, true}}) {
    canvas.setSelectedCardIDs({});
    state.interfaceFlags().setShowCanvasCompositionPreview(false);
    // Opened before each selection so that its closing can be seen. Selecting a card closes the
    // project settings even when, as for the text card, no preview follows.
    state.interfaceFlags().setProjectSettingsPresented(true);
    canvas.setSelectedCardIDs({c.card});
    EXPECT_FALSE(state.interfaceFlags().isProjectSettingsPresented());
    SCOPED_TRACE(c.previews);
    EXPECT_EQ(state.interfaceFlags().showCanvasCompositionPreview(), c.previews);
    if (c.previews) {
      EXPECT_EQ(canvas.previewingCardID(), c.card);
    }
  }
  EXPECT_EQ(state.interfaceFlags().canvasPreviewSource(), EditorInterfaceFlags::CanvasPreviewSource::selection);
  // Emptying the selection must also drop the previewed card, or the canvas would keep naming a
  // card that is no longer selected.
  canvas.setSelectedCardIDs({});
  EXPECT_FALSE(canvas.previewingCardID());
}

TEST_F(EditorViewFixture, SwitchingSectionsResetsCanvasModes) {
  auto view = open();
  EditorState& state = *view->state();
  // Puts the editor into a state that a real switch must undo. It runs again before the second
  // switch, because the first has already reset the tool and closed both panels.
  auto arrange = [&] {
    state.canvasState().setActiveTool(CanvasState::CanvasTool::regionBoard);
    state.interfaceFlags().setMarkerSettingsVisible(true);
    state.interfaceFlags().setLibraryPanelOpen(true);
  };
  arrange();
  view->selectSection(EditorSection::canvas);  // already active: nothing changes
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::regionBoard);
  EXPECT_TRUE(state.interfaceFlags().isLibraryPanelOpen());

  view->selectSection(EditorSection::editor);
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::select);
  EXPECT_FALSE(state.interfaceFlags().isMarkerSettingsVisible());
  EXPECT_FALSE(state.interfaceFlags().isLibraryPanelOpen());

  // Going back to the canvas resets the tool and the marker settings as before, but the library
  // panel stays open. Only the switch to the editor section closes it.
  arrange();
  view->selectSection(EditorSection::canvas);
  EXPECT_EQ(state.canvasState().activeTool(), CanvasState::CanvasTool::select);
  EXPECT_FALSE(state.interfaceFlags().isMarkerSettingsVisible());
  EXPECT_TRUE(state.interfaceFlags().isLibraryPanelOpen());
}

TEST_F(EditorViewFixture, UndoRedoAndSearchShortcutsFollowTheirScopes) {
  auto view = open();
  EditorState& state = *view->state();
  // History is recorded before the card is added, so the recorded state has no cards. Undo
  // therefore empties the canvas, and redo brings the one card back.
  ASSERT_TRUE(state.recordHistory());
  state.canvasState().appendCard(canvastest::makeCard(0, 0));
  ASSERT_EQ(state.canvasState().cards().size(), 1);
  ASSERT_TRUE(state.historyStore().canUndo());
  ASSERT_EQ(view->hotkeyRegistry()->handlers().size(), 3);

  // Typing in a text field keeps the key for the field.
  QLineEdit* field = view->canvasSection()->findChild<QLineEdit*>();
  view->activateWindow();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(state.canvasState().cards().size(), 1);
  // Takes focus from the field again, so that the next key press reaches the editor's shortcuts
  // and is not kept for typing.
  field->clearFocus();

  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(state.canvasState().cards().isEmpty());
  QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state.canvasState().cards().size(), 1);

  // The same keys are pressed in both sections. Search must stay closed in the editor section and
  // open on the canvas.
  view->selectSection(EditorSection::editor);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(state.canvasSearch().isPresented());
  view->selectSection(EditorSection::canvas);
  QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(state.canvasSearch().isPresented());
}

// Opening the second view makes its editor the active one. Closing the first then has to leave
// that choice alone, and closing the second clears it.
TEST_F(EditorViewFixture, ClosingTheViewClosesTheEditorAndLeavesAnotherActiveEditorAlone) {
  auto first = open();
  auto second = open();
  EXPECT_EQ(active, second->state());
  first.reset();
  EXPECT_EQ(active, second->state());
  second.reset();
  EXPECT_EQ(active, nullptr);
}

TEST_F(EditorViewFixture, EveryPresentedElementFollowsTheEntry) {
  auto view = open(EditorEntryTransition::staged(false));
  // A element a piece presents itself, beside the toolbar and the canvas the view presents.
  auto* rail = new QWidget(view->canvasSection());
  EditorEntryItemPresentation::attach(rail, EditorEntryElement::toolbar, view->entryTransition());
  const QList<QWidget*> elements{view->toolbar(), view->canvasSection(), rail};
  for (QWidget* element : elements) EXPECT_EQ(EditorEntryItemPresentation::of(element)->shownOpacity(), 0);
  view->setEntryTransition(EditorEntryTransition::staged(true));
  for (QWidget* element : elements) {
    EditorEntryItemPresentation* presentation = EditorEntryItemPresentation::of(element);
    ASSERT_NE(presentation->animation(), nullptr);
    // Jumps to the end of the whole sequence, so any delay before the fade is covered as well and
    // no real time has to pass.
    presentation->animation()->setCurrentTime(presentation->animation()->totalDuration());
    EXPECT_EQ(presentation->shownOpacity(), 1);
  }
}

}  // namespace
}  // namespace vorn
