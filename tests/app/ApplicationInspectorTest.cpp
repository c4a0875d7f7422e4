// What a person sees of the inspector, the canvas read-out and read-only mode in the editor the application builds.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "canvas/board/CanvasBoard.h"
#include "design/controls/SegmentedControl.h"
#include "design/inputs/MultilineEditor.h"
#include "design/inputs/SearchField.h"
#include "design/overlay/OverlayHost.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorUnifiedContextPanel.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "inspector/editors/ProjectSettingsRows.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "inspector/editors/ProjectThumbnailSettingsSection.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "media/CanvasPerfMonitor.h"
#include "media/views/CanvasPerfHUD.h"
#include "design/tokens/Palette.h"
#include "timeline/TimelineClipPalette.h"
#include "timeline/bars/TimecodeReadout.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/monitor/PlayerController.h"
#include "timeline/panel/TimelineView.h"
#include "support/AccessibilityBus.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

class ApplicationInspector : public ApplicationEditorFixture {
 protected:
  // Two clips of one red shot end to end on the video track, and a card the canvas generated.
  Project twoClipProject() {
    Project made = project(QStringLiteral("Inspected"), {Track::TrackType::video});
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
    made.assets.append(shot);
    for (int index = 0; index < 2; ++index) {
      Clip clip = clipOf(shot, CardKind::video, 2);
      clip.name = QStringLiteral("Shot %1").arg(index + 1);
      clip.startTime = 2.0 * index;
      made.timeline.tracks.first().clips.append(clip);
    }
    CanvasCard generated = cardOf(shot, CardKind::video, 0, 0);
    generated.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
    made.canvas.cards.append(generated);
    return made;
  }

  QList<QUuid> clipIDs() const {
    QList<QUuid> ids;
    for (const Clip& clip : editor()->timelineState().timeline().tracks.first().clips) ids.append(clip.id);
    return ids;
  }
  QStringList modifierKinds(const QUuid& clipID) const {
    QStringList kinds;
    const auto found = editor()->timelineState().findClip(clipID);
    if (!found) return {QStringLiteral("<no clip>")};
    for (const Modifier& modifier : found->clip.modifiers) kinds << modifier.kindID;
    return kinds;
  }

  // What the workspace's inspector column shows once its refresh has run.
  QWidget* columnContent() {
    QCoreApplication::sendPostedEvents();
    EditorWorkspaceInspectorPane* column = workspace() ? workspace()->inspectorPane() : nullptr;
    return column ? column->contentWidget() : nullptr;
  }
  InspectorPaneView* inspectorPane() { return qobject_cast<InspectorPaneView*>(columnContent()); }

  // Clicks `button`, finds the kind by name in the picker the pane opens, and clicks its row.
  static void pickModifier(InspectorPaneView* pane, QWidget* button, const QString& search, const QString& kindID) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->pickerLayer() != nullptr; }, test::kHangMilliseconds))
        << "no picker opened";
    auto* picker = pane->pickerLayer()->findChild<ModifierPickerPopover*>();
    ASSERT_NE(picker, nullptr);
    QTest::keyClicks(picker->searchField()->lineEdit(), search);
    auto* row = picker->findChild<QAbstractButton*>(QStringLiteral("inspector-modifier-picker-") + kindID);
    ASSERT_NE(row, nullptr) << "picker lists " << picker->shownKindIDs().join(',').toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  }
};

