/*
 * Collects the editor's pending export into the content of an options screen, hosts that screen in
 * the modal frame and turns its confirm into a save panel run. exportDialogContent() reads the
 * project and the pending export once, when the dialog is built. The screen answers through two
 * callbacks: cancel goes to requestClose(), confirm to confirm(), which closes the dialog on a
 * started export or passes an error to showError(). The banner and m_errorMessage change together
 * there, so the stored text matches what the surface shows.
 */
#include "editor/dialogs/ExportDialog.h"

#include "design/surfaces/Banner.h"
#include "editor/EditorExport.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace vorn {

namespace {

// The export surface: the options screen over all of it and, when the last chosen file was refused, a banner
// saying why across the top.
class ExportDialogSurface final : public QWidget {
 public:
  using QWidget::QWidget;

  void setScreen(QWidget* screen) {
    m_screen = screen;
    screen->setParent(this);
    layOut();
  }
  void setBanner(QWidget* banner) {
    // The surface owns its banner: the earlier one is deleted before the new one is stored, and
    // null just removes it.
    delete m_banner;
    m_banner = banner;
    if (banner) {
      banner->setParent(this);
      // A child added to a parent that is already visible stays hidden until it is shown.
      banner->show();
      banner->raise();
    }
    layOut();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    layOut();
  }

 private:
  void layOut() {
    if (m_screen) m_screen->setGeometry(rect());
    if (m_banner) {
      // At 980 wide the banner gets min(560, 932) = 560 and starts at x = 210. Below 608 it
      // shrinks to keep 24 on each side, and the lower bound of 0 stops a negative width.
      const int width = std::min(560, std::max(0, this->width() - 48));
      const int height =
          m_banner->hasHeightForWidth() ? m_banner->heightForWidth(width) : m_banner->sizeHint().height();
      m_banner->setGeometry((this->width() - width) / 2, 24, width, height);
    }
  }

  QWidget* m_screen = nullptr;
  QWidget* m_banner = nullptr;
};

}  // namespace

ExportDialogContent exportDialogContent(EditorExport& exports, const ExportProjectSource& project) {
  ExportDialogContent content;
  content.projectResolution = project.projectResolution ? project.projectResolution() : ProjectResolution();
  const std::optional<ExportOptions>& pending = exports.pendingExportOptions();
  content.options = pending.value_or(ExportOptions(content.projectResolution, ExportRange{}));
  if (pending) content.externalChannelCountHint = pending->projectAudioChannelCount;
  if (project.livePreviewFrame) content.livePreviewFrame = project.livePreviewFrame();
  // A timeline of 4 seconds, or no duration callback at all, gives 10; one of 42 seconds stays 42.
  content.duration =
      std::max(project.timelineDuration ? project.timelineDuration() : 0.0, kExportDialogMinimumDuration);
  content.scope = exports.pendingExportScope().value_or(ExportScope::project());
  content.scopeDisplayName = exportSubjectName(exports, project);
  content.previewCard = exportCard(exports, project);
  // The screen may call this after the export object is gone, so it is held weakly; the answer is
  // then a finished future with an empty list.
  content.missingMedia = [editorExport = QPointer<EditorExport>(&exports)](const ExportOptions& options) {
    return editorExport ? editorExport->exportMissingMedia(options) : QtFuture::makeReadyFuture(QStringList());
  };
  if (content.previewCard && project.assetURL) content.previewCardURL = project.assetURL(content.previewCard->assetID);
  return content;
}

ExportDialog* ExportDialog::present(EditorExport& exports, ExportProjectSource project, ExportDialogServices services,
                                    QWidget* parent) {
  if (!services.makeOptionsScreen) {
    qCCritical(logEditor).noquote() << QStringLiteral("Export dialog not shown: no export options screen is wired");
    if (services.onClose) services.onClose();
    return nullptr;
  }
  return new ExportDialog(exports, std::move(project), std::move(services), parent);
}

ExportDialog::ExportDialog(EditorExport& exports, ExportProjectSource project, ExportDialogServices services,
                           QWidget* parent)
    : EditorModalDialogFrame(
          EditorModalDialogKind::exportOptions, [this] { requestClose(); }, [this] { requestClose(); }, parent),
      m_export(&exports),
      m_project(std::move(project)),
      m_services(std::move(services)) {
  assertMainThread();
  // Reads m_project, since the project parameter was moved from in the initialiser list.
  ExportDialogContent content = exportDialogContent(exports, m_project);
  content.onCancel = [this] { requestClose(); };
  content.onConfirm = [this](const ExportOptions& options) { confirm(options); };
  auto* surface = new ExportDialogSurface;
  // The factory may return null, which leaves the surface empty. setScreen() sets the parent
  // again, so a factory that ignores its parent argument still works.
  if (m_services.makeOptionsScreen) m_screen = m_services.makeOptionsScreen(std::move(content), surface);
  if (m_screen) surface->setScreen(m_screen);
  setContent(surface);
}

void ExportDialog::requestClose() {
  // Copied first: closing usually deletes the dialog.
  const std::function<void()> onClose = m_services.onClose;
  if (onClose) onClose();
}

void ExportDialog::confirm(const ExportOptions& options) {
  if (!m_export) return;
  const ExportStartOutcome outcome =
      runExportSavePanel(*m_export, m_project, options, m_services.runSavePanel, window());
  if (outcome.started) {
    // The error is cleared first because requestClose() may delete the dialog; no member may be
    // touched after it.
    showError(std::nullopt);
    requestClose();
    return;
  }
  // A cancelled panel leaves everything as it was, an earlier error included.
  if (outcome.error) showError(outcome.error);
}

void ExportDialog::showError(const std::optional<QString>& message) {
  if (message == m_errorMessage) return;
  m_errorMessage = message;
  // The cast holds because the constructor makes the only setContent() call, with an
  // ExportDialogSurface.
  auto* surface = static_cast<ExportDialogSurface*>(content());
  if (!message) {
    surface->setBanner(nullptr);
    return;
  }
  VornFoundation::Surface::BannerOptions options;
  options.kind = VornFoundation::Surface::FeedbackKind::error;
  options.message = *message;
  options.title = QStringLiteral("Export didn't start");
  auto* banner = new VornFoundation::Surface::Banner(std::move(options));
  banner->setObjectName(QStringLiteral("editor.dialog.export.error"));
  surface->setBanner(banner);
}

}  // namespace vorn
