/*
 * Runs the whole application on a freshly made project and checks what the person in front of the
 * window would meet: sections, toolbar, dialogs, side panel, timeline and notices. Each test opens
 * its project through the fixture and stops at once if no editor view came back, since everything
 * after that reaches through the view to its widgets or to its EditorState. Changes are made
 * either by clicking real buttons or by calling the state directly, and the result is then read
 * from the widgets or the route. Where an outcome arrives late, the test polls for it with a time
 * limit instead of sleeping. Geometry checks map a child's rectangle into an ancestor's
 * coordinates and ask whether it lies inside.
 */
#include "ApplicationEditorFixture.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "backend/BackendDecoder.h"
#include "canvas/board/CanvasBoard.h"
#include "design/playback/SeekTransportBar.h"
#include "design/foundation/PresenceTransition.h"
#include "design/shared/Avatar.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Banner.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorExport.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/dialogs/ExportDialog.h"
#include "editor/dialogs/ExportProgressModal.h"
#include "editor/view/EditorEntryItemPresentation.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/view/toolbar/EditorToolbar.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/progress/ExportProgressView.h"
#include "media/views/CanvasRecorderPanel.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowView.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QSet>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The whole application over a temporary home, opened on a three-track project given on the command line.
class ApplicationEditorWindow : public test::ApplicationEditorFixture {
 protected:
  // The editor view once its project has loaded; none when it never did.
  EditorView* openEditor() {
    // The name matters beyond this line: the toolbar check in the first test expects exactly this
    // text as its project name.
    return open(project(QStringLiteral("Three Tracks"),
                        {Track::TrackType::video, Track::TrackType::audio, Track::TrackType::text}));
  }
};

// Pointers to the toolbar, canvas area and workspace are taken once and compared again after each
// section switch, so a switch that rebuilt one of them would fail even if the new widget looked
// the same.
TEST_F(ApplicationEditorWindow, AnOpenedProjectShowsTheEditorsOwnViewsAndSectionSwitchesKeepThem) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  EditorState* state = view->state();
  // Sets a known section before the widgets are looked up, so the checks do not depend on which
  // one a newly opened editor shows.
  state->setActiveSection(EditorSection::canvas);

  auto* toolbar = qobject_cast<EditorToolbar*>(view->toolbar());
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->objectName(), QStringLiteral("editor.toolbar"));
  EXPECT_EQ(toolbar->state().projectName, QStringLiteral("Three Tracks"));
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  ASSERT_NE(area->board(), nullptr);
  auto* workspace = qobject_cast<EditorAssemblyWorkspace*>(view->assemblyWorkspace());
  ASSERT_NE(workspace, nullptr);
  EXPECT_NE(qobject_cast<EditorProjectItemsPane*>(workspace->leftColumn()), nullptr);
  EXPECT_NE(workspace->timelineView(), nullptr);

  // Every element of the staged entry follows the view's entry; the rail fades with the canvas.
  QWidget* rail = area->findChild<QWidget*>(QStringLiteral("canvas.rail"));
  ASSERT_NE(rail, nullptr);
  // Pairs each widget with the entry element it must present. A widget wired to the wrong element
  // would still animate, so the element is compared as well as the presence of a presentation.
  const struct {
    QWidget* widget;
    EditorEntryElement element;
  } presented[] = {{toolbar, EditorEntryElement::header},
                   {area, EditorEntryElement::canvas},
                   {workspace->timelineRegion(), EditorEntryElement::timeline},
                   {workspace->inspectorColumn(), EditorEntryElement::inspector}};
  for (const auto& entry : presented) {
    EditorEntryItemPresentation* presentation = EditorEntryItemPresentation::of(entry.widget);
    ASSERT_NE(presentation, nullptr) << static_cast<int>(entry.element);
    EXPECT_EQ(presentation->element(), entry.element);
    // Comparing with the view's transition ties all four elements to one entry; an element
    // following another transition would come in out of step.
    EXPECT_EQ(presentation->transition(), view->entryTransition());
  }
  // A QWidget holds one graphics effect at a time, and setting another deletes the first. Fading
  // the rail through an effect of its own would therefore cost it the shadow checked here.
  EXPECT_NE(rail->graphicsEffect(), nullptr) << "the rail keeps its shadow";

  // The first step selects the section that is already in front, so a switch that changes nothing
  // is covered too. The later steps go each way, and the editor is entered twice.
  const struct {
    EditorSection section;
    bool canvasInFront;
  } steps[] = {{EditorSection::canvas, true},
               {EditorSection::editor, false},
               {EditorSection::canvas, true},
               {EditorSection::editor, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.canvasInFront ? "canvas" : "editor");
    view->selectSection(step.section);
    // Lets queued work from the switch run before the widgets are read.
    QCoreApplication::processEvents();
    // The same widgets throughout: a section switch rebuilds nothing.
    EXPECT_EQ(view->toolbar(), toolbar);
    EXPECT_EQ(view->canvasSection(), area);
    EXPECT_EQ(view->assemblyWorkspace(), workspace);
    EXPECT_EQ(toolbar->state().selectedSection, step.section);
    EXPECT_EQ(area->isActive(), step.canvasInFront);
    EXPECT_EQ(area->board()->isActive(), step.canvasInFront);
    // Canvas and workspace must be exact opposites: with both active two sections would respond at
    // once, with neither active none would.
    EXPECT_EQ(workspace->isActive(), !step.canvasInFront);
    // Only the section in front takes clicks.
    EXPECT_EQ(view->canvasSectionHolder()->testAttribute(Qt::WA_TransparentForMouseEvents), !step.canvasInFront);
    // Both holders stay alive through a switch, so the one behind must let mouse events through.
    // If the flag stayed set on the front holder, its section would show but ignore clicks.
    EXPECT_EQ(view->assemblyWorkspaceHolder()->testAttribute(Qt::WA_TransparentForMouseEvents), step.canvasInFront);
    if (!step.canvasInFront) {
      ASSERT_NE(workspace->inspectorColumn(), nullptr);
      // isVisibleTo asks whether the column would show if the workspace did, so the answer depends
      // on the inspector flag and not on whether the workspace's own ancestors are visible.
      EXPECT_EQ(workspace->inspectorColumn()->isVisibleTo(workspace), state->interfaceFlags().showInspector());
    }
  }
}