TEST_F(ApplicationInspector, APickedModifierGoesOnTheClipAndOnEverySelectedClip) {
  ASSERT_NE(open(twoClipProject()), nullptr);
  view->selectSection(EditorSection::editor);
  const QList<QUuid> clips = clipIDs();
  ASSERT_EQ(clips.size(), 2);
  TimelineState& timeline = editor()->timelineState();

  // One clip: the modifier list's add button.
  timeline.selectClip(clips[0], false);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return inspectorPane() && inspectorPane()->contentChild(); }, test::kHangMilliseconds));
  InspectorPaneView* pane = inspectorPane();
  pickModifier(pane, pane->findChild<QWidget*>(QStringLiteral("inspector-modifiers-add")), QStringLiteral("Blur"),
               QStringLiteral("filter.blur"));
  EXPECT_TRUE(modifierKinds(clips[0]).contains(QStringLiteral("filter.blur")));
  EXPECT_FALSE(modifierKinds(clips[1]).contains(QStringLiteral("filter.blur")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane->pickerLayer() == nullptr; }, test::kHangMilliseconds))
      << "a pick closes the picker";

  // Several clips of one kind: the adder's button reaches each clip that can take the kind.
  timeline.selectClip(clips[1], true);
  QWidget* addToAll = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        pane = inspectorPane();
        addToAll = pane ? pane->findChild<QWidget*>(QStringLiteral("vorn-icon-add-modifier-to-all")) : nullptr;
        return addToAll != nullptr;
      },
      test::kHangMilliseconds));
  EXPECT_EQ(addToAll->accessibleName(), QStringLiteral("Add Modifier to all"));
  pickModifier(pane, addToAll, QStringLiteral("Film"), QStringLiteral("filter.filmGrain"));
  for (const QUuid& clip : clips) {
    EXPECT_TRUE(modifierKinds(clip).contains(QStringLiteral("filter.filmGrain"))) << clip.toString().toStdString();
  }
  EXPECT_EQ(modifierKinds(clips[0]).count(QStringLiteral("filter.blur")), 1);
  // Each clip that changed is its own undo step. The selection is a set, so which clip took the
  // modifier last is not fixed: one undo takes it off exactly one clip, the next off the other.
  const auto clipsWithGrain = [&] {
    int count = 0;
    for (const QUuid& clip : clips) count += modifierKinds(clip).contains(QStringLiteral("filter.filmGrain")) ? 1 : 0;
    return count;
  };
  editor()->undo();
  EXPECT_EQ(clipsWithGrain(), 1);
  editor()->undo();
  EXPECT_EQ(clipsWithGrain(), 0);
  EXPECT_EQ(modifierKinds(clips[0]).count(QStringLiteral("filter.blur")), 1) << "the earlier pick is its own step";
}

// A speed that would leave a clip shorter than one frame of the project (1/24 s) leaves the clip and the readout as
// they were, as a split that would leave such a piece does; a speed that fits is taken and ripples the track.
TEST_F(ApplicationInspector, TheSpeedSliderLeavesNoClipShorterThanAFrame) {
  Project made = project(QStringLiteral("Quick"), {Track::TrackType::video});
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
  made.assets.append(shot);
  Modifier speed;
  speed.id = QUuid::createUuid();
  speed.kindID = QStringLiteral("video.speed");
  // 0.3 s at the slider's top speed (8) would last 0.0375 s.
  Clip quick = clipOf(shot, CardKind::video, 0.3);
  quick.modifiers = {speed};
  Clip after = clipOf(shot, CardKind::video, 1);
  after.startTime = 0.3;
  made.timeline.tracks.first().clips = {quick, after};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  EditorState& state = *editor();
  ASSERT_EQ(state.timelineState().timeline().settings.frameRate, FrameRate::fps24);

  state.timelineState().selectOnly(quick.id);
  QWidget* slider = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        slider = workspace()->findChild<QWidget*>(QStringLiteral("video-speed-custom-rate"));
        if (slider && slider->isVisible()) return true;
        auto* expand = workspace()->findChild<QAbstractButton*>(QStringLiteral("inspector-modifier-expand-speed"));
        if (expand && expand->isVisible()) QTest::mouseClick(expand, Qt::LeftButton, {}, expand->rect().center());
        return false;
      },
      test::kHangMilliseconds));
  auto* readout = workspace()->findChild<QLabel*>(QStringLiteral("video-speed-readout"));
  ASSERT_NE(readout, nullptr);
  const auto clipNow = [&](const QUuid& id) { return state.clip(id).value_or(Clip{}); };

  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_DOUBLE_EQ(clipNow(quick.id).duration, 0.3);
  EXPECT_DOUBLE_EQ(clipNow(after.id).startTime, 0.3);
  EXPECT_EQ(readout->text(), QStringLiteral("1.00×")) << "the readout shows the speed the clip plays at";

  // The slowest speed fits: the clip lasts its source over 0.05 and the clip after it moves along.
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_DOUBLE_EQ(clipNow(quick.id).duration, 6);
  EXPECT_DOUBLE_EQ(clipNow(after.id).startTime, 6);
  EXPECT_EQ(readout->text(), QStringLiteral("0.05×"));
}

