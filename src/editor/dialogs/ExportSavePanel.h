#pragma once

#include "editor/dialogs/ExportProjectSource.h"
#include "model/CanvasCard.h"
#include "model/CardKind.h"
#include "render/export/ExportOptions.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vorn {

class EditorExport;

// The name a canvas card of this kind goes by when it has neither a label nor a named asset.
QString defaultExportSubjectName(CardKind kind);

// The name of what the editor's pending export covers: a card's trimmed label, else its asset's name, else the
// kind's default name; a clip's trimmed name, else its asset's name, else "Clip". None for a still frame, the
// whole project, no pending scope, or a card or clip that no longer exists.
std::optional<QString> exportSubjectName(const EditorExport& exports, const ExportProjectSource& project);

// The canvas card of a pending card export, as the export dialog previews it.
std::optional<CanvasCard> exportCard(const EditorExport& exports, const ExportProjectSource& project);

// What the save panel asks for when an export is confirmed.
struct ExportSavePanelRequest {
  QString title;        // "Export Video", "Export Audio" or "Export Image"
  QString prompt;       // the confirm button: "Export"
  QString initialName;  // the suggested file name, with its extension
  QString fileExtension;
  // The file types offered; empty means any file.
  QStringList nameFilters;
  // The folder the panel opens in: where the last file dialog of this session was confirmed (the last started
  // export among them), while it exists, else the user's Videos folder, else home.
  QString startDirectory;
};

// The panel for a request: the chosen file, or none when the user cancelled.
using ExportSavePanelRunner = std::function<std::optional<QUrl>(const ExportSavePanelRequest&, QWidget* parent)>;

// A modal QFileDialog that may create folders, opens in the request's folder and adds the extension to a name
// typed without one.
ExportSavePanelRunner fileDialogSavePanelRunner();

// The save panel request for exporting the pending scope with these options (normalised first, as the export
// writes them); the subject falls back to the project's name.
ExportSavePanelRequest exportSavePanelRequest(const EditorExport& exports, const ExportProjectSource& project,
                                              const ExportOptions& options);

// Why the export would refuse to write to this file (not a local file, a folder, a missing folder, one of the
// project's media files), in words for the user; none when it would write there.
std::optional<QString> exportDestinationProblem(const ExportProjectSource& project, const QUrl& destination);

// The outcome of a confirmed export dialog.
struct ExportStartOutcome {
  bool started = false;
  // Why no export started although the user chose a file; none after a cancelled panel.
  std::optional<QString> error;
};

// Runs the save panel and starts the export to the chosen file with the options as given. A cancelled panel,
// a refused file or an export already running starts nothing. The folder of a started export is where the next
// panel opens.
ExportStartOutcome runExportSavePanel(EditorExport& exports, const ExportProjectSource& project,
                                      const ExportOptions& options, const ExportSavePanelRunner& runPanel,
                                      QWidget* parent);

}  // namespace vorn