TEST_F(ApplicationEditorWindow, TheToolbarFollowsTheHistoryAndTheAccount) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  auto* toolbar = qobject_cast<EditorToolbar*>(view->toolbar());
  ASSERT_NE(toolbar, nullptr);
  EditorState* state = view->state();
  // Opening a project must not itself leave an undo step; the checks after the edit would prove
  // nothing if undo were already available.
  EXPECT_FALSE(toolbar->state().canUndo);

  // The toolbar is read straight after each change with no event processing between, so these
  // checks also require it to follow the state synchronously.
  state->setProjectResolution(1280, 720);
  EXPECT_TRUE(toolbar->state().canUndo);
  EXPECT_FALSE(toolbar->state().canRedo);
  // One undo takes back the single edit, which must empty the undo side and fill the redo side.
  state->undo();
  EXPECT_FALSE(toolbar->state().canUndo);
  EXPECT_TRUE(toolbar->state().canRedo);

  UserDTO user;
  user.displayName = QStringLiteral("Ada Lovelace");
  app->appState()->setCurrentUser(user);
  ASSERT_TRUE(toolbar->state().currentUser.has_value());
  EXPECT_EQ(toolbar->state().currentUser->displayName, user.displayName);
  // Without a credits subsystem the pill offers plans instead of a balance.
  EXPECT_FALSE(toolbar->state().canShowCreditsAndBilling);
}

// The account as GET /v1/me answers it: no display name, the picture under "avatarUrl" (an address on loopback that
// refuses at once, so that no lookup outlives the test), an unknown member.
TEST_F(ApplicationEditorWindow, TheSignedInAccountAsTheBackEndSendsItShowsOnTheToolbar) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  // The adjacent raw literals join into one JSON object. Going through the decoder instead of
  // filling a UserDTO by hand makes the test cover the member names, the null display name and the
  // tolerance for a member the type does not know.
  app->appState()->setCurrentUser(decodeBackendJson<UserDTO>(
      R"({"id":"usr_01","email":"ada.lovelace@example.com","displayName":null,)"
      R"("avatarUrl":"http://127.0.0.1:1/avatars/usr_01.png","canSubmitFeedback":true,"flags":[],)"
      R"("tier":{"key":"pro"},"nextGrantAt":"2026-06-01T00:00:00.000Z","plan":"legacy"})"));
  auto* profile = view->toolbar()->findChild<VornFoundation::AvatarButton*>(QStringLiteral("editor.toolbar.profile"));
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(profile->isEnabled());
  // With no display name the initials come from the email. The local part "ada.lovelace" counts as
  // a single word here, so one letter is expected and not "AL".
  EXPECT_EQ(profile->avatar()->options().initials, QStringLiteral("A")) << "named after the address's local part";
  EXPECT_EQ(profile->avatar()->options().imageURL, QUrl(QStringLiteral("http://127.0.0.1:1/avatars/usr_01.png")));
  auto* feedback = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.feedback"));
  ASSERT_NE(feedback, nullptr);
  EXPECT_TRUE(feedback->isVisible());
}