TEST_F(ApplicationInspector, TheProjectSettingsCommandShowsThePageWhoseSectionsWork) {
  ASSERT_NE(open(twoClipProject()), nullptr);
  EditorState& state = *editor();
  // From the canvas with a card selected and the inspector hidden, File > Project Settings… shows the page.
  view->selectSection(EditorSection::canvas);
  state.canvasState().selectCard(state.canvasState().cards().first().id, false);
  state.interfaceFlags().setShowInspector(false);
  QAction* command = app->commands()->action(QStringLiteral("projectSettings"));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), QStringLiteral("Project Settings…"));
  ASSERT_TRUE(command->isEnabled());
  command->trigger();
  EXPECT_EQ(state.activeSection(), EditorSection::editor);
  EXPECT_TRUE(state.interfaceFlags().showInspector());
  EXPECT_TRUE(state.canvasState().selectedCardIDs().isEmpty());
  EXPECT_TRUE(state.interfaceFlags().isProjectSettingsPresented());

  inspector::ProjectSettingsView* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        page = inspectorPane() ? inspectorPane()->findChild<inspector::ProjectSettingsView*>() : nullptr;
        return page && page->isVisible();
      },
      test::kHangMilliseconds));
  const auto rowValue = [&](auto* row) { return row ? row->value() : QStringLiteral("<none>"); };
  auto* status = page->findChild<inspector::ProjectInfoSettingsSection*>()
                     ->findChild<inspector::ProjectSettingsStatusRow*>();
  EXPECT_EQ(rowValue(status), QStringLiteral("Ready"));
  QStringList aiValues;
  for (auto* row : page->findChild<inspector::ProjectAIContextSettingsSection*>()
                       ->findChildren<inspector::ProjectSettingsReadOnlyRow*>()) {
    aiValues << row->value();
  }
  EXPECT_TRUE(aiValues.contains(QStringLiteral("1 total · 1 done"))) << aiValues.join('|').toStdString();

  // The page speaks to the person editing, never of the program's insides: the mastering row says what can change.
  QStringList pageTexts;
  for (const QWidget* widget : page->findChildren<QWidget*>()) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) pageTexts << label->text();
    if (!widget->accessibleName().isEmpty()) pageTexts << widget->accessibleName();
  }
  EXPECT_TRUE(pageTexts.contains(QStringLiteral(
      "Resolution is editable below; frame rate, color space, and bit depth are set when the project is created.")))
      << pageTexts.join('|').toStdString();
  for (const QString& text : pageTexts) {
    for (const char* word : {"API", "state object", "not implemented", "TODO"})
      EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << text.toStdString();
  }

  // The format section's export size changes the project's output size.
  const QList<QAbstractButton*> tiers = page->format()->resolution()->control()->segmentButtons();
  ASSERT_EQ(tiers.size(), 5);
  QTest::mouseClick(tiers[1], Qt::LeftButton, {}, tiers[1]->rect().center());
  EXPECT_EQ(nearestResolutionTier(state.fullProject().resolution.width, state.fullProject().resolution.height),
            ResolutionTier::p720);
  EXPECT_EQ(page->format()->resolution()->shownTier(), ResolutionTier::p720);

  // The frame under the playhead becomes the thumbnail once the program monitor has built the timeline; clearing
  // removes it again.
  inspector::ProjectThumbnailSettingsSection* thumbnail = page->thumbnail();
  ASSERT_TRUE(thumbnail->useFrameButton()->isVisible());
  PlayerController* player = EditorViewObjects::of(state)->player();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady(); }, test::kHangMilliseconds))
      << "the monitor never built the timeline";
  state.timelineState().seek(1.0, false);
  QTest::mouseClick(thumbnail->useFrameButton(), Qt::LeftButton, {}, thumbnail->useFrameButton()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnail->thumbnailImage().has_value(); }, test::kHangMilliseconds));
  ASSERT_TRUE(state.projectThumbnailURL().has_value());
  const QString stored = state.projectThumbnailURL()->toLocalFile();
  EXPECT_TRUE(QFileInfo::exists(stored)) << stored.toStdString();
  const QImage shown = *thumbnail->thumbnailImage();
  const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  EXPECT_GT(centre.red(), 180) << "the red shot, not a blank frame";
  EXPECT_LT(centre.green(), 80);

  thumbnail->setThumbnailHovered(true);
  QTest::mouseClick(thumbnail->clearHoverButton(), Qt::LeftButton, {}, thumbnail->clearHoverButton()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnail->thumbnailImage().has_value(); }, test::kHangMilliseconds));
  EXPECT_FALSE(state.projectThumbnailURL().has_value());
  EXPECT_FALSE(QFileInfo::exists(stored));

  // Selecting a clip closes the page; the inspector shows the clip instead.
  state.timelineState().selectClip(clipIDs().first(), false);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !state.interfaceFlags().isProjectSettingsPresented(); }, test::kHangMilliseconds));
}

