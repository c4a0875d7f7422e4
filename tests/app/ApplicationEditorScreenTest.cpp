#include "ApplicationEditorFixture.h"
#include "app/AppState.h"
#include "app/ApplicationEditorScreen.h"
#include "app/EditorStateActiveEditor.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "canvas/board/CanvasBoard.h"
#include "design/inputs/MultilineEditor.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/feedback/FeedbackDialog.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// Editor screens over the real application state, without bundles (nothing loads).
class ApplicationEditorScreenTest : public ::testing::Test {
 protected:
  ApplicationEditorScreenTest() {
    AppLaunchConfiguration configuration;
    configuration.mode = AppLaunchMode::verification;
    state = std::make_unique<AppState>(configuration, 0);
    defaults = std::make_shared<QSettings>(home.path("defaults.ini"), QSettings::IniFormat);
  }

  std::unique_ptr<EditorView> openScreen(const QString& name) {
    ProjectStub project;
    project.id = QUuid::createUuid();
    project.name = name;
    std::unique_ptr<EditorView> view(
        qobject_cast<EditorView*>(makeApplicationEditor(state.get(), nullptr, project, defaults)));
    view->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->state() != nullptr; }, test::kHangMilliseconds));
    return view;
  }

  // A screen over a bundle on disk, opened as the project list opens one: it loads for real.
  std::unique_ptr<EditorView> openBundle(const Project& project, const QString& bundlePath) {
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.url = QUrl::fromLocalFile(bundlePath);
    std::unique_ptr<EditorView> view(
        qobject_cast<EditorView*>(makeApplicationEditor(state.get(), nullptr, stub, defaults)));
    view->show();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->state() && !view->state()->isLoadingProject(); }, test::kHangMilliseconds));
    return view;
  }

  EditorState* activeState() const { return editorStateOfActiveEditor(state->activeEditorState()); }

  // As a person does it: signed in to an account that may send feedback, opens the form, types and sends. The
  // dialog, or none when it did not open or was not ready to send.
  FeedbackDialog* sendFeedback(EditorView& view) {
    UserDTO user;
    user.canSubmitFeedback = true;
    state->setCurrentUser(user);
    view.openFeedback();
    auto* dialog = qobject_cast<FeedbackDialog*>(view.dialogWidget());
    if (!dialog) return nullptr;
    auto* subject = dialog->findChild<QLineEdit*>(QStringLiteral("feedback-subject-field"));
    auto* description =
        dialog->findChild<VornFoundation::MultilineEditor*>(QStringLiteral("feedback-description-field"));
    if (!subject || !description) return nullptr;
    QTest::keyClicks(subject, QStringLiteral("Crash"));
    QTest::keyClicks(description->editor(), QStringLiteral("It froze"));
    if (!dialog->canSubmit()) return nullptr;
    dialog->submit();
    return dialog;
  }

  test::TempDir home;
  std::unique_ptr<AppState> state;
  std::shared_ptr<QSettings> defaults;
};

TEST_F(ApplicationEditorScreenTest, TheShownEditorIsActiveAndAnEarlierOneClosingLeavesItSo) {
  auto first = openScreen(QStringLiteral("First"));
  EXPECT_EQ(activeState(), first->state());
  auto second = openScreen(QStringLiteral("Second"));
  EXPECT_EQ(activeState(), second->state());
  first.reset();
  EXPECT_EQ(activeState(), second->state());
  EXPECT_TRUE(state->activeEditorState()->isEditable());
  second.reset();
  EXPECT_EQ(state->activeEditorState(), nullptr);
}

TEST_F(ApplicationEditorScreenTest, AFeedbackRequestIsConsumedByTheOpenEditor) {
  auto view = openScreen(QStringLiteral("Feedback"));
  // Whatever the account allows, the request is reset so it can be raised again; the feedback dialog opens
  // only for an account that may send feedback.
  for (const std::optional<bool> mayFeedback : {std::optional<bool>(), std::optional(false), std::optional(true)}) {
    UserDTO user;
    user.canSubmitFeedback = mayFeedback;
    state->setCurrentUser(user);
    state->setFeedbackRequested(true);
    EXPECT_FALSE(state->feedbackRequested());
    EXPECT_EQ(view->visibleDialog(),
              mayFeedback.value_or(false) ? EditorView::Dialog::feedback : EditorView::Dialog::none);
  }
  EXPECT_NE(qobject_cast<FeedbackDialog*>(view->dialogWidget()), nullptr);
}