TEST_F(ApplicationEditorWindow, TheToolbarsUndoRedoAndBackActOnTheEditorAndTheApplication) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  EditorState* state = view->state();
  // An ASSERT leaves only this lambda, not the test, so a missing or disabled button is reported
  // by name and the lines after the call still run. Requiring the button to be enabled also proves
  // that the toolbar has caught up with the history before the click.
  const auto click = [&](const char* name) {
    auto* button = view->toolbar()->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  };
  state->setProjectResolution(1280, 720);
  click("editor.toolbar.undo");
  // Undo must bring back the width the project was opened with, 1920, and the redo that follows
  // must return to the edited 1280. Reading the full project shows that the buttons changed the
  // document and not just their own enabled state.
  EXPECT_EQ(state->fullProject().resolution.width, 1920);
  click("editor.toolbar.redo");
  EXPECT_EQ(state->fullProject().resolution.width, 1280);

  // Checked before the click so that reaching the project list afterwards is a real change of
  // route.
  EXPECT_EQ(app->appState()->route().kind(), AppRoute::Case::editor);
  click("editor.toolbar.back");
  // The change is written first; the editor goes once its save has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->appState()->route().kind() == AppRoute::Case::projectList; }, 20000));
}

TEST_F(ApplicationEditorWindow, TheToolbarsExportButtonOpensTheExportDialog) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  auto* exportButton = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export"));
  ASSERT_NE(exportButton, nullptr);
  ASSERT_TRUE(exportButton->isVisible());
  QTest::mouseClick(exportButton, Qt::LeftButton, {}, exportButton->rect().center());
  // The dialog need not be open when the click returns, so its kind is polled; the cast below
  // relies on this wait having succeeded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* dialog = qobject_cast<ExportDialog*>(view->dialogWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(qobject_cast<ExportOptionsScreen*>(dialog->optionsScreen()), nullptr);
}

TEST_F(ApplicationEditorWindow, AStartedExportShowsItsProgressCard) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  EditorState* state = view->state();
  // Goes through the state instead of the toolbar button. The request must fill the pending
  // options before the call returns, because they are asserted and then dereferenced without a
  // wait.
  state->exports().requestExportDialog(ExportScope::project());
  ASSERT_TRUE(state->exports().pendingExportOptions().has_value());
  // The output goes into the test's temporary home, so nothing is written beside the user's own
  // files.
  state->exports().beginExport(QUrl::fromLocalFile(home.path("Three Tracks.mp4")),
                               *state->exports().pendingExportOptions());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->exportProgressWidget() != nullptr; }, test::kHangMilliseconds));
  auto* modal = qobject_cast<ExportProgressModal*>(view->exportProgressWidget());
  ASSERT_NE(modal, nullptr);
  EXPECT_NE(qobject_cast<ExportProgressView*>(modal->progressView()), nullptr);
  // Stops the export before the fixture is torn down. Cancelling only asks for the end, so the
  // test waits until the state no longer reports a running export.
  state->exports().cancelExport();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state->exports().exportState().isRunning(); }, test::kHangMilliseconds));
}