// A dissolve between two still pictures shows no footage warning and offers no overlap to make: a picture has no
// frames to run out of. The same dissolve between two shots that end at the cut still says both run short.
TEST_F(ApplicationInspector, ABlendBetweenTwoPicturesWarnsOfNoMissingFrames) {
  const struct {
    const char* name;
    bool pictures;
  } cases[] = {{"Pictures", true}, {"Shots", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project made = project(QString::fromLatin1(c.name), {Track::TrackType::video});
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    const Asset first = c.pictures ? imageAsset(QStringLiteral("First"), picture)
                                   : videoAsset(QStringLiteral("First"), Qt::darkCyan);
    const Asset second = c.pictures ? imageAsset(QStringLiteral("Second"), picture)
                                    : videoAsset(QStringLiteral("Second"), Qt::darkYellow);
    made.assets = {first, second};
    const CardKind kind = c.pictures ? CardKind::image : CardKind::video;
    Clip outgoing = clipOf(first, kind, 2);
    Clip incoming = clipOf(second, kind, 2);
    incoming.startTime = 2;
    Track& track = made.timeline.tracks.first();
    track.clips = {outgoing, incoming};
    TimelineTransition dissolve;
    dissolve.id = QUuid::createUuid();
    dissolve.fromClipID = outgoing.id;
    dissolve.toClipID = incoming.id;
    dissolve.duration = 1;
    track.transitions.append(dissolve);
    ASSERT_NE(open(made), nullptr);
    view->selectSection(EditorSection::editor);
    editor()->timelineState().setEditingTransition(
        TimelineTransitionEditSelection{track.id, outgoing.id, incoming.id, 2.0});
    QWidget* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          card = view->findChild<QWidget*>(QStringLiteral("transition-editor"));
          return card && card->isVisible();
        },
        test::kHangMilliseconds))
        << "no transition inspector";
    auto* title = card->findChild<QLabel*>(QStringLiteral("transition-editor-warning-title"));
    auto* overlap = card->findChild<QWidget*>(QStringLiteral("transition-editor-make-overlap"));
    if (c.pictures) {
      EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("transition-editor-warning")), nullptr)
          << (title ? title->text().toStdString() : std::string());
      EXPECT_EQ(overlap, nullptr);
    } else {
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->text(), QStringLiteral("Both clips run short of frames"));
      EXPECT_NE(overlap, nullptr);
    }
    app.reset();
  }
}

