/*
 * Takes a confirmed export dialog from the pending scope to a started export. The scope and the
 * project give a subject name, which goes with the options into a panel request; the runner turns
 * that request into a URL, which must pass two destination checks and a running check before
 * `beginExport` gets it. The runner is a parameter, so this flow does not depend on QFileDialog.
 * Whether the export started is read from the export's state straight after the call.
 */
#include "editor/dialogs/ExportSavePanel.h"

#include "editor/EditorExport.h"
#include "model/MediaTime.h"
#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserVideosFolder.h"
#include "render/export/ExportOutputFile.h"
#include "render/export/ExportScope.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace vorn {

namespace {

QString savePanelTitle(ExportOutputType type) {
  switch (type) {
    case ExportOutputType::video:
      return QStringLiteral("Export Video");
    case ExportOutputType::audio:
      return QStringLiteral("Export Audio");
    case ExportOutputType::image:
      return QStringLiteral("Export Image");
  }
  return {};
}

// The file type registered for the extension, as a file dialog filter; a movie without a registered type is
// still offered as a movie, other outputs then take any file.
QStringList savePanelNameFilters(ExportOutputType type, const QString& extension) {
  const QString pattern = QStringLiteral("*.") + extension;
  // The lookup goes by name alone, so no such file has to exist: for the extension "mp4" it asks
  // about "export.mp4" and offers the pattern "*.mp4".
  const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("export.") + extension);
  if (!types.isEmpty() && !types.first().comment().isEmpty()) {
    return {QStringLiteral("%1 (%2)").arg(types.first().comment(), pattern)};
  }
  if (type == ExportOutputType::video) return {QStringLiteral("Movie (%1)").arg(pattern)};
  return {};
}

}  // namespace

QString defaultExportSubjectName(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("Video Card");
    case CardKind::image:
      return QStringLiteral("Image Card");
    case CardKind::audio:
      return QStringLiteral("Audio Card");
    case CardKind::music:
      return QStringLiteral("Music Card");
    case CardKind::text:
      return QStringLiteral("Text Card");
    case CardKind::stickyNote:
      return QStringLiteral("Sticky Note");
  }
  return {};
}

std::optional<QString> exportSubjectName(const EditorExport& exports, const ExportProjectSource& project) {
  const std::optional<ExportScope>& scope = exports.pendingExportScope();
  if (!scope) return std::nullopt;
  const auto assetName = [&](const QUuid& assetID) -> std::optional<QString> {
    return project.assetName ? project.assetName(assetID) : std::nullopt;
  };
  switch (scope->kind) {
    case ExportScope::Kind::frameAtPlayhead:
    case ExportScope::Kind::project:
      // No name here makes `exportSavePanelRequest` fall back to the project's name.
      return std::nullopt;
    case ExportScope::Kind::canvasCard: {
      const std::optional<CanvasCard> card = project.card ? project.card(scope->id) : std::nullopt;
      if (!card) return std::nullopt;
      const QString label = card->label.trimmed();
      // A label of nothing but spaces is empty after trimming, so it falls through to the asset's
      // name and then to the kind's default.
      if (!label.isEmpty()) return label;
      return assetName(card->assetID).value_or(defaultExportSubjectName(card->kind));
    }
    case ExportScope::Kind::timelineClip: {
      const std::optional<Clip> clip = project.clip ? project.clip(scope->id) : std::nullopt;
      if (!clip) return std::nullopt;
      const QString name = clip->name.trimmed();
      if (!name.isEmpty()) return name;
      return assetName(clip->assetID).value_or(QStringLiteral("Clip"));
    }
  }
  return std::nullopt;
}

std::optional<CanvasCard> exportCard(const EditorExport& exports, const ExportProjectSource& project) {
  const std::optional<ExportScope>& scope = exports.pendingExportScope();
  // The kind is tested before the lookup because a clip scope keeps its id in the same field, and
  // that id must not be looked up as a card.
  if (!scope || scope->kind != ExportScope::Kind::canvasCard || !project.card) return std::nullopt;
  return project.card(scope->id);
}

