/*
 * Keeps one folder path in a function-local static that is read before a dialog opens and written
 * after a choice. The static has no lock, so whatever reads or writes it first asserts the main
 * thread.
 */
#include "platform/FileDialogFolder.h"

#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>

namespace vorn::FileDialogFolder {

namespace {

QString& remembered() {
  static QString folder;
  return folder;
}

}  // namespace

QString startFolder(const QString& fallback) {
  assertMainThread();
  const QString& last = remembered();
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  return fallback.isEmpty() ? QDir::homePath() : fallback;
}

QString startPath(const QString& proposedName, const QString& fallback) {
  const QString folder = startFolder(fallback);
  return proposedName.isEmpty() ? folder : QDir(folder).filePath(proposedName);
}

void remember(const QString& chosenPath) {
  assertMainThread();
  if (chosenPath.isEmpty()) return;
  const QFileInfo chosen(chosenPath);
  // A file not yet written is no folder, so its parent is kept: /a/b/new.mov records /a/b.
  remembered() = QDir::cleanPath(chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath());
}

void remember(const QList<QUrl>& chosen) {
  for (const QUrl& url : chosen) {
    // Only the first local file decides the folder.
    if (!url.isLocalFile()) continue;
    remember(url.toLocalFile());
    return;
  }
}

void forget() {
  assertMainThread();
  remembered().clear();
}

}  // namespace vorn::FileDialogFolder