// On the canvas, one selected media card is inspected in the unified context panel (its header over the
// application's inspector pane, with the card's recipe actions); a text card and several cards get the inspector.
TEST_F(ApplicationInspector, ASelectedMediaCardIsInspectedInTheUnifiedContextPanel) {
  Project made = twoClipProject();
  CanvasCard text;
  text.id = QUuid::createUuid();
  text.kind = CardKind::text;
  text.worldPosition = {900, 0};
  text.worldSize = {200, 100};
  text.metadata.scriptText = QStringLiteral("A title");
  made.canvas.cards.append(text);
  GenerationRequest recipe;
  recipe.kind = GenerationRequest::Kind::video;
  recipe.model = QStringLiteral("vid-motion");
  recipe.prompt = QStringLiteral("a red shot");
  made.canvas.cards.first().metadata.pendingRequest = recipe;
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorCanvasArea* area = canvasArea();
  ASSERT_NE(area, nullptr);
  const QUuid shot = made.canvas.cards.first().id;
  const auto contextPanel = [&]() -> EditorUnifiedContextPanel* {
    QWidget* panel = area->rightSidePanel();
    return panel ? panel->findChild<EditorUnifiedContextPanel*>() : nullptr;
  };

  editor()->canvasState().setSelectedCardIDs({shot});
  ASSERT_TRUE(QTest::qWaitFor([&] { return contextPanel() && contextPanel()->isVisible(); }, test::kHangMilliseconds));
  EXPECT_EQ(contextPanel()->card().id, shot);
  EXPECT_EQ(contextPanel()->accessibleName(), QStringLiteral("Selected media context"));
  ASSERT_NE(contextPanel()->pane(), nullptr);
  // The generation tab of the panel's pane carries the application's recipe actions.
  contextPanel()->pane()->selectTab(InspectorSelectionTab::generation);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return contextPanel()->pane()->findChild<QWidget*>(QStringLiteral("inspector-generation-actions")); },
      test::kHangMilliseconds))
      << "the application's recipe actions in the panel's pane";

  editor()->canvasState().setSelectedCardIDs({text.id});
  ASSERT_TRUE(QTest::qWaitFor([&] { return area->rightSidePanel() && !contextPanel(); }, test::kHangMilliseconds));
  EXPECT_NE(area->rightSidePanel()->findChild<InspectorPaneView*>(), nullptr) << "a text card gets the inspector";

  editor()->canvasState().setSelectedCardIDs({text.id, shot});
  QCoreApplication::processEvents();
  ASSERT_NE(area->rightSidePanel(), nullptr);
  EXPECT_EQ(contextPanel(), nullptr) << "several cards get the inspector";
}

TEST_F(ApplicationInspector, CtrlShiftPShowsTheCanvasReadOutFedByTheCanvas) {
  ASSERT_NE(open(twoClipProject()), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorCanvasArea* area = canvasArea();
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return area->board()->isActive() && area->board()->isVisible(); },
                              test::kHangMilliseconds));
  EXPECT_EQ(area->perfHUD(), nullptr);

  QTest::keyClick(app->mainWindow(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return area->perfHUD() && area->perfHUD()->isVisible(); }, test::kHangMilliseconds));
  CanvasPerfMonitor* monitor = &area->board()->perfMonitor();
  ASSERT_TRUE(monitor->isEnabled());

  // Moving the canvas runs passes the read-out counts, with the cards it culled and the gesture under way.
  CanvasState& canvas = editor()->canvasState();
  canvas.setPanning(true);
  EXPECT_EQ(monitor->statistics().lastInteraction, QStringLiteral("pan"));
  const bool fed = QTest::qWaitFor(
      [&] {
        canvas.setViewportOffset(canvas.viewportOffset() + QPointF(3, 2));
        const CanvasPerfMonitor::Statistics& shown = monitor->statistics();
        return shown.hostBodiesPerSecond > 0 && shown.totalCardCount == 1 && shown.fps > 0;
      },
      5000);
  canvas.setPanning(false);
  EXPECT_TRUE(fed) << "host/s " << monitor->statistics().hostBodiesPerSecond << ", cards "
                   << monitor->statistics().totalCardCount << ", fps " << monitor->statistics().fps;
  EXPECT_EQ(monitor->statistics().lastInteraction, QStringLiteral("idle"));

  QTest::keyClick(app->mainWindow(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(monitor->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return area->perfHUD() == nullptr; }, test::kHangMilliseconds));
}

// A title holding a very long run without a space (pasted, or sent by an agent) opens in the inspector
// at once instead of holding the window for the seconds a word-wrapped layout of it used to take.
TEST_F(ApplicationInspector, ATitleWithAVeryLongUnbrokenTextOpensInTheInspectorQuickly) {
  Project made = project(QStringLiteral("Long title"), {Track::TrackType::text});
  const QString text(300000, QLatin1Char('x'));
  const Clip title = titleClip(text);
  made.timeline.tracks.first().clips.append(title);
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);

  // The time the inspector's field takes to show such a text is measured by bench_inspector
  // (BM_ShowAVeryLongUnbrokenText).
  editor()->timelineState().selectClip(title.id, false);
  VornFoundation::MultilineEditor* field = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        InspectorPaneView* pane = inspectorPane();
        field = pane
                    ? pane->findChild<VornFoundation::MultilineEditor*>(QStringLiteral("inspector-text-overlay-editor"))
                    : nullptr;
        return field != nullptr;
      },
      20000));
  QCoreApplication::processEvents();
  field->repaint();
  EXPECT_EQ(field->editor()->toPlainText(), text);
}