ExportSavePanelRequest exportSavePanelRequest(const EditorExport& exports, const ExportProjectSource& project,
                                              const ExportOptions& options) {
  // The title, extension and filters come from the normalised options, while `runExportSavePanel`
  // passes the original ones to `beginExport`. The offered extension matches the written file only
  // as long as the export normalises them the same way.
  const ExportOptions normalized = options.normalized();
  // With nothing pending, the file is named as a whole-project export.
  const ExportScope scope = exports.pendingExportScope().value_or(ExportScope::project());
  const QString subject =
      exportSubjectName(exports, project).value_or(project.projectName ? project.projectName() : QString());
  std::optional<MediaTime> playhead;
  if (normalized.playheadTime) playhead = MediaTime::fromSeconds(*normalized.playheadTime);

  ExportSavePanelRequest request;
  request.title = savePanelTitle(normalized.outputType);
  request.prompt = QStringLiteral("Export");
  request.fileExtension = normalized.fileExtension();
  request.initialName = scope.suggestedFileName(subject, request.fileExtension, playhead, normalized.projectFrameRate);
  request.nameFilters = savePanelNameFilters(normalized.outputType, request.fileExtension);
  // Where the last file dialog was confirmed (the last started export among them); the Videos folder before any.
  request.startDirectory = FileDialogFolder::startFolder(userVideosFolder());
  return request;
}

ExportSavePanelRunner fileDialogSavePanelRunner() {
  return [](const ExportSavePanelRequest& request, QWidget* parent) -> std::optional<QUrl> {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The chosen file need not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setDefaultSuffix(request.fileExtension);
    if (!request.nameFilters.isEmpty()) dialog.setNameFilters(request.nameFilters);
    if (!request.startDirectory.isEmpty()) dialog.setDirectory(request.startDirectory);
    // The folder is set before this, as the suggested name is a bare file name without a path.
    dialog.selectFile(request.initialName);
    dialog.setWindowModality(Qt::WindowModal);
    const std::optional<QList<QUrl>> chosen = runFileDialog(dialog);
    // No choice, an empty list and an empty URL all count as a cancelled panel, so a returned URL
    // is never empty.
    if (!chosen || chosen->isEmpty() || chosen->first().isEmpty()) return std::nullopt;
    return chosen->first();
  };
}

std::optional<QString> exportDestinationProblem(const ExportProjectSource& project, const QUrl& destination) {
  // Both tests are needed: a URL with the file scheme counts as local even when its path is empty.
  if (!destination.isLocalFile() || destination.toLocalFile().isEmpty()) {
    return QStringLiteral("Choose a file on this computer to export to.");
  }
  const QString path = destination.toLocalFile();
  // The media list is read now, after the panel has closed, so an asset added while it was open is
  // protected too.
  const QStringList sources = project.mediaFiles ? project.mediaFiles() : QStringList();
  const std::optional<QString> refusal = ExportOutputFile::checkTarget(path, sources);
  if (!refusal) return std::nullopt;
  // Both values go into one `arg` call, which replaces the markers in a single pass. With chained
  // calls, a file named "50%2.mp4" would have its own "%2" replaced by the reason.
  return QStringLiteral("Can't export to “%1”: %2. Choose another file.").arg(QFileInfo(path).fileName(), *refusal);
}

ExportStartOutcome runExportSavePanel(EditorExport& exports, const ExportProjectSource& project,
                                      const ExportOptions& options, const ExportSavePanelRunner& runPanel,
                                      QWidget* parent) {
  assertMainThread();
  // A missing runner gives the same outcome as a cancelled panel: not started and no error.
  if (!runPanel) return {};
  const std::optional<QUrl> chosen = runPanel(exportSavePanelRequest(exports, project, options), parent);
  if (!chosen || chosen->isEmpty()) return {};
  // The checks come after the panel because the project and the export can change while it is
  // open. The export's own check is asked only when the project's finds no problem, so the user
  // gets one reason at a time.
  std::optional<QString> problem = exportDestinationProblem(project, *chosen);
  if (!problem) problem = exports.exportDestinationProblem(*chosen);
  if (problem) {
    qCWarning(logEditor).noquote() << QStringLiteral("Export destination refused → %1").arg(*problem);
    return {false, problem};
  }
  // beginExport ignores a second export without a word; the dialog must not close as if it had started.
  if (exports.exportState().isRunning()) {
    return {false, QStringLiteral("An export is already running. Export again once it has finished.")};
  }
  exports.beginExport(*chosen, options);
  // `beginExport` is judged by the state it leaves on return: preparing means started, and any
  // other state is reported as a failure with that state's message. If the first state of a
  // started export changes, this test must change with it.
  if (exports.exportState().kind == EditorExport::ExportState::Kind::preparing) {
    FileDialogFolder::remember(chosen->toLocalFile());
    return {true, std::nullopt};
  }
  return {false, exports.exportState().message};
}

}  // namespace vorn
