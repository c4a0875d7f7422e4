// A project's own files with something else in their place (a named pipe where the listing, the history or the
// document should be), met as a person meets them: in the project list the application shows, in the editor it
// opens from there or from the command line, and when it quits.

#include "ApplicationEditorFixture.h"
#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "mediasupport/NamedPipe.h"
#include "projects/ProjectCard.h"
#include "storage/BundleFiles.h"
#include "storage/HistoryJournal.h"
#include "storage/ProjectDocumentIO.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using namespace std::chrono_literals;

class ApplicationBundleOwnFiles : public test::ApplicationEditorFixture {
 protected:
  // "Harbour", written in the application's own projects folder, where the project list finds it.
  QString writeListedBundle() {
    const QString folder = home.path(QStringLiteral("data/Vorn Studio/Projects"));
    QDir().mkpath(folder);
    const QString bundle = folder + QStringLiteral("/Harbour.vornproj");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Harbour"), {Track::TrackType::video}), bundle);
    return bundle;
  }
  // Puts a named pipe in place of the bundle's file `name`; its path.
  static QString pipeInPlaceOf(const QString& bundle, const char* name) {
    const QString path = BundleFiles::filePath(bundle, name);
    QFile::remove(path);
    EXPECT_TRUE(test::makeNamedPipe(path));
    return path;
  }
  // The application started as a person starts it, with `arguments` after the verification switch.
  void start(const QStringList& arguments = {}) {
    app = std::make_unique<Application>(Application::LaunchInputs{
        QStringList{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")} + arguments,
        {},
        home.path(QStringLiteral("settings.ini"))});
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
  }
  // The project list's card of "Harbour", once the list shows it.
  ProjectCard* harbourCard() {
    ProjectCard* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (ProjectCard* card : app->mainWindow()->findChildren<ProjectCard*>()) {
            if (card->isVisible() && card->inputs().project.name == QStringLiteral("Harbour")) found = card;
          }
          return found != nullptr;
        },
        20000);
    return found;
  }
  EditorState* activeEditor() const {
    EditorView* shown = app->mainWindow()->findChild<EditorView*>();
    return shown ? shown->state() : nullptr;
  }
  // Quits as the Quit command does; whether the application's run ended as it should.
  bool quit() {
    QTimer::singleShot(0, [this] { app->commands()->action(QStringLiteral("quit"))->trigger(); });
    return app->run() == 0;
  }
};

// The listing and the history are pipes: the list shows the project from its document, it opens, and the
// application quits, none of it waiting on a pipe.
TEST_F(ApplicationBundleOwnFiles, AListingAndAHistoryThatArePipesNeitherHideTheProjectNorHoldUpQuitting) {
  const QString bundle = writeListedBundle();
  const QStringList pipes = {pipeInPlaceOf(bundle, BundleFiles::kMetadataFileName),
                             pipeInPlaceOf(bundle, HistoryJournal::kFileName)};
  test::NamedPipeWatch watch(pipes);
  start();
  ProjectCard* card = harbourCard();
  ASSERT_NE(card, nullptr) << "the list never showed the project";
  QTest::mouseClick(card, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorState* editor = activeEditor();
        return editor && !editor->isLoadingProject() && editor->fullProject().name == QStringLiteral("Harbour");
      },
      60000))
      << "the project never opened";
  EXPECT_FALSE(activeEditor()->projectLoadErrorMessage());
  EXPECT_TRUE(quit());
  app.reset();
  EXPECT_TRUE(watch.stop()) << "the application waited on a pipe in place of its own files";
}

// The document is a pipe: opened from the project list, the editor's recovery card says so, in the same words the
// application uses for the same bundle given on the command line; neither waits on the pipe.
TEST_F(ApplicationBundleOwnFiles, ADocumentThatIsAPipeIsNamedSoFromTheListAsFromTheCommandLine) {
  const QString bundle = writeListedBundle();
  const QString pipe = pipeInPlaceOf(bundle, BundleFiles::kProjectFileName);
  const QString reason = QStringLiteral(
      "The file \u201Cproject.json\u201D couldn\u2019t be opened because it is a named pipe, not a regular file.");
  test::NamedPipeWatch watch({pipe});

  start();
  ProjectCard* card = harbourCard();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton);
  QLabel* message = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        message = app->mainWindow()->findChild<QLabel*>(QStringLiteral("editor.projectLoadRecovery.message"));
        return message && message->isVisible();
      },
      60000));
  EXPECT_EQ(message->text(), reason);
  app.reset();

  start({bundle});
  const auto notice = [&]() -> std::optional<AppNotification> {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == QStringLiteral("launch.projectNotOpened")) return shown;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice().has_value(); }, 60000));
  EXPECT_EQ(notice()->message, QStringLiteral("\u201cHarbour.vornproj\u201d could not be opened: ") + reason);
  app.reset();
  EXPECT_TRUE(watch.stop()) << "the application waited on the pipe";
}

}  // namespace
}  // namespace vorn
