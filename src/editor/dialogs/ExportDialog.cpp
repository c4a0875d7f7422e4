#include "editor/dialogs/ExportDialog.h"

#include "design/surfaces/Banner.h"
#include "editor/EditorExport.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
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
    delete m_banner;
    m_banner = banner;
    if (banner) {
      banner->setParent(this);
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

ExportDialogContent exportDialogContent(EditorState& state) {
  ExportDialogContent content;
  const Project& project = state.fullProject();
  content.projectResolution = project.resolution;
  const std::optional<ExportOptions>& pending = state.exports().pendingExportOptions();
  content.options = pending.value_or(ExportOptions(project.resolution, ExportRange{}));
  if (pending) content.externalChannelCountHint = pending->projectAudioChannelCount;
  content.livePreviewFrame = state.playback().livePreviewFrame();
  content.duration = std::max(state.timelineState().timeline().duration(), kExportDialogMinimumDuration);
  content.scope = state.exports().pendingExportScope().value_or(ExportScope::project());
  content.scopeDisplayName = exportSubjectName(state);
  content.previewCard = exportCard(state);
  content.missingMedia = [editor = QPointer<EditorState>(&state)](const ExportOptions& options) {
    return editor ? editor->exports().exportMissingMedia(options) : QStringList();
  };
  if (content.previewCard) {
    if (const AssetURLResolver resolve = state.assetURLResolver())
      content.previewCardURL = resolve(content.previewCard->assetID);
  }
  return content;
}

ExportDialog* ExportDialog::present(EditorState& state, ExportDialogServices services, QWidget* parent) {
  if (!services.makeOptionsScreen) {
    qCCritical(logEditor).noquote() << QStringLiteral("Export dialog not shown: no export options screen is wired");
    if (services.onClose) services.onClose();
    return nullptr;
  }
  return new ExportDialog(state, std::move(services), parent);
}

ExportDialog::ExportDialog(EditorState& state, ExportDialogServices services, QWidget* parent)
    : EditorModalDialogFrame(
          EditorModalDialogKind::exportOptions, [this] { requestClose(); }, [this] { requestClose(); }, parent),
      m_state(&state),
      m_services(std::move(services)) {
  assertMainThread();
  ExportDialogContent content = exportDialogContent(state);
  content.onCancel = [this] { requestClose(); };
  content.onConfirm = [this](const ExportOptions& options) { confirm(options); };
  auto* surface = new ExportDialogSurface;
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
  if (!m_state) return;
  const ExportStartOutcome outcome = runExportSavePanel(*m_state, options, m_services.runSavePanel, window());
  if (outcome.started) {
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
