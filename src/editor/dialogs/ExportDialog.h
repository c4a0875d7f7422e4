#pragma once

#include "editor/dialogs/EditorModalDialogFrame.h"
#include "editor/dialogs/ExportSavePanel.h"
#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;

namespace vorn {

class EditorExport;

// What the export dialog hands the export options screen it hosts. The screen's own state (its copy of the
// options, its card preview session, the transport) is the screen's; the editor's player comes with the factory.
struct ExportDialogContent {
  ProjectResolution projectResolution;
  // The screen's starting options: the pending ones, else the project's default record over the whole project.
  ExportOptions options;
  std::optional<QImage> livePreviewFrame;
  // The exportable timeline's length in seconds, never under 10.
  double duration = 0;
  ExportScope scope = ExportScope::project();
  std::optional<QString> scopeDisplayName;
  std::optional<CanvasCard> previewCard;
  std::optional<QUrl> previewCardURL;
  // The pending options' source channel count.
  std::optional<int> externalChannelCountHint;
  // The files whose clips an export with the given options leaves as gaps (black, silent), judged off the main
  // thread as the screen's options change; empty when none.
  std::function<QFuture<QStringList>(const ExportOptions&)> missingMedia;
  std::function<void()> onCancel;
  std::function<void(const ExportOptions&)> onConfirm;
};

// The shortest duration the options screen is given, in seconds.
inline constexpr double kExportDialogMinimumDuration = 10;

// The content for the editor's pending export, without the callbacks.
ExportDialogContent exportDialogContent(EditorExport& exports, const ExportProjectSource& project);

// Builds the export options screen for the content; the screen never closes itself.
using ExportOptionsScreenFactory = std::function<QWidget*(ExportDialogContent content, QWidget* parent)>;

// What the export dialog needs from the editor view.
struct ExportDialogServices {
  ExportOptionsScreenFactory makeOptionsScreen;
  ExportSavePanelRunner runSavePanel = fileDialogSavePanelRunner();
  // Closes the dialog (the view clears its export flag); Escape, a backdrop click, the screen's cancel and a
  // started export all end here.
  std::function<void()> onClose;
};

// The editor's export dialog: the export options screen for the pending export in the editor modal frame, sized to
// the window within 980…1360 × 720…820. Confirming runs the save panel; a cancelled panel leaves the dialog as it
// was, a refused file shows why in the dialog, and a started export closes it. The dialog never writes the
// editor's pending options.
class ExportDialog final : public EditorModalDialogFrame {
  Q_OBJECT

 public:
  // None, after logging and closing, when there is no options screen to host.
  static ExportDialog* present(EditorExport& exports, ExportProjectSource project, ExportDialogServices services,
                               QWidget* parent);

  ExportDialog(EditorExport& exports, ExportProjectSource project, ExportDialogServices services, QWidget* parent);

  QWidget* optionsScreen() const { return m_screen; }
  // Why the last confirmed file started no export; none once the panel is run again.
  std::optional<QString> errorMessage() const { return m_errorMessage; }

  // The screen's confirm: the save panel, then the export.
  void confirm(const ExportOptions& options);

 private:
  void requestClose();
  void showError(const std::optional<QString>& message);

  QPointer<EditorExport> m_export;
  ExportProjectSource m_project;
  ExportDialogServices m_services;
  QWidget* m_screen = nullptr;
  QLabel* m_error = nullptr;
  std::optional<QString> m_errorMessage;
};

}  // namespace vorn