// Words typed into a title's CONTENT field reach the clip however the keyboard leaves the field: Tab and Shift+Tab
// move on (no tab character is typed), Escape and Ctrl+Return end the editing and keep the words, and a shortcut
// that takes the field away (Show Inspector) commits them as a click elsewhere does. Return alone is a new line.
TEST_F(ApplicationInspector, TypedContentReachesTheTitleWhicheverWayTheKeyboardLeavesTheField) {
  Project made = project(QStringLiteral("Typed title"), {Track::TrackType::text});
  const Clip title = titleClip(QStringLiteral("Title"));
  made.timeline.tracks.first().clips.append(title);
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
  const auto shownText = [&] {
    const auto found = editor()->timelineState().findClip(title.id);
    return found && found->clip.textOverlay ? found->clip.textOverlay->string : QStringLiteral("<none>");
  };
  // The title inspected, its CONTENT field showing the title's text and holding the keyboard.
  const auto focusedField = [&]() -> VornFoundation::MultilineEditor* {
    editor()->interfaceFlags().setShowInspector(true);
    editor()->timelineState().selectClip(title.id, false);
    VornFoundation::MultilineEditor* field = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          InspectorPaneView* pane = inspectorPane();
          field =
              pane ? pane->findChild<VornFoundation::MultilineEditor*>(QStringLiteral("inspector-text-overlay-editor"))
                   : nullptr;
          return field && field->isVisible() && field->editor()->toPlainText() == shownText();
        },
        5000);
    if (!shown) return nullptr;
    field->editor()->setFocus(Qt::TabFocusReason);
    return field->editor()->hasFocus() ? field : nullptr;
  };
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } ways[] = {
      {"Tab", Qt::Key_Tab, {}},
      {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier},
      {"Escape", Qt::Key_Escape, {}},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
      {"Show Inspector", Qt::Key_I, Qt::ControlModifier | Qt::AltModifier},
  };
  QWindow* window = app->mainWindow()->windowHandle();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_NE(focusedField(), nullptr);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    const QString words = QStringLiteral("Left by ") + QString::fromLatin1(way.name);
    for (const QChar c : words) QTest::keyClick(window, c.toLatin1());
    EXPECT_EQ(shownText(), QStringLiteral("Title")) << "typing alone changes only the draft";
    QTest::keyClick(window, way.key, way.modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownText(), words);
    // Put the title back for the next way.
    editor()->timelineState().setTextOverlay(TextOverlay{QStringLiteral("Title")}, title.id);
  }
  // Return alone types a new line and stays; the field shows the text put back meanwhile.
  VornFoundation::MultilineEditor* field = focusedField();
  ASSERT_NE(field, nullptr) << "the field shows the title's text";
  QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_EQ(field->editor()->toPlainText(), QStringLiteral("Title\n"));
}

TEST_F(ApplicationInspector, ReadOnlyModeDisablesAndDimsTheEditingControls) {
  ASSERT_NE(open(twoClipProject()), nullptr);
  view->selectSection(EditorSection::editor);
  EditorState& state = *editor();
  state.setProjectResolution(1280, 720);
  state.timelineState().selectClip(clipIDs().first(), false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return inspectorPane() != nullptr; }, test::kHangMilliseconds));
  auto* undo = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.undo"));
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->isEnabled());
  auto* timelineBar = workspace()->timelineView()->findChild<TimelineToolbar*>();
  ASSERT_NE(timelineBar, nullptr);

  // Each wrapped part of the editor, with the opacity its kind dims to.
  const auto inertOf = [](QWidget* area) {
    QList<EditorReadOnlyInert*> found = area->findChildren<EditorReadOnlyInert*>();
    return found.isEmpty() ? nullptr : found.first();
  };
  const struct {
    const char* name;
    QWidget* area;
    double dimmed;
  } parts[] = {{"toolbar", view->toolbar(), 0.5},
               {"timeline bar", timelineBar, 0.5},
               {"program monitor bar", workspace()->findChild<QWidget*>(QStringLiteral("editor.programMonitor.controlBar")),
                0.5},
               {"inspector", inspectorPane(), 0.68}};

  state.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(QStringLiteral("Studio Mac")));
  EXPECT_NE(view->readOnlyBanner(), nullptr);
  EXPECT_FALSE(undo->isEnabled());
  QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
  EXPECT_EQ(state.fullProject().resolution.width, 1280) << "a click on the dimmed undo does nothing";
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    ASSERT_NE(part.area, nullptr);
    EditorReadOnlyInert* inert = inertOf(part.area);
    ASSERT_NE(inert, nullptr);
    EXPECT_TRUE(inert->isReadOnly());
    EXPECT_DOUBLE_EQ(inert->targetOpacity(), part.dimmed);
  }

  state.setEditingMode(EditorState::EditingMode::editable());
  EXPECT_TRUE(undo->isEnabled());
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    EXPECT_FALSE(inertOf(part.area)->isReadOnly());
  }
}