TEST_F(ApplicationEditorWindow, TheLabRailStaysWholeInItsDockAsTheWindowChangesHeight) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  view->selectSection(EditorSection::canvas);
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  // The heights alternate between tall and low, so the rail has to shrink, grow and shrink again:
  // 900 to 560, up to 1000, then down to 600. A rail that only ever adapted one way would fail.
  for (const int height : {900, 560, 1000, 600}) {
    SCOPED_TRACE(height);
    app->mainWindow()->resize(1440, height);
    auto* rail = area->findChild<FloatingLabRail*>(QStringLiteral("canvas.rail"));
    ASSERT_NE(rail, nullptr);
    QWidget* dock = area->leftDock();
    ASSERT_NE(dock, nullptr);
    // Both halves are needed. After going from 560 to 1000 a rail still at its small scale already
    // fits the dock, so containment alone would pass too early; comparing the scales makes the
    // wait last until the rail has taken the area's new one. A rail that fills the dock exactly
    // still counts as inside.
    const auto railInDock = [&] {
      return rail->railScale() == area->railScale() &&
             dock->rect().contains(QRect(rail->mapTo(dock, QPoint()), rail->size()));
    };
    EXPECT_TRUE(QTest::qWaitFor(railInDock, test::kHangMilliseconds))
        << "rail " << rail->height() << " in a dock " << dock->height() << " high";
  }
}

TEST_F(ApplicationEditorWindow, TheRightSidePanelShowsTheLibraryAndTheCanvasRecorder) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  view->selectSection(EditorSection::canvas);
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  EditorState* state = view->state();
  // Each panel enters after the view's timed panel step.
  const auto panelHolds = [&](const char* className) {
    // The children are searched again on each poll because the panel may be absent at first and
    // its content may change while the step runs. QObject::inherits compares with the
    // meta-object's class name, which includes the namespace, hence the "vorn::" in the callers.
    return QTest::qWaitFor(
        [&] {
          if (!area->rightSidePanel()) return false;
          for (QWidget* child : area->rightSidePanel()->findChildren<QWidget*>()) {
            if (child->inherits(className)) return true;
          }
          return false;
        },
        3000);
  };
  state->interfaceFlags().setLibraryPanelOpen(true);
  EXPECT_TRUE(panelHolds("vorn::LibraryPanelView"));
  state->interfaceFlags().setLibraryPanelOpen(false);
  // The second wait looks for a different class, so a library panel that is still leaving cannot
  // satisfy it.
  ASSERT_TRUE(state->openCanvasRecorder(QPointF(400, 300)));
  EXPECT_TRUE(panelHolds("vorn::CanvasRecorderPanel"));
  // Ends the recording session opened above, so that it does not outlive the checks.
  state->canvasRecordingSession().cancel();
}

TEST_F(ApplicationEditorWindow, EveryControlOfTheTimelinesTopBarLiesInsideTheBar) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  view->selectSection(EditorSection::editor);
  auto* workspace = qobject_cast<EditorAssemblyWorkspace*>(view->assemblyWorkspace());
  ASSERT_NE(workspace, nullptr);
  ASSERT_NE(workspace->timelineView(), nullptr);
  auto* toolbar = workspace->timelineView()->findChild<TimelineToolbar*>();
  ASSERT_NE(toolbar, nullptr);
  QWidget* window = app->mainWindow();
  // The narrow width is the hard case: the same controls have to fit in 540 points less.
  for (const int width : {1440, 900}) {
    SCOPED_TRACE(width);
    window->resize(width, 900);
    // Posted events, layout requests among them, are delivered first and the rest processed after,
    // so the rectangles below belong to the new size and not to the previous one.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QRect bar(toolbar->mapTo(window, QPoint()), toolbar->size());
    EXPECT_TRUE(window->rect().contains(bar)) << "bar " << bar.x() << "+" << bar.width();
    int controls = 0;
    for (QWidget* control : toolbar->findChildren<QWidget*>()) {
      // The bar's leaves: its buttons, pickers, readouts and dividers.
      const bool leaf = std::none_of(control->children().cbegin(), control->children().cend(), [](QObject* child) {
        return child->isWidgetType() && static_cast<QWidget*>(child)->isVisible();
      });
      // A container with a visible child is skipped because that child is measured itself; one
      // whose children are all hidden counts as a leaf. Hidden controls are left out, since their
      // geometry may be stale.
      if (!control->isVisibleTo(toolbar) || !leaf) continue;
      ++controls;
      const QRect frame(control->mapTo(toolbar, QPoint()), control->size());
      EXPECT_TRUE(toolbar->rect().contains(frame))
          << control->metaObject()->className() << " " << control->objectName().toStdString() << " at " << frame.x()
          << "+" << frame.width() << " in a bar " << toolbar->width() << " wide";
    }
    // Without this the loop would pass on an empty bar, having compared nothing.
    EXPECT_GT(controls, 0);
  }
}


