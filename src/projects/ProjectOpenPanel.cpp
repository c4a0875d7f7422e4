/*
 * Asks for a project with a file dialog and reduces the answer to the one URL to open, or to
 * nothing. A bundle is a folder, which a dialog for files would merely browse into, so entering
 * one counts as picking it. The same request sets the dialog's filters and then decides in
 * projectOpenPanelPick whether an FCPXML file is accepted.
 */
#include "projects/ProjectOpenPanel.h"

#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "projects/ProjectOpenFlow.h"
#include "projects/fcpxml/FCPXMLImporter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vorn {

namespace {

const QString kBundleSuffix = QStringLiteral("vornproj");

bool isBundleFolderPath(const QString& path) {
  const QFileInfo info(path);
  // The suffix alone is not enough: a plain file named Film.vornproj is no bundle, while a folder
  // named Film.VORNPROJ is.
  return info.suffix().compare(kBundleSuffix, Qt::CaseInsensitive) == 0 && info.isDir();
}

}  // namespace

ProjectOpenPanelRequest projectOpenPanelRequest(bool fcpxmlImportEnabled) {
  ProjectOpenPanelRequest request;
  request.title = QStringLiteral("Open Project");
  request.message = QStringLiteral("Select a .vornproj file to open.");
  request.admitsFCPXML = fcpxmlImportEnabled;
  request.nameFilters << QStringLiteral("Vorn Studio projects (*.%1)").arg(kBundleSuffix);
  if (fcpxmlImportEnabled) {
    // Qt expects the patterns inside the parentheses to be separated by spaces.
    request.nameFilters << QStringLiteral("Final Cut Pro XML (%1)").arg(FCPXMLImporter::contentTypes().join(u' '));
  }
  return request;
}

std::optional<QUrl> projectOpenPanelPick(const QUrl& picked, const ProjectOpenPanelRequest& request) {
  if (!picked.isLocalFile()) return std::nullopt;
  // Cleaning drops a trailing slash, with which QFileInfo would see an empty file name and so no
  // suffix.
  const QString path = QDir::cleanPath(picked.toLocalFile());
  if (isBundleFolderPath(path)) return QUrl::fromLocalFile(path);
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  if (info.fileName() == QLatin1StringView("project.json") && isBundleFolderPath(info.absolutePath())) {
    return QUrl::fromLocalFile(info.absolutePath());
  }
  if (request.admitsFCPXML && ProjectOpenFlow::isFCPXMLFile(picked)) return QUrl::fromLocalFile(path);
  return std::nullopt;
}

std::optional<QUrl> runProjectOpenPanel(const ProjectOpenPanelRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), request.title, FileDialogFolder::startFolder());
  // Qt wants this option set before the dialog's other properties.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setLabelText(QFileDialog::LookIn, request.message);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(request.nameFilters);
  std::optional<QUrl> enteredBundle;
  // Runs while the dialog is open and writes to the local above; other folders are browsed as
  // usual.
  QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&](const QString& directory) {
    if (!isBundleFolderPath(directory)) return;
    enteredBundle = QUrl::fromLocalFile(QDir::cleanPath(directory));
    // Closed as accepted without the dialog's own check, which wants a file.
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
  });
  const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
  if (!chosen) return std::nullopt;
  // The next dialog opens beside the project, never inside its bundle.
  if (enteredBundle) {
    FileDialogFolder::remember(QFileInfo(enteredBundle->toLocalFile()).absolutePath());
    return enteredBundle;
  }
  const QList<QUrl>& urls = *chosen;
  if (urls.isEmpty()) return std::nullopt;
  const std::optional<QUrl> picked = projectOpenPanelPick(urls.first(), request);
  // A pick that is turned down leaves the remembered folder as it was and returns the same as a
  // cancelled dialog.
  if (picked) FileDialogFolder::remember(QFileInfo(picked->toLocalFile()).absolutePath());
  return picked;
}

}  // namespace vorn
