/*
 * Drives runFileDialog and chooseFileToSave through real Qt dialogs. Both calls block in the
 * dialog's own event loop, so each test first queues an action with onNextFileDialog and then
 * makes the call; the action fills in or inspects the dialog and closes it, which lets the call
 * return. Fields are found by the object names inside Qt's own dialog, which a native one would
 * not have.
 */
#include "platform/FileDialogChoice.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// Runs `act` on the next file dialog once it runs its own loop.
void onNextFileDialog(std::function<void(QFileDialog&)> act) {
  // The zero timer fires once an event loop runs, which here is the dialog's, so this must be
  // called before the dialog opens. The action is moved into the timer because this function
  // returns before it runs.
  QTimer::singleShot(0, qApp, [act = std::move(act)] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Hidden dialogs also remain among the top-level widgets, so visibility picks the one now
      // running.
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
        act(*dialog);
        return;
      }
    }
    ADD_FAILURE() << "no file dialog showed";
  });
}

TEST(FileDialogChoice, GivesWhatTheDialogConfirmedEvenWhenItsSelectionMovesOnAfterwards) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("shots")));
  const QString typed = QDir(folder.path()).filePath(QStringLiteral("Cut.mp4"));
  const QString shots = QDir(folder.path()).filePath(QStringLiteral("shots"));

  QFileDialog dialog(nullptr, QStringLiteral("Export"), folder.path());
  // The list view and name field looked up below exist only in Qt's own dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The list takes a folder once the dialog has closed, as it does when the typed path's folders load late.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&] {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    // A failure here leaves only this handler; the test itself goes on.
    ASSERT_NE(model, nullptr);
    list->selectionModel()->select(model->index(shots),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  onNextFileDialog([&](QFileDialog& shown) {
    shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog&>(shown).accept();
  });
  const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
  // Asked afterwards, the dialog names the folder; what it confirmed was the typed file.
  ASSERT_EQ(dialog.selectedUrls(), QList<QUrl>{QUrl::fromLocalFile(shots)})
      << QUrl::toStringList(dialog.selectedUrls()).join(u' ').toStdString();
  // The check above proves that the selection really moved to the folder; without that, a matching
  // result would say nothing about when the choice was taken.
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, QList<QUrl>{QUrl::fromLocalFile(typed)}) << QUrl::toStringList(*chosen).join(u' ').toStdString();

  // Reuses the same dialog, which still has a selection, so an empty result must come from the
  // rejection.
  onNextFileDialog([](QFileDialog& shown) { shown.reject(); });
  EXPECT_EQ(runFileDialog(dialog), std::nullopt) << "a cancelled dialog chose nothing";
}

TEST(FileDialogChoice, ASaveDialogOpensWithTheProposedNameInItsFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString proposed = QDir(folder.path()).filePath(QStringLiteral("recovery-codes.txt"));
  QString shownFolder;
  QString shownName;
  onNextFileDialog([&](QFileDialog& shown) {
    shownFolder = shown.directory().absolutePath();
    shownName = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    // Accepts without touching the name, so the result can only be the proposed path. No such file
    // exists in the new folder, so there is nothing to confirm overwriting.
    static_cast<QDialog&>(shown).accept();
  });
  const std::optional<QString> chosen =
      chooseFileToSave(nullptr, QStringLiteral("Save Recovery Codes"), proposed, QStringLiteral("Plain text (*.txt)"));
  EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
  EXPECT_EQ(shownName, QStringLiteral("recovery-codes.txt"));
  EXPECT_EQ(chosen, std::optional<QString>(proposed));

  onNextFileDialog([](QFileDialog& shown) { shown.reject(); });
  EXPECT_EQ(chooseFileToSave(nullptr, QString(), folder.path()), std::nullopt);
}

}  // namespace
}  // namespace vorn