// A new editor's timeline shows at least four whole lanes under the monitor: a caption lane, two
// video lanes and an audio lane, at 1440 × 900 and at 1280 × 800.
TEST_F(ApplicationEditorWindow, TheTimelineOpensShowingFourWholeLanes) {
  EditorView* view = open(project(QStringLiteral("Four Lanes"), {Track::TrackType::text, Track::TrackType::video,
                                                                  Track::TrackType::video, Track::TrackType::audio}));
  ASSERT_NE(view, nullptr);
  view->selectSection(EditorSection::editor);
  auto* workspace = qobject_cast<EditorAssemblyWorkspace*>(view->assemblyWorkspace());
  ASSERT_NE(workspace, nullptr);
  TimelineView* timeline = workspace->timelineView();
  ASSERT_NE(timeline, nullptr);
  QWidget* window = app->mainWindow();
  // The smaller size comes second, so the lanes must also hold after the window has shrunk.
  for (const QSize size : {QSize(1440, 900), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    window->resize(size);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QWidget* lanes = timeline->trackScroll()->viewport();
    int whole = 0;
    for (TrackRowView* row : timeline->rows()) {
      // A lane cut by the viewport's edge does not count. In a viewport 200 high, a row at y 150
      // that is 50 high covers 150 to 199 and is whole; one point lower it would be left out.
      const QRect frame(row->mapTo(lanes, QPoint()), row->size());
      if (row->isVisibleTo(lanes) && lanes->rect().contains(frame)) ++whole;
    }
    EXPECT_GE(whole, 4) << "lanes " << lanes->height() << " high, timeline " << timeline->height();
    // The monitor keeps the rest.
    EXPECT_GT(workspace->programMonitor()->height(), 300);
  }
}


// At 1280 × 800 the export screen's platform chips each show their own name in full.
TEST_F(ApplicationEditorWindow, TheExportScreenAtASmallWindowNamesEveryPlatformInFull) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  QWidget* window = app->mainWindow();
  // Resized before the dialog opens, so the export screen is laid out for the small window from
  // the start.
  window->resize(1280, 800);
  QCoreApplication::processEvents();
  auto* exportButton = view->toolbar()->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.export"));
  ASSERT_NE(exportButton, nullptr);
  QTest::mouseClick(exportButton, Qt::LeftButton, {}, exportButton->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->visibleDialog() == EditorView::Dialog::exportOptions; },
                              test::kHangMilliseconds));
  auto* dialog = qobject_cast<ExportDialog*>(view->dialogWidget());
  ASSERT_NE(dialog, nullptr);
  QWidget* screen = dialog->optionsScreen();
  ASSERT_NE(screen, nullptr);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Setting the variable to a file path saves a picture of the window there for a person to look
  // at. The result of the save is not checked, and the assertions are the same with or without it.
  if (qEnvironmentVariableIsSet("VORN_SNAPSHOT")) window->grab().save(qEnvironmentVariable("VORN_SNAPSHOT"));
  QStringList shown;
  for (QAbstractButton* tile : screen->findChildren<QAbstractButton*>()) {
    if (!tile->objectName().startsWith(QStringLiteral("editor.export.platformPreset."))) continue;
    ASSERT_TRUE(tile->isVisible());
    // The texts are gathered for the count and the uniqueness check after the loop.
    shown << tile->text();
    // Within the chip's 8 points on either side.
    EXPECT_LE(QFontMetricsF(tile->font()).horizontalAdvance(tile->text()), tile->width() - 16)
        << tile->text().toStdString() << " in a chip " << tile->width() << " wide";
    // A screen reader must hear at least the name that is drawn on the chip.
    EXPECT_TRUE(tile->accessibleName().contains(tile->text())) << tile->accessibleName().toStdString();
  }
  // Also guards the loop above, which would pass without checking anything if the object name
  // prefix no longer matched. Adding or removing a platform chip means changing this number.
  EXPECT_EQ(shown.size(), 7);
  // The set drops repeats: if two of the seven chips showed the same name, it would hold six and
  // the comparison would fail.
  EXPECT_EQ(QSet<QString>(shown.cbegin(), shown.cend()).size(), shown.size()) << shown.join(", ").toStdString();

  // The preview's transport stays whole in its column, the picture above it giving way.
  auto* preview = screen->findChild<QScrollArea*>(QStringLiteral("editor.export.preview"));
  ASSERT_NE(preview, nullptr);
  auto* transport = preview->findChild<VornFoundation::Playback::SeekTransportBar*>();
  ASSERT_NE(transport, nullptr);
  ASSERT_TRUE(transport->isVisible());
  // Measured against the viewport and not the scrolled content, so a transport that could only be
  // reached by scrolling fails.
  const QRect bar(transport->mapTo(preview->viewport(), QPoint()), transport->size());
  EXPECT_TRUE(preview->viewport()->rect().contains(bar))
      << "transport " << bar.y() << "+" << bar.height() << " in a column " << preview->viewport()->height() << " high";
}