// Every timecode the editor shows counts the project's own frames, as the transport does: the clip inspector's
// header, the track inspector and Project Information write a 7.75 s clip, a track and the 23.5 s sequence in the
// frames of each project rate, where all three counted 30 frames a second on every project (a 7.75 s clip read
// "00:07:23" and the sequence "00:23:15" on a 24 fps project whose transport read "00:00:23:12"). A clip as long
// as three seconds and five frames, its frames of 1/fps s summed one by one (a hair short in doubles), reads so.
TEST_F(ApplicationInspector, EveryTimecodeCountsTheProjectsOwnFrames) {
  const struct {
    FrameRate rate;
    int fps;
    const char* clip;       // the 7.75 s clip
    const char* sequence;   // the 23.5 s sequence, in the inspector's layout
    const char* transport;  // the sequence in the transport's
  } cases[] = {
      {FrameRate::fps24, 24, "00:07:18", "00:23:12", "00:00:23:12"},
      {FrameRate::fps25, 25, "00:07:18", "00:23:12", "00:00:23:12"},
      {FrameRate::fps30, 30, "00:07:22", "00:23:15", "00:00:23:15"},
      {FrameRate::fps48, 48, "00:07:36", "00:23:24", "00:00:23:24"},
      {FrameRate::fps60, 60, "00:07:45", "00:23:30", "00:00:23:30"},
  };
  const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    Project made = project(QStringLiteral("Counted %1").arg(c.fps), {Track::TrackType::video, Track::TrackType::video});
    made.timeline.settings.frameRate = c.rate;
    made.assets = {shot};
    Clip first = clipOf(shot, CardKind::video, 7.75);
    Clip second = clipOf(shot, CardKind::video, 15.75);
    second.startTime = 7.75;
    made.timeline.tracks[0].clips = {first, second};
    double summed = 0;
    for (int frame = 0; frame < 3 * c.fps + 5; ++frame) summed += 1.0 / c.fps;
    Clip stepped = clipOf(shot, CardKind::video, summed);
    made.timeline.tracks[1].clips = {stepped};
    ASSERT_NE(open(made), nullptr);
    view->selectSection(EditorSection::editor);
    EditorState& state = *editor();

    // Nothing selected: Project Information.
    state.timelineState().clearSelection();
    EditorWorkspaceProjectInfoPane* info = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (info = qobject_cast<EditorWorkspaceProjectInfoPane*>(columnContent())) != nullptr; }, 3000));
    EXPECT_EQ(info->subtitleText(), QStringLiteral("Sequence · ") + QLatin1String(c.sequence));
    EXPECT_EQ(info->rowValue(QStringLiteral("Duration")), QLatin1String(c.sequence));
    auto* readout = app->mainWindow()->findChild<TimecodeReadout*>();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->durationText(), QLatin1String(c.transport));

    // A clip: the inspector's header names its kind, its track, its length and its size. A track: the track
    // inspector's length.
    const struct {
      QUuid clip;
      const Track& track;
      QString clipLength;
      QString trackLength;
    } shown[] = {{first.id, made.timeline.tracks[0], QString::fromLatin1(c.clip), QString::fromLatin1(c.sequence)},
                 {stepped.id, made.timeline.tracks[1], QStringLiteral("00:03:05"), QStringLiteral("00:03:05")}};
    for (const auto& item : shown) {
      SCOPED_TRACE(item.track.name.toStdString());
      state.timelineState().selectOnly(item.clip);
      const QString header = QStringLiteral("Video · ") + item.track.name + QStringLiteral(" · ") + item.clipLength +
                             QStringLiteral(" · 64 × 48");
      QLabel* details = nullptr;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            details = inspectorPane() ? inspectorPane()->findChild<QLabel*>(QStringLiteral("inspector-header-details"))
                                      : nullptr;
            return details && details->text() == header;
          },
          test::kHangMilliseconds))
          << (details ? details->text().toStdString() : "no header");
      state.timelineState().selectTrack(item.track.id);
      EditorWorkspaceTrackInspectorPane* pane = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            pane = qobject_cast<EditorWorkspaceTrackInspectorPane*>(columnContent());
            return pane && pane->titleText() == item.track.name;
          },
          test::kHangMilliseconds));
      EXPECT_EQ(pane->rowValue(QStringLiteral("Duration")), item.trackLength);
    }
    view = nullptr;
    app.reset();
  }
}

