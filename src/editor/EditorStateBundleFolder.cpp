#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFolder.h"
#include "storage/HistoryStore.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cerrno>

namespace vorn {

namespace {

// A write refused because the bundle's folder is not where it was written to.
bool isMissingFolder(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const FileError& fileError) {
    return fileError.errnoValue() == ENOENT;
  } catch (...) {
  }
  return false;
}

}  // namespace

QString EditorState::bundleMissingMessage(const QString& folderName) {
  return QStringLiteral(
             "Couldn't save project to disk \u2014 its folder \u201c%1\u201d was deleted or moved out of reach (to the "
             "Trash or another disk). Nothing more is saved until the folder is back where it was.")
      .arg(folderName);
}

QString EditorState::assetsFolderBlockedMessage(const QString& folderName) {
  return QStringLiteral(
             "\u201cassets\u201d in \u201c%1\u201d is a file, not a folder. The project is saved, but media you "
             "add are used from where they are instead of being copied into the project. Move that file out of the "
             "project\u2019s folder to let it keep its own copies again.")
      .arg(folderName);
}

void EditorState::holdBundleFolder() {
  assertMainThread();
  if (m_bundleFolder || !m_projectPath) return;
  m_bundleFolder = BundleFolder::open(*m_projectPath);
  if (!m_bundleFolder) return;
  // Saves refuse a folder that is not there instead of making it anew under the old name.
  m_autosaver->setRefusesMissingBundle(true);
  watchBundleFolder();
}

void EditorState::watchBundleFolder() {
  if (!m_projectPath) return;
  if (!m_bundleWatcher) {
    m_bundleWatcher = new QFileSystemWatcher(this);
    // A folder renamed, moved or deleted is told as a change of the folder; so is every save into it, for which the
    // look finds it in place.
    connect(m_bundleWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
      if (!m_isClosed) locateBundle();
    });
  }
  if (!m_bundleWatcher->directories().isEmpty()) m_bundleWatcher->removePaths(m_bundleWatcher->directories());
  m_bundleWatcher->addPath(*m_projectPath);
}

bool EditorState::locateBundle() {
  assertMainThread();
  if (!m_bundleFolder || !m_projectPath) return true;
  const BundleFolder::Whereabouts where = m_bundleFolder->locate(*m_projectPath);
  switch (where.kind) {
    case BundleFolder::Whereabouts::Kind::inPlace:
      if (m_isBundleMissing) {
        qCInfo(logPersistence).noquote()
            << QStringLiteral("The project folder %1 is back; saving again").arg(QFileInfo(*m_projectPath).fileName());
        setBundleMissing(false);
        watchBundleFolder();
        // What was edited while it was away reaches it now.
        if (!m_isLoadingProject && !m_projectLoadErrorMessage && !m_isClosed) {
          commitLiveStatesToProject();
          scheduleSave();
        }
      }
      return true;
    case BundleFolder::Whereabouts::Kind::moved:
      followMovedBundle(where.path);
      if (m_isBundleMissing) setBundleMissing(false);
      return true;
    case BundleFolder::Whereabouts::Kind::gone:
      setBundleMissing(true);
      return false;
  }
  return false;
}

void EditorState::followMovedBundle(const QString& to) {
  const QString from = *m_projectPath;
  qCInfo(logPersistence).noquote()
      << QStringLiteral("The project folder moved from %1 to %2; saving there from now on").arg(from, to);
  m_projectPath = to;
  m_project.url = QUrl::fromLocalFile(to);
  m_project.libraryID = ProjectStub::LibraryID::make(m_project.id, m_project.url);
  // The files inside the bundle are found at its new place; the rest stay where they are.
  setFullProject(ProjectDocumentIO::resolvingAssetURLs(m_fullProject, to));
  m_historyStore->followMovedBundle(to);
  m_cloudLink->followMovedBundle(to);
  if (m_projectThumbnailURL && m_projectThumbnailURL->isLocalFile() &&
      QFileInfo(m_projectThumbnailURL->toLocalFile()).absolutePath() == QDir::cleanPath(from)) {
    m_projectThumbnailURL =
        QUrl::fromLocalFile(QDir(to).filePath(QFileInfo(m_projectThumbnailURL->toLocalFile()).fileName()));
    Q_EMIT projectThumbnailURLChanged();
  }
  watchBundleFolder();
  Q_EMIT bundleMoved(from, to);
}

void EditorState::setBundleMissing(bool missing) {
  const QString message = bundleMissingMessage(QFileInfo(*m_projectPath).fileName());
  const bool shown = m_transientMessage && m_transientMessage->text == message;
  if (m_isBundleMissing != missing) {
    m_isBundleMissing = missing;
    Q_EMIT isBundleMissingChanged();
    if (missing) {
      logNonFatal(logPersistence(), QStringLiteral("Saving stopped for ") + QFileInfo(*m_projectPath).fileName(),
                  QStringLiteral("the project folder was deleted or moved out of reach while the project was open"));
    }
  }
  // Told again at every change that is not saved, after another message took its place or it was dismissed.
  if (missing && !shown) showTransientMessage(message, TransientMessage::Kind::error, kUntilDismissed);
  if (!missing && shown) dismissTransientMessage();
}

std::optional<QFuture<void>> EditorState::writeProjectNow() {
  assertMainThread();
  if (m_isLoadingProject || m_projectLoadErrorMessage || !m_projectPath) return std::nullopt;
  // Another account's cloud project opens read-only and is never written (see scheduleSave).
  if (m_editingMode.anotherAccounts) return std::nullopt;
  if (!locateBundle()) return std::nullopt;
  return m_autosaver->flush(m_fullProject, *m_projectPath);
}

void EditorState::reportSaveFailure(const Autosaver::SaveFailure& failure) {
  // A write refused for want of its folder: the bundle is looked for, and the save goes again where it is (or the
  // person hears that it is gone) instead of a failure with no way out.
  if (isMissingFolder(failure.error) && m_bundleFolder && m_projectPath) {
    if (!locateBundle()) return;
    if (failure.bundlePath != *m_projectPath) {
      if (!m_isClosed && !m_isLoadingProject && !m_projectLoadErrorMessage) scheduleSave();
      return;
    }
  }
  // The autosaver has logged the error itself; the toast tells the user, with the reason where it is known.
  m_lastSaveFailure = saveFailureMessage(failure);
  showTransientMessage(*m_lastSaveFailure, TransientMessage::Kind::error, kSaveFailureToastTime);
}

std::optional<QString> EditorState::unsavedChangesFailure() const {
  if (!m_lastSaveFailure || !m_autosaver->hasUnsavedChanges()) return std::nullopt;
  return m_lastSaveFailure;
}

}  // namespace vorn
