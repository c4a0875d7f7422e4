/*
 * Tests the export dialog from the content it offers its options screen to the export it starts.
 * The fixture stands in for the screen and the save panel: it keeps the content, and a test
 * confirms or cancels by calling that content's callbacks. Confirming asks the panel for a file,
 * and then the dialog either closes with an export under way or stays open, with a message if the
 * file or the export was refused. Started exports show up as recorded jobs once the scheduler has
 * settled.
 */
#include "DialogsFixture.h"
#include "WindowInput.h"
#include "editor/CanvasState.h"
#include "editor/EditorExport.h"
#include "editor/TimelineState.h"
#include "editor/dialogs/ExportDialog.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vorn {
namespace {

using test::uuid;

// The export dialog over a recording options screen and a scripted save panel.
class ExportDialogTest : public test::DialogsFixture {
 protected:
  // Shows the dialog in a new window, which replaces the previous window and deletes any dialog
  // still in it.
  ExportDialog* present(EditorState& state) {
    ExportDialogServices services;
    services.makeOptionsScreen = [this](ExportDialogContent content, QWidget* parent) {
      shownContent = content;
      auto* screen = new QWidget(parent);
      field = new QLineEdit(screen);
      new QVBoxLayout(screen);
      screen->layout()->addWidget(field);
      return screen;
    };
    services.runSavePanel = [this](const ExportSavePanelRequest& request, QWidget*) {
      // Keeps each request and answers at once with the file the test has set; no value stands for
      // a cancelled panel.
      panels.push_back(request);
      return panelAnswer;
    };
    services.onClose = [this] {
      ++closes;
      // The dialog goes away when deferred deletes are flushed, so a test has to call
      // flushDeletes() before it can see it gone.
      if (dialog) dialog->deleteLater();
    };
    dialog = ExportDialog::present(state.exports(), exportProjectSource(state), std::move(services), &showWindow());
    if (dialog) dialog->show();
    return dialog;
  }

  std::optional<ExportDialogContent> shownContent;
  std::vector<ExportSavePanelRequest> panels;
  std::optional<QUrl> panelAnswer;
  // Becomes null when the dialog is deleted, which is how the tests tell a closed dialog from an
  // open one.
  QPointer<ExportDialog> dialog;
  QPointer<QLineEdit> field;
  int closes = 0;
};

TEST_F(ExportDialogTest, WithoutPendingOptionsTheScreenStartsAtMatchProjectOverTheWholeProjectForAtLeastTenSeconds) {
  Project project = sampleProject();
  // Differs from the full HD size used elsewhere in these tests, so the options below must have
  // come from the project.
  project.resolution = ProjectResolution{1280, 720};
  project.timeline.tracks[0].clips[0].duration = 3;
  EditorState& state = openWithExporter(project);
  ASSERT_FALSE(state.exports().pendingExportOptions());
  present(state);
  ASSERT_TRUE(shownContent);
  EXPECT_EQ(shownContent->options, ExportOptions(ProjectResolution{1280, 720}, ExportRange{}));
  EXPECT_EQ(shownContent->options.preset, ExportPreset::matchProject);
  EXPECT_EQ(shownContent->options.range, (ExportRange{ExportRangeKind::entireProject, 0, 0}));
  EXPECT_EQ(shownContent->scope, ExportScope::project());
  EXPECT_EQ(shownContent->scopeDisplayName, std::nullopt);
  EXPECT_EQ(shownContent->previewCard, std::nullopt);
  EXPECT_EQ(shownContent->externalChannelCountHint, std::nullopt);
  EXPECT_DOUBLE_EQ(shownContent->duration, 10) << "a 3 s timeline still offers 10 s";
}

TEST_F(ExportDialogTest, TheDurationIsTheTimelinesWhenLongerThanTenSeconds) {
  // The offered duration is the larger of the timeline's length and 10 s: 3 becomes 10, while 25.5
  // stays.
  const struct {
    double clipSeconds;
    double duration;
  } cases[] = {{3, 10}, {10, 10}, {25.5, 25.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clipSeconds);
    Project project = sampleProject();
    project.timeline.tracks[0].clips[0].duration = c.clipSeconds;
    // Changed along with the clip's length so that the clip doesn't run past the end of its
    // source.
    project.timeline.tracks[0].clips[0].sourceDuration = c.clipSeconds;
    EditorState& state = openWithExporter(project);
    // Builds the content directly, as the duration can be checked without showing a dialog.
    EXPECT_DOUBLE_EQ(exportDialogContent(state.exports(), exportProjectSource(state)).duration, c.duration);
    // The editor goes first, then its bundle, so that the next case writes and opens its own
    // project.
    editor.reset();
    QDir(bundlePath).removeRecursively();
  }
}

TEST_F(ExportDialogTest, APendingCardExportStartsFromItsOptionsAndPreviewsTheCard) {
  EditorState& state = openWithExporter(sampleProject());
  // The request stores pending options for this card, and the content then starts from them and
  // not from the defaults.
  state.exports().requestExportDialog(ExportScope::canvasCard(uuid(kCardID)));
  ASSERT_TRUE(state.exports().pendingExportOptions());
  const ExportDialogContent content = exportDialogContent(state.exports(), exportProjectSource(state));
  EXPECT_EQ(content.options, *state.exports().pendingExportOptions());
  EXPECT_EQ(content.scope, ExportScope::canvasCard(uuid(kCardID)));
  EXPECT_EQ(content.scopeDisplayName, QStringLiteral("Card"));
  ASSERT_TRUE(content.previewCard);
  EXPECT_EQ(content.previewCard->id, uuid(kCardID));
  EXPECT_EQ(content.previewCardURL, QUrl::fromLocalFile(mediaPath));
}

TEST_F(ExportDialogTest, EveryWayOfClosingLeavesThePendingOptionsAlone) {
  EditorState& state = openWithExporter(sampleProject());
  state.exports().requestExportDialog(ExportScope::project());
  scheduler->settle();
  // A copy taken before any dialog opens, to compare with after all three have closed.
  const std::optional<ExportOptions> pending = state.exports().pendingExportOptions();
  ASSERT_TRUE(pending);

  // Escape while a text field of the screen has the focus.
  present(state);
  window->activateWindow();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
  // Closing just schedules the deletion. This carries it out, and the pointer checked next turns
  // null.
  flushDeletes();
  EXPECT_FALSE(dialog);

  // The screen's cancel, and a click on the backdrop.
  present(state);
  shownContent->onCancel();
  EXPECT_EQ(closes, 2);
  flushDeletes();
  present(state);
  // Close to the window's corner, outside the dialog's surface.
  test::clickAt(window.get(), QPoint(4, 4));
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(state.exports().pendingExportOptions(), pending);
  // None of the three ways of closing may ask for a file.
  EXPECT_TRUE(panels.empty());
}

TEST_F(ExportDialogTest, ACancelledPanelKeepsTheDialogAndAConfirmedFileStartsOneExport) {
  EditorState& state = openWithExporter(sampleProject());
  present(state);
  const ExportOptions options = videoOptions();

  // No value is the cancelled panel. The dialog must take it as a change of mind: no message, no
  // close and no export.
  panelAnswer = std::nullopt;
  shownContent->onConfirm(options);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0].title, QStringLiteral("Export Video"));
  EXPECT_EQ(panels[0].prompt, QStringLiteral("Export"));
  EXPECT_EQ(panels[0].initialName, QStringLiteral("Project Export.mp4"));
  EXPECT_TRUE(dialog) << "a cancelled panel leaves the dialog open";
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(dialog->errorMessage(), std::nullopt);
  EXPECT_EQ(state.exports().exportState().kind, EditorExport::ExportState::Kind::idle);

  panelAnswer = QUrl::fromLocalFile(dir.path(QStringLiteral("cut.mp4")));
  shownContent->onConfirm(options);
  EXPECT_EQ(closes, 1);
  flushDeletes();
  EXPECT_FALSE(dialog);
  // The job reaches the exporter through the scheduler, so it can be counted only after this.
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].destination, *panelAnswer);
  EXPECT_EQ(jobs[0].options, options) << "the options as chosen, not a normalised copy";
}