// The largest difference of a channel between two colours.
int colourDistance(const QColor& one, const QColor& other) {
  return std::max({std::abs(one.red() - other.red()), std::abs(one.green() - other.green()),
                   std::abs(one.blue() - other.blue())});
}

// A selected track's inspector leads with the track's own colour, the one its id gives it, in a round dot: two video
// tracks show two colours, not their type's one, each drawn as a circle on the header (as the window shows it on a
// display).
TEST_F(ApplicationInspector, EachTracksInspectorShowsItsOwnColourInARoundDot) {
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  Project made = project(QStringLiteral("Two video tracks"), {Track::TrackType::video, Track::TrackType::video});
  // Fixed ids whose colours differ, so that the test does not hang on the hash of random ones.
  made.timeline.tracks[0].id = test::uuid(1, {.fourth = 0x8236});
  made.timeline.tracks[1].id = test::uuid(2, {.fourth = 0x8236});
  const QColor typeColour = TimelineClipPalette::trackAccent(Track::TrackType::video, false);
  ASSERT_GT(colourDistance(TimelineClipPalette::identityColor(made.timeline.tracks[0].id),
                           TimelineClipPalette::identityColor(made.timeline.tracks[1].id)),
            20);
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  app->mainWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));

  QList<QColor> shown;
  for (const Track& track : made.timeline.tracks) {
    SCOPED_TRACE(track.name.toStdString());
    const QColor own = TimelineClipPalette::identityColor(track.id);
    ASSERT_GT(colourDistance(own, typeColour), 20);
    editor()->timelineState().selectTrack(track.id);
    EditorWorkspaceTrackInspectorPane* pane = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          pane = qobject_cast<EditorWorkspaceTrackInspectorPane*>(columnContent());
          return pane && pane->trackID() == track.id && pane->isVisible();
        },
        test::kHangMilliseconds));
    auto* dot = pane->findChild<QWidget*>(QStringLiteral("editor.workspace.trackInspector.colorDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->size(), QSize(8, 8));
    // The dot as the display shows it, once it is drawn there.
    QImage picture;
    QColor centre;
    const bool drawn = QTest::qWaitFor(
        [&] {
          if (!dot->isVisible()) return false;
          const QPoint at = dot->mapTo(app->mainWindow(), QPoint());
          picture = app->mainWindow()->screen()->grabWindow(app->mainWindow()->winId(), at.x(), at.y(), 8, 8).toImage();
          centre = picture.pixelColor(4, 4);
          return colourDistance(centre, own) <= 8;
        },
        test::kHangMilliseconds);
    EXPECT_TRUE(drawn) << "the dot shows " << centre.name().toStdString() << ", not the track's "
                       << own.name().toStdString();
    shown << centre;
    // Round: its corners are the header's ground, not the colour.
    const QColor ground = Palette::surfaceRaised();
    for (const QPoint corner : {QPoint(0, 0), QPoint(7, 0), QPoint(0, 7), QPoint(7, 7)}) {
      const QColor at = picture.pixelColor(corner);
      EXPECT_LT(colourDistance(at, ground), colourDistance(at, own) / 2)
          << "corner " << corner.x() << "," << corner.y() << " is " << at.name().toStdString();
    }
  }
  ASSERT_EQ(shown.size(), 2);
  EXPECT_GT(colourDistance(shown[0], shown[1]), 20) << "the two video tracks show one colour";
}

}  // namespace
}  // namespace vorn