TEST_F(ApplicationEditorScreenTest, FeedbackWithoutAStoredSessionAsksToSignInInsteadOfSending) {
  AuthSessionCoordinator::shared().clearSession();
  auto view = openScreen(QStringLiteral("Feedback"));
  FeedbackDialog* dialog = sendFeedback(*view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->errorMessage(),
            std::optional<QString>(QStringLiteral("Your session expired. Please sign in again.")));
  EXPECT_FALSE(dialog->isSubmitting());
  EXPECT_FALSE(dialog->submittedResponse().has_value());
  // Dismissing the dialog closes it in the view.
  dialog->dismiss();
  EXPECT_EQ(view->visibleDialog(), EditorView::Dialog::none);
}

TEST_F(ApplicationEditorScreenTest, FeedbackFromASignedInSessionIsSentWithItsStoredToken) {
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase("VORN_API_BASE_URL", backend.url().toString());
  // What a sign-in leaves behind; this process is a test host, so the tokens stay in memory.
  AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"), QStringLiteral("refresh-signed-in"));
  auto view = openScreen(QStringLiteral("Feedback"));
  FeedbackDialog* dialog = sendFeedback(*view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->submittedResponse().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(dialog->errorMessage(), std::nullopt);
  ASSERT_EQ(backend.requests().size(), 1);
  EXPECT_EQ(backend.requests().first().path, QStringLiteral("/v1/feedback"));
  EXPECT_EQ(backend.requests().first().headers.value("authorization"), "Bearer access-signed-in");
  AuthSessionCoordinator::shared().clearSession();
}

TEST_F(ApplicationEditorScreenTest, TheCanvasBoardTakesInputOnlyWhileTheCanvasIsInFront) {
  auto view = openScreen(QStringLiteral("Board"));
  view->selectSection(EditorSection::canvas);
  auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
  ASSERT_NE(area, nullptr);
  CanvasBoard* board = area->board();
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(board->isActive());
  view->selectSection(EditorSection::editor);
  EXPECT_FALSE(board->isActive());
  view->selectSection(EditorSection::canvas);
  EXPECT_TRUE(board->isActive());
}

// A project saved with one clip lying wholly inside another on the same track (written by an older or
// another program) opens with nothing lost: the inner clip keeps its time on a new track, and the editor
// tells the user which clip moved where.
TEST_F(ApplicationEditorScreenTest, AProjectWithOverlappingClipsOpensWithThemMovedAndSaysWhich) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Overlaps");
  project.shortID = QStringLiteral("O-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  Track track;
  track.id = QUuid::createUuid();
  track.name = QStringLiteral("VIDEO 1");
  const auto clip = [](const QString& name, double start, double duration) {
    Clip made;
    made.id = QUuid::createUuid();
    made.assetID = QUuid::createUuid();
    made.startTime = start;
    made.duration = duration;
    made.sourceDuration = duration;
    made.name = name;
    return made;
  };
  track.clips = {clip(QStringLiteral("Wide shot"), 0, 10), clip(QStringLiteral("Reaction"), 4, 2),
                 clip(QStringLiteral("Ending"), 12, 3)};
  project.timeline.tracks = {track};
  const QString bundle = home.path("Overlaps.vornproj");
  ProjectDocumentIO::writeNewBundle(project, bundle);

  auto view = openBundle(project, bundle);
  ASSERT_FALSE(view->state()->projectLoadErrorMessage());
  const Timeline& opened = view->state()->timelineState().timeline();
  ASSERT_EQ(opened.tracks.size(), 2);
  EXPECT_EQ(opened.tracks[0].clips.size(), 2);
  ASSERT_EQ(opened.tracks[1].clips.size(), 1);
  EXPECT_EQ(opened.tracks[1].clips[0].name, QStringLiteral("Reaction"));
  EXPECT_EQ(opened.tracks[1].clips[0].startTime, 4);

  ASSERT_TRUE(QTest::qWaitFor([&] { return view->toastBanner() != nullptr; }, test::kHangMilliseconds));
  VornFoundation::Surface::Banner* toast = view->toastBanner();
  EXPECT_TRUE(toast->isVisible());
  const QString told = toast->options().message;
  EXPECT_TRUE(told.contains(QStringLiteral("\u201CReaction\u201D"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("\u201CVIDEO 1 (moved clips)\u201D"))) << told.toStdString();
}

}  // namespace
}  // namespace vorn