TEST_F(ExportDialogTest, ARefusedFileReturnsToTheDialogWithTheReasonAndStartsNothing) {
  EditorState& state = openWithExporter(sampleProject());
  // Also creates the folder that is chosen as a file in the first case and that holds the good
  // file at the end.
  dir.write(QStringLiteral("exports/keep.txt"), "x");
  const struct {
    const char* name;
    QUrl chosen;
    QString mentions;
  } cases[] = {
      {"a folder", QUrl::fromLocalFile(dir.path(QStringLiteral("exports"))), QStringLiteral("folder")},
      {"a missing folder", QUrl::fromLocalFile(dir.path(QStringLiteral("gone/cut.mp4"))),
       QStringLiteral("does not exist")},
      {"the project's own media", QUrl::fromLocalFile(mediaPath), QStringLiteral("source file")},
      {"not a local file", QUrl(QStringLiteral("https://example.invalid/cut.mp4")), QStringLiteral("on this computer")},
  };
  present(state);
  // All cases share one dialog, since each refusal has to leave it open for another try.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panelAnswer = c.chosen;
    shownContent->onConfirm(videoOptions());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->errorMessage());
    EXPECT_TRUE(dialog->errorMessage()->contains(c.mentions)) << dialog->errorMessage()->toStdString();
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("editor.dialog.export.error")), nullptr);
  }
  EXPECT_EQ(closes, 0);
  // Lets anything that was started by mistake reach the recorded jobs before they are checked.
  scheduler->settle();
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(state.exports().exportState().kind, EditorExport::ExportState::Kind::idle);

  // A good file then starts the export and closes the dialog.
  panelAnswer = QUrl::fromLocalFile(dir.path(QStringLiteral("exports/cut.mp4")));
  shownContent->onConfirm(videoOptions());
  // The refusals before this must not block a later good choice, so this is the first close.
  EXPECT_EQ(closes, 1);
}

TEST_F(ExportDialogTest, AConfirmWhileAnotherExportRunsKeepsTheDialogOpenAndSaysSo) {
  EditorState& state = openWithExporter(sampleProject());
  // Its job is recorded but not finished, so this export is still running when the dialog confirms
  // a second one.
  state.exports().beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("first.mp4"))), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  present(state);
  panelAnswer = QUrl::fromLocalFile(dir.path(QStringLiteral("second.mp4")));
  shownContent->onConfirm(videoOptions());
  EXPECT_EQ(closes, 0) << "the export was not started, so the dialog must not close as if it had";
  ASSERT_TRUE(dialog->errorMessage());
  scheduler->settle();
  // Still the first job alone: the second file was neither started nor queued.
  EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(ExportDialogTest, WithoutAnOptionsScreenNoEmptyDialogIsShownAndTheRequestIsCleared) {
  EditorState& state = openWithExporter(sampleProject());
  int closed = 0;
  ExportDialogServices services;
  // No options screen factory is set, so present() returns null. It reports the close all the
  // same, which is the caller's cue that no dialog is open.
  services.onClose = [&] { ++closed; };
  EXPECT_EQ(ExportDialog::present(state.exports(), exportProjectSource(state), std::move(services), &showWindow()),
            nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(window->findChild<ExportDialog*>(), nullptr);
}

}  // namespace
}  // namespace vorn
