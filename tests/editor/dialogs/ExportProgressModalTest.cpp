/*
 * Runs exports with test-driven jobs and checks what becomes of the progress modal when its export
 * is dismissed, fails, finishes or loses its editor. The fixture listens to the export state and
 * makes or deletes the modal to match, so most tests change the state and then look at the modal.
 * Deletion is deferred: flushDeletes has to run before the modal's pointer can be expected to be
 * null. Where a test calls a job callback itself, deliver follows before the state is read.
 */
#include "DialogsFixture.h"
#include "WindowInput.h"
#include "design/foundation/KeyboardFocus.h"
#include "editor/EditorExport.h"
#include "editor/dialogs/ExportDialog.h"
#include "editor/dialogs/ExportProgressModal.h"
#include "export/progress/ExportProgressView.h"
#include "render/export/ExportError.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace vorn {
namespace {

using Kind = EditorExport::ExportState::Kind;

// The editor view's two overlays as far as these tests need them: the progress modal while the export state is
// not idle, and the export dialog while it is presented.
class ExportProgressModalTest : public test::DialogsFixture {
 protected:
  // Has to run before an export begins: the modal is made only in answer to a state change, and
  // nothing here looks at the state as it already is.
  EditorState& open() {
    EditorState& state = openWithExporter(sampleProject());
    showWindow();
    QObject::connect(&state.exports(), &EditorExport::exportStateChanged, window.get(), [this] { syncProgress(); });
    QObject::connect(&state.exports(), &EditorExport::exportTaskChanged, [this] { ++taskChanges; });
    return state;
  }

  // Brings the modal in line with the export state. It may run on every change: a modal that is
  // already there is kept, so one modal lasts from the first state that is not idle through
  // progress to the finished or failed card.
  void syncProgress() {
    const bool wanted = editor->exports().exportState().kind != Kind::idle;
    if (!wanted) {
      // The state can turn idle from inside the modal's own escape or a click on its button, so
      // the modal must outlive the call that is still running in it.
      if (modal) modal->deleteLater();
      return;
    }
    if (modal) return;
    ExportProgressServices services;
    // Builds the real card, since the tests look up its buttons by object name and press them.
    services.makeProgressView = [](EditorExport& state, std::function<void()> onChooseAgain, QWidget* parent) {
      return new ExportProgressView(state, std::move(onChooseAgain), parent);
    };
    services.onChooseAgain = [this] { presentExportDialog(); };
    // present returns null when it is given no card factory, as the last test shows; the factory
    // set above is what makes the show call valid.
    modal = ExportProgressModal::present(editor->exports(), std::move(services), window.get());
    modal->show();
  }

  void presentExportDialog() {
    ExportDialogServices services;
    // An empty widget is enough here, since the tests ask only whether the dialog has opened.
    services.makeOptionsScreen = [](ExportDialogContent, QWidget* parent) { return new QWidget(parent); };
    services.onClose = [this] {
      if (exportDialog) exportDialog->deleteLater();
    };
    exportDialog =
        ExportDialog::present(editor->exports(), exportProjectSource(*editor), std::move(services), window.get());
    exportDialog->show();
  }

  QUrl destination(const QString& name) const { return QUrl::fromLocalFile(dir.path(name)); }

  // Begins an export and returns its job with 30 percent reported and the state at exporting. The
  // reference is to the last element of jobs, so it holds only while that element stays in place.
  EditorExportJob& startExport(const QString& name) {
    editor->exports().beginExport(destination(name), videoOptions());
    // The export's check of its media runs off the main thread: the card is made for what it found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->exports().isCheckingExportMedia(); }, 60000));
    scheduler->settle();
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT needs a function that returns void.
    EXPECT_FALSE(jobs.empty());
    jobs.back().onProgress(0.3);
    deliver();
    EXPECT_EQ(editor->exports().exportState().kind, Kind::exporting);
    return jobs.back();
  }

  // QPointer turns null once the widget is destroyed, which is how the tests see that an overlay
  // is gone.
  QPointer<ExportProgressModal> modal;
  QPointer<ExportDialog> exportDialog;
  int taskChanges = 0;
};

TEST_F(ExportProgressModalTest, EscapeWhileExportingRemovesTheModalAndTheExportStillFinishes) {
  EditorState& state = open();
  EditorExportJob& job = startExport(QStringLiteral("cut.mp4"));
  ASSERT_TRUE(modal);
  EXPECT_EQ(modal->objectName(), QStringLiteral("editor.dialog.exportProgress"));

  // The key goes to the window and not to the modal, so this also covers the way from the window
  // to the modal.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  flushDeletes();
  EXPECT_FALSE(modal) << "an idle export state removes the modal";
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  // The state lets go of the task while the job runs on, so the task and the job's cancel flag are
  // checked separately.
  EXPECT_FALSE(state.exports().hasExportTask());
  EXPECT_FALSE(job.cancelled->load()) << "dismissing the status must not stop the export";

  // Made before the job ends, because the message looked for below is logged at that point.
  test::LogCapture log;
  finishJob(job);
  EXPECT_TRUE(QFileInfo::exists(dir.path(QStringLiteral("cut.mp4"))));
  EXPECT_TRUE(log.contains(QStringLiteral("Dismissed export finished → %1").arg(dir.path(QStringLiteral("cut.mp4")))));
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle) << "its end does not bring the modal back";
  EXPECT_FALSE(modal);
}