// The editor's toast (a save that failed for a full disk) and the window's notices (the project kept open, and more):
// however many come and in whichever order, in either section, none is drawn over another, and once the toast has
// gone the window's notices stand at the window's bottom again.
TEST_F(ApplicationEditorWindow, TheEditorsToastAndTheWindowsNoticesNeverCoverEachOther) {
  EditorView* view = openEditor();
  ASSERT_NE(view, nullptr);
  EditorState* state = view->state();
  QWidget* window = app->mainWindow();
  AppNotificationCenter* center = app->notificationCenter();
  const QString saveFailed = QStringLiteral("Couldn't save project to disk \u2014 the disk is full.");
  // The id is what the notice is later dismissed by, so the same strings must be used for both
  // calls.
  const auto post = [&](const QString& id, const QString& message) {
    AppNotification notice(id);
    notice.kind = AppNotification::Kind::warning;
    notice.message = message;
    center->post(notice);
  };
  // Maps a widget's rectangle into window coordinates and takes the given margins off. Cards and
  // toast have different parents, so they can only be compared in this common space.
  const auto inWindow = [window](const QWidget* widget, const QMargins& room = {}) {
    return QRect(widget->mapTo(window, QPoint()), widget->size()).marginsRemoved(room);
  };
  // A card's widget is larger than the card drawn in it, because it includes the room for the
  // shadow. Comparing whole widgets would report overlaps where only shadows meet.
  const QMargins shadow = VornFoundation::Surface::ActivityToast::shadowMargins();
  // The window's cards and the editor's toast, once every one of them is still: each card as drawn (two cards' shadows
  // overlap, as the stack draws them), and as drawn with the shadow it casts above itself (none of it on the toast).
  struct Settled {
    // Runs parallel to shadowedCards: both lists get one entry per card in the same pass, so one
    // index names the same card in each.
    QList<QRect> cards;
    QList<QRect> shadowedCards;
    std::optional<QRect> toast;
  };
  // Gives the geometry only when the picture is both complete and still. It returns nothing while
  // a card or the toast is animating, while the number of cards differs from the one expected, or
  // while the toast's presence does; callers poll until a value comes.
  const auto settledNotices = [&](int cards, bool toast) -> std::optional<Settled> {
    Settled settled;
    for (auto* card : window->findChildren<VornFoundation::Surface::ActivityToast*>()) {
      // Hidden and unnamed cards are not counted. The search for the lowest card further down uses
      // the same filter, and the two must stay alike.
      if (!card->isVisible() || card->objectName().isEmpty()) continue;
      if (VornFoundation::isPresenceAnimating(card)) return std::nullopt;
      settled.cards.append(inWindow(card, shadow));
      // The top margin is kept at 0, so the rectangle still includes the shadow above the card
      // while the other three sides are trimmed to the card as drawn.
      settled.shadowedCards.append(inWindow(card, QMargins(shadow.left(), 0, shadow.right(), shadow.bottom())));
    }
    if (settled.cards.size() != cards) return std::nullopt;
    auto* banner = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
    // The banner may not exist at all, so the null check comes first; a missing banner simply
    // counts as no toast.
    const bool shown = banner && banner->isVisible() && VornFoundation::isPresent(banner);
    // The animation is checked even when no toast is expected, so a banner on its way out delays
    // the result until it has finished.
    if (shown != toast || (banner && VornFoundation::isPresenceAnimating(banner))) return std::nullopt;
    if (shown) settled.toast = inWindow(banner);
    return settled;
  };
  const auto text = [](const QRect& r) {
    return QStringLiteral("(%1, %2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  // A fatal failure in here returns from the lambda only, which is why the calls below are wrapped
  // in ASSERT_NO_FATAL_FAILURE: otherwise the test would go on posting notices onto a stack that
  // never settled.
  const auto expectApart = [&](int cards, bool toast) {
    std::optional<Settled> settled;
    // The assignment inside the condition keeps the very reading that ended the wait, so the
    // comparisons below use one consistent snapshot. It also makes the dereferences after the
    // assertion valid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settled = settledNotices(cards, toast)).has_value(); },
                                test::kHangMilliseconds))
        << cards << " notices and " << (toast ? "the toast" : "no toast") << " never stood still";
    for (qsizetype a = 0; a < settled->cards.size(); ++a) {
      EXPECT_TRUE(window->rect().contains(settled->cards.at(a))) << "a notice lies outside the window";
      // Starting at a + 1 compares each pair once: three cards give 0 with 1, 0 with 2 and 1 with
      // 2. Cards that merely touch do not intersect and pass.
      for (qsizetype b = a + 1; b < settled->cards.size(); ++b) {
        EXPECT_FALSE(settled->cards.at(a).intersects(settled->cards.at(b)))
            << "two notices cover each other: " << text(settled->cards.at(a)) << " and " << text(settled->cards.at(b));
      }
      if (settled->toast) {
        EXPECT_FALSE(settled->shadowedCards.at(a).intersects(*settled->toast))
            << "a notice covers the toast: " << text(settled->shadowedCards.at(a)) << " and " << text(*settled->toast);
      }
    }
    if (settled->toast) {
      EXPECT_TRUE(window->rect().contains(*settled->toast)) << "the toast lies outside the window";
    }
  };
  const QStringList ids{QStringLiteral("test.keptOpen"), QStringLiteral("test.second"), QStringLiteral("test.third")};
  // The second pass reuses the same ids and message, so it depends on the first having cleared all
  // notices and the toast at its end.
  for (const EditorSection section : {EditorSection::canvas, EditorSection::editor}) {
    SCOPED_TRACE(section == EditorSection::canvas ? "canvas" : "editor");
    view->selectSection(section);
    // The toast first, then the window's notice over it.
    state->showTransientMessage(saveFailed, EditorState::TransientMessage::Kind::error, EditorState::kUntilDismissed);
    // The toast must have come to rest alone before the first notice is posted; otherwise the
    // order being tested, toast first, would not be certain.
    ASSERT_NO_FATAL_FAILURE(expectApart(0, true));
    post(ids[0], QStringLiteral("You're still signed in, and the project stays open."));
    ASSERT_NO_FATAL_FAILURE(expectApart(1, true));
    // The stack grows to the most it shows.
    post(ids[1], QStringLiteral("A second notice of the window."));
    post(ids[2], QStringLiteral("A third notice of the window, long enough to take two lines of the card it is drawn "
                                "on, so that the stack is taller than a line a card."));
    ASSERT_NO_FATAL_FAILURE(expectApart(3, true));
    // The toast goes: the window's notices stand at the bottom of the window again.
    state->dismissTransientMessage();
    ASSERT_NO_FATAL_FAILURE(expectApart(3, false));
    // Finds the lowest drawn edge over all counted cards, since findChildren promises nothing
    // about which card of the stack comes last.
    int lowest = 0;
    for (auto* card : window->findChildren<VornFoundation::Surface::ActivityToast*>()) {
      if (card->isVisible() && !card->objectName().isEmpty())
        lowest = std::max(lowest, inWindow(card, VornFoundation::Surface::ActivityToast::shadowMargins()).bottom());
    }
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A card at y 800 that is
    // 50 high has its bottom at 849, and the gap below it starts at 850.
    EXPECT_EQ(lowest + 1, window->height() - MainWindow::kNotificationBottomGap);
    // The window's notices first, then the toast under them.
    state->showTransientMessage(saveFailed, EditorState::TransientMessage::Kind::error, EditorState::kUntilDismissed);
    ASSERT_NO_FATAL_FAILURE(expectApart(3, true));
    // Notices and toast are dismissed together here, so the settled state that follows also covers
    // both leaving at once.
    for (const QString& id : ids) center->dismiss(id, AppNotification::DismissReason::programmatic());
    state->dismissTransientMessage();
    // Confirms that nothing is left on screen or still animating before the next section begins.
    ASSERT_NO_FATAL_FAILURE(expectApart(0, false));
  }
}

}  // namespace
}  // namespace vorn
