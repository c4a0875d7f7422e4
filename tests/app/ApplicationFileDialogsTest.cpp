// Where the application's file dialogs open: in the home folder at first, then where the person last chose a file,
// whichever dialog that was; never in the folder the program happened to be started from.

#include "ApplicationEditorFixture.h"
#include "NextFileDialog.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryView.h"
#include "platform/FileDialogFolder.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;
using test::FileDialogVisit;
using test::NextFileDialog;

class ApplicationFileDialogs : public ApplicationEditorFixture {
 protected:
  void SetUp() override {
    // As at launch: no dialog has been confirmed yet.
    FileDialogFolder::forget();
  }
  void TearDown() override { FileDialogFolder::forget(); }

  void runCommand(const char* name) {
    QAction* command = app->commands()->action(QString::fromLatin1(name));
    ASSERT_NE(command, nullptr) << name;
    ASSERT_TRUE(command->isEnabled()) << name;
    command->trigger();
  }
};

TEST_F(ApplicationFileDialogs, EveryDialogOpensAtHomeFirstThenWhereTheLastFileWasChosen) {
  const Asset tone = audioAsset(QStringLiteral("tone"));
  Project made = project(QStringLiteral("Dialogs"), {Track::TrackType::video});
  ASSERT_NE(open(made), nullptr);
  const QString home = QDir::cleanPath(QDir::homePath());
  const QString media = QDir::cleanPath(this->home.path(QStringLiteral("media")));
  ASSERT_NE(QDir::cleanPath(QDir::currentPath()), home) << "the test needs a working folder apart from home";

  // File > Import Media… in the editor: nothing chosen before, so the home folder; the person picks the tone.
  FileDialogVisit importMedia;
  NextFileDialog importMediaDialog(importMedia, tone.url->toLocalFile());
  runCommand("importMedia");
  ASSERT_TRUE(QTest::qWaitFor([&] { return importMedia.seen; }, test::kHangMilliseconds));
  EXPECT_EQ(importMedia.folder, home);

  // The Library's "Import from disk…" opens beside the tone.
  runCommand("viewLibrary");
  LibraryView* library = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (library = app->mainWindow()->findChild<LibraryView*>()) != nullptr && library->isVisible(); },
      test::kHangMilliseconds));
  library->toolbar()->setAddMenuShown(true);
  QAbstractButton* importFromDisk = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        importFromDisk = app->mainWindow()->findChild<QAbstractButton*>(QStringLiteral("library.toolbar.add.import"));
        return importFromDisk && importFromDisk->isVisible();
      },
      test::kHangMilliseconds));
  FileDialogVisit libraryImport;
  NextFileDialog libraryImportDialog(libraryImport, std::nullopt);
  QTest::mouseClick(importFromDisk, Qt::LeftButton, {}, importFromDisk->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return libraryImport.seen; }, test::kHangMilliseconds));
  EXPECT_EQ(libraryImport.folder, media);

  // So does File > Open Project…, though nothing was chosen in the Library.
  FileDialogVisit openProject;
  NextFileDialog openProjectDialog(openProject, std::nullopt);
  runCommand("openProject");
  ASSERT_TRUE(QTest::qWaitFor([&] { return openProject.seen; }, test::kHangMilliseconds));
  EXPECT_EQ(openProject.folder, media);
}

}  // namespace
}  // namespace vorn
