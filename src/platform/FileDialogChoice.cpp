#include "platform/FileDialogChoice.h"

#include "platform/MainThread.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace vorn {

std::optional<QList<QUrl>> runFileDialog(QFileDialog& dialog) {
  assertMainThread();
  std::optional<QList<QUrl>> confirmed;
  // The files are announced as the accepting checked them; the dialog's announcement of addresses comes once it
  // has closed, from its selection as it stands then.
  const QMetaObject::Connection announced =
      QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [&confirmed](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
        confirmed = urls;
      });
  const int result = dialog.exec();
  QObject::disconnect(announced);
  if (result != QDialog::Accepted) return std::nullopt;
  // A dialog accepted without announcing its choice (a subclass's own accept) is read as it stands.
  if (!confirmed) confirmed = dialog.selectedUrls();
  return confirmed;
}

std::optional<QString> chooseFileToSave(QWidget* parent, const QString& caption, const QString& startPath,
                                        const QString& filter) {
  QFileDialog dialog(parent, caption, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QFileInfo start(startPath);
  if (start.isDir()) {
    dialog.setDirectory(startPath);
  } else {
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
  }
  const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
  if (!chosen || chosen->isEmpty() || chosen->first().toLocalFile().isEmpty()) return std::nullopt;
  return chosen->first().toLocalFile();
}

std::optional<QUrl> chooseFileToOpen(QWidget* parent, const QString& caption, const QString& startFolder,
                                     const QString& filter) {
  QFileDialog dialog(parent, caption, startFolder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
  if (!chosen || chosen->isEmpty() || chosen->first().isEmpty()) return std::nullopt;
  return chosen->first();
}

}  // namespace vorn
