/*
 * Shows an export's progress card in the modal frame and routes Escape to the editor's
 * dismissExport(). Without a card factory present() dismisses the export state instead of building
 * a modal.
 */
#include "editor/dialogs/ExportProgressModal.h"

#include "editor/EditorExport.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

namespace vorn {

ExportProgressModal* ExportProgressModal::present(EditorExport& state, ExportProgressServices services,
                                                  QWidget* parent) {
  if (!services.makeProgressView) {
    qCCritical(logEditor).noquote() << QStringLiteral("Export progress not shown: no export progress card is wired");
    state.dismissExport();
    return nullptr;
  }
  return new ExportProgressModal(state, std::move(services), parent);
}

// The backdrop action is empty: this kind's style does not close on a backdrop click.
ExportProgressModal::ExportProgressModal(EditorExport& state, ExportProgressServices services, QWidget* parent)
    : EditorModalDialogFrame(
          EditorModalDialogKind::exportProgress, [this] { dismiss(); }, {}, parent),
      m_state(&state),
      m_services(std::move(services)) {
  assertMainThread();
  if (m_services.makeProgressView) m_view = m_services.makeProgressView(state, m_services.onChooseAgain, nullptr);
  // The frame's stage uses its content without a null check, so an empty widget stands in when no
  // card was made.
  if (!m_view) m_view = new QWidget;
  setContent(m_view);
}

void ExportProgressModal::dismiss() {
  // The editor holds on to a running export until it ends, and its close still stops it.
  if (m_state) m_state->dismissExport();
}

}  // namespace vorn