// The card is made anew as the export goes on: the keyboard stays in it, on Cancel while the export runs (its
// progress ticking), then on the finished card's filled Done, which Return presses, and Tab goes round the card's
// buttons only.
TEST_F(ExportProgressModalTest, TheKeyboardStaysInTheCardAsItIsRemade) {
  // Return presses the focused button, as the application's keyboard does.
  const VornFoundation::KeyboardFocusIndicator keys;
  open();
  window->activateWindow();
  // Without an active window QApplication has no focus widget, and the focus names below would all
  // read as none.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EditorExportJob& job = startExport(QStringLiteral("cut.mp4"));
  ASSERT_TRUE(modal);
  const auto focusName = [] {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
  };
  // The focus may arrive some time after the card is shown, so it is polled for here rather than
  // read once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QStringLiteral("editor.export.progress.cancel"); },
                              test::kHangMilliseconds))
      << focusName().toStdString();
  job.onProgress(0.6);
  deliver();
  EXPECT_EQ(focusName(), QStringLiteral("editor.export.progress.cancel"));
  finishJob(job);
  flushDeletes();
  deliver();
  EXPECT_EQ(focusName(), QStringLiteral("editor.export.progress.done"));
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_EQ(focusName(), QStringLiteral("editor.export.progress.showInFinder"));
  // The finished card has two stops, Done and Show in Finder, so the second Tab must come back to
  // Done. A widget behind the card that took the focus would break the round.
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_EQ(focusName(), QStringLiteral("editor.export.progress.done"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(editor->exports().exportState().kind, Kind::idle) << "Return did not press the filled Done";
}

TEST_F(ExportProgressModalTest, ClosingTheEditorStopsAnExportWhoseStatusWasDismissed) {
  EditorState& state = open();
  EditorExportJob& job = startExport(QStringLiteral("cut.mp4"));
  // Dismissed first, so that close has to reach a job whose status is no longer shown.
  modal->escape();
  ASSERT_FALSE(job.cancelled->load());
  state.close();
  EXPECT_TRUE(job.cancelled->load());
  // The job answers the cancel with an error, as a stopped export does. That late answer must not
  // turn the idle state into a failed one.
  job.onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  deliver();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
}

TEST_F(ExportProgressModalTest, ABackdropClickNeverDismissesTheProgress) {
  EditorState& state = open();
  startExport(QStringLiteral("cut.mp4"));
  // Two opposite corners, five pixels in, hit the backdrop and not the card.
  test::clickAt(window.get(), QPoint(5, 5));
  test::clickAt(window.get(), QPoint(window->width() - 5, window->height() - 5));
  EXPECT_TRUE(modal);
  EXPECT_EQ(state.exports().exportState().kind, Kind::exporting);
  EXPECT_TRUE(state.exports().hasExportTask());
}

TEST_F(ExportProgressModalTest, ChooseAgainAfterAFailureReplacesTheModalWithTheExportDialogInOneClick) {
  EditorState& state = open();
  EditorExportJob& job = startExport(QStringLiteral("cut.mp4"));
  job.onFinished(std::nullopt, std::make_exception_ptr(std::runtime_error("disk full")));
  deliver();
  ASSERT_EQ(state.exports().exportState().kind, Kind::failed);
  ASSERT_TRUE(modal);
  auto* chooseAgain = modal->findChild<QAbstractButton*>(QStringLiteral("editor.export.progress.chooseAgain"));
  ASSERT_NE(chooseAgain, nullptr);
  // The one click has to do both things: set the state to idle, which removes the modal, and open
  // the dialog. The modal is still alive while its button's handler runs and goes at flushDeletes.
  QTest::mouseClick(chooseAgain, Qt::LeftButton);
  flushDeletes();
  EXPECT_FALSE(modal);
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  EXPECT_TRUE(exportDialog) << "the export dialog opens in the same action";
}

TEST_F(ExportProgressModalTest, EscapeWithoutAnExportTaskOnlyReturnsTheStateToIdle) {
  EditorState& state = open();
  // Incompatible options fail before any task is made.
  ExportOptions proResInMP4 = videoOptions();
  proResInMP4.encoding = ExportEncoding::proRes422;
  state.exports().beginExport(destination(QStringLiteral("cut.mp4")), proResInMP4);
  // The failure is there as soon as beginExport returns, with no settling or delivery in between.
  ASSERT_EQ(state.exports().exportState().kind, Kind::failed);
  ASSERT_FALSE(state.exports().hasExportTask());
  ASSERT_TRUE(modal);
  // Read after the failed start, so that only signals sent by the dismissal count. With no task to
  // drop, there must be none.
  const int changesBefore = taskChanges;
  modal->escape();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  EXPECT_EQ(taskChanges, changesBefore);
  flushDeletes();
  EXPECT_FALSE(modal);
}

TEST_F(ExportProgressModalTest, WithoutAProgressCardTheStatusIsDismissedAndNothingIsShown) {
  // Opened without the fixture's open, so syncProgress is not connected and the call to present
  // below is the only one.
  EditorState& state = openWithExporter(sampleProject());
  state.exports().beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("cut.mp4"))), videoOptions());
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  // With no card there would be nothing to dismiss the status with, so present sets the state to
  // idle itself before it returns null.
  EXPECT_EQ(ExportProgressModal::present(state.exports(), {}, &showWindow()), nullptr);
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  EXPECT_FALSE(jobs[0].cancelled->load()) << "the export itself runs on";
}

}  // namespace
}  // namespace vorn
